/*
 * Implements the in-memory 0xAARRGGBB bitmap: construction and resizing, box-filtered stretching,
 * clipped copying and alpha blending between bitmaps, the versioned stream record and the alpha
 * bounding box, plus LowerExtension for file names. The methods here keep s_data at s_w * s_h
 * pixels, or empty with both sides 0, and address a pixel at y * s_w + x. File decoding and
 * encoding are done by the image file functions, which build bitmaps through FromPixels and choose
 * a decoder by LowerExtension.
 */
#include "BM32_Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zr {

// A side that is zero or negative leaves the bitmap empty at 0 by 0, not half-sized.
TBitmap32::TBitmap32(int w, int h) {
  if (w > 0 && h > 0) {
    s_w = w;
    s_h = h;
    s_data.assign(size_t(w) * size_t(h), 0u);
  }
}

TBitmap32::TBitmap32(int w, int h, uint32_t col) {
  if (w > 0 && h > 0) {
    s_w = w;
    s_h = h;
    s_data.assign(size_t(w) * size_t(h), col);
  }
}

// Each of the h rows copies w * 4 bytes and steps the source by stride, so padded rows (stride > w
// * 4) work. bgra must hold h rows of stride bytes. testalpha forces alpha 255 only when every
// pixel's alpha byte is 0.
TBitmap32 TBitmap32::FromPixels(int w, int h, const uint8_t* bgra, int stride, bool testalpha) {
  TBitmap32 bm(w, h);
  if (bm.Empty()) return bm;
  for (int y = 0; y < h; ++y) std::memcpy(&bm.s_data[size_t(y) * w], bgra + size_t(y) * stride, size_t(w) * 4);
  if (testalpha) {
    bool any = false;
    for (uint32_t p : bm.s_data)
      if (p >> 24) {
        any = true;
        break;
      }
    if (!any)
      for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
  }
  return bm;
}

void TBitmap32::Clear() {
  s_w = s_h = 0;
  s_data.clear();
  // shrink_to_fit gives the pixel memory back instead of keeping its capacity.
  s_data.shrink_to_fit();
}

void TBitmap32::Resize(int neww, int newh) {
  // An unchanged size keeps the pixels. Any other valid size discards them all to 0, without
  // scaling.
  if (neww <= 0 || newh <= 0 || (neww == s_w && newh == s_h)) return;
  s_w = neww;
  s_h = newh;
  s_data.assign(size_t(neww) * size_t(newh), 0u);
}

void TBitmap32::Resize(int neww, int newh, uint32_t col) {
  // Fill runs even when the size is unchanged, so col always overwrites every pixel.
  if (neww <= 0 || newh <= 0) return;
  Resize(neww, newh);
  Fill(col);
}

// Each output pixel averages quality by quality samples at sub-pixel offsets, mapped back through
// the scale factors. Transparent samples add nothing but still count in the divisor q2, so edges
// next to transparency fade. Example: width 2 to 4 gives fx = 2; with quality 2, output column 3
// samples 3/2 and 3.5/2, and both floor to source column 1.
void TBitmap32::Stretch(int neww, int newh, int quality) {
  if (neww <= 0 || newh <= 0 || (neww == s_w && newh == s_h) || Empty()) return;
  if (quality < 1) quality = 1;
  TBitmap32 out(neww, newh);
  const double fx = double(neww) / s_w, fy = double(newh) / s_h;
  const double q2 = double(quality) * quality;
  for (int i = 0; i < newh; ++i)
    for (int j = 0; j < neww; ++j) {
      double sb = 0, sg = 0, sr = 0, sa = 0;
      for (int u = 0; u < quality; ++u)
        for (int v = 0; v < quality; ++v) {
          // The min keeps a sample that rounds past the last column or row on that edge.
          const int sx = std::min(s_w - 1, int(std::floor((j + double(u) / quality) / fx)));
          const int sy = std::min(s_h - 1, int(std::floor((i + double(v) / quality) / fy)));
          const uint32_t p = s_data[size_t(sy) * s_w + sx];
          if ((p >> 24) == 0) continue;
          sb += p & 255;
          sg += (p >> 8) & 255;
          sr += (p >> 16) & 255;
          sa += p >> 24;
        }
      auto ch = [&](double s) { return uint32_t(std::nearbyint(s / q2)) & 255u; };
      out.s_data[size_t(i) * neww + j] = ch(sb) | ch(sg) << 8 | ch(sr) << 16 | ch(sa) << 24;
    }
  *this = std::move(out);
}

// A null source or self-assignment leaves the bitmap unchanged.
void TBitmap32::Assign(const TBitmap32* src) {
  if (!src || src == this) return;
  s_w = src->s_w;
  s_h = src->s_h;
  s_data = src->s_data;
}

