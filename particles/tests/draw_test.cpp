// Drawing particle systems: what reaches the device (recorded), and pixels
// through the OpenGL device, headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "code/Function_Math.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "graphics/tests/test_util.h"
#include "particles/Function_Particles.h"
#include "particles/Particle_Form.h"
#include "particles/Particle_Main.h"
#include "runner/Game_Tables.h"
#include "world/Room_Run.h"
#include "runner/tests/allocation_counter.h"


namespace zr {
namespace {

using platform::Blend;

// Recording fixture: each test starts from emptied game tables, a random seed of 1 and one fresh
// system in ps_, so particle randomness and indices repeat between runs; TearDown empties the
// tables again so no type or system reaches the next test.
class DrawRecorded : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    ResetGameTables();
    SetRandomSeed(1);
    ps_ = PartSystemCreate();
  }
  void TearDown() override {
    ResetGameTables();
    RecordingTest::TearDown();
  }
  // A type that differs from the defaults only in its life, so it draws as shape 0 with size 1 and
  // no sprite; the life decides how many updates the particle survives.
  static int32_t Plain(int32_t life = 100) {
    const int32_t t = PartTypeCreate();
    PartType(t)->lifemin = PartType(t)->lifemax = life;
    return t;
  }
  // The texture handle of frame f of a sprite.
  static platform::TextureHandle FrameTexture(const CSprite& s, int f) {
    // f must be below the sprite's frame count, as i_tex is indexed directly; the random-start
    // check further down reduces its frame modulo 4 first.
    return GR_Texture_Get(s.i_tex[size_t(f)])->tex;
  }
  int32_t ps_ = -1;
};

// The three creates (disk, glow, disk) all use shape 1's texture, so only the blending splits the
// batches. The draw count is two per particle: 100, 30 and 5 particles give 200, 60 and 10. The
// last five disks get a batch of their own instead of joining the first, since drawing keeps the
// creation order.
TEST_F(DrawRecorded, ParticlesSharingTextureAndBlendingGoInOneCall) {
  const int32_t disk = Plain(), glow = Plain();
  PartType(disk)->shape = 1;
  PartType(glow)->shape = 1;
  PartType(glow)->additiveblend = true;
  PartParticlesCreate(ps_, 10, 10, disk, 100);
  PartParticlesCreate(ps_, 10, 10, glow, 30);
  PartParticlesCreate(ps_, 10, 10, disk, 5);
  // Forget drops what the creates recorded, so the assertions see only this draw.
  rec_->Forget();
  PartSystemDraw(ps_);
  ASSERT_EQ(rec_->draws.size(), 3u);
  const int counts[] = {200, 60, 10};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rec_->draws[i].kind, platform::Primitive::TriangleList);
    EXPECT_EQ(rec_->draws[i].count, counts[i]);
    EXPECT_EQ(rec_->draws[i].texture, GR_Texture_Get(ParticleShapeTexture(1))->tex);
  }
  // Normal particles blend with InvSrcAlpha as the destination factor, additive ones with One.
  EXPECT_EQ(rec_->draws[0].dst, Blend::InvSrcAlpha);
  EXPECT_EQ(rec_->draws[1].dst, Blend::One) << "additive";
  EXPECT_EQ(rec_->draws[2].dst, Blend::InvSrcAlpha) << "back to normal after additive particles";
  // Interpolation is on while drawing and restored afterwards.
  EXPECT_FALSE(GR_States().interpolation);
}

