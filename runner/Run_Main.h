// The main loop: one step per time slot of the room speed, the requests to
// change rooms, end, restart or load that are carried out between steps, and
// the run options of a game without a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zr {

// RoomRequest values below 0 (0 and above: go to that room).
enum : int32_t {
  kRequestNone = -1,
  kRequestEnd = -100,
  kRequestRestart = -200,
  kRequestLoad = -300,
  kRequestEndError = -400,
};

// The pending request; read on every event performed, so it is a plain global.
extern int32_t RoomRequest;
extern std::string LoadRequestFile;
extern bool GameRunning;
extern bool GamePaused;
extern bool AutoDraw;
extern int32_t Fps;
extern int32_t CursorFrame;

// Options of the run (command line or ZANDREL_OPTIONS).
struct RRunOptions {
  int64_t steps = -1;        // end the game after this many steps; -1: no limit
  bool unthrottled = false;  // no waiting for the step's slot
  bool has_seed = false;
  uint32_t seed = 0;
  std::string capture_dir;  // every presented frame is also written here; empty: none
};
RRunOptions& RunOptions();
// Parses one option (with its value when it takes one); advances `i` past
// what it used. False when `args[i]` is not a run option or lacks its value,
// or when the file or folder it names cannot be used (--capture: a folder
// that is missing or cannot be written into).
bool ParseRunOption(int argc, const char* const* argv, int& i, std::string* error);
// Splits a text into words as a shell does, without running anything: blanks
// separate words; '...' keeps everything inside; "..." keeps everything but
// \" \\ \$ \` (a backslash before them is dropped); a backslash outside
// quotes keeps the next character. False (with the reason) for a quote that
// is not closed.
bool SplitWords(const std::string& text, std::vector<std::string>& words, std::string* error);
// Applies the options in a ZANDREL_OPTIONS text (words as SplitWords makes
// them); --headless is reported through `headless`. Returns the first error or "".
std::string ParseRunOptionsText(const std::string& text, bool& headless);

// What the loop calls in the other parts of the runner.
struct RLoopHooks {
  std::function<void()> game_start;
  std::function<void()> game_end;
  std::function<void(int32_t)> change_room;
  std::function<void()> do_step;
  std::function<bool()> load_game;     // from LoadRequestFile
  std::function<int32_t&()> room_speed;  // the current room's speed
  std::function<void()> end_frame;     // present the frame and begin the next one
  std::function<void()> pump_messages;
  std::function<void()> clear_input;
  std::function<void()> between_steps;  // frees what was retired during the step
};
RLoopHooks& LoopHooks();
// The names of the hooks a run cannot do without (all but load_game) that
// are not set.
std::vector<std::string> UnsetLoopHooks();

// The step clock in microseconds since the first call.
int64_t StepClock();
// The slot of one step at `speed` (corrected to at least 1) for a step that
// ended `elapsed` microseconds after the previous slot: 0 .. 1000000.
int64_t StepWait(int32_t& speed, int64_t elapsed);

// Handles RoomRequest; false when the game ended.
bool HandleRequest();
void MainLoop();
// Starts (when not running) and runs the game; returns the exit code: 0, or
// 1 when a fatal error ended the game.
int RunGame();
void SingleStep();
void PauseGame();
void StopGame();
// Resets the loop state (a new run in the same process, tests).
void ResetLoopState();

}  // namespace zr
