// Pixels drawn by the OpenGL device, read back from its targets. Runs
// headless on SDL's offscreen driver (Mesa's llvmpipe).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Background_Class.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "world/Room_Run.h"
#include "graphics/Graphics_Texture.h"
#include "test_util.h"
#include "runner/tests/allocation_counter.h"

using namespace zr;
using namespace zr::testing;


namespace {

// Expected read-back values in 0xAARRGGBB order with an opaque alpha byte. Colours passed to the
// drawing calls are in 0xBBGGRR order instead: Draw_Clear(0x0000FF) reads back as kRed, and
// 0xFF0000 as kBlue.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
                   kBlack = 0xFF000000u;

class Pixels : public GLPixelTest {
 protected:
  // Builds a w by h texture from a row-major pixel list, top row first: in the 3 x 2 case the
  // fourth value is the left pixel of the second row. The list must hold w * h values. The
  // returned id is what the tests later pass to GR_Texture_Free.
  static int Texture(int w, int h, std::initializer_list<uint32_t> px) {
    std::vector<uint32_t> v(px);
    // The vector gives contiguous storage, so each uint32_t is handed over as its four bytes in
    // memory order.
    return GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(v.data()));
  }
};

}  // namespace

TEST_F(Pixels, ClearReadsBackOpaqueWithoutDestinationAlpha) {
  Draw_Clear(0x0000FF, 0.0);  // red, alpha 0: the back buffer has no alpha
  // The opposite corner shows that the whole 640 x 480 back buffer was cleared.
  EXPECT_EQ(Pixel(0, 0), kRed);
  EXPECT_EQ(Pixel(639, 479), kRed);
  // Blending with the destination alpha reads it as 1.
  GR_D3D_Set_Blend(platform::Blend::DestAlpha, platform::Blend::Zero);
  // Arguments are the corners x1, y1, x2, y2, four vertex colours and an outline flag; false
  // fills. With DestAlpha as source factor and Zero as destination factor, the result is the
  // source times the destination alpha, so green appears only if that alpha reads as 1.
  Draw_Rectangle(0, 0, 3, 3, kGreen, kGreen, kGreen, kGreen, false);
  EXPECT_EQ(Pixel(1, 1), kGreen);
}

TEST_F(Pixels, TexelsLandOnTheirPixels) {
  const int t = Texture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kRed});
  // Drawn unscaled with its top left at (10, 20), so texel (c, r) should land on pixel (10 + c, 20
  // + r).
  GR_Texture_Draw_Simple(t, 10, 20);
  EXPECT_EQ(Pixel(10, 20), kRed);
  EXPECT_EQ(Pixel(11, 20), kGreen);
  EXPECT_EQ(Pixel(12, 20), kBlue);
  EXPECT_EQ(Pixel(10, 21), kWhite);
  EXPECT_EQ(Pixel(12, 21), kRed);
  // Untouched pixels read kBlack, so these three show that nothing spills past the 3 x 2 texels.
  EXPECT_EQ(Pixel(9, 20), kBlack);
  EXPECT_EQ(Pixel(13, 20), kBlack);
  EXPECT_EQ(Pixel(10, 22), kBlack);
  // Scaled by 2: each texel covers 2 x 2 pixels.
  GR_Texture_Draw_Transformed(t, 16777215, 1, 0, 2, 2, 100, 100, 0, 0);
  EXPECT_EQ(Pixel(100, 100), kRed);
  EXPECT_EQ(Pixel(101, 101), kRed);
  EXPECT_EQ(Pixel(102, 100), kGreen);
  EXPECT_EQ(Pixel(105, 103), kRed);
  EXPECT_EQ(Pixel(106, 100), kBlack);
  // A quarter turn counter-clockwise: the image's right runs upwards.
  const int two = Texture(2, 1, {kRed, kGreen});
  // The angle is in radians. Texel 1 sits one pixel right of the origin before the turn and lands
  // at (50, 49) after it.
  GR_Texture_Draw_Transformed(two, 16777215, 1, M_PI / 2, 1, 1, 50, 50, 0, 0);
  EXPECT_EQ(Pixel(50, 50), kRed);
  EXPECT_EQ(Pixel(50, 49), kGreen);
  EXPECT_EQ(Pixel(51, 50), kBlack);
  GR_Texture_Free(t);
  GR_Texture_Free(two);
}

