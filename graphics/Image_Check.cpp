/*
 * Recognises an image format from its leading bytes (Targa only by file extension) and reads the
 * width and height from header fields alone, without decoding pixels. Each format has its own
 * reader that fills an RImageHeader; ProbeImage dispatches to it and then rejects any result with
 * a side of zero or less. ImageFitsMemory checks a header against kMaxImageSide and a byte budget.
 * When it refuses one, it stores that header in file-level state, which TakeImageTooLarge hands
 * out once and then clears. ReadImageFile loads a whole file through CStream under
 * kMaxImageFileBytes, so the usual order is read, probe, check fit, and on a later failure take
 * the refusal.
 */
#include "Image_Check.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "runner/Support_Stream.h"

namespace zr {

namespace {

using Bytes = std::span<const uint8_t>;

// Reads n bytes with the most significant first; n must be 4 or less to fit. For example, 00 00 01
// 0D gives 269.
uint32_t BE(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}
// Reads n bytes from the last one backwards, so the first byte is least significant: 0D 01 gives
// 0x010D = 269.
uint32_t LE(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
// The length is passed explicitly so that signatures containing zero bytes are compared in full;
// input shorter than n never matches.
bool Starts(Bytes d, const char* sig, size_t n) { return d.size() >= n && std::memcmp(d.data(), sig, n) == 0; }

// After the 8-byte signature, the first chunk must be IHDR with length 13; the sides are
// big-endian at 16 and 20. A zero side passes here and is refused by ProbeImage.
bool Png(Bytes d, RImageHeader& h) {
  if (d.size() < 24 || BE(&d[8], 4) != 13 || std::memcmp(&d[12], "IHDR", 4) != 0) return false;
  h.w = BE(&d[16], 4);
  h.h = BE(&d[20], 4);
  return true;
}

// The info-header size at offset 14 picks the layout: 12 means 16-bit signed sides at 18 and 20,
// and anything from 16 up means 32-bit signed sides at 18 and 22.
bool Bmp(Bytes d, RImageHeader& h) {
  if (d.size() < 26) return false;
  const uint32_t hsize = LE(&d[14], 4);
  if (hsize == 12) {
    h.w = int16_t(LE(&d[18], 2));
    h.h = int16_t(LE(&d[20], 2));
  } else {
    if (hsize < 16 || d.size() < 26) return false;
    h.w = int32_t(LE(&d[18], 4));
    h.h = int32_t(LE(&d[22], 4));
  }
  // Only the magnitude of a negative height is kept as the height.
  if (h.h < 0) h.h = -h.h;  // rows top to bottom
  return true;
}

// Skips a chain of GIF data sub-blocks from `p`; false when it runs off the end.
bool SkipSubBlocks(Bytes d, size_t& p) {
  // Each sub-block starts with a length byte, and a zero length ends the chain with p just past
  // it. For example, 03 a b c 00 moves p by 4 and then by 1. A length that jumps past the end
  // leaves the loop and gives false.
  while (p < d.size()) {
    const size_t n = d[p++];
    if (n == 0) return true;
    p += n;
  }
  return false;
}

// Walks every block of a GIF: the frames are counted and each frame's
// rectangle measured, so that nothing is decoded before its size is known.
bool Gif(Bytes d, RImageHeader& h) {
  // The logical screen size is little-endian at 6 and 8; byte 10 holds the flags of the global
  // colour table.
  if (d.size() < 13) return false;
  h.w = LE(&d[6], 2);
  h.h = LE(&d[8], 2);
  size_t p = 13;
  // With the high flag bit set, a global colour table of 3 << (k+1) bytes follows: k=7 gives 768
  // bytes.
  if (d[10] & 0x80) p += 3u << ((d[10] & 7) + 1);
  // Reset because RImageHeader defaults frames to 1.
  h.frames = 0;
  h.frame_pixels = 0;
  while (p < d.size()) {
    const uint8_t b = d[p++];
    if (b == 0x3B) break;  // trailer
    if (b == 0x21) {       // extension: label, then sub-blocks
      // The ++p steps over the extension label; the bound is checked before the sub-blocks are
      // skipped.
      if (++p > d.size() || !SkipSubBlocks(d, p)) return false;
    } else if (b == 0x2C) {  // image: descriptor, colour table, code size, sub-blocks
      // The image descriptor after the separator is 9 bytes: left, top, width at +4, height at +6
      // and flags at +8.
      if (p + 9 > d.size()) return false;
      const int64_t fw = LE(&d[p + 4], 2), fh = LE(&d[p + 6], 2);
      const uint8_t flags = d[p + 8];
      p += 9;
      if (flags & 0x80) p += 3u << ((flags & 7) + 1);
      // The ++p steps over the LZW minimum code size byte that precedes the image data.
      if (++p > d.size() || !SkipSubBlocks(d, p)) return false;
      ++h.frames;
      // Sums each frame's own area from its 16-bit sides: frames of 100x50 and 20x20 give 5400.
      h.frame_pixels += fw * fh;
    } else {
      return false;
    }
  }
  // A GIF without any image descriptor is refused even when its trailer is well formed.
  return h.frames > 0;
}

// Scanning starts after the two SOI bytes and walks marker segments until the first frame header.
bool Jpeg(Bytes d, RImageHeader& h) {
  size_t p = 2;
  while (p + 4 <= d.size()) {
    if (d[p] != 0xFF) {  // stray bytes between segments: the decoder skips them too
      ++p;
      continue;
    }
    const uint8_t m = d[p + 1];
    if (m == 0xFF) {  // fill byte
      ++p;
      continue;
    }
    // These markers carry no length field, so only the two marker bytes are stepped over.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += 2;
      continue;
    }
    if (m == 0xD9 || m == 0xDA) return false;  // end or scan data before any frame header
    // The segment length counts its own two bytes but not the marker, so the next segment starts
    // at p + 2 + len.
    const size_t len = BE(&d[p + 2], 2);
    if (len < 2) return false;
    // Frame-header markers are in this range, minus the three codes excluded here. After the
    // length and a 1-byte precision, height comes before width.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (p + 9 > d.size() || len < 7) return false;
      h.h = BE(&d[p + 5], 2);
      h.w = BE(&d[p + 7], 2);
      return true;
    }
    p += 2 + len;
  }
  return false;
}

// Targa has no signature, so plausible colour-map type, image type and pixel depth are required
// instead.
bool Tga(Bytes d, RImageHeader& h) {
  if (d.size() < 18) return false;
  const uint8_t maptype = d[1], type = d[2], depth = d[16];
  if (maptype > 1) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  h.w = LE(&d[12], 2);
  h.h = LE(&d[14], 2);
  return true;
}

// The encoding byte must be 1. The window corners are inclusive, so 0..639 gives width 640;
// reversed corners give a side of zero or less, which ProbeImage refuses.
bool Pcx(Bytes d, RImageHeader& h) {
  if (d.size() < 128 || d[2] != 1) return false;
  const int64_t x0 = LE(&d[4], 2), y0 = LE(&d[6], 2), x1 = LE(&d[8], 2), y1 = LE(&d[10], 2);
  h.w = x1 - x0 + 1;
  h.h = y1 - y0 + 1;
  return true;
}

// "P1" to "P6", then width and height in decimal between blanks and comments.
bool Pnm(Bytes d, RImageHeader& h) {
  // Starts after the two-byte magic. Blanks and '#' comments may come before each number.
  size_t p = 2;
  int64_t v[2];
  for (int64_t& x : v) {
    for (;;) {
      if (p >= d.size()) return false;
      // A comment runs to the line break; the break itself is skipped as a blank on the next pass.
      if (d[p] == '#') {
        while (p < d.size() && d[p] != '\n' && d[p] != '\r') ++p;
      } else if (d[p] == ' ' || d[p] == '\t' || d[p] == '\n' || d[p] == '\r' || d[p] == '\v' || d[p] == '\f') {
        ++p;
      } else {
        break;
      }
    }
    // Each value must start with a digit, so a sign or any other byte fails.
    if (d[p] < '0' || d[p] > '9') return false;
    x = 0;
    for (; p < d.size() && d[p] >= '0' && d[p] <= '9'; ++p) {
      x = x * 10 + (d[p] - '0');
      // The 2^40 cap stops the accumulation from overflowing; the real side limit is applied later
      // by ImageFitsMemory.
      if (x > (int64_t(1) << 40)) return false;
    }
  }
  h.w = v[0];
  h.h = v[1];
  return true;
}

// 'I' selects little-endian and any other first byte big-endian; the magic number 42 must follow
// in that order.
bool Tiff(Bytes d, RImageHeader& h) {
  if (d.size() < 8) return false;
  const bool le = d[0] == 'I';
  auto U = [&](size_t at, int n) { return le ? LE(&d[at], n) : BE(&d[at], n); };
  if (U(2, 2) != 42) return false;
  // The first IFD holds a 2-byte entry count followed by 12-byte entries.
  const size_t ifd = U(4, 4);
  if (ifd + 2 > d.size()) return false;
  const size_t count = U(ifd, 2);
  // -1 marks a side as not yet seen, so a file lacking tag 256 (ImageWidth) or 257 (ImageLength)
  // is refused.
  h.w = h.h = -1;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + i * 12;
    if (e + 12 > d.size()) return false;
    const uint32_t tag = U(e, 2), type = U(e + 2, 2);
    if (tag != 256 && tag != 257) continue;
    // The value sits inline at +8: type 3 (SHORT) takes 2 bytes and type 4 (LONG) takes 4. Any
    // other type gives -1, which is refused.
    const int64_t value = type == 3 ? U(e + 8, 2) : type == 4 ? U(e + 8, 4) : -1;
    (tag == 256 ? h.w : h.h) = value;
  }
  return h.w >= 0 && h.h >= 0;
}

