// The sound functions heard through the loopback device: every test renders
// the mix in step time and measures the samples that come out.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code/tests/call_helpers.h"
#include "platform/Audio.h"
#include "platform/CdDrive.h"
#include "platform/MessageBox.h"
#include "runner/Game_Tables.h"
#include "runner/TempFolder.h"
#include "sound/Function_Sound.h"
#include "sound/Sound_Class.h"
#include "sound/Sound_Engine.h"
#include "sound/Sound_Media.h"

namespace fs = std::filesystem;
namespace audio = zr::platform::audio;
using namespace zr;
using zr::testing::Call;
using zr::testing::CallReal;
using zr::testing::CallText;
using zr::testing::R;
using zr::testing::S;

namespace {

constexpr double kPi = 3.14159265358979323846;

void Bind(std::string_view name, TRoutine routine) { ASSERT_TRUE(BindFunction(name, routine)) << name; }

std::vector<std::string> g_messages;

class SoundTest : public zr::testing::ReportCatcher {
 protected:
  void SetUp() override {
    ReportCatcher::SetUp();
    static bool bound = false;
    if (!bound) InstallSoundFunctions(Bind);
    bound = true;
    dir_ = fs::path(::testing::TempDir()) / ("zr_sound_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetTempFolderForTesting(dir_.string());
    platform::SetHeadless(true);
    g_messages.clear();
    platform::SetMessageSink([](std::string_view m) { g_messages.emplace_back(m); });
    Sound_Load({});
    SoundEngineReset();
    StartEngine(false);
  }
  void TearDown() override {
    Sound_Load({});
    SoundEngineReset();
    audio::SetTap(nullptr);
    audio::Configure({});
    platform::SetMessageSink(nullptr);
    fs::remove_all(dir_);
    ReportCatcher::TearDown();
  }

  void StartEngine(bool no_device) {
    SoundEngineReset();
    audio::OutputOptions o;
    o.step_time = true;
    o.no_device = no_device;
    ASSERT_TRUE(audio::Configure(o));
    audio::SetTap([this](std::span<const int16_t> pcm) { out_.insert(out_.end(), pcm.begin(), pcm.end()); });
  }

  // A sine of `freq` Hz at `amplitude` (of full scale) lasting `seconds`,
  // written by libsndfile in `format`; returns its path.
  std::string Sine(const std::string& name, double freq, double amplitude, double seconds, int channels = 1,
                   int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, int rate = audio::kRate) {
    const std::string path = (dir_ / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return path;
    const int64_t n = int64_t(seconds * rate);
    std::vector<float> frames(size_t(n) * size_t(channels));
    for (int64_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        frames[size_t(i * channels + c)] = float(amplitude * std::sin(2 * kPi * freq * double(i) / rate));
    sf_writef_float(f, frames.data(), n);
    sf_close(f);
    return path;
  }

  int32_t Add(const std::string& path, int kind = 0) {
    return int32_t(CallReal("sound_add", {S(path), R(kind), R(1)}));
  }

  // Renders `seconds` and returns the interleaved samples of that time.
  // A change of gain glides over a few milliseconds: Settle first.
  std::vector<int16_t> Settled(double seconds) {
    Render(0.01);
    return Render(seconds);
  }
  std::vector<int16_t> Render(double seconds) {
    out_.clear();
    audio::Advance(int64_t(std::llround(seconds * audio::kRate)));
    return out_;
  }

  fs::path dir_;
  std::vector<int16_t> out_;
};

// RMS level of one channel (0 left, 1 right) in decibels of full scale.
double Level(const std::vector<int16_t>& pcm, int channel) {
  double sum = 0;
  const size_t n = pcm.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const double v = pcm[2 * i + size_t(channel)] / 32768.0;
    sum += v * v;
  }
  return sum <= 0 ? -200.0 : 10 * std::log10(sum / double(n));
}

// Level of one frequency in the left channel (Goertzel), in decibels of a
// full-scale sine.
double ToneLevel(const std::vector<int16_t>& pcm, double freq) {
  const size_t n = pcm.size() / 2;
  const double w = 2 * kPi * freq / audio::kRate;
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = pcm[2 * i] / 32768.0 + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  const double amplitude = 2 * std::sqrt(std::max(power, 0.0)) / double(n);
  return amplitude <= 0 ? -200.0 : 20 * std::log10(amplitude);
}

// The level a sine of that amplitude has (RMS, decibels of full scale).
double SineLevel(double amplitude) { return 20 * std::log10(amplitude / std::sqrt(2.0)); }

}  // namespace

TEST(SoundConversions, ScriptValuesInEngineUnits) {
  struct Case {
    double x;
    int32_t volume, pan, global;
    double tempo;
  } cases[] = {
      {1.0, 0, 10000, 1000, 1.0},           {0.5, -4800, 5000, -4500, 0.5}, {0.0, -9600, 0, -10000, 0.01},
      {-1.0, -19200, -10000, -10000, 0.01}, {2.0, 9600, 20000, 1000, 2.0},  {1000.0, 9590400, 10000000, 1000, 100.0},
      {0.25, -7200, 2500, -7250, 0.25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeAttenuation(c.x), c.volume) << c.x;
    EXPECT_EQ(PanValue(c.x), c.pan) << c.x;
    EXPECT_EQ(GlobalVolumeValue(c.x), c.global) << c.x;
    EXPECT_EQ(TempoValue(c.x), c.tempo) << c.x;
  }
  EXPECT_EQ(VolumeAttenuation(std::nan("")), -9600);
}

TEST_F(SoundTest, VolumeIsAnAttenuationInDecibels) {
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 1.0));
  ASSERT_GE(s, 0);
  Call("sound_loop", {R(s)});
  const std::vector<int16_t> full = Render(0.2);
  // A mono sound plays at its own level on both sides.
  EXPECT_NEAR(Level(full, 0), SineLevel(0.25), 0.1);
  EXPECT_NEAR(Level(full, 1), SineLevel(0.25), 0.1);
  Call("sound_volume", {R(s), R(0.5)});
  EXPECT_NEAR(Level(Settled(0.2), 0) - Level(full, 0), -48.0, 0.3);
  Call("sound_volume", {R(s), R(0)});
  EXPECT_LT(Level(Settled(0.2), 0) - Level(full, 0), -90.0);
  // The volume stays with the sound for its next play.
  Call("sound_stop", {R(s)});
  Call("sound_volume", {R(s), R(0.75)});
  Call("sound_play", {R(s)});
  EXPECT_NEAR(Level(Render(0.2), 0) - Level(full, 0), -24.0, 0.3);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, PanAttenuatesTheOtherSide) {
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 1.0));
  struct Case {
    double pan, left, right;  // decibels against the sound unpanned
  } cases[] = {{-1, 0, -100}, {1, -100, 0}, {-0.5, 0, -50}, {0.2, -20, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    Call("sound_pan", {R(s), R(c.pan)});
    Call("sound_play", {R(s)});
    const std::vector<int16_t> pcm = Render(0.2);
    Call("sound_stop", {R(s)});
    for (int side = 0; side < 2; ++side) {
      const double want = side == 0 ? c.left : c.right;
      const double got = Level(pcm, side) - SineLevel(0.25);
      if (want <= -90)
        EXPECT_LT(got, -85) << c.pan << " side " << side;
      else
        EXPECT_NEAR(got, want, 0.3) << c.pan << " side " << side;
    }
  }
}

