// The builtin functions of the data structures (the ds_ family).
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// Calls install(name, routine) for every builtin function of the family.
void InstallDataStructureFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
