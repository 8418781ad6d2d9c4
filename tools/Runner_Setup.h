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
// Registers every project form (for pack and unpack).
void InstallProjectForms();

}  // namespace zr