// One square particle, size 0.5 and xscale 2 with the y scale left at 1, so the 64 x 64 image ends
// up scaled by 1 across and 0.5 down; xdraw moves the system 10 to the right, putting the centre
// at (110, 50).
TEST_F(DrawRecorded, QuadsAreThoseOfTheSpriteDrawing) {
  const int32_t t = Plain();
  RParticleType* T = PartType(t);
  T->shape = 2;
  T->sizemin = T->sizemax = 0.5;
  T->xscale = 2;
  // The game colour 0x0000FF keeps red in its low byte; on the vertices it comes out as 0xFF in
  // the red byte of an ARGB word, and the alpha of 0.5 set below gives 0.5 of 255, rounded to
  // 0x80, in the top byte.
  PartParticlesCreateColor(ps_, 100, 50, t, 0x0000FF, 1);
  PartSystem(ps_)->xdraw = 10;
  // Writing the live alpha directly bypasses the type's alpha curve for this draw.
  PartSystem(ps_)->p.alpha[0] = 0.5;
  rec_->Forget();
  PartSystemDraw(ps_);
  ASSERT_EQ(rec_->draws.size(), 1u);
  const auto& v = rec_->draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  // 64 x 64 with the origin in the middle, scaled (1, 0.5), at (110, 50).
  float xmin = 1e9f, xmax = -1e9f, ymin = 1e9f, ymax = -1e9f;
  for (const auto& p : v) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    EXPECT_EQ(p.color, 0x80FF0000u);
  }
  // Each edge lies half a pixel left of or above the exact extent: 110 ± 32 across and 50 ± 16
  // down, each minus 0.5.
  EXPECT_FLOAT_EQ(xmin, 110 - 32 - 0.5f);
  EXPECT_FLOAT_EQ(xmax, 110 + 32 - 0.5f);
  EXPECT_FLOAT_EQ(ymin, 50 - 16 - 0.5f);
  EXPECT_FLOAT_EQ(ymax, 50 + 16 - 0.5f);
}

// Two particles 200 apart share one batch; the first vertex belongs to the particle drawn first,
// so x below 100 means the older one (at 0) went first, and the reversed order must put the newer
// one (at 200) there.
TEST_F(DrawRecorded, NewestFirstWhenTheOrderIsReversed) {
  const int32_t t = Plain();
  PartParticlesCreate(ps_, 0, 0, t, 1);
  PartParticlesCreate(ps_, 200, 0, t, 1);
  for (const bool oldtonew : {true, false}) {
    PartSystem(ps_)->oldtonew = oldtonew;
    rec_->Forget();
    PartSystemDraw(ps_);
    ASSERT_EQ(rec_->draws.size(), 1u);
    const float first_x = rec_->draws[0].vertices[0].x;
    EXPECT_EQ(first_x < 100, oldtonew);
  }
}

TEST_F(DrawRecorded, OrientationFollowsTheMotionAndTheWigglesChangeTheDrawing) {
  // Each case sets the motion direction to 90 and varies the turn and the wiggles; vertices[0] is
  // the image's top-right corner. Plain: 100 + 32 - 0.5 across, 100 - 32 - 0.5 down. With sizerand
  // 0.5 and the wave at -1 the size is 1 - 0.5 = 0.5, so the half-extent is 16, giving 115.5 and
  // 83.5.
  struct Case {
    const char* what;
    bool angdir;
    double sizerand, angrand;
    float x1, y1;  // the top-right corner of the image, where it lands
  } cases[] = {
      {"plain", false, 0, 0, 100 + 31.5f, 100 - 32.5f},
      {"turned with the direction (90)", true, 0, 0, 100 - 32.5f, 100 - 31.5f},
      {"size wave at -1: half the size", false, 0.5, 0, 100 + 15.5f, 100 - 16.5f},
      {"angle wave at -1: turned by -90", false, 0, 90, 100 + 32.5f, 100 + 31.5f},
  };
  for (const Case& c : cases) {
    PartSystemClear(ps_);
    const int32_t t = Plain();
    RParticleType* T = PartType(t);
    T->dirmin = T->dirmax = 90;
    T->angdir = c.angdir;
    T->sizerand = c.sizerand;
    T->angrand = c.angrand;
    PartParticlesCreate(ps_, 100, 100, t, 1);
    PartSystem(ps_)->p.ran[0] = 0;  // both waves start at -1
    rec_->Forget();
    PartSystemDraw(ps_);
    ASSERT_EQ(rec_->draws.size(), 1u) << c.what;
    EXPECT_NEAR(rec_->draws[0].vertices[0].x, c.x1, 1e-3) << c.what;
    EXPECT_NEAR(rec_->draws[0].vertices[0].y, c.y1, 1e-3) << c.what;
  }
}

