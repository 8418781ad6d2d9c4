// Whole games run headless by the runner: each test writes a small project
// (images, objects, a room), packs it, runs it for a step and reads back the
// picture the game saved with screen_save. The pictures are compared pixel by
// pixel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/tests/game_project.h"

namespace zr {
namespace {

// Each test's game, in folders of its own.
class Game : public testing::GameProject {
 public:
  explicit Game(const std::string& name) : GameProject("pixels_" + name, 77) {}
};

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Colours in the tests: 0xRRGGBB of the saved picture (alpha dropped).
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", v);
  return b;
}

struct Probe {
  int x, y;
  uint32_t rgb;  // 0xRRGGBB
  int tolerance = 0;
};

void ExpectPixels(const TBitmap32& bm, const std::vector<Probe>& probes) {
  for (const Probe& p : probes) {
    const uint32_t got = Rgb(bm.GetPixel(p.x, p.y));
    bool ok = got == p.rgb;
    if (!ok && p.tolerance > 0) {
      ok = true;
      for (int s = 0; s < 24; s += 8) {
        const int a = int((got >> s) & 255), b = int((p.rgb >> s) & 255);
        if (std::abs(a - b) > p.tolerance) ok = false;
      }
    }
    EXPECT_TRUE(ok) << "pixel (" << p.x << ", " << p.y << ") is " << Hex(got) << ", expected " << Hex(p.rgb);
  }
}

// An image of w x h in one colour (0xAARRGGBB).
TBitmap32 Solid(int w, int h, uint32_t argb) { return TBitmap32(w, h, argb); }

// Four quadrants: red, green / blue, white (top left, top right / bottom ...).
TBitmap32 Quadrants(int w, int h) {
  TBitmap32 bm(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bm.SetPixel(x, y, y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu));
  return bm;
}

TEST(GamePixels, ColoursAreBlueGreenRedInScripts) {
  Game g("colours");
  g.Room()["color"] = 0x0000FF;  // red as the scripts write it
  const int o = g.AddObject("painter", -1, 0,
                            {{"draw",
                              "draw_set_color($00FF00); draw_rectangle(8, 0, 15, 7, false);"
                              "draw_set_color($FF0000); draw_rectangle(16, 0, 23, 7, false);"
                              "draw_set_color(make_color_rgb(18, 52, 86)); draw_rectangle(24, 0, 31, 7, false);"
                              "draw_point_color(40, 2, c_yellow);"}});
  g.Place(o, 0, 0);
  const TBitmap32 bm = g.Run();
  ASSERT_EQ(bm.s_w, 64);
  ASSERT_EQ(bm.s_h, 64);
  ExpectPixels(bm, {{2, 2, 0xFF0000}, {10, 3, 0x00FF00}, {18, 3, 0x0000FF}, {27, 3, 0x123456}, {40, 2, 0xFFFF00},
                    {41, 2, 0xFF0000}, {50, 50, 0xFF0000}});
}

TEST(GamePixels, SpriteOriginScaleAndRotation) {
  Game g("sprites");
  // 4 x 4, origin (1, 2): the instance at (10, 10) covers 9..12 x 8..11.
  const int quad = g.AddSprite("quad", {Quadrants(4, 4)}, 1, 2);
  // 4 x 2: left half red, right half blue, origin at the top left.
  TBitmap32 bar(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) bar.SetPixel(x, y, x < 2 ? 0xFFFF0000u : 0xFF0000FFu);
  const int strip = g.AddSprite("strip", {bar}, 0, 0);
  const int oq = g.AddObject("oq", quad, 0);
  const int os = g.AddObject("os", strip, 0);
  g.Place(oq, 10, 10);
  g.Place(oq, 30, 4, Json{{"xscale", 2}, {"yscale", 3}});   // 28..35 x -2..9
  g.Place(oq, 50, 10, Json{{"xscale", -1}});                 // mirrored: 47..50 x 8..11
  // draw_self in a draw event draws what the default drawing would.
  g.Place(g.AddObject("oself", quad, 0, {{"draw", "draw_self();"}}), 10, 30, Json{{"yscale", 2}});  // 9..12 x 26..33
  // Rotated 90 degrees counter-clockwise on the screen and scaled by 4: the
  // red half goes up from the origin, the blue half above it.
  g.Place(os, 10, 60, Json{{"angle", 90}, {"xscale", 4}, {"yscale", 4}});
  const TBitmap32 bm = g.Run();
  ExpectPixels(bm, {
                       // origin and the exact edges of the plain drawing
                       {9, 8, 0xFF0000}, {10, 8, 0xFF0000}, {11, 8, 0x00FF00}, {12, 8, 0x00FF00},
                       {9, 10, 0x0000FF}, {12, 11, 0xFFFFFF}, {8, 8, 0x000000}, {13, 8, 0x000000},
                       {9, 7, 0x000000}, {9, 12, 0x000000},
                       // scaled by 2 and 3
                       {28, 0, 0xFF0000}, {31, 0, 0xFF0000}, {32, 0, 0x00FF00}, {35, 0, 0x00FF00},
                       {28, 4, 0x0000FF}, {35, 9, 0xFFFFFF}, {36, 4, 0x000000}, {27, 4, 0x000000},
                       {28, 10, 0x000000},
                       // mirrored: the red quadrant is now on the right
                       {49, 8, 0xFF0000}, {50, 8, 0xFF0000}, {47, 8, 0x00FF00}, {48, 8, 0x00FF00},
                       {51, 8, 0x000000}, {46, 8, 0x000000},
                       // drawn by draw_self
                       {9, 26, 0xFF0000}, {12, 27, 0x00FF00}, {9, 30, 0x0000FF}, {12, 33, 0xFFFFFF},
                       {9, 25, 0x000000}, {9, 34, 0x000000},
                       // rotated: columns 10..17, red in rows 52..59, blue in rows 44..51
                       {13, 57, 0xFF0000}, {13, 49, 0x0000FF}, {13, 42, 0x000000}, {20, 57, 0x000000},
                       {6, 57, 0x000000},
                   });
}

// The blend factors as the device applies them, per channel, 0..1.
struct BlendCase {
  const char* setup;
  double alpha;
  int mode;  // 0 normal, 1 add, 2 max, 3 subtract, 4 destination colour times source
};

TEST(GamePixels, AlphaAndBlendModes) {
  const BlendCase cases[] = {
      {"draw_set_blend_mode(bm_normal);", 1.0, 0}, {"draw_set_blend_mode(bm_normal);", 0.5, 0},
      {"draw_set_blend_mode(bm_normal);", 0.25, 0}, {"draw_set_blend_mode(bm_add);", 1.0, 1},
      {"draw_set_blend_mode(bm_add);", 0.5, 1},    {"draw_set_blend_mode(bm_max);", 1.0, 2},
      {"draw_set_blend_mode(bm_subtract);", 1.0, 3}, {"draw_set_blend_mode_ext(bm_dest_color, bm_zero);", 1.0, 4},
  };
  const double dst[3] = {64, 128, 192};   // room colour
  const double src[3] = {200, 100, 50};  // drawing colour
  Game g("blend");
  g.Room()["color"] = 0xC08040;
  std::string code;
  std::vector<Probe> probes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const BlendCase& c = cases[i];
    const int x = int(i) * 8;
    code += std::string(c.setup) + "draw_set_alpha(" + std::to_string(c.alpha) +
            "); draw_set_color($3264C8); draw_rectangle(" + std::to_string(x) + ", 0, " + std::to_string(x + 5) +
            ", 5, false);";
    const double a = std::nearbyint(c.alpha * 255) / 255;
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      const double s = src[k] / 255, d = dst[k] / 255;
      double o = 0;
      switch (c.mode) {
        case 0: o = s * a + d * (1 - a); break;
        case 1: o = s * a + d; break;
        case 2: o = s * a + d * (1 - s); break;
        case 3: o = d * (1 - s); break;
        case 4: o = s * d; break;
      }
      o = std::min(1.0, std::max(0.0, o));
      rgb = rgb << 8 | uint32_t(std::nearbyint(o * 255));
    }
    probes.push_back({x + 2, 2, rgb, 1});
  }
  code += "draw_set_blend_mode(bm_normal); draw_set_alpha(1);";
  g.Place(g.AddObject("painter", -1, 0, {{"draw", code}}), 0, 0);
  // An instance drawn with its own alpha and blend colour.
  const int white = g.AddSprite("white", {Solid(4, 4, 0xFFFFFFFFu)}, 0, 0);
  g.Place(g.AddObject("tinted", white, 0), 0, 20, Json{{"color", 0x0000FF}, {"alpha", 0.5}});
  probes.push_back({1, 21, 0xA04060, 1});  // red at alpha 128/255 over (64, 128, 192)
  const TBitmap32 bm = g.Run();
  ExpectPixels(bm, probes);
}

