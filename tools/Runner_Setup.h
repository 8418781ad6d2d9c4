// Puts the subsystems together: binds their builtin functions into the one
// table, installs their load and preparation work, and registers the project
// forms of their records.
#pragma once

#include <string>
#include <vector>

namespace zr {

// Binds the routines of every family that is built. Safe to call more than once.
void InstallAllFunctions();
// Installs everything a run of a game needs. `parameters` is what the game's
// parameter functions see: the program, then the game's own arguments.
void InstallRunner(std::vector<std::string> parameters);
// The names of the hooks a run needs that nothing has set; empty after
// InstallRunner. A runner that starts with any unset stops with an internal
// error instead of silently skipping what the hook should do.
std::vector<std::string> UnsetRequiredHooks();
// Prints the internal error naming the unset hooks to standard error; true
// when there were none.
bool CheckRequiredHooks();
// Registers every project form (for pack and unpack).
void InstallProjectForms();

}  // namespace zr
