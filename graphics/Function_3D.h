// The builtin functions of 3D drawing and models (d3d_).
#pragma once

#include "code/Routine.h"

namespace zr {

void Install3DFunctions(TInstallRoutine install);

}  // namespace zr
