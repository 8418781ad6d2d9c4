// TMask: the collision mask of a sprite frame, one boolean per pixel, built
// from the frame's alpha channel or from a simple shape, and its record.
// The collision tests that read masks belong to the world.
#pragma once

#include <cstdint>
#include <vector>

#include "BM32_Bitmap.h"

namespace zr {

class TMask {
 public:
  int32_t i_w = 0, i_h = 0;
  std::vector<uint8_t> i_mask;  // column x, row y at [x * i_h + y]
  TRect i_bbox{0, 0, 0, 0};

  TMask() = default;
  // Builds the mask of one frame. Shape kinds: 0 precise, 1 rectangle, 2
  // ellipse, 3 diamond. Box modes: 0 automatic, 1 full image, 2 given box.
  TMask(const TBitmap32* bm, int tolerance, int kind, TRect box, int boxmode);
  // Adds a further frame to a single mask.
  void Merge(const TBitmap32& bm, int boxmode, int tolerance, int kind, TRect box);

  bool Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < i_w && y < i_h && i_mask[size_t(x) * size_t(i_h) + size_t(y)];
  }
  void Set(int x, int y, bool v) {
    if (x >= 0 && y >= 0 && x < i_w && y < i_h) i_mask[size_t(x) * size_t(i_h) + size_t(y)] = v;
  }

  // The record: version 800 (else the mask stays empty and nothing more is
  // read), width, height, box as Left, Right, Bottom, Top, then the rows of
  // booleans. Sizes that the data cannot hold throw StreamError.
  void LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  bool operator==(const TMask&) const = default;

 private:
  // Sets the bits of bm's pixels whose alpha is above `tolerance` and joins
  // their box to the mask's.
  void OrPrecise(const TBitmap32& bm, int tolerance);
  void SetShape(int kind, const TRect& r, const TBitmap32* bm, int tolerance, bool only_set);
};

}  // namespace zr
