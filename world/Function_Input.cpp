#include "Function_Input.h"

#include <chrono>
#include <thread>

#include "Input_State.h"
#include "code/Variable_Class.h"
#include "platform/Input.h"
#include "runner/Run_Main.h"

namespace zr {

namespace {

#define ROUTINE(fn) \
  void fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, \
          [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

int32_t I(const RValue& v) { return RoundToInt32(RealOf(v)); }
void Bool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }

// The pending window messages (and injected strokes) handled now.
void HandleMessages() {
  if (LoopHooks().pump_messages) LoopHooks().pump_messages();
  platform::DeliverInjectedInput();
}

// Waits until `done` holds: handles messages and sleeps 50 ms at a time. A
// replayed script hands over its next events instead of sleeping; without
// any source of input (no display, script used up) or once the game is to
// end, the wait gives up rather than hold the game forever.
template <class Done>
void WaitFor(Done&& done) {
  for (;;) {
    HandleMessages();
    if (done()) return;
    if (RoomRequest == kRequestEnd || RoomRequest == kRequestEndError) return;
    if (platform::ReplayingInput()) {
      if (platform::DeliverNextScriptedStep()) continue;
      if (!platform::InputAvailable()) return;
    } else if (!platform::InputAvailable()) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int32_t Joy(const RValue& v) { return I(v) == 2 ? 2 : 1; }

ROUTINE(FKeyboardCheck) { Bool(r, Input_KeyCheck(InputState().key_down, I(a[0]))); }
ROUTINE(FKeyboardCheckPressed) { Bool(r, Input_KeyCheck(InputState().key_pressed, I(a[0]))); }
ROUTINE(FKeyboardCheckReleased) { Bool(r, Input_KeyCheck(InputState().key_released, I(a[0]))); }
ROUTINE(FKeyboardCheckDirect) { Bool(r, platform::KeyDirect(I(a[0]))); }
ROUTINE(FKeyboardKeyPress) { platform::InjectKey(I(a[0]), true); }
ROUTINE(FKeyboardKeyRelease) { platform::InjectKey(I(a[0]), false); }
ROUTINE(FKeyboardGetNumlock) { Bool(r, platform::NumLock()); }
ROUTINE(FKeyboardSetNumlock) { platform::SetNumLock(RealOf(a[0]) >= 0.5); }
ROUTINE(FKeyboardSetMap) {
  const int32_t k = I(a[0]);
  if (k >= 0 && k < kKeyCount) InputState().key_map[k] = I(a[1]);
}
ROUTINE(FKeyboardGetMap) {
  const int32_t k = I(a[0]);
  SetReal(r, k >= 0 && k < kKeyCount ? InputState().key_map[k] : k);
}
ROUTINE(FKeyboardUnsetMap) { ResetKeyMap(); }
ROUTINE(FKeyboardClear) {
  HandleMessages();
  Input_ClearKey(I(a[0]));
}
ROUTINE(FMouseClear) {
  HandleMessages();
  Input_ClearButton(I(a[0]));
}
ROUTINE(FIoClear) { Input_Clear(); }
ROUTINE(FIoHandle) { HandleMessages(); }
ROUTINE(FKeyboardWait) {
  InputState().keyboard_lastkey = 0;
  WaitFor([] { return InputState().keyboard_lastkey != 0; });
}
ROUTINE(FMouseWait) {
  InputState().mouse_lastbutton = 0;
  WaitFor([] { return InputState().mouse_lastbutton != 0; });
}
ROUTINE(FMouseCheckButton) { Bool(r, Input_ButtonCheck(InputState().button_down, I(a[0]))); }
ROUTINE(FMouseCheckButtonPressed) { Bool(r, Input_ButtonCheck(InputState().button_pressed, I(a[0]))); }
ROUTINE(FMouseCheckButtonReleased) { Bool(r, Input_ButtonCheck(InputState().button_released, I(a[0]))); }
ROUTINE(FMouseWheelUp) { Bool(r, InputState().wheel_up); }
ROUTINE(FMouseWheelDown) { Bool(r, InputState().wheel_down); }

ROUTINE(FJoystickExists) {
  platform::JoystickState js;
  Bool(r, platform::QueryJoystick(Joy(a[0]), js));
}
ROUTINE(FJoystickDirection) {
  platform::JoystickState js;
  if (!platform::QueryJoystick(Joy(a[0]), js)) {
    SetReal(r, 101);
    return;
  }
  SetReal(r, JoystickDirectionOf(js.axis[0], js.axis[1]));
}
template <int kAxis>
ROUTINE(FJoystickPos) {
  platform::JoystickState js;
  SetReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.axis[kAxis] / 32767.0 - 1 : 0.0);
}
ROUTINE(FJoystickPov) {
  platform::JoystickState js;
  SetReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.pov : -1);
}
ROUTINE(FJoystickName) { SetString(r, platform::JoystickName(Joy(a[0]))); }
ROUTINE(FJoystickAxes) {
  platform::JoystickState js;
  SetReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.axes : 0);
}
ROUTINE(FJoystickButtons) {
  platform::JoystickState js;
  SetReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.button_count : 0);
}
ROUTINE(FJoystickHasPov) {
  platform::JoystickState js;
  Bool(r, platform::QueryJoystick(Joy(a[0]), js) && js.has_pov);
}
ROUTINE(FJoystickCheckButton) {
  platform::JoystickState js;
  const int32_t b = I(a[1]);
  Bool(r, platform::QueryJoystick(Joy(a[0]), js) && b >= 1 && b <= 32 && (js.buttons & (1u << (b - 1))) != 0);
}

}  // namespace

