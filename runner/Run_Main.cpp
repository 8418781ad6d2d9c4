/*
 * Runs the game step by step and parses the run options that configure it. RunGame starts the game
 * through the game_start hook; MainLoop then repeats do_step, end_frame while no request is
 * pending, pacing through a StepTimeline and Wait, the Fps count, between_steps and HandleRequest,
 * which carries out room changes, loads, restarts and ends. The loop state is plain globals shared
 * with the rest of the runner, restored by ResetLoopState when the game tables reset at the
 * Running stage. Options come from argv through ParseRunOption or from a text split by SplitWords;
 * those not matched here are offered to the platform and pacing parsers in turn.
 */
#include "Run_Main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Game_Tables.h"
#include "Run_Pacing.h"
#include "Trace.h"
#include "platform/Answers.h"
#include "platform/DataFolder.h"
#include "platform/Input.h"
#include "platform/PadMap.h"
#include "platform/Signals.h"

namespace zr {

int32_t RoomRequest = kRequestNone;
std::string LoadRequestFile;
bool GameRunning = false;
bool GamePaused = false;
bool AutoDraw = true;
int32_t Fps = 0;
int32_t CursorFrame = 0;

namespace {
// Counts the passes of every MainLoop call, so a limit set with --steps holds across a pause and
// resume; only ResetLoopState sets it back to 0.
int64_t g_steps_done = 0;
bool g_ended_by_error = false;  // a fatal error ended the game

// Hooks may be unset; an empty std::function is skipped instead of throwing
// std::bad_function_call.
void Call(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

RRunOptions& RunOptions() {
  static RRunOptions options;
  return options;
}

RLoopHooks& LoopHooks() {
  static RLoopHooks hooks;
  return hooks;
}

// load_game is not listed because HandleRequest tests it before calling it.
std::vector<std::string> UnsetLoopHooks() {
  const RLoopHooks& h = LoopHooks();
  std::vector<std::string> unset;
  auto need = [&](bool set, const char* name) {
    if (!set) unset.push_back(std::string("loop.") + name);
  };
  need(bool(h.game_start), "game_start");
  need(bool(h.game_end), "game_end");
  need(bool(h.change_room), "change_room");
  need(bool(h.do_step), "do_step");
  need(bool(h.room_speed), "room_speed");
  need(bool(h.end_frame), "end_frame");
  need(bool(h.pump_messages), "pump_messages");
  need(bool(h.clear_input), "clear_input");
  need(bool(h.between_steps), "between_steps");
  return unset;
}

namespace {
// Whether frames can be written into `dir`: it must be a folder in which a
// file can be made (tried with a file that is removed at once). `why` gets
// the reason when not.
bool CanWriteInto(const std::string& dir, std::string& why) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "is not a folder";
    return false;
  }
  // mkstemp replaces the trailing XXXXXX in the buffer it is given, which is why the string's own
  // data is passed; the file is closed and unlinked at once, so only the right to create files is
  // tested.
  std::string probe = dir + "/.zandrel-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}
}  // namespace

// On true, i has moved past the option and its value. On false, error holds the reason, or is
// empty when no parser knew argv[i], which ParseRunOptionsText reports as an unknown option.
bool ParseRunOption(int argc, const char* const* argv, int& i, std::string* error) {
  const char* a = argv[i];
  RRunOptions& o = RunOptions();
  auto number = [&](int64_t& out) {
    if (i + 1 >= argc) {
      if (error) *error = std::string(a) + " needs a number";
      return false;
    }
    char* end = nullptr;
    const long long v = std::strtoll(argv[i + 1], &end, 10);
    // Refuses an empty value, trailing characters ("12x") and negatives. "--steps 0" is accepted:
    // the counter reaches 1 in the first pass, 1 >= 0, so the game ends after one step.
    if (!*argv[i + 1] || *end || v < 0) {
      if (error) *error = std::string(a) + " needs a number, not '" + argv[i + 1] + "'";
      return false;
    }
    out = v;
    i += 2;
    return true;
  };
  if (!std::strcmp(a, "--steps")) return number(o.steps);
  if (!std::strcmp(a, "--seed")) {
    int64_t v = 0;
    if (!number(v)) return false;
    o.has_seed = true;
    // Only the low 32 bits are kept: 4294967297 becomes seed 1.
    o.seed = uint32_t(v);
    return true;
  }
  if (!std::strcmp(a, "--capture")) {
    if (i + 1 >= argc || !*argv[i + 1]) {
      if (error) *error = "--capture needs a folder";
      return false;
    }
    const std::string dir = argv[i + 1];
    std::string why;
    if (!CanWriteInto(dir, why)) {
      if (error) *error = "--capture: cannot write frames into '" + dir + "': " + why;
      return false;
    }
    o.capture_dir = dir;
    i += 2;
    return true;
  }
  if (!std::strcmp(a, "--unthrottled")) {
    o.unthrottled = true;
    ++i;
    return true;
  }
  // Each parser returns 0 when the option is not its own, 1 when it read it and -1 on a bad value;
  // any nonzero result ends the chain as true or false.
  if (const int r = platform::ParseInputOption(argc, argv, i, error)) return r > 0;
  if (const int r = platform::ParseAnswersOption(argc, argv, i, error)) return r > 0;
  if (const int r = platform::ParsePadMapOption(argc, argv, i, error)) return r > 0;
  if (const int r = platform::ParseDataFolderOption(argc, argv, i, error)) return r > 0;
  if (const int r = ParsePacingOption(argc, argv, i, error)) return r > 0;
  // Cleared so the caller can tell "no parser knew this word" from a parser's own error.
  if (error) error->clear();
  return false;
}

// Quoted parts join the characters next to them, and empty quotes still make a word. Example: a 'b
// c' "d\"e" gives three words: a, b c and d"e; x'y' gives xy; '' alone gives one empty word.
bool SplitWords(const std::string& text, std::vector<std::string>& words, std::string* error) {
  words.clear();
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      // A backslash at the very end adds nothing but has already begun a word, so a lone backslash
      // yields one empty word.
      if (i + 1 < text.size()) word += text[++i];
    } else if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) {
        if (error) *error = "a quote (') is not closed";
        return false;
      }
      word.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        // Inside double quotes a backslash only escapes these.
        if (text[j] == '\\' && j + 1 < text.size() && std::strchr("\"\\$`", text[j + 1])) ++j;
        word += text[j];
      }
      if (j >= text.size()) {
        if (error) *error = "a quote (\") is not closed";
        return false;
      }
      i = j;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return true;
}

