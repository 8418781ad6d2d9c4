// Whole games packed and run headless by the runner with --audio-out: what
// they play is in the WAV file, as long as the steps that ran, the same in
// every run.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds the header libsndfile reports and every sample as a short; frames holds info.frames times
// info.channels values.
struct Wav {
  SF_INFO info{};
  std::vector<short> frames;  // interleaved
};

// Reads the whole file as 16-bit samples; a file that will not open records a test failure and
// returns an empty Wav with a zeroed header.
Wav ReadWav(const fs::path& path) {
  Wav w;
  SNDFILE* f = sf_open(path.string().c_str(), SFM_READ, &w.info);
  EXPECT_NE(f, nullptr) << path;
  if (!f) return w;
  w.frames.resize(size_t(w.info.frames) * size_t(w.info.channels));
  sf_readf_short(f, w.frames.data(), w.info.frames);
  sf_close(f);
  return w;
}

// Takes frame i's left sample as pcm[2*i], so pcm must be stereo and hold at least 2*to shorts. A
// silent range gives -200 instead of log10 of zero. A sine of amplitude 0.25 has a mean square of
// 0.03125, about -15.05 dB.
double LeftLevel(const std::vector<short>& pcm, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += (pcm[2 * i] / 32768.0) * (pcm[2 * i] / 32768.0);
  return sum <= 0 ? -200.0 : 10 * std::log10(sum / double(to - from));
}

class GameAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per process id keeps parallel runs apart; removing it first clears what an
    // earlier failed run left, since TearDown keeps it on failure.
    dir_ = fs::temp_directory_path() / ("zr_game_audio_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "proj" / "sounds");
    // A tone of 441 Hz at a quarter of full scale for two seconds.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir_ / "proj/sounds/tone.wav").string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // 88200 samples at 44100 Hz make two seconds; at 441 Hz each cycle is exactly 100 samples.
    std::vector<float> tone(88200);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.25 * std::sin(2 * kPi * 441 * double(i) / 44100));
    sf_writef_float(f, tone.data(), sf_count_t(tone.size()));
    sf_close(f);

    // A one-room project whose single instance of object 0 plays snd_tone in its create event.
    Json j;
    j["format"] = 1;
    j["game_id"] = 7;
    j["settings"] = Json{{"flags", 2}};
    j["room_order"] = Json::array({0});
    j["resources"]["sounds"] = Json::array({Json{{"name", "snd_tone"}, {"file", "sounds/tone.wav"}}});
    const Json play{
        {"libid", 1},         {"id", 603},          {"kind", 7},       {"exetype", 2},
        {"useapplyto", true}, {"argumentcount", 1}, {"argtypes", {1}}, {"arguments", {"sound_play(snd_tone)"}}};
    j["resources"]["objects"] = Json::array(
        {Json{{"name", "ctrl"},
              {"sprite", -1},
              {"depth", 0},
              {"events", Json::array({Json{{"type", "create"}, {"number", 0}, {"actions", Json::array({play})}}})}}});
    // The room's speed of 30 steps a second turns a step count into audio length: 30 steps make
    // 44100 frames and 75 make 110250.
    j["resources"]["rooms"] =
        Json::array({Json{{"name", "rm"},
                          {"width", 64},
                          {"height", 64},
                          {"speed", 30},
                          {"instances", Json::array({Json{{"x", 0}, {"y", 0}, {"object", 0}, {"id", 100001}}})}}});
    std::ofstream((dir_ / "proj/game.json").string()) << j.dump(1);
    // Shell runs inside dir_, so pack reads proj and writes game there, which the tests then run
    // as ./game.
    ASSERT_EQ(Shell("'" ZANDREL_EXE "' pack proj -o game"), 0) << log_;
  }
  void TearDown() override {
    // On failure the folder, with its log and WAV files, is kept for inspection.
    if (!HasFailure()) fs::remove_all(dir_);
  }
  // Runs a command in the test's folder; its exit status, its output in log_.
  int Shell(const std::string& command) {
    // Both output streams go to dir_/log, which is read back whole into log_; a status that is not
    // a normal exit becomes -1.
    const int rc = std::system(("cd '" + dir_.string() + "' && " + command + " >log 2>&1").c_str());
    std::ifstream in((dir_ / "log").string());
    std::stringstream text;
    text << in.rdbuf();
    log_ = text.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  fs::path dir_;
  std::string log_;
};

}  // namespace

