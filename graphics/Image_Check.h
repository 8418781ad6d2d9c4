// Image files are checked before they are decoded: the file must be a regular
// file of bounded size, its header must be one of a format the runner reads,
// and the size it announces must fit in memory. Only then does a decoder see
// the bytes, so a damaged, foreign or enormous file fails plainly instead of
// exhausting memory inside a decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

enum class ImageKind { None, Png, Bmp, Gif, Jpeg, Tga, Pcx, Pnm, Tiff, Ico, Psd, Qoi, Webp, Lbm };

// What a header announces. For a GIF: the logical screen, the number of
// frames and the largest frame rectangle.
struct RImageHeader {
  ImageKind kind = ImageKind::None;
  int64_t w = 0, h = 0;
  int64_t frames = 1;
  int64_t frame_pixels = 0;  // GIF: the sum of the frames' own areas
};

// The largest image file that is read at all.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t(128) << 20;
// The largest side any decoder is asked for.
inline constexpr int64_t kMaxImageSide = 65535;

// Recognises the format by the file's content (a Targa file, which has no
// signature, only by its extension `ext`, as ".tga") and reads the size its
// header gives; false for an unknown format or a damaged header.
bool ProbeImage(std::span<const uint8_t> data, std::string_view ext, RImageHeader& out);

// Bytes of decoded pixels (4 a pixel) one image may take: a quarter of a
// gigabyte, less on a machine with little memory.
uint64_t ImageByteBudget();
// For tests: another budget (0 restores the machine's).
void SetImageByteBudget(uint64_t bytes);

// True when the announced image may be decoded: both sides between 1 and
// kMaxImageSide and its pixels (for a GIF every composed frame, and every
// frame's own raster) within the budget.
bool ImageFitsMemory(const RImageHeader& h);
// The last image ImageFitsMemory refused since the previous call, taken
// (and forgotten): so a function whose load failed can say the image was
// too large rather than unreadable.
bool TakeImageTooLarge(RImageHeader& out);

// Reads an image file whole: false for a missing file, a folder, a device or
// anything else that is not a regular file, and for a file larger than
// kMaxImageFileBytes.
bool ReadImageFile(const std::string& fname, std::vector<uint8_t>& out);

}  // namespace zr