TEST_F(SoundTest, StereoSoundsKeepTheirSides) {
  // A stereo file whose right side is silent.
  const std::string path = (dir_ / "left.wav").string();
  SF_INFO info{};
  info.samplerate = audio::kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> frames(2 * 22050);
  for (size_t i = 0; i < 22050; ++i) frames[2 * i] = short(8000 * std::sin(2 * kPi * 441 * double(i) / 44100));
  sf_writef_short(f, frames.data(), 22050);
  sf_close(f);
  Call("sound_play", {R(Add(path))});
  const std::vector<int16_t> pcm = Render(0.2);
  EXPECT_NEAR(Level(pcm, 0), SineLevel(8000 / 32768.0), 0.1);
  EXPECT_LT(Level(pcm, 1), -100);
}

TEST_F(SoundTest, BackgroundMusicReplacesBackgroundMusicWhileNormalSoundsOverlap) {
  const int32_t music_a = Add(Sine("a.wav", 440, 0.2, 2.0), 1);
  const int32_t music_b = Add(Sine("b.wav", 1000, 0.2, 2.0), 1);
  const int32_t blip = Add(Sine("c.wav", 2500, 0.2, 2.0), 0);
  Call("sound_play", {R(music_a)});
  Call("sound_play", {R(blip)});
  std::vector<int16_t> pcm = Render(0.1);
  EXPECT_NEAR(ToneLevel(pcm, 440), 20 * std::log10(0.2), 0.5);
  Call("sound_play", {R(music_b)});
  pcm = Render(0.1);
  EXPECT_FALSE(CallReal("sound_isplaying", {R(music_a)}));
  EXPECT_TRUE(CallReal("sound_isplaying", {R(music_b)}));
  EXPECT_TRUE(CallReal("sound_isplaying", {R(blip)}));
  EXPECT_LT(ToneLevel(pcm, 440), -60);
  EXPECT_NEAR(ToneLevel(pcm, 1000), 20 * std::log10(0.2), 0.5);
  EXPECT_NEAR(ToneLevel(pcm, 2500), 20 * std::log10(0.2), 0.5);
  // A second play of a normal sound sounds beside the first: in phase, twice as loud.
  Call("sound_stop_all");
  Call("sound_play", {R(blip)});
  Call("sound_play", {R(blip)});
  EXPECT_NEAR(ToneLevel(Render(0.1), 2500), 20 * std::log10(0.4), 0.5);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, LoopingSoundsPlayPastTheirLength) {
  const int32_t s = Add(Sine("short.wav", 441, 0.25, 0.1));
  Call("sound_loop", {R(s)});
  Render(0.45);
  EXPECT_TRUE(CallReal("sound_isplaying", {R(s)}));
  EXPECT_NEAR(Level(Render(0.1), 0), SineLevel(0.25), 0.2);
  Call("sound_play", {R(s)});  // once, beside the loop
  Call("sound_stop", {R(s)});  // stops both
  EXPECT_FALSE(CallReal("sound_isplaying", {R(s)}));
  EXPECT_LT(Level(Render(0.1), 0), -150);
  Call("action_sound", {R(s), R(0)});
  Render(0.05);
  EXPECT_TRUE(CallReal("action_if_sound", {R(s)}));
  Render(0.1);
  EXPECT_FALSE(CallReal("action_if_sound", {R(s)}));
  EXPECT_LT(Level(Render(0.1), 0), -150);
}