TEST_F(GameAudio, TheRunsOutputIsWrittenInStepTime) {
  // The quoted name 'a b.wav' checks that a file name with a space stays one argument when the
  // options come through the environment.
  ASSERT_EQ(Shell("ZANDREL_OPTIONS=\"--headless --unthrottled --steps 30 --audio-out 'a b.wav'\" ./game"), 0) << log_;
  EXPECT_EQ(log_, "");
  const Wav a = ReadWav(dir_ / "a b.wav");
  EXPECT_EQ(a.info.samplerate, 44100);
  EXPECT_EQ(a.info.channels, 2);
  EXPECT_EQ(a.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(a.info.frames, 44100);  // 30 steps at a room speed of 30
  // The expected level, 20*log10(0.25/sqrt 2), is about -15.05 dB: the RMS of the quarter-scale
  // tone.
  EXPECT_NEAR(LeftLevel(a.frames, 0, 44100), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.2);

  // The same run gives the same file, throttled or not; on the command line too.
  ASSERT_EQ(Shell("'" ZANDREL_EXE "' --headless --steps 30 --audio-out b.wav ./game"), 0) << log_;
  const Wav b = ReadWav(dir_ / "b.wav");
  // Comparing every sample, not just a level, is what shows that the throttled run matches the
  // unthrottled one.
  EXPECT_EQ(b.frames, a.frames);
  // Past the sound's two seconds, silence.
  ASSERT_EQ(Shell("'" ZANDREL_EXE "' --headless --unthrottled --steps 75 --audio-out c.wav ./game"), 0) << log_;
  const Wav c = ReadWav(dir_ / "c.wav");
  // 75 steps at 30 a second are 2.5 s, or 110250 frames; frames 90000 to 110250 lie past frame
  // 88200, where the two-second tone ends.
  ASSERT_EQ(c.info.frames, 110250);
  EXPECT_LT(LeftLevel(c.frames, 90000, 110250), -150);
}

TEST_F(GameAudio, BadOutputFiles) {
  // Each bad output is expected to give exit status 2: an option with nothing after it, a folder
  // that does not exist, or the option coming from ZANDREL_OPTIONS, whose message carries that
  // name as a prefix.
  EXPECT_EQ(Shell("'" ZANDREL_EXE "' --headless --audio-out"), 2);
  EXPECT_NE(log_.find("--audio-out needs a file"), std::string::npos) << log_;
  EXPECT_EQ(Shell("'" ZANDREL_EXE "' --headless --audio-out no/such/folder/x.wav ./game"), 2);
  EXPECT_NE(log_.find("cannot write no/such/folder/x.wav"), std::string::npos) << log_;
  EXPECT_EQ(Shell("ZANDREL_OPTIONS='--audio-out' ./game"), 2);
  EXPECT_NE(log_.find("ZANDREL_OPTIONS: --audio-out needs a file"), std::string::npos) << log_;
}

TEST_F(GameAudio, InAWindowTheFileHasTheSameSteps) {
  // Without xvfb-run there is no display to open a window in, so the test is skipped rather than
  // failed.
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // xvfb-run -a picks a free display number, and env hands the options to the game inside it.
  ASSERT_EQ(Shell("xvfb-run -a -s '-screen 0 1024x768x24' env ZANDREL_OPTIONS='--unthrottled --steps 30 "
                  "--audio-out w.wav' ./game"),
            0)
      << log_;
  const Wav w = ReadWav(dir_ / "w.wav");
  EXPECT_EQ(w.info.frames, 44100);
  EXPECT_NEAR(LeftLevel(w.frames, 0, 44100), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.2);
}
