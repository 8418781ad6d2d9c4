/*
 * Creates and tracks top-level SDL windows for dialogs beside the runner window.
 * DialogWindowsAvailable gates every Open, while ScreenSize and PlaceOnScreen fit a requested
 * rectangle to the current display. A DialogWindow stores the SDL window and its id from Open, and
 * Owns compares that id with EventWindowId to pick its own events out of the shared SDL queue.
 * Close clears both, and Open calls Close first, so reopening replaces the previous window.
 */
#include "Dialog_Window.h"

#include <SDL.h>

#include <algorithm>

#include "MessageBox.h"
#include "Window.h"

namespace zr::platform {

bool DialogWindowsAvailable() {
  // Headless runs and missing displays are refused before video is started; a virtual video driver
  // starts but still gives no dialog windows.
  if (Headless() || !DisplayAvailable() || !InitVideo()) return false;
  return !VideoIsVirtual();
}

void ScreenSize(int& w, int& h) {
  const DisplayMode m = CurrentDisplayMode();
  // A mode reporting zero or a negative size still gives 1, so PlaceOnScreen's std::clamp always
  // has an upper bound of at least its lower bound 1.
  w = std::max(m.width, 1);
  h = std::max(m.height, 1);
}

void PlaceOnScreen(int& x, int& y, int& w, int& h) {
  int sw, sh;
  ScreenSize(sw, sh);
  w = std::clamp(w, 1, sw);
  h = std::clamp(h, 1, sh);
  // Only negative coordinates are centred: on a 1920 wide screen, w 3000 is cut to 1920 and x -1
  // becomes (1920-1920)/2 = 0, while x 100 is kept as given.
  if (x < 0) x = (sw - w) / 2;
  if (y < 0) y = (sh - h) / 2;
}

uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

bool DialogWindow::Open(const DialogWindowSetup& s) {
  Close();
  if (!DialogWindowsAvailable()) return false;
  // The pixel format of the runner window, so that the device's context can
  // draw here too.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!s.border) flags |= SDL_WINDOW_BORDERLESS;
  if (s.border && s.sizeable) flags |= SDL_WINDOW_RESIZABLE;
  if (s.on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (!s.on_top && !s.border) flags |= SDL_WINDOW_SKIP_TASKBAR;
  window_ = SDL_CreateWindow(s.caption.c_str(), s.x, s.y, std::max(s.w, 1), std::max(s.h, 1), flags);
  if (!window_) return false;
  id_ = SDL_GetWindowID(window_);
  if (s.opacity < 255) SDL_SetWindowOpacity(window_, float(std::clamp(s.opacity, 0, 255)) / 255.f);
  // The window is held above the runner window only while Visible() holds; it is created hidden
  // and shown only after opacity and modality are set.
  if (s.modal && Visible()) SDL_SetWindowModalFor(window_, RunnerWindow());
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  return true;
}

void DialogWindow::Close() {
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  id_ = 0;
}

bool DialogWindow::Owns(const SDL_Event& e) const { return window_ && EventWindowId(e) == id_; }

void DialogWindow::ClientRect(int& x, int& y, int& w, int& h) const {
  x = y = w = h = 0;
  if (!window_) return;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
}

void DialogWindow::SetOnTop(bool on) {
  if (window_) SDL_SetWindowAlwaysOnTop(window_, on ? SDL_TRUE : SDL_FALSE);
}

}  // namespace zr::platform