// Icons and cursors: every image of the directory, each a PNG or a bitmap
// header; the largest sides count.
bool Ico(Bytes d, RImageHeader& h) {
  // The image count is at 4, and the 16-byte directory entries start at 6, each with its image's
  // data offset at +12.
  if (d.size() < 6) return false;
  const size_t count = LE(&d[4], 2);
  if (count == 0) return false;
  h.w = h.h = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + i * 16;
    if (e + 16 > d.size()) return false;
    const size_t at = LE(&d[e + 12], 4);
    if (at >= d.size()) return false;
    RImageHeader one;
    const Bytes rest = d.subspan(at);
    // An embedded PNG is read by Png. Otherwise the data must start with a bitmap header holding a
    // 32-bit width at 4 and height at 8.
    if (Starts(rest, "\x89PNG\r\n\x1A\n", 8)) {
      if (!Png(rest, one)) return false;
    } else {
      if (rest.size() < 12) return false;
      one.w = int32_t(LE(&rest[4], 4));
      one.h = int32_t(LE(&rest[8], 4));
      if (one.h < 0) one.h = -one.h;
    }
    // One entry with a side of zero or less refuses the whole file.
    if (one.w <= 0 || one.h <= 0) return false;
    // Each side takes its own maximum: images of 16x48 and 32x32 give 32x48.
    h.w = std::max(h.w, one.w);
    h.h = std::max(h.h, one.h);
  }
  return true;
}

