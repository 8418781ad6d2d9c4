// The loading window's layout and picture (the window itself needs a display).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/Load_Screen.h"

namespace zr {
namespace {

Bytes BmpBytes(const TBitmap32& bm) {
  const auto path = std::filesystem::temp_directory_path() / ("zr_load_" + std::to_string(::getpid()) + ".bmp");
  EXPECT_TRUE(SaveBitmapFile(bm, path.string()));
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return b;
}

TEST(LoadScreen, BarWidthRoundsHalvesToEvenAndStaysInTheBar) {
  struct Case {
    int percent, empty, want;
  } cases[] = {{0, 284, 0}, {50, 284, 142}, {1, 284, 3}, {10, 5, 0}, {30, 5, 2}, {70, 5, 4},
               {100, 284, 284}, {150, 284, 284}, {-5, 284, 0}, {50, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(LoadBarWidth(c.percent, c.empty), c.want) << c.percent << "% of " << c.empty;
}

TEST(LoadScreen, LayoutFollowsTheImageAndTheSettings) {
  GameSettings s;
  RLoadScreen d = LoadScreenLayout(s, true);
  EXPECT_EQ(d.image.s_w, 332);
  EXPECT_EQ(d.image.s_h, 92);
  EXPECT_EQ(d.bar_x, 24);
  EXPECT_EQ(d.bar_y, 92 - 32);
  EXPECT_EQ(d.bar_w, 332 - 48);
  EXPECT_TRUE(d.bar_visible);
  EXPECT_TRUE(d.text_visible);
  EXPECT_FALSE(d.transparent);
  EXPECT_EQ(d.alpha, 255);

  // Without the bar neither bar nor text shows, even when the text is asked for.
  s.opt_loadbar = false;
  d = LoadScreenLayout(s, true);
  EXPECT_FALSE(d.bar_visible);
  EXPECT_FALSE(d.text_visible);

  // A picture of its own sizes the window; its bottom-left pixel is the
  // transparent colour; the bar images replace the runner's only with the bar.
  TBitmap32 pic(200, 50, 0xFF102030u);
  pic.SetPixel(0, 49, 0xFFFF00FFu);
  s.opt_loadimage = BmpBytes(pic);
  s.opt_loadtransparent = true;
  s.opt_loadalpha = 128;
  s.opt_backimage = BmpBytes(TBitmap32(4, 4, 0xFF00FF00u));
  d = LoadScreenLayout(s, false);
  EXPECT_EQ(d.image.s_w, 200);
  EXPECT_EQ(d.bar_y, 18);
  EXPECT_EQ(d.bar_w, 152);
  ASSERT_TRUE(d.transparent);
  EXPECT_EQ(*d.transparent, 0xFFFF00FFu);
  EXPECT_EQ(d.alpha, 128);
  EXPECT_NE(d.empty.GetPixel(1, 1), 0xFF00FF00u);
  s.opt_loadbar = true;
  d = LoadScreenLayout(s, false);
  EXPECT_EQ(d.empty.GetPixel(1, 1), 0xFF00FF00u);
  EXPECT_FALSE(d.text_visible);
}

TEST(LoadScreen, PictureShowsTheFilledPartOfTheBar) {
  GameSettings s;
  s.opt_loadimage = BmpBytes(TBitmap32(100, 40, 0xFF000000u));
  s.opt_backimage = BmpBytes(TBitmap32(3, 3, 0xFFFFFFFFu));
  TBitmap32 front(10, 16, 0xFF0000FFu);
  for (int y = 0; y < 16; ++y) front.SetPixel(9, y, 0xFFFF0000u);  // a red right edge
  s.opt_frontimage = BmpBytes(front);
  for (const bool scale : {true, false}) {
    s.opt_scaleprogress = scale;
    RLoadScreen r = LoadScreenLayout(s, false);
    r.percent = 50;  // 26 of 52 pixels
    const TBitmap32 pic = LoadScreenPicture(r);
    const int y = r.bar_y + 5;
    EXPECT_EQ(pic.GetPixel(23, y), 0xFF000000u);
    EXPECT_EQ(pic.GetPixel(24, y), 0xFF0000FFu);
    // Stretched, the red edge lands at the end of the filled part; unscaled
    // it stays at its own place and the rest shows the empty bar.
    EXPECT_EQ(pic.GetPixel(24 + 25, y), scale ? 0xFFFF0000u : 0xFFFFFFFFu);
    EXPECT_EQ(pic.GetPixel(24 + 9, y), scale ? 0xFF0000FFu : 0xFFFF0000u);
    EXPECT_EQ(pic.GetPixel(24 + 26, y), 0xFFFFFFFFu);
    EXPECT_EQ(pic.GetPixel(24 + 51, y), 0xFFFFFFFFu);
    EXPECT_EQ(pic.GetPixel(24 + 52, y), 0xFF000000u);
  }
}

}  // namespace
}  // namespace zr