// argv points into words, so words must outlive the loop. --headless is taken here because
// ParseRunOption does not know it; every other word must be consumed by ParseRunOption, which
// advances i.
std::string ParseRunOptionsText(const std::string& text, bool& headless) {
  std::vector<std::string> words;
  std::string error;
  if (!SplitWords(text, words, &error)) return error;
  std::vector<const char*> argv;
  for (auto& w : words) argv.push_back(w.c_str());
  for (int i = 0; i < int(argv.size());) {
    if (words[size_t(i)] == "--headless") {
      headless = true;
      ++i;
      continue;
    }
    // The first failing word ends the parse; the options before it stay applied.
    if (!ParseRunOption(int(argv.size()), argv.data(), i, &error))
      return error.empty() ? "unknown option '" + words[size_t(i)] + "'" : error;
  }
  return {};
}

int64_t StepClock() {
  using namespace std::chrono;
  // The origin is fixed by the first call in the process.
  static const steady_clock::time_point start = steady_clock::now();
  return duration_cast<microseconds>(steady_clock::now() - start).count();
}

// A fresh timeline started at 0 each call, so the result is one slot minus elapsed: at speed 30
// and elapsed 10000 the deadline is floor(1000000/30) = 33333 and the wait 23333. An elapsed time
// over five slots (more than 166666 here) counts as a stall and gives 0.
int64_t StepWait(int32_t& speed, int64_t elapsed) {
  if (speed < 1) speed = 1;
  StepTimeline line;
  line.Restart(0);
  return line.Next(elapsed, speed);
}