bool Psd(Bytes d, RImageHeader& h) {
  if (d.size() < 26) return false;
  // Height comes before width, both big-endian.
  h.h = BE(&d[14], 4);
  h.w = BE(&d[18], 4);
  return true;
}

bool Qoi(Bytes d, RImageHeader& h) {
  if (d.size() < 14) return false;
  h.w = BE(&d[4], 4);
  h.h = BE(&d[8], 4);
  return true;
}

bool Webp(Bytes d, RImageHeader& h) {
  // 30 bytes cover the size fields of all three chunk kinds, whose four-character code is at 12.
  if (d.size() < 30) return false;
  if (std::memcmp(&d[12], "VP8X", 4) == 0) {
    // 24-bit sides stored minus one: bytes FF 00 00 give 256.
    h.w = int64_t(LE(&d[24], 3)) + 1;
    h.h = int64_t(LE(&d[27], 3)) + 1;
  } else if (std::memcmp(&d[12], "VP8L", 4) == 0) {
    if (d[20] != 0x2F) return false;
    // After the signature byte, the width and height minus one are packed as two 14-bit fields,
    // little-endian. Low bits equal to 99 give a width of 100.
    const uint32_t bits = LE(&d[21], 4);
    h.w = int64_t(bits & 0x3FFF) + 1;
    h.h = int64_t((bits >> 14) & 0x3FFF) + 1;
  } else if (std::memcmp(&d[12], "VP8 ", 4) == 0) {
    if (d[23] != 0x9D || d[24] != 0x01 || d[25] != 0x2A) return false;
    // After the start code, each side is 14 bits; the upper two bits of each 16-bit field are
    // masked off.
    h.w = LE(&d[26], 2) & 0x3FFF;
    h.h = LE(&d[28], 2) & 0x3FFF;
  } else {
    return false;
  }
  return true;
}

