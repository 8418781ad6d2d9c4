/*
 * Binds the script functions of the keyboard, the mouse and the joysticks to the shared input
 * state and the platform layer. The check functions read the down, pressed and released arrays of
 * InputState, while the direct checks, injected keys and joystick queries go to the platform. The
 * clear and wait functions handle pending messages first, so they act on input that has already
 * arrived. kInputRoutines serves both to install the routines and to find the builtin indices of
 * the joystick functions, so an entry added there is picked up by both.
 */
#include "Function_Input.h"

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "Input_Events.h"
#include "Input_State.h"
#include "code/Function_References.h"
#include "code/Routine.h"
#include "platform/Input.h"
#include "runner/Run_Main.h"

namespace zr {

namespace {


// The pending window messages, injected strokes and the pad map's keys
// handled now.
void HandleMessages() {
  // pump_messages is an optional hook, so a runner without a window still delivers injected
  // strokes and pad keys. Window messages come first, then injected strokes, then InputPadKeys.
  if (LoopHooks().pump_messages) LoopHooks().pump_messages();
  platform::DeliverInjectedInput();
  InputPadKeys();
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
    // An end request, possibly set while handling the messages just above, stops the wait so the
    // game can close.
    if (RoomRequest == kRequestEnd || RoomRequest == kRequestEndError) return;
    // When replaying, each scripted step delivered sends the loop straight back to handle it
    // without sleeping. Only once the script has no step left does live input decide whether to go
    // on waiting.
    if (platform::ReplayingInput()) {
      if (platform::DeliverNextScriptedStep()) continue;
      if (!platform::InputAvailable()) return;
    } else if (!platform::InputAvailable()) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Any id other than 2 means joystick 1, so 0, 3 and -1 all query joystick 1.
int32_t Joy(const RValue& v) { return ArgInt(v) == 2 ? 2 : 1; }

ZR_ROUTINE(FKeyboardCheck) { ReturnBool(r, Input_KeyCheck(InputState().key_down, ArgInt(a[0]))); }
ZR_ROUTINE(FKeyboardCheckPressed) { ReturnBool(r, Input_KeyCheck(InputState().key_pressed, ArgInt(a[0]))); }
ZR_ROUTINE(FKeyboardCheckReleased) { ReturnBool(r, Input_KeyCheck(InputState().key_released, ArgInt(a[0]))); }
ZR_ROUTINE(FKeyboardCheckDirect) { ReturnBool(r, platform::KeyDirect(ArgInt(a[0]))); }
ZR_ROUTINE(FKeyboardKeyPress) { platform::InjectKey(ArgInt(a[0]), true); }
ZR_ROUTINE(FKeyboardKeyRelease) { platform::InjectKey(ArgInt(a[0]), false); }
ZR_ROUTINE(FKeyboardGetNumlock) { ReturnBool(r, platform::NumLock()); }
ZR_ROUTINE(FKeyboardSetNumlock) { platform::SetNumLock(ArgBool(a[0])); }
ZR_ROUTINE(FKeyboardSetMap) {
  const int32_t k = ArgInt(a[0]);
  // A key outside 0..kKeyCount-1 is ignored, so no write falls outside key_map.
  if (k >= 0 && k < kKeyCount) InputState().key_map[k] = ArgInt(a[1]);
}
ZR_ROUTINE(FKeyboardGetMap) {
  const int32_t k = ArgInt(a[0]);
  // An out-of-range key gives itself back as an identity map would, e.g. keyboard_get_map(-5)
  // returns -5.
  ReturnReal(r, k >= 0 && k < kKeyCount ? InputState().key_map[k] : k);
}
ZR_ROUTINE(FKeyboardUnsetMap) { ResetKeyMap(); }
ZR_ROUTINE(FKeyboardClear) {
  // Messages are handled first, so a stroke already waiting in the queue is cleared now rather
  // than showing up after the clear.
  HandleMessages();
  Input_ClearKey(ArgInt(a[0]));
}
ZR_ROUTINE(FMouseClear) {
  HandleMessages();
  Input_ClearButton(ArgInt(a[0]));
}
ZR_ROUTINE(FIoClear) { Input_Clear(); }
ZR_ROUTINE(FIoHandle) { HandleMessages(); }
ZR_ROUTINE(FKeyboardWait) {
  // Zeroed first, so a key pressed before the call does not end the wait at once.
  InputState().keyboard_lastkey = 0;
  WaitFor([] { return InputState().keyboard_lastkey != 0; });
}
ZR_ROUTINE(FMouseWait) {
  InputState().mouse_lastbutton = 0;
  WaitFor([] { return InputState().mouse_lastbutton != 0; });
}
ZR_ROUTINE(FMouseCheckButton) { ReturnBool(r, Input_ButtonCheck(InputState().button_down, ArgInt(a[0]))); }
ZR_ROUTINE(FMouseCheckButtonPressed) { ReturnBool(r, Input_ButtonCheck(InputState().button_pressed, ArgInt(a[0]))); }
ZR_ROUTINE(FMouseCheckButtonReleased) { ReturnBool(r, Input_ButtonCheck(InputState().button_released, ArgInt(a[0]))); }
ZR_ROUTINE(FMouseWheelUp) { ReturnBool(r, InputState().wheel_up); }
ZR_ROUTINE(FMouseWheelDown) { ReturnBool(r, InputState().wheel_down); }

ZR_ROUTINE(FJoystickExists) {
  platform::JoystickState js;
  ReturnBool(r, platform::QueryJoystick(Joy(a[0]), js));
}
ZR_ROUTINE(FJoystickDirection) {
  platform::JoystickState js;
  if (!platform::QueryJoystick(Joy(a[0]), js)) {
    // 101 is the centred value of JoystickDirectionOf, returned when the stick is absent.
    ReturnReal(r, 101);
    return;
  }
  ReturnReal(r, JoystickDirectionOf(js.axis[0], js.axis[1]));
}
template <int kAxis>
ZR_ROUTINE(FJoystickPos) {
  platform::JoystickState js;
  // Maps axis 0..65535 onto about -1..1: 0 gives -1, 32767 gives 0, and 65535 gives about 1.00006.
  // An absent stick gives 0.
  ReturnReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.axis[kAxis] / 32767.0 - 1 : 0.0);
}
ZR_ROUTINE(FJoystickPov) {
  platform::JoystickState js;
  ReturnReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.pov : -1);
}
ZR_ROUTINE(FJoystickName) { ReturnText(r, platform::JoystickName(Joy(a[0]))); }
ZR_ROUTINE(FJoystickAxes) {
  platform::JoystickState js;
  ReturnReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.axes : 0);
}
ZR_ROUTINE(FJoystickButtons) {
  platform::JoystickState js;
  ReturnReal(r, platform::QueryJoystick(Joy(a[0]), js) ? js.button_count : 0);
}
ZR_ROUTINE(FJoystickHasPov) {
  platform::JoystickState js;
  ReturnBool(r, platform::QueryJoystick(Joy(a[0]), js) && js.has_pov);
}
ZR_ROUTINE(FJoystickCheckButton) {
  platform::JoystickState js;
  const int32_t b = ArgInt(a[1]);
  // Buttons 1..32 map to bits 0..31, so button 3 tests mask 4. Other numbers give false before any
  // shift of 32 or more is made.
  ReturnBool(r, platform::QueryJoystick(Joy(a[0]), js) && b >= 1 && b <= 32 && (js.buttons & (1u << (b - 1))) != 0);
}

}  // namespace

