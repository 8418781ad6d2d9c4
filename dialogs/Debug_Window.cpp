/*
 * Implements a debug window in its own SDL/OpenGL window drawn with ImGui, along with the state
 * behind it: watch expressions with their compiled code, a capped message log and status texts.
 * InstallDebugMode wraps the game loop's message pump so that each pump also draws the window.
 * While the game is paused, HoldWhilePaused spins a nested pump until Run, Step, Restart or Stop
 * clears the pause. Buttons and keys pressed in Frame only queue closures, and RunDeferred runs
 * them after the frame ends. DebugRefresh recomputes the status line and every watch value, then
 * redraws unless a draw is already under way. All state lives in the function-local singletons
 * State() and Win().
 */
#include "dialogs/Debug_Window.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Function_System.h"
#include "code/Variable_Class.h"
#include "graphics/Graphics_Run.h"
#include "graphics/Sprite_Class.h"
#include "platform/MessageBox.h"
#include "platform/Safe_Write.h"
#include "runner/Run_Main.h"
#include "world/Collision.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Class.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

// 1 << 20 is 1,048,576 bytes. DebugAddMessage trims the log back under this size.
constexpr size_t kMaxMessagesText = 1u << 20;  // older lines are dropped beyond this

// Holds the compiled form of one watch. When compiled is false, the watch shows "COMPILE ERROR"
// instead of being run.
struct WatchCode {
  std::unique_ptr<CCode> code;
  bool compiled = false;
};

struct DebugState {
  std::vector<DebugWatch> watches;
  // codes[i] belongs to watches[i]. Add, delete and clear change both vectors together so the
  // indices stay aligned.
  std::vector<WatchCode> codes;  // beside watches
  std::string messages;
  DebugStatus status;
  bool holding = false;   // inside the pause held in the message pump
  bool stepping = false;  // a single step runs
  std::string last_code;
};

DebugState& State() {
  static DebugState s;
  return s;
}

// Prints v with the given number of decimals. "-0" can only come out with zero decimals, for
// example -0.4 printed with 0 decimals, and is shown as "0".
std::string Fixed(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s == "-0") s = "0";
  return s;
}

// True when v * scale lies within 1e-12 of a whole number. For example, WithinOf(0.25, 100)
// computes 25 and returns true.
bool WithinOf(double v, double scale) {
  const double x = v * scale;
  return std::fabs(x - std::nearbyint(x)) < 1e-12;
}

// Replaces any earlier code for row i. A failed compile's error is cleared so it is not left
// pending for the game.
void CompileWatch(size_t i) {
  DebugState& s = State();
  WatchCode& w = s.codes[i];
  w.code = std::make_unique<CCode>(s.watches[i].expression, true);
  w.compiled = w.code->Compile();
  if (!w.compiled) ClearError();
}

// Runs `code` (compiled) for its value with self and other as given.
RValue Evaluate(CInstance* self, const CCode& code) {
  RValue r;
  // The same instance is passed as both self and other. The error is cleared afterwards so a
  // failing watch does not leave an error behind.
  RunForValue(self, self, &code, r);
  ClearError();
  return r;
}

// Compiles text on every call. A compile failure yields the string "COMPILE ERROR" as the value
// instead of running anything.
RValue EvaluateText(CInstance* self, std::string_view text) {
  CCode code(text, true);
  if (!code.Compile()) {
    ClearError();
    return RValue::String("COMPILE ERROR");
  }
  return Evaluate(self, code);
}

void AddSeparator(std::string& out) { out += std::string(32, '_') + "\r\n"; }

void AddBuiltins(std::string& out, CInstance* self, std::initializer_list<const char*> names) {
  // Each builtin name is compiled and evaluated as an expression on self, so it is read the way
  // game code would read it.
  for (const char* n : names) out += DebugVariableLine(n, EvaluateText(self, n));
}

void AddVariables(std::string& out, const CVariableList& vars) {
  for (int32_t i = 0; i < vars.Count(); ++i) {
    const RVariable& v = vars.VarAt(i);
    out += DebugVariableLine(VariableName(v.ind), v.simplevalue);
  }
}

