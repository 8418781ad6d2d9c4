// libFuzzer target for image files through the runner's own loaders: the
// header check, the decoders behind it, the GIF frame composition, and the
// sprite and background imports (strips cut into frames, background key,
// smoothing, masks). The first byte picks the file's extension and the
// import; the rest is the file. A damaged, foreign or enormous image must
// fail, never crash, hang or allocate without bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Background_Class.h"
#include "graphics/Image_Check.h"
#include "graphics/Sprite_Class.h"
#include "platform/MessageBox.h"

namespace {

const char* const kExtensions[] = {".png", ".bmp", ".gif", ".jpg", ".tga", ".pcx", ".ppm",
                                   ".tif", ".ico", ".psd", ".qoi", ".webp", ".lbm", ".xyz"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zr::platform::SetHeadless(true);
  // A small budget keeps each input quick; the checks are the same.
  zr::SetImageByteBudget(uint64_t(16) << 20);
  char tmpl[] = "/tmp/zr_fuzz_image_XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  std::atexit([] {
    for (const char* e : kExtensions) std::remove((g_dir + "/f" + e).c_str());
    ::rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const std::string ext = kExtensions[pick % kExtensionCount];
  const std::span<const uint8_t> file(data + 1, size - 1);

  zr::RImageHeader h;
  zr::ProbeImage(file, ext, h);
  if ((pick / kExtensionCount) % 2 == 0) {
    // From memory: the decoders behind the check.
    zr::TBitmap32 bm;
    if (zr::DecodeImage(file, ext, bm) && (bm.s_w <= 0 || bm.s_h <= 0)) std::abort();
    std::vector<zr::TBitmap32> frames;
    zr::DecodeGifFrames(file, frames);
    return 0;
  }
  // From a file: the imports of sprites (1 to 4 frames, with and without the
  // background key and smoothing) and backgrounds.
  const std::string name = g_dir + "/f" + ext;
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const int frames = 1 + (pick >> 5) % 4;
  const bool key = pick & 0x10;
  zr::CSprite spr;
  if (spr.LoadFromFile(name, frames, key, key, 0, 0) && spr.i_numb <= 0) std::abort();
  zr::CBackground back;
  back.LoadFromFile(name, key, !key);
  return 0;
}