TEST_F(SoundTest, FadeRampsOverTheGivenTime) {
  const int32_t s = Add(Sine("a.wav", 441, 0.5, 3.0));
  Call("sound_play", {R(s)});
  Render(0.1);
  Call("sound_fade", {R(s), R(0.5), R(1000)});  // to -48 dB in one second
  // Measured over 20 ms around each moment: linear in decibels.
  double t = 0;  // since the fade began
  for (double at : {0.25, 0.5, 0.75}) {
    Render(at - 0.01 - t);
    const double got = Level(Render(0.02), 0) - SineLevel(0.5);
    t = at + 0.01;
    EXPECT_NEAR(got, -48.0 * at, 1.5) << at;
  }
  Render(1.0 - t);
  EXPECT_NEAR(Level(Render(0.1), 0) - SineLevel(0.5), -48.0, 0.3);
  // A fade that starts from where a fade is.
  Call("sound_fade", {R(s), R(1), R(0)});
  EXPECT_NEAR(Level(Settled(0.1), 0), SineLevel(0.5), 0.1);
}

TEST_F(SoundTest, GlobalVolume) {
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 3.0));
  Call("sound_loop", {R(s)});
  const double full = Level(Render(0.1), 0);
  EXPECT_NEAR(full, SineLevel(0.25), 0.1);  // 1 (+10 dB) plays sounds at their own level
  Call("sound_global_volume", {R(0.9)});    // -100, 11 dB below
  EXPECT_NEAR(Level(Settled(0.1), 0) - full, -11.0, 0.2);
  Call("sound_global_volume", {R(0.5)});  // -4500
  EXPECT_NEAR(Level(Settled(0.1), 0) - full, -55.0, 0.5);
  Call("sound_global_volume", {R(0)});
  EXPECT_LT(Level(Settled(0.1), 0), -150);
  Call("sound_global_volume", {R(5)});  // held at +10 dB
  EXPECT_NEAR(Level(Settled(0.1), 0), full, 0.1);
}

TEST_F(SoundTest, LoudMixesClipAndNeverWrap) {
  const int32_t s = Add(Sine("loud.wav", 441, 0.9, 1.0));
  Call("sound_play", {R(s)});
  Call("sound_play", {R(s)});
  const std::vector<int16_t> pcm = Render(0.1);
  int top = 0, bottom = 0;
  for (size_t i = 0; i < pcm.size(); i += 2) {
    top += pcm[i] == 32767;
    bottom += pcm[i] == -32768;
    // A wrapped sample would jump across the range between neighbours.
    if (i >= 2) {
      ASSERT_LT(std::abs(int(pcm[i]) - int(pcm[i - 2])), 20000) << i;
    }
  }
  EXPECT_GT(top, 100);
  EXPECT_GT(bottom, 100);
}

TEST_F(SoundTest, DecodesTheCommonEncodings) {
  struct Case {
    const char* file;
    int format;
    int rate;
    double tolerance;  // lossy encodings
  } cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 0.3},
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 0.1},
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 0.1},
      {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 0.5},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 0.5},
      {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 0.1},
      {"v.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 0.5},
      {"l3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 0.5},
  };
  for (const Case& c : cases) {
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = 1;
    info.format = c.format;
    if (!sf_format_check(&info)) continue;  // a libsndfile built without it
    const int32_t s = Add(Sine(c.file, 441, 0.25, 0.5, 1, c.format, c.rate));
    ASSERT_GE(s, 0) << c.file;
    EXPECT_EQ(CallReal("sound_get_kind", {R(s)}), 0) << c.file;  // not fallen back to multimedia
    Call("sound_play", {R(s)});
    Render(0.05);
    EXPECT_NEAR(ToneLevel(Render(0.2), 441), 20 * std::log10(0.25), c.tolerance) << c.file;
    Call("sound_stop_all");
  }
}

