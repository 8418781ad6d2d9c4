/*
 * Holds the one keyboard and mouse state the runner shares. Platform messages arrive through
 * Input_Message, which hands them to handlers that set held flags and pressed or released edges
 * for keys, buttons, the wheel and the close button; the step phases read these flags, and
 * Input_ForgetEdges clears the edges once a step ends. Key codes pass through key_map before they
 * are recorded. Typed text is kept as UTF-8 beside a separate character count, which every edit
 * must keep in step. The script variables registered at the end read and write this same state.
 */
#include "Input_State.h"

#include <algorithm>

#include "Event_Class.h"
#include "Event_Main.h"
#include "Variable_BuiltIn.h"
#include "code/Builtin_Variables.h"
#include "code/Code_Function.h"
#include "code/Variable_Class.h"
#include "platform/Input.h"
#include "runner/GameSettings.h"

namespace zr {

namespace {

// Runs once, from the static reference in InputState, so the state starts with an identity key map
// (key 65 maps to 65).
RInputState& Build() {
  static RInputState s;
  for (int32_t k = 0; k < kKeyCount; ++k) s.key_map[k] = k;
  return s;
}

bool ValidKey(int32_t k) { return k >= 0 && k < kKeyCount; }
// Index 0 of the button arrays is never set by a handler; it is only cleared.
bool ValidButton(int32_t b) { return b >= 1 && b <= 3; }

// Bytes of the UTF-8 character starting with byte b.
size_t CharBytes(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

// Counts the bytes that are not continuation bytes (10xxxxxx), so the two bytes of "é" count as
// one character.
size_t CountChars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `n` characters of the UTF-8 text removed.
void DropChars(std::string& s, size_t n) {
  // Each round moves past one lead byte and its continuation bytes; an `n` beyond the text erases
  // all of it.
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  s.erase(0, i);
}

}  // namespace

RInputState& InputState() {
  static RInputState& s = Build();
  return s;
}

void ResetKeyMap() {
  RInputState& s = InputState();
  for (int32_t k = 0; k < kKeyCount; ++k) s.key_map[k] = k;
}

void Input_KeyDown(int32_t key) {
  RInputState& s = InputState();
  if (!ValidKey(key)) return;
  // The map's entries can hold any value, so the mapped key is checked again before it indexes the
  // arrays.
  key = s.key_map[key];
  if (!ValidKey(key)) return;
  s.keyboard_lastkey = key;
  KeyboardKey() = key;
  // Pressed is set only on the change from up to down, so repeated KeyDown messages for a held key
  // raise no new press.
  if (!s.key_down[key]) s.key_pressed[key] = true;
  s.key_down[key] = true;
}

void Input_KeyUp(int32_t key) {
  RInputState& s = InputState();
  if (!ValidKey(key)) return;
  key = s.key_map[key];
  if (!ValidKey(key)) return;
  // keyboard_key is cleared only while it still names this key, so letting go of one of two held
  // keys keeps the other.
  if (KeyboardKey() == key) KeyboardKey() = 0;
  s.key_down[key] = false;
  s.key_released[key] = true;
}

void Input_Char(int32_t c) {
  RInputState& s = InputState();
  // Values outside the Unicode range are dropped before keyboard_lastchar is touched.
  if (c < 0 || c > 0x10FFFF) return;
  s.keyboard_lastchar.clear();
  platform::AppendUtf8(s.keyboard_lastchar, uint32_t(c));
  // The cut comes before the new character is added. For example, a count of 1025 drops 1025 - 512
  // = 513 characters, keeps 512, and the new character makes 513.
  if (s.keyboard_string_chars > kKeyboardStringMax) {
    DropChars(s.keyboard_string, s.keyboard_string_chars - kKeyboardStringKeep);
    s.keyboard_string_chars = kKeyboardStringKeep;
  }
  // Backspace walks back from the last byte over continuation bytes to the lead byte and erases
  // the whole character. Other codes below 32 change only keyboard_lastchar.
  if (c == 8) {
    if (s.keyboard_string.empty()) return;
    size_t i = s.keyboard_string.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s.keyboard_string[i]) & 0xC0) == 0x80) --i;
    s.keyboard_string.erase(i);
    --s.keyboard_string_chars;
  } else if (c > 31) {
    platform::AppendUtf8(s.keyboard_string, uint32_t(c));
    ++s.keyboard_string_chars;
  }
}

void Input_ButtonDown(int32_t b) {
  RInputState& s = InputState();
  if (!ValidButton(b)) return;
  s.mouse_lastbutton = b;
  s.mouse_button = b;
  s.button_down[b] = true;
  // Unlike keys, a button's press edge is set on every ButtonDown.
  s.button_pressed[b] = true;
}

