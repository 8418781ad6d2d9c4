// Keyboard, mouse and joystick input from the window system, in the codes
// the games use: Windows virtual-key codes for keys, 1 left, 2 right and
// 3 middle for mouse buttons, 0..65535 for joystick axes.
//
// Also scripted input: a text file of input events, each tagged with the step
// in which the game sees it, replayed into a run (--input FILE), and the
// recording of a session in the same format (--record FILE).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace zr::platform {

enum class InputKind : uint8_t {
  KeyDown,      // code: virtual-key code
  KeyUp,
  Char,         // code: the character typed (Unicode)
  ButtonDown,   // code: 1 left, 2 right, 3 middle
  ButtonUp,
  WheelUp,
  WheelDown,
  MouseMove,    // x, y: a position in the room (scripted input)
  MouseMotion,  // the real mouse moved (a scripted position no longer holds)
  Close,        // the close button of the window
};

struct InputMessage {
  InputKind kind = InputKind::KeyDown;
  int32_t code = 0;
  int32_t x = 0, y = 0;
};

// Where input messages go (the game's input state). Unset: they are dropped.
using TInputSink = void (*)(const InputMessage&);
void SetInputSink(TInputSink sink);
// The sink in use (a dialog takes the input over and gives it back).
TInputSink InputSink();
// Sends one message to the sink (and to the recording, see below).
void SendInput(const InputMessage& m);
// A filter every message passes first: one it returns true for is the
// runner's own (fast-forward) and goes neither to the sink nor to the recording.
using TInputFilter = bool (*)(const InputMessage&);
void SetInputFilter(TInputFilter filter);

// Translates one window event into input messages; true when it was a
// keyboard, mouse or text event.
bool HandleInputEvent(const SDL_Event& e);
// The close button of the window was pressed.
void HandleCloseButton();

// Appends the UTF-8 form of character c (surrogates become U+FFFD).
void AppendUtf8(std::string& out, uint32_t c);

// --- codes ------------------------------------------------------------------------
// The virtual-key code of an SDL key (keycode and scancode); 0 when none.
int32_t VirtualKeyOf(int32_t keycode, int32_t scancode);
// The SDL scancode of a virtual-key code; 0 when none.
int32_t ScancodeOf(int32_t vk);
// The name of a key code in scripted input ("A", "F1", "left", ...), or its
// number; a name or a number back to a code (-1 when unknown).
std::string KeyName(int32_t vk);
int32_t KeyFromName(std::string_view name);

// --- asking the system directly ----------------------------------------------------
// Whether the key is down now (not the game's input state).
bool KeyDirect(int32_t vk);
// Puts a key stroke into the system's input; the game sees it when messages
// are next handled.
void InjectKey(int32_t vk, bool down);
bool NumLock();
void SetNumLock(bool on);
// Hands the injected strokes that could not go through the window system to
// the sink (they wait for the next message handling, as real ones do).
void DeliverInjectedInput();

// The mouse position in room coordinates, through the query the display
// installs (window, region and views); (0, 0) without one.
using TMouseQuery = void (*)(int& x, int& y);
void SetRoomMouseQuery(TMouseQuery q);
void RoomMousePosition(int& x, int& y);
// Whether the runner window has the keyboard focus (always, without a real
// window and while scripted input is replayed).
bool InputWindowActive();

// --- joysticks ----------------------------------------------------------------------
struct JoystickState {
  int32_t axis[6] = {32767, 32767, 32767, 32767, 32767, 32767};  // x, y, z, r, u, v: 0..65535
  uint32_t buttons = 0;  // bit b - 1 for button b held
  int32_t pov = -1;      // degrees clockwise from up; -1 centred
  int32_t axes = 0, button_count = 0;
  bool has_pov = false;
};
// Queries joystick 1 or 2; false when it is not there.
bool QueryJoystick(int32_t id, JoystickState& out);
// Replaces the system's joysticks (tests); null gives them back.
using TJoystickQuery = bool (*)(int32_t id, JoystickState& out);
void SetJoystickQuery(TJoystickQuery q);
std::string JoystickName(int32_t id);

// --- scripted input -------------------------------------------------------------
struct ScriptedInput {
  int64_t step = 0;  // 1 is the first step of the run
  InputMessage message;
};
// Parses the text of an input script. On a malformed line returns false and
// sets `error` to "LINE: what is wrong".
bool ParseInputScript(std::string_view text, std::vector<ScriptedInput>& out, std::string& error);
// One line of the format for a message of `step` (without the line end).
std::string FormatInputLine(int64_t step, const InputMessage& m);

// --input FILE and --record FILE: 0 when args[i] is neither; 1 when it was
// read (i moves past it); -1 on an error (the file is unreadable or
// malformed, the recording cannot be created), described in `error`.
int ParseInputOption(int argc, const char* const* argv, int& i, std::string* error);
// Loads a script to replay (tests); replaces any loaded before.
void SetScriptedInput(std::vector<ScriptedInput> events);
bool ReplayingInput();
// Starts or stops recording to a file ("" stops); false when it cannot be written.
bool StartRecording(const std::string& file);
bool Recording();
// Writes the mouse position (room coordinates) of `step` to the recording.
void RecordMousePosition(int64_t step, int32_t x, int32_t y);
// The step whose input is being gathered: the next one while between steps.
void SetInputStep(int64_t step);
int64_t InputStep();
// Hands the scripted events of steps up to `step` to the sink.
void DeliverScriptedInput(int64_t step);
// Hands the events of the next step that has any to the sink (a game waiting
// for a key inside one step); false when the script is used up.
bool DeliverNextScriptedStep();
// Whether real input can arrive at all (a window of a real display).
bool InputAvailable();

}  // namespace zr::platform