TEST_F(SoundTest, DataTheEngineCannotLoadMakesAMultimediaSound) {
  const std::string junk = (dir_ / "junk.wav").string();
  WriteWholeFile(junk, "RIFF\xff\xff\xff\x7fWAVEfmt junk", 20);
  const int32_t s = Add(junk);
  ASSERT_GE(s, 0);
  EXPECT_EQ(CallReal("sound_get_kind", {R(s)}), 3);
  // A file that claims more than it holds gives what it holds.
  std::string wav;
  {
    std::ifstream in(Sine("short.wav", 441, 0.25, 0.1), std::ios::binary);
    wav.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  for (const char* size : {"\xff\xff\xff\x7f", "\xff\xff\xff\xff"}) {
    wav.replace(data + 4, 4, size, 4);
    wav.replace(4, 4, size, 4);
    const std::string big = (dir_ / "big.wav").string();
    WriteWholeFile(big, wav.data(), wav.size());
    const int32_t b = Add(big);
    EXPECT_EQ(CallReal("sound_get_kind", {R(b)}), 0);
    Call("sound_play", {R(b)});
    EXPECT_NEAR(Level(Render(0.05), 0), SineLevel(0.25), 0.2);
    Render(0.1);
    EXPECT_FALSE(CallReal("sound_isplaying", {R(b)}));
  }
  Call("sound_play", {R(s)});  // the media player finds nothing it can play
  EXPECT_FALSE(CallReal("sound_isplaying", {R(s)}));
  EXPECT_LT(Level(Render(0.1), 0), -150);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, MultimediaSoundsLoopThroughTheMediaPlayer) {
  const int32_t s = Add(Sine("m.wav", 441, 0.25, 0.2), 3);
  ASSERT_GE(s, 0);
  EXPECT_EQ(CallReal("sound_get_kind", {R(s)}), 3);
  Call("sound_loop", {R(s)});
  for (int step = 0; step < 15; ++step) SoundStep(30);  // half a second
  EXPECT_TRUE(CallReal("sound_isplaying", {R(s)}));
  out_.clear();
  for (int step = 0; step < 3; ++step) SoundStep(30);
  EXPECT_GT(Level(out_, 0), -30);
  Call("sound_stop", {R(s)});
  EXPECT_FALSE(CallReal("sound_isplaying", {R(s)}));
  // The media player takes no file name of 127 characters or more.
  const fs::path deep = dir_ / std::string(130, 'd');
  fs::create_directories(deep);
  SetTempFolderForTesting(deep.string());
  const int32_t far = Add(Sine("far.wav", 441, 0.25, 0.2), 3);
  Call("sound_play", {R(far)});
  EXPECT_EQ(g_messages, std::vector<std::string>{"Music file name too long for player."});
  EXPECT_FALSE(CallReal("sound_isplaying", {R(far)}));
}

// The media player's loop timer starts a file again when its length has
// passed; a file of no length (MIDI reports none, an empty WAV has none) gets
// no timer: looped, it plays once and ends.
TEST_F(SoundTest, MultimediaSoundsOfNoLengthGetNoLoopTimer) {
  Sine("empty.wav", 441, 0.25, 0.0);
  // clang-format off
  const uint8_t midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                          'M', 'T', 'r', 'k', 0, 0, 0, 13,
                          0x00, 0x90, 60, 100,  // note on
                          0x30, 0x80, 60, 0,    // 48 ticks later (0.25 s), note off
                          0x00, 0xFF, 0x2F, 0x00};
  // clang-format on
  ASSERT_TRUE(WriteWholeFile((dir_ / "tune.mid").string(), midi, sizeof midi));
  const bool synth = !audio::SoundFontPath().empty();
  for (const char* name : {"empty.wav", "tune.mid"}) {
    if (std::string(name) == "tune.mid" && !synth) continue;
    const int32_t s = Add((dir_ / name).string(), 3);
    ASSERT_EQ(CallReal("sound_get_kind", {R(s)}), 3) << name;
    Call("sound_loop", {R(s)});
    out_.clear();
    for (int step = 0; step < 6; ++step) SoundStep(30);
    if (std::string(name) == "tune.mid") {
      EXPECT_GT(Level(out_, 0), -45) << name;  // it sounds at first
    }
    for (int step = 0; step < 150; ++step) SoundStep(30);  // five seconds: the note dies away
    EXPECT_FALSE(CallReal("sound_isplaying", {R(s)})) << name;
    out_.clear();
    for (int step = 0; step < 6; ++step) SoundStep(30);
    EXPECT_LT(Level(out_, 0), -90) << name;
    Call("sound_stop", {R(s)});
  }
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, MidiFilesSound) {
  if (audio::SoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  // One track: piano, middle C held for half a beat at 120 bpm (0.25 s).
  // clang-format off
  const uint8_t midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                          'M', 'T', 'r', 'k', 0, 0, 0, 13,
                          0x00, 0x90, 60, 100,  // note on
                          0x30, 0x80, 60, 0,    // 48 ticks later, note off
                          0x00, 0xFF, 0x2F, 0x00};
  // clang-format on
  const std::string path = (dir_ / "tune.mid").string();
  ASSERT_TRUE(WriteWholeFile(path, midi, sizeof midi));
  const int32_t s = Add(path, 1);
  ASSERT_GE(s, 0);
  EXPECT_EQ(CallReal("sound_get_kind", {R(s)}), 1);
  Call("sound_play", {R(s)});
  const std::vector<int16_t> pcm = Render(0.2);
  EXPECT_GT(Level(pcm, 0), -45);
  EXPECT_GT(Level(pcm, 1), -45);
  EXPECT_TRUE(CallReal("sound_isplaying", {R(s)}));
  Render(5.0);  // the note ends and dies away
  EXPECT_FALSE(CallReal("sound_isplaying", {R(s)}));
  EXPECT_LT(Level(Render(0.1), 0), -90);
  // Looping, it plays on.
  Call("sound_loop", {R(s)});
  Render(2.0);
  EXPECT_TRUE(CallReal("sound_isplaying", {R(s)}));
  EXPECT_GT(Level(Render(0.5), 0), -60);
  // The same file inside a RIFF MIDI file.
  std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', uint8_t(12 + sizeof midi), 0, 0, 0, 'R', 'M', 'I', 'D',
                               'd', 'a', 't', 'a', uint8_t(sizeof midi),      0, 0, 0};
  rmid.insert(rmid.end(), midi, midi + sizeof midi);
  const std::string wrapped = (dir_ / "tune.rmi").string();
  ASSERT_TRUE(WriteWholeFile(wrapped, rmid.data(), rmid.size()));
  const int32_t r = Add(wrapped, 0);
  EXPECT_EQ(CallReal("sound_get_kind", {R(r)}), 0);
  Call("sound_play", {R(r)});
  EXPECT_GT(Level(Render(0.2), 0), -45);
}

