// The drawing actions in whole games run headless: objects whose draw events
// are lists of function actions, absolute and relative to the instance, and
// the pictures the games save.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/tests/game_project.h"

namespace zr {
namespace {

// Each test's game, in folders of its own; objects get lists of actions.
class Game : public testing::GameProject {
 public:
  explicit Game(const std::string& name) : GameProject("actdraw_" + name, 78) {}
  int AddObject(const std::string& name, int sprite, int depth,
                const std::vector<std::pair<std::string, testing::Json>>& events) {
    return AddObjectWithActions(name, sprite, depth, events);
  }
  TBitmap32 Run(std::string* log = nullptr) { return GameProject::Run("out.png", "--steps 3", log); }
};

namespace fs = std::filesystem;
using Json = nlohmann::json;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", v);
  return b;
}

// A function action calling `fn`; arguments are expressions unless their
// type says text (1).
Json Fn(const std::string& fn, const std::vector<std::string>& args, bool relative = false,
        std::vector<int> types = {}) {
  if (types.empty()) types.assign(args.size(), 0);
  return Json{{"libid", 1},          {"id", 500},        {"kind", 0},           {"exetype", 1},
              {"function", fn},      {"useapplyto", true}, {"userelative", true}, {"relative", relative},
              {"argumentcount", int(args.size())},        {"argtypes", types},   {"arguments", args}};
}
// A pixel that must hold a colour (0xRRGGBB) up to a tolerance per channel;
// with `near` > 0 some pixel within that distance must.
struct Spot {
  int x, y;
  uint32_t rgb;
  int tolerance = 0;
  int near = 0;
};

bool Matches(uint32_t got, uint32_t want, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > tolerance) return false;
  return true;
}

void ExpectSpots(const TBitmap32& bm, int ox, int oy, const std::vector<Spot>& spots, const std::string& what) {
  for (const Spot& p : spots) {
    bool ok = false;
    for (int dy = -p.near; dy <= p.near && !ok; ++dy)
      for (int dx = -p.near; dx <= p.near && !ok; ++dx)
        ok = Matches(Rgb(bm.GetPixel(ox + p.x + dx, oy + p.y + dy)), p.rgb, p.tolerance);
    EXPECT_TRUE(ok) << what << ": pixel (" << p.x << ", " << p.y << ") of the cell is "
                    << Hex(Rgb(bm.GetPixel(ox + p.x, oy + p.y))) << ", expected " << Hex(p.rgb);
  }
}

TBitmap32 Solid(int w, int h, uint32_t argb) { return TBitmap32(w, h, argb); }

// Red, green / blue, white quadrants.
TBitmap32 Quadrants(int w, int h) {
  TBitmap32 bm(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bm.SetPixel(x, y, y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu));
  return bm;
}

