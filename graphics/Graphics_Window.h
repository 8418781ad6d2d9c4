// The geometry of the runner window: where the game image (the region) sits
// in the client area and how it is scaled, the window style, and the
// conversion of mouse positions between screen, window, region and room.
#pragma once

#include <cstdint>
#include <string>

#include "runner/Run_Pacing.h"

namespace zr {

struct RWindowState {
  bool fullscreen = false, showborder = true, showicons = true, sizeable = false, stayontop = false;
  bool updating = false;
  // Saved client rectangle: origin on the screen and size.
  int cx = 0, cy = 0, cw = 0, ch = 0;
  int frame_w = 0, frame_h = 0;
  int region_w = 8, region_h = 8;
  double scale = 1;  // > 0 fixed factor, 0 stretch, < 0 largest factor keeping the aspect
  int32_t color = 0;  // script colour of the margins
  int cursor = 0;
  bool show_cursor = true;
  std::string caption;
};
RWindowState& WindowState();

// One view as registered by room drawing for mouse conversion.
struct RViewMapping {
  bool active = false;
  double xview = 0, yview = 0, wview = 0, hview = 0;
  double xport = 0, yport = 0, wport = 0, hport = 0;
  double angle = 0;
};
inline constexpr int kViewMappings = 32;
void GR_Window_Set_Mapping(int slot, const RViewMapping& m);
void GR_Window_Remove_Mapping(int slot);
const RViewMapping& GR_Window_Mapping(int slot);

// Region placement in the client area.
void GR_Region_Rect(int& x, int& y, int& w, int& h);

// Where a picture of pw x ph pixels goes in a target of tw x th real pixels
// (centred; see PictureScale). Empty when either has no pixels.
struct RPictureRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const RPictureRect&) const = default;
};
RPictureRect Picture_Rect(int pw, int ph, int tw, int th, PictureScale mode);
// A real pixel of the target to the picture's pixel shown there (the one
// whose area holds the real pixel's centre, as nearest sampling shows it);
// outside the rectangle the mapping goes on past the picture's edges.
void Pixel_To_Picture(const RPictureRect& r, int pw, int ph, int px, int py, int& x, int& y);
// A pixel of the picture to the real pixel that shows its centre: on a
// picture shown at least as large as it is, Pixel_To_Picture gives it back.
void Picture_To_Pixel(const RPictureRect& r, int pw, int ph, int x, int y, int& px, int& py);
// Whether the game's picture is shown in a window covering the screen: the
// game went full screen, or chose a display mode of another size.
bool GR_Covers_Screen();
// Where the region is shown in the window, in real pixels: in a window
// covering the screen as the --scale option says, else where the game's
// scale setting places it in the client area.
RPictureRect GR_Present_Rect();
void GR_Window_Remember();
void GR_Window_Apply();
// Installs the paint and resize handlers on the runner window.
void GR_Window_Install();
void GR_Window_Paint();

// The window operations of the builtins.
void Window_Set_Position(int x, int y);
void Window_Set_Size(int w, int h);
void Window_Set_Rectangle(int x, int y, int w, int h);
void Window_Center();
void Window_Default();
void Window_Set_Region_Size(int w, int h, bool adaptwindow);
void Window_Set_Region_Scale(double s, bool adaptwindow);
void Window_Set_Fullscreen(bool on);
void Window_Set_Showborder(bool on);
void Window_Set_Showicons(bool on);
void Window_Set_Sizeable(bool on);
void Window_Set_Stayontop(bool on);
void Window_Set_Visible(bool on);
void Window_Set_Caption(const std::string& text);
void Window_Set_Cursor(int cr);
void Window_Set_Color(int32_t col);

// The mouse in the coordinates of the screen the game sees (its display
// mode), and moving it there.
void Mouse_Screen(int& x, int& y);
void Mouse_Screen_Set(int x, int y);
// The mouse over the region: in a window covering the screen exactly the
// region pixel shown under it; and moving it over a region pixel.
void Mouse_Region(int& rx, int& ry);
void Mouse_Region_Set(int rx, int ry);

// Mouse conversion. Screen coordinates to region coordinates.
void Window_To_Region(int sx, int sy, int& rx, int& ry);
// Region to room through view slot `slot`; region unchanged for an inactive slot.
void Region_To_Room(int slot, int rx, int ry, int& x, int& y);
// The mouse in room coordinates through the view under it.
void Views_Mouse(int& x, int& y);
int View_Mouse_X(int slot);
int View_Mouse_Y(int slot);
void View_Mouse_Set(int slot, int x, int y);
void Views_Mouse_Set(int x, int y);
// Region position to a screen position.
void Region_To_Window(int rx, int ry, int& sx, int& sy);
// Room position through a slot to the region (inverse of Region_To_Room).
void Room_To_Region(int slot, int x, int y, int& rx, int& ry);

}  // namespace zr