TEST_F(SoundTest, DeletingOrReplacingAPlayingSoundStopsIt) {
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 0.5));
  const int32_t t = Add(Sine("b.wav", 441, 0.25, 0.5));
  Call("sound_loop", {R(s)});
  Call("sound_loop", {R(t)});
  Render(0.05);
  Call("sound_delete", {R(s)});
  EXPECT_FALSE(CallReal("sound_exists", {R(s)}));
  EXPECT_NEAR(Level(Render(0.1), 0), SineLevel(0.25), 0.1);  // t alone
  EXPECT_TRUE(CallReal("sound_replace", {R(t), S(Sine("c.wav", 1000, 0.1, 0.5)), R(0), R(1)}));
  EXPECT_FALSE(CallReal("sound_isplaying", {R(t)}));
  EXPECT_LT(Level(Render(0.1), 0), -150);
  Call("sound_play", {R(t)});
  EXPECT_NEAR(ToneLevel(Render(0.1), 1000), 20 * std::log10(0.1), 0.3);
  // Discarded, it stops; played again, it is restored.
  Call("sound_discard", {R(t)});
  EXPECT_FALSE(CallReal("sound_isplaying", {R(t)}));
  Call("sound_play", {R(t)});
  EXPECT_TRUE(CallReal("sound_isplaying", {R(t)}));
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, MissingSoundsAndFiles) {
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 0.5));
  ASSERT_EQ(s, 0);
  EXPECT_EQ(CallText("sound_get_name", {R(s)}), "__newsound0");
  EXPECT_EQ(CallReal("sound_get_preload", {R(s)}), 1);
  EXPECT_EQ(CallReal("sound_add", {S((dir_ / "none.wav").string()), R(0), R(1)}), -1);
  EXPECT_EQ(Sound_Count(), 1);  // no slot for a file that is not there
  struct Case {
    const char* function;
    std::vector<RValue> args;
    const char* report;  // "" for none
  } cases[] = {
      {"sound_play", {R(7)}, "Sound does not exist."},
      {"sound_loop", {R(-1)}, "Sound does not exist."},
      {"sound_stop", {R(7)}, "Sound does not exist."},
      {"sound_volume", {R(7), R(1)}, "Sound does not exist."},
      {"sound_fade", {R(7), R(1), R(10)}, "Sound does not exist."},
      {"sound_pan", {R(7), R(1)}, "Sound does not exist."},
      {"sound_discard", {R(7)}, "Sound does not exist."},
      {"sound_restore", {R(7)}, "Sound does not exist."},
      {"sound_isplaying", {R(7)}, ""},
      {"action_if_sound", {R(7)}, ""},
      {"sound_delete", {R(7)}, "Trying to delete non-existing sound."},
      {"sound_replace", {R(7), S("x.wav"), R(0), R(1)}, "Trying to replace non-existing sound."},
      {"action_sound", {R(7), R(0)}, "Trying to play non-existing sound."},
      {"action_end_sound", {R(7)}, "Trying to stop non-existing sound."},
      {"action_replace_sound", {R(7), S("x.wav")}, "Trying to replace non-existing resource."},
      {"action_replace_sound", {R(s), S((dir_ / "none.wav").string())}, "File does not exist."},
  };
  for (const Case& c : cases) {
    const int32_t id = FindFunction(c.function);
    RValue result;
    ASSERT_TRUE(CallFunction(id, nullptr, nullptr, const_cast<RValue*>(c.args.data()), int(c.args.size()), result));
    if (*c.report)
      EXPECT_TRUE(Reported(c.report)) << c.function;
    else
      EXPECT_EQ(TakeReport(), "") << c.function;
  }
  EXPECT_EQ(CallReal("sound_get_kind", {R(7)}), -1);
  EXPECT_EQ(CallText("sound_name", {R(7)}), "<undefined>");
  EXPECT_EQ(CallReal("sound_exists", {R(7)}), 0);
  EXPECT_TRUE(CallReal("sound_exists", {R(s)}));  // the failed replace left it as it was
}

TEST_F(SoundTest, WithoutADeviceEverythingRunsSilently) {
  StartEngine(true);
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 0.5));
  ASSERT_GE(s, 0);
  for (const char* f : {"sound_play", "sound_loop", "sound_stop", "sound_restore", "sound_discard"}) Call(f, {R(s)});
  Call("sound_volume", {R(s), R(0.5)});
  Call("sound_fade", {R(s), R(0.5), R(100)});
  Call("sound_pan", {R(s), R(1)});
  Call("sound_global_volume", {R(1)});
  Call("sound_background_tempo", {R(2)});
  Call("sound_stop_all");
  EXPECT_FALSE(CallReal("sound_isplaying", {R(s)}));
  EXPECT_EQ(CallReal("sound_get_kind", {R(s)}), 3);  // the engine could not take it
  EXPECT_EQ(g_messages, std::vector<std::string>{"No sound device detected. Sounds might not play."});
  EXPECT_LT(Level(Render(0.1), 0), -150);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, StepsAdvanceTheAudioByTheirTime) {
  for (int32_t speed : {30, 7, 60, 1000}) {
    out_.clear();
    for (int32_t i = 0; i < speed; ++i) SoundStep(speed);
    EXPECT_EQ(out_.size(), size_t(2 * audio::kRate)) << speed;
  }
  // The same run gives the same samples.
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 0.5));
  std::vector<int16_t> first;
  for (int run = 0; run < 2; ++run) {
    out_.clear();
    Call("sound_play", {R(s)});
    Call("sound_fade", {R(s), R(0.3), R(200)});
    for (int i = 0; i < 10; ++i) SoundStep(30);
    Call("sound_stop", {R(s)});
    Call("sound_volume", {R(s), R(1)});
    if (run == 0) first = out_;
  }
  EXPECT_EQ(out_, first);
}

