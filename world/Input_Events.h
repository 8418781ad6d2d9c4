// The keyboard, joystick and mouse phases of a step, and what the main loop
// does around each step for the input (including scripted input).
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

// Around each step of the main loop: counts the steps (scripted input and
// recordings name them) and hands the injected keys, the keys the pad map
// presses for the controllers (unless the game reads the joystick itself)
// and the scripted events of the step over before it runs; after it, what
// arrives is seen by the next step.
void InputStepBegin();
void InputStepEnd();

// The keys the pad map holds for the controllers now, unless the game reads
// the joystick itself (once a step, and while the game waits for input).
void InputPadKeys();

// Makes the input state the sink of the platform's messages.
void InstallInputRun();

}  // namespace zr
