// The game's picture on a modern display: where it goes for each scale mode
// and size, the mouse over it, display modes that leave the desktop alone,
// through the recording device on the virtual display; and the real window
// on a virtual X display (on_screen.sh runs the OnScreen tests).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_Run.h"
#include "runner/Run_Main.h"
#include "runner/Run_Pacing.h"
#include "test_util.h"

using namespace zr;
using namespace zr::testing;

namespace {

double Call(const std::string& name, std::initializer_list<double> args) {
  static std::map<std::string, TRoutine> builtins;
  if (builtins.empty()) InstallGraphicsFunctions([](std::string_view n, TRoutine r) { builtins[std::string(n)] = r; });
  RValue a[16];
  int i = 0;
  for (double v : args) a[i++] = RValue::Real(v);
  RValue r;
  auto it = builtins.find(name);
  EXPECT_NE(it, builtins.end()) << name;
  if (it != builtins.end()) it->second(nullptr, nullptr, i, r, a);
  return r.val;
}

struct ScaleCase {
  int pw, ph, tw, th;
  PictureScale mode;
  RPictureRect want;
};
const ScaleCase kScaleCases[] = {
    // A small picture on a large screen: 4 times (6 would not fit the height).
    {320, 240, 1920, 1080, PictureScale::Integer, {320, 60, 1280, 960}},
    {320, 240, 1920, 1080, PictureScale::Fit, {240, 0, 1440, 1080}},
    {320, 240, 1920, 1080, PictureScale::Stretch, {0, 0, 1920, 1080}},
    // Once only: at its own size, centred; fitting fills the screen.
    {640, 480, 1024, 768, PictureScale::Integer, {192, 144, 640, 480}},
    {640, 480, 1024, 768, PictureScale::Fit, {0, 0, 1024, 768}},
    // Larger than the screen: integer cannot, so it fits (limited by the width here).
    {800, 600, 640, 480, PictureScale::Integer, {0, 0, 640, 480}},
    {1000, 600, 800, 600, PictureScale::Integer, {0, 60, 800, 480}},
    // A HiDPI screen of 1280 x 720 logical units: its real pixels count.
    {640, 480, 2560, 1440, PictureScale::Integer, {320, 0, 1920, 1440}},
    // Odd sizes round the free side and centre it.
    {333, 200, 1000, 1000, PictureScale::Fit, {0, 199, 1000, 601}},
    {333, 200, 1000, 1000, PictureScale::Integer, {0, 200, 999, 600}},
    // A line of a picture keeps one pixel; nothing to show, or nowhere: empty.
    {10000, 1, 100, 100, PictureScale::Fit, {0, 49, 100, 1}},
    {0, 240, 1920, 1080, PictureScale::Integer, {}},
    {320, 240, 0, 1080, PictureScale::Fit, {}},
    {320, 240, 1920, -5, PictureScale::Stretch, {}},
};

TEST(PictureScale, RectanglesForEachModeAndSize) {
  for (const ScaleCase& c : kScaleCases) {
    const RPictureRect r = Picture_Rect(c.pw, c.ph, c.tw, c.th, c.mode);
    EXPECT_EQ(r, c.want) << c.pw << "x" << c.ph << " in " << c.tw << "x" << c.th << " mode " << int(c.mode) << ": "
                         << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

TEST(PictureScale, TheMouseMapsBackAtThePicturesCorners) {
  for (const ScaleCase& c : kScaleCases) {
    const RPictureRect r = Picture_Rect(c.pw, c.ph, c.tw, c.th, c.mode);
    if (r.w <= 0) continue;
    const std::string what = std::to_string(c.pw) + "x" + std::to_string(c.ph) + " in " + std::to_string(c.tw) + "x" +
                             std::to_string(c.th) + " mode " + std::to_string(int(c.mode));
    // The real pixels at the corners show the picture's corner pixels (of
    // a picture shown smaller, one of the pixels that fall into that corner) ...
    const int fx = (c.pw + r.w - 1) / r.w - 1, fy = (c.ph + r.h - 1) / r.h - 1;
    int x, y;
    Pixel_To_Picture(r, c.pw, c.ph, r.x, r.y, x, y);
    EXPECT_TRUE(x >= 0 && x <= fx) << what << " " << x;
    EXPECT_TRUE(y >= 0 && y <= fy) << what << " " << y;
    Pixel_To_Picture(r, c.pw, c.ph, r.x + r.w - 1, r.y + r.h - 1, x, y);
    EXPECT_TRUE(x <= c.pw - 1 && x >= c.pw - 1 - fx) << what << " " << x;
    EXPECT_TRUE(y <= c.ph - 1 && y >= c.ph - 1 - fy) << what << " " << y;
    // ... the margins lie outside it ...
    Pixel_To_Picture(r, c.pw, c.ph, r.x - 1, r.y + r.h, x, y);
    EXPECT_LT(x, 0) << what;
    EXPECT_GE(y, c.ph) << what;
    // ... and each corner pixel of the picture goes to a real pixel inside
    // the rectangle that maps back to it (when the picture is not shown
    // smaller than it is: then some of its pixels are not shown at all).
    for (const auto& [cx, cy] : {std::pair{0, 0}, {c.pw - 1, 0}, {0, c.ph - 1}, {c.pw - 1, c.ph - 1}}) {
      int px, py;
      Picture_To_Pixel(r, c.pw, c.ph, cx, cy, px, py);
      EXPECT_TRUE(px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) << what << " " << px << "," << py;
      if (r.w < c.pw || r.h < c.ph) continue;
      Pixel_To_Picture(r, c.pw, c.ph, px, py, x, y);
      EXPECT_EQ(x, cx) << what;
      EXPECT_EQ(y, cy) << what;
    }
  }
  // Shown at least as large as it is, every pixel of the picture maps back.
  const RPictureRect r = Picture_Rect(333, 200, 1000, 1000, PictureScale::Fit);
  for (int i = 0; i < 333; ++i) {
    int px, py, x, y;
    Picture_To_Pixel(r, 333, 200, i, i % 200, px, py);
    Pixel_To_Picture(r, 333, 200, px, py, x, y);
    ASSERT_EQ(x, i);
    ASSERT_EQ(y, i % 200);
  }
}

// The recording device on the virtual display (a desktop of 1920 x 1080),
// with a picture of 320 x 240.
class Display : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    saved_ = PacingOptions();
    RWindowState& w = WindowState();
    w.region_w = 320;
    w.region_h = 240;
    w.scale = 1;
    w.color = 0x0000FF;  // red margins
    GR_D3D_Set_Region(320, 240);
    for (int v = 0; v < kViewMappings; ++v) GR_Window_Remove_Mapping(v);
  }
  void TearDown() override {
    platform::RestoreDisplayMode();
    WindowState().fullscreen = false;
    GR_Window_Apply();
    WindowState().color = 0;
    PacingOptions() = saved_;
    RecordingTest::TearDown();
  }
  const platform::RecordingDevice::PresentCall& Present() {
    GR_D3D_End_Frame();
    GR_D3D_Start_Frame();
    return rec_->last_present;
  }
  RPacingOptions saved_;
};

TEST_F(Display, AModeOfItsOwnCoversTheScreenAndLeavesTheDesktopAlone) {
  EXPECT_EQ(Call("display_set_size", {640, 480}), 1);
  EXPECT_EQ(Call("display_get_width", {}), 640);
  EXPECT_EQ(Call("display_get_height", {}), 480);
  const platform::DisplayMode desktop = platform::DesktopMode();
  EXPECT_EQ(desktop.width, 1920);
  EXPECT_EQ(desktop.height, 1080);
  EXPECT_TRUE(platform::FullScreen());
  // The picture goes into the whole desktop, four times its size, between
  // margins of the window colour.
  auto p = Present();
  EXPECT_EQ(p.dst.x, 320);
  EXPECT_EQ(p.dst.y, 60);
  EXPECT_EQ(p.dst.w, 1280);
  EXPECT_EQ(p.dst.h, 960);
  EXPECT_EQ(p.cw, 1920);
  EXPECT_EQ(p.ch, 1080);
  EXPECT_EQ(p.margin, 0xFF0000u);

  // Modes no display has change nothing; a test changes nothing either.
  EXPECT_EQ(Call("display_set_colordepth", {24}), 0);
  EXPECT_EQ(Call("display_set_all", {9000, 100, 0, 0}), 0);
  EXPECT_EQ(Call("display_set_frequency", {5000}), 0);
  EXPECT_EQ(Call("display_test_all", {800, 600, 60, 16}), 1);
  EXPECT_EQ(Call("display_get_width", {}), 640);
  EXPECT_EQ(Call("display_get_colordepth", {}), 32);
  EXPECT_EQ(Call("display_set_all", {0, 0, 75, 16}), 1);
  EXPECT_EQ(Call("display_get_frequency", {}), 75);
  EXPECT_EQ(Call("display_get_colordepth", {}), 16);
  EXPECT_EQ(Call("display_get_width", {}), 640);

  // The other ways to fill the screen.
  PacingOptions().scale = PictureScale::Fit;
  p = Present();
  EXPECT_EQ(std::vector<int>({p.dst.x, p.dst.y, p.dst.w, p.dst.h}), std::vector<int>({240, 0, 1440, 1080}));
  PacingOptions().scale = PictureScale::Stretch;
  p = Present();
  EXPECT_EQ(std::vector<int>({p.dst.x, p.dst.y, p.dst.w, p.dst.h}), std::vector<int>({0, 0, 1920, 1080}));

  // Without covering, the windowed game keeps its window; the display
  // functions still give the size it set.
  PacingOptions().cover = false;
  EXPECT_EQ(Call("display_set_size", {800, 600}), 1);
  EXPECT_FALSE(GR_Covers_Screen());
  EXPECT_EQ(Call("display_get_width", {}), 800);
  PacingOptions().cover = true;
  EXPECT_TRUE(GR_Covers_Screen());

  // Back to the desktop's size: a window again, placed by the game's scale.
  EXPECT_EQ(Call("display_set_size", {1920, 1080}), 1);
  EXPECT_FALSE(platform::FullScreen());
  Window_Set_Rectangle(100, 100, 640, 480);
  p = Present();
  EXPECT_EQ(std::vector<int>({p.dst.x, p.dst.y, p.dst.w, p.dst.h, p.cw}), std::vector<int>({160, 120, 320, 240, 640}));
  // Full screen by the game's own wish covers the desktop as well.
  Call("window_set_fullscreen", {1});
  EXPECT_TRUE(platform::FullScreen());
  EXPECT_EQ(Call("window_get_width", {}), 1920);
  PacingOptions().scale = PictureScale::Integer;
  p = Present();
  EXPECT_EQ(std::vector<int>({p.dst.x, p.dst.y, p.dst.w, p.dst.h}), std::vector<int>({320, 60, 1280, 960}));
  Call("window_set_fullscreen", {0});
  EXPECT_FALSE(platform::FullScreen());
  EXPECT_EQ(Call("window_get_x", {}), 100);
  EXPECT_EQ(Call("window_get_width", {}), 640);
}

TEST_F(Display, TheMouseOverAFullScreenPictureFollowsTheScale) {
  ASSERT_EQ(Call("display_set_size", {640, 480}), 1);
  Call("window_set_fullscreen", {1});
  // The game sees a screen of 640 x 480 with its picture at (160, 120); the
  // desktop shows the picture at (320, 60), four real pixels to one.
  struct Case {
    int px, py;  // the real pixel under the cursor
    int rx, ry;  // the picture's pixel
  };
  const Case cases[] = {
      {320, 60, 0, 0},        {323, 63, 0, 0},   {324, 64, 1, 1},
      {1599, 1019, 319, 239}, {319, 59, -1, -1}, {1600, 1020, 320, 240},
  };
  for (const Case& c : cases) {
    platform::SetWindowMouse(c.px, c.py);
    int rx, ry;
    Mouse_Region(rx, ry);
    EXPECT_EQ(rx, c.rx) << c.px;
    EXPECT_EQ(ry, c.ry) << c.py;
    EXPECT_EQ(Call("window_views_mouse_get_x", {}), c.rx);
    EXPECT_EQ(Call("display_mouse_get_x", {}), 160 + c.rx);
    EXPECT_EQ(Call("display_mouse_get_y", {}), 120 + c.ry);
    EXPECT_EQ(Call("window_mouse_get_y", {}), 120 + c.ry);
  }
  // Moving the mouse in the game's screen puts it over that pixel of the picture.
  Call("display_mouse_set", {260, 170});
  int px, py;
  platform::WindowMouse(px, py);
  EXPECT_EQ(px, 320 + 4 * 100 + 2);
  EXPECT_EQ(py, 60 + 4 * 50 + 2);
  EXPECT_EQ(Call("display_mouse_get_x", {}), 260);
  EXPECT_EQ(Call("display_mouse_get_y", {}), 170);
  Call("window_views_mouse_set", {319, 239});
  EXPECT_EQ(Call("window_views_mouse_get_x", {}), 319);
  EXPECT_EQ(Call("window_views_mouse_get_y", {}), 239);
  // Stretched, the corners of the desktop are the picture's.
  PacingOptions().scale = PictureScale::Stretch;
  platform::SetWindowMouse(1919, 1079);
  EXPECT_EQ(Call("window_views_mouse_get_x", {}), 319);
  EXPECT_EQ(Call("window_views_mouse_get_y", {}), 239);
  platform::SetWindowMouse(0, 0);
  EXPECT_EQ(Call("window_views_mouse_get_x", {}), 0);
}

TEST_F(Display, WholeFactorsStaySharpAndOthersFollowTheInterpolation) {
  struct Case {
    bool fullscreen;
    PictureScale mode;
    double scale;  // the game's
    bool interpolation;
    bool smooth;
  };
  const Case cases[] = {
      {true, PictureScale::Integer, 1, true, false},                                                // 4 times
      {true, PictureScale::Fit, 1, true, true},                                                     // 4.5 times
      {true, PictureScale::Fit, 1, false, false},    {true, PictureScale::Stretch, 1, true, true},  // 6 by 4.5
      {false, PictureScale::Fit, 2, true, false},  // the game's own scale of 2
      {false, PictureScale::Fit, -1, true, true},  // fitted to 1000 x 600: 2.5
      {false, PictureScale::Fit, -1, false, false},
  };
  for (const Case& c : cases) {
    PacingOptions().scale = c.mode;
    WindowState().scale = c.scale;
    Call("window_set_fullscreen", {c.fullscreen ? 1.0 : 0.0});
    if (!c.fullscreen) Window_Set_Rectangle(0, 0, 1000, 600);
    GR_D3D_Set_Interpolation(c.interpolation);
    EXPECT_EQ(Present().smooth, c.smooth) << int(c.mode) << " " << c.scale << " " << c.interpolation;
  }
  GR_D3D_Set_Interpolation(false);
  WindowState().scale = 1;
}

TEST_F(Display, PresentingWaitsForTheVerticalBlankOnlyWhenTheStepsAllowIt) {
  // The virtual display refreshes 60 times a second.
  struct Case {
    double rate;       // steps a second
    bool vsync;        // the runner's option
    bool game;         // set_synchronization
    bool unthrottled;  // --unthrottled (fast-forward goes the same way)
    bool waits;
  };
  const Case cases[] = {
      {30, true, false, false, true},   {60, true, false, false, true}, {61, true, false, false, false},
      {30, false, false, false, false}, {240, true, true, false, true}, {240, false, true, false, true},
      {30, true, true, true, false},    {30, true, false, true, false},
  };
  for (const Case& c : cases) {
    SetPacedStepRate(c.rate);
    PacingOptions().vsync = c.vsync;
    GR_D3D_Set_Synchronised(c.game);
    RunOptions().unthrottled = c.unthrottled;
    GR_End_Frame();
    EXPECT_EQ(rec_->synchronised, c.waits) << c.rate << " " << c.vsync << " " << c.game << " " << c.unthrottled;
  }
  SetPacedStepRate(0);
  GR_D3D_Set_Synchronised(false);
  RunOptions().unthrottled = false;
}

// --- on a virtual X display ---------------------------------------------------------

bool OnScreen() { return std::getenv("ZR_ON_SCREEN") != nullptr; }

// The X screen's size as the X server tells a new client.
std::string XScreen() {
  std::string out;
  if (FILE* p = ::popen("xdpyinfo 2>/dev/null | grep dimensions", "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

void Settle() {
  for (int i = 0; i < 25; ++i) {
    GR_Pump_Messages();
    SDL_Delay(20);
  }
}

TEST(DisplayOnScreen, ASizeOfItsOwnLeavesTheDesktopsModeAlone) {
  if (!OnScreen()) GTEST_SKIP() << "needs a display (on_screen.sh)";
  ASSERT_TRUE(platform::InitVideo());
  ASSERT_FALSE(platform::VideoIsVirtual());
  SDL_DisplayMode desktop{}, current{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0);
  const std::string x_before = XScreen();
  ASSERT_NE(x_before, "");
  ASSERT_TRUE(Init_Graphics());
  Window_Set_Region_Size(320, 240, true);
  GR_D3D_Set_Region(320, 240);
  Window_Set_Visible(true);
  Settle();

  ASSERT_EQ(Call("display_set_size", {640, 480}), 1);
  Settle();
  EXPECT_EQ(Call("display_get_width", {}), 640);
  // The desktop kept its mode; the window covers it.
  SDL_DisplayMode desktop_after{}, current_after{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop_after), 0);
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current_after), 0);
  EXPECT_EQ(desktop_after.w, desktop.w);
  EXPECT_EQ(desktop_after.h, desktop.h);
  EXPECT_EQ(current_after.w, current.w);
  EXPECT_EQ(current_after.h, current.h);
  EXPECT_EQ(XScreen(), x_before);
  SDL_Window* w = platform::RunnerWindow();
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  EXPECT_EQ(ww, desktop.w);
  EXPECT_EQ(wh, desktop.h);
  int pw = 0, ph = 0;
  platform::WindowPixelSize(pw, ph);
  EXPECT_EQ(GR_Present_Rect(), Picture_Rect(320, 240, pw, ph, PacingOptions().scale));

  // The real cursor over the picture's corners.
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 239}, {100, 50}}) {
    Mouse_Region_Set(x, y);
    Settle();
    int rx = -9, ry = -9;
    Mouse_Region(rx, ry);
    EXPECT_EQ(rx, x);
    EXPECT_EQ(ry, y);
  }
  GR_End_Frame();

  // The desktop's own size again: a window, the screen untouched all along.
  ASSERT_EQ(Call("display_set_size", {double(desktop.w), double(desktop.h)}), 1);
  Settle();
  EXPECT_FALSE(platform::FullScreen());
  EXPECT_EQ(XScreen(), x_before);
  GR_End_Frame();
}

}  // namespace