TEST_F(SoundTest, ThreeDSoundsArePlacedAroundTheListener) {
  const int32_t s = Add(Sine("a.wav", 441, 0.25, 3.0), 2);
  ASSERT_EQ(CallReal("sound_get_kind", {R(s)}), 2);
  Call("sound_loop", {R(s)});
  const double full = SineLevel(0.25);
  struct Case {
    const char* what;
    std::vector<RValue> call;
    double left, right;  // decibels against the sound's own level; -100: silent
  } cases[] = {
      {"on the listener", {}, -4.5, -4.5},
      {"right, within the minimum distance", {R(1), R(0), R(0)}, -100, 0},
      {"left, twice the minimum distance", {R(-2), R(0), R(0)}, -6.02, -100},
      {"right, five times", {R(5), R(0), R(0)}, -100, -13.98},
  };
  for (const Case& c : cases) {
    if (!c.call.empty()) Call("sound_3d_set_sound_position", {R(s), c.call[0], c.call[1], c.call[2]});
    const std::vector<int16_t> pcm = Settled(0.1);
    for (int side = 0; side < 2; ++side) {
      const double want = side == 0 ? c.left : c.right, got = Level(pcm, side) - full;
      if (want <= -100)
        EXPECT_LT(got, -90) << c.what << " side " << side;
      else
        EXPECT_NEAR(got, want, 0.3) << c.what << " side " << side;
    }
  }
  // A larger minimum distance keeps the full volume further out.
  Call("sound_3d_set_sound_distance", {R(s), R(5), R(100)});
  EXPECT_NEAR(Level(Settled(0.1), 1) - full, 0.0, 0.3);
  // Outside its cone, pointed away from the listener: the outside volume (0.5: -50 dB).
  Call("sound_3d_set_sound_cone", {R(s), R(1), R(0), R(0), R(30), R(60), R(0.5)});
  EXPECT_NEAR(Level(Settled(0.1), 1) - full, -50.0, 0.5);
  Call("sound_3d_set_sound_velocity", {R(s), R(0), R(0), R(0)});
  // Other kinds of sound are not placed.
  const int32_t flat = Add(Sine("b.wav", 441, 0.25, 3.0), 0);
  Call("sound_stop_all");
  Call("sound_3d_set_sound_position", {R(flat), R(100), R(0), R(0)});
  Call("sound_play", {R(flat)});
  EXPECT_NEAR(Level(Settled(0.1), 0), full, 0.1);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, EffectsAddWhatTheirKindAdds) {
  const int32_t s = Add(Sine("burst.wav", 441, 0.5, 0.05));
  // After the 50 ms burst: an echo 207 ms on, a reverb's tail at once.
  auto tail = [&](double from, double to) {
    Call("sound_stop_all");
    Call("sound_play", {R(s)});
    Render(from);
    return Level(Render(to - from), 0);
  };
  EXPECT_LT(tail(0.06, 0.3), -150);
  struct Case {
    int32_t bits;
    double from, to;
  } cases[] = {{2, 0.2, 0.26}, {16, 0.06, 0.15}, {256, 0.06, 0.15}, {2 | 16 | 1 | 4 | 8 | 32 | 64, 0.2, 0.26}};
  for (const Case& c : cases) {
    Call("sound_effect_set", {R(s), R(c.bits)});
    EXPECT_GT(tail(c.from, c.to), -50) << c.bits;
  }
  // The effects stay with the sound when it is loaded again.
  Call("sound_effect_set", {R(s), R(2)});
  Call("sound_discard", {R(s)});
  EXPECT_GT(tail(0.2, 0.26), -50);
  // Parameters: an echo without its wet part, then none at all.
  Call("sound_effect_echo", {R(s), R(0), R(50), R(100), R(100), R(0)});
  EXPECT_LT(tail(0.06, 0.3), -150);
  Call("sound_effect_echo", {R(s), R(100), R(0), R(100), R(100), R(0)});  // 100 ms, once
  EXPECT_GT(tail(0.1, 0.15), -20);
  EXPECT_LT(tail(0.16, 0.3), -150);
  Call("sound_effect_set", {R(s), R(0)});
  EXPECT_LT(tail(0.06, 0.3), -150);
  // Parameters of an effect the sound does not have change nothing.
  Call("sound_effect_reverb", {R(s), R(0), R(0), R(3000), R(0.5)});
  EXPECT_LT(tail(0.06, 0.3), -150);
  for (const char* f : {"sound_effect_chorus", "sound_effect_flanger", "sound_effect_gargle", "sound_effect_compressor",
                        "sound_effect_equalizer"})
    Call(f, {R(s), R(1), R(2), R(3), R(4), R(5), R(6), R(7)});
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, EffectParametersAtTheirLimitsStillRender) {
  const int32_t s = Add(Sine("a.wav", 441, 0.5, 0.05));
  Call("sound_effect_set", {R(s), R(511)});
  const double lows[] = {-1e9, -100, -1, 0, 0.001, 0.5, 1, 4, 100, 3000, 1e9};
  for (double x : lows) {
    for (const char* f : {"sound_effect_chorus", "sound_effect_echo", "sound_effect_flanger", "sound_effect_gargle",
                          "sound_effect_reverb", "sound_effect_compressor", "sound_effect_equalizer"})
      Call(f, {R(s), R(x), R(x), R(x), R(x), R(x), R(x), R(x)});
    Call("sound_play", {R(s)});
    Render(0.06);
  }
  Call("sound_effect_reverb", {R(s), R(0), R(0), R(0.001), R(0.001)});
  Call("sound_play", {R(s)});
  Render(0.1);
  EXPECT_EQ(TakeReport(), "");
}

