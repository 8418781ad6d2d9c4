// TBitmap32: the system's in-memory image, 32 bits per pixel with straight
// alpha, rows from top to bottom, each pixel the bytes blue, green, red,
// alpha (one 32-bit value 0xAARRGGBB).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runner/Support_Stream.h"

namespace zr {

struct TColor32 {
  uint8_t b, g, r, a;
};

// Inclusive pixel rectangle.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

class TBitmap32 {
 public:
  int s_w = 0;
  int s_h = 0;
  std::vector<uint32_t> s_data;  // s_w * s_h pixels, 0xAARRGGBB

  TBitmap32() = default;
  TBitmap32(int w, int h);                // all pixels 0
  TBitmap32(int w, int h, uint32_t col);  // filled with col
  // From rows of 32-bit pixels (blue, green, red, alpha); with `testalpha` an
  // image whose alpha bytes are all 0 is made opaque (it had no alpha channel).
  static TBitmap32 FromPixels(int w, int h, const uint8_t* bgra, int stride, bool testalpha);

  bool Empty() const { return s_w <= 0 || s_h <= 0; }
  void Clear();
  // A new pixel array when the size changes and both sides are > 0.
  void Resize(int neww, int newh);
  void Resize(int neww, int newh, uint32_t col);
  void Stretch(int neww, int newh, int quality);
  void Assign(const TBitmap32* src);

  // The stream record: Integer 800, width, height, and when both are > 0 a
  // block of exactly width * height * 4 bytes. False on a wrong version, a
  // bad size or a short block (the bitmap then keeps what it had on a wrong
  // version and is empty otherwise).
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;

  // Decodes an image file of any supported format; false for a file that is
  // missing, not a regular file, too large, unknown, damaged or announcing an
  // image too large for memory.
  bool LoadFromImageFile(const std::string& fname);
  // Always writes PNG, whatever the extension.
  bool SaveToImageFile(const std::string& fname) const;

  uint32_t GetPixel(int x, int y) const {
    return (x >= 0 && y >= 0 && x < s_w && y < s_h) ? s_data[size_t(y) * s_w + x] : 0;
  }
  void SetPixel(int x, int y, uint32_t col) {
    if (x >= 0 && y >= 0 && x < s_w && y < s_h) s_data[size_t(y) * s_w + x] = col;
  }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(s_data.data()); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(s_data.data()); }

  void Fill(uint32_t col);
  // Copies (no blending) the part (xo, yo, wo, ho) of bm to (x, y), clipped on both sides.
  void DrawPart(int x, int y, const TBitmap32& bm, int xo, int yo, int wo, int ho);
  void Draw(int x, int y, const TBitmap32& bm) { DrawPart(x, y, bm, 0, 0, bm.s_w, bm.s_h); }
  // Paints this bitmap into `dest` at (x, y): without blending the pixels
  // are copied; with blending alpha 0 keeps the destination, 255 copies and
  // any other alpha mixes the colour and makes the destination opaque.
  void Paint(TBitmap32& dest, int x, int y, bool blend) const;

  // Box of the pixels whose alpha is above `tolerance`; (w-1, h-1, 0, 0) when none.
  TRect BoundingBox(int tolerance) const;
};

// Image files.
bool SaveBitmapFile(const TBitmap32& bm, const std::string& fname);  // a Windows bitmap file, 32 bits
bool SavePngFile(const TBitmap32& bm, const std::string& fname);
std::vector<uint8_t> EncodePng(const TBitmap32& bm);
// Decodes a Windows bitmap file held in memory.
bool DecodeBmp(const uint8_t* data, size_t n, TBitmap32& out);
// Decodes a PNG held in memory (any colour type) into 32-bit pixels.
bool DecodePng(const uint8_t* data, size_t n, TBitmap32& out);
// Decodes an image file held in memory after checking its header (format
// recognised, size within memory; Image_Check.h); `ext` is the file's
// extension in lower case, which only a Targa file needs.
bool DecodeImage(std::span<const uint8_t> data, const std::string& ext, TBitmap32& out);
// The frames of a GIF file composed on a canvas as the sprite import does;
// the frames are left alone on failure.
bool DecodeGifFrames(std::span<const uint8_t> data, std::vector<TBitmap32>& frames);
bool LoadGifFrames(const std::string& fname, std::vector<TBitmap32>& frames);

// The file extension in lower case, with the dot ("" when none).
std::string LowerExtension(const std::string& fname);

}  // namespace zr
