/*
 * Loads a game file and runs it. LoadAndRun reads the file (LoadGameFile), decodes it and runs the
 * registered load steps (LoadGameBytes), runs the preparation steps in their fixed order with
 * load-screen progress (PrepareGame), hands the game to the run callback and finally removes the
 * included files. The load-screen hooks, load steps, preparation work and run callback are
 * file-level state filled by the Set functions before a load; UnsetLoadHooks lists what is still
 * missing. Failures become messages from LoadMessages or a step's failure text, and exit code 1.
 */
#include "Runner_Load.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <sys/resource.h>

#include "DataFile_Class.h"
#include "TempFolder.h"
#include "Trace.h"
#include "platform/MessageBox.h"

namespace zr {

namespace {
LoadScreenHooks g_screen;
std::vector<TGameWork> g_load_steps;
std::function<int(GameData&)> g_run_game;

// Goes to the trace and a message box while the work goes on.
void ReportNonFatal(const std::string& text) {
  WriteTrace(text);
  platform::ShowMessage(text);
}
}  // namespace

// ChecksumFailed shows nothing on screen: LoadGameBytes writes it to the trace and LoadGameFile to
// stderr. ExtensionError shows its two messages in order.
std::vector<std::string> LoadMessages(LoadStatus status) {
  switch (status) {
    case LoadStatus::Ok:
    case LoadStatus::ChecksumFailed:
      return {};
    case LoadStatus::CannotRead:
      return {"Error: Cannot read the game file."};
    case LoadStatus::NotGameFile:
      return {"Error: Not a valid game file."};
    case LoadStatus::WrongVersion:
      return {"Error: Wrong version number."};
    case LoadStatus::ResourceError:
      return {"Error: Error in resource data."};
    case LoadStatus::ExtensionError:
      return {"Error in loading extension packages.", "Error: Error in resource data."};
    case LoadStatus::LibraryFailed:
      return {"Error: Failed to initialize D3DX."};
    case LoadStatus::Corrupted:
      return {"Failed to load the game data. File seems corrupted."};
  }
  return {};
}

void SetLoadSteps(std::vector<TGameWork> steps) { g_load_steps = std::move(steps); }

void SetLoadScreenHooks(LoadScreenHooks hooks) { g_screen = std::move(hooks); }

std::vector<std::string> UnsetLoadHooks() {
  std::vector<std::string> unset;
  if (!g_screen.show) unset.emplace_back("load_screen.show");
  if (!g_screen.progress) unset.emplace_back("load_screen.progress");
  if (!g_screen.hide) unset.emplace_back("load_screen.hide");
  if (g_load_steps.empty()) unset.emplace_back("load steps");
  if (!g_run_game) unset.emplace_back("run game");
  return unset;
}

// The progress hook is optional; the text always reaches the trace.
void SetLoadProgress(int percent, std::string_view text) {
  if (g_screen.progress) g_screen.progress(percent, text);
  WriteTrace(text);
}

LoadStatus LoadGameBytes(std::vector<uint8_t> bytes, GameData& game, size_t search_start) {
  LoadHooks hooks;
  hooks.search_start = search_start;
  hooks.progress = [](int percent, std::string_view text) { SetLoadProgress(percent, text); };
  hooks.show_load_screen = [](const GameData& g) {
    if (g_screen.show) g_screen.show(g, g.debug_enabled);
    SetLoadProgress(0, "Loading");
  };
  LoadStatus status = ReadGameData(std::move(bytes), game, hooks);
  // Copied whatever the status, so the settings and debug mode reflect what ReadGameData filled in
  // even on a failed load.
  CurrentSettings() = game.settings;
  GameDebugMode() = game.debug_enabled;
  if (status == LoadStatus::Ok) {
    // The load steps run only after a clean read and stop at the first one that fails, which is
    // reported as ResourceError.
    for (auto& step : g_load_steps) {
      if (!step(game)) {
        status = LoadStatus::ResourceError;
        break;
      }
    }
  }
  if (status == LoadStatus::ChecksumFailed) WriteTrace("Error: The game data does not match its checksum.");
  for (const auto& m : LoadMessages(status)) platform::ShowMessage(m);
  return status;
}

LoadStatus LoadGameFile(const std::string& path, GameData& game, size_t search_start) {
  CStream file;
  std::string why;
  // Only the bytes from the search start on are read: the signature is looked
  // for nowhere before it, and everything behind it is placed relative to the
  // signature. A runner with its game appended: the data lies behind the
  // program image, which is left on the disk.
  auto before_search = [search_start](std::span<const uint8_t> head, uint64_t size) -> uint64_t {
    return std::max(search_start, ProgramImageEnd(head, size));
  };
  if (!file.LoadFromFile(path, &why, CStream::kMaxFileSize, before_search)) {
    std::fprintf(stderr, "zandrel: cannot read the game file '%s': %s\n", path.c_str(), why.c_str());
    platform::ShowMessage("Error: Cannot read the game file.");
    return LoadStatus::CannotRead;
  }
  // The search start is 0 here because the buffer already begins where the search starts.
  const LoadStatus status = LoadGameBytes(std::move(file.Buffer()), game, 0);
  const size_t slash = path.rfind('/');
  // "dir/game.zr" gives "dir", "/game.zr" gives "/", a bare "game.zr" gives ".". It is set after
  // LoadGameBytes, so the load steps run before game.folder is filled.
  game.folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  // The screen stays silent for a checksum failure; the terminal is told.
  if (status == LoadStatus::ChecksumFailed)
    std::fprintf(stderr, "zandrel: '%s': the game data does not match its checksum\n", path.c_str());
  return status;
}

namespace {

// The percentages rise in table order. A null failure text means the step shows no message of its
// own when it fails.
constexpr PrepareStep kPrepareSteps[kPrepareStepCount] = {
    {PrepareStepId::IncludedFiles, 50, "Extracting included files", nullptr},
    {PrepareStepId::ExtensionPackages, 55, "Preparing extension packages", "Failed to prepare extension packages."},
    {PrepareStepId::Constants, 60, "Preparing constants", "Failed to define the constants."},
    {PrepareStepId::Triggers, 61, "Preparing triggers", "Failed to prepare triggers."},
    {PrepareStepId::Scripts, 62, "Compiling scripts", "Failed to compile the scripts."},
    {PrepareStepId::TimeLineActions, 70, "Compiling time line actions", "Failed to compile the actions in the time lines."},
    {PrepareStepId::ObjectActions, 72, "Compiling object actions", "Failed to compile the actions in the objects."},
    {PrepareStepId::Sounds, 80, "Preparing sounds", "Failed to prepare the sounds."},
    {PrepareStepId::Graphics, 90, "Preparing graphics", nullptr},
};
// Checked at compile time because PrepareWork is indexed by id while PrepareGame walks this table
// in order.
static_assert([] {
  for (size_t i = 0; i < kPrepareStepCount; ++i)
    if (size_t(kPrepareSteps[i].id) != i) return false;
  return true;
}(), "the preparation steps are listed in the order of their ids");

bool ExtractIncludedFiles(GameData& g) {
  // The game's list is copied into the IncludedFiles global, which ReleaseGame walks later;
  // problems are reported through ReportNonFatal and the step always succeeds.
  IncludedFiles = g.included_files;
  for (auto& f : IncludedFiles) f.Prepare(ReportNonFatal);
  return true;
}

std::array<TGameWork, kPrepareStepCount>& PrepareWork() {
  // Only IncludedFiles has built-in work; the other slots stay empty until SetPrepareWork fills
  // them, and PrepareGame skips empty ones.
  static std::array<TGameWork, kPrepareStepCount> work = [] {
    std::array<TGameWork, kPrepareStepCount> w;
    w[size_t(PrepareStepId::IncludedFiles)] = &ExtractIncludedFiles;
    return w;
  }();
  return work;
}

}  // namespace

void SetPrepareWork(PrepareStepId id, TGameWork work) { PrepareWork()[size_t(id)] = std::move(work); }

// Raises the process priority as the settings ask; without the right to do so
// the priority stays as it is.
static void SetProcessPriority(int32_t priority) {
  // A lower nice value means a higher priority; the result of setpriority is not checked, and
  // other settings leave the priority unchanged.
  if (priority == 1) ::setpriority(PRIO_PROCESS, 0, -5);
  else if (priority == 2) ::setpriority(PRIO_PROCESS, 0, -10);
}

bool PrepareGame(GameData& game) {
  SetProcessPriority(game.settings.opt_priority);
  for (const PrepareStep& step : kPrepareSteps) {
    TGameWork& work = PrepareWork()[size_t(step.id)];
    if (!work) continue;
    // Progress is shown only for steps that have work.
    SetLoadProgress(step.percent, step.text);
    if (!work(game)) {
      if (step.failure) platform::ShowMessage(step.failure);
      return false;
    }
  }
  SetLoadProgress(100, "Ready");
  // Hidden only once every step has succeeded.
  if (g_screen.hide) g_screen.hide();
  return true;
}

void SetRunGame(std::function<int(GameData&)> run) { g_run_game = std::move(run); }

void ReleaseGame(GameData& game) {
  for (auto& f : IncludedFiles) f.Remove();
}

int LoadAndRun(const std::string& path, size_t search_start) {
  GameData game;
  LoadStatus status;
  // An exception while reading or decoding is reported as a corrupted file.
  try {
    status = LoadGameFile(path, game, search_start);
  } catch (const std::exception&) {
    platform::ShowMessage("Failed to load the game data. File seems corrupted.");
    return 1;
  }
  // Any status but Ok, ChecksumFailed included, ends with exit code 1 before preparation.
  if (status != LoadStatus::Ok) return 1;
  int code = 0;
  try {
    if (!PrepareGame(game)) return 1;
    // The run callback's result is the exit code; without a callback it stays 0.
    if (g_run_game) code = g_run_game(game);
  } catch (const std::exception& e) {
    WriteTrace(std::string("Unhandled Exception - ") + e.what());
    platform::ShowMessage("Unexpected error occured when running the game.");
    return 1;
  }
  ReleaseGame(game);
  return code;
}

}  // namespace zr