TEST_F(DrawRecorded, ASpriteParticleShowsItsFrameOverItsLife) {
  // A sprite of four white 8 x 8 frames with its textures built, so each frame has its own texture
  // handle and the drawn frame can be told from the texture alone.
  const int spr = Sprite_Add_Empty();
  CSprite* s = Sprite_Get(spr);
  s->i_bitmap.assign(4, TBitmap32(8, 8, 0xFFFFFFFFu));
  s->i_numb = 4;
  s->InitTexture();
  struct Case {
    const char* what;
    bool anim, stretch;
    int frames[9];  // at ages 0..8, life 8 (age 8: dead, nothing drawn)
  } cases[] = {
      {"animated: one frame per update", true, false, {0, 1, 2, 3, 0, 1, 2, 3, -1}},
      {"stretched over the life", true, true, {0, 0, 1, 1, 2, 2, 3, 3, -1}},
      {"still", false, false, {0, 0, 0, 0, 0, 0, 0, 0, -1}},
  };
  // Each age is drawn before the update that raises it. Animated: frame age mod 4. Stretched: the
  // 4 frames spread over the life of 8, so age 5 gives frame 2. Still: always frame 0. After eight
  // updates the particle has reached its life and is removed, so nothing is drawn.
  for (const Case& c : cases) {
    PartSystemClear(ps_);
    const int32_t t = Plain(8);
    PartType(t)->sprite = spr;
    PartType(t)->spriteanim = c.anim;
    PartType(t)->spritestretch = c.stretch;
    PartParticlesCreate(ps_, 0, 0, t, 1);
    for (int age = 0; age <= 8; ++age) {
      rec_->Forget();
      PartSystemDraw(ps_);
      if (c.frames[age] < 0) {
        EXPECT_TRUE(rec_->draws.empty()) << c.what;
      } else {
        ASSERT_EQ(rec_->draws.size(), 1u) << c.what << " age " << age;
        EXPECT_EQ(rec_->draws[0].texture, FrameTexture(*s, c.frames[age])) << c.what << " age " << age;
      }
      PartSystemUpdate(ps_);
    }
  }
  // A random start frame shifts the sequence.
  PartSystemClear(ps_);
  const int32_t t = Plain(8);
  PartType(t)->sprite = spr;
  PartType(t)->spriterandom = true;
  PartParticlesCreate(ps_, 0, 0, t, 1);
  // The random start frame is stored per particle; at age 0 the drawn frame is that start reduced
  // modulo the 4 frames.
  const int start = PartSystem(ps_)->p.spritestart[0];
  rec_->Forget();
  PartSystemDraw(ps_);
  EXPECT_EQ(rec_->draws[0].texture, FrameTexture(*s, start % 4));
  // Frees the sprite so later tests start without it.
  Sprite_FreeAll();
}

