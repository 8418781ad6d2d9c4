// Extension packages at run time: their constants defined, their library
// functions defined in the external function table, their script functions
// compiled, their functions found and called by the language, and the
// initialization and finalization functions of their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct GameData;

// Prepares the packages read with the game (after they were loaded, before
// the game's constants): defines their constants (a rejected one shows its
// message and the preparation goes on), their library functions and their
// script functions, and makes them known to the language. A script function
// that does not compile is reported fatally and fails the preparation; so
// does a function id outside 0 .. kMaxExtensionId.
bool PrepareExtensionPackages(GameData& game);
inline constexpr int32_t kMaxExtensionId = 1 << 20;

// What a check of the game's code needs: the packages' constants defined
// and their function names known, without opening a library or compiling.
// Rejected constants and a bad id add their message to `problems`; false for
// a bad id.
bool DeclareExtensionPackages(const GameData& game, std::vector<std::string>& problems);

// Calls the initialization (start of the game) or finalization (its end)
// function of every file that names one, in order. The first failure is
// reported fatally and ends the round; false then.
bool InitializeExtensionPackages();
bool FinalizeExtensionPackages();

// Forgets the prepared packages (their external functions stay defined).
void ResetExtensionPackages();

}  // namespace zr
