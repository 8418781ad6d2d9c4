/*
 * Reads a window's client area back from the X server: SDL supplies the X display and window
 * handle, XGetImage copies a w by h area, and each pixel is masked to its low 24 bits.
 */
#include "window_pixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zr::testing {

bool ReadWindowPixels(SDL_Window* window, int w, int h, std::vector<uint32_t>& out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || w <= 0 || h <= 0 || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  // The sync makes the server finish the drawing requests already sent before the image is taken.
  XSync(display, 0);
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!image) return false;
  out.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
  XDestroyImage(image);
  return true;
}

}  // namespace zr::testing