bool TBitmap32::LoadFromStream(CStream& s) {
  try {
    // The version is checked before Clear, so a wrong version keeps the old pixels. A StreamError
    // from a short record clears the bitmap in the catch.
    if (s.ReadInteger() != 800) return false;
    Clear();
    const int32_t w = s.ReadInteger();
    const int32_t h = s.ReadInteger();
    if (w < 0 || h < 0) return false;
    // The product is taken in 64 bits so that large sides cannot overflow int. A record with a
    // zero side reads no block and leaves the bitmap empty.
    if (int64_t(w) * h > 0) {
      const auto block = s.ReadBlockView();
      // The block must hold exactly w * h * 4 bytes. On a mismatch the bitmap stays cleared.
      if (block.size() != uint64_t(w) * uint64_t(h) * 4u) return false;
      s_w = w;
      s_h = h;
      s_data.resize(size_t(w) * size_t(h));
      std::memcpy(s_data.data(), block.data(), block.size());
    }
    return true;
  } catch (const StreamError&) {
    Clear();
    return false;
  }
}

void TBitmap32::SaveToStream(CStream& s) const {
  s.WriteInteger(800);
  s.WriteInteger(s_w);
  s.WriteInteger(s_h);
  // A block is written under the same positive-area condition that makes the reader expect one.
  if (int64_t(s_w) * s_h > 0) {
    s.WriteInteger(int32_t(s_data.size() * 4));
    s.WriteBytes(s_data.data(), s_data.size() * 4);
  }
}

bool TBitmap32::SaveToImageFile(const std::string& fname) const { return SavePngFile(*this, fname); }

void TBitmap32::Fill(uint32_t col) { std::fill(s_data.begin(), s_data.end(), col); }

// The source is clipped first; a negative xo or yo moves the destination by the same amount. The
// destination is clipped next. Example: x = -3, wo = 10 into a 5-wide bitmap gives xo + 3, wo = 7,
// then wo = min(7, 5) = 5.
void TBitmap32::DrawPart(int x, int y, const TBitmap32& bm, int xo, int yo, int wo, int ho) {
  // Clip against the source.
  if (xo < 0) { x -= xo; wo += xo; xo = 0; }
  if (yo < 0) { y -= yo; ho += yo; yo = 0; }
  wo = std::min(wo, bm.s_w - xo);
  ho = std::min(ho, bm.s_h - yo);
  // And against this bitmap.
  if (x < 0) { xo -= x; wo += x; x = 0; }
  if (y < 0) { yo -= y; ho += y; y = 0; }
  wo = std::min(wo, s_w - x);
  ho = std::min(ho, s_h - y);
  if (wo <= 0 || ho <= 0) return;
  for (int r = 0; r < ho; ++r)
    std::memcpy(&s_data[size_t(y + r) * s_w + x], &bm.s_data[size_t(yo + r) * bm.s_w + xo], size_t(wo) * 4);
}

// The blend weights by 256 - a and shifts by 8. Example: s = 200, d = 100, a = 128 gives (25600 +
// 12800) >> 8 = 150. Mixed pixels always get alpha 255.
void TBitmap32::Paint(TBitmap32& dest, int x, int y, bool blend) const {
  for (int r = 0; r < s_h; ++r) {
    const int dy = y + r;
    if (dy < 0 || dy >= dest.s_h) continue;
    for (int c = 0; c < s_w; ++c) {
      const int dx = x + c;
      if (dx < 0 || dx >= dest.s_w) continue;
      const uint32_t sp = s_data[size_t(r) * s_w + c];
      uint32_t& dp = dest.s_data[size_t(dy) * dest.s_w + dx];
      if (!blend) {
        dp = sp;
        continue;
      }
      const uint32_t a = sp >> 24;
      if (a == 0) continue;
      if (a == 255) {
        dp = sp;
        continue;
      }
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t s = (sp >> sh) & 255, d = (dp >> sh) & 255;
        out |= (((s * a + d * (256 - a)) >> 8) & 255) << sh;
      }
      dp = out;
    }
  }
}

TRect TBitmap32::BoundingBox(int tolerance) const {
  // The box starts inverted, so the first pixel above tolerance sets all four sides and later ones
  // only widen it.
  TRect r{s_w - 1, s_h - 1, 0, 0};
  for (int y = 0; y < s_h; ++y)
    for (int x = 0; x < s_w; ++x)
      if (int(s_data[size_t(y) * s_w + x] >> 24) > tolerance) {
        r.Left = std::min(r.Left, x);
        r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x);
        r.Bottom = std::max(r.Bottom, y);
      }
  return r;
}

// A dot before the last slash belongs to a folder, so "a.b/c" gives "". The dot is kept, and
// "x.PNG" gives ".png".
std::string LowerExtension(const std::string& fname) {
  const size_t slash = fname.find_last_of("/\\");
  const size_t dot = fname.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = fname.substr(dot);
  for (auto& c : e) c = char(std::tolower((unsigned char)c));
  return e;
}

}  // namespace zr
