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

// In secure mode a picture is written only into the game's folder: a name
// with a folder or a drive in it is refused with "In secure mode you cannot
// save WHAT to file NAME" (true).
bool SecureRefusesSave(std::string_view fname, const char* what);

}  // namespace zr