std::string N(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

constexpr uint32_t kRed = 0xFF0000, kBlack = 0x000000;

// One drawing action, its arguments given the cell's origin, and what it must
// draw in its cell. Each runs twice: with absolute positions, and relative
// to an instance standing at the cell's origin.
struct DrawCase {
  const char* name;
  std::string setup;  // code run in the draw event first
  std::function<Json(double ox, double oy, bool relative)> action;
  std::vector<Spot> spots;
};

TEST(ActionDrawPixels, ShapesSpritesAndBarsAbsoluteAndRelative) {
  constexpr int kCell = 24;
  Game g("shapes");
  // Frame 0 blue, frame 1 yellow.
  const int duo = g.AddSprite("duo", {Solid(4, 4, 0xFF0000FFu), Solid(4, 4, 0xFFFFFF00u)}, 0, 0);
  const int quad = g.AddBackground("quad", Quadrants(4, 4));
  const std::string spr = std::to_string(duo), back = std::to_string(quad);
  // Positions: the cell offset (absolute) or none (relative), plus d.
  auto P = [](double o, double d) { return N(o + d); };
  const std::vector<DrawCase> cases = {
      {"filled rectangle", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_rectangle", {P(x, 2), P(y, 2), P(x, 13), P(y, 9), "1"}, r);
       },
       {{2, 2, kRed}, {13, 9, kRed}, {7, 5, kRed}, {14, 5, kBlack}, {7, 10, kBlack}, {1, 5, kBlack}}},
      {"outlined rectangle", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_rectangle", {P(x, 2), P(y, 2), P(x, 13), P(y, 9), "0"}, r);
       },
       {{7, 5, kBlack}, {2, 5, kRed, 0, 1}, {13, 5, kRed, 0, 1}, {7, 2, kRed, 0, 1}, {16, 5, kBlack}}},
      {"horizontal gradient", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_gradient_hor", {P(x, 2), P(y, 2), P(x, 17), P(y, 9), "255", "16711680"}, r);
       },
       {{2, 5, 0xFF0000, 40}, {17, 5, 0x0000FF, 40}, {10, 5, 0x800080, 40}, {10, 11, kBlack}}},
      {"vertical gradient", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_gradient_vert", {P(x, 2), P(y, 2), P(x, 9), P(y, 17), "65280", "16777215"}, r);
       },
       {{5, 2, 0x00FF00, 40}, {5, 17, 0xFFFFFF, 40}, {5, 10, 0x80FF80, 40}, {11, 10, kBlack}}},
      {"filled ellipse", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_ellipse", {P(x, 2), P(y, 2), P(x, 17), P(y, 13), "1"}, r);
       },
       {{9, 7, kRed}, {3, 7, kRed}, {2, 2, kBlack}, {18, 7, kBlack}}},
      {"ellipse outline", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_ellipse", {P(x, 2), P(y, 2), P(x, 17), P(y, 13), "0"}, r);
       },
       {{9, 7, kBlack}, {2, 7, kRed, 0, 1}, {17, 7, kRed, 0, 1}, {9, 2, kRed, 0, 1}}},
      {"ellipse gradient", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_ellipse_gradient", {P(x, 2), P(y, 2), P(x, 18), P(y, 18), "16777215", "0"}, r);
       },
       // white in the centre, grey half way out
       {{10, 10, 0xFFFFFF, 40}, {6, 10, 0x808080, 48}, {1, 1, kBlack}}},
      {"line", "",
       [&](double x, double y, bool r) { return Fn("action_draw_line", {P(x, 2), P(y, 5), P(x, 17), P(y, 5)}, r); },
       {{9, 5, kRed}, {2, 5, kRed}, {9, 7, kBlack}, {9, 3, kBlack}, {20, 5, kBlack}}},
      {"arrow", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_arrow", {P(x, 2), P(y, 8), P(x, 17), P(y, 8), "6"}, r);
       },
       // the line, and the head that widens it near the tip only
       {{5, 8, kRed}, {14, 8, kRed}, {12, 7, kRed}, {12, 9, kRed}, {5, 7, kBlack}, {5, 9, kBlack}, {14, 12, kBlack}}},
      {"sprite frame 1", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_sprite", {spr, P(x, 3), P(y, 3), "1"}, r);
       },
       {{3, 3, 0xFFFF00}, {6, 6, 0xFFFF00}, {7, 7, kBlack}, {2, 3, kBlack}}},
      {"sprite at the instance's image", "image_speed = 0; image_index = 1;",
       [&](double x, double y, bool r) {
         return Fn("action_draw_sprite", {spr, P(x, 3), P(y, 3), "-1"}, r);
       },
       {{3, 3, 0xFFFF00}, {6, 6, 0xFFFF00}, {7, 7, kBlack}}},
      {"background", "",
       [&](double x, double y, bool r) {
         return Fn("action_draw_background", {back, P(x, 3), P(y, 3), "0"}, r);
       },
       {{3, 3, 0xFF0000}, {6, 3, 0x00FF00}, {3, 6, 0x0000FF}, {6, 6, 0xFFFFFF}, {7, 7, kBlack}, {2, 2, kBlack}}},
      {"health bar at 50", "health = 50;",
       [&](double x, double y, bool r) {
         return Fn("action_draw_health", {P(x, 2), P(y, 2), P(x, 21), P(y, 9), "16777215", "65280"}, r);
       },
       // the bar in its colour over the left half, the back on the right
       {{5, 5, 0x00FF00}, {10, 5, 0x00FF00}, {14, 5, 0xFFFFFF}, {19, 5, 0xFFFFFF}, {5, 11, kBlack}}},
      {"three life images", "lives = 3;",
       [&](double x, double y, bool r) {
         return Fn("action_draw_life_images", {P(x, 2), P(y, 2), spr}, r);
       },
       // frame 0, one width apart; no fourth image
       {{2, 2, 0x0000FF}, {5, 5, 0x0000FF}, {9, 3, 0x0000FF}, {13, 5, 0x0000FF}, {15, 3, kBlack}, {3, 7, kBlack}}},
  };
  const int columns = 3;
  const int rows = int(cases.size() + columns - 1) / columns;
  g.Room()["width"] = columns * 2 * kCell;
  g.Room()["height"] = rows * kCell;
  // Absolute cell of case i at (2 * kCell * column, kCell * row); its
  // relative twin right beside it.
  auto CellX = [&](size_t i, bool relative) { return int(i % columns) * 2 * kCell + (relative ? kCell : 0); };
  auto CellY = [&](size_t i) { return int(i / columns) * kCell; };
  for (size_t i = 0; i < cases.size(); ++i) {
    for (bool relative : {false, true}) {
      const double x = CellX(i, relative), y = CellY(i);
      Json actions = Json::array();
      if (!cases[i].setup.empty()) actions.push_back(testing::CodeAction(cases[i].setup));
      actions.push_back(Fn("action_color", {"255"}));  // red
      actions.push_back(relative ? cases[i].action(0, 0, true) : cases[i].action(x, y, false));
      const int o = g.AddObject("case" + std::to_string(i) + (relative ? "r" : "a"), -1, 0, {{"draw", actions}});
      g.Place(o, x, y);
    }
  }
  const TBitmap32 bm = g.Run();
  ASSERT_EQ(bm.s_w, columns * 2 * kCell);
  for (size_t i = 0; i < cases.size(); ++i)
    for (bool relative : {false, true})
      ExpectSpots(bm, CellX(i, relative), CellY(i), cases[i].spots,
                  std::string(cases[i].name) + (relative ? " (relative)" : ""));
}