// An IFF picture: the size is in its BMHD chunk.
bool Lbm(Bytes d, RImageHeader& h) {
  // Chunks follow the 12-byte FORM header, each with a 4-byte id and a big-endian length. Odd
  // lengths are padded to even: len 5 advances p by 8+5+1 = 14.
  size_t p = 12;
  while (p + 8 <= d.size()) {
    const size_t len = BE(&d[p + 4], 4);
    if (std::memcmp(&d[p], "BMHD", 4) == 0) {
      // BMHD starts with the 16-bit width and then the height.
      if (len < 4 || p + 12 > d.size()) return false;
      h.w = BE(&d[p + 8], 2);
      h.h = BE(&d[p + 10], 2);
      return true;
    }
    p += 8 + len + (len & 1);
  }
  return false;
}

// The extension is compared exactly, so an upper-case ".TGA" does not select Targa.
bool IsTargaName(std::string_view ext) {
  return ext == ".tga" || ext == ".win" || ext == ".vst" || ext == ".vda" || ext == ".icb";
}

// Zero means the machine's budget is used; SetImageByteBudget sets the value.
uint64_t g_budget_override = 0;

}  // namespace

bool ProbeImage(std::span<const uint8_t> d, std::string_view ext, RImageHeader& out) {
  // A local header is used so that `out` stays untouched on every failure.
  RImageHeader h;
  bool ok = false;
  if (Starts(d, "\x89PNG\r\n\x1A\n", 8)) {
    h.kind = ImageKind::Png;
    ok = Png(d, h);
  } else if (Starts(d, "BM", 2)) {
    h.kind = ImageKind::Bmp;
    ok = Bmp(d, h);
  } else if (Starts(d, "GIF87a", 6) || Starts(d, "GIF89a", 6)) {
    h.kind = ImageKind::Gif;
    ok = Gif(d, h);
  } else if (Starts(d, "\xFF\xD8\xFF", 3)) {
    h.kind = ImageKind::Jpeg;
    ok = Jpeg(d, h);
  } else if ((Starts(d, "\0\0\1\0", 4) || Starts(d, "\0\0\2\0", 4)) && d.size() >= 6 && (d[4] | d[5])) {
    // A directory of at least one image (a Targa file often starts alike, with no images).
    h.kind = ImageKind::Ico;
    ok = Ico(d, h);
  } else if (Starts(d, "II*\0", 4) || Starts(d, "MM\0*", 4)) {
    h.kind = ImageKind::Tiff;
    ok = Tiff(d, h);
  } else if (Starts(d, "8BPS\0\1", 6)) {
    h.kind = ImageKind::Psd;
    ok = Psd(d, h);
  } else if (Starts(d, "qoif", 4)) {
    h.kind = ImageKind::Qoi;
    ok = Qoi(d, h);
  } else if (Starts(d, "RIFF", 4) && d.size() >= 12 && std::memcmp(&d[8], "WEBP", 4) == 0) {
    h.kind = ImageKind::Webp;
    ok = Webp(d, h);
  } else if (Starts(d, "FORM", 4) && d.size() >= 12 &&
             (std::memcmp(&d[8], "ILBM", 4) == 0 || std::memcmp(&d[8], "PBM ", 4) == 0)) {
    h.kind = ImageKind::Lbm;
    ok = Lbm(d, h);
  } else if (d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') {
    h.kind = ImageKind::Pnm;
    ok = Pnm(d, h);
  } else if (d.size() >= 2 && d[0] == 0x0A && d[1] <= 5) {
    h.kind = ImageKind::Pcx;
    ok = Pcx(d, h);
  } else if (IsTargaName(ext)) {
    h.kind = ImageKind::Tga;
    ok = Tga(d, h);
  }
  // Catches readers that return true with a non-positive side, such as a VP8 width of 0 or
  // reversed PCX corners.
  if (!ok || h.w <= 0 || h.h <= 0) return false;
  out = h;
  return true;
}

