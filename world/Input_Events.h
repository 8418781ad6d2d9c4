// The keyboard, joystick and mouse phases of a step, and the wiring of the
// input layer into the step and the main loop (including scripted input).
#pragma once

#include <cstdint>

namespace zr {

// Keyboard events, then key press events, then key release events.
void StepKeyboard();
// Joystick 1, then joystick 2.
void StepJoystick();
// Buttons, presses, releases, enter and leave, the wheel.
void StepMouse();

// The built-in keys of a step, after the close button's event when it was
// pressed.
void InputBuiltinKeys();

// The steps started in this run (1 during the first step).
int64_t InputStepNumber();

// Installs the phases in the step hooks, the input clears of the room start
// and of loading, the sink of the platform's messages, and the step count
// that scripted input and recordings use. Call after the main loop's hooks
// are set.
void InstallInputRun();

}  // namespace zr
