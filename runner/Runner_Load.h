// Program start to first room: loading the game file with its progress and
// messages, the preparation steps, and the release at the end.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Format_Constants.h"
#include "GameFile.h"

namespace zr {

// The message shown for a load status (empty for Ok and the silent checksum failure).
std::vector<std::string> LoadMessages(LoadStatus status);

// Shows the percent and text on the loading screen and traces the text.
void SetLoadProgress(int percent, std::string_view text);
// The loading screen's drawing belongs to the graphics layer; it installs these.
struct LoadScreenHooks {
  std::function<void(const GameData&, bool show_text)> show;
  std::function<void(int percent, std::string_view text)> progress;
  std::function<void()> hide;
};
void SetLoadScreenHooks(LoadScreenHooks hooks);

// Reads the game data from the file at `path` (the game's own executable or
// a game file). Shows the failure messages; returns the status.
LoadStatus LoadGameFile(const std::string& path, GameData& game, size_t search_start = kSignatureSearchStart);
LoadStatus LoadGameBytes(std::vector<uint8_t> bytes, GameData& game, size_t search_start = kSignatureSearchStart);

// Work done right after the game file was read (subsystems build their
// tables from the records). A failing step fails the load with the resource
// data error.
void AddLoadStep(std::function<bool(GameData&)> step);

// One step of the preparation after loading. Subsystems install their work;
// a step without work is skipped.
struct PrepareStep {
  int percent;
  const char* text;
  const char* failure;  // message when the work fails; nullptr: none
  std::function<bool(GameData&)> work;
};
std::vector<PrepareStep>& PrepareSteps();
void SetPrepareWork(std::string_view text, std::function<bool(GameData&)> work);

// Runs the preparation; false when a step failed (its message was shown).
bool PrepareGame(GameData& game);
// Starts the game and runs it; installed by the main loop. Returns the exit code.
void SetRunGame(std::function<int(GameData&)> run);
// Releases what the game holds at a normal end (removes included files).
void ReleaseGame(GameData& game);

// The whole of a run: load, prepare, run, release. Returns the process exit code.
int LoadAndRun(const std::string& path, size_t search_start = kSignatureSearchStart);

}  // namespace zr