namespace {
// Sleeps to the last millisecond, then pumps messages until the time is up.
void Wait(int64_t d) {
  if (d <= 0) return;
  const int64_t begin = StepClock();
  const int64_t end = begin + d;
  // Sleeps only when at least 2 ms remain, and wakes about 1 ms early: d = 16667 sleeps (16667 -
  // 1000) / 1000 = 15 ms. The rest is spent pumping messages and yielding, so the window keeps
  // responding and a coarse sleep cannot overshoot the deadline.
  if (d >= 2000) std::this_thread::sleep_for(std::chrono::milliseconds((d - 1000) / 1000));
  // The loop also stops if the clock ever reads before begin, and at a stop signal.
  for (int64_t now = StepClock(); now < end && now >= begin; now = StepClock()) {
    if (platform::StopRequested()) return;
    Call(LoopHooks().pump_messages);
    std::this_thread::yield();
  }
}
}  // namespace

// The end requests leave RoomRequest as it is, so RunGame can still see kRequestEndError. The
// restart branch does not clear RoomRequest itself, and a room change leaves the clearing to the
// change_room hook; only without that hook is the request dropped here.
bool HandleRequest() {
  const int32_t r = RoomRequest;
  RLoopHooks& h = LoopHooks();
  if (r == kRequestNone) return true;
  if (r == kRequestEnd || r == kRequestEndError) {
    if (r == kRequestEndError) g_ended_by_error = true;
    GameRunning = false;
    return false;
  }
  if (r == kRequestRestart) {
    Call(h.game_end);
    Call(h.game_start);
    return GameRunning;
  }
  if (r == kRequestLoad) {
    // Cleared before load_game runs, so a request made during the load is not wiped out
    // afterwards. The load's own result is not looked at here.
    RoomRequest = kRequestNone;
    Call(h.clear_input);
    if (h.load_game) h.load_game();
    return true;
  }
  if (r >= 0) {
    if (h.change_room) h.change_room(r);
    else RoomRequest = kRequestNone;
    return true;
  }
  // An unknown request: forgotten.
  RoomRequest = kRequestNone;
  return true;
}

