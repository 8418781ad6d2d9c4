// The script functions of the keyboard, the mouse and the joysticks.
#pragma once

#include <cstdint>
#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// The numeric-keypad key of a stick's direction (axes 0..65535): 104 up,
// 98 down, 100 left, 102 right, 101 centred, the corners between.
int32_t JoystickDirectionOf(int32_t x, int32_t y);

// Whether the game's compiled code calls any joystick_ function.
bool JoystickFunctionsReferenced();

void InstallInputFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