// Trims only spaces. The 18-character limit keeps the digits below 10^18, so v never overflows
// int64. Examples: " -42 " gives -42, while "+", "" and "1.0" are rejected.
bool ParseInteger(std::string_view text, int64_t& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 18) return false;
  size_t i = 0;
  bool neg = false;
  if (text[0] == '-' || text[0] == '+') {
    neg = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// ---- the window -----------------------------------------------------------------

struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ImGuiContext* imgui = nullptr;
  // Set while DrawDebugWindow runs. DrawDebugWindow and DebugRefresh both check it to avoid
  // drawing inside a draw.
  bool drawing = false;
  // What the buttons asked, done after the frame (never inside it: a step
  // draws the game, and code run from here may draw too).
  std::vector<std::function<void()>> deferred;
  // ImGui text-field buffers. Their sizes are passed to InputText, which keeps input within them.
  char new_watch[512] = "";
  char change_watch[512] = "";
  char code[4096] = "";
  char speed[32] = "";
  char local[128] = "";
  char file[512] = "watches.txt";
  // Index of the selected watch row, or -1 when no row is selected.
  int selected = -1;
  bool show_globals = false, show_locals = false, show_instances = false, show_messages = false;
  // Copy of the name or id the locals window was opened for, so editing the field does not change
  // an open window.
  std::string local_answer;
  // Result text from the last load, save or execute; empty after success.
  std::string note;
};

Window& Win() {
  static Window w;
  return w;
}

// Keeps the context that was current and makes it current again.
struct ContextSwitch {
  // Captured at construction, before the caller switches to the debug context.
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  ~ContextSwitch() {
    // Restores the earlier context only when both a window and a context were current; otherwise
    // the debug context stays current.
    if (window && context) SDL_GL_MakeCurrent(window, context);
  }
};

void Deferred(std::function<void()> f) { Win().deferred.push_back(std::move(f)); }

void TextWindow(const char* title, bool* open, const std::string& text) {
  // ImGuiCond_FirstUseEver applies the size only on first show. The close button sets *open to
  // false.
  ImGui::SetNextWindowSize(ImVec2(360, 300), ImGuiCond_FirstUseEver);
  if (ImGui::Begin(title, open)) ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::End();
}