int32_t JoystickDirectionOf(int32_t x, int32_t y) {
  // Low y is row 2 (up) and high y is row 0 (down); x picks column 1..3. For x=10000 and y=30000:
  // row 1, column 1, giving 96+3+1 = 100 (left). The dead zone runs from 20000 to 44000, both
  // inclusive.
  const int32_t row = y < 20000 ? 2 : y > 44000 ? 0 : 1;
  const int32_t column = x < 20000 ? 1 : x > 44000 ? 3 : 2;
  return 96 + 3 * row + column;
}

// The names scripts call, each with its routine. Every name beginning with joystick_ is also
// counted by JoystickFunctionsReferenced.
const RoutineEntry kInputRoutines[] = {
    {"keyboard_get_numlock", FKeyboardGetNumlock},
    {"keyboard_set_numlock", FKeyboardSetNumlock},
    {"keyboard_key_press", FKeyboardKeyPress},
    {"keyboard_key_release", FKeyboardKeyRelease},
    {"keyboard_set_map", FKeyboardSetMap},
    {"keyboard_get_map", FKeyboardGetMap},
    {"keyboard_unset_map", FKeyboardUnsetMap},
    {"keyboard_check", FKeyboardCheck},
    {"keyboard_check_pressed", FKeyboardCheckPressed},
    {"keyboard_check_released", FKeyboardCheckReleased},
    {"keyboard_check_direct", FKeyboardCheckDirect},
    {"mouse_check_button", FMouseCheckButton},
    {"mouse_check_button_pressed", FMouseCheckButtonPressed},
    {"mouse_check_button_released", FMouseCheckButtonReleased},
    {"mouse_wheel_up", FMouseWheelUp},
    {"mouse_wheel_down", FMouseWheelDown},
    {"joystick_exists", FJoystickExists},
    {"joystick_direction", FJoystickDirection},
    {"joystick_name", FJoystickName},
    {"joystick_axes", FJoystickAxes},
    {"joystick_buttons", FJoystickButtons},
    {"joystick_has_pov", FJoystickHasPov},
    {"joystick_check_button", FJoystickCheckButton},
    {"joystick_xpos", FJoystickPos<0>},
    {"joystick_ypos", FJoystickPos<1>},
    {"joystick_zpos", FJoystickPos<2>},
    {"joystick_rpos", FJoystickPos<3>},
    {"joystick_upos", FJoystickPos<4>},
    {"joystick_vpos", FJoystickPos<5>},
    {"joystick_pov", FJoystickPov},
    {"keyboard_clear", FKeyboardClear},
    {"mouse_clear", FMouseClear},
    {"io_clear", FIoClear},
    {"io_handle", FIoHandle},
    {"keyboard_wait", FKeyboardWait},
    {"mouse_wait", FMouseWait},
};

bool JoystickFunctionsReferenced() {
  // The builtin indices of the joystick functions, found once.
  static const std::vector<int32_t> ids = [] {
    std::vector<int32_t> v;
    for (const RoutineEntry& e : kInputRoutines)
      if (std::string_view(e.name).starts_with("joystick_")) v.push_back(FindBuiltinFunction(e.name));
    return v;
  }();
  // True as soon as any one joystick function is referenced; false when none is.
  for (int32_t id : ids)
    if (FunctionReferenced(id)) return true;
  return false;
}

void InstallInputFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kInputRoutines) install(e.name, e.routine);
}

}  // namespace zr
