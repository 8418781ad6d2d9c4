#include "Clipboard.h"

#include "MessageBox.h"

#ifdef ZR_HAVE_SDL2
#include <SDL.h>
#endif

namespace zr::platform {

namespace {
std::string& PrivateClipboard() {
  static std::string text;
  return text;
}

#ifdef ZR_HAVE_SDL2
// The SDL clipboard needs the video subsystem; it is started here when the
// window code has not done so yet (SDL counts the starts).
bool SdlClipboard() {
  if (!DisplayAvailable()) return false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  static bool tried = false, ok = false;
  if (!tried) {
    tried = true;
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  return ok;
}
#else
bool SdlClipboard() { return false; }
#endif
}  // namespace

bool ClipboardHasText() {
#ifdef ZR_HAVE_SDL2
  if (SdlClipboard()) return SDL_HasClipboardText() == SDL_TRUE;
#endif
  return !PrivateClipboard().empty();
}

std::string ClipboardGetText() {
#ifdef ZR_HAVE_SDL2
  if (SdlClipboard()) {
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    SDL_free(t);
    return s;
  }
#endif
  return PrivateClipboard();
}

void ClipboardSetText(std::string_view text) {
  // Text stops at the first NUL, as on the system clipboard.
  std::string s(text.substr(0, text.find('\0')));
#ifdef ZR_HAVE_SDL2
  if (SdlClipboard()) {
    SDL_SetClipboardText(s.c_str());
    return;
  }
#endif
  PrivateClipboard() = std::move(s);
}

}  // namespace zr::platform
