// The keyboard and mouse state the games read: keys and buttons held, the
// edges of the current step, the last key, button and character, the typed
// text, the wheel and the mouse position in the room. The window's messages
// (or a replayed script) change it through the handlers below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Input.h"

namespace zr {

inline constexpr int32_t kKeyCount = 256;
inline constexpr size_t kKeyboardStringMax = 1024;  // longer texts are cut at the next character
inline constexpr size_t kKeyboardStringKeep = 512;  // what the cut keeps

struct RInputState {
  bool key_down[kKeyCount] = {};
  bool key_pressed[kKeyCount] = {};
  bool key_released[kKeyCount] = {};
  int32_t key_map[kKeyCount] = {};  // identity after ResetKeyMap
  // keyboard_key lives in KeyboardKey() (the built-in keys consume it).
  int32_t keyboard_lastkey = 0;
  std::string keyboard_lastchar;  // one character (UTF-8) or empty
  std::string keyboard_string;    // UTF-8
  size_t keyboard_string_chars = 0;

  bool button_down[4] = {};  // 1 left, 2 right, 3 middle
  bool button_pressed[4] = {};
  bool button_released[4] = {};
  int32_t mouse_button = 0;
  int32_t mouse_lastbutton = 0;
  bool wheel_up = false, wheel_down = false;
  // Room coordinates: now, and at the mouse phase before.
  int32_t mouse_x = 0, mouse_y = 0;
  int32_t mouse_xprevious = 0, mouse_yprevious = 0;
  // A position given by scripted input holds until the real mouse moves.
  bool mouse_scripted = false;
  int32_t mouse_script_x = 0, mouse_script_y = 0;
  // The close button stood for Escape: the key goes up after a step.
  bool close_escape = false;
  // The close button was pressed; its event comes with the built-in keys.
  bool close_pending = false;
};
RInputState& InputState();

// The window's messages.
void Input_KeyDown(int32_t key);
void Input_KeyUp(int32_t key);
void Input_Char(int32_t c);
void Input_ButtonDown(int32_t b);
void Input_ButtonUp(int32_t b);
void Input_Wheel(bool up);
void Input_CloseButton();
// Any message of the platform layer.
void Input_Message(const platform::InputMessage& m);

// Clears the whole keyboard and mouse state (io_clear); the key map stays.
void Input_Clear();
// End of step: pressed and released flags and the wheel.
void Input_ForgetEdges();
void Input_ClearKey(int32_t key);
void Input_ClearButton(int32_t b);
void ResetKeyMap();

// The checks of the script functions (vk_nokey 0, vk_anykey 1; mb_any -1, mb_none 0).
bool Input_KeyCheck(const bool (&flags)[kKeyCount], int32_t key);
bool Input_ButtonCheck(const bool (&flags)[4], int32_t b);

// Sets keyboard_string, keeping its character count.
void Input_SetKeyboardString(std::string text);
// The mouse position now in the room (scripted, or through the window).
void Input_MouseNow(int32_t& x, int32_t& y);
// The same, into the state's current position (the mouse phase).
void Input_ReadMouse();

// Registers mouse_x, mouse_y, mouse_button, mouse_lastbutton, keyboard_key,
// keyboard_lastkey, keyboard_lastchar and keyboard_string, in that order.
void RegisterInputVariables();

}  // namespace zr