TEST(GamePixels, TiledAndStretchedBackgroundsAndTiles) {
  Game g("backs");
  const int b = g.AddBackground("quad", Quadrants(4, 4));
  // A tiled layer shifted by (2, 1), and a tile over it.
  g.Room()["width"] = 16;
  g.Room()["height"] = 8;
  g.Room()["backgrounds"] = Json::array({Json{{"visible", true}, {"index", b}, {"x", 2}, {"y", 1}}});
  // A tile of the background's bottom-right 2 x 2 at (12, 4), doubled.
  g.Room()["tiles"] = Json::array({Json{{"x", 12}, {"y", 4}, {"background", b}, {"xo", 2}, {"yo", 2}, {"w", 2},
                                        {"h", 2}, {"depth", 0}, {"id", 10000001}, {"xscale", 2}, {"yscale", 2}}});
  const TBitmap32 tiled = g.Run();
  ASSERT_EQ(tiled.s_w, 16);
  ExpectPixels(tiled, {{2, 1, 0xFF0000}, {4, 1, 0x00FF00}, {2, 3, 0x0000FF}, {5, 4, 0xFFFFFF}, {6, 5, 0xFF0000},
                       {1, 0, 0xFFFFFF}, {0, 0, 0xFFFFFF}, {1, 1, 0x00FF00}, {3, 0, 0x0000FF},
                       // the tile: white over what the layer has there
                       {12, 4, 0xFFFFFF}, {15, 7, 0xFFFFFF}, {11, 4, 0x0000FF}});

  Game s("stretched");
  const int b2 = s.AddBackground("quad", Quadrants(4, 4));
  s.Room()["width"] = 16;
  s.Room()["height"] = 8;
  s.Room()["backgrounds"] = Json::array({Json{{"visible", true}, {"index", b2}, {"stretch", true}}});
  const TBitmap32 stretched = s.Run();
  ExpectPixels(stretched, {{0, 0, 0xFF0000}, {7, 3, 0xFF0000}, {8, 0, 0x00FF00}, {15, 3, 0x00FF00},
                           {0, 4, 0x0000FF}, {7, 7, 0x0000FF}, {8, 4, 0xFFFFFF}, {15, 7, 0xFFFFFF}});
}

