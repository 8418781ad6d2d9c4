#include "Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "MessageBox.h"

namespace zr::platform {

namespace {

bool g_video = false;      // the display is known (real or virtual)
bool g_sdl_video = false;  // SDL's video part runs
bool g_virtual = false;
SDL_Window* g_window = nullptr;
WindowHandlers g_handlers;

// The virtual display and window of headless mode.
DisplayMode g_start_mode;
DisplayMode g_mode;
WindowRect g_vclient{0, 0, 0, 0};
bool g_vvisible = false;
// The virtual mouse, relative to the virtual client area: without a display
// it rests at the client's top-left corner, wherever the window is placed.
int g_vmouse_x = 0, g_vmouse_y = 0;

constexpr DisplayMode kVirtualMode{1920, 1080, 32, 60};

bool VirtualModeExists(const DisplayMode& m) {
  static const int sizes[][2] = {{320, 240},   {640, 480},   {800, 600},  {1024, 768},
                                 {1280, 1024}, {1600, 1200}, {1920, 1080}};
  bool size_ok = false;
  for (auto& s : sizes) size_ok |= (s[0] == m.width && s[1] == m.height);
  const bool depth_ok = m.depth == 16 || m.depth == 32;
  const bool freq_ok = m.frequency == 60 || m.frequency == 70 || m.frequency == 85 || m.frequency == 100 ||
                       m.frequency == 120;
  return size_ok && depth_ok && freq_ok;
}

DisplayMode FromSdl(const SDL_DisplayMode& m) {
  DisplayMode d;
  d.width = m.w;
  d.height = m.h;
  d.depth = SDL_BYTESPERPIXEL(m.format) >= 4 ? 32 : int(SDL_BITSPERPIXEL(m.format));
  if (d.depth == 15) d.depth = 16;
  d.frequency = m.refresh_rate;
  return d;
}

// SDL's video part, offscreen for the virtual display. Started only when a
// real window is needed: headless, the virtual display and window are plain
// numbers until something asks for pixels (the renderer of a surface or a
// screen capture), so a short headless run never loads SDL.
bool StartSdlVideo() {
  if (g_sdl_video) return true;
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (g_virtual) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  g_sdl_video = true;
  return true;
}

}  // namespace

bool InitVideo() {
  if (g_video) return true;
  if (Headless() || !DisplayAvailable()) {
    g_virtual = true;
  } else if (StartSdlVideo()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    g_virtual = driver && std::string_view(driver) == "offscreen";
  } else {
    // No usable display after all: fall back to the virtual one.
    g_virtual = true;
  }
  g_video = true;
  if (g_virtual) {
    g_mode = kVirtualMode;
  } else {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) g_mode = FromSdl(m);
  }
  g_start_mode = g_mode;
  return true;
}

void QuitVideo() {
  DestroyRunnerWindow();
  if (g_sdl_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_sdl_video = false;
  g_video = false;
}

bool VideoEventsStarted() { return g_sdl_video; }

bool VideoIsVirtual() { return g_virtual; }

DisplayMode CurrentDisplayMode() {
  if (!g_video) InitVideo();
  return g_mode;
}

bool ChangeDisplayMode(DisplayMode wanted, bool test) {
  if (!g_video && !InitVideo()) return false;
  DisplayMode m = g_mode;
  if (wanted.width > 0) m.width = wanted.width;
  if (wanted.height > 0) m.height = wanted.height;
  if (wanted.depth > 0) m.depth = wanted.depth;
  if (wanted.frequency > 0) m.frequency = wanted.frequency;
  bool ok;
  if (g_virtual) {
    ok = VirtualModeExists(m);
  } else {
    // The desktop itself is not switched; a listed mode is used when the
    // window goes full screen.
    ok = false;
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n && !ok; ++i) {
      SDL_DisplayMode sm;
      if (SDL_GetDisplayMode(0, i, &sm) != 0) continue;
      const DisplayMode d = FromSdl(sm);
      ok = d.width == m.width && d.height == m.height && (d.depth == m.depth) &&
           (m.frequency == 0 || d.frequency == 0 || d.frequency == m.frequency);
    }
    if (ok && !test && g_window) {
      SDL_DisplayMode sm{};
      sm.w = m.width;
      sm.h = m.height;
      sm.refresh_rate = m.frequency;
      SDL_SetWindowDisplayMode(g_window, &sm);
    }
  }
  if (ok && !test) g_mode = m;
  return ok;
}

void RestoreDisplayMode() { g_mode = g_start_mode; }

SDL_Window* RunnerWindow() {
  if (g_window) return g_window;
  if (!InitVideo() || !StartSdlVideo()) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  g_window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  return g_window;
}