TEST(ActionDrawPixels, TiledBackgroundCoversTheRoomFromItsPlace) {
  // (2, 1) given absolutely, and as (1, 1) relative to an instance at (1, 0).
  for (bool relative : {false, true}) {
    Game g(relative ? "tiledr" : "tileda");
    const int b = g.AddBackground("quad", Quadrants(4, 4));
    g.Room()["width"] = 16;
    g.Room()["height"] = 8;
    const Json act = relative ? Fn("action_draw_background", {std::to_string(b), "1", "1", "1"}, true)
                              : Fn("action_draw_background", {std::to_string(b), "2", "1", "1"});
    g.Place(g.AddObject("tiler", -1, 0, {{"draw", Json::array({act})}}), relative ? 1 : 0, 0);
    const TBitmap32 bm = g.Run();
    ExpectSpots(bm, 0, 0,
                {{2, 1, 0xFF0000}, {4, 1, 0x00FF00}, {2, 3, 0x0000FF}, {5, 4, 0xFFFFFF}, {6, 5, 0xFF0000},
                 {1, 0, 0xFFFFFF}, {0, 0, 0xFFFFFF}, {1, 1, 0x00FF00}, {3, 0, 0x0000FF}, {15, 7, 0x0000FF}},
                relative ? "relative" : "absolute");
  }
}

TEST(ActionDrawPixels, LifeImagesOfHugeLivesFillOnlyTheRoom) {
  // A trillion lives from just left of the room, and from a billion pixels
  // to the left: the row reaches across the room either way, and the game
  // does not draw the images that cannot show.
  Game g("lives");
  g.Room()["width"] = 20;
  g.Room()["height"] = 12;
  const int blue = g.AddSprite("blue", {Solid(4, 4, 0xFF0000FFu)}, 0, 0);
  const std::string s = std::to_string(blue);
  const Json draw = Json::array({testing::CodeAction("lives = 1000000000000;"), Fn("action_draw_life_images", {"-2", "0", s}),
                                 Fn("action_draw_life_images", {"-1000000000", "6", s})});
  g.Place(g.AddObject("lifer", -1, 0, {{"draw", draw}}), 0, 0);
  const TBitmap32 bm = g.Run();
  ExpectSpots(bm, 0, 0,
              {{0, 0, 0x0000FF}, {10, 3, 0x0000FF}, {19, 3, 0x0000FF}, {10, 4, kBlack}, {0, 6, 0x0000FF},
               {19, 9, 0x0000FF}, {10, 10, kBlack}},
              "lives");
}

// The box of the pixels that differ from the background colour.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Any() const { return right >= 0; }
  int Width() const { return right - left + 1; }
};
Ink FindInk(const TBitmap32& bm, int x0, int y0, int x1, int y1, uint32_t back) {
  Ink k;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (Rgb(bm.GetPixel(x, y)) == back) continue;
      k.left = std::min(k.left, x);
      k.right = std::max(k.right, x);
      k.top = std::min(k.top, y);
      k.bottom = std::max(k.bottom, y);
    }
  return k;
}

