/*
 * Sends a plain message to the installed sink when there is one. Otherwise it goes to an SDL
 * message box when a display is reachable. It falls back to standard error when neither applies or
 * the box fails. The headless flag and the sink are process-wide settings.
 */
#include "MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef ZR_HAVE_SDL2
#include <SDL.h>
#endif

namespace zr::platform {

namespace {
bool g_headless = false;
MessageSink g_sink = nullptr;
}  // namespace

void SetHeadless(bool headless) { g_headless = headless; }
bool Headless() { return g_headless; }
void SetMessageSink(MessageSink sink) { g_sink = sink; }

bool DisplayAvailable() {
  if (g_headless) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void ShowMessage(std::string_view text) {
  if (g_sink) {
    g_sink(text);
    return;
  }
#ifdef ZR_HAVE_SDL2
  if (DisplayAvailable()) {
    std::string s(text);
    // A nonzero result means the box could not be shown, so the text falls through to standard
    // error.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Zandrel Runner", s.c_str(), nullptr) == 0) return;
  }
#endif
  std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
}

}  // namespace zr::platform