TEST_F(Pixels, RectanglesAndLinesFollowThePixelCentres) {
  const uint32_t w = kWhite;
  // Both corners are included, so 0..10 covers 11 pixels per side.
  Draw_Rectangle(0, 0, 10, 10, w, w, w, w, false);  // 11 x 11 pixels
  EXPECT_EQ(Pixel(10, 10), kWhite);
  EXPECT_EQ(Pixel(11, 10), kBlack);
  EXPECT_EQ(Pixel(10, 11), kBlack);
  // With the outline flag set, the four corners and the edge midpoints are lit, while (23, 22)
  // inside and (27, 22) outside stay dark.
  Draw_Rectangle(20, 20, 26, 25, w, w, w, w, true);
  for (auto [x, y] : {std::pair{20, 20}, {26, 20}, {26, 25}, {20, 25}, {23, 20}, {20, 23}})
    EXPECT_EQ(Pixel(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(Pixel(23, 22), kBlack);
  EXPECT_EQ(Pixel(27, 22), kBlack);
  // A point covers exactly its own pixel and not its right neighbour.
  Draw_Point(40, 40, w);
  EXPECT_EQ(Pixel(40, 40), kWhite);
  EXPECT_EQ(Pixel(41, 40), kBlack);
}

TEST_F(Pixels, BlendModesAndTextureBlending) {
  Draw_Clear(0xFFFFFF, 1);
  Draw_Set_Alpha(0.5);
  // Black carrying the current 0.5 alpha. Blended over white it gives about 255 * 0.5, which is
  // 127 in every channel.
  const uint32_t half = Draw_With_Alpha(0);
  Draw_Rectangle(0, 0, 4, 4, half, half, half, half, false);
  const uint32_t p = Pixel(1, 1);
  EXPECT_NEAR(int(p & 255), 127, 1);
  // Drawing at half alpha leaves the destination alpha at 255.
  EXPECT_EQ(p >> 24, 255u);
  Draw_Set_Alpha(1);
  // Additive: black adds nothing.
  Draw_Set_Blend_Mode(1);
  Draw_Rectangle(10, 0, 14, 4, kBlack, kBlack, kBlack, kBlack, false);
  EXPECT_EQ(Pixel(11, 1), kWhite);
  Draw_Set_Blend_Mode(0);
  // A white texel times red is red; with texture blending off it stays white.
  const int t = Texture(1, 1, {kWhite});
  // The tint 0x0000FF is red in 0xBBGGRR order, and a white texel multiplied by it reads back as
  // kRed.
  GR_Texture_Draw_Transformed(t, 0x0000FF, 1, 0, 1, 1, 30, 30, 0, 0);
  EXPECT_EQ(Pixel(30, 30), kRed);
  // With texture blending off, the same red tint is ignored. This draw goes one pixel to the right
  // so the earlier result stays readable.
  GR_D3D_Set_Texture_Blending(false);
  GR_Texture_Draw_Transformed(t, 0x0000FF, 1, 0, 1, 1, 31, 30, 0, 0);
  EXPECT_EQ(Pixel(31, 30), kWhite);
  GR_Texture_Free(t);
}

TEST_F(Pixels, InterpolationFilters) {
  const int t = Texture(2, 1, {kBlack, kWhite});
  // Two texels scaled by 8 give 16 pixels. Without filtering, texel 0 covers x 0..7 and texel 1
  // covers x 8..15, so pixel 6 is black and pixel 9 is white.
  GR_Texture_Draw_Transformed(t, 16777215, 1, 0, 8, 1, 0, 0, 0, 0);  // 16 pixels wide
  EXPECT_EQ(Pixel(6, 0), kBlack);
  EXPECT_EQ(Pixel(9, 0), kWhite);
  GR_D3D_Set_Interpolation(true);
  // Drawn again at y 2 so the unfiltered row stays intact. With interpolation on, pixel 7 sits by
  // the texel boundary and must be a mix that is neither near black nor near white.
  GR_Texture_Draw_Transformed(t, 16777215, 1, 0, 8, 1, 0, 2, 0, 0);
  const uint32_t mid = Pixel(7, 2);
  EXPECT_GT(mid & 255, 0x20u);
  EXPECT_LT(mid & 255, 0xE0u);
  GR_Texture_Free(t);
}

TEST_F(Pixels, SurfacesKeepRowZeroAtTheTop) {
  // A negative id means the surface could not be created.
  const int s = Surface_Create(64, 32);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(Surface_Set_Target(s));
  Draw_Clear(0xFF0000, 1);  // blue
  Draw_Point(5, 1, kRed);
  // Drawing goes back to the back buffer. The later check at (0, 0) shows the surface clear did
  // not reach it.
  ASSERT_TRUE(Surface_Reset_Target());
  TBitmap32 bm;
  // Row 1 of the read-back is still row 1 on the surface, which shows the surface image is not
  // stored upside down.
  ASSERT_TRUE(Surface_Read(s, 0, 0, 64, 32, bm));
  EXPECT_EQ(bm.GetPixel(5, 1), kRed);
  EXPECT_EQ(bm.GetPixel(5, 30), kBlue);
  EXPECT_EQ(Pixel(0, 0), kBlack) << "the back buffer was not touched";
  // The surface's texture drawn at (100, 200), so surface pixel (5, 1) lands at (105, 201). The
  // surface is 64 wide and covers x 100..163, which leaves 164 black.
  GR_Texture_Draw_Simple(Surface_Get(s)->tex, 100, 200);
  EXPECT_EQ(Pixel(105, 201), kRed);
  EXPECT_EQ(Pixel(100, 200), kBlue);
  EXPECT_EQ(Pixel(164, 200), kBlack);
  // Copies between surfaces are raw texels.
  const int d = Surface_Create(16, 16);
  // Copies the 4 x 4 block at (4, 0) of s to (0, 0) of d. The red pixel at surface (5, 1)
  // therefore moves to (1, 1).
  ASSERT_TRUE(Surface_Copy_Part(d, 0, 0, s, 4, 0, 4, 4));
  ASSERT_TRUE(Surface_Read(d, 0, 0, 4, 4, bm));
  EXPECT_EQ(bm.GetPixel(1, 1), kRed);
  EXPECT_EQ(bm.GetPixel(0, 0), kBlue);
  Surface_Free(s);
  Surface_Free(d);
}

TEST_F(Pixels, BatchedDrawingEqualsDrawingOneByOne) {
  // More textures than one batch can hold, blend changes, primitives between quads.
  std::vector<int> tex;
  for (int i = 0; i < 11; ++i) {
    std::vector<uint32_t> px(16 * 16);
    // Each texture gets alpha 0x80, so the result depends on draw order and blend state, which
    // lets the comparison catch reordering. The modulo keeps the colour within 24 bits.
    for (size_t k = 0; k < px.size(); ++k) px[k] = 0x80000000u | uint32_t(i * 0x151515 + k * 0x010203) % 0xFFFFFF;
    tex.push_back(GR_Texture_Create_And_Fill(16, 16, reinterpret_cast<const uint8_t*>(px.data())));
  }
  // Both runs seed the generator with 7 and so replay the same 400 calls. The only difference is
  // that one_by_one flushes the device after each call.
  auto scene = [&](bool one_by_one) {
    std::mt19937 rng(7);
    Draw_Clear(0x202020, 1);
    for (int i = 0; i < 400; ++i) {
      const int t = tex[rng() % tex.size()];
      const double x = rng() % 600, y = rng() % 440;
      // Case 0 draws transformed, case 1 changes the blend mode, case 2 draws a rectangle, and
      // cases 3 to 5 draw plainly.
      switch (rng() % 6) {
        case 0: GR_Texture_Draw_Transformed(t, rng() & 0xFFFFFF, 0.7, (rng() % 360) * M_PI / 180, 1.5, 1, x, y, 8, 8); break;
        case 1: Draw_Set_Blend_Mode(int(rng() % 4)); break;
        case 2: Draw_Rectangle(x, y, x + 9, y + 5, 0x80FF8040u, 0x80FF8040u, 0x8040FF80u, 0x8040FF80u, rng() & 1); break;
        default: GR_Texture_Draw_Simple(t, x, y); break;
      }
      if (one_by_one) GR_Device()->Flush();
    }
    // Restores normal blending before the capture and for the next run.
    Draw_Set_Blend_Mode(0);
    TBitmap32 bm;
    EXPECT_TRUE(GR_D3D_Capture(0, 0, 640, 480, bm));
    return bm;
  };
  const TBitmap32 batched = scene(false);
  const TBitmap32 single = scene(true);
  // The two captures must match exactly, pixel for pixel.
  EXPECT_TRUE(batched.s_data == single.s_data);
  for (int t : tex) GR_Texture_Free(t);
}

TEST_F(Pixels, TextDrawsGlyphsInTheDrawColour) {
  Draw_Clear(0xFFFFFF, 1);
  Draw_Set_Color(0);
  Draw_Text_Ext(10, 10, "H", -1, -1);
  int dark = 0;
  TBitmap32 bm;
  ASSERT_TRUE(GR_D3D_Capture(0, 0, 40, 40, bm));
  // Counts pixels whose low byte is below 64 as dark, that is, covered by the black glyph.
  for (uint32_t p : bm.s_data) dark += (p & 255) < 64;
  EXPECT_GT(dark, 10);
  // A pixel above and to the left of the text origin must stay white.
  EXPECT_EQ(bm.GetPixel(5, 5), kWhite);
}

TEST_F(Pixels, LightingAndFog) {
  GR_D3D_Set_Lighting(true);
  GR_Device()->SetAmbient(0x404040);
  Draw_Rectangle(0, 0, 4, 4, kWhite, kWhite, kWhite, kWhite, false);
  // Lighting is on and only ambient light is set, so white times 0x404040 reads back as that grey.
  // The grey is the same in every channel, so byte order does not matter here.
  EXPECT_EQ(Pixel(1, 1), 0xFF404040u);
  GR_D3D_Set_Lighting(false);
  GR_Device()->SetAmbient(0);
  // Under the orthographic 2D view the fog distance is the 0..1 depth: the
  // plane z = 0 sits half way between the near and far planes.
  GR_D3D_Set_Fog(true, 0x0000FF, 0, 1);
  Draw_Rectangle(10, 0, 14, 4, kWhite, kWhite, kWhite, kWhite, false);
  const uint32_t p = Pixel(11, 1);
  EXPECT_EQ((p >> 16) & 255, 255u);
  EXPECT_NEAR(int(p & 255), 128, 2);
  GR_D3D_Set_Fog(false, 0, 0, 0);
}

TEST_F(Pixels, ManyTexturesOfOneSizeKeepTheirTexels) {
  // More textures of one size than one array holds at first: the array grows
  // and every texture keeps its own pixels.
  std::vector<int> tex;
  for (uint32_t i = 0; i < 40; ++i) {
    // The colour of texture i is i * 0x050301. For i up to 39 each channel stays below 256, so the
    // 40 colours are distinct.
    std::vector<uint32_t> px(8 * 8, 0xFF000000u | (i * 0x050301u));
    tex.push_back(GR_Texture_Create_And_Fill(8, 8, reinterpret_cast<const uint8_t*>(px.data())));
  }
  // Texture 3 is freed and its id replaced by -1. Drawing -1 must leave its slot black while the
  // others keep their texels.
  GR_Texture_Free(tex[3]);
  tex[3] = -1;
  // Each 8 x 8 texture is drawn at x = i * 10. The probes sample its centre at (i * 10 + 4, 304).
  for (size_t i = 0; i < tex.size(); ++i) GR_Texture_Draw_Simple(tex[i], double(i) * 10, 300);
  for (uint32_t i = 0; i < 40; ++i)
    EXPECT_EQ(Pixel(int(i) * 10 + 4, 304), i == 3 ? kBlack : 0xFF000000u | (i * 0x050301u)) << i;
  for (int t : tex) GR_Texture_Free(t);
}

TEST_F(Pixels, EdgesThroughPixelCentresFollowTheTopLeftRule) {
  // A filled rectangle whose left and top edges run through pixel centres
  // covers them; its far edges get the 0.01 that takes them past the centres.
  Draw_Rectangle(5, 5, 8, 8, kWhite, kWhite, kWhite, kWhite, false);
  EXPECT_EQ(Pixel(5, 5), kWhite);
  EXPECT_EQ(Pixel(8, 8), kWhite);
  EXPECT_EQ(Pixel(4, 5), kBlack);
  EXPECT_EQ(Pixel(5, 4), kBlack);
  EXPECT_EQ(Pixel(9, 8), kBlack);
  EXPECT_EQ(Pixel(8, 9), kBlack);
  // A triangle whose edges run through centres, with a fractional far corner.
  Draw_Triangle(20, 20, 23.5, 20, 20, 23.5, kWhite, kWhite, kWhite, false);
  EXPECT_EQ(Pixel(20, 20), kWhite);
  EXPECT_EQ(Pixel(19, 20), kBlack);
  EXPECT_EQ(Pixel(20, 19), kBlack);
  // Bottom and right edges through centres leave those pixels out.
  Draw_Triangle(30, 30, 34, 34, 30, 34, kWhite, kWhite, kWhite, false);
  EXPECT_EQ(Pixel(31, 33), kWhite);
  EXPECT_EQ(Pixel(31, 34), kBlack);
  // The right edge lies on column 44, so pixels in that column are left out.
  Draw_Triangle(40, 30, 44, 30, 44, 34, kWhite, kWhite, kWhite, false);
  EXPECT_EQ(Pixel(43, 31), kWhite);
  EXPECT_EQ(Pixel(44, 31), kBlack);
}

TEST_F(Pixels, VertexBuffersDrawWithTheCurrentTexture) {
  const int t = Texture(1, 1, {kGreen});
  const uint32_t w = 0xFFFFFFFFu;
  // Two triangles covering pixels 50..53 of rows 60..63 (edges on pixel boundaries).
  const platform::VertexNormalTex v[6] = {
      {49.5f, 59.5f, 0, 0, 0, 0, w, 0, 0}, {53.5f, 59.5f, 0, 0, 0, 0, w, 1, 0}, {53.5f, 63.5f, 0, 0, 0, 0, w, 1, 1},
      {49.5f, 59.5f, 0, 0, 0, 0, w, 0, 0}, {53.5f, 63.5f, 0, 0, 0, 0, w, 1, 1}, {49.5f, 63.5f, 0, 0, 0, 0, w, 0, 1}};
  // Each vertex holds a position, three zero fields, a colour and then u and v. A returned handle
  // of 0 means the buffer was not made.
  const platform::BufferHandle b = GR_Device()->CreateVertexBuffer(v, 6);
  ASSERT_NE(b, 0u);
  GR_Texture_Set(t);
  // The count 2 is in triangles, that is, six vertices.
  GR_Device()->DrawVertexBuffer(b, platform::Primitive::TriangleList, 2);
  // Unbinds the texture. The second draw of the same buffer then shows the white vertex colour
  // instead of green.
  GR_Device()->SetTexture(0);
  EXPECT_EQ(Pixel(50, 60), kGreen);
  EXPECT_EQ(Pixel(53, 63), kGreen);
  EXPECT_EQ(Pixel(54, 63), kBlack);
  // Without a texture the vertex colour shows.
  GR_Device()->DrawVertexBuffer(b, platform::Primitive::TriangleList, 2);
  EXPECT_EQ(Pixel(50, 60), kWhite);
  GR_Device()->ReleaseVertexBuffer(b);
  GR_Texture_Free(t);
}

TEST_F(Pixels, PresentAndResetKeepDrawingInTheBackBuffer) {
  // Ends one frame and starts another, which checks that drawing and read-back still address the
  // back buffer after a present.
  GR_D3D_End_Frame();
  GR_D3D_Start_Frame();
  Draw_Point(3, 3, kWhite);
  EXPECT_EQ(Pixel(3, 3), kWhite);
  // A new display mode resets the device: surfaces go, textures stay.
  const int s = Surface_Create(8, 8);
  const int t = Texture(1, 1, {kRed});
  // Changing the display mode and then calling GR_D3D_Reset drops surface s, keeps texture t
  // drawable, and gives a back buffer 800 pixels wide.
  ASSERT_TRUE(platform::ChangeDisplayMode({800, 600, 32, 60}, false));
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_FALSE(Surface_Exists(s));
  EXPECT_EQ(GR_Device()->BackBufferWidth(), 800);
  GR_Texture_Draw_Simple(t, 5, 5);
  EXPECT_EQ(Pixel(5, 5), kRed);
  ASSERT_TRUE(platform::ChangeDisplayMode({1920, 1080, 32, 60}, false));
  ASSERT_TRUE(GR_D3D_Reset());
  GR_Texture_Free(t);
}

TEST_F(Pixels, ImportedSpritesTakeTheBottomLeftColourAsTransparent) {
  namespace fs = std::filesystem;
  // The process id keeps the folders of parallel runs apart.
  const fs::path dir = fs::path(::testing::TempDir()) / ("zr_bl_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Magenta at the bottom left and once more inside; the rest blue.
  TBitmap32 pic(4, 4, kBlue);
  // (0, 3) is the bottom-left pixel of the 4 x 4 image. A second magenta pixel at (2, 1) checks
  // that every pixel of that colour turns transparent, not only the corner.
  pic.SetPixel(0, 3, 0xFFFF00FFu);
  pic.SetPixel(2, 1, 0xFFFF00FFu);
  ASSERT_TRUE(pic.SaveToImageFile((dir / "pic.png").string()));
  Draw_Clear(0x00FF00, 1);  // green
  for (const bool removeback : {true, false}) {
    CSprite spr;
    ASSERT_TRUE(spr.LoadFromFile((dir / "pic.png").string(), 1, removeback, false, 0, 0));
    spr.InitTexture();
    // With removeback the sprite is drawn at x 0, where both magenta pixels show the green clear.
    // Without it the sprite is drawn at x 8, where they stay magenta.
    spr.DrawSimple(0, removeback ? 0 : 8, 0);
  }
  struct Probe {
    int x, y;
    uint32_t want;
  };
  for (const Probe& p : {Probe{0, 0, kBlue}, Probe{0, 3, kGreen}, Probe{2, 1, kGreen}, Probe{3, 3, kBlue},
                         Probe{8, 3, 0xFFFF00FFu}, Probe{10, 1, 0xFFFF00FFu}, Probe{9, 0, kBlue}})
    EXPECT_EQ(Pixel(p.x, p.y), p.want) << p.x << ", " << p.y;
  fs::remove_all(dir);
}

TEST_F(Pixels, DrawingARoomAllocatesNothingOnceWarm) {
  // The counter sees allocations at all.
  g_allocations = 0;
  g_count_allocations = true;
  auto probe = std::make_unique<std::vector<int>>(10);
  g_count_allocations = false;
  ASSERT_GE(g_allocations, 2);
  probe.reset();
  const int spr = Sprite_Add_Empty();
  CSprite* sp = Sprite_Get(spr);
  // Two 8 x 8 red frames, so the image index i % 2 selects a real frame.
  sp->i_bitmap.assign(2, TBitmap32(8, 8, kRed));
  sp->i_numb = 2;
  sp->InitTexture();
  const int bg = Background_Add_Empty();
  CBackground* back = Background_Get(bg);
  back->i_bitmap = TBitmap32(16, 16, kBlue);
  back->InitTexture();
  for (const bool views : {false, true}) {
    CLiveRoom room;
    CRoom& r = room.r;
    r.r_width = 320;
    r.r_height = 240;
    r.r_caption = "Warm";
    r.r_background[0].visible = true;
    r.r_background[0].index = bg;
    r.r_background[1].visible = true;
    r.r_background[1].foreground = true;
    r.r_background[1].index = bg;
    r.r_background[1].alpha = 0.25;
    for (int t = 0; t < 20; ++t) {
      RTile tile;
      tile.x = t * 16;
      tile.y = 200;
      tile.index = bg;
      tile.w = tile.h = 16;
      tile.depth = t % 3;
      r.AddTile(tile);
    }
    for (int i = 0; i < 200; ++i) {
      // Instances are spread over 320 x 200. Their depths come from (i * 7) % 11 - 5 and so run
      // from -5 to 5, which mixes them with the tiles at depths 0..2.
      CInstance* inst = room.AddMade(new CInstance(100001 + i, -1, (i * 37) % 320, (i * 53) % 200));
      inst->SetSpriteIndex(spr);
      inst->i_depth = (i * 7) % 11 - 5;
      inst->i_imageindex = i % 2;
      if (i % 4 == 0) inst->SetImageAngle(30);
      if (i % 5 == 0) inst->i_imagealpha = 0.5;
    }
    if (views) {
      r.r_enableviews = true;
      CView& v = r.r_view[0];
      v.visible = true;
      v.wview = v.wport = 160;
      v.hview = v.hport = 120;
      // The view follows the instance with id 100051.
      v.index = 100001 + 50;
      // A second view copied from the first, moved to port x 160 and rotated by 20.
      r.r_view[1] = v;
      r.r_view[1].xport = 160;
      r.r_view[1].angle = 20;
    }
    // Two warm-up frames let every cache and buffer reach its final size, so the counted frame
    // should allocate nothing.
    for (int warm = 0; warm < 2; ++warm) {
      Room_Draw_Room(room);
      GR_D3D_End_Frame();
      GR_D3D_Start_Frame();
    }
    // Only one frame is counted, and that count includes its present and the start of the next
    // frame.
    g_allocations = 0;
    g_count_allocations = true;
    Room_Draw_Room(room);
    GR_D3D_End_Frame();
    GR_D3D_Start_Frame();
    g_count_allocations = false;
    EXPECT_EQ(g_allocations, 0) << (views ? "with views" : "without views");
  }
  Sprite_Delete(spr);
  Background_Delete(bg);
}

TEST_F(Pixels, Drawing3DAllocatesNothingOnceWarm) {
  // Models from their buffers, shapes and primitives from kept arrays, with
  // lights, fog, the transform stack and a colour change that rewrites a
  // model's buffers in place.
  const int tex = Texture(2, 2, {kRed, kGreen, kBlue, kWhite});
  const int model = Model_Create();
  C3D_Model* m = Model_Get(model);
  m->AddEntry(10, {0, 0, 0, 10, 10, 10, 2, 2});
  m->AddEntry(13, {0, 0, 10, 10, 10, 20, 1, 1, 16});
  m->AddEntry(0, {3});
  m->AddEntry(2, {0, 0, 0});
  m->AddEntry(2, {10, 10, 10});
  m->AddEntry(2, {20, 0, 0});
  m->AddEntry(1, {});
  GR_3D_Start();
  GR_D3D_Set_Lighting(true);
  GR_3D_Light_Define_Ambient(0x202020);
  GR_3D_Light_Define_Direction(0, 1, 1, -1, 0xFFFFFF);
  GR_3D_Light_Define_Point(1, 50, 50, 50, 200, 0x00FF00);
  GR_3D_Light_Enable(0, true);
  GR_3D_Light_Enable(1, true);
  GR_D3D_Set_Fog(true, 0x808080, 100, 2000);
  // Each frame sets the draw colour before the model draws. Alternating two colours makes the
  // model's buffers be rewritten in place every frame.
  auto frame = [&](int64_t colour) {
    Draw_Clear(0, 1);
    const double from[3] = {-200, -300, 200}, to[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    // The camera sits at (-200, -300, 200) and looks at the origin with z up, a 60 degree field, a
    // 4:3 aspect, near plane 1 and far plane 3000.
    GR_3D_Set_Projection_Ext(from, to, up, 60, 4.0 / 3, 1, 3000);
    Draw_Set_Color(colour);
    for (int i = 0; i < 50; ++i) {
      // Each of the 50 model draws gets its own rotation. The pop restores the stack so the
      // rotations do not add up.
      GR_3D_Stack_Push();
      GR_3D_Transform_Add(GR_3D_Rotation_Z(i * 7));
      m->Draw(i * 12 - 300, 0, 0, tex);
      GR_3D_Stack_Pop();
    }
    GR_3D_Draw_Cylinder(-50, -50, 0, 50, 50, 40, tex, 1, 1, true, 24);
    GR_3D_Draw_Floor(-400, -400, 0, 400, 400, 0, tex, 8, 8);
    GR_3D_Primitive_Begin(5, -1);
    for (int i = 0; i < 40; ++i) GR_3D_Vertex(i * 5, (i % 2) * 20, 30, 0, 0, 1, 0, 0, GR_3D_Own_Colour(0xFF, 1));
    GR_3D_Primitive_End();
    GR_D3D_End_Frame();
    GR_D3D_Start_Frame();
  };
  // The warm-up runs both colours twice, so the counted pair repeats a sequence that has already
  // run.
  for (int warm = 0; warm < 2; ++warm) {
    frame(0xFFFFFF);
    frame(0x00FFFF);
  }
  g_allocations = 0;
  g_count_allocations = true;
  frame(0xFFFFFF);
  frame(0x00FFFF);
  g_count_allocations = false;
  EXPECT_EQ(g_allocations, 0);
  // Turns the lights, ambient, fog and lighting back off before the 3D mode ends and the model and
  // texture are freed.
  GR_3D_Light_Enable(0, false);
  GR_3D_Light_Enable(1, false);
  GR_Device()->SetAmbient(0);
  GR_D3D_Set_Fog(false, 0, 0, 0);
  GR_D3D_Set_Lighting(false);
  GR_3D_End();
  Model_Destroy(model);
  GR_Texture_Free(tex);
}
