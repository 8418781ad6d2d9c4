/*
 * Checks the graphics resources at the byte and pixel level: sprite and background records read
 * from streams and written back, collision masks and their box modes, background keying, edge
 * smoothing and colour fill, imports from image strips, sprite files and GIF animations, and the
 * game file's sprite and background lists. SpriteRecord builds records in the layout the loader
 * reads, and the tests vary its version, frame count and masks to reach both the accepted and the
 * refused paths. Drawing tests capture quads and textures through the RecordingTest fixture, and
 * file tests work in a temporary folder named after the process id, which is removed at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "graphics/Background_Class.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::testing;

namespace {

// A sprite record with `frames` frames of w x h, one mask record per frame
// when `sep`, else one.
CStream SpriteRecord(int version, int frames, int w, int h, bool sep, int32_t mask_version = 800) {
  // Layout written: version, origin, frame count, the frames, an extra integer for version 810
  // only, the separate-mask flag, then each mask as version, size, a box as left, right, bottom,
  // top, and one boolean per pixel. No frames gives no masks; 3 frames with sep gives 3 masks, and
  // without it 1.
  CStream s;
  s.WriteInteger(version);
  s.WriteInteger(1);  // xorig
  s.WriteInteger(2);  // yorig
  s.WriteInteger(frames);
  // Each frame differs in its lowest byte, so frames written back in the wrong order would not
  // compare equal.
  for (int i = 0; i < frames; ++i) TBitmap32(w, h, 0xFF000000u | uint32_t(i)).SaveToStream(s);
  if (version == 810) s.WriteInteger(77);
  s.WriteBoolean(sep);
  const int masks = frames == 0 ? 0 : sep ? frames : 1;
  for (int m = 0; m < masks; ++m) {
    s.WriteInteger(mask_version);
    s.WriteInteger(w);
    s.WriteInteger(h);
    s.WriteInteger(0);      // left
    s.WriteInteger(w - 1);  // right
    s.WriteInteger(h - 1);  // bottom
    s.WriteInteger(0);      // top
    for (int i = 0; i < w * h; ++i) s.WriteBoolean(true);
  }
  // Rewound so the loader reads from the first integer.
  s.SetPosition(0);
  return s;
}

}  // namespace

// Version 811 is refused. For the accepted versions every byte is consumed and saving gives the
// same bytes, so reading and writing keep one layout. The full 4 x 3 masks give a box right edge
// of 4 - 1 = 3 and a bottom of 3 - 1 = 2; no frames leaves the box all zero.
TEST(SpriteRecord, VersionsFramesAndMasks) {
  struct Case {
    int version, frames;
    bool sep;
    bool ok;
    size_t masks;
  } cases[] = {
      {800, 2, false, true, 1}, {810, 3, true, true, 3}, {800, 0, true, true, 0}, {811, 1, false, false, 0},
  };
  for (const auto& c : cases) {
    CStream s = SpriteRecord(c.version, c.frames, 4, 3, c.sep);
    CSprite spr;
    EXPECT_EQ(spr.LoadFromStream(s), c.ok) << c.version;
    if (!c.ok) continue;
    EXPECT_EQ(s.Remaining(), 0u) << "the whole record is read";
    EXPECT_EQ(spr.i_numb, c.frames);
    EXPECT_EQ(spr.i_mask.size(), c.masks);
    EXPECT_EQ(spr.i_sepmasks, c.sep);
    EXPECT_EQ(spr.i_bbox, c.frames ? (TRect{0, 0, 3, 2}) : (TRect{0, 0, 0, 0}));
    // Writing it again gives the same bytes.
    CStream out;
    spr.SaveToStream(out);
    EXPECT_EQ(out.Buffer(), s.Buffer());
  }
}

TEST(SpriteRecord, CountsThatTheDataCannotHoldAreErrors) {
  CStream big;
  big.WriteInteger(800);
  big.WriteInteger(0);
  big.WriteInteger(0);
  // A frame count that the remaining bytes cannot hold fails the load.
  big.WriteInteger(1 << 30);  // frames
  big.SetPosition(0);
  CSprite spr;
  EXPECT_FALSE(spr.LoadFromStream(big));

  // A mask larger than the rest of the record.
  CStream m;
  m.WriteInteger(800);
  m.WriteInteger(0);
  m.WriteInteger(0);
  m.WriteInteger(1);
  TBitmap32(1, 1).SaveToStream(m);
  m.WriteBoolean(false);
  // This mask claims 100000 x 100000 pixels, but no pixel bits follow; the load fails and the
  // sprite is left with no frames.
  for (int v : {800, 100000, 100000, 0, 0, 0, 0}) m.WriteInteger(v);
  m.SetPosition(0);
  EXPECT_FALSE(spr.LoadFromStream(m));
  EXPECT_EQ(spr.i_numb, 0);

  // A mask with a wrong version stays empty and nothing more is read.
  CStream wrong = SpriteRecord(800, 1, 2, 2, false, 700);
  ASSERT_TRUE(spr.LoadFromStream(wrong));
  EXPECT_EQ(spr.i_mask[0].i_w, 0);
}

TEST(Mask, ShapesAndBoxModes) {
  TBitmap32 bm(5, 3);
  // Alpha 1 lies above tolerance 0, so this pixel counts; every other pixel is fully transparent.
  bm.SetPixel(2, 1, 0x01000000u);
  // Precise, automatic box: the one pixel with alpha above 0.
  TMask precise(&bm, 0, 0, TRect{}, 0);
  EXPECT_EQ(precise.i_bbox, (TRect{2, 1, 2, 1}));
  EXPECT_TRUE(precise.Get(2, 1));
  EXPECT_FALSE(precise.Get(1, 1));
  // Tolerance 255: nothing counts and the box stays inverted.
  TMask none(&bm, 255, 0, TRect{}, 0);
  // Left 4 and top 2 are the last column and row of the 5 x 3 frame, and right and bottom are 0.
  EXPECT_EQ(none.i_bbox, (TRect{4, 2, 0, 0}));
  // An ellipse in a 1 x 1 box sets its single bit.
  TMask dot(&bm, 0, 2, TRect{}, 0);
  EXPECT_TRUE(dot.Get(2, 1));
  // Full-image rectangle; a given box is clipped to the frame.
  TMask full(&bm, 0, 1, TRect{}, 1);
  EXPECT_TRUE(full.Get(0, 0) && full.Get(4, 2));
  TMask given(&bm, 0, 1, TRect{-3, 1, 9, 1}, 2);
  // The given box from -3 to 9 across is cut to the frame's columns 0 to 4.
  EXPECT_EQ(given.i_bbox, (TRect{0, 1, 4, 1}));
  EXPECT_FALSE(given.Get(0, 0));
  // Diamond of the full image: corners out, centre in.
  TMask diamond(&bm, 0, 3, TRect{}, 1);
  EXPECT_TRUE(diamond.Get(2, 1));
  EXPECT_FALSE(diamond.Get(0, 0));
  // Merging ORs the bits and joins the boxes.
  TBitmap32 other(5, 3);
  other.SetPixel(4, 2, 0xFF000000u);
  // (4, 2) has alpha 255, above tolerance 0, so the box grows from (2, 1) to (4, 2).
  precise.Merge(other, 0, 0, 0, TRect{});
  EXPECT_EQ(precise.i_bbox, (TRect{2, 1, 4, 2}));
  EXPECT_TRUE(precise.Get(4, 2) && precise.Get(2, 1));
}

TEST(SpriteTreatments, BackgroundKeySmoothingAndFill) {
  // The key is the bottom-left pixel, alpha included: partly transparent here.
  TBitmap32 bm(3, 2, 0x80FF0000u);
  bm.SetPixel(1, 0, 0xFF00FF00u);
  bm.SetPixel(2, 0, 0xFFFF0000u);  // same colour, other alpha: kept
  // The bottom-left pixel 0x80FF0000 is the key: only pixels equal to it in all four bytes lose
  // their alpha, and they keep their colour.
  RemoveBackground(bm, 0);
  EXPECT_EQ(bm.GetPixel(0, 1), 0x00FF0000u);
  EXPECT_EQ(bm.GetPixel(2, 0), 0xFFFF0000u);
  EXPECT_EQ(bm.GetPixel(1, 0), 0xFF00FF00u);
  TransparentColorFill(bm);
  // A transparent pixel takes its first opaque neighbour (left, right, above, below), alpha 0.
  EXPECT_EQ(bm.GetPixel(0, 0), 0x0000FF00u);
  EXPECT_EQ(bm.GetPixel(1, 1), 0x0000FF00u);

  TBitmap32 s(3, 1, 0xFF000000u);
  s.SetPixel(0, 0, 0);
  // Pixel 1 borders the transparent pixel 0 and loses 32 of its alpha; pixel 2 borders none and
  // stays opaque.
  SmoothEdges(s);
  EXPECT_EQ(s.GetPixel(1, 0) >> 24, 255u - 32u);
  EXPECT_EQ(s.GetPixel(2, 0) >> 24, 255u);
}

class SpriteDrawing : public RecordingTest {};

TEST_F(SpriteDrawing, FramesWrapAndStripImportsCut) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("zr_spr_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TBitmap32 strip(100, 4, 0xFFFFFFFFu);
  ASSERT_TRUE(strip.SaveToImageFile((dir / "strip.png").string()));
  CSprite spr;
  // 100 columns in 3 frames give 33 columns each by whole division; the origin of 5, 6 is kept.
  ASSERT_TRUE(spr.LoadFromFile((dir / "strip.png").string(), 3, false, false, 5, 6));
  EXPECT_EQ(spr.i_numb, 3);
  EXPECT_EQ(spr.GetWidth(), 33);
  EXPECT_EQ(spr.i_xorig, 5);
  CSprite one;
  // A frame count below 1 reads the strip as one frame.
  ASSERT_TRUE(one.LoadFromFile((dir / "strip.png").string(), -2, false, false, 0, 0));
  EXPECT_EQ(one.i_numb, 1);
  // A failed import leaves the sprite empty.
  EXPECT_FALSE(one.LoadFromFile((dir / "nothing.png").string(), 1, false, false, 0, 0));
  EXPECT_EQ(one.i_numb, 0);

  CSprite four;
  four.i_bitmap.assign(4, TBitmap32(2, 2, 0xFFFFFFFFu));
  four.i_numb = 4;
  four.InitTexture();
  rec_->Forget();
  // Out-of-range frames wrap over the 4 frames, -1 to 3 and 9 to 1, in both simple and stretched
  // drawing.
  for (int frame : {-1, 9}) four.DrawSimple(frame, 0, 0);
  four.DrawStretched(-1, 0, 0, 4, 4, 16777215, 1);
  ASSERT_EQ(rec_->draws.size(), 3u);
  const auto tex = [&](int frame) { return GR_Texture_Get(four.i_tex[size_t(frame)])->tex; };
  EXPECT_EQ(rec_->draws[0].texture, tex(3));
  EXPECT_EQ(rec_->draws[1].texture, tex(1));
  EXPECT_EQ(rec_->draws[2].texture, tex(3));
  fs::remove_all(dir);
}

TEST_F(SpriteDrawing, SpriteFileWithWrongInnerVersionLeavesTheSpriteEmpty) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("zr_sprf_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Writes a sprite file: a leading integer, then the inner record through WriteStreamC, with
  // `version` as the inner record's version.
  auto write = [&](int version) {
    CStream inner;
    inner.WriteInteger(version);
    inner.WriteInteger(0);
    inner.WriteInteger(0);
    inner.WriteInteger(1);
    TBitmap32(2, 2, 0xFF00FF00u).SaveToStream(inner);
    for (int v : {0, 0, 0, 1, 0, 1, 1, 0}) inner.WriteInteger(v);  // kind .. bbox
    CStream f;
    f.WriteInteger(1234321);
    f.WriteStreamC(inner);
    f.SaveToFile((dir / "s.spr").string());
  };
  CSprite spr;
  write(800);
  // The 2 x 2 frame with the full-image box mode gives a box reaching to 1, 1.
  ASSERT_TRUE(spr.LoadFromSpriteFile((dir / "s.spr").string()));
  EXPECT_EQ(spr.i_numb, 1);
  EXPECT_EQ(spr.i_bbox, (TRect{0, 0, 1, 1}));  // full-image box mode
  // Inner version 700 fails and empties the sprite loaded before it.
  write(700);
  EXPECT_FALSE(spr.LoadFromSpriteFile((dir / "s.spr").string()));
  EXPECT_EQ(spr.i_numb, 0);
  fs::remove_all(dir);
}

// Background records accept version 710 and refuse 800.
TEST(BackgroundRecord, VersionAndBitmap) {
  CStream s;
  s.WriteInteger(710);
  TBitmap32(3, 2, 0xFF123456u).SaveToStream(s);
  s.SetPosition(0);
  CBackground b;
  ASSERT_TRUE(b.LoadFromStream(s));
  EXPECT_EQ(b.GetWidth(), 3);
  CStream bad;
  bad.WriteInteger(800);
  bad.SetPosition(0);
  EXPECT_FALSE(b.LoadFromStream(bad));
}

#include <gif_lib.h>

TEST_F(SpriteDrawing, GifFramesAreComposedOnTheCanvas) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("zr_gif_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string name = (dir / "anim.gif").string();
  {
    int err = 0;
    // Writes a 2 x 2 GIF of three frames with a four-colour map; colour index 0 is transparent in
    // the first frame only.
    GifFileType* g = EGifOpenFileName(name.c_str(), false, &err);
    ASSERT_NE(g, nullptr);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifPutScreenDesc(g, 2, 2, 2, 0, map);
    auto frame = [&](int l, int t, int w, int h, int disposal, int transparent, std::vector<GifPixelType> px) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = disposal;
      gcb.TransparentColor = transparent;
      GifByteType ext[4];
      const size_t n = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
      EGifPutImageDesc(g, l, t, w, h, false, nullptr);
      for (int y = 0; y < h; ++y) EGifPutLine(g, px.data() + y * w, w);
    };
    // Frame 1 covers the canvas with (0, 0) transparent; frame 2 paints only (1, 1) and is
    // disposed to the background; frame 3 paints only (0, 0).
    frame(0, 0, 2, 2, DISPOSE_DO_NOT, 0, {0, 1, 1, 1});
    frame(1, 1, 1, 1, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, {2});
    frame(0, 0, 1, 1, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, {3});
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
  }
  CSprite spr;
  ASSERT_TRUE(spr.LoadFromFile(name, 1, false, false, 0, 0));
  ASSERT_EQ(spr.i_numb, 3);
  const uint32_t fill = 0xFF408000u, red = 0xFFFF0000u;
  EXPECT_EQ(spr.i_bitmap[0].GetPixel(0, 0), fill);  // transparent: the canvas shows
  EXPECT_EQ(spr.i_bitmap[0].GetPixel(1, 1), red);
  EXPECT_EQ(spr.i_bitmap[1].GetPixel(1, 1), 0xFF00FF00u);  // drawn over the kept picture
  EXPECT_EQ(spr.i_bitmap[1].GetPixel(1, 0), red);
  EXPECT_EQ(spr.i_bitmap[2].GetPixel(0, 0), 0xFF0000FFu);  // after a disposal: a fresh canvas
  // Frame 2's background disposal means (1, 1) shows the fill again in frame 3 rather than green.
  EXPECT_EQ(spr.i_bitmap[2].GetPixel(1, 1), fill);
  fs::remove_all(dir);
}

#include "graphics/Font_Class.h"
#include "graphics/Graphics_Main.h"

TEST(GraphicsLists, ReadFromTheGameFileWithHolesAndNames) {
  GameData g;
  CStream spr = SpriteRecord(800, 1, 2, 2, false);
  CStream back;
  back.WriteInteger(710);
  TBitmap32(5, 4, 0xFF000000u).SaveToStream(back);
  // Slot 1 is an empty resource: it keeps its index, but no sprite exists there.
  g.resources[kSprites] = {RawResource::Make(kSprites, "spr_a", spr.Buffer()), RawResource::Empty(),
                           RawResource::Make(kSprites, "spr_b", spr.Buffer())};
  g.resources[kBackgrounds] = {RawResource::Make(kBackgrounds, "bg", back.Buffer())};
  ASSERT_TRUE(LoadGraphicsResources(g));
  EXPECT_TRUE(Sprite_Exists(0));
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_EQ(Sprite_Name(1), "<undefined>");
  EXPECT_EQ(Sprite_Find("spr_b"), 2);
  // A new empty sprite is appended after the last slot, at index 3, with a name made from that
  // index.
  EXPECT_EQ(Sprite_Add_Empty(), 3);
  EXPECT_EQ(Sprite_Name(3), "__newsprite3");
  int32_t w = 0, h = 0;
  EXPECT_TRUE(Background_Size(0, w, h));
  EXPECT_EQ(w, 5);
  // No font resources were given, so none is loaded.
  EXPECT_EQ(Font_Count(), 0);
  // A bad record fails the whole load.
  std::vector<uint8_t> bad = spr.Buffer();
  bad[0] = 0x21;  // version 801
  g.resources[kSprites].push_back(RawResource::Make(kSprites, "bad", bad));
  // One bad record after the good ones makes the whole load return false.
  EXPECT_FALSE(LoadGraphicsResources(g));
  // Sprites and backgrounds are freed so that later tests start without them.
  Sprite_FreeAll();
  Background_FreeAll();
}
