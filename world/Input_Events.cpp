#include "Input_Events.h"

#include <algorithm>

#include "Collision.h"
#include "Event_Class.h"
#include "Event_Main.h"
#include "Function_Input.h"
#include "Input_State.h"
#include "Room_Run.h"
#include "platform/Input.h"
#include "platform/PadMap.h"
#include "runner/Run_Main.h"

namespace zr {

namespace {

int64_t g_step = 0;
bool g_recorded_mouse = false;
int32_t g_recorded_x = 0, g_recorded_y = 0;

// The event for the instances under the mouse.
void UnderMouse(int32_t number) {
  const RInputState& s = InputState();
  ForListedObjects(kEvMouse, number, [&](int32_t obj) {
    ForOwnInstances(obj, [&](CInstance* inst) {
      if (Collision_Point(inst, true, s.mouse_x, s.mouse_y)) Perform(inst, inst, kEvMouse, number);
    });
  });
}

// Mouse Enter (contains now, not before) or Mouse Leave (the other way).
void Crossing(int32_t number, bool enter) {
  const RInputState& s = InputState();
  ForListedObjects(kEvMouse, number, [&](int32_t obj) {
    ForOwnInstances(obj, [&](CInstance* inst) {
      const bool now = Collision_Point(inst, true, s.mouse_x, s.mouse_y);
      const bool before = Collision_Point(inst, true, s.mouse_xprevious, s.mouse_yprevious);
      if (enter ? now && !before : before && !now) Perform(inst, inst, kEvMouse, number);
    });
  });
}

template <class Flag>
void KeyPass(int32_t type, Flag&& flag) {
  bool any = false;
  for (int32_t k = 8; k < kKeyCount; ++k) {
    if (!flag(k)) continue;
    any = true;
    // Event lists end at 128: higher keys count only as "any key".
    Pass(type, k);
  }
  Pass(type, any ? 1 : 0);
}

bool Listened(int32_t number) {
  const auto* list = EventList(kEvMouse, number);
  return list && !list->empty();
}

// A game reads the joystick itself when an object answers a joystick event
// or its code calls a joystick function; the pad map then stays out of its
// way.
bool GameReadsJoystick() {
  for (int32_t n = 16; n < 44; ++n)
    if (Listened(n)) return true;
  return JoystickFunctionsReferenced();
}

}  // namespace

void InputPadKeys() {
  if (platform::PadMapOn()) platform::DeliverPadKeys(!GameReadsJoystick());
}

void InputStepBegin() {
  ++g_step;
  platform::SetInputStep(g_step);
  platform::DeliverInjectedInput();
  InputPadKeys();
  platform::DeliverScriptedInput(g_step);
}

void InputStepEnd() {
  // What arrives from now on is seen by the next step.
  platform::SetInputStep(g_step + 1);
}

int64_t InputStepNumber() { return g_step; }

void InputBuiltinKeys() {
  RInputState& s = InputState();
  if (s.close_pending) {
    s.close_pending = false;
    Broadcast(kEvOther, kOtherCloseButton);
  }
  BuiltinKeys();
}

void StepKeyboard() {
  const RInputState& s = InputState();
  KeyPass(kEvKeyboard, [&](int32_t k) { return s.key_down[k] || s.key_pressed[k]; });
  KeyPass(kEvKeyPress, [&](int32_t k) { return s.key_pressed[k]; });
  KeyPass(kEvKeyRelease, [&](int32_t k) { return s.key_released[k]; });
}

void StepJoystick() {
  for (int32_t j = 0; j < 2; ++j) {
    const int32_t base = 16 + 15 * j;  // 16 for joystick 1, 31 for joystick 2
    // Nobody listens: the joystick is not asked (asking opens the device).
    bool wanted = false;
    for (int32_t n = base; n < base + 13 && !wanted; ++n) wanted = Listened(n);
    if (!wanted) continue;
    platform::JoystickState js;
    if (!platform::QueryJoystick(j + 1, js)) continue;
    if (js.axis[0] < 20000) Pass(kEvMouse, base);
    if (js.axis[0] > 44000) Pass(kEvMouse, base + 1);
    if (js.axis[1] < 20000) Pass(kEvMouse, base + 2);
    if (js.axis[1] > 44000) Pass(kEvMouse, base + 3);
    for (int32_t b = 1; b <= 8; ++b)
      if (js.buttons & (1u << (b - 1))) Pass(kEvMouse, base + 4 + b);
  }
}

void StepMouse() {
  RInputState& s = InputState();
  s.mouse_xprevious = s.mouse_x;
  s.mouse_yprevious = s.mouse_y;
  Input_ReadMouse();
  if (platform::Recording() && (!g_recorded_mouse || s.mouse_x != g_recorded_x || s.mouse_y != g_recorded_y)) {
    g_recorded_mouse = true;
    g_recorded_x = s.mouse_x;
    g_recorded_y = s.mouse_y;
    platform::RecordMousePosition(g_step, s.mouse_x, s.mouse_y);
  }
  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (!s.button_down[b] && !s.button_pressed[b]) continue;
    any = true;
    UnderMouse(b - 1);
    Pass(kEvMouse, 49 + b);
  }
  if (!any) UnderMouse(3);
  for (int32_t b = 1; b <= 3; ++b) {
    if (!s.button_pressed[b]) continue;
    UnderMouse(b + 3);
    Pass(kEvMouse, 12);
    Pass(kEvMouse, 52 + b);
  }
  for (int32_t b = 1; b <= 3; ++b) {
    if (!s.button_released[b]) continue;
    UnderMouse(b + 6);
    Pass(kEvMouse, 13);
    Pass(kEvMouse, 55 + b);
  }
  Crossing(10, true);
  Crossing(11, false);
  if (s.wheel_up) Pass(kEvMouse, 60);
  if (s.wheel_down) Pass(kEvMouse, 61);
}

void InstallInputRun() { platform::SetInputSink(&Input_Message); }

}  // namespace zr
