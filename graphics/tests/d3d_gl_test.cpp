// 3D pictures drawn by the OpenGL device, headless, read back: lights, fog,
// texture repeat, hidden surfaces, the two 2D projections of 3D mode and
// models through their files. Pixels well inside a shape are compared
// exactly (or to the rounding of the lighting), edges are left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "test_util.h"

using namespace zr;
using namespace zr::testing;
using platform::Matrix;
using platform::TransformKind;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
                   kBlack = 0xFF000000u;

int R(uint32_t c) { return int((c >> 16) & 255); }
int G(uint32_t c) { return int((c >> 8) & 255); }
int B(uint32_t c) { return int(c & 255); }

class Pixels3D : public GLPixelTest {
 protected:
  void TearDown() override {
    for (int i = 0; i < 8; ++i) GR_3D_Light_Enable(i, false);
    GR_Device()->SetAmbient(0);
    GR_Device()->SetZWriteEnable(true);
    Model_Clear_Table();
    ResetGraphicsState();
  }

  static uint32_t At(const int p[2]) { return Pixel(p[0], p[1]); }

  // The pixel a point of the world lands on through the device's matrices
  // and the 640 x 480 viewport.
  static void Project(double x, double y, double z, int out[2]) {
    const Matrix& w = GR_Device()->GetTransform(TransformKind::World);
    const Matrix& v = GR_Device()->GetTransform(TransformKind::View);
    const Matrix& p = GR_Device()->GetTransform(TransformKind::Projection);
    double a[4] = {x, y, z, 1};
    for (const Matrix* m : {&w, &v, &p}) {
      double b[4];
      for (int c = 0; c < 4; ++c) b[c] = a[0] * m->m[0][c] + a[1] * m->m[1][c] + a[2] * m->m[2][c] + a[3] * m->m[3][c];
      std::copy(b, b + 4, a);
    }
    out[0] = int(std::lround((a[0] / a[3] + 1) / 2 * 640));
    out[1] = int(std::lround((1 - a[1] / a[3]) / 2 * 480));
  }

  static void Camera(double fx, double fy, double fz, double tx, double ty, double tz, double ux, double uy,
                     double uz, double angle = 60) {
    const double from[3] = {fx, fy, fz}, to[3] = {tx, ty, tz}, up[3] = {ux, uy, uz};
    GR_3D_Set_Projection_Ext(from, to, up, angle, 640.0 / 480, 1, 5000);
  }

  static int Texture(int w, int h, std::initializer_list<uint32_t> px) {
    std::vector<uint32_t> v(px);
    return GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(v.data()));
  }
};

}  // namespace

TEST_F(Pixels3D, ALitBlockIsBrighterOnTheSideFacingTheLight) {
  GR_3D_Start();
  Draw_Clear(0, 1);
  Camera(-300, -200, 150, 0, 0, 0, 0, 0, 1);
  Draw_Set_Color(0xFFFFFF);
  GR_D3D_Set_Lighting(true);
  GR_3D_Light_Define_Ambient(0x404040);
  GR_3D_Light_Define_Direction(0, 1, 0, 0, 0x808080);  // shining along +x
  GR_3D_Light_Enable(0, true);
  GR_3D_Draw_Block(-50, -50, -50, 50, 50, 50, -1, 1, 1);
  int lit[2], side[2], top[2];
  Project(-50, 0, 0, lit);   // faces -x: towards the light
  Project(0, -50, 0, side);  // faces -y: across it
  Project(0, 0, 50, top);
  // 0.25 ambient + 0.5 of the light where it falls straight on; the ambient
  // alone where it grazes.
  for (const int* p : {lit, side, top}) ASSERT_TRUE(p[0] > 0 && p[0] < 640 && p[1] > 0 && p[1] < 480);
  EXPECT_NEAR(R(At(lit)), 191, 1);
  EXPECT_NEAR(R(At(lit)), B(At(lit)), 1);
  EXPECT_NEAR(R(At(side)), 64, 1);
  EXPECT_NEAR(R(At(top)), 64, 1);

  // A point light lights by distance, and nothing beyond its range. Lights
  // are worked out at the vertices, so the floor is made of small tiles.
  Draw_Clear(0, 1);
  GR_3D_Light_Enable(0, false);
  GR_3D_Light_Define_Ambient(0);
  GR_3D_Light_Define_Point(1, 0, 0, 50, 300, 0xFFFFFF);
  GR_3D_Light_Enable(1, true);
  Camera(0, 0, 900, 0, 0, 0, 0, 1, 0);
  for (int x = -400; x < 400; x += 10)
    for (int y = -100; y < 100; y += 10) GR_3D_Draw_Floor(x, y, 0, x + 10, y + 10, 0, -1, 1, 1);
  int under[2], near[2], beyond[2];
  Project(0, 0, 0, under);
  Project(250, 0, 0, near);
  Project(350, 0, 0, beyond);
  // 1 / (1 + 4/300 * d), times the cosine of the angle of incidence.
  EXPECT_NEAR(R(At(under)), 153, 4);
  EXPECT_NEAR(R(At(near)), 11, 3);
  EXPECT_EQ(At(beyond), kBlack);
}

