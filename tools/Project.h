// The project folder: a readable, diff-friendly form of a game.
//
//   game.json          settings, header values, resource order and every small record
//   settings/*.bmp     loading-screen images
//   engine/            the carried engine library
//   <kind>/            one file per resource record
//   included/          included files, as themselves
//   extensions/        extension package files, as themselves
//   game_info.rtf      the game information text
//   library_init/*.gml library start-up code
#pragma once

#include <string>
#include <vector>

#include "runner/GameFile.h"

namespace zr::tools {

// A piece of code read from a project, as the game will store it.
struct CodePiece {
  std::string code;
  std::string file;   // where it came from, relative to the project; "" for code in game.json
  std::string where;  // for code in game.json: the resource and its key, e.g. rooms "rm_start" "code"
};

// Writes `game` as a project folder at `dir` (created; existing files
// replaced). Code files get LF line ends ("line_ends": "lf") unless that
// would not give some code back exactly; then all code is written as stored
// ("line_ends": "as_stored"). Returns an empty string on success, else what
// went wrong.
std::string WriteProject(const GameData& game, const std::string& dir);
// Reads a project folder. Returns an empty string on success, else the
// problem. With `code`, every piece of code read is added to it.
std::string ReadProject(const std::string& dir, GameData& game, std::vector<CodePiece>* code = nullptr);

// Writes the game file: `runner_path` (a runner executable) followed by the data.
std::string WriteGame(const GameData& game, const std::string& runner_path, const std::string& out_path);
// ReadProject, then WriteGame.
std::string PackGame(const std::string& project_dir, const std::string& runner_path, const std::string& out_path);
std::string UnpackGame(const std::string& game_path, const std::string& project_dir);

}  // namespace zr::tools
