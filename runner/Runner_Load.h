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
// The names of the loading screen's hooks, the load steps and the run that
// are not set (a runner cannot do without them).
std::vector<std::string> UnsetLoadHooks();

// Reads the game data from the file at `path` (the game's own executable or
// a game file). Shows the failure messages; returns the status.
LoadStatus LoadGameFile(const std::string& path, GameData& game, size_t search_start = kSignatureSearchStart);
LoadStatus LoadGameBytes(std::vector<uint8_t> bytes, GameData& game, size_t search_start = kSignatureSearchStart);

// Work done on a game: reading records into tables, a preparation step.
// False fails the load (or the preparation).
using TGameWork = std::function<bool(GameData&)>;

// The work done right after the game file was read, in this order: the
// subsystems build their tables from the records. A failing step fails the
// load with the resource data error. The whole list is set at once, by the
// one place that puts the runner together.
void SetLoadSteps(std::vector<TGameWork> steps);

// The steps of the preparation after loading, in the order they run.
enum class PrepareStepId : uint8_t {
  IncludedFiles,
  ExtensionPackages,
  Constants,
  Triggers,
  Scripts,
  TimeLineActions,
  ObjectActions,
  Sounds,
  Graphics,
};
inline constexpr size_t kPrepareStepCount = 9;

// One step: the percent and text shown on the loading screen while it runs,
// and the message shown when its work fails (nullptr: none). A step without
// work is skipped. The runner does the included files itself; the other
// steps get their work from the subsystems.
struct PrepareStep {
  PrepareStepId id;
  int percent;
  const char* text;
  const char* failure;
};
void SetPrepareWork(PrepareStepId id, TGameWork work);

// Runs the preparation; false when a step failed (its message was shown).
bool PrepareGame(GameData& game);
// Starts the game and runs it; installed by the main loop. Returns the exit code.
void SetRunGame(std::function<int(GameData&)> run);
// Releases what the game holds at a normal end (removes included files).
void ReleaseGame(GameData& game);

// The whole of a run: load, prepare, run, release. Returns the process exit code.
int LoadAndRun(const std::string& path, size_t search_start = kSignatureSearchStart);

}  // namespace zr