void DestroyRunnerWindow() {
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
}

WindowRect ClientRect() {
  if (g_virtual || !g_window) return g_vclient;
  WindowRect r;
  SDL_GetWindowPosition(g_window, &r.x, &r.y);
  SDL_GetWindowSize(g_window, &r.w, &r.h);
  return r;
}

void SetClientRect(const WindowRect& r) {
  g_vclient = r;
  g_vclient.w = std::max(r.w, 0);
  g_vclient.h = std::max(r.h, 0);
  if (g_virtual || !g_window) {
    if (g_handlers.resized) g_handlers.resized();
    return;
  }
  SDL_SetWindowPosition(g_window, r.x, r.y);
  SDL_SetWindowSize(g_window, std::max(r.w, 1), std::max(r.h, 1));
}

void FrameSize(int& w, int& h) {
  w = h = 0;
  if (g_virtual || !g_window) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) == 0) {
    w = left + right;
    h = top + bottom;
  }
}

void SetBorderStyle(BorderStyle b, bool icons) {
  if (g_virtual || !g_window) return;
  SDL_SetWindowBordered(g_window, b == BorderStyle::None ? SDL_FALSE : SDL_TRUE);
  SDL_SetWindowResizable(g_window, b == BorderStyle::Sizeable ? SDL_TRUE : SDL_FALSE);
  (void)icons;  // title-bar buttons belong to the window manager here
}

void SetFullScreen(bool on) {
  if (g_virtual || !g_window) return;
  if (on) {
    SDL_SetWindowBordered(g_window, SDL_FALSE);
    SDL_SetWindowPosition(g_window, 0, 0);
    SDL_SetWindowSize(g_window, g_mode.width, g_mode.height);
  }
}

void SetVisible(bool on) {
  g_vvisible = on;
  if (g_virtual || !g_window) return;
  if (on)
    SDL_ShowWindow(g_window);
  else
    SDL_HideWindow(g_window);
}

bool Visible() {
  if (g_virtual || !g_window) return g_vvisible;
  return (SDL_GetWindowFlags(g_window) & SDL_WINDOW_SHOWN) != 0;
}

void SetStayOnTop(bool on) {
  if (g_virtual || !g_window) return;
  SDL_SetWindowAlwaysOnTop(g_window, on ? SDL_TRUE : SDL_FALSE);
}

void SetCaption(std::string_view text) {
  if (g_virtual || !g_window) return;
  SDL_SetWindowTitle(g_window, std::string(text).c_str());
}

void SetMinimumClientSize(int w, int h) {
  if (g_virtual || !g_window) return;
  SDL_SetWindowMinimumSize(g_window, std::max(w, 1), std::max(h, 1));
}

void SetCursorShape(int shape) {
  if (g_virtual || !g_window) return;
  if (shape == -1) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
  switch (shape) {
    case -3: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
    case -4: id = SDL_SYSTEM_CURSOR_IBEAM; break;
    case -6: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
    case -7: case -15: id = SDL_SYSTEM_CURSOR_SIZENS; break;
    case -8: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
    case -9: case -14: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
    case -11: case -17: id = SDL_SYSTEM_CURSOR_WAIT; break;
    case -13: case -18: id = SDL_SYSTEM_CURSOR_NO; break;
    case -19: id = SDL_SYSTEM_CURSOR_WAITARROW; break;
    case -21: id = SDL_SYSTEM_CURSOR_HAND; break;
    case -22: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
    default: break;
  }
  static SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
  if (!cursors[id]) cursors[id] = SDL_CreateSystemCursor(id);
  if (cursors[id]) SDL_SetCursor(cursors[id]);
}

void MousePosition(int& x, int& y) {
  if (g_virtual || !g_window) {
    x = g_vclient.x + g_vmouse_x;
    y = g_vclient.y + g_vmouse_y;
    return;
  }
  SDL_GetGlobalMouseState(&x, &y);
}

void SetMousePosition(int x, int y) {
  g_vmouse_x = x - g_vclient.x;
  g_vmouse_y = y - g_vclient.y;
  if (g_virtual || !g_window) return;
  SDL_WarpMouseGlobal(x, y);
}

void SetWindowHandlers(WindowHandlers h) { g_handlers = std::move(h); }

bool HandleWindowEvent(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT || !g_window || e.window.windowID != SDL_GetWindowID(g_window)) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (g_handlers.resized) g_handlers.resized();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      if (g_handlers.exposed) g_handlers.exposed();
      break;
    default: break;
  }
  return true;
}

}  // namespace zr::platform