void Input_ButtonUp(int32_t b) {
  RInputState& s = InputState();
  if (!ValidButton(b)) return;
  // mouse_button goes to 0 whichever button is let go.
  s.mouse_button = 0;
  s.button_down[b] = false;
  s.button_released[b] = true;
}

void Input_Wheel(bool up) {
  RInputState& s = InputState();
  (up ? s.wheel_up : s.wheel_down) = true;
}

void Input_CloseButton() {
  // Without the setting the button raises the close button event, at the
  // built-in keys of the next step (not inside whatever runs now); with it
  // the button is the Escape key.
  RInputState& s = InputState();
  if (!CurrentSettings().opt_closeasesc) {
    s.close_pending = true;
    return;
  }
  // Escape (27) is pressed directly, without passing through key_map.
  if (!s.key_down[27]) s.key_pressed[27] = true;
  s.key_down[27] = true;
  KeyboardKey() = 27;
  s.keyboard_lastkey = 27;
  // No key-up ever comes for it: it is let go at the end of the next step.
  s.close_escape = true;
}

void Input_Message(const platform::InputMessage& m) {
  using platform::InputKind;
  RInputState& s = InputState();
  switch (m.kind) {
    case InputKind::KeyDown: Input_KeyDown(m.code); break;
    case InputKind::KeyUp: Input_KeyUp(m.code); break;
    case InputKind::Char: Input_Char(m.code); break;
    case InputKind::ButtonDown: Input_ButtonDown(m.code); break;
    case InputKind::ButtonUp: Input_ButtonUp(m.code); break;
    case InputKind::WheelUp: Input_Wheel(true); break;
    case InputKind::WheelDown: Input_Wheel(false); break;
    case InputKind::MouseMove:
      // A scripted position holds until a real MouseMotion arrives. While input is replayed, real
      // motion is ignored, so the script keeps the mouse.
      s.mouse_scripted = true;
      s.mouse_script_x = m.x;
      s.mouse_script_y = m.y;
      break;
    case InputKind::MouseMotion:
      if (!platform::ReplayingInput()) s.mouse_scripted = false;
      break;
    case InputKind::Close: Input_CloseButton(); break;
  }
}

// key_map, the mouse positions, the scripted position and close_pending are left as they are.
void Input_Clear() {
  RInputState& s = InputState();
  for (int32_t k = 0; k < kKeyCount; ++k) s.key_down[k] = s.key_pressed[k] = s.key_released[k] = false;
  KeyboardKey() = 0;
  s.keyboard_lastkey = 0;
  s.keyboard_lastchar.clear();
  s.keyboard_string.clear();
  s.keyboard_string_chars = 0;
  for (int32_t b = 0; b < 4; ++b) s.button_down[b] = s.button_pressed[b] = s.button_released[b] = false;
  s.mouse_button = 0;
  s.mouse_lastbutton = 0;
  s.wheel_up = s.wheel_down = false;
  s.close_escape = false;
}

void Input_ForgetEdges() {
  RInputState& s = InputState();
  for (int32_t k = 0; k < kKeyCount; ++k) s.key_pressed[k] = s.key_released[k] = false;
  for (int32_t b = 0; b < 4; ++b) s.button_pressed[b] = s.button_released[b] = false;
  s.wheel_up = s.wheel_down = false;
  if (s.close_escape) {
    // The Escape of the close button was seen for a whole step: let it go.
    s.close_escape = false;
    // The release edge is set after the edges were cleared, so the next step sees Escape go up.
    if (s.key_down[27]) {
      s.key_down[27] = false;
      s.key_released[27] = true;
      if (KeyboardKey() == 27) KeyboardKey() = 0;
    }
  }
}

void Input_ClearKey(int32_t key) {
  if (!ValidKey(key)) return;
  RInputState& s = InputState();
  // keyboard_key and keyboard_lastkey are left as they are.
  s.key_down[key] = s.key_pressed[key] = s.key_released[key] = false;
}

void Input_ClearButton(int32_t b) {
  if (!ValidButton(b)) return;
  RInputState& s = InputState();
  s.button_down[b] = s.button_pressed[b] = s.button_released[b] = false;
}

bool Input_KeyCheck(const bool (&flags)[kKeyCount], int32_t key) {
  // Keys 0 and 1 are not scanned. Key 0 is true when no key from 2 up is set, and key 1 is the
  // opposite: with only flags[65] set, key 1 gives true and key 0 gives false. Any other key
  // outside the range gives false.
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 2; k < kKeyCount && !any; ++k) any = flags[k];
    return key == 0 ? !any : any;
  }
  return key >= 2 && key < kKeyCount && flags[key];
}

