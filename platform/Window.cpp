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

// The desktop's own mode, and the mode the game sees.
DisplayMode g_desktop;
DisplayMode g_mode;
// The window covers the desktop (full screen, or a display mode of the game's own).
bool g_full = false;

// The virtual window of headless mode; in full screen (also with a real
// window) the client rectangle the game was given.
WindowRect g_vclient{0, 0, 0, 0};
bool g_vvisible = false;
// The virtual mouse, relative to the virtual window: without a display it
// rests at the window's top-left corner, wherever the window is placed.
int g_vmouse_x = 0, g_vmouse_y = 0;

constexpr DisplayMode kVirtualMode{1920, 1080, 32, 60};

// The modes a game may choose: the sizes and refresh rates displays commonly
// offer, the desktop's own and those the real display lists. Nothing is
// switched, so a mode need not be the display's: the game's picture is
// scaled to the desktop.
bool ModeAcceptable(const DisplayMode& m) {
  static const int kSizes[][2] = {
      {320, 200},   {320, 240},   {400, 300},   {512, 384},   {640, 400},   {640, 480},   {800, 600},
      {1024, 768},  {1152, 864},  {1280, 720},  {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024},
      {1360, 768},  {1366, 768},  {1400, 1050}, {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050},
      {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160}};
  static const int kRates[] = {50, 56, 60, 70, 72, 75, 85, 90, 100, 120, 144, 165, 240};
  if (m.depth != 16 && m.depth != 32) return false;
  bool size = m.width == g_desktop.width && m.height == g_desktop.height;
  for (const auto& s : kSizes) size |= s[0] == m.width && s[1] == m.height;
  bool rate = m.frequency == 0 || m.frequency == g_desktop.frequency;
  for (int r : kRates) rate |= r == m.frequency;
  if (size && rate) return true;
  if (g_virtual) return false;
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode sm;
    if (SDL_GetDisplayMode(0, i, &sm) != 0) continue;
    size |= sm.w == m.width && sm.h == m.height;
    rate |= sm.refresh_rate == m.frequency;
  }
  return size && rate;
}

// Where the virtual window's top-left corner is on the virtual screen.
void VirtualOrigin(int& x, int& y) {
  x = g_full ? 0 : g_vclient.x;
  y = g_full ? 0 : g_vclient.y;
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
    g_desktop = kVirtualMode;
  } else {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) g_desktop = FromSdl(m);
  }
  g_mode = g_desktop;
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

DisplayMode DesktopMode() {
  if (!g_video) InitVideo();
  return g_desktop;
}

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
  if (!ModeAcceptable(m)) return false;
  if (!test) g_mode = m;
  return true;
}

bool DisplayModeChosen() { return g_mode.width != g_desktop.width || g_mode.height != g_desktop.height; }

void RestoreDisplayMode() { g_mode = g_desktop; }

SDL_Window* RunnerWindow() {
  if (g_window) return g_window;
  if (!InitVideo() || !StartSdlVideo()) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  // Sizes are logical units; on a HiDPI display the picture gets all the real pixels.
  g_window = SDL_CreateWindow("", 0, 0, 1, 1,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
  return g_window;
}

void DestroyRunnerWindow() {
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
}

WindowRect ClientRect() {
  if (g_virtual || !g_window || g_full) return g_vclient;
  WindowRect r;
  SDL_GetWindowPosition(g_window, &r.x, &r.y);
  SDL_GetWindowSize(g_window, &r.w, &r.h);
  return r;
}

void SetClientRect(const WindowRect& r) {
  g_vclient = r;
  g_vclient.w = std::max(r.w, 0);
  g_vclient.h = std::max(r.h, 0);
  if (g_virtual || !g_window || g_full) {
    if (g_handlers.resized) g_handlers.resized();
    return;
  }
  SDL_SetWindowPosition(g_window, r.x, r.y);
  SDL_SetWindowSize(g_window, std::max(r.w, 1), std::max(r.h, 1));
}

void FrameSize(int& w, int& h) {
  w = h = 0;
  if (g_virtual || !g_window || g_full) return;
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
  if (on == g_full) return;
  g_full = on;
  if (g_virtual || !g_window) return;
  // The desktop keeps its mode: a borderless window as large as the desktop.
  SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (on) return;
  // Back to the window the game was given.
  SDL_SetWindowPosition(g_window, g_vclient.x, g_vclient.y);
  SDL_SetWindowSize(g_window, std::max(g_vclient.w, 1), std::max(g_vclient.h, 1));
}

bool FullScreen() { return g_full; }

void WindowPixelSize(int& w, int& h) {
  if (g_virtual || !g_window) {
    w = g_full ? g_desktop.width : g_vclient.w;
    h = g_full ? g_desktop.height : g_vclient.h;
    return;
  }
  SDL_GL_GetDrawableSize(g_window, &w, &h);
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
    VirtualOrigin(x, y);
    x += g_vmouse_x;
    y += g_vmouse_y;
    return;
  }
  SDL_GetGlobalMouseState(&x, &y);
}

void SetMousePosition(int x, int y) {
  int ox, oy;
  VirtualOrigin(ox, oy);
  g_vmouse_x = x - ox;
  g_vmouse_y = y - oy;
  if (g_virtual || !g_window) return;
  SDL_WarpMouseGlobal(x, y);
}

namespace {
// Real pixels per logical unit of the window, as a fraction num / den per side.
void PixelRatio(int& num_x, int& den_x, int& num_y, int& den_y) {
  int lw = 1, lh = 1, pw = 1, ph = 1;
  SDL_GetWindowSize(g_window, &lw, &lh);
  SDL_GL_GetDrawableSize(g_window, &pw, &ph);
  num_x = std::max(pw, 1);
  den_x = std::max(lw, 1);
  num_y = std::max(ph, 1);
  den_y = std::max(lh, 1);
}

int FloorDiv(int64_t a, int64_t b) { return int(a >= 0 ? a / b : -((-a + b - 1) / b)); }
}  // namespace

void WindowMouse(int& x, int& y) {
  if (g_virtual || !g_window) {
    x = g_vmouse_x;
    y = g_vmouse_y;
    return;
  }
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(g_window, &wx, &wy);
  int nx, dx, ny, dy;
  PixelRatio(nx, dx, ny, dy);
  // The first real pixel of the logical unit under the cursor.
  x = FloorDiv(int64_t(gx - wx) * nx, dx);
  y = FloorDiv(int64_t(gy - wy) * ny, dy);
}

void SetWindowMouse(int x, int y) {
  g_vmouse_x = x;
  g_vmouse_y = y;
  if (g_virtual || !g_window) return;
  int nx, dx, ny, dy;
  PixelRatio(nx, dx, ny, dy);
  SDL_WarpMouseInWindow(g_window, FloorDiv(int64_t(x) * dx, nx), FloorDiv(int64_t(y) * dy, ny));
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