// Two w x h areas hold the same pixels, and some ink.
void ExpectSameArea(const TBitmap32& bm, int ax, int ay, int bx, int by, int w, int h, const std::string& what) {
  EXPECT_TRUE(FindInk(bm, ax, ay, ax + w, ay + h, 0xFFFFFF).Any()) << what << ": nothing drawn";
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differ += bm.GetPixel(ax + x, ay + y) != bm.GetPixel(bx + x, by + y);
  EXPECT_EQ(differ, 0) << what << ": the areas differ";
}

TEST(ActionDrawPixels, TextsScoresAndValuesDrawAsTheirTexts) {
  Game g("texts");
  constexpr int kRow = 24, kHalf = 100;
  g.Room()["width"] = 2 * kHalf;
  g.Room()["color"] = 0xFFFFFF;
  // Each row: on the left what the action draws, on the right the text it
  // must look like, drawn by draw_text.
  struct Row {
    Json action;
    const char* text;
  };
  const std::vector<Row> rows = {
      {Fn("action_draw_variable", {"3.14159", "10", "0"}), "3.14"},
      {Fn("action_draw_variable", {"7", "10", "24"}), "7"},
      {Fn("action_draw_variable", {"\"ab#c\"", "10", "48"}), "ab#c"},  // two lines
      {Fn("action_draw_score", {"10", "96", "Score:"}, false, {0, 0, 1}), "Score:42"},
      {Fn("action_draw_life", {"10", "120", "Lives "}, false, {0, 0, 1}), "Lives 3"},
      {Fn("action_draw_text", {"Hi 5", "10", "144"}, false, {1, 0, 0}), "Hi 5"},
      // relative to the writer at (4, 160)
      {Fn("action_draw_text", {"Rel", "6", "8"}, true, {1, 0, 0}), "Rel"},
      {Fn("action_draw_score", {"6", "32", ""}, true, {0, 0, 1}), "42"},
  };
  const int tops[] = {0, 24, 48, 96, 120, 144, 168, 192};
  Json actions = Json::array({testing::CodeAction("score = 42; lives = 3; draw_set_color(c_black);")});
  std::string reference;
  for (size_t i = 0; i < rows.size(); ++i) {
    actions.push_back(rows[i].action);
    reference += "draw_text(" + std::to_string(kHalf + 10) + ", " + std::to_string(tops[i]) + ", \"" +
                 rows[i].text + "\");";
  }
  actions.push_back(testing::CodeAction(reference));
  g.Room()["height"] = 9 * kRow;
  g.Place(g.AddObject("writer", -1, 0, {{"draw", actions}}), 4, 160);
  const TBitmap32 bm = g.Run();
  ExpectSameArea(bm, 0, 0, kHalf, 0, kHalf, kRow, "a real with decimals");
  ExpectSameArea(bm, 0, 24, kHalf, 24, kHalf, kRow, "a whole number");
  ExpectSameArea(bm, 0, 48, kHalf, 48, kHalf, 2 * kRow, "a string with a line break");
  ExpectSameArea(bm, 0, 96, kHalf, 96, kHalf, kRow, "caption and score");
  ExpectSameArea(bm, 0, 120, kHalf, 120, kHalf, kRow, "caption and lives");
  ExpectSameArea(bm, 0, 144, kHalf, 144, kHalf, kRow, "plain text");
  ExpectSameArea(bm, 0, 168, kHalf, 168, kHalf, kRow, "relative text");
  ExpectSameArea(bm, 0, 192, kHalf, 192, kHalf, kRow, "relative score");
}

