// Video decoding: videos written by the tests' own encoder are read back
// frame by frame (colours, sizes, times), rewound, their sound decoded; and
// files that are not videos, or are damaged, are refused or end the video
// without a hang.
#include "platform/Video.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "video_maker.h"

using namespace zr;
using namespace zr::platform;
using zr::testing::MakeTestVideo;
using zr::testing::TestVideo;

namespace {

namespace fs = std::filesystem;

class Videos : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zr_video_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  static std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  // The colour of the frame's centre pixel as 0xRRGGBB.
  static uint32_t Centre(const Video& v) {
    const size_t i = (size_t(v.OutputHeight() / 2) * size_t(v.OutputWidth()) + size_t(v.OutputWidth() / 2)) * 4;
    const auto& p = v.Pixels();
    return uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
    return true;
  }

  fs::path dir_;
};

const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF};

TEST_F(Videos, FramesComeInOrderWithTheirColoursAndTimes) {
  for (const char* container : {"avi", "nut"}) {
    SCOPED_TRACE(container);
    const std::string file = Path(container);
    TestVideo tv;
    tv.colors = kColours;
    tv.container = container;
    ASSERT_TRUE(MakeTestVideo(file, tv));
    Video v;
    std::string error;
    ASSERT_TRUE(v.Open(file, &error)) << error;
    EXPECT_EQ(v.Width(), 64);
    EXPECT_EQ(v.Height(), 48);
    EXPECT_EQ(v.OutputWidth(), 64);
    EXPECT_EQ(v.Pixels().size(), 64u * 48u * 4u);
    EXPECT_NEAR(v.Duration(), 1.5, 0.11);
    int n = 0;
    while (v.NextFrame()) {
      EXPECT_TRUE(Near(Centre(v), kColours[size_t(n / 5) % 3])) << "frame " << n << " " << std::hex << Centre(v);
      EXPECT_NEAR(v.FrameTime(), n * 0.1, 1e-6) << "frame " << n;
      ++n;
    }
    EXPECT_EQ(n, 15);
    EXPECT_FALSE(v.Damaged());
    EXPECT_FALSE(v.NextFrame());  // stays at the end

    // Rewound, it starts again from the first frame.
    ASSERT_TRUE(v.Rewind());
    ASSERT_TRUE(v.NextFrame());
    EXPECT_TRUE(Near(Centre(v), 0xFF0000));
    EXPECT_EQ(v.FrameTime(), 0.0);
  }
}

TEST_F(Videos, FramesAreScaledToTheOutputSize) {
  const std::string file = Path("scaled.avi");
  TestVideo tv;
  tv.colors = {0x2040C0};
  ASSERT_TRUE(MakeTestVideo(file, tv));
  const std::vector<uint8_t> bytes = Bytes(file);
  Video v;
  ASSERT_TRUE(v.OpenMemory(bytes));  // from memory as from the file
  v.SetOutputSize(200, 30);
  ASSERT_TRUE(v.NextFrame());
  ASSERT_EQ(v.Pixels().size(), 200u * 30u * 4u);
  for (size_t i = 0; i < v.Pixels().size(); i += 4 * 37) {
    const uint32_t c = uint32_t(v.Pixels()[i]) << 16 | uint32_t(v.Pixels()[i + 1]) << 8 | v.Pixels()[i + 2];
    EXPECT_TRUE(Near(c, 0x2040C0)) << std::hex << c;
    EXPECT_EQ(v.Pixels()[i + 3], 255);
  }
  // Sizes out of bounds are refused and keep the last one.
  v.SetOutputSize(0, 10);
  v.SetOutputSize(100000, 10);
  EXPECT_EQ(v.OutputWidth(), 200);
}

TEST_F(Videos, TheSoundTrackDecodesWholeIntoAWav) {
  const std::string file = Path("sound.avi");
  TestVideo tv;
  tv.colors = kColours;
  tv.sound = true;
  ASSERT_TRUE(MakeTestVideo(file, tv));
  Video v;
  ASSERT_TRUE(v.Open(file));
  const std::vector<uint8_t> wav = v.DecodeSoundWav();
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  // 1.5 s of stereo 16-bit samples at 44100 Hz, resampled from 22050 Hz.
  const double seconds = double(wav.size() - 44) / (44100.0 * 4);
  EXPECT_NEAR(seconds, 1.5, 0.02);
  int peak = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(wav[i] | wav[i + 1] << 8))));
  EXPECT_GT(peak, 8000);
  // The frames are still there after the sound was read.
  int n = 0;
  while (v.NextFrame()) ++n;
  EXPECT_EQ(n, 15);

  // A video without sound has none.
  const std::string silent = Path("silent.avi");
  tv.sound = false;
  ASSERT_TRUE(MakeTestVideo(silent, tv));
  Video s;
  ASSERT_TRUE(s.Open(silent));
  EXPECT_TRUE(s.DecodeSoundWav().empty());
}

TEST_F(Videos, WhatIsNotAVideoIsRefused) {
  const std::string text = Path("text.avi");
  Write(text, std::vector<uint8_t>(1000, 'x'));
  const std::string fifo = Path("pipe.avi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  Video v;
  EXPECT_FALSE(v.Open(Path("missing.avi"), &error));
  EXPECT_FALSE(v.Open(dir_.string(), &error));
  EXPECT_EQ(error, "is a folder");
  EXPECT_FALSE(v.Open(fifo, &error));  // refused without waiting for a writer
  EXPECT_EQ(error, "is not a regular file");
  EXPECT_FALSE(v.Open(text, &error));
  EXPECT_FALSE(v.IsOpen());
  EXPECT_FALSE(v.NextFrame());
  EXPECT_TRUE(v.DecodeSoundWav().empty());
  // A playlist naming other files is not a container the reader opens.
  const std::string list = Path("list.avi");
  const std::string body = "ffconcat version 1.0\nfile '" + Path("text.avi") + "'\n";
  Write(list, std::vector<uint8_t>(body.begin(), body.end()));
  EXPECT_FALSE(v.Open(list, &error));
}

TEST_F(Videos, DamagedVideosEndWithoutHanging) {
  const std::string file = Path("whole.avi");
  TestVideo tv;
  tv.colors = kColours;
  tv.sound = true;
  ASSERT_TRUE(MakeTestVideo(file, tv));
  const std::vector<uint8_t> whole = Bytes(file);
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> b = whole;
    if (round % 2) {
      b.resize(size_t(rng() % b.size()));  // cut anywhere
    } else {
      for (int k = 0; k < 20; ++k) b[size_t(rng() % b.size())] = uint8_t(rng());  // bytes changed
    }
    Video v;
    if (!v.OpenMemory(b)) continue;
    int n = 0;
    while (v.NextFrame() && n < 1000) ++n;
    EXPECT_LT(n, 1000) << "round " << round;
    v.DecodeSoundWav();
  }
}

}  // namespace