TEST_F(Pixels3D, AFoggedFloorFadesToTheFogColour) {
  GR_3D_Start();
  Draw_Clear(0, 1);
  Camera(0, 0, 20, 1000, 0, 0, 0, 0, 1);
  GR_D3D_Set_Fog(true, 0xFF0000, 100, 1000);  // blue, from 100 to 1000 away
  Draw_Set_Color(0x0000FF);                   // a red floor
  GR_3D_Draw_Floor(-100, -3000, 0, 5000, 3000, 0, -1, 1, 1);
  int p[2];
  Project(60, 0, 0, p);  // nearer than the fog's start
  EXPECT_EQ(Pixel(p[0], p[1]), kRed);
  Project(550, 0, 0, p);  // half way into the fog
  EXPECT_NEAR(R(Pixel(p[0], p[1])), 127, 3);
  EXPECT_NEAR(B(Pixel(p[0], p[1])), 128, 3);
  EXPECT_EQ(G(Pixel(p[0], p[1])), 0);
  Project(1500, 0, 0, p);  // past its end
  EXPECT_EQ(Pixel(p[0], p[1]), kBlue);
  // In between, the floor goes over to the fog steadily towards the horizon.
  int from[2], to[2];
  Project(60, 0, 0, from);
  Project(1500, 0, 0, to);
  int last = -1;
  for (int y = from[1]; y >= to[1]; --y) {
    const int b = B(Pixel(from[0], y));
    EXPECT_GE(b, last) << y;
    last = b;
  }
}

TEST_F(Pixels3D, AWallRepeatsItsTexture) {
  const int t = Texture(2, 1, {kRed, kGreen});
  GR_3D_Start();
  Draw_Clear(0, 1);
  Camera(0, -400, 0, 0, 0, 0, 0, 0, 1);
  Draw_Set_Color(0xFFFFFF);
  GR_3D_Draw_Wall(-150, 0, -50, 150, 0, 50, t, 3, 1);
  // Three copies across the wall: six bands, red and green by turns.
  for (int k = 0; k < 6; ++k) {
    int p[2];
    Project(-150 + 25 + 50 * k, 0, 0, p);
    EXPECT_EQ(At(p), k % 2 == 0 ? kRed : kGreen) << k;
  }
  EXPECT_FALSE(GR_States().texture_repeat);
  // The same quad as a primitive with repeat off clamps: past the first
  // copy it keeps the last texel's colour.
  Draw_Clear(0, 1);
  GR_3D_Primitive_Begin(6, t);
  GR_3D_Vertex(-150, 0, -50, 0, 0, 0, 0, 0, GR_3D_Draw_Colour());
  GR_3D_Vertex(150, 0, -50, 0, 0, 0, 3, 0, GR_3D_Draw_Colour());
  GR_3D_Vertex(150, 0, 50, 0, 0, 0, 3, 1, GR_3D_Draw_Colour());
  GR_3D_Vertex(-150, 0, 50, 0, 0, 0, 0, 1, GR_3D_Draw_Colour());
  GR_3D_Primitive_End();
  for (int k = 0; k < 6; ++k) {
    int p[2];
    Project(-150 + 25 + 50 * k, 0, 0, p);
    EXPECT_EQ(At(p), k == 0 ? kRed : kGreen) << k;
  }
  GR_Texture_Free(t);
}

