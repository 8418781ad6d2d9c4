// The builtin functions of sprites and backgrounds at run time.
#pragma once

#include "code/Routine.h"

namespace zr {

// Binds every sprite_ and background_ function (called by InstallGraphicsFunctions).
void InstallResourceFunctions(TInstallRoutine install);

}  // namespace zr
