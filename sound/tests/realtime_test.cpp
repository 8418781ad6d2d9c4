// The engine in real time, on OpenAL Soft's file-writing backend (chosen
// through its configuration before the library reads it): plays end and
// are let go without any step, and what played reaches the output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/Audio.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;
namespace audio = zr::platform::audio;

TEST(SoundRealTime, PlaysEndWithoutSteps) {
  const fs::path dir = fs::temp_directory_path() / ("zr_sound_rt_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "device.wav";
  std::ofstream(dir / "alsoft.conf") << "drivers = wave\n[wave]\nfile = " << out.string() << "\n";
  ::setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
  ::setenv("ALSOFT_DRIVERS", "wave", 1);
  zr::platform::SetHeadless(false);
  ASSERT_TRUE(audio::Configure({}));
  ASSERT_TRUE(audio::Open());

  // A tenth of a second of a sine, as a WAV file in memory.
  std::vector<uint8_t> wav;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t frames = 4410;
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  put(36 + frames * 2, 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  put(frames * 2, 4);
  for (uint32_t i = 0; i < frames; ++i) put(uint32_t(int16_t(8000 * std::sin(i * 0.0628))) & 0xFFFF, 2);

  const int32_t clip = audio::LoadClip(wav, false);
  const int32_t path = audio::CreatePath(false);
  ASSERT_GE(clip, 0);
  audio::Play(clip, path, false, false);
  audio::SetPathVolume(path, -600, 50);  // a fade the engine's own thread carries out
  EXPECT_TRUE(audio::IsPlaying(clip));
  // The play ends by itself (waited for up to ten seconds).
  for (int i = 0; i < 1000 && audio::IsPlaying(clip); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(audio::IsPlaying(clip));
  audio::Close();
  EXPECT_GT(fs::file_size(out), 44u + frames * 4);  // at least the sound, in stereo
  fs::remove_all(dir);
}
