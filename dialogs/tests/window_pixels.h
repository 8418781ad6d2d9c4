// What a window shows on the X display, read from the display server.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace zr::testing {

// The window's client area as 0x00RRGGBB pixels, top row first; false when
// it is no window of an X display or cannot be read.
bool ReadWindowPixels(SDL_Window* window, int w, int h, std::vector<uint32_t>& out);

}  // namespace zr::testing