void MainLoop() {
  RLoopHooks& h = LoopHooks();
  // A request pending on entry is carried out before the first step; an end request returns
  // without stepping.
  if (!HandleRequest()) return;
  int64_t s = StepClock();
  int32_t count = 0;
  Fps = 0;
  InstallFastForward();
  Call(h.pump_messages);
  const RRunOptions& opt = RunOptions();
  StepTimeline timeline;
  timeline.Restart(StepClock());
  // Leaves when GameRunning drops (StopGame or an end request) or GamePaused is set; after a pause
  // RunGame skips game_end because GameRunning stays true.
  while (GameRunning && !GamePaused) {
    try {
      // A pass counts as a step even when it fails, so the step limit holds.
      ++g_steps_done;
      Call(h.do_step);
      // Checked after the step, so --steps 3 runs exactly three steps.
      if (opt.steps >= 0 && g_steps_done >= opt.steps) RoomRequest = kRequestEnd;
      // No frame is presented when a request is pending, since the room or the game is about to
      // change.
      if (RoomRequest == kRequestNone && AutoDraw) Call(h.end_frame);
      const int64_t n = StepClock();
      int64_t d = 0;
      if (h.room_speed) {
        // Corrected in place to at least 1, so the room itself holds the corrected speed. The
        // paced rate is speed times the speed factor: 30 with --speed 2 gives 60 steps a second.
        int32_t& speed = h.room_speed();
        if (speed < 1) speed = 1;
        SetPacedStepRate(speed * PacingOptions().speed);
      }
      // Without a room_speed hook there is no rate to pace by, so the steps run unthrottled, as
      // with --unthrottled or while fast-forward is held.
      d = PaceStep(timeline, n, PacedStepRate(), opt.unthrottled || FastForwarding() || !h.room_speed);
      Wait(d);
      // t is when the next step is due. Once it enters a later whole second than s, Fps takes the
      // passes counted since s: s = 999000, t = 1016000 gives 1 > 0. t < s only happens if the
      // clock reads earlier than s, and then s follows it.
      const int64_t t = n + d;
      if (t < s) s = t;
      if (t / 1000000 > s / 1000000) {
        Fps = count;
        count = 0;
        s = t;
      }
      ++count;
      Call(h.between_steps);
      // Ctrl-C or SIGTERM: the game ends as when its window is closed.
      if (platform::StopRequested() && RoomRequest != kRequestEndError) RoomRequest = kRequestEnd;
      if (!HandleRequest()) return;
      Call(h.pump_messages);
    } catch (...) {
      // The rest of a failed pass is dropped. The window's messages are still
      // handled (Esc and the close button are seen there) and an end request
      // or the step limit still ends the game, so a fault that comes back in
      // every step cannot keep the game from ending.
      if (opt.steps >= 0 && g_steps_done >= opt.steps) RoomRequest = kRequestEnd;
      try {
        Call(h.between_steps);
        Call(h.pump_messages);
      } catch (...) {
      }
      // After a failed pass only an end request ends the loop here; any other request waits for
      // the next pass that gets as far as HandleRequest.
      if (RoomRequest == kRequestEnd || RoomRequest == kRequestEndError) {
        if (RoomRequest == kRequestEndError) g_ended_by_error = true;
        GameRunning = false;
        return;
      }
    }
  }
}

// After a pause GameRunning is still true, so a resume skips game_start. The exit code comes from
// g_ended_by_error, which only ResetLoopState clears.
int RunGame() {
  RLoopHooks& h = LoopHooks();
  if (!GameRunning) {
    GameRunning = true;
    Call(h.game_start);
  }
  GameRunning = true;
  GamePaused = false;
  MainLoop();
  if (!GameRunning) {
    Call(h.game_end);
    // A fatal error while the game ends (its end events, the finalization
    // of extension packages) is an end by error as well.
    if (RoomRequest == kRequestEndError) g_ended_by_error = true;
  }
  return g_ended_by_error ? 1 : 0;
}

// One pass with no pacing, no Fps count and no step limit; g_steps_done does not change.
// HandleRequest's result is not used, so an end request only clears GameRunning.
void SingleStep() {
  RLoopHooks& h = LoopHooks();
  Call(h.pump_messages);
  Call(h.do_step);
  if (RoomRequest == kRequestNone && AutoDraw) Call(h.end_frame);
  Call(h.between_steps);
  HandleRequest();
  Call(h.pump_messages);
}

void PauseGame() { GamePaused = true; }

void StopGame() {
  // When not paused, a running loop sees GameRunning drop and RunGame calls game_end itself; a
  // paused game has already left the loop, so game_end is called here instead.
  if (GamePaused) Call(LoopHooks().game_end);
  GameRunning = false;
  GamePaused = false;
}

void ResetLoopState() {
  RoomRequest = kRequestNone;
  LoadRequestFile.clear();
  GameRunning = false;
  GamePaused = false;
  AutoDraw = true;
  Fps = 0;
  CursorFrame = 0;
  g_steps_done = 0;
  g_ended_by_error = false;
}
// Registers ResetLoopState so ResetGameTables restores the loop state at the Running stage.
const GameTable kMainLoopTable("main loop", ResetStage::Running, ResetLoopState);

}  // namespace zr
