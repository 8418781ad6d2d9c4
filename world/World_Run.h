// Puts the running world together: builtin variables, the instance view of
// the script language, the preparation steps, the main loop's hooks.
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// Registers the builtin variables (once; before any code is compiled).
void InstallWorldVariables();
// The instance, event, room, time line and action functions.
void InstallWorldFunctions(void (*install)(std::string_view name, TRoutine routine));
// Lookups, error hooks, preparation steps and the main loop (SetRunGame).
void InstallWorldRun();

}  // namespace zr
