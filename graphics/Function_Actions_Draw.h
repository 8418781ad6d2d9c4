// The actions of the action library that draw or touch the graphics: sprites,
// backgrounds, text, shapes and gradients, the drawing colour and font, the
// score, lives and health displays, full screen, snapshots, the cursor and
// replacing sprites and backgrounds from image files.
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// Calls install(name, routine) for every drawing action.
void InstallDrawActionFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