TEST(ActionDrawPixels, TransformedTextAndFontWithAlignment) {
  Game g("fonts");
  g.Room()["width"] = 200;
  g.Room()["height"] = 100;
  g.Room()["color"] = 0xFFFFFF;
  const int fnt = g.AddFont("fnt", "Liberation Sans", 14);
  // Plain and doubled text; the doubled one also relative to the writer at
  // (0, 50). The font action comes last: right alignment on x = 195.
  const Json actions = Json::array({
      testing::CodeAction("draw_set_color(c_black);"),
      Fn("action_draw_text", {"WW", "10", "0"}, false, {1, 0, 0}),
      Fn("action_draw_text_transformed", {"WW", "60", "0", "2", "2", "0"}, false, {1, 0, 0, 0, 0, 0}),
      Fn("action_draw_text_transformed", {"WW", "60", "0", "2", "2", "0"}, true, {1, 0, 0, 0, 0, 0}),
      Fn("action_font", {std::to_string(fnt), "2"}),
      Fn("action_draw_text", {"WW", "195", "-50"}, true, {1, 0, 0}),
      testing::CodeAction("draw_set_halign(fa_left); draw_set_font(-1);"),
  });
  g.Place(g.AddObject("writer", -1, 0, {{"draw", actions}}), 0, 50);
  const TBitmap32 bm = g.Run();
  const Ink plain = FindInk(bm, 0, 0, 55, 50, 0xFFFFFF);
  const Ink doubled = FindInk(bm, 55, 0, 130, 50, 0xFFFFFF);
  const Ink moved = FindInk(bm, 55, 50, 130, 100, 0xFFFFFF);
  const Ink right = FindInk(bm, 140, 0, 200, 50, 0xFFFFFF);
  ASSERT_TRUE(plain.Any());
  ASSERT_TRUE(doubled.Any());
  ASSERT_TRUE(right.Any());
  EXPECT_NEAR(doubled.Width(), 2 * plain.Width(), 2);
  EXPECT_NEAR(doubled.bottom - doubled.top, 2 * (plain.bottom - plain.top), 2);
  EXPECT_EQ(moved.left, doubled.left);
  EXPECT_EQ(moved.top, doubled.top + 50);
  // Right aligned in the game font: ends just before x = 195.
  EXPECT_NEAR(right.right, 194, 2);
  EXPECT_GT(right.left, 140);
  EXPECT_LT(right.left, 185);
}

TEST(ActionDrawPixels, SnapshotSavesTheScreenByExtension) {
  Game g("snapshot");
  g.Room()["color"] = 0x00FFFF;  // yellow
  g.SetCapture(
      "action_snapshot(\"snap.png\"); action_snapshot(\"snap.bmp\"); screen_save(\"out.png\"); game_end();");
  const TBitmap32 out = g.Run();
  TBitmap32 png, bmp;
  ASSERT_TRUE(png.LoadFromImageFile((g.Dir() / "snap.png").string()));
  ASSERT_TRUE(bmp.LoadFromImageFile((g.Dir() / "snap.bmp").string()));
  EXPECT_EQ(zr::testing::FileStart(g.Dir() / "snap.bmp", 2), "BM");
  ASSERT_EQ(png.s_w, 64);
  ASSERT_EQ(png.s_h, 64);
  EXPECT_EQ(png.GetPixel(5, 5), 0xFFFFFF00u);  // opaque
  EXPECT_EQ(png.s_data, out.s_data);
  EXPECT_EQ(bmp.s_w, 64);
  EXPECT_EQ(Rgb(bmp.GetPixel(60, 60)), 0xFFFF00u);
}

TEST(ActionDrawPixels, EmptySnapshotNameIsReported) {
  Game g("snapempty");
  g.SetCapture("action_snapshot(\"\"); screen_save(\"out.png\"); game_end();");
  std::string log;
  g.Run(&log);
  EXPECT_NE(log.find("Trying to save screen to empty image file name."), std::string::npos) << log;
}

