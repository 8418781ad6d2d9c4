// The builtin functions of the display, the window, textures, surfaces,
// drawing and text.
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// Calls install(name, routine) for every builtin function of the graphics.
void InstallGraphicsFunctions(void (*install)(std::string_view name, TRoutine routine));

// set_automatic_draw: whether the main loop draws and presents every step.
bool& GR_Automatic_Draw();

}  // namespace zr