TEST(GamePixels, ViewsDrawIntoTheirPorts) {
  Game g("views");
  g.Room()["width"] = 64;
  g.Room()["height"] = 64;
  g.Room()["color"] = 0x000000;
  g.Room()["enableviews"] = true;
  // View 0 shows (32, 0, 32, 32) unscaled at the left; view 1 shows the
  // top-left 16 x 16 at twice the size on the right.
  g.Room()["views"] = Json::array({Json{{"visible", true}, {"xview", 32}, {"yview", 0}, {"wview", 32}, {"hview", 32},
                                        {"xport", 0}, {"yport", 0}, {"wport", 32}, {"hport", 32}},
                                   Json{{"visible", true}, {"xview", 0}, {"yview", 0}, {"wview", 16}, {"hview", 16},
                                        {"xport", 32}, {"yport", 0}, {"wport", 32}, {"hport", 32}}});
  const int o = g.AddObject("painter", -1, 0,
                            {{"draw",
                              "draw_set_color($0000FF); draw_rectangle(0, 0, 7, 7, false);"
                              "draw_set_color($00FF00); draw_rectangle(32, 0, 39, 7, false);"
                              "draw_set_color($FF0000); draw_rectangle(40, 8, 47, 15, false);"
                              // only while view 1 is drawn: white at (8, 8) of the room
                              "if (view_current == 1) { draw_set_color($FFFFFF); draw_rectangle(8, 8, 11, 11, false); }"}});
  g.Place(o, 0, 0);
  const TBitmap32 bm = g.Run();
  ASSERT_EQ(bm.s_w, 64);  // the region is the union of the ports
  ASSERT_EQ(bm.s_h, 32);
  ExpectPixels(bm, {// view 0: green at its top left, blue square below right of it
                    {0, 0, 0x00FF00}, {7, 7, 0x00FF00}, {8, 8, 0x0000FF}, {15, 15, 0x0000FF}, {16, 16, 0x000000},
                    // view 1: the red square of the room's top left, doubled
                    {32, 0, 0xFF0000}, {46, 14, 0xFF0000}, {48, 0, 0x000000}, {32, 16, 0x000000},
                    // the rectangle's right and bottom edges lie at 7.01 in the room: the
                    // doubled pixel 7 is cut to its first half
                    {47, 0, 0x000000}, {32, 15, 0x000000},
                    // view_current tells the draw event which view it draws
                    {48, 16, 0xFFFFFF}, {53, 21, 0xFFFFFF}});
}