void Frame() {
  Window& w = Win();
  DebugState& s = State();
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w.window, &ww, &wh);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(ww), float(wh)));
  ImGui::Begin("Debug Information", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  // A disabled button still shows its tooltip. SameLine keeps the buttons on one row, which
  // NewLine ends.
  auto button = [](const char* label, bool enabled, const char* hint) {
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", hint);
    ImGui::EndDisabled();
    ImGui::SameLine();
    return pressed;
  };
  if (button("Run", DebugCanRun(), "Run or resume the game")) Deferred(DebugRun);
  if (button("Pause", DebugCanPause(), "Pause the game")) Deferred(DebugPause);
  if (button("Step", DebugCanStep(), "Take a single step")) Deferred(DebugStep);
  if (button("Restart", DebugCanRestart(), "Restart the game")) Deferred(DebugRestart);
  if (button("Stop", GameRunning, "Ends the game")) Deferred(DebugStop);
  ImGui::NewLine();
  // The run commands' keys: Ctrl+Alt with R, P, S and N.
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl && io.KeyAlt) {
    // Passing false for repeat means holding a key queues its command only once.
    if (ImGui::IsKeyPressed(SDL_SCANCODE_R, false) && DebugCanRun()) Deferred(DebugRun);
    if (ImGui::IsKeyPressed(SDL_SCANCODE_P, false) && DebugCanPause()) Deferred(DebugPause);
    if (ImGui::IsKeyPressed(SDL_SCANCODE_S, false) && DebugCanStep()) Deferred(DebugStep);
    if (ImGui::IsKeyPressed(SDL_SCANCODE_N, false) && DebugCanRestart()) Deferred(DebugRestart);
  }
  ImGui::Separator();

  // Watches: the last row is the place for a new one.
  const float status_h = ImGui::GetFrameHeightWithSpacing() * 2;
  if (ImGui::BeginTable(
          "watches", 2,
          ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable,
          ImVec2(0, std::max(80.0f, float(wh) * 0.35f)))) {
    ImGui::TableSetupColumn("Expression");
    ImGui::TableSetupColumn("Value");
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < s.watches.size(); ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // IDs come from the row index, so two watches with the same expression do not clash.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(s.watches[i].expression.c_str(), w.selected == int(i),
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
        w.selected = int(i);
        std::snprintf(w.change_watch, sizeof w.change_watch, "%s", s.watches[i].expression.c_str());
      }
      ImGui::PopID();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(s.watches[i].value.c_str());
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    // Fires only on Enter. The field is cleared at once, and the watch is added after the frame.
    if (ImGui::InputText("##new", w.new_watch, sizeof w.new_watch, ImGuiInputTextFlags_EnterReturnsTrue)) {
      const std::string e = w.new_watch;
      w.new_watch[0] = 0;
      Deferred([e] { DebugAddWatch(e); });
    }
    ImGui::EndTable();
  }
  // Bounds-checked every frame because a deferred delete or clear may have shrunk the list since
  // the row was selected.
  if (w.selected >= 0 && size_t(w.selected) < s.watches.size()) {
    ImGui::SetNextItemWidth(200);
    const bool enter =
        ImGui::InputText("##change", w.change_watch, sizeof w.change_watch, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if (ImGui::Button("Change") || enter) {
      const size_t row = size_t(w.selected);
      const std::string e = w.change_watch;
      // The row is captured now. If it is out of range by the time this runs, DebugChangeWatch
      // appends a new watch instead.
      Deferred([row, e] { DebugChangeWatch(row, e); });
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete")) {
      const size_t row = size_t(w.selected);
      w.selected = -1;
      Deferred([row] { DebugDeleteWatch(row); });
    }
  }
  if (ImGui::Button("Clear")) {
    w.selected = -1;
    Deferred(DebugClearWatches);
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140);
  ImGui::InputText("##file", w.file, sizeof w.file);
  ImGui::SameLine();
  if (ImGui::Button("Load ...")) {
    const std::string f = w.file;
    // Success clears the note, and failure names the file.
    Deferred([f] { Win().note = DebugLoadWatches(f) ? "" : "Cannot read " + f; });
  }
  ImGui::SameLine();
  if (ImGui::Button("Save ...")) {
    const std::string f = w.file;
    Deferred([f] { Win().note = DebugSaveWatches(f) ? "" : "Cannot write " + f; });
  }
  ImGui::Separator();

  // Tools.
  ImGui::SetNextItemWidth(-90);
  ImGui::InputText("##code", w.code, sizeof w.code);
  ImGui::SameLine();
  if (ImGui::Button("Execute Code")) {
    const std::string c = w.code;
    // The note reads "COMPILE ERROR" only when compiling fails. Runtime errors go through
    // RunAndReport instead.
    Deferred([c] { Win().note = DebugExecuteCode(c) ? "" : "COMPILE ERROR"; });
  }
  ImGui::SetNextItemWidth(80);
  ImGui::InputText("##speed", w.speed, sizeof w.speed);
  ImGui::SameLine();
  if (ImGui::Button("Set Speed")) {
    const std::string a = w.speed;
    Deferred([a] { DebugSetSpeed(a); });
  }
  ImGui::Checkbox("Show Global Variables", &w.show_globals);
  ImGui::Checkbox("Show Instances", &w.show_instances);
  ImGui::Checkbox("Show Messages", &w.show_messages);
  ImGui::SetNextItemWidth(120);
  if (ImGui::InputText("##local", w.local, sizeof w.local, ImGuiInputTextFlags_EnterReturnsTrue) ||
      (ImGui::SameLine(), ImGui::Button("Show Local Variables"))) {
    // Enter or the button copies the field. Empty text closes the locals window.
    w.local_answer = w.local;
    w.show_locals = !w.local_answer.empty();
  }
  if (!w.note.empty()) ImGui::TextUnformatted(w.note.c_str());

  // Status bar.
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), float(wh) - status_h));
  ImGui::Separator();
  ImGui::Text("%-10s %-10s %s", s.status.fps.c_str(), s.status.instances.c_str(), s.status.mouse.c_str());
  ImGui::End();

  // The window texts are rebuilt on every frame, so the globals and locals windows evaluate code
  // on each draw.
  if (w.show_globals) TextWindow("Global Variables", &w.show_globals, DebugGlobalsText());
  if (w.show_instances) TextWindow("All Instances", &w.show_instances, DebugInstancesText());
  if (w.show_messages) TextWindow("Messages", &w.show_messages, DebugMessagesText());
  if (w.show_locals) {
    const std::string title = "Local Variables for " + w.local_answer;
    TextWindow(title.c_str(), &w.show_locals, DebugLocalsText(w.local_answer));
  }
}

void RunDeferred() {
  std::vector<std::function<void()>> todo;
  // Swapping first means commands queued while these run, for example by a redraw inside a step,
  // go to the next batch and do not disturb this loop.
  todo.swap(Win().deferred);
  for (auto& f : todo) f();
}