TEST_F(Pixels3D, DepthDecidesWhichShapeIsSeen) {
  GR_3D_Start();
  GR_D3D_Set_View(0, 0, 640, 480, 0);  // the perspective 2D view: the eye at z = -640
  for (bool near_first : {true, false}) {
    Draw_Clear(0, 1);
    auto near = [] {
      Draw_Set_Color(0x0000FF);
      GR_3D_Draw_Floor(220, 140, 0, 420, 340, 0, -1, 1, 1);
    };
    auto far = [] {
      Draw_Set_Color(0x00FF00);
      GR_3D_Draw_Floor(120, 40, 200, 520, 440, 200, -1, 1, 1);
    };
    if (near_first) {
      near();
      far();
    } else {
      far();
      near();
    }
    EXPECT_EQ(Pixel(320, 240), kRed) << near_first;
    EXPECT_EQ(Pixel(180, 240), kGreen) << near_first;  // only the far one, seen smaller
  }
  // Without hidden-surface removal the last one drawn is seen.
  GR_D3D_Set_Hidden(false);
  Draw_Clear(0, 1);
  Draw_Set_Color(0x0000FF);
  GR_3D_Draw_Floor(220, 140, 0, 420, 340, 0, -1, 1, 1);
  Draw_Set_Color(0x00FF00);
  GR_3D_Draw_Floor(120, 40, 200, 520, 440, 200, -1, 1, 1);
  EXPECT_EQ(Pixel(320, 240), kGreen);
  GR_D3D_Set_Hidden(true);

  // 2D drawing takes the 2D depth as z.
  Draw_Clear(0, 1);
  GR_Set_2D_Depth(0);
  Draw_Rectangle(300, 220, 340, 260, kRed, kRed, kRed, kRed, false);
  GR_Set_2D_Depth(100);
  Draw_Rectangle(280, 200, 360, 280, kGreen, kGreen, kGreen, kGreen, false);
  EXPECT_EQ(Pixel(320, 240), kRed);

  // Texels with alpha 0 write no depth: what is behind them shows.
  Draw_Clear(0, 1);
  const int clear = Texture(1, 1, {0x00FFFFFFu});
  Draw_Set_Color(0xFFFFFF);
  GR_3D_Draw_Floor(220, 140, 0, 420, 340, 0, clear, 1, 1);
  Draw_Set_Color(0x00FF00);
  GR_3D_Draw_Floor(220, 140, 200, 420, 340, 200, -1, 1, 1);
  EXPECT_EQ(Pixel(320, 240), kGreen);
  GR_Texture_Free(clear);

  // A surface drawn into has a depth buffer of its own.
  const int s = Surface_Create(64, 64);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(Surface_Set_Target(s));
  Draw_Clear(0, 1);
  Draw_Set_Color(0x0000FF);
  GR_3D_Draw_Floor(16, 16, 0, 48, 48, 0, -1, 1, 1);
  Draw_Set_Color(0x00FF00);
  GR_3D_Draw_Floor(0, 0, 20, 64, 64, 20, -1, 1, 1);
  TBitmap32 bm;
  ASSERT_TRUE(Surface_Read(s, 0, 0, 64, 64, bm));
  EXPECT_EQ(bm.GetPixel(32, 32), kRed);
  EXPECT_EQ(bm.GetPixel(12, 32), kGreen);
  Surface_Reset_Target();
  Surface_Free(s);
}