TEST(GamePixels, DepthOrderWithDrawEventsAndTiles) {
  Game g("depth");
  g.Room()["width"] = 32;
  g.Room()["height"] = 32;
  const int red = g.AddSprite("red", {Solid(8, 8, 0xFFFF0000u)}, 0, 0);
  const int yellow = g.AddSprite("yellow", {Solid(8, 8, 0xFFFFFF00u)}, 0, 0);
  const int green = g.AddBackground("green", Solid(8, 8, 0xFF00FF00u));
  // Deep red square, then a draw event at depth 0 drawing blue, the green tile
  // at the same depth over it, and yellow at depth -5 over everything.
  g.Place(g.AddObject("deep", red, 10), 0, 0);
  g.Place(g.AddObject("drawer", red, 0,
                      {{"draw", "draw_set_color($FF0000); draw_rectangle(x, y, x + 7, y + 7, false);"}}),
          4, 4);
  g.Place(g.AddObject("front", yellow, -5), 12, 12);
  g.Room()["tiles"] = Json::array({Json{{"x", 8}, {"y", 8}, {"background", green}, {"w", 8}, {"h", 8}, {"depth", 0},
                                        {"id", 10000001}}});
  const TBitmap32 bm = g.Run();
  ExpectPixels(bm, {{1, 1, 0xFF0000}, {5, 5, 0x0000FF}, {9, 9, 0x00FF00}, {11, 11, 0x00FF00}, {13, 13, 0xFFFF00},
                    {18, 18, 0xFFFF00}, {20, 20, 0x000000}});
}