// The pause: while the game is paused from here, the loop's message pump
// keeps the debug and game windows alive until Run, Step, Restart or Stop.
std::function<void()> g_pump;

void HoldWhilePaused() {
  DebugState& s = State();
  // Returns at once when already holding, which happens when the nested pump re-enters here, or
  // during a single step, or when the game is not both paused and running.
  if (s.holding || s.stepping || !GamePaused || !GameRunning) return;
  s.holding = true;
  while (GamePaused && GameRunning) {
    if (g_pump) g_pump();
    if (RoomRequest == kRequestEnd || RoomRequest == kRequestEndError) {
      GamePaused = false;  // the game window was closed: the loop ends the game
      break;
    }
    if (!DebugWindowOpen()) {
      // Closing the window while paused stops the game.
      GamePaused = false;
      GameRunning = false;
      break;
    }
    DrawDebugWindow();
    // The 10 ms sleep keeps the wait loop from spinning at full speed.
    SDL_Delay(10);
  }
  s.holding = false;
}

}  // namespace

// ---- values -----------------------------------------------------------------------

std::string DebugValueText(const RValue& v) {
  // Strings are shown as they are, and numbers as the shortest fitting format.
  if (v.IsString()) return v.str;
  const double r = v.val;
  if (!std::isfinite(r)) return Fixed(r, 0);
  // Examples: 3.0000000000001 gives "3", 0.5 gives "0.50" at 2 decimals and 0.125 gives "0.1250"
  // at 4. Values that fit none of these get 10 decimals. Infinities and NaN take the %f form.
  if (WithinOf(r, 1)) return Fixed(std::nearbyint(r), 0);
  for (int d = 2; d <= 8; d += 2)
    if (WithinOf(r, std::pow(10.0, d))) return Fixed(r, d);
  return Fixed(r, 10);
}

std::string DebugVariableLine(std::string_view name, const RValue& v) {
  std::string line(name);
  line += ':';
  // Pads "name:" to 20 columns, so "x" becomes "x:" followed by 18 spaces, and then the value. NUL
  // bytes from string values are removed.
  if (line.size() < 20) line.resize(20, ' ');
  line += DebugValueText(v);
  line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
  line += "\r\n";
  return line;
}

// ---- commands -----------------------------------------------------------------------

bool DebugCanRun() { return GameRunning && GamePaused; }
bool DebugCanPause() { return GameRunning && !GamePaused; }
bool DebugCanStep() { return GameRunning && GamePaused; }
bool DebugCanRestart() { return GameRunning; }
bool DebugPaused() { return GamePaused; }

void DebugRun() {
  if (!DebugCanRun()) return;
  // Clearing the flag ends HoldWhilePaused's wait loop, and the game loop continues.
  GamePaused = false;  // the held pump lets the loop go on
}

void DebugPause() {
  if (!DebugCanPause()) return;
  PauseGame();
  // Refreshing after the pause shows the watches' values at the point where the game stopped.
  DebugRefresh();
}

void DebugStep() {
  if (!DebugCanStep()) return;
  DebugState& s = State();
  // While stepping is set, pump calls made during the step pass through HoldWhilePaused without
  // holding again.
  s.stepping = true;
  SingleStep();
  s.stepping = false;
  // If the step ended the game, the paused flag is cleared as well.
  if (!GameRunning) GamePaused = false;
  DebugRefresh();
}

void DebugRestart() {
  if (!DebugCanRestart()) return;
  // While running, only the request is set and the loop handles it later. While paused, it is
  // handled now.
  RoomRequest = kRequestRestart;
  if (GamePaused) {
    // At once, and the game runs on.
    HandleRequest();
    GamePaused = false;
  }
}

void DebugStop() {
  if (!GameRunning) return;
  // Inside the hold, clearing both flags ends the wait loop, and the game ends when the pump
  // returns.
  if (State().holding) {
    // The loop ends the game when the held pump returns.
    GamePaused = false;
    GameRunning = false;
    return;
  }
  StopGame();
}

// ---- watches ------------------------------------------------------------------------

const std::vector<DebugWatch>& DebugWatches() { return State().watches; }