bool Input_ButtonCheck(const bool (&flags)[4], int32_t b) {
  // -1 is true when any of buttons 1 to 3 is set, 0 when none is.
  if (b == -1 || b == 0) {
    const bool any = flags[1] || flags[2] || flags[3];
    return b == -1 ? any : !any;
  }
  return ValidButton(b) && flags[b];
}

void Input_SetKeyboardString(std::string text) {
  RInputState& s = InputState();
  s.keyboard_string = std::move(text);
  // The count is recomputed from the bytes, so a later cut or backspace works from the right
  // number.
  s.keyboard_string_chars = CountChars(s.keyboard_string);
}

void Input_MouseNow(int32_t& x, int32_t& y) {
  const RInputState& s = InputState();
  // A scripted position wins; otherwise the platform gives the position in the room.
  if (s.mouse_scripted) {
    x = s.mouse_script_x;
    y = s.mouse_script_y;
    return;
  }
  int rx = 0, ry = 0;
  platform::RoomMousePosition(rx, ry);
  x = rx;
  y = ry;
}

void Input_ReadMouse() {
  RInputState& s = InputState();
  Input_MouseNow(s.mouse_x, s.mouse_y);
}

namespace {

using In = CInstance*;
using V = const RValue&;

// Rounds the real value of `v` to the nearest integer.
int64_t IntOf(V v) { return RoundToInt64(RealOf(v)); }

bool Out(RValue& out, double d) {
  SetReal(out, d);
  return true;
}

}  // namespace

// The setters drop values outside their range but still return true: mouse_button = 5 leaves the
// old value.
void RegisterInputVariables() {
  auto reg = RegisterBuiltinVariable;
  // The position is read from the window whenever a script asks, so it is
  // current inside every event; the mouse phase keeps its own reading.
  reg(
      "mouse_x",
      [](In, int32_t, RValue& out) {
        int32_t x, y;
        Input_MouseNow(x, y);
        return Out(out, x);
      },
      nullptr);
  reg(
      "mouse_y",
      [](In, int32_t, RValue& out) {
        int32_t x, y;
        Input_MouseNow(x, y);
        return Out(out, y);
      },
      nullptr);
  reg(
      "mouse_button", [](In, int32_t, RValue& out) { return Out(out, InputState().mouse_button); },
      [](In, int32_t, V v) {
        const int64_t b = IntOf(v);
        if (b >= 1 && b <= 3) InputState().mouse_button = int32_t(b);
        return true;
      });
  reg(
      "mouse_lastbutton", [](In, int32_t, RValue& out) { return Out(out, InputState().mouse_lastbutton); },
      [](In, int32_t, V v) {
        const int64_t b = IntOf(v);
        if (b >= 1 && b <= 3) InputState().mouse_lastbutton = int32_t(b);
        return true;
      });
  reg(
      "keyboard_key", [](In, int32_t, RValue& out) { return Out(out, KeyboardKey()); },
      [](In, int32_t, V v) {
        const int64_t k = IntOf(v);
        if (k >= 0 && k <= 255) KeyboardKey() = int32_t(k);
        return true;
      });
  reg(
      "keyboard_lastkey", [](In, int32_t, RValue& out) { return Out(out, InputState().keyboard_lastkey); },
      [](In, int32_t, V v) {
        const int64_t k = IntOf(v);
        if (k >= 0 && k <= 255) InputState().keyboard_lastkey = int32_t(k);
        return true;
      });
  reg(
      "keyboard_lastchar",
      [](In, int32_t, RValue& out) {
        SetString(out, InputState().keyboard_lastchar);
        return true;
      },
      [](In, int32_t, V v) {
        // The first character of the text (all its bytes, so the value stays
        // valid text); an empty text changes nothing.
        const std::string_view t = TextOf(v);
        if (!t.empty()) {
          // The min keeps a truncated text in bounds: a lead byte that announces three bytes, with
          // two present, takes two.
          const size_t n = std::min(t.size(), CharBytes(static_cast<unsigned char>(t[0])));
          InputState().keyboard_lastchar.assign(t.substr(0, n));
        }
        return true;
      });
  reg(
      "keyboard_string",
      [](In, int32_t, RValue& out) {
        SetString(out, InputState().keyboard_string);
        return true;
      },
      [](In, int32_t, V v) {
        Input_SetKeyboardString(std::string(TextOf(v)));
        return true;
      });
}

}  // namespace zr
