/*
 * Tests the resource forms that turn sprite, background and font records into project files plus a
 * JSON entry, and back again. `SetUp` registers the forms and gives each process an empty
 * temporary folder, which `TearDown` deletes. `RoundTrip` writes a record through a form's `write`
 * into that folder and reads it back through `read`. When the entry names a raw `record` file, it
 * returns the input unchanged. Tests check byte-for-byte equality, the keys an entry uses, the
 * files written, and entries written by hand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "graphics/Background_Class.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_Forms.h"
#include "graphics/Sprite_Class.h"
#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "runner/tests/record_round_trip.h"

namespace fs = std::filesystem;
using namespace zr;
using forms::Json;

namespace {

class GraphicsForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The forms must be registered before `FindResourceForm` can find them.
    RegisterGraphicsForms();
    // The folder name carries the process id, and any leftover folder of that name is removed
    // first.
    dir_ = fs::path(::testing::TempDir()) / ("zr_forms_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Record -> project files and entry -> record.
  std::vector<uint8_t> RoundTrip(int kind, const std::vector<uint8_t>& record, Json& entry, const std::string& base) {
    const forms::ResourceForm* form = forms::FindResourceForm(kind);
    EXPECT_NE(form, nullptr);
    entry = Json::object();
    entry["name"] = "x";
    // `write` returns an error text, which is empty on success; the entry starts with only a name.
    EXPECT_EQ(form->write(record, base, dir_, entry), "");
    if (entry.contains("record")) return record;  // kept raw
    std::vector<uint8_t> back;
    // Reading starts from an empty vector, so the bytes compared come only from the entry and its
    // files.
    EXPECT_EQ(form->read(entry, dir_, back), "");
    return back;
  }
  fs::path dir_;
};

std::vector<uint8_t> RecordBytes(const CStream& s) { return std::vector<uint8_t>(s.Data(), s.Data() + s.Size()); }

// Builds a sprite of 6 x 5 frames. Frame i sets pixel (i, 1), so the frames differ from one
// another and `frames` must stay at most 6. Only version 810 gives `i_unused` a nonzero value, 5.
std::vector<uint8_t> SpriteBytes(int frames, int kind, bool sep, int version = 800) {
  CSprite s;
  s.i_version = version;
  s.i_unused = version == 810 ? 5 : 0;
  s.i_xorig = 3;
  s.i_yorig = -4;
  for (int i = 0; i < frames; ++i) {
    TBitmap32 b(6, 5);
    b.SetPixel(i, 1, 0xFF102030u);
    b.SetPixel(4, 4, 0x80FFFFFFu);
    s.i_bitmap.push_back(b);
  }
  s.i_numb = frames;
  // Masks come from `ComputeMask`, using `sep` and `kind` as given.
  s.ComputeMask(sep, 0, TRect{}, kind, 0);
  CStream out;
  s.SaveToStream(out);
  return RecordBytes(out);
}

}  // namespace

TEST_F(GraphicsForms, SpritesRoundTripExactly) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    const char* expect_key;  // what the entry describes the masks with
  } cases[] = {
      {"precise, one mask", SpriteBytes(3, 0, false), "collision"},
      {"ellipse, separate", SpriteBytes(2, 2, true), "collision"},
      {"version 810", SpriteBytes(1, 1, false, 810), "collision"},
      {"no frames", SpriteBytes(0, 0, true), "collision"},
  };
  for (auto& c : cases) {
    Json e;
    // Each case, zero frames included, must come back identical and be described by a "collision"
    // key rather than a raw record.
    EXPECT_EQ(RoundTrip(kSprites, c.record, e, "sprites/s"), c.record) << c.what;
    EXPECT_TRUE(e.contains(c.expect_key)) << c.what << ": " << e.dump();
    EXPECT_FALSE(e.contains("record")) << c.what;
  }
  // Masks no collision setting gives are kept as mask images.
  CSprite s;
  CStream in(SpriteBytes(2, 0, false));
  ASSERT_TRUE(s.LoadFromStream(in));
  // A mask bit the collision settings would not produce forces the entry to keep the masks as
  // images.
  s.i_mask[0].Set(0, 0, true);
  CStream odd;
  s.SaveToStream(odd);
  Json e;
  EXPECT_EQ(RoundTrip(kSprites, RecordBytes(odd), e, "sprites/odd"), RecordBytes(odd));
  EXPECT_TRUE(e.contains("masks")) << e.dump();
  // Frame images are named base_i.png and mask images base.maskN.png.
  EXPECT_TRUE(fs::exists(dir_ / "sprites/odd_0.png"));
  EXPECT_TRUE(fs::exists(dir_ / "sprites/odd.mask0.png"));
  // A boolean stored as 2 cannot be reproduced: the record stays raw.
  std::vector<uint8_t> raw = SpriteBytes(1, 0, false);
  // Sets the fourth byte from the end to 2.
  raw[raw.size() - 4] = 2;
  EXPECT_EQ(RoundTrip(kSprites, raw, e, "sprites/raw"), raw);
  // The raw bytes are stored beside the other files as base plus ".record".
  EXPECT_EQ(e["record"], "sprites/raw.record");
}

TEST_F(GraphicsForms, HandWrittenSpriteFromAStrip) {
  TBitmap32 strip(8, 2, 0xFFFFFFFFu);
  fs::create_directories(dir_ / "sprites");
  ASSERT_TRUE(strip.SaveToImageFile((dir_ / "sprites/walk.png").string()));
  Json e = Json::parse(R"({"name": "walk", "image": "sprites/walk.png", "subimages": 4, "origin": [1, 1]})");
  std::vector<uint8_t> record;
  ASSERT_EQ(forms::FindResourceForm(kSprites)->read(e, dir_, record), "");
  CSprite s;
  CStream in(record);
  ASSERT_TRUE(s.LoadFromStream(in));
  EXPECT_EQ(s.i_numb, 4);
  EXPECT_EQ(s.GetWidth(), 2);
  // A strip 8 wide with 4 subimages gives frames 2 wide. The frames are fully opaque, so the box
  // spans the whole frame.
  EXPECT_EQ(s.i_bbox, (TRect{0, 0, 1, 1}));
  Json bad = Json::parse(R"({"name": "x", "frames": ["../outside.png"]})");
  // A frame path that climbs out of the folder makes `read` return an error.
  EXPECT_NE(forms::FindResourceForm(kSprites)->read(bad, dir_, record), "");
}

TEST_F(GraphicsForms, BackgroundsAndFontsRoundTripExactly) {
  // A width of 0 checks an empty image as well as a real one.
  for (int w : {0, 7}) {
    CBackground b;
    b.i_bitmap = TBitmap32(w, 3, 0x12345678u);
    CStream out;
    b.SaveToStream(out);
    Json e;
    EXPECT_EQ(RoundTrip(kBackgrounds, RecordBytes(out), e, "backgrounds/b"), RecordBytes(out)) << w;
  }
  CFont f;
  f.s_name = "Courier New";
  f.s_size = 10;
  f.s_packed = 32 | (0 << 16);  // no antialiasing byte
  f.s_last = 127;
  f.s_bw = 5;
  f.s_bh = 2;
  // Ten bytes match the 5 x 2 size given by `s_bw` and `s_bh`.
  f.s_bytes = {0, 10, 20, 30, 40, 50, 60, 70, 80, 255};
  f.s_w['A'] = 3;
  f.s_h['A'] = 2;
  f.s_shift['A'] = 4;
  f.s_offset['A'] = -1;
  CStream out;
  f.SaveToStream(out);
  Json e;
  EXPECT_EQ(RoundTrip(kFonts, RecordBytes(out), e, "fonts/f"), RecordBytes(out));
  // The entry carries `packed` unchanged.
  EXPECT_EQ(e["packed"], f.s_packed);
  EXPECT_TRUE(fs::exists(dir_ / "fonts/f.png"));
}

TEST_F(GraphicsForms, FontsGivenByNameAreRasterised) {
  Json e = Json::parse(R"({"name": "small", "font": "Arial", "size": 10, "first": 48, "last": 57})");
  std::vector<uint8_t> record;
  ASSERT_EQ(forms::FindResourceForm(kFonts)->read(e, dir_, record), "");
  CFont f;
  CStream in(record);
  ASSERT_TRUE(f.LoadFromStream(in));
  EXPECT_EQ(f.s_first, 48);
  EXPECT_EQ(f.s_last, 57);
  // Glyphs in 48..57 are rasterised, so '8' has a width.
  EXPECT_GT(f.s_w['8'], 0);
  EXPECT_GT(f.s_bw, 0);
}

// Backgrounds written by hand: version 710, then the image record.
TEST_F(GraphicsForms, BackgroundRecordsComeBackByteForByte) {
  auto background = [](int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
    CStream s;
    s.WriteInteger(710);
    s.WriteInteger(800);
    s.WriteInteger(w);
    s.WriteInteger(h);
    // The pixel block, with its byte count of four per pixel, is written only when the image has
    // an area.
    if (w * h > 0) {
      s.WriteInteger(int32_t(pixels.size() * 4));
      s.WriteBytes(pixels.data(), pixels.size() * 4);
    }
    return s.Buffer();
  };
  zr::testing::ExpectRecordRoundTrips<CBackground>(kBackgrounds, background(0, 0, {}), dir_, "backgrounds/none");
  zr::testing::ExpectRecordRoundTrips<CBackground>(
      kBackgrounds, background(2, 3, {0xFF000000u, 0x00FFFFFFu, 0x80102030u, 0xFFFFFFFFu, 0x01020304u, 0x7F7F7F7Fu}),
      dir_, "backgrounds/six");
}