void DebugAddWatch(std::string_view expression) {
  // Empty expressions are ignored. The new watch is compiled, then every watch is re-evaluated.
  if (expression.empty()) return;
  DebugState& s = State();
  s.watches.push_back({std::string(expression), ""});
  s.codes.emplace_back();
  CompileWatch(s.watches.size() - 1);
  DebugRefresh();
}

void DebugChangeWatch(size_t row, std::string_view expression) {
  DebugState& s = State();
  // An out-of-range row appends a watch. An empty expression leaves the row unchanged.
  if (row >= s.watches.size()) return DebugAddWatch(expression);
  if (expression.empty()) return;
  s.watches[row].expression = std::string(expression);
  CompileWatch(row);
  DebugRefresh();
}

// Out-of-range rows are ignored. No refresh is done, since the remaining values are still current.
void DebugDeleteWatch(size_t row) {
  DebugState& s = State();
  if (row >= s.watches.size()) return;
  s.watches.erase(s.watches.begin() + std::ptrdiff_t(row));
  s.codes.erase(s.codes.begin() + std::ptrdiff_t(row));
}

void DebugClearWatches() {
  State().watches.clear();
  State().codes.clear();
}

bool DebugLoadWatches(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  size_t count = 0;
  // Reads at most 1000 non-empty lines, strips a trailing CR and cuts each line to 4096
  // characters. Each line is added through DebugAddWatch, so each one triggers a refresh.
  while (std::getline(in, line) && count < 1000) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 4096) line.resize(4096);
    if (line.empty()) continue;
    DebugAddWatch(line);
    ++count;
  }
  // Returns true once the file opens, even if no watch was read.
  return true;
}

bool DebugSaveWatches(const std::string& file) {
  std::string text;
  for (const DebugWatch& w : State().watches) text += w.expression + "\r\n";
  // Writes one expression per CRLF line. An empty string from WriteFileReplacing counts as
  // success.
  return platform::WriteFileReplacing(file, text).empty();
}

// ---- tools --------------------------------------------------------------------------

bool DebugExecuteCode(std::string_view code) {
  // Empty code counts as success without running. Otherwise the code runs with a temporary
  // instance as self and other, and a refresh follows.
  if (code.empty()) return true;
  State().last_code = std::string(code);
  CCode c(code, false);
  if (!c.Compile()) {
    ClearError();
    return false;
  }
  TemporaryInstance tmp;
  RValue r;
  RunAndReport(tmp.get(), tmp.get(), &c, r);
  DebugRefresh();
  return true;
}

bool DebugSetSpeed(std::string_view answer) {
  int64_t v = 0;
  CLiveRoom* room = CurrentRoom();
  // Parses as int64 and range-checks before narrowing, so "3000000000" is rejected. The speed is
  // only set when a room exists.
  if (!room || !ParseInteger(answer, v) || v < INT32_MIN || v > INT32_MAX) return false;
  room->r.r_speed = int32_t(v);
  return true;
}

std::string DebugGlobalsText() {
  TemporaryInstance tmp;
  CInstance* self = tmp.get();
  std::string out;
  // Builtins are read through a temporary instance, in three groups separated by lines, followed
  // by the global variables.
  AddBuiltins(out, self,
              {"mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
               "keyboard_lastchar", "keyboard_string"});
  AddSeparator(out);
  AddBuiltins(out, self,
              {"score", "lives", "health", "room", "room_width", "room_height", "room_speed", "room_persistent",
               "cursor_sprite"});
  AddSeparator(out);
  AddBuiltins(
      out, self,
      {"working_directory", "temp_directory", "program_directory", "secure_mode", "error_occurred", "error_last"});
  AddSeparator(out);
  AddVariables(out, GlobalVariables());
  return out;
}

std::string DebugInstancesText() {
  // With no room, only the header is returned. Marked instances are skipped.
  std::string out = "   Id     Object Name    Sprite Name\r\n" + std::string(36, '_') + "\r\n";
  CLiveRoom* room = CurrentRoom();
  if (!room) return out;
  char buf[160];
  for (CInstance* inst : room->r_instance) {
    if (!inst || inst->i_marked) continue;
    const std::string obj = ObjectName(inst->i_objectindex);
    // A negative sprite index gets an empty name.
    const std::string spr = inst->i_spriteindex >= 0 ? Sprite_Name(inst->i_spriteindex) : std::string();
    // Cutting names to 60 characters keeps each line, at 6+1+60+1+60+2 characters plus the NUL,
    // inside the 160-byte buffer.
    std::snprintf(buf, sizeof buf, "%6d %14s %14s\r\n", int(inst->i_id), obj.substr(0, 60).c_str(),
                  spr.substr(0, 60).c_str());
    out += buf;
  }
  return out;
}