TEST_F(DrawRecorded, SystemsAreDrawnInTheRoomsDepthOrderBeforeEqualInstances) {
  // Hooks the particle systems into the room drawing; the hooks are emptied again at the end, so
  // other tests draw rooms without particles.
  InstallParticles();
  const int spr = Sprite_Add_Empty();
  CSprite* s = Sprite_Get(spr);
  s->i_bitmap.assign(1, TBitmap32(4, 4, 0xFFFFFFFFu));
  s->i_numb = 1;
  s->InitTexture();
  const platform::TextureHandle inst_tex = GR_Texture_Get(s->i_tex[0])->tex;
  // Builds the shape textures first, so the handle expected for shape 0 exists before the room
  // draws.
  const platform::TextureHandle shape_tex = [] {
    ParticleShapesBuild();
    return GR_Texture_Get(ParticleShapeTexture(0))->tex;
  }();
  const int32_t t = Plain();
  PartParticlesCreate(ps_, 5, 5, t, 1);
  // Three systems: ps_ at depth 0, deep at 50, and hidden at 20 with automatic drawing off; the
  // instance sits at depth 0 with a 4 x 4 sprite whose texture tells it apart from the particles.
  const int32_t deep = PartSystemCreate(), hidden = PartSystemCreate();
  PartParticlesCreate(deep, 5, 5, t, 1);
  PartParticlesCreate(hidden, 5, 5, t, 1);
  PartSystem(deep)->depth = 50;
  PartSystem(hidden)->depth = 20;
  PartSystem(hidden)->automaticdraw = false;
  CLiveRoom room;
  room.r.r_width = 64;
  room.r.r_height = 64;
  CInstance* inst = room.AddMade(new CInstance(100001, -1, 10, 10));
  inst->i_spriteindex = spr;
  inst->i_depth = 0;
  rec_->Forget();
  // Greater depths are drawn first, and at equal depth the system comes before the instance; the
  // hidden system is skipped although it holds a particle.
  Room_Draw_Room(room);
  std::vector<platform::TextureHandle> order;
  for (const auto& d : rec_->draws) order.push_back(d.texture);
  EXPECT_EQ(order, (std::vector<platform::TextureHandle>{shape_tex, shape_tex, inst_tex}))
      << "depth 50, then the system at 0, then the instance at 0; the hidden system not at all";
  // Systems closer than 0.01 are drawn together, each once.
  PartSystem(deep)->depth = 0.005;
  // deep now lies within 0.01 of ps_'s depth of 0, so both are drawn together, in index order, and
  // neither is drawn again for its own depth: the same three batches.
  rec_->Forget();
  Room_Draw_Room(room);
  order.clear();
  for (const auto& d : rec_->draws) order.push_back(d.texture);
  EXPECT_EQ(order, (std::vector<platform::TextureHandle>{shape_tex, shape_tex, inst_tex}));
  RoomParticleHooks() = RRoomParticleHooks{};
  Sprite_FreeAll();
}

// ---- pixels -----------------------------------------------------------------------------------------

class DrawPixels : public ::testing::Test {
 protected:
  // One device for the whole suite, opened on a virtual display only when none exists yet.
  static void SetUpTestSuite() {
    testing::UseVirtualDisplay();
    if (!GR_Device()) {
      ASSERT_TRUE(Init_Graphics());
    }
  }
  // Each test starts from reset graphics state and tables, a 640 x 480 view and a black screen, so
  // pixel values depend only on this test's particles.
  void SetUp() override {
    ASSERT_NE(GR_Device(), nullptr);
    testing::ResetGraphicsState();
    ResetGameTables();
    GR_D3D_Set_Viewport(0, 0, 640, 480);
    GR_D3D_Set_View(0, 0, 640, 480, 0);
    Draw_Clear(0, 1);
    ps_ = PartSystemCreate();
  }
  void TearDown() override { ResetGameTables(); }
  // Reads one screen pixel as ARGB; a failed capture returns a value no expectation uses, so the
  // comparison fails.
  static uint32_t Pixel(int x, int y) {
    TBitmap32 bm;
    if (!GR_D3D_Capture(x, y, 1, 1, bm)) return 0x12345678u;
    return bm.s_data[0];
  }
  // A type with a built-in shape, a size and optional additive blending; its life, motion and
  // colour keep the defaults.
  int32_t Shape(int shape, double size, bool additive = false) {
    const int32_t t = PartTypeCreate();
    RParticleType* T = PartType(t);
    T->shape = shape;
    T->sizemin = T->sizemax = size;
    T->additiveblend = additive;
    return t;
  }
  int32_t ps_ = -1;
};

