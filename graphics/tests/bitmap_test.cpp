/*
 * Tests TBitmap32 end to end: its stream record and the records it refuses, nearest and averaged
 * stretching, bounding boxes and clipped drawing, BMP loading with its alpha rules, PNG saving,
 * and file saves under injected write faults. The file tests build their BMP bytes in memory with
 * MakeBmp. They write them into a per-process folder from TempDir and remove that folder when they
 * end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "graphics/BM32_Bitmap.h"
#include "platform/tests/write_faults.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

fs::path TempDir() {
  // The folder name carries the process id so separate test processes never share files;
  // create_directories succeeds when the folder already exists.
  fs::path p = fs::path(::testing::TempDir()) / ("zr_bm_" + std::to_string(::getpid()));
  fs::create_directories(p);
  return p;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& d) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

// A bottom-up BMP of the given depth whose pixels come from `px` (0xAARRGGBB).
std::vector<uint8_t> MakeBmp(int w, int h, int bpp, const std::vector<uint32_t>& px) {
  // Each row is padded to whole 32-bit words: w=2 at 24 bpp gives (48+31)/32 = 2 words, so 8
  // bytes, 6 of pixels and 2 of padding.
  const int stride = ((w * bpp + 31) / 32) * 4;
  // 54 is the 14-byte file header plus the 40-byte info header; every field not set below,
  // compression included, stays zero.
  std::vector<uint8_t> d(54 + size_t(stride) * h, 0);
  // Writes v little-endian in n bytes, the byte order BMP fields use.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) d[at + i] = uint8_t(v >> (8 * i));
  };
  d[0] = 'B';
  d[1] = 'M';
  put(2, uint32_t(d.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  // A positive height marks the rows as stored bottom-up.
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, uint32_t(bpp), 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[size_t(y) * w + x];
      // Row y goes to stored row h-1-y; at 24 bpp the low three bytes of 0xAARRGGBB land as blue,
      // green, red, and at 32 bpp alpha follows as the fourth byte.
      const size_t at = 54 + size_t(h - 1 - y) * stride + size_t(x) * (bpp / 8);
      put(at, p, bpp / 8);
    }
  return d;
}

}  // namespace

TEST(Bitmap, StreamRecordRoundTripAndRefusals) {
  TBitmap32 bm(2, 3, 0x80112233u);
  bm.SetPixel(1, 2, 0x01020304u);
  CStream s;
  bm.SaveToStream(s);
  // For 2x3 this is 12 bytes before the block, a 4-byte byte count and 24 bytes of pixels, 40 in
  // all; the refusals below build that same layout by hand with version 800.
  EXPECT_EQ(s.Size(), 12u + 4u + 2u * 3u * 4u);
  s.SetPosition(0);
  TBitmap32 back;
  ASSERT_TRUE(back.LoadFromStream(s));
  EXPECT_EQ(back.s_w, 2);
  EXPECT_EQ(back.s_data, bm.s_data);

  // Width 0: no pixel block follows.
  CStream z;
  TBitmap32(0, 5).SaveToStream(z);
  EXPECT_EQ(z.Size(), 12u);

  // A wrong version leaves the bitmap as it was; a block of the wrong size fails.
  CStream wrong;
  wrong.WriteInteger(801);
  wrong.SetPosition(0);
  EXPECT_FALSE(back.LoadFromStream(wrong));
  EXPECT_EQ(back.s_w, 2);
  CStream shortblock;
  shortblock.WriteInteger(800);
  shortblock.WriteInteger(2);
  shortblock.WriteInteger(2);
  shortblock.WriteInteger(12);
  shortblock.WriteBytes(std::vector<uint8_t>(12).data(), 12);
  shortblock.SetPosition(0);
  // The count says 12, but a 2x2 bitmap needs 16 bytes.
  EXPECT_FALSE(back.LoadFromStream(shortblock));
  CStream negative;
  negative.WriteInteger(800);
  negative.WriteInteger(-1);
  negative.WriteInteger(-1);
  negative.WriteInteger(4);
  negative.WriteInteger(0);
  negative.SetPosition(0);
  EXPECT_FALSE(back.LoadFromStream(negative));
}

TEST(Bitmap, StretchSamplesNearestAndDropsTransparentPixels) {
  TBitmap32 bm(2, 1);
  bm.SetPixel(0, 0, 0xFFFF0000u);
  bm.SetPixel(1, 0, 0x00FFFFFFu);  // transparent white
  // Going from 2 to 4 wide, columns 0-1 sample source 0 and columns 2-3 sample the transparent
  // source 1, which comes out as 0 rather than 0x00FFFFFF.
  bm.Stretch(4, 1, 1);
  ASSERT_EQ(bm.s_w, 4);
  EXPECT_EQ(bm.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(bm.GetPixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(bm.GetPixel(2, 0), 0u);
  EXPECT_EQ(bm.GetPixel(3, 0), 0u);
  // Quality 2 averages over all four samples, transparent ones counting as zero.
  TBitmap32 q(2, 1);
  q.SetPixel(0, 0, 0xFF0000FFu);
  q.Stretch(1, 1, 2);
  // Two samples of 0xFF and two of 0 average to 127.5 per channel, which comes out as 0x80 in
  // alpha and in blue.
  EXPECT_EQ(q.GetPixel(0, 0), 0x80000080u);
}

TEST(Bitmap, BoundingBoxAndClippedDrawing) {
  TBitmap32 empty(10, 10);
  // An inverted rectangle (left 9 greater than right 0) means no pixel was found.
  EXPECT_EQ(empty.BoundingBox(0), (TRect{9, 9, 0, 0}));
  empty.SetPixel(3, 4, 0x01000000u);
  EXPECT_EQ(empty.BoundingBox(0), (TRect{3, 4, 3, 4}));
  // The argument acts as an alpha threshold: alpha 1 counts above 0 but not above 1.
  EXPECT_EQ(empty.BoundingBox(1), (TRect{9, 9, 0, 0}));

  TBitmap32 dst(4, 4, 0xFF000000u), src(3, 3, 0xFFFFFFFFu);
  // Source column 0 falls at x=-1 and source row 2 at y=4, both cut off; the rest covers x 0-1, y
  // 2-3.
  dst.DrawPart(-1, 2, src, 0, 0, 3, 3);  // clipped left and bottom
  EXPECT_EQ(dst.GetPixel(0, 2), 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(1, 3), 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(2, 3), 0xFF000000u);
  EXPECT_EQ(dst.GetPixel(0, 1), 0xFF000000u);
}

TEST(Bitmap, BmpFilesLoadWithTheAlphaRules) {
  const fs::path dir = TempDir();
  struct Case {
    const char* name;
    int bpp;
    std::vector<uint32_t> px;
    std::vector<uint32_t> expect;
  } cases[] = {
      {"24.bmp", 24, {0x00112233u, 0x00445566u}, {0xFF112233u, 0xFF445566u}},
      {"32zero.bmp", 32, {0x00112233u, 0x00445566u}, {0xFF112233u, 0xFF445566u}},
      {"32alpha.bmp", 32, {0x80112233u, 0x00445566u}, {0x80112233u, 0x00445566u}},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, MakeBmp(2, 1, c.bpp, c.px));
    TBitmap32 bm;
    ASSERT_TRUE(bm.LoadFromImageFile((dir / c.name).string())) << c.name;
    EXPECT_EQ(bm.s_data, c.expect) << c.name;
  }
  // Our own writer reads back unchanged (rows kept top to bottom).
  TBitmap32 two(1, 2);
  two.SetPixel(0, 0, 0xFF0000FFu);
  two.SetPixel(0, 1, 0xFF00FF00u);
  ASSERT_TRUE(SaveBitmapFile(two, (dir / "w.bmp").string()));
  TBitmap32 back;
  ASSERT_TRUE(back.LoadFromImageFile((dir / "w.bmp").string()));
  EXPECT_EQ(back.s_data, two.s_data);
  EXPECT_FALSE(back.LoadFromImageFile((dir / "missing.png").string()));
  fs::remove_all(dir);
}

TEST(Bitmap, SaveToImageFileAlwaysWritesPng) {
  const fs::path dir = TempDir();
  TBitmap32 bm(3, 2, 0x7F102030u);
  // A fully transparent pixel with zero colour, so the round trip must keep it exactly.
  bm.SetPixel(2, 1, 0x00000000u);
  const std::string name = (dir / "picture.bmp").string();
  ASSERT_TRUE(bm.SaveToImageFile(name));
  std::ifstream in(name, std::ios::binary);
  std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(data.size(), 8u);
  // These are bytes 1 to 3 of the PNG signature; the .bmp name does not change the format.
  EXPECT_EQ(data[1], 'P');
  EXPECT_EQ(data[2], 'N');
  EXPECT_EQ(data[3], 'G');
  // The PNG holds every pixel exactly, alpha included.
  TBitmap32 back;
  ASSERT_TRUE(DecodePng(data.data(), data.size(), back));
  EXPECT_EQ(back.s_data, bm.s_data);
  // And the general loader reads it by its content despite the extension.
  TBitmap32 loaded;
  ASSERT_TRUE(loaded.LoadFromImageFile(name));
  EXPECT_EQ(loaded.s_data, bm.s_data);
  fs::remove_all(dir);
}

// screen_save, sprite_save, background_save and surface_save write through
// these: each write call fails in turn and the picture saved before stays.
TEST(Bitmap, AFailedSaveKeepsThePictureSavedBefore) {
  const fs::path dir = TempDir() / "faults";
  fs::create_directories(dir);
  TBitmap32 old_picture(2, 2, 0xFF112233u), new_picture(3, 1, 0xFF445566u);
  struct Writer {
    const char* name;
    bool (*save)(const TBitmap32&, const std::string&);
  } writers[] = {{"a.png", SavePngFile}, {"a.bmp", SaveBitmapFile}};
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string file = (dir / w.name).string();
    ASSERT_TRUE(w.save(old_picture, file));
    const std::string before = zr::testing::FileBytes(file);
    // The file list is recorded too, so any extra file left behind by a failed save shows up.
    const auto names = zr::testing::FolderNames(dir);
    bool saved = false;
    const int points = zr::testing::ForEachWriteFault(
        ENOSPC, [&] { saved = w.save(new_picture, file); },
        [&](uint32_t) {
          EXPECT_FALSE(saved);
          EXPECT_EQ(zr::testing::FileBytes(file), before);
          EXPECT_EQ(zr::testing::FolderNames(dir), names);
        });
    // At least five write calls were each made to fail; afterwards the save is expected to have
    // succeeded and the file to hold the new picture.
    EXPECT_GE(points, 5);
    EXPECT_TRUE(saved);
    TBitmap32 back;
    ASSERT_TRUE(back.LoadFromImageFile(file));
    EXPECT_EQ(back.s_data, new_picture.s_data);
  }
  fs::remove_all(dir);
}
