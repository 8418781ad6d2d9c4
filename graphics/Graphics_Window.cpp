/*
 * Holds the runner window's state and up to 32 view mappings in this file's globals, and converts
 * positions between screen, client, real pixels, region and room. Most Window_Set_* builtins call
 * GR_Window_Remember to copy the live client rectangle into the state, change some fields, then
 * call GR_Window_Apply to push style and rectangle to the platform window. The scale field decides
 * where the region lies in the client: a positive factor centred, zero stretched over the client,
 * negative the largest factor keeping the aspect. In a window covering the screen the mouse is
 * converted through GR_Present_Rect and the pixel mappings rather than through the client area.
 */
#include "Graphics_Window.h"

#include <algorithm>
#include <cmath>

#include "Graphics_D3D.h"
#include "platform/Window.h"

namespace zr {

namespace {

RWindowState g_win;
RViewMapping g_maps[kViewMappings];
// Returned for slots out of range; it is inactive, so the conversions pass coordinates through
// unchanged.
const RViewMapping kNoMapping{};

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int Round(double v) { return int(std::nearbyint(v)); }

platform::WindowRect Client() { return platform::ClientRect(); }

// The scale in force for a client of (cw, ch): negative scales fit.
double EffectiveScale(int cw, int ch) {
  double s = g_win.scale;
  // Example: region 640x480 in a 1280x720 client gives min(2, 1.5) = 1.5; the max with 1 keeps an
  // empty region from dividing by zero.
  if (s < 0) s = std::min(double(cw) / std::max(g_win.region_w, 1), double(ch) / std::max(g_win.region_h, 1));
  return s;
}

void UpdateMinimumSize() {
  // Only a fixed scale sets a minimum client size; stretch and fit allow any size.
  if (g_win.scale > 0)
    platform::SetMinimumClientSize(Round(g_win.scale * g_win.region_w), Round(g_win.scale * g_win.region_h));
  else
    platform::SetMinimumClientSize(0, 0);
}

// The size rule of a fixed scale: the client grows to the scaled region.
void ApplyScaleSize(bool adaptwindow) {
  if (g_win.scale <= 0) return;
  const int w = Round(g_win.scale * g_win.region_w), h = Round(g_win.scale * g_win.region_h);
  // With adaptwindow the client takes exactly the scaled size; otherwise it only grows: client
  // 1400x500 with a scaled region of 1280x960 becomes 1400x960.
  if (adaptwindow) {
    Window_Set_Size(w, h);
  } else {
    const auto c = Client();
    if (c.w < w || c.h < h) Window_Set_Size(std::max(c.w, w), std::max(c.h, h));
  }
}

}  // namespace

RWindowState& WindowState() { return g_win; }

void GR_Window_Set_Mapping(int slot, const RViewMapping& m) {
  if (slot < 0 || slot >= kViewMappings) return;
  g_maps[slot] = m;
  g_maps[slot].active = true;
}
void GR_Window_Remove_Mapping(int slot) {
  if (slot >= 0 && slot < kViewMappings) g_maps[slot].active = false;
}
const RViewMapping& GR_Window_Mapping(int slot) {
  return (slot >= 0 && slot < kViewMappings) ? g_maps[slot] : kNoMapping;
}

void GR_Region_Rect(int& x, int& y, int& w, int& h) {
  const auto c = Client();
  const int cw = c.w, ch = c.h;
  if (g_win.scale == 0) {
    x = y = 0;
    w = cw;
    h = ch;
    return;
  }
  const double s = EffectiveScale(cw, ch);
  w = Round(g_win.region_w * s);
  h = Round(g_win.region_h * s);
  // Example: client 1280x720, fit scale 1.5, region 960x720 at (160, 0); an odd leftover puts the
  // extra pixel on the right or bottom.
  x = (cw - w) / 2;
  y = (ch - h) / 2;
}

namespace {
// Floor division for positive b; plain C++ division truncates, so -3/2 gives -1 there but -2 here,
// keeping positions left of the picture one pixel apart.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

RPictureRect Picture_Rect(int pw, int ph, int tw, int th, PictureScale mode) {
  if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) return {};
  int64_t w = tw, h = th;
  // With Integer mode and k >= 1 the picture is an exact multiple; when k is 0 the picture is
  // larger than the target and falls to the aspect-keeping branch.
  const int64_t k = std::min(tw / pw, th / ph);
  if (mode == PictureScale::Integer && k >= 1) {
    w = pw * k;
    h = ph * k;
  } else if (mode != PictureScale::Stretch) {
    // The side that limits the factor fills the target; the other is rounded.
    if (int64_t(tw) * ph <= int64_t(th) * pw)
      h = std::clamp<int64_t>((2 * int64_t(ph) * tw + pw) / (2 * int64_t(pw)), 1, th);
    else
      w = std::clamp<int64_t>((2 * int64_t(pw) * th + ph) / (2 * int64_t(ph)), 1, tw);
  }
  // Example: 640x480 into 1920x1080 keeps the aspect as 1440x1080 at (240, 0); in Integer mode k =
  // 2 gives 1280x960 at (320, 60).
  return {int((tw - w) / 2), int((th - h) / 2), int(w), int(h)};
}

void Pixel_To_Picture(const RPictureRect& r, int pw, int ph, int px, int py, int& x, int& y) {
  // Computes floor((px - r.x + 0.5) * pw / r.w) in integers: with r.w 1440 and pw 640, real pixel
  // 2 maps to 5 * 640 / 2880, floor 1.
  x = r.w > 0 ? int(FloorDiv((2 * int64_t(px - r.x) + 1) * pw, 2 * int64_t(r.w))) : 0;
  y = r.h > 0 ? int(FloorDiv((2 * int64_t(py - r.y) + 1) * ph, 2 * int64_t(r.h))) : 0;
}

void Picture_To_Pixel(const RPictureRect& r, int pw, int ph, int x, int y, int& px, int& py) {
  // Computes floor((x + 0.5) * r.w / pw): picture pixel 1 with r.w 1440 and pw 640 gives 3 * 1440
  // / 1280, floor 3, which maps back to 1.
  px = r.x + (pw > 0 ? int(FloorDiv((2 * int64_t(x) + 1) * r.w, 2 * int64_t(pw))) : 0);
  py = r.y + (ph > 0 ? int(FloorDiv((2 * int64_t(y) + 1) * r.h, 2 * int64_t(ph))) : 0);
}

bool GR_Covers_Screen() { return g_win.fullscreen || (PacingOptions().cover && platform::DisplayModeChosen()); }

RPictureRect GR_Present_Rect() {
  int tw = 0, th = 0;
  platform::WindowPixelSize(tw, th);
  if (platform::FullScreen()) return Picture_Rect(g_win.region_w, g_win.region_h, tw, th, PacingOptions().scale);
  int x, y, w, h;
  GR_Region_Rect(x, y, w, h);
  const auto c = Client();
  // When the window's real pixels equal its logical size the client-area placement is already in
  // real pixels.
  if (c.w <= 0 || c.h <= 0 || (tw == c.w && th == c.h)) return {x, y, w, h};
  // The window has more real pixels than logical units (HiDPI).
  const double fx = double(tw) / c.w, fy = double(th) / c.h;
  // Both edges are scaled and rounded separately, so the width is the difference of rounded edges:
  // x 160, w 960 at factor 2 gives 320 .. 2240.
  const int x0 = int(std::lround(x * fx)), x1 = int(std::lround((x + w) * fx));
  const int y0 = int(std::lround(y * fy)), y1 = int(std::lround((y + h) * fy));
  return {x0, y0, x1 - x0, y1 - y0};
}

void GR_Window_Remember() {
  // A resize reported while GR_Window_Apply is changing the window is not recorded, so the
  // rectangle being applied is kept; in full screen the saved windowed rectangle is kept for the
  // return.
  if (g_win.fullscreen || g_win.updating) return;
  const auto c = Client();
  g_win.cx = c.x;
  g_win.cy = c.y;
  g_win.cw = c.w;
  g_win.ch = c.h;
  platform::FrameSize(g_win.frame_w, g_win.frame_h);
}

void GR_Window_Apply() {
  g_win.updating = true;
  // Full screen, or a display mode of the game's own: the window covers the
  // desktop, which keeps its mode, and the game sees the client it asked for.
  platform::SetFullScreen(GR_Covers_Screen());
  if (g_win.fullscreen) {
    platform::SetBorderStyle(platform::BorderStyle::None, false);
    const auto m = platform::CurrentDisplayMode();
    // The client covers the whole current display mode; cx .. ch keep the windowed rectangle
    // untouched.
    platform::SetClientRect({0, 0, m.width, m.height});
  } else {
    // Without a border the sizeable setting has no effect.
    const auto style = !g_win.showborder ? platform::BorderStyle::None
                       : g_win.sizeable  ? platform::BorderStyle::Sizeable
                                         : platform::BorderStyle::Single;
    platform::SetBorderStyle(style, g_win.showicons);
    platform::SetClientRect({g_win.cx, g_win.cy, g_win.cw, g_win.ch});
  }
  UpdateMinimumSize();
  g_win.updating = false;
}

// The window shows its picture again; no new frame.
void GR_Window_Paint() { GR_D3D_Repaint(); }

void GR_Window_Install() {
  platform::WindowHandlers h;
  // A resize records the new client rectangle before showing the last picture again.
  h.resized = [] {
    GR_Window_Remember();
    GR_Window_Paint();
  };
  h.exposed = [] { GR_Window_Paint(); };
  platform::SetWindowHandlers(std::move(h));
}

void Window_Set_Position(int x, int y) {
  // Remembering first keeps the fields not set here at the window's current values, such as a size
  // the user dragged.
  GR_Window_Remember();
  g_win.cx = x;
  g_win.cy = y;
  GR_Window_Apply();
}

void Window_Set_Size(int w, int h) {
  GR_Window_Remember();
  if (g_win.scale > 0) {
    // A fixed scale never lets the client go below the scaled region, matching the minimum size
    // UpdateMinimumSize sets.
    w = std::max(w, Round(g_win.region_w * g_win.scale));
    h = std::max(h, Round(g_win.region_h * g_win.scale));
  }
  g_win.cw = w;
  g_win.ch = h;
  GR_Window_Apply();
}

void Window_Set_Rectangle(int x, int y, int w, int h) {
  GR_Window_Remember();
  if (g_win.scale > 0) {
    w = std::max(w, Round(g_win.region_w * g_win.scale));
    h = std::max(h, Round(g_win.region_h * g_win.scale));
  }
  g_win.cx = x;
  g_win.cy = y;
  g_win.cw = w;
  g_win.ch = h;
  GR_Window_Apply();
}

void Window_Center() {
  GR_Window_Remember();
  const auto m = platform::CurrentDisplayMode();
  // Centres the remembered size: 800x600 on a 1920x1080 display goes to (560, 240).
  g_win.cx = (m.width - g_win.cw) / 2;
  g_win.cy = (m.height - g_win.ch) / 2;
  GR_Window_Apply();
}

void Window_Default() {
  // The region at its fixed factor; under stretch or fit the unscaled region size.
  int w = g_win.region_w, h = g_win.region_h;
  if (g_win.scale > 0) {
    w = Round(w * g_win.scale);
    h = Round(h * g_win.scale);
  }
  GR_Window_Remember();
  const auto m = platform::CurrentDisplayMode();
  g_win.cw = w;
  g_win.ch = h;
  g_win.cx = (m.width - w) / 2;
  g_win.cy = (m.height - h) / 2;
  GR_Window_Apply();
}

void Window_Set_Region_Size(int w, int h, bool adaptwindow) {
  // Zero or negative sizes leave that side unchanged.
  if (w > 0) g_win.region_w = w;
  if (h > 0) g_win.region_h = h;
  ApplyScaleSize(adaptwindow);
  UpdateMinimumSize();
  GR_Window_Paint();
}

void Window_Set_Region_Scale(double s, bool adaptwindow) {
  g_win.scale = s;
  ApplyScaleSize(adaptwindow);
  UpdateMinimumSize();
  GR_Window_Paint();
}

void Window_Set_Fullscreen(bool on) {
  // An unchanged setting returns before remembering or reapplying the window.
  if (on == g_win.fullscreen) return;
  GR_Window_Remember();
  g_win.fullscreen = on;
  GR_Window_Apply();
}

void Window_Set_Showborder(bool on) {
  GR_Window_Remember();
  g_win.showborder = on;
  GR_Window_Apply();
}

void Window_Set_Showicons(bool on) {
  GR_Window_Remember();
  g_win.showicons = on;
  GR_Window_Apply();
}

void Window_Set_Sizeable(bool on) {
  GR_Window_Remember();
  g_win.sizeable = on;
  GR_Window_Apply();
}

void Window_Set_Stayontop(bool on) {
  g_win.stayontop = on;
  platform::SetStayOnTop(on);
}

void Window_Set_Visible(bool on) {
  platform::SetVisible(on);
  GR_Window_Remember();
}

void Window_Set_Caption(const std::string& text) {
  g_win.caption = text;
  platform::SetCaption(text);
}

void Window_Set_Cursor(int cr) {
  g_win.cursor = cr;
  // Cursor -1 hides the cursor; any other value shows it.
  g_win.show_cursor = cr != -1;
  platform::SetCursorShape(cr);
}

void Window_Set_Color(int32_t col) {
  g_win.color = col;
  GR_Window_Paint();
}

void Window_To_Region(int sx, int sy, int& rx, int& ry) {
  const auto c = Client();
  const int ox = c.x, oy = c.y, cw = c.w, ch = c.h;
  const int rw = g_win.region_w, rh = g_win.region_h;
  // Stretch maps each axis on its own: in a 1280x720 client for a 640x480 region, offset (640,
  // 360) gives (320, 240).
  if (g_win.scale == 0) {
    rx = Round(double(sx - ox) * rw / std::max(cw, 1));
    ry = Round(double(sy - oy) * rh / std::max(ch, 1));
    return;
  }
  const double s = EffectiveScale(cw, ch);
  // A fit scale is 0 for an empty client; returning here avoids dividing by it.
  if (s == 0) {
    rx = ry = 0;
    return;
  }
  // The same margins GR_Region_Rect computes for the region's placement.
  const int dx = (cw - Round(rw * s)) / 2, dy = (ch - Round(rh * s)) / 2;
  rx = Round((sx - ox - dx) / s);
  ry = Round((sy - oy - dy) / s);
}

namespace {
// A zero port or view size would divide by zero in the conversions, so such a mapping passes
// positions through.
bool Usable(const RViewMapping& m) { return m.active && m.wport != 0 && m.hport != 0 && m.wview != 0 && m.hview != 0; }
}  // namespace

void Region_To_Room(int slot, int rx, int ry, int& x, int& y) {
  const RViewMapping& m = GR_Window_Mapping(slot);
  if (!Usable(m)) {
    x = rx;
    y = ry;
    return;
  }
  // The position inside the view before any rotation is undone.
  const double t = (rx - m.xport) * m.wview / m.wport, u = (ry - m.yport) * m.hview / m.hport;
  // Angles below 0.01 degrees count as no rotation.
  if (std::fabs(m.angle) < 0.01) {
    x = Round(t + m.xview);
    y = Round(u + m.yview);
    return;
  }
  // Turns the point by minus the view angle about the view's centre, undoing the rotation
  // Room_To_Region applies about the port's centre.
  const double a = -m.angle * M_PI / 180, t2 = t - m.wview / 2, u2 = u - m.hview / 2;
  x = Round(std::cos(a) * t2 + m.wview / 2 + m.xview + std::sin(a) * u2);
  y = Round(m.hview / 2 + m.yview - std::sin(a) * t2 + std::cos(a) * u2);
}

void Mouse_Region(int& rx, int& ry) {
  if (platform::FullScreen()) {
    int px, py;
    platform::WindowMouse(px, py);
    Pixel_To_Picture(GR_Present_Rect(), g_win.region_w, g_win.region_h, px, py, rx, ry);
    return;
  }
  int sx, sy;
  platform::MousePosition(sx, sy);
  Window_To_Region(sx, sy, rx, ry);
}

void Mouse_Region_Set(int rx, int ry) {
  if (platform::FullScreen()) {
    int px, py;
    Picture_To_Pixel(GR_Present_Rect(), g_win.region_w, g_win.region_h, rx, ry, px, py);
    platform::SetWindowMouse(px, py);
    return;
  }
  int sx, sy;
  Region_To_Window(rx, ry, sx, sy);
  platform::SetMousePosition(sx, sy);
}

// In a window covering the screen the game's screen exists only as numbers:
// the mouse over the picture is placed on it as the game's window would show it.
void Mouse_Screen(int& x, int& y) {
  if (!platform::FullScreen()) return platform::MousePosition(x, y);
  int rx, ry;
  Mouse_Region(rx, ry);
  Region_To_Window(rx, ry, x, y);
}

void Mouse_Screen_Set(int x, int y) {
  if (!platform::FullScreen()) return platform::SetMousePosition(x, y);
  int rx, ry;
  Window_To_Region(x, y, rx, ry);
  Mouse_Region_Set(rx, ry);
}

void Views_Mouse(int& x, int& y) {
  int rx, ry;
  Mouse_Region(rx, ry);
  x = rx;
  y = ry;
  // Slots are tried from the highest down; the first whose view contains the converted point wins.
  // If none does, x and y keep the conversion through the lowest active slot, or the region
  // position when no slot is active.
  for (int v = kViewMappings - 1; v >= 0; --v) {
    const RViewMapping& m = g_maps[v];
    if (!m.active) continue;
    Region_To_Room(v, rx, ry, x, y);
    if (x >= m.xview && x < m.xview + m.wview && y >= m.yview && y < m.yview + m.hview) return;
  }
}

int View_Mouse_X(int slot) {
  int rx, ry, x, y;
  Mouse_Region(rx, ry);
  Region_To_Room(slot, rx, ry, x, y);
  return x;
}

int View_Mouse_Y(int slot) {
  int rx, ry, x, y;
  Mouse_Region(rx, ry);
  Region_To_Room(slot, rx, ry, x, y);
  return y;
}

void Room_To_Region(int slot, int x, int y, int& rx, int& ry) {
  const RViewMapping& m = GR_Window_Mapping(slot);
  if (!Usable(m)) {
    rx = x;
    ry = y;
    return;
  }
  double t = (x - m.xview) * m.wport / m.wview, u = (y - m.yview) * m.hport / m.hview;
  if (std::fabs(m.angle) >= 0.01) {
    // Rotates by the view angle about the port's centre, the inverse of the turn in
    // Region_To_Room.
    const double a = m.angle * M_PI / 180, t2 = t - m.wport / 2, u2 = u - m.hport / 2;
    t = std::cos(a) * t2 - std::sin(a) * u2 + m.wport / 2;
    u = std::sin(a) * t2 + std::cos(a) * u2 + m.hport / 2;
  }
  rx = Round(t + m.xport);
  ry = Round(u + m.yport);
}

void Region_To_Window(int rx, int ry, int& sx, int& sy) {
  const auto c = Client();
  // The max with 1 keeps an empty region from dividing by zero in the stretch case.
  const int rw = std::max(g_win.region_w, 1), rh = std::max(g_win.region_h, 1);
  if (g_win.scale == 0) {
    sx = c.x + Round(double(rx) * std::max(c.w, 1) / rw);
    sy = c.y + Round(double(ry) * std::max(c.h, 1) / rh);
    return;
  }
  const double s = EffectiveScale(c.w, c.h);
  // The region's left edge in the client plus the scaled region position.
  sx = c.x + c.w / 2 - Round(rw * s) / 2 + Round(rx * s);
  sy = c.y + c.h / 2 - Round(rh * s) / 2 + Round(ry * s);
}

void View_Mouse_Set(int slot, int x, int y) {
  // An out-of-range or unusable slot leaves the mouse where it is.
  if (slot < 0 || slot >= kViewMappings || !Usable(g_maps[slot])) return;
  int rx, ry;
  Room_To_Region(slot, x, y, rx, ry);
  Mouse_Region_Set(rx, ry);
}

void Views_Mouse_Set(int x, int y) {
  // The lowest active slot places the mouse; with none active the room position is taken as a
  // region position.
  for (int v = 0; v < kViewMappings; ++v)
    if (g_maps[v].active) {
      int rx, ry;
      Room_To_Region(v, x, y, rx, ry);
      Mouse_Region_Set(rx, ry);
      return;
    }
  Mouse_Region_Set(x, y);
}

}  // namespace zr
