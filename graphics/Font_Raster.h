// Rasterising system fonts: glyph metrics and 65-level grey coverage of a
// font found by name, size and style (FreeType faces chosen by fontconfig).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zr {

struct RGlyph {
  int bw = 0, bh = 0;  // black box
  int ox = 0, oy = 0;  // origin of the box: x from the pen, y upwards from the baseline
  int ax = 0;          // advance
  std::vector<uint8_t> grey;  // bw * bh levels 0..64, rows from the top
};

class CFontRaster {
 public:
  ~CFontRaster();
  // Point size at 96 dots per inch, as the system measures fonts.
  bool Open(const std::string& name, int size, bool bold, bool italic);
  int Ascent() const { return ascent_; }
  int LineHeight() const { return ascent_ + descent_; }
  int AverageCharWidth() const { return avg_width_; }
  // The glyph of a Unicode character; false when it has no bitmap.
  bool Glyph(char32_t ch, RGlyph& out);

 private:
  void* face_ = nullptr;
  bool fake_bold_ = false, fake_italic_ = false;
  int ascent_ = 0, descent_ = 0, avg_width_ = 0;
};

}  // namespace zr
