// The rendering device over OpenGL 3.3 core (through libepoxy), in the
// runner window's context. One shader program reproduces the fixed-function
// pipeline the games rely on: texture times diffuse or texture alone, alpha
// test, per-vertex lighting and linear fog.
#pragma once

#include <memory>
#include <string>

#include "platform/RenderDevice.h"

struct SDL_Window;

namespace zr::platform {

// Creates an OpenGL context for `window` and a device whose back buffer is
// back_w by back_h. Null with a reason in `error` on failure.
std::unique_ptr<RenderDevice> CreateGLDevice(SDL_Window* window, int back_w, int back_h, std::string* error);

}  // namespace zr::platform
