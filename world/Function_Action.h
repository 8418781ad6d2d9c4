// The builtin action_ functions of the action library.
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

void InstallActionFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