TEST(GamePixels, ThreeDModeKeepsTheRoomWayUpAndHidesByDepth) {
  Game g("d3d");
  g.Room()["width"] = 64;
  g.Room()["height"] = 64;
  g.Room()["color"] = 0;
  // A model of one floor, saved and read back into another model.
  const std::string create =
      "d3d_start(); m = d3d_model_create(); d3d_model_floor(m, 40, 40, 0, 56, 56, 0, 1, 1);"
      "d3d_model_save(m, \"m.d3d\"); m2 = d3d_model_create(); d3d_model_load(m2, \"m.d3d\");";
  // At depth 0 the perspective view shows the room as 2D drawing does; a
  // rectangle drawn later but deeper (and so seen smaller) stays behind.
  const std::string draw =
      "draw_set_color(c_white); draw_rectangle(2, 2, 8, 8, false);"
      "draw_set_color(c_red); draw_rectangle(28, 28, 36, 36, false);"
      "d3d_set_depth(300); draw_set_color(c_lime); draw_rectangle(-100, -100, 164, 164, false);"
      "d3d_set_depth(0); draw_set_color(c_blue); d3d_model_draw(m2, 0, 0, 0, -1);";
  g.Place(g.AddObject("painter", -1, 0, {{"create", create}, {"draw", draw}}), 0, 0);
  const TBitmap32 bm = g.Run();
  ASSERT_EQ(bm.s_w, 64);
  ExpectPixels(bm, {{4, 4, 0xFFFFFF}, {2, 2, 0xFFFFFF}, {1, 4, 0x000000}, {9, 4, 0x000000},
                    {32, 32, 0xFF0000}, {20, 32, 0x00FF00}, {32, 50, 0x00FF00}, {59, 59, 0x000000},
                    // the model in the drawing colour, its lowest bit clear
                    {48, 48, 0x0000FE}, {42, 54, 0x0000FE}});
  std::ifstream saved((g.Dir() / "m.d3d").string(), std::ios::binary);
  std::string head(11, '\0');
  saved.read(head.data(), 11);
  EXPECT_EQ(head, "100\r\n1\r\n15 ");
}

TEST(GamePixels, SurfacesAsTargets) {
  Game g("surface");
  g.Room()["color"] = 0x000000;
  const int o = g.AddObject("painter", -1, 0,
                            {{"create", "s = surface_create(8, 8);"},
                             {"draw",
                              "surface_set_target(s); draw_clear($FF0000);"
                              "draw_set_color($0000FF); draw_rectangle(0, 0, 3, 3, false);"
                              "surface_reset_target();"
                              "draw_surface(s, 10, 10); draw_surface_stretched(s, 30, 0, 16, 16);"
                              "draw_set_color($00FF00); draw_point(1, 1);"}});
  g.Place(o, 0, 0);
  const TBitmap32 bm = g.Run();
  ExpectPixels(bm, {{10, 10, 0xFF0000}, {13, 13, 0xFF0000}, {14, 14, 0x0000FF}, {17, 17, 0x0000FF},
                    {18, 18, 0x000000}, {9, 9, 0x000000},
                    {30, 0, 0xFF0000}, {37, 7, 0xFF0000}, {38, 8, 0x0000FF}, {45, 15, 0x0000FF},
                    {46, 16, 0x000000},
                    // drawing after the reset goes to the screen again
                    {1, 1, 0x00FF00}});
}

// The box of the pixels that differ from the background colour.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  std::vector<int> rows;  // rows holding ink
};
Ink FindInk(const TBitmap32& bm, int x0, int y0, int x1, int y1, uint32_t back) {
  Ink k;
  for (int y = y0; y < y1; ++y) {
    bool any = false;
    for (int x = x0; x < x1; ++x) {
      if (Rgb(bm.GetPixel(x, y)) == back) continue;
      any = true;
      k.left = std::min(k.left, x);
      k.right = std::max(k.right, x);
      k.top = std::min(k.top, y);
      k.bottom = std::max(k.bottom, y);
    }
    if (any) k.rows.push_back(y);
  }
  return k;
}