std::string DebugLocalsText(std::string_view answer) {
  int64_t id = -1;
  // A numeric answer matches by id only, unless an object is named "##########". Any other answer
  // matches by object name with id -1. The first match in room order wins.
  std::string name = "##########";
  if (!ParseInteger(answer, id)) {
    id = -1;
    name = std::string(answer);
  }
  CLiveRoom* room = CurrentRoom();
  CInstance* found = nullptr;
  if (room) {
    for (CInstance* inst : room->r_instance) {
      if (!inst || inst->i_marked) continue;
      if (inst->i_id == id || ObjectName(inst->i_objectindex) == name) {
        found = inst;
        break;
      }
    }
  }
  if (!found) return "NO SUCH INSTANCE EXISTS";
  std::string out;
  AddBuiltins(out, found,
              {"x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction"});
  AddSeparator(out);
  AddBuiltins(out, found,
              {"id", "object_index", "sprite_index", "image_index", "image_single", "image_speed", "image_xscale",
               "image_yscale", "mask_index", "solid", "visible", "persistent", "depth"});
  AddSeparator(out);
  AddBuiltins(out, found, {"path_index", "path_position", "path_orientation", "path_scale"});
  AddSeparator(out);
  AddVariables(out, found->i_vars);
  return out;
}

const std::string& DebugMessagesText() { return State().messages; }

void DebugAddMessage(std::string_view text) {
  std::string& m = State().messages;
  // Each message is cut to half the cap before the CRLF is appended.
  m.append(text.substr(0, kMaxMessagesText / 2));
  m += "\r\n";
  if (m.size() > kMaxMessagesText) {
    // The oldest lines go.
    size_t cut = m.size() - kMaxMessagesText;
    const size_t nl = m.find('\n', cut);
    // Cuts at the first newline at or after the excess, so whole lines go. For example, 100 bytes
    // over removes through the first '\n' at offset 100 or later. If no newline follows, the whole
    // log is cleared.
    cut = nl == std::string::npos ? m.size() : nl + 1;
    m.erase(0, cut);
  }
}

const DebugStatus& DebugStatusTexts() { return State().status; }

void DebugRefresh() {
  DebugState& s = State();
  CLiveRoom* room = CurrentRoom();
  s.status.fps = std::to_string(Fps) + " fps";
  // Counts every entry in r_instance, marked ones included.
  s.status.instances = std::to_string(room ? room->r_instance.size() : 0) + " inst";
  s.status.mouse = "mouse id: ";
  if (room) {
    TemporaryInstance tmp;
    const RValue mx = EvaluateText(tmp.get(), "mouse_x"), my = EvaluateText(tmp.get(), "mouse_y");
    CInstance* under = nullptr;
    for (CInstance* inst : room->r_instance)
      if (inst && !inst->i_marked && Collision_Point(inst, true, mx.val, my.val)) under = inst;
    if (under) s.status.mouse += std::to_string(under->i_id);
  }
  if (!s.watches.empty()) {
    TemporaryInstance tmp;
    for (size_t i = 0; i < s.watches.size(); ++i) {
      const WatchCode& w = s.codes[i];
      s.watches[i].value = w.compiled ? DebugValueText(Evaluate(tmp.get(), *w.code)) : "COMPILE ERROR";
    }
  }
  // Redraws unless a draw is in progress. Deferred commands run after drawing is cleared, so they
  // redraw here.
  if (DebugWindowOpen() && !Win().drawing) DrawDebugWindow();
}

// ---- the window ---------------------------------------------------------------------

bool DebugWindowOpen() { return Win().window != nullptr; }

