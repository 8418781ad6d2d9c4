/*
 * Tests the graphics built-in routines by calling them by name and checking what the recording
 * device `rec_` captured, or what the state getters report. `Builtins` fills one name-to-routine
 * map the first time it is used. `Call` wraps the arguments as real values and runs the routine.
 * `Points` reduces a recorded draw to its vertex positions. The cases cover offsets on far edges,
 * circle precision, colour and alpha maths, blend state, texture padding, tiled drawing bounds,
 * surfaces, region, view and window rules, mouse mapping and display reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "test_util.h"

using namespace zr;
using namespace zr::testing;
using platform::Primitive;

namespace {

// Shared by every test in this file; it stays empty until `Builtins` first runs.
std::map<std::string, TRoutine> g_builtins;

std::map<std::string, TRoutine>& Builtins() {
  // The map is filled only while empty, so `InstallGraphicsFunctions` runs once. A name given
  // twice keeps the later routine.
  if (g_builtins.empty())
    InstallGraphicsFunctions([](std::string_view n, TRoutine r) { g_builtins[std::string(n)] = r; });
  return g_builtins;
}

// The arguments go into a fixed array of 16, so a call must pass at most 16 values.
RValue Call(const std::string& name, std::initializer_list<double> args) {
  RValue a[16];
  int i = 0;
  for (double v : args) a[i++] = RValue::Real(v);
  RValue r;
  auto it = Builtins().find(name);
  // An unknown name records a test failure, skips the call and returns a default `RValue`.
  EXPECT_NE(it, Builtins().end()) << name;
  // The routine gets null for its first two parameters, then the argument count, the result slot
  // and the arguments.
  if (it != Builtins().end()) it->second(nullptr, nullptr, i, r, a);
  return r;
}

struct XY {
  float x, y;
};
// Keeps only x and y of each recorded vertex, dropping colour and texture coordinates.
std::vector<XY> Points(const platform::RecordingDevice::Draw& d) {
  std::vector<XY> v;
  for (const auto& p : d.vertices) v.push_back({p.x, p.y});
  return v;
}

class Drawing : public RecordingTest {};

}  // namespace

// Corners given in reverse are put in order. Whole-number far edges of an outline gain 0.01, so
// (10, 10, 0, 0) spans 0..10.01. Four lines need five vertices, the last back at (0, 0).
TEST_F(Drawing, RectangleOutlineGetsTheOffsetOnWholeFarEdges) {
  Call("draw_rectangle", {10, 10, 0, 0, 1});  // corners given in reverse
  ASSERT_EQ(rec_->draws.size(), 1u);
  const auto& d = rec_->draws[0];
  EXPECT_EQ(d.kind, Primitive::LineStrip);
  EXPECT_EQ(d.count, 4);
  const std::vector<XY> expect = {{0, 0}, {10.01f, 0}, {10.01f, 10.01f}, {0, 10.01f}, {0, 0}};
  const auto got = Points(d);
  ASSERT_EQ(got.size(), expect.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].x, expect[i].x) << i;
    EXPECT_FLOAT_EQ(got[i].y, expect[i].y) << i;
  }
  // A fractional far edge is left alone; the filled form is a fan of two.
  Call("draw_rectangle", {0, 0, 4.5, 3.25, 0});
  // Vertex 2 of the fan is the far corner, (4.5, 3.25), with no offset added.
  EXPECT_EQ(rec_->draws[1].kind, Primitive::TriangleFan);
  EXPECT_FLOAT_EQ(rec_->draws[1].vertices[2].x, 4.5f);
  EXPECT_FLOAT_EQ(rec_->draws[1].vertices[2].y, 3.25f);
}

TEST_F(Drawing, PointsLinesAndOffsets) {
  Call("draw_point", {3, 4});
  Call("draw_point_color", {3, 4, 255});
  Call("draw_line", {1, 2, 3, 4});
  // Only four draws follow from five calls, because the zero-length wide line records nothing.
  Call("draw_line_width", {5, 5, 5, 5, 3});  // zero length: nothing
  Call("draw_line_width", {0, 0, 10, 0, 4});
  ASSERT_EQ(rec_->draws.size(), 4u);
  EXPECT_FLOAT_EQ(rec_->draws[0].vertices[0].x, 3.0f);
  // `draw_point` keeps x at 3, while `draw_point_color` records 3.01.
  EXPECT_FLOAT_EQ(rec_->draws[1].vertices[0].x, 3.01f);
  // Colour 255 is 0x0000FF in blue-green-red order, which is red in ARGB.
  EXPECT_EQ(rec_->draws[1].vertices[0].color, 0xFFFF0000u);  // red, with the draw alpha
  EXPECT_FLOAT_EQ(rec_->draws[2].vertices[1].y, 4.01f);
  const auto wide = Points(rec_->draws[3]);
  // Width 4 gives oy = 2, so the first corner is at y = 2 and the third at y = -2.
  EXPECT_FLOAT_EQ(wide[0].y, 2.0f);  // (x1 - ox, y1 + oy) with oy = w/2
  EXPECT_FLOAT_EQ(wide[2].y, -2.0f);
}

TEST_F(Drawing, CirclePrecisionAndEllipseVertices) {
  // The pairs fit rounding down to a multiple of 4 and keeping the result within 4..64: 30 gives
  // 28, 2 gives 4, 100 gives 64.
  const std::pair<double, int> cases[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}};
  for (auto [in, out] : cases) {
    Call("draw_set_circle_precision", {in});
    EXPECT_EQ(Draw_Get_Circle_Precision(), out) << in;
  }
  Call("draw_set_circle_precision", {8});
  Call("draw_circle", {50, 50, 10, 0});
  Call("draw_circle", {50, 50, 10, 1});
  Call("draw_roundrect", {0, 0, 40, 20, 0});
  ASSERT_EQ(rec_->draws.size(), 3u);
  // Precision 8 gives 8 triangles over 10 vertices: the centre, 8 rim points and the first rim
  // point again.
  EXPECT_EQ(rec_->draws[0].count, 8);
  EXPECT_EQ(rec_->draws[0].vertices.size(), 10u);
  // Rim point 0 lies at angle 0, at 50 + 10 = 60.
  EXPECT_FLOAT_EQ(rec_->draws[0].vertices[1].x, 60.0f);  // rim point 0 at angle 0
  // The outline starts at the rim point before the last and closes the loop.
  EXPECT_EQ(rec_->draws[1].kind, Primitive::LineStrip);
  EXPECT_EQ(rec_->draws[1].count, 8);
  EXPECT_FLOAT_EQ(rec_->draws[1].vertices[0].x, rec_->draws[0].vertices[8].x);
  EXPECT_FLOAT_EQ(rec_->draws[1].vertices[0].y, rec_->draws[0].vertices[8].y);
  // The round rectangle records 12 primitives over 14 vertices.
  EXPECT_EQ(rec_->draws[2].count, 8 + 4);
  EXPECT_EQ(rec_->draws[2].vertices.size(), 8u + 6u);
}

TEST_F(Drawing, ColourAndAlphaFunctions) {
  // `make_color_rgb` does not clamp, so 300 passes through. Red is the low byte: 300 & 255 = 44.
  EXPECT_EQ(Call("make_color_rgb", {300, 0, 0}).val, 300);
  EXPECT_EQ(Call("color_get_red", {300}).val, 44);
  // Blue is the third byte of a blue-green-red value, here 0x12.
  EXPECT_EQ(Call("color_get_blue", {0x123456}).val, 0x12);
  EXPECT_EQ(Call("make_color_hsv", {0, 0, 255}).val, 0xFFFFFF);
  EXPECT_EQ(Call("make_color_hsv", {0, 255, 255}).val, 255);  // pure red
  // Pure green has hue 255 / 3 = 85.
  EXPECT_EQ(Call("color_get_hue", {0x00FF00}).val, 85);
  // Half of 255 is 127.5, which comes out as 0x80 per channel.
  EXPECT_EQ(Call("merge_color", {0, 0xFFFFFF, 0.5}).val, 0x808080);
  // Alpha is clamped to 0..1: 2 reads back 1 and -1 reads back 0.
  Call("draw_set_alpha", {2});
  EXPECT_EQ(Call("draw_get_alpha", {}).val, 1);
  Call("draw_set_alpha", {-1});
  EXPECT_EQ(Call("draw_get_alpha", {}).val, 0);
  Call("draw_set_alpha", {0.5});
  Call("draw_set_color", {0x0000FF});
  EXPECT_EQ(Call("draw_get_color", {}).val, 0x0000FF);
  // Alpha 0.5 becomes 0x80, and the blue-green-red value 0x0000FF becomes red, 0xFF0000, in ARGB.
  EXPECT_EQ(Draw_Color_ARGB(), 0x80FF0000u);
  // Unknown blend modes act as the normal one.
  Call("draw_set_blend_mode", {1});
  Call("draw_set_blend_mode", {7});
  // After mode 1 and then the unknown mode 7, the factors are those of normal blending.
  EXPECT_EQ(GR_States().src, platform::Blend::SrcAlpha);
  EXPECT_EQ(GR_States().dest, platform::Blend::InvSrcAlpha);
}

TEST_F(Drawing, HealthbarColours) {
  const int64_t minc = 0x0000FF, maxc = 0x00FF00;
  struct Case {
    double amount;
    int64_t colour;
  } cases[] = {{150, maxc}, {50, Merge_Color(minc, maxc, 0.5)}, {0, minc}};
  for (const auto& c : cases) {
    // `Forget` clears earlier draws, so each case's bar is `draws[0]`.
    rec_->Forget();
    Call("draw_healthbar", {0, 0, 100, 10, c.amount, 0, double(minc), double(maxc), 0, 0, 0});
    ASSERT_EQ(rec_->draws.size(), 1u);
    EXPECT_EQ(rec_->draws[0].vertices[0].color, ColorToARGB(c.colour, 1)) << c.amount;
    const float right = rec_->draws[0].vertices[1].x;
    // The fill's right edge is the amount, capped at 100, plus the 0.01 far-edge offset: 50 gives
    // 50.01.
    EXPECT_FLOAT_EQ(right, float(std::min(c.amount, 100.0) + 0.01));
  }
}

TEST_F(Drawing, FreePrimitivesHoldAtMost1001Vertices) {
  Call("draw_primitive_begin", {2});
  // Of 1002 vertices only 1001 are kept.
  for (int i = 0; i < 1002; ++i) Call("draw_vertex", {double(i), 0});
  EXPECT_EQ(Draw_Primitive_Count(), 1001);
  Call("draw_primitive_end", {});
  ASSERT_EQ(rec_->draws.size(), 1u);
  EXPECT_EQ(rec_->draws[0].kind, Primitive::LineList);
  // Kind 2 records a line list; 1001 vertices make 500 lines, and the odd vertex is unused.
  EXPECT_EQ(rec_->draws[0].count, 500);
  EXPECT_FLOAT_EQ(rec_->draws[0].vertices[0].x, 0.0f);  // no offsets
  // A kind outside 1..6 draws nothing.
  Call("draw_primitive_begin", {9});
  Call("draw_vertex", {0, 0});
  Call("draw_primitive_end", {});
  EXPECT_EQ(rec_->draws.size(), 1u);
}

TEST_F(Drawing, TexturedQuadsAndPaddedTextures) {
  TBitmap32 img(100, 60, 0xFFFFFFFFu);
  const int t = GR_Texture_Create_And_Fill(100, 60, img.Bytes());
  ASSERT_GE(t, 0);
  // 100 x 60 is padded to 128 x 64, so the used fraction is 100 / 128 = 0.78125 across and 60 / 64
  // = 0.9375 down.
  EXPECT_DOUBLE_EQ(Call("texture_get_width", {double(t)}).val, 0.78125);
  EXPECT_DOUBLE_EQ(Call("texture_get_height", {double(t)}).val, 0.9375);
  // An unknown texture reports a width of 1.
  EXPECT_EQ(Call("texture_get_width", {999}).val, 1);

  GR_Texture_Draw_Simple(t, 10, 20);
  const auto& s = rec_->draws.back();
  EXPECT_EQ(s.kind, Primitive::TriangleFan);
  // The quad is shifted by -0.5: x 10 gives 9.5, and the far corner (110, 80) gives (109.5, 79.5).
  EXPECT_FLOAT_EQ(s.vertices[0].x, 9.5f);
  EXPECT_FLOAT_EQ(s.vertices[2].x, 109.5f);
  EXPECT_FLOAT_EQ(s.vertices[2].y, 79.5f);
  // u reaches only the used fraction of the padded texture.
  EXPECT_FLOAT_EQ(s.vertices[2].u, 0.78125f);
  EXPECT_FALSE(s.wrap);

  // A quarter turn counter-clockwise: the top-right corner goes above the origin.
  GR_Texture_Draw_Transformed(t, 16777215, 1, M_PI / 2, 1, 1, 0, 0, 0, 0);
  const auto& r = rec_->draws.back();
  EXPECT_NEAR(r.vertices[1].x, -0.5, 1e-5);
  // The top-right corner (100, 0) turns to (0, -100), then shifts by -0.5.
  EXPECT_NEAR(r.vertices[1].y, -99.5, 1e-5);

  // The cached repeat flag survives the quads' clamp addressing.
  GR_D3D_Set_Texture_Repeat(true);
  GR_Texture_Draw_Simple(t, 0, 0);
  // `Wrap` reports the recording device's addressing, which is clamp for this quad, while
  // `GR_States` keeps the repeat request.
  EXPECT_FALSE(rec_->Wrap());
  EXPECT_TRUE(GR_States().texture_repeat);
}

TEST_F(Drawing, TiledDrawingCoversTheRoomFromTheWrappedStart) {
  TBitmap32 img(64, 64, 0xFFFFFFFFu);
  const int t = GR_Texture_Create_And_Fill(64, 64, img.Bytes());
  struct Case {
    double x, y;
    bool h, v;
    size_t quads;
    float first_x;
  } cases[] = {{0, 0, true, true, 8, -0.5f}, {10, 0, true, true, 8, -54.5f}, {10, 5, false, false, 1, 9.5f},
               {300, 0, false, true, 0, 0}};
  for (const auto& c : cases) {
    rec_->Forget();
    // The last two arguments are the room size.
    GR_Texture_Draw_Tiled(t, c.h, c.v, 1, 16777215, 0, 0, c.x, c.y, 1, 1, 0, 0, 200, 100);
    ASSERT_EQ(rec_->draws.size(), c.quads) << c.x;
    if (c.quads) {
      EXPECT_FLOAT_EQ(rec_->draws[0].vertices[0].x, c.first_x) << c.x;
    }
  }
}

// A tiled drawing covers only what the view shows: a room of the largest
// size, or a position far away, draws the tiles of the view and no more.
TEST_F(Drawing, TiledDrawingStaysInsideTheView) {
  TBitmap32 img(64, 64, 0xFFFFFFFFu);
  const int t = GR_Texture_Create_And_Fill(64, 64, img.Bytes());
  const double huge = 2147483647;
  struct Case {
    double vx, vy, vw, vh;  // the view
    double x, y;            // where the tiles start
    size_t quads;
  } cases[] = {
      {0, 0, 200, 100, 0, 0, 4 * 2},                 // x: 0 64 128 192, y: 0 64
      {1000000, 0, 200, 100, 0, 0, 5 * 2},           // far along the room: 999936 ... 1000192
      {0, 0, 200, 100, -1e15, 3e14 + 10, 4 * 3},     // far-off starts still line up: y -54 10 74
      {0, 0, huge, huge, 0, 0, size_t(590) * 443},   // the whole huge room: clipped to 2^18 tiles, in its shape
  };
  // The region is set before the views, which the cases place inside a room of the largest size.
  GR_D3D_Set_Region(640, 480);
  for (const auto& c : cases) {
    GR_D3D_Set_View(c.vx, c.vy, c.vw, c.vh, 0);
    rec_->Forget();
    GR_Texture_Draw_Tiled(t, true, true, 1, 16777215, 0, 0, c.x, c.y, 1, 1, 0, 0, huge, huge);
    EXPECT_EQ(rec_->draws.size(), c.quads) << c.vx << " " << c.x;
  }
  // Puts the view back to the full 640 x 480 region.
  GR_D3D_Set_View(0, 0, 640, 480, 0);
}

TEST_F(Drawing, SurfacesTargetsAndCopies) {
  const int s1 = Surface_Create(1, 1);
  ASSERT_GE(s1, 0);
  const auto depth = rec_->depths.at(Surface_Get(s1)->pDepth);
  // A 1 x 1 surface gets a depth buffer of 4 x 4.
  EXPECT_EQ(depth, std::make_pair(4, 4));
  EXPECT_TRUE(Surface_Set_Target(s1));
  EXPECT_NE(rec_->target, 0u);
  EXPECT_EQ(GR_Device()->GetViewport().w, 1);
  // Freeing the target returns drawing to the back buffer first.
  Surface_Free(s1);
  EXPECT_EQ(rec_->target, 0u);
  EXPECT_EQ(GR_Device()->GetViewport().w, 640);
  EXPECT_FALSE(Surface_Exists(s1));
  // The freed surface's depth buffer is held back rather than released at once.
  EXPECT_EQ(Surface_Old_Depth_Buffer_Count(), 1);
  // After 60 steps the held depth buffer has been let go.
  for (int i = 0; i < 60; ++i) Surface_Step_Old_Depth_Buffers();
  EXPECT_EQ(Surface_Old_Depth_Buffer_Count(), 0);

  // A copy from xs = -10 lands ten columns further right and is ten narrower.
  const int src = Surface_Create(20, 1), dst = Surface_Create(40, 1);
  std::vector<uint32_t> px(20);
  // Source pixels carry the values 1..20 in their low byte, with full alpha.
  for (int i = 0; i < 20; ++i) px[size_t(i)] = 0xFF000000u | uint32_t(i + 1);
  GR_Device()->UpdateTexture(GR_Texture_Get(Surface_Get(src)->tex)->tex, 0, 0, 20, 1,
                             reinterpret_cast<const uint8_t*>(px.data()), 80);
  // With xs = -10, only source columns 0..9 exist. They land at 5 + 10 = 15 through 24.
  ASSERT_TRUE(Surface_Copy_Part(dst, 5, 0, src, -10, 0, 20, 1));
  TBitmap32 out;
  ASSERT_TRUE(Surface_Read(dst, 0, 0, 40, 1, out));
  EXPECT_EQ(out.GetPixel(14, 0), 0u);
  EXPECT_EQ(out.GetPixel(15, 0), 0xFF000001u);
  EXPECT_EQ(out.GetPixel(24, 0), 0xFF00000Au);
  EXPECT_EQ(out.GetPixel(25, 0), 0u);
  // `surface_create_ext` given two arguments returns -1, and so does `surface_get_width` for an
  // unknown surface.
  EXPECT_EQ(Call("surface_create_ext", {4, 4}).val, -1);
  EXPECT_EQ(Call("surface_get_width", {99}).val, -1);
}

TEST_F(Drawing, RegionViewAndWindowRules) {
  // A region larger than the screen is clamped to it (the virtual screen is 1920 x 1080).
  GR_D3D_Set_Region(4000, 2000);
  int w, h;
  GR_D3D_Get_Region(w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  // A view of zero size still makes a finite projection.
  GR_D3D_Set_View(0, 0, 0, 0, 0);
  const auto& p = GR_Device()->GetTransform(platform::TransformKind::Projection);
  // Both diagonal scale terms must stay finite even with a width and height of 0.
  EXPECT_TRUE(std::isfinite(p.m[0][0]) && std::isfinite(p.m[1][1]));

  RWindowState& win = WindowState();
  win.region_w = 640;
  win.region_h = 480;
  win.scale = -1;
  platform::SetClientRect({0, 0, 1000, 600});
  int x, y;
  GR_Region_Rect(x, y, w, h);
  // Scale -1 keeps the aspect ratio: 600 / 480 = 1.25 turns 640 x 480 into 800 x 600, centred at
  // (1000 - 800) / 2 = 100.
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({100, 0, 800, 600}));
  win.scale = 0;
  GR_Region_Rect(x, y, w, h);
  // Scale 0 stretches the region over the whole client area.
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 1000, 600}));
  // With scale 2 the client never gets smaller than the scaled region.
  win.region_w = 320;
  win.region_h = 240;
  win.scale = 2;
  Window_Set_Size(400, 300);
  // A 320 x 240 region at scale 2 needs 640 x 480, so the request for 400 x 300 grows to that.
  EXPECT_EQ(platform::ClientRect().w, 640);
  EXPECT_EQ(platform::ClientRect().h, 480);
  Call("window_set_cursor", {-1});
  // Cursor -1 hides the cursor.
  EXPECT_FALSE(WindowState().show_cursor);
  win.scale = 1;
}

TEST_F(Drawing, MouseThroughViews) {
  RWindowState& win = WindowState();
  win.region_w = 640;
  win.region_h = 480;
  win.scale = 1;
  platform::SetClientRect({100, 50, 640, 480});
  RViewMapping m;
  m.xview = 1000;
  m.yview = 0;
  m.wview = 320;
  m.hview = 240;
  m.xport = 0;
  m.yport = 0;
  m.wport = 640;
  m.hport = 480;
  GR_Window_Set_Mapping(0, m);
  platform::SetMousePosition(100 + 64, 50 + 32);
  int x, y;
  Views_Mouse(x, y);
  // The client starts at (100, 50) and the mouse sits at (64, 32) inside it. The port is twice the
  // view, so room x is 1000 + 64 / 2 = 1032 and y is 32 / 2 = 16.
  EXPECT_EQ(x, 1032);
  EXPECT_EQ(y, 16);
  Views_Mouse_Set(1100, 100);
  int sx, sy;
  platform::MousePosition(sx, sy);
  // Room (1100, 100) is view (100, 100), which doubles to port (200, 200) and then shifts by the
  // client origin.
  EXPECT_EQ(sx, 100 + 200);
  EXPECT_EQ(sy, 50 + 200);
  GR_Window_Remove_Mapping(0);
  Views_Mouse(x, y);
  // With no mapping, room x equals the mouse's client x, which is 200.
  EXPECT_EQ(x, 200);
}

// Without a display the mouse stays where it was in the window when the
// window is placed or moved; at the start that is the room's (0, 0).
TEST_F(Drawing, VirtualMouseStaysInTheWindowWhenItMoves) {
  RWindowState& win = WindowState();
  win.region_w = 960;
  win.region_h = 600;
  win.scale = 1;
  platform::SetClientRect({0, 0, 960, 600});
  platform::SetMousePosition(0, 0);
  platform::SetClientRect({480, 240, 960, 600});  // centred on the virtual screen
  int x, y;
  Views_Mouse(x, y);
  EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({0, 0}));
  platform::SetMousePosition(480 + 10, 240 + 20);
  platform::SetClientRect({0, 0, 960, 600});
  Views_Mouse(x, y);
  // The mouse kept its client offset of (10, 20) when the window moved back to (0, 0).
  EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({10, 20}));
}

TEST_F(Drawing, DisplayReset) {
  GR_D3D_Reset_Requested() = false;
  Call("display_reset", {16});
  // `display_reset` only sets the request flag, which the test cleared beforehand.
  EXPECT_TRUE(GR_D3D_Reset_Requested());
  EXPECT_EQ(Call("display_get_width", {}).val, 1920);
  // 1024 x 768 passes the test and 1023 x 768 does not.
  EXPECT_EQ(Call("display_test_all", {1024, 768, 60, 32}).val, 1);
  EXPECT_EQ(Call("display_test_all", {1023, 768, 60, 32}).val, 0);
}
