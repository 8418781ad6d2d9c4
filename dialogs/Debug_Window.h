// The debug window of a game run in debug mode: a window of its own beside
// the game (Dear ImGui on an OpenGL context of its own) that runs, pauses,
// steps, restarts and stops the game, shows the frame rate, the instance
// count and the instance under the mouse, evaluates watch expressions every
// step, runs code typed in, changes the room speed, and shows the global
// variables, one instance's variables, the instances and the debug messages.
// The state and commands below work without the window (tests, headless
// runs keep the window closed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/RValue.h"

union SDL_Event;

namespace zr {

// A value as the debug window shows it: a text unchanged; a real as an
// integer when it is one (within 1e-12), else with 2, 4, 6 or 8 decimals
// when that many show it exactly, else with 10.
std::string DebugValueText(const RValue& v);
// "name:" padded to 20 characters, the value text, CR LF; NUL characters dropped.
std::string DebugVariableLine(std::string_view name, const RValue& v);

struct DebugWatch {
  std::string expression;
  std::string value;
};

// ---- Commands (the buttons and menus call these) ---------------------------------
// Each asks whether the game runs and is paused.
bool DebugCanRun();
bool DebugCanPause();
bool DebugCanStep();
bool DebugCanRestart();
void DebugRun();
void DebugPause();
void DebugStep();
void DebugRestart();
void DebugStop();
// Whether the game is held paused by the debug window.
bool DebugPaused();

// ---- Watches ------------------------------------------------------------------
const std::vector<DebugWatch>& DebugWatches();
void DebugAddWatch(std::string_view expression);  // empty: nothing added
void DebugChangeWatch(size_t row, std::string_view expression);
void DebugDeleteWatch(size_t row);
void DebugClearWatches();
bool DebugLoadWatches(const std::string& file);
bool DebugSaveWatches(const std::string& file);

// ---- Tools --------------------------------------------------------------------
// Compiles and runs `code` with a temporary instance as self and other;
// false (with "COMPILE ERROR" shown) when it does not compile.
bool DebugExecuteCode(std::string_view code);
// An integer answer becomes the current room's speed; false otherwise.
bool DebugSetSpeed(std::string_view answer);
// The texts of the information windows as they are now.
std::string DebugGlobalsText();
std::string DebugInstancesText();
// `answer`: an instance id, or an object name.
std::string DebugLocalsText(std::string_view answer);
const std::string& DebugMessagesText();
void DebugAddMessage(std::string_view text);

// The status panels: "<fps> fps", "<n> inst", "mouse id: <id>".
struct DebugStatus {
  std::string fps, instances, mouse;
};
const DebugStatus& DebugStatusTexts();

// Brings the status, the watches and the visible text windows up to date
// (every step in debug mode, and after every command).
void DebugRefresh();

// ---- The window ---------------------------------------------------------------
// Opens the window (never in a headless run); false when it cannot be made.
bool OpenDebugWindow();
void CloseDebugWindow();
bool DebugWindowOpen();
// Draws one frame of the window (the refresh and the step's pump do so).
void DrawDebugWindow();
// An event for the debug window; true when it was the window's.
bool DebugWindowEvent(const SDL_Event& e);

// Debug mode for a game: the step's refresh, the messages of
// show_debug_message, and the pause held inside the loop's message pump.
// `open_window`: also opens the window (a game in debug mode in a window).
void InstallDebugMode(bool open_window);
// Forgets watches, messages and the pause (tests).
void ResetDebugState();

}  // namespace zr
