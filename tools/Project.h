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

#include "runner/GameFile.h"

namespace zr::tools {

// Writes `game` as a project folder at `dir` (created; existing files replaced).
// Returns an empty string on success, else what went wrong.
std::string WriteProject(const GameData& game, const std::string& dir);
// Reads a project folder. Returns an empty string on success, else the problem.
std::string ReadProject(const std::string& dir, GameData& game);

// The whole game file: `runner` (a runner executable) followed by the data.
std::string PackGame(const std::string& project_dir, const std::string& runner_path, const std::string& out_path);
std::string UnpackGame(const std::string& game_path, const std::string& project_dir);

}  // namespace zr::tools