int32_t JoystickDirectionOf(int32_t x, int32_t y) {
  const int32_t row = y < 20000 ? 2 : y > 44000 ? 0 : 1;
  const int32_t column = x < 20000 ? 1 : x > 44000 ? 3 : 2;
  return 96 + 3 * row + column;
}

void InstallInputFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("keyboard_get_numlock", FKeyboardGetNumlock);
  install("keyboard_set_numlock", FKeyboardSetNumlock);
  install("keyboard_key_press", FKeyboardKeyPress);
  install("keyboard_key_release", FKeyboardKeyRelease);
  install("keyboard_set_map", FKeyboardSetMap);
  install("keyboard_get_map", FKeyboardGetMap);
  install("keyboard_unset_map", FKeyboardUnsetMap);
  install("keyboard_check", FKeyboardCheck);
  install("keyboard_check_pressed", FKeyboardCheckPressed);
  install("keyboard_check_released", FKeyboardCheckReleased);
  install("keyboard_check_direct", FKeyboardCheckDirect);
  install("mouse_check_button", FMouseCheckButton);
  install("mouse_check_button_pressed", FMouseCheckButtonPressed);
  install("mouse_check_button_released", FMouseCheckButtonReleased);
  install("mouse_wheel_up", FMouseWheelUp);
  install("mouse_wheel_down", FMouseWheelDown);
  install("joystick_exists", FJoystickExists);
  install("joystick_direction", FJoystickDirection);
  install("joystick_name", FJoystickName);
  install("joystick_axes", FJoystickAxes);
  install("joystick_buttons", FJoystickButtons);
  install("joystick_has_pov", FJoystickHasPov);
  install("joystick_check_button", FJoystickCheckButton);
  install("joystick_xpos", FJoystickPos<0>);
  install("joystick_ypos", FJoystickPos<1>);
  install("joystick_zpos", FJoystickPos<2>);
  install("joystick_rpos", FJoystickPos<3>);
  install("joystick_upos", FJoystickPos<4>);
  install("joystick_vpos", FJoystickPos<5>);
  install("joystick_pov", FJoystickPov);
  install("keyboard_clear", FKeyboardClear);
  install("mouse_clear", FMouseClear);
  install("io_clear", FIoClear);
  install("io_handle", FIoHandle);
  install("keyboard_wait", FKeyboardWait);
  install("mouse_wait", FMouseWait);
}

}  // namespace zr