namespace {
// A CD drive of ten tracks that plays track 3 at 1:02 and writes down
// every command it is sent.
std::vector<std::string> g_commands;
std::string FakeDrive(std::string_view command) {
  g_commands.emplace_back(command);
  if (command == "status cdaudio media present") return "true";
  if (command == "status cdaudio number of tracks") return "10";
  if (command == "status cdaudio mode") return "playing";
  if (command == "status cdaudio position") return "03:01:02:00";
  if (command == "status cdaudio length track 4") return "184000";
  if (command == "long") return std::string(400, 'x');
  return "";
}
bool Sent(const std::string& command) {
  return std::find(g_commands.begin(), g_commands.end(), command) != g_commands.end();
}
}  // namespace

TEST_F(SoundTest, CdFunctionsSendTheirCommands) {
  SetMediaSender(&FakeDrive);
  g_commands.clear();
  Call("cd_play", {R(3), R(2)});
  EXPECT_FALSE(
      std::any_of(g_commands.begin(), g_commands.end(), [](const std::string& c) { return c.rfind("play", 0) == 0; }));
  Call("cd_play", {R(0), R(99)});
  EXPECT_EQ(g_commands.back(), "play cdaudio from 1");
  Call("cd_play", {R(2), R(5)});
  EXPECT_EQ(g_commands.back(), "play cdaudio from 2 to 6");
  Call("action_cd_play", {R(4), R(4)});
  EXPECT_EQ(g_commands.back(), "play cdaudio from 4 to 5");
  EXPECT_EQ(CallReal("cd_number"), 10);
  EXPECT_EQ(CallReal("cd_track"), 3);
  EXPECT_EQ(CallReal("cd_track_position"), 62000);
  EXPECT_TRUE(CallReal("cd_playing"));
  EXPECT_TRUE(CallReal("action_cd_playing"));
  EXPECT_FALSE(CallReal("cd_paused"));
  g_commands.clear();
  EXPECT_EQ(CallReal("cd_track_length", {R(11)}), 0);
  EXPECT_FALSE(Sent("set cdaudio time format milliseconds wait"));
  EXPECT_EQ(CallReal("cd_track_length", {R(4)}), 184000);
  EXPECT_EQ(g_commands.back(), "set cdaudio time format tmsf wait");
  Call("cd_set_track_position", {R(125000)});
  EXPECT_TRUE(Sent("play cdaudio from 3:2:5"));
  Call("cd_set_position", {R(5000)});
  EXPECT_TRUE(Sent("play cdaudio from 5000"));
  g_commands.clear();
  Call("cd_open_door");
  EXPECT_EQ(g_commands, (std::vector<std::string>{"open cdaudio", "set cdaudio door open"}));
  EXPECT_EQ(CallText("MCI_command", {S("long")}).size(), 255u);
  SetMediaSender(nullptr);
  // Without a drive: nothing present, nothing plays. The machine's own
  // drives are asked unless it has one, which is then hidden.
  static const platform::cd::System kNoDrive = {[](const char*, int) { return -1; },
                                                [](int, unsigned long, void*) { return -1; }, [](int) { return 0; }};
  for (const char* node : {"/dev/cdrom", "/dev/sr0", "/dev/sr1", "/dev/sr2", "/dev/sr3"})
    if (fs::exists(node)) platform::cd::SetSystemForTesting(&kNoDrive);
  MediaCloseAll();
  EXPECT_FALSE(CallReal("cd_present"));
  EXPECT_EQ(CallReal("cd_number"), 0);
  EXPECT_FALSE(CallReal("cd_playing"));
  EXPECT_EQ(CallReal("cd_length"), 0);
  platform::cd::SetSystemForTesting(nullptr);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, MediaCommandsPlayFiles) {
  const std::string file = Sine("a b.wav", 441, 0.25, 0.5);
  auto mci = [](const std::string& c) { return CallText("MCI_command", {S(c)}); };
  EXPECT_EQ(mci("open \"" + file + "\" type waveaudio alias Tune"), "");
  EXPECT_EQ(mci("status tune length"), "500");
  EXPECT_EQ(mci("status tune mode"), "stopped");
  mci("play tune");
  EXPECT_NEAR(Level(Render(0.1), 0), SineLevel(0.25), 0.2);
  EXPECT_EQ(mci("status tune mode"), "playing");
  EXPECT_NEAR(double(std::stoi(mci("status tune position"))), 100, 3);
  mci("pause tune");
  EXPECT_EQ(mci("status tune mode"), "paused");
  EXPECT_LT(Level(Settled(0.1), 0), -150);
  mci("resume tune");
  Render(0.45);
  EXPECT_EQ(mci("status tune mode"), "stopped");
  mci("seek tune to 450");
  mci("play tune repeat");
  Render(0.2);
  EXPECT_EQ(mci("status tune mode"), "playing");  // round again
  mci("stop tune");
  EXPECT_LT(Level(Settled(0.1), 0), -150);
  // Commands that would write files do nothing.
  EXPECT_EQ(mci("save tune \"" + (dir_ / "copy.wav").string() + "\""), "");
  EXPECT_EQ(mci("record tune"), "");
  EXPECT_FALSE(fs::exists(dir_ / "copy.wav"));
  mci("close tune");
  EXPECT_EQ(mci("status tune mode"), "");
  EXPECT_EQ(mci("open \"" + (dir_ / "none.wav").string() + "\" alias x"), "");
  EXPECT_EQ(mci("status x mode"), "");
  EXPECT_EQ(mci(""), "");
  EXPECT_EQ(TakeReport(), "");
}