TEST_F(Pixels3D, ThePerspectiveViewShowsDepthZeroAsTheOrthographicOneDoes) {
  GR_3D_Start();
  GR_D3D_Set_View(0, 0, 640, 480, 0);
  Draw_Clear(0, 1);
  // At depth 0 a rectangle is where 2D drawing puts it, the same way up.
  GR_Set_2D_Depth(0);
  Draw_Rectangle(10, 10, 50, 30, kWhite, kWhite, kWhite, kWhite, false);
  EXPECT_EQ(Pixel(12, 12), kWhite);
  EXPECT_EQ(Pixel(48, 28), kWhite);
  EXPECT_EQ(Pixel(8, 12), kBlack);
  EXPECT_EQ(Pixel(12, 33), kBlack);
  // 640 deeper, twice as far from the eye: half the size, towards the centre.
  GR_Set_2D_Depth(640);
  Draw_Rectangle(0, 0, 100, 100, kGreen, kGreen, kGreen, kGreen, false);
  EXPECT_EQ(Pixel(185, 145), kGreen);  // the centre (50, 50) at (185, 145)
  EXPECT_EQ(Pixel(165, 125), kGreen);
  EXPECT_EQ(Pixel(150, 110), kBlack);
  EXPECT_EQ(Pixel(60, 60), kBlack);
  // Orthographic: depth changes nothing on the screen.
  GR_3D_Set_Perspective(false);
  GR_D3D_Set_View(0, 0, 640, 480, 0);
  Draw_Clear(0, 1);
  Draw_Rectangle(0, 0, 100, 100, kGreen, kGreen, kGreen, kGreen, false);
  EXPECT_EQ(Pixel(60, 60), kGreen);
  EXPECT_EQ(Pixel(2, 98), kGreen);
  EXPECT_EQ(Pixel(150, 110), kBlack);
  // The same through the projection functions.
  GR_3D_Set_Projection_Perspective(0, 0, 640, 480, 0);
  Draw_Clear(0, 1);
  Draw_Rectangle(0, 0, 100, 100, kGreen, kGreen, kGreen, kGreen, false);
  EXPECT_EQ(Pixel(185, 145), kGreen);
  EXPECT_EQ(Pixel(60, 60), kBlack);
  GR_3D_Set_Projection_Ortho(0, 0, 640, 480, 0);
  Draw_Clear(0, 1);
  Draw_Rectangle(0, 0, 100, 100, kGreen, kGreen, kGreen, kGreen, false);
  EXPECT_EQ(Pixel(60, 60), kGreen);
}

TEST_F(Pixels3D, CullingAndFlatShading) {
  GR_3D_Start();
  GR_D3D_Set_View(0, 0, 640, 480, 0);
  Draw_Set_Color(0xFFFFFF);
  // A floor goes round its corners counter-clockwise on the screen; the
  // same floor given right to left goes clockwise.
  // (Vertices in the drawing colour have its lowest bit clear: white is
  // 0xFFFFFE.)
  const uint32_t white = kWhite & ~1u;
  GR_D3D_Set_Culling(true);
  GR_3D_Draw_Floor(100, 100, 0, 200, 200, 0, -1, 1, 1);
  GR_3D_Draw_Floor(400, 100, 0, 300, 200, 0, -1, 1, 1);
  EXPECT_EQ(Pixel(150, 150), kBlack);
  EXPECT_EQ(Pixel(350, 150), white);
  GR_D3D_Set_Culling(false);
  GR_3D_Draw_Floor(100, 100, 0, 200, 200, 0, -1, 1, 1);
  EXPECT_EQ(Pixel(150, 150), white);
  // Flat shading colours a triangle by its first vertex.
  Draw_Clear(0, 1);
  auto triangle = [] {
    GR_3D_Primitive_Begin(4, -1);
    GR_3D_Vertex(100, 300, 0, 0, 0, 0, 0, 0, GR_3D_Own_Colour(0x0000FF, 1));
    GR_3D_Vertex(300, 300, 0, 0, 0, 0, 0, 0, GR_3D_Own_Colour(0x00FF00, 1));
    GR_3D_Vertex(100, 460, 0, 0, 0, 0, 0, 0, GR_3D_Own_Colour(0xFF0000, 1));
    GR_3D_Primitive_End();
  };
  GR_D3D_Set_Shading(false);
  triangle();
  // (A colour given with a vertex keeps its marker in the lowest bit.)
  EXPECT_EQ(Pixel(150, 350), kRed | 1);
  EXPECT_EQ(Pixel(120, 420), kRed | 1);
  GR_D3D_Set_Shading(true);
  triangle();
  const uint32_t smooth = Pixel(150, 350);
  EXPECT_GT(G(smooth), 40);
  EXPECT_GT(B(smooth), 40);
}