TEST(ActionDrawPixels, ReplacingSpritesAndBackgroundsFromFiles) {
  Game g("replace");
  // 8 x 4: green on the left, blue on the right; two frames of 4 x 4.
  TBitmap32 strip(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) strip.SetPixel(x, y, x < 4 ? 0xFF00FF00u : 0xFF0000FFu);
  g.PutImage("strip.png", strip);
  g.PutImage("back.png", Solid(4, 4, 0xFFFF00FFu));  // magenta
  const int kept = g.AddSprite("kept", {Solid(4, 4, 0xFFFF0000u)}, 1, 1);
  const int lost = g.AddSprite("lost", {Solid(4, 4, 0xFFFF0000u)}, 0, 0);
  const int b = g.AddBackground("b", Solid(4, 4, 0xFFFF0000u));
  g.Room()["backgrounds"] = Json::array({Json{{"visible", true}, {"index", b}, {"x", 40}, {"y", 40}, {"htiled", false},
                                              {"vtiled", false}}});
  // The create event replaces: the sprite from the strip, the second sprite
  // from a file that is not there, the background from its image, and asks
  // for a resource that does not exist.
  const Json create = Json::array({
      Fn("action_replace_sprite", {std::to_string(kept), "strip.png", "2"}, false, {0, 1, 0}),
      Fn("action_replace_sprite", {std::to_string(lost), "missing.png", "1"}, false, {0, 1, 0}),
      Fn("action_replace_background", {std::to_string(b), "back.png"}, false, {0, 1}),
      Fn("action_replace_background", {"99", "back.png"}, false, {0, 1}),
  });
  const int rep = g.AddObject("replacer", -1, 10, {{"create", create}});
  g.Place(rep, 0, 0);
  // Instances showing the sprites, frame 0 and frame 1.
  const Json still = Json::array({testing::CodeAction("image_speed = 0;")});
  const int ok = g.AddObject("shows_kept", kept, 0, {{"create", still}});
  g.Place(ok, 10, 10);
  const int gone = g.AddObject("shows_lost", lost, 0, {{"create", still}});
  g.Place(gone, 30, 10);
  const int second = g.AddObject("shows_frame1", kept, 0, {{"create", Json::array({testing::CodeAction("image_speed = 0; image_index = 1;")})}});
  g.Place(second, 10, 30);
  std::string log;
  const TBitmap32 bm = g.Run(&log);
  EXPECT_NE(log.find("File does not exist."), std::string::npos) << log;
  EXPECT_NE(log.find("Trying to replace non-existing resource."), std::string::npos) << log;
  ExpectSpots(bm, 0, 0,
              {// frame 0 of the strip, at the old origin (1, 1)
               {9, 9, 0x00FF00}, {12, 12, 0x00FF00}, {13, 10, kBlack}, {8, 10, kBlack},
               // frame 1
               {9, 29, 0x0000FF}, {12, 32, 0x0000FF},
               // the sprite replaced from a missing file is empty: nothing drawn
               {30, 10, kBlack}, {33, 13, kBlack},
               // the background layer shows the new image
               {41, 41, 0xFF00FF}, {43, 43, 0xFF00FF}},
              "replaced");
}

TEST(ActionDrawPixels, FullScreenAndCursorActions) {
  Game g("window");
  const int spr = g.AddSprite("cur", {Solid(2, 2, 0xFFFFFFFFu)}, 0, 0);
  // Each check paints its own square: green when it holds, red when not.
  const std::string s = std::to_string(spr);
  const Json create = Json::array({
      Fn("action_fullscreen", {"2"}), testing::CodeAction("f1 = window_get_fullscreen();"),
      Fn("action_fullscreen", {"0"}), testing::CodeAction("f2 = window_get_fullscreen();"),
      Fn("action_fullscreen", {"0"}), testing::CodeAction("f3 = window_get_fullscreen();"),
      Fn("action_fullscreen", {"1"}), testing::CodeAction("f4 = window_get_fullscreen();"),
      Fn("action_fullscreen", {"1"}), testing::CodeAction("f5 = window_get_fullscreen();"),
      Fn("action_set_cursor", {s, "0"}), testing::CodeAction("c1 = cursor_sprite == " + s + " && window_get_cursor() == cr_none;"),
      Fn("action_set_cursor", {"-1", "1"}), testing::CodeAction("c2 = cursor_sprite == -1 && window_get_cursor() == cr_default;"),
  });
  const char* checks[] = {"f1", "!f2", "f3", "!f4", "!f5", "c1", "c2"};
  std::string code;
  for (int i = 0; i < 7; ++i)
    code += std::string("draw_set_color(c_red); if (") + checks[i] + ") draw_set_color(c_lime); draw_rectangle(" +
            std::to_string(i * 8) + ", 0, " + std::to_string(i * 8 + 5) + ", 5, false);";
  const Json draw = Json::array({testing::CodeAction(code)});
  g.Place(g.AddObject("checker", -1, 0, {{"create", create}, {"draw", draw}}), 0, 0);
  const TBitmap32 bm = g.Run();
  const char* what[] = {"mode 2 goes full screen", "another mode toggles back", "and toggles again",
                        "mode 1 goes windowed", "mode 1 stays windowed", "cursor sprite set, system cursor hidden",
                        "cursor cleared, system cursor shown"};
  for (int i = 0; i < 7; ++i) ExpectSpots(bm, i * 8, 0, {{2, 2, 0x00FF00}}, what[i]);
}

}  // namespace
}  // namespace zr