// The search folder: relative names not found where they are given are
// looked for there, by sound_add, sound_replace, action_replace_sound and the
// media player's "open"; names that climb out or name a place of their own are not.
TEST_F(SoundTest, TheSearchFolderFindsWhatIsNotWhereItIsGiven) {
  // The game's folder, and drive folders of its own.
  struct Back {
    fs::path folder = fs::current_path();
    std::string data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ~Back() {
      fs::current_path(folder);
      if (data.empty())
        ::unsetenv("XDG_DATA_HOME");
      else
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
  } back;
  fs::current_path(dir_);
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  fs::create_directories(dir_ / "Snd" / "Deep");
  Sine("Snd/Tone.wav", 441, 0.25, 0.5);
  Sine("Snd/Deep/deep.wav", 441, 0.25, 0.5);
  Sine("out.wav", 441, 0.25, 0.5);
  auto heard = [&](int32_t s, double freq) {
    Call("sound_stop_all");
    Call("sound_play", {R(s)});
    return ToneLevel(Render(0.1), freq);
  };
  EXPECT_EQ(Add("tone.wav"), -1);  // no search folder yet
  EXPECT_EQ(SoundSearchDirectory(), "");

  Call("sound_set_search_directory", {S("snd\\")});  // any case, either separator, game-relative
  const int32_t s = Add("TONE.WAV");
  ASSERT_GE(s, 0);
  EXPECT_NEAR(heard(s, 441), 20 * std::log10(0.25), 0.5);
  EXPECT_GE(Add("Deep\\deep.wav"), 0);  // a relative name with folders of its own
  // Found where it is given, a file is taken from there, not from the search folder.
  Sine("tone.wav", 882, 0.25, 0.5);
  ASSERT_TRUE(CallReal("sound_replace", {R(s), S("tone.wav"), R(0), R(1)}));
  EXPECT_NEAR(heard(s, 882), 20 * std::log10(0.25), 0.5);
  EXPECT_LT(heard(s, 441), -60);
  fs::remove(dir_ / "tone.wav");
  ASSERT_TRUE(CallReal("sound_replace", {R(s), S("Tone.wav"), R(0), R(1)}));
  EXPECT_NEAR(heard(s, 441), 20 * std::log10(0.25), 0.5);
  Call("action_replace_sound", {R(s), S("deep\\DEEP.wav")});
  EXPECT_EQ(TakeReport(), "");
  // Names the search folder never completes.
  Call("sound_set_search_directory", {S("Snd/Deep")});
  for (const char* name : {"..\\Tone.wav", "../out.wav", "/Tone.wav", "\\Tone.wav", "C:Tone.wav", "C:\\deep.wav",
                           "/deep.wav", "./../deep.wav"})
    EXPECT_EQ(Add(name), -1) << name;
  // An absolute search folder, and the media player's files.
  Call("sound_set_search_directory", {S((dir_ / "Snd").string())});
  auto mci = [](const std::string& c) { return CallText("MCI_command", {S(c)}); };
  mci("open tone.wav alias t");
  EXPECT_EQ(mci("status t length"), "500");
  mci("play t");
  EXPECT_NEAR(Level(Render(0.1), 0), SineLevel(0.25), 0.2);
  mci("close t");
  mci("open ..\\out.wav alias o");
  EXPECT_EQ(mci("status o length"), "");
  // An empty folder switches the search off; a new game starts without one.
  Call("sound_set_search_directory", {S("")});
  EXPECT_EQ(Add("tone.wav"), -1);
  Call("sound_set_search_directory", {S("Snd")});
  ResetGameTables();
  EXPECT_EQ(SoundSearchDirectory(), "");
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(SoundTest, BackgroundTempoSpeedsMidiUp) {
  if (audio::SoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  // An organ holds a note for two beats (one second at 120 bpm).
  // clang-format off
  const uint8_t midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                          'M', 'T', 'r', 'k', 0, 0, 0, 16,
                          0x00, 0xC0, 19,           // church organ
                          0x00, 0x90, 60, 100,      // note on
                          0x81, 0x40, 0x80, 60, 0,  // 192 ticks later, note off
                          0x00, 0xFF, 0x2F, 0x00};
  // clang-format on
  const std::string path = (dir_ / "organ.mid").string();
  ASSERT_TRUE(WriteWholeFile(path, midi, sizeof midi));
  const int32_t s = Add(path, 1);
  // Between 0.7 and 0.9 seconds: held at the file's tempo, let go at twice it.
  double level[2];
  for (int i = 0; i < 2; ++i) {
    Call("sound_background_tempo", {R(i == 0 ? 1 : 2)});
    Call("sound_play", {R(s)});
    Render(0.7);
    level[i] = Level(Render(0.2), 0);
    Call("sound_stop", {R(s)});
  }
  EXPECT_GT(level[0], -40);
  EXPECT_LT(level[1], level[0] - 20);
}

TEST_F(SoundTest, AnEmptyMidiFileLoopedEndsNothing) {
  if (audio::SoundFontPath().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  // clang-format off
  const uint8_t midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
  // clang-format on
  const std::string path = (dir_ / "empty.mid").string();
  ASSERT_TRUE(WriteWholeFile(path, midi, sizeof midi));
  const int32_t s = Add(path, 1);
  Call("sound_loop", {R(s)});
  EXPECT_LT(Level(Render(1.0), 0), -90);
  Call("sound_stop", {R(s)});
  EXPECT_FALSE(CallReal("sound_isplaying", {R(s)}));
}