TEST_F(Pixels3D, AModelSavedAndLoadedDrawsTheSamePicture) {
  const int t = Texture(2, 2, {kRed, kGreen, kBlue, kWhite});
  auto build = [](C3D_Model& m) {
    m.AddEntry(10, {-60, -60, -60, 60, 60, 0, 2, 2});
    m.AddEntry(11, {-40, -40, 0, 40, 40, 80, 1, 1, 1, 12});
    m.AddEntry(0, {6});
    m.AddEntry(9, {100, 100, 0, 0, 0, 1, 0, 0, 0x00FFFF, 1});
    m.AddEntry(9, {160, 100, 0, 0, 0, 1, 1, 0, 0x00FFFF, 1});
    m.AddEntry(9, {160, 160, 0, 0, 0, 1, 1, 1, 0xFF00FF, 0.5});
    m.AddEntry(9, {100, 160, 0, 0, 0, 1, 0, 1, 0xFF00FF, 0.5});
    m.AddEntry(1, {});
  };
  GR_3D_Start();
  // A model draws with the repeat setting of the moment (the shapes switch
  // it on only while they draw at once): on, for the comparison below.
  GR_D3D_Set_Texture_Repeat(true);
  GR_D3D_Set_Lighting(true);
  GR_3D_Light_Define_Ambient(0x303030);
  GR_3D_Light_Define_Direction(2, -1, 2, -3, 0xC0C0C0);
  GR_3D_Light_Enable(2, true);
  auto picture = [&](const std::function<void()>& draw) {
    Draw_Clear(0x202020, 1);
    Camera(-250, -300, 260, 0, 0, 0, 0, 0, 1);
    draw();
    TBitmap32 bm;
    EXPECT_TRUE(GR_D3D_Capture(0, 0, 640, 480, bm));
    return bm;
  };
  Draw_Set_Color(0xC0FFC0);
  const int built = Model_Create();
  build(*Model_Get(built));
  const TBitmap32 first = picture([&] { Model_Get(built)->Draw(10, 20, 0, t); });

  const auto file = std::filesystem::temp_directory_path() / ("zr_d3d_model_" + std::to_string(::getpid()));
  ASSERT_TRUE(Model_Get(built)->SaveToFile(file.string()));
  const int loaded = Model_Create();
  ASSERT_TRUE(Model_Get(loaded)->LoadFromFile(file.string()));
  std::filesystem::remove(file);
  EXPECT_EQ(Model_Get(loaded)->Entries(), Model_Get(built)->Entries());
  const TBitmap32 second = picture([&] { Model_Get(loaded)->Draw(10, 20, 0, t); });
  EXPECT_EQ(first.s_data, second.s_data);

  // The same commands drawn at once, moved by hand: the same picture but
  // for pixels on the edges.
  const TBitmap32 direct = picture([&] {
    GR_3D_Transform_Set(Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}}});
    GR_3D_Draw_Block(-60, -60, -60, 60, 60, 0, t, 2, 2);
    GR_3D_Draw_Cylinder(-40, -40, 0, 40, 40, 80, t, 1, 1, true, 12);
    GR_3D_Primitive_Begin(6, t);
    GR_3D_Vertex(100, 100, 0, 0, 0, 1, 0, 0, GR_3D_Own_Colour(0x00FFFF, 1));
    GR_3D_Vertex(160, 100, 0, 0, 0, 1, 1, 0, GR_3D_Own_Colour(0x00FFFF, 1));
    GR_3D_Vertex(160, 160, 0, 0, 0, 1, 1, 1, GR_3D_Own_Colour(0xFF00FF, 0.5));
    GR_3D_Vertex(100, 160, 0, 0, 0, 1, 0, 1, GR_3D_Own_Colour(0xFF00FF, 0.5));
    GR_3D_Primitive_End();
    GR_3D_Transform_Set(Matrix::Identity());
  });
  size_t differ = 0, lit = 0;
  for (size_t i = 0; i < first.s_data.size(); ++i) {
    differ += first.s_data[i] != direct.s_data[i];
    lit += first.s_data[i] != 0xFF202020u;
  }
  EXPECT_GT(lit, 10000u);
  EXPECT_LT(differ, lit / 100);
  GR_Texture_Free(t);
}
