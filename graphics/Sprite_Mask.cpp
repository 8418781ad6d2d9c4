/*
 * Builds the collision mask of a sprite frame and reads and writes its record. The constructor
 * sizes the mask to the frame. It then either marks the pixels above the tolerance and their box
 * in one pass (OrPrecise), or picks a box by mode and fills a shape inside it (SetShape). Merge
 * folds further frames into the same mask, and since both helpers only set bits there, merging is
 * a union.
 */
#include "Sprite_Mask.h"

#include <algorithm>
#include <cmath>

namespace zr {

namespace {

TRect AutoBox(const TBitmap32& bm, int tolerance) { return bm.BoundingBox(tolerance); }

// Mode 2 clips the given box to the image: {-3, 2, 40, 5} on a 16 x 8 frame gives {0, 2, 15, 5}.
TRect Box(const TBitmap32& bm, int tolerance, TRect box, int boxmode) {
  const int w = bm.s_w, h = bm.s_h;
  switch (boxmode) {
    case 1: return TRect{0, 0, w - 1, h - 1};
    case 2: return TRect{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, w - 1), std::min(box.Bottom, h - 1)};
    default: return AutoBox(bm, tolerance);
  }
}

}  // namespace

void TMask::SetShape(int kind, const TRect& r, const TBitmap32* bm, int tolerance, bool only_set) {
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  // The radii reach half a pixel past the edge pixels' centres: box {0, 0, 9, 9} gives centre 4.5
  // and radius 5, so pixel 0 (dx = -0.9) is inside.
  const double rx = cx - r.Left + 0.5, ry = cy - r.Top + 0.5;
  // When Right < Left, a radius is zero or less, so the ellipse and diamond draw nothing instead
  // of dividing by it.
  if ((kind == 2 || kind == 3) && !(rx > 0 && ry > 0)) return;
  const int x0 = std::max(r.Left, 0), y0 = std::max(r.Top, 0);
  const int x1 = std::min(r.Right, i_w - 1), y1 = std::min(r.Bottom, i_h - 1);
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      bool bit;
      switch (kind) {
        case 0: bit = bm && int(bm->GetPixel(x, y) >> 24) > tolerance; break;
        case 1: bit = true; break;
        case 2: {
          const double dx = (x - cx) / rx, dy = (y - cy) / ry;
          bit = dx * dx + dy * dy < 1;
          break;
        }
        default: bit = std::fabs(x - cx) / rx + std::fabs(y - cy) / ry < 1; break;
      }
      // With only_set, bits outside the shape keep their value, which adds the shape to what the
      // mask already holds.
      if (bit)
        Set(x, y, true);
      else if (!only_set)
        Set(x, y, false);
    }
}

TMask::TMask(const TBitmap32* bm, int tolerance, int kind, TRect box, int boxmode) {
  if (!bm) return;
  i_w = bm->s_w;
  i_h = bm->s_h;
  i_mask.assign(size_t(std::max(i_w, 0)) * size_t(std::max(i_h, 0)), 0);
  if (kind == 0 && boxmode == 0) {
    // Precise with the automatic box: the pixels above the tolerance and
    // their box, in one pass.
    i_bbox = TRect{i_w - 1, i_h - 1, 0, 0};
    // The box starts inverted so that OrPrecise's min and max yield the pixels' box; with no pixel
    // over the tolerance it stays {w - 1, h - 1, 0, 0}.
    OrPrecise(*bm, tolerance);
    return;
  }
  i_bbox = Box(*bm, tolerance, box, boxmode);
  SetShape(kind, i_bbox, bm, tolerance, true);
}

void TMask::OrPrecise(const TBitmap32& bm, int tolerance) {
  const int w = std::min(i_w, bm.s_w), h = std::min(i_h, bm.s_h);
  TRect b{bm.s_w - 1, bm.s_h - 1, 0, 0};  // the box of the pixels of bm alone
  // A negative tolerance counts every pixel, while 255 or more counts none, since alpha never
  // exceeds 255.
  const uint32_t tol = uint32_t(std::clamp(tolerance, -1, 255));
  for (int y = 0; y < bm.s_h; ++y) {
    const uint32_t* row = &bm.s_data[size_t(y) * size_t(bm.s_w)];
    int first = bm.s_w, last = -1;
    for (int x = 0; x < bm.s_w; ++x) {
      const bool on = tolerance < 0 || (row[x] >> 24) > tol;
      first = on && x < first ? x : first;
      last = on ? x : last;
      // Bits are written only where the mask and bm overlap, yet the box takes every pixel of bm.
      if (x < w && y < h) i_mask[size_t(x) * size_t(i_h) + size_t(y)] |= uint8_t(on);
    }
    if (last < 0) continue;
    b.Left = std::min(b.Left, first);
    b.Right = std::max(b.Right, last);
    b.Top = std::min(b.Top, y);
    b.Bottom = std::max(b.Bottom, y);
  }
  i_bbox = TRect{std::min(i_bbox.Left, b.Left), std::min(i_bbox.Top, b.Top), std::max(i_bbox.Right, b.Right),
                 std::max(i_bbox.Bottom, b.Bottom)};
}

void TMask::Merge(const TBitmap32& bm, int boxmode, int tolerance, int kind, TRect box) {
  if (kind == 0 && boxmode == 0) {
    OrPrecise(bm, tolerance);
    return;
  }
  TMask other(&bm, tolerance, kind, box, boxmode);
  const TRect u{std::min(i_bbox.Left, other.i_bbox.Left), std::min(i_bbox.Top, other.i_bbox.Top),
                std::max(i_bbox.Right, other.i_bbox.Right), std::max(i_bbox.Bottom, other.i_bbox.Bottom)};
  i_bbox = u;
  // Shapes are redrawn over the union box, so rectangles {0, 0, 3, 3} and {2, 2, 7, 7} merge into
  // one filled {0, 0, 7, 7}.
  if (kind == 0) {
    const int w = std::min(i_w, other.i_w), h = std::min(i_h, other.i_h);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (other.Get(x, y)) Set(x, y, true);
  } else {
    SetShape(kind, u, nullptr, tolerance, true);
  }
}

void TMask::LoadFromStream(CStream& s) {
  *this = TMask();
  if (s.ReadInteger() != 800) return;
  const int32_t w = s.ReadInteger(), h = s.ReadInteger();
  TRect b;
  b.Left = s.ReadInteger();
  b.Right = s.ReadInteger();
  b.Bottom = s.ReadInteger();
  b.Top = s.ReadInteger();
  if (w < 0 || h < 0) throw StreamError("bad mask size");
  // Reckons four bytes of stream per boolean, refusing sizes the data cannot hold before
  // allocating.
  if (uint64_t(w) * uint64_t(h) * 4u > s.Remaining()) throw StreamError("mask larger than its data");
  i_w = w;
  i_h = h;
  i_bbox = b;
  i_mask.assign(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) i_mask[size_t(x) * size_t(h) + size_t(y)] = s.ReadBoolean();
}

void TMask::SaveToStream(CStream& s) const {
  s.WriteInteger(800);
  s.WriteInteger(i_w);
  s.WriteInteger(i_h);
  s.WriteInteger(i_bbox.Left);
  s.WriteInteger(i_bbox.Right);
  s.WriteInteger(i_bbox.Bottom);
  s.WriteInteger(i_bbox.Top);
  for (int y = 0; y < i_h; ++y)
    for (int x = 0; x < i_w; ++x) s.WriteBoolean(Get(x, y));
}

}  // namespace zr