uint64_t ImageByteBudget() {
  if (g_budget_override) return g_budget_override;
  // Computed once as the smaller of 256 MiB and an eighth of physical memory, but not below 16
  // MiB. With 1 GiB of memory the budget is 128 MiB; with 64 MiB it would be 8 MiB and is raised
  // to 16 MiB.
  static const uint64_t machine = [] {
    uint64_t b = uint64_t(256) << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) b = std::min(b, uint64_t(pages) * uint64_t(page) / 8);
    return std::max(b, uint64_t(16) << 20);
  }();
  return machine;
}

void SetImageByteBudget(uint64_t bytes) { g_budget_override = bytes; }

namespace {
// Set by ImageFitsMemory on refusal and cleared by TakeImageTooLarge; only the latest refused
// header is kept.
bool g_too_large = false;
RImageHeader g_too_large_header;

bool Fits(const RImageHeader& h) {
  if (h.w <= 0 || h.h <= 0 || h.w > kMaxImageSide || h.h > kMaxImageSide) return false;
  const uint64_t budget = ImageByteBudget();
  // Four bytes a pixel; with both sides at most 65535, the product stays well inside uint64.
  const uint64_t one = uint64_t(h.w) * uint64_t(h.h) * 4;
  if (one > budget) return false;
  // Comparing frames with budget / one avoids the product frames * one overflowing. With a 256 MiB
  // budget, a 1000x1000 canvas (4,000,000 bytes) allows 67 frames. The frame rasters take one byte
  // a pixel and are compared directly.
  if (h.kind == ImageKind::Gif) {
    // Every frame is a copy of the whole canvas, and each frame's raster is
    // held (one byte a pixel) while the file is decoded.
    if (uint64_t(h.frames) > budget / one) return false;
    if (uint64_t(h.frame_pixels) > budget) return false;
  }
  return true;
}
}  // namespace

bool ImageFitsMemory(const RImageHeader& h) {
  // A later refusal overwrites any header still waiting to be taken.
  if (Fits(h)) return true;
  g_too_large = true;
  g_too_large_header = h;
  return false;
}

bool TakeImageTooLarge(RImageHeader& out) {
  const bool was = g_too_large;
  // `out` is left untouched when nothing was refused.
  if (was) out = g_too_large_header;
  g_too_large = false;
  return was;
}

bool ReadImageFile(const std::string& fname, std::vector<uint8_t>& out) {
  // Cleared first, so on failure `out` is empty. The size cap is passed to LoadFromFile, and on
  // success its buffer is moved out.
  out.clear();
  CStream file;
  if (!file.LoadFromFile(fname, nullptr, kMaxImageFileBytes)) return false;
  out = std::move(file.Buffer());
  return true;
}

}  // namespace zr
