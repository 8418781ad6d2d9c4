// libFuzzer target for the audio engine's decoders: the bytes are a sound
// file (WAV, OGG, FLAC, MP3 ... or MIDI), loaded as a clip, played for a
// moment through the loopback device (once or looping) and freed. Data that is not a sound
// must be refused, never crash or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Audio.h"
#include "platform/MessageBox.h"

namespace audio = zr::platform::audio;

namespace {
int32_t g_path = -1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zr::platform::SetHeadless(true);
  audio::OutputOptions o;
  o.step_time = true;
  audio::Configure(o);
  if (!audio::Open()) return 1;
  g_path = audio::CreatePath(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t clip = audio::LoadClip(std::span<const uint8_t>(data, size), size % 2 == 1);
  if (clip < 0) return 0;
  audio::Play(clip, g_path, (size / 2) % 2 == 1, false);
  audio::Advance(2048);
  audio::FreeClip(clip);
  return 0;
}