bool OpenDebugWindow() {
  Window& w = Win();
  if (w.window) return true;
  // Fails in headless mode or before SDL video has been initialised. The ContextSwitch puts the
  // game's GL context back on return.
  if (platform::Headless() || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
  ContextSwitch keep;
  w.window = SDL_CreateWindow("Debug Information", 10, 10, 420, 560,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP);
  if (!w.window) return false;
  SDL_SetWindowMinimumSize(w.window, 276, 400);
  w.context = SDL_GL_CreateContext(w.window);
  if (!w.context) {
    SDL_DestroyWindow(w.window);
    w.window = nullptr;
    return false;
  }
  SDL_GL_MakeCurrent(w.window, w.context);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  w.imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(w.imgui);
  // Setting IniFilename to nullptr stops ImGui from reading or writing an ini file for this
  // window.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsLight();
  const bool ok = ImGui_ImplSDL2_InitForOpenGL(w.window, w.context) && ImGui_ImplOpenGL3_Init("#version 330");
  // The previous ImGui context is made current again, so this window's context does not stay
  // current for other ImGui code. If there was none, this one stays current.
  ImGui::SetCurrentContext(previous ? previous : w.imgui);
  if (!ok) {
    // Tears down whatever was created. CloseDebugWindow shuts a backend down only if its user data
    // shows it started.
    CloseDebugWindow();
    return false;
  }
  GR_Add_Event_Handler(&DebugWindowEvent);
  return true;
}

void CloseDebugWindow() {
  Window& w = Win();
  if (!w.window) return;
  // The event handler is removed first so no event reaches a window being destroyed. The backends
  // are shut down under this window's own GL context.
  GR_Remove_Event_Handler(&DebugWindowEvent);
  {
    ContextSwitch keep;
    SDL_GL_MakeCurrent(w.window, w.context);
    if (w.imgui) {
      ImGui::SetCurrentContext(w.imgui);
      if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplOpenGL3_Shutdown();
      if (ImGui::GetIO().BackendPlatformUserData) ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext(w.imgui);
      w.imgui = nullptr;
    }
    SDL_GL_DeleteContext(w.context);
  }
  SDL_DestroyWindow(w.window);
  w.window = nullptr;
  w.context = nullptr;
  // Commands still queued are dropped so they do not run after the window is gone.
  w.deferred.clear();
}

void DrawDebugWindow() {
  Window& w = Win();
  if (!w.window || w.drawing) return;
  w.drawing = true;
  {
    ContextSwitch keep;
    SDL_GL_MakeCurrent(w.window, w.context);
    ImGui::SetCurrentContext(w.imgui);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    Frame();
    ImGui::Render();
    // The main panel covers the whole window, so nothing needs clearing.
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(w.window);
  }
  w.drawing = false;
  // Runs after the context is restored and drawing is cleared, so queued commands may draw the
  // game or this window.
  RunDeferred();
}

bool DebugWindowEvent(const SDL_Event& e) {
  Window& w = Win();
  if (!w.window) return false;
  const uint32_t id = SDL_GetWindowID(w.window);
  uint32_t target = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT: target = e.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: target = e.key.windowID; break;
    case SDL_TEXTINPUT: target = e.text.windowID; break;
    case SDL_TEXTEDITING: target = e.edit.windowID; break;
    case SDL_MOUSEMOTION: target = e.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: target = e.button.windowID; break;
    case SDL_MOUSEWHEEL: target = e.wheel.windowID; break;
    default: return false;
  }
  // Only events aimed at this window go to ImGui and count as handled. Event types not listed are
  // passed on.
  if (target != id) return false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
    // Closing it while paused stops the game; while running it only closes.
    if (GamePaused && GameRunning) DebugStop();
    CloseDebugWindow();
    return true;
  }
  // This window's ImGui context is current only around ProcessEvent, so the previous context is
  // not changed.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(w.imgui);
  ImGui_ImplSDL2_ProcessEvent(&e);
  ImGui::SetCurrentContext(previous);
  return true;
}

void InstallDebugMode(bool open_window) {
  StepHooks().debug_refresh = [] { DebugRefresh(); };
  SystemHooks().debug_message = [](std::string_view text) { DebugAddMessage(text); };
  RLoopHooks& h = LoopHooks();
  // The pump is wrapped only once, even if this is called again. The wrapper runs the loop's pump,
  // draws this window, then holds while paused.
  if (!g_pump) {
    g_pump = h.pump_messages;
    h.pump_messages = [] {
      if (g_pump) g_pump();
      if (DebugWindowOpen()) DrawDebugWindow();
      HoldWhilePaused();
    };
  }
  if (open_window) OpenDebugWindow();
}

// Clears watches, messages and status but leaves the window and installed hooks in place.
void ResetDebugState() {
  DebugState& s = State();
  s.watches.clear();
  s.codes.clear();
  s.messages.clear();
  s.status = DebugStatus{};
  s.holding = s.stepping = false;
  s.last_code.clear();
}

}  // namespace zr