TEST(GamePixels, TextAlignmentAndLineBreaksWithGameAndSystemFonts) {
  Game g("text");
  g.Room()["width"] = 200;
  g.Room()["height"] = 120;
  g.Room()["color"] = 0xFFFFFF;
  g.AddFont("fnt", "Liberation Sans", 14);
  // The game's own measures of the texts are marked as red pixels in the
  // bottom rows: the game font's width of "Hi" in row 119, the system
  // font's height of two lines in row 118.
  const int o = g.AddObject(
      "writer", -1, 0,
      {{"draw",
        "draw_set_color(c_black);"
        // game font: left, centred and right aligned on x = 100
        "draw_set_font(fnt); draw_set_halign(fa_left); draw_text(100, 0, \"Hi\");"
        "draw_set_halign(fa_center); draw_text(100, 20, \"Hi\");"
        "draw_set_halign(fa_right); draw_text(100, 40, \"Hi\");"
        // spaces alone leave no ink, in either font
        "draw_set_halign(fa_left); draw_text(140, 0, \"    \"); draw_set_font(-1); draw_text(140, 30, \"    \");"
        "draw_set_font(fnt); draw_set_halign(fa_right);"
        // a line break with # in the system font, and vertical centring at y = 100
        "draw_set_font(-1); draw_set_halign(fa_left); draw_text(10, 60, \"A#B\");"
        "draw_set_valign(fa_middle); draw_text(10, 105, \"Mid\");"
        "draw_set_valign(fa_top);"
        "draw_set_font(fnt); w = string_width(\"Hi\"); h = string_height(\"A#B\");"
        "draw_set_color($0000FF); draw_point(w, 119); draw_set_font(-1); draw_point(string_height(\"A#B\"), 118);"}});
  g.Place(o, 0, 0);
  const TBitmap32 bm = g.Run();
  // The game's own measures, marked in the bottom rows.
  int w = -1, h2 = -1;
  for (int x = 0; x < 200; ++x) {
    if (Rgb(bm.GetPixel(x, 119)) == 0xFF0000) w = x;
    if (Rgb(bm.GetPixel(x, 118)) == 0xFF0000) h2 = x;
  }
  ASSERT_GT(w, 4);
  ASSERT_GT(h2, 10);
  const Ink left = FindInk(bm, 0, 0, 200, 20, 0xFFFFFF);
  const Ink centre = FindInk(bm, 0, 20, 200, 40, 0xFFFFFF);
  const Ink right = FindInk(bm, 0, 40, 200, 60, 0xFFFFFF);
  ASSERT_GE(left.right, 0);
  ASSERT_GE(centre.right, 0);
  ASSERT_GE(right.right, 0);
  // Left aligned starts at the anchor, right aligned ends before it, centred
  // sits half the width to the left; glyph bearings allow a pixel or two.
  EXPECT_NEAR(left.left, 100, 2);
  EXPECT_NEAR(right.right, 99, 2);
  EXPECT_NEAR(centre.left, 100 - w / 2, 2);
  EXPECT_NEAR(right.left, 100 - w, 2);
  // The three are the same ink, shifted.
  EXPECT_EQ(left.right - left.left, right.right - right.left);
  EXPECT_EQ(left.right - left.left, centre.right - centre.left);
  const Ink spaces = FindInk(bm, 130, 0, 200, 60, 0xFFFFFF);
  EXPECT_EQ(spaces.right, -1) << "spaces drew ink at " << spaces.left << ", " << spaces.top;
  // Two lines: two bands of ink with a gap, the second starting half the
  // two-line height further down.
  const Ink lines = FindInk(bm, 0, 60, 100, 90, 0xFFFFFF);
  ASSERT_FALSE(lines.rows.empty());
  int gaps = 0;
  for (size_t i = 1; i < lines.rows.size(); ++i)
    if (lines.rows[i] != lines.rows[i - 1] + 1) ++gaps;
  EXPECT_EQ(gaps, 1);
  EXPECT_LE(lines.bottom - lines.top, h2);
  EXPECT_GE(lines.bottom - lines.top, h2 / 2);
  // Vertically centred text has ink above and below its anchor line.
  const Ink mid = FindInk(bm, 0, 90, 100, 117, 0xFFFFFF);
  EXPECT_LT(mid.top, 105);
  EXPECT_GT(mid.bottom, 105);
}

