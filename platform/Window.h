// The display and the runner window, over SDL2.
//
// One window per program: the runner window the game is drawn into. In
// headless mode (or without a display server) SDL's offscreen video driver is
// used and the screen is a virtual 1920 by 1080 display whose window, cursor
// and display mode exist only as numbers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace zr::platform {

struct DisplayMode {
  int width = 0, height = 0;
  int depth = 32;       // bits per pixel
  int frequency = 60;   // Hz, 0 when unknown
};

// Starts SDL's video part (offscreen in headless mode or without a display).
// Safe to call again. False when no video driver works.
bool InitVideo();
void QuitVideo();
bool VideoIsVirtual();  // the offscreen driver with its virtual display
// Whether SDL's video part runs, so that its events need pumping. The
// virtual display starts it only when the runner window is first needed.
bool VideoEventsStarted();

// --- display ---------------------------------------------------------------------
// The desktop's own mode, as found at start. The program never changes it.
DisplayMode DesktopMode();
// The display mode the game sees: the desktop's until the game chooses one.
DisplayMode CurrentDisplayMode();
// Chooses the display mode the game sees; fields <= 0 keep their value. The
// desktop is left as it is: a chosen size other than the desktop's is shown
// by scaling the game's picture into a window covering the desktop. False
// (nothing changed) for a mode displays do not offer: a depth other than 16
// or 32 bits, a size or refresh rate that is neither common nor the
// display's own. With `test` only says whether it would succeed.
bool ChangeDisplayMode(DisplayMode wanted, bool test);
// Whether the chosen mode's size differs from the desktop's.
bool DisplayModeChosen();
// Back to the mode the program found at start.
void RestoreDisplayMode();

// --- the runner window -------------------------------------------------------------
// Creates the window (hidden, no border, OpenGL capable) when it does not exist.
SDL_Window* RunnerWindow();
void DestroyRunnerWindow();

struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
};
// Client area origin on the screen and client size.
WindowRect ClientRect();
void SetClientRect(const WindowRect& r);
// Outer size minus client size (border and title bar).
void FrameSize(int& w, int& h);

enum class BorderStyle { None, Single, Sizeable };
void SetBorderStyle(BorderStyle b, bool icons);
// Full screen is a window without border covering the desktop at the
// desktop's own mode. While it is on, the client rectangle is the one the
// game was given (SetClientRect stores it, ClientRect returns it) in the
// coordinates of the display mode it sees; the real window covers the desktop.
void SetFullScreen(bool on);
bool FullScreen();
// The size of the window's picture in real pixels: on a display with more
// pixels than logical units (HiDPI) larger than the window's size.
void WindowPixelSize(int& w, int& h);
void SetVisible(bool on);
bool Visible();
void SetStayOnTop(bool on);
void SetCaption(std::string_view text);
// Smallest client size the user may drag the window to (0: no limit).
void SetMinimumClientSize(int w, int h);

// Cursor shapes: the numbers the scripts use (cr_default 0, cr_none -1, cr_arrow -2 ...).
void SetCursorShape(int shape);

// --- the mouse in screen coordinates ---------------------------------------------
void MousePosition(int& x, int& y);
void SetMousePosition(int x, int y);
// The mouse relative to the real window's top-left corner, in real pixels
// (the pixel under the cursor); and back.
void WindowMouse(int& x, int& y);
void SetWindowMouse(int x, int y);

// --- window events -------------------------------------------------------------------
struct WindowHandlers {
  std::function<void()> resized;   // the client size changed
  std::function<void()> exposed;   // the client area needs painting
};
void SetWindowHandlers(WindowHandlers h);
// Hands one SDL event to the window; true when it was the window's.
bool HandleWindowEvent(const SDL_Event& e);

}  // namespace zr::platform
