// Top-level windows of their own beside the runner window, for the dialogs
// that the games show in a window rather than inside the game's picture.
//
// A dialog window is created at a rectangle of the screen with a caption
// (or without a frame), may stay on top of other windows or be held above
// the runner window while it is modal, and is drawn into by the runner's own
// OpenGL device (it is made OpenGL capable with the runner window's pixel
// format, so the device's context can be made current on it). Events are
// told apart by the window they belong to. Such windows exist only on a real
// display: with the virtual display of headless runs Open fails and the
// dialogs stay inside the game's picture.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace zr::platform {

struct DialogWindowSetup {
  int x = 0, y = 0;  // client area origin on the screen
  int w = 1, h = 1;  // client size
  std::string caption;
  bool border = true;     // a frame and a title bar from the window manager
  bool sizeable = false;  // the player may resize it (needs border)
  bool on_top = false;    // stays above other windows
  bool modal = false;     // held above the runner window while it is shown
  int opacity = 255;      // 0 .. 255: the whole window translucent below 255
};

// Whether dialog windows can be made (a real display; not headless).
bool DialogWindowsAvailable();

// The screen's size for placing a dialog window.
void ScreenSize(int& w, int& h);
// A size cut to the screen and a position centred on the screen where the
// coordinate is negative.
void PlaceOnScreen(int& x, int& y, int& w, int& h);

// The window an event belongs to (0: none, or not a window's event).
uint32_t EventWindowId(const SDL_Event& e);

class DialogWindow {
 public:
  DialogWindow() = default;
  ~DialogWindow() { Close(); }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Creates and shows the window; false without a real display or when the
  // window system refuses (SDL's error says why).
  bool Open(const DialogWindowSetup& setup);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  SDL_Window* Handle() const { return window_; }
  uint32_t Id() const { return id_; }
  // Whether an event belongs to this window.
  bool Owns(const SDL_Event& e) const;

  // Client origin on the screen and client size, in points.
  void ClientRect(int& x, int& y, int& w, int& h) const;
  void SetOnTop(bool on);

 private:
  SDL_Window* window_ = nullptr;
  uint32_t id_ = 0;
};

}  // namespace zr::platform
