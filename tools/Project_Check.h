// The checks `zandrel pack` makes before it writes a game: every piece of
// code compiles as the runner will compile it, and every reference between
// resources names one that exists.
#pragma once

#include <string>
#include <vector>

#include "runner/GameFile.h"
#include "tools/Project.h"

namespace zr::tools {

// The problems of `game`, whose code (as ReadProject collected it) is
// `code`, one line each: a compile error as "FILE:LINE:COLUMN: message"
// (FILE relative to the project folder), code and references in game.json
// as "game.json: ...". Empty when the game may be written.
//
// The compiler sees the names a run gives it: the builtin functions, the
// game's scripts, its resources and its constants (defined as the runner
// defines them, by running their values). Puts the runner together
// (InstallRunner); the script and constant tables are left empty afterwards.
std::vector<std::string> CheckProject(const GameData& game, const std::vector<CodePiece>& code);

}  // namespace zr::tools