// Game colours keep red in the low byte, so 0x0000FF reads back as 0xFFFF0000. Size 0.5 halves the
// 64-pixel images: the square reaches 16 pixels from its centre, so a point 12 across and 12 down
// is lit on it, while the disk's edge lies nearer than that. The line at size 1 is long across and
// thin downward.
TEST_F(DrawPixels, BuiltInShapesInFixedColours) {
  PartParticlesCreateColor(ps_, 100, 100, Shape(1, 0.5), 0x0000FF, 1);  // disk, red
  PartParticlesCreateColor(ps_, 300, 100, Shape(2, 0.5), 0xFF0000, 1);  // square, blue
  PartParticlesCreateColor(ps_, 500, 100, Shape(3, 1), 0x00FF00, 1);    // line, green
  PartSystemDraw(ps_);
  EXPECT_EQ(Pixel(100, 100), 0xFFFF0000u);
  EXPECT_EQ(Pixel(100, 100 + 20), 0xFF000000u) << "a disk of about 29 pixels across";
  EXPECT_EQ(Pixel(100 + 12, 100 + 12), 0xFF000000u) << "the disk's corner is empty";
  EXPECT_EQ(Pixel(300 + 12, 100 + 12), 0xFF0000FFu) << "the square's is not";
  EXPECT_EQ(Pixel(300 + 20, 100), 0xFF000000u);
  EXPECT_EQ(Pixel(500 - 25, 100), 0xFF00FF00u);
  EXPECT_EQ(Pixel(500, 100 + 8), 0xFF000000u) << "a thin bar";
}

// Two additive squares in one place add red to green; two plain ones in another end with the later
// green on top; a white plain square at alpha 0.5 over black leaves about half of 255 in the blue
// byte.
TEST_F(DrawPixels, AdditiveParticlesAddUpAndAlphaFades) {
  const int32_t add = Shape(2, 0.25, true), plain = Shape(2, 0.25);
  PartParticlesCreateColor(ps_, 100, 100, add, 0x0000FF, 1);
  PartParticlesCreateColor(ps_, 100, 100, add, 0x00FF00, 1);
  PartParticlesCreateColor(ps_, 200, 100, plain, 0x0000FF, 1);
  PartParticlesCreateColor(ps_, 200, 100, plain, 0x00FF00, 1);
  PartParticlesCreateColor(ps_, 300, 100, plain, 0xFFFFFF, 1);
  // Index 4 is the white particle, the fifth one created.
  PartSystem(ps_)->p.alpha[4] = 0.5;
  PartSystemDraw(ps_);
  EXPECT_EQ(Pixel(100, 100), 0xFFFFFF00u) << "red and green add to yellow";
  EXPECT_EQ(Pixel(200, 100), 0xFF00FF00u) << "the newer covers the older";
  const uint32_t half = Pixel(300, 100);
  EXPECT_NEAR(double(half & 255), 128, 2);
}

// 3000 particles where every third uses the additive type, so the draw splits into many batches.
// The first draw grows the buffers, and the two counted draws after it must reuse them; the pixel
// check shows that the counted draws reached the screen that was cleared just before.
TEST_F(DrawPixels, DrawingAllocatesNothingOnceItsBuffersHaveGrown) {
  const int32_t a = Shape(7, 0.2), b = Shape(8, 0.2, true);
  for (int i = 0; i < 3000; ++i) PartParticlesCreateColor(ps_, i % 640, (i * 7) % 480, i % 3 ? a : b, i * 977, 1);
  PartSystemDraw(ps_);
  Draw_Clear(0, 1);
  g_allocations = 0;
  g_count_allocations = true;
  PartSystemDraw(ps_);
  PartSystemDraw(ps_);
  g_count_allocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_NE(Pixel(0, 0), 0xFF000000u);
}

}  // namespace
}  // namespace zr
