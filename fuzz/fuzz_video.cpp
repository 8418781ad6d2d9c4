// libFuzzer target for video files: the container read through a memory
// source, the frames decoded and scaled, the sound track decoded. Any input
// is refused or ends within the decoder's bounds, never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/Video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::platform::Video v;
  if (!v.OpenMemory(std::span<const uint8_t>(data, size))) return 0;
  v.SetOutputSize(32, 24);
  int n = 0;
  double last = 0;
  while (n < 300 && v.NextFrame()) {
    if (v.Pixels().size() != 32u * 24u * 4u) std::abort();
    if (v.FrameTime() < last) std::abort();  // times never go back
    last = v.FrameTime();
    ++n;
  }
  if (v.Rewind()) v.NextFrame();
  const auto wav = v.DecodeSoundWav();
  if (!wav.empty() && wav.size() < 44) std::abort();
  return 0;
}