TEST(GamePixels, ScreenSaveWritesBmpByExtension) {
  Game g("bmp");
  g.Room()["color"] = 0x00FFFF;  // yellow
  g.SetCapture(
      "screen_save(\"out.png\"); screen_save(\"shot.bmp\"); screen_save_part(\"part.png\", 8, 8, 4, 2);"
      "game_end();");
  const TBitmap32 png = g.Run();
  TBitmap32 bmp, part;
  ASSERT_TRUE(bmp.LoadFromImageFile((g.Dir() / "shot.bmp").string()));
  ASSERT_TRUE(part.LoadFromImageFile((g.Dir() / "part.png").string()));
  EXPECT_EQ(zr::testing::FileStart(g.Dir() / "shot.bmp", 2), "BM");
  EXPECT_EQ(bmp.s_w, 64);
  EXPECT_EQ(Rgb(bmp.GetPixel(5, 5)), 0xFFFF00u);
  EXPECT_EQ(part.s_w, 4);
  EXPECT_EQ(part.s_h, 2);
  EXPECT_EQ(part.GetPixel(0, 0), 0xFFFFFF00u);  // PNG: opaque
  EXPECT_EQ(Rgb(png.GetPixel(0, 0)), 0xFFFF00u);
}

TEST(GamePixels, EachRoomFitsTheRegionToItself) {
  Game g("rooms");
  // The first room moves on at once; the second, smaller one is saved by
  // its own controller.
  g.SetCapture("room_goto_next();");
  Json& second = g.AddRoom("small");
  second["width"] = 24;
  second["height"] = 10;
  second["color"] = 0x00FF00;
  const int saver = g.AddObject("saver", -1, 0, {{"step", "screen_save(\"out.png\"); game_end();"}});
  second["instances"].push_back(Json{{"x", 0}, {"y", 0}, {"object", saver}, {"id", 100100}});
  const TBitmap32 bm = g.Run("out.png", "--steps 5");
  EXPECT_EQ(bm.s_w, 24);
  EXPECT_EQ(bm.s_h, 10);
  ExpectPixels(bm, {{0, 0, 0x00FF00}, {23, 9, 0x00FF00}});
}

TEST(GamePixels, BuiltInKeysSaveScreenshotsAndSwitchToFullScreen) {
  Game g("keys");
  g.Room()["color"] = 0xFF0000;  // blue
  // F9 in the first step: screenshot100.png exists already, so the picture
  // goes to screenshot101.png. F4 in the third step switches to full screen;
  // the game saves its own picture once it sees that.
  g.PutFile("screenshot100.png", "taken");
  g.PutFile("keys.txt", "1 key down F9\n2 key up F9\n3 key down F4\n4 key up F4\n");
  g.SetCapture("if (window_get_fullscreen()) { screen_save(\"out.png\"); game_end(); }");
  const TBitmap32 out = g.Run("out.png", "--steps 8 --input keys.txt");
  EXPECT_EQ(Rgb(out.GetPixel(3, 3)), 0x0000FFu);
  TBitmap32 shot;
  ASSERT_TRUE(shot.LoadFromImageFile((g.Dir() / "screenshot101.png").string()));
  EXPECT_EQ(shot.s_w, 64);
  EXPECT_EQ(shot.GetPixel(10, 10), 0xFF0000FFu);
  EXPECT_FALSE(fs::exists(g.Dir() / "screenshot102.png"));
}

}  // namespace
}  // namespace zr
