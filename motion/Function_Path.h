// The builtin functions of the path resources (the path_ family, except
// path_start and path_end, which belong to the instances).
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// Calls install(name, routine) for every builtin function of the family.
void InstallPathFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
