// 64 sounds looping at once, half of them through an effect (echo, chorus
// and reverb in turn), mixed in step time through the loopback device for
// kSeconds of audio; against a plain OpenAL Soft program that opens its own
// loopback device, loads the same decoded sound data into buffers, plays
// them on 64 sources and gives half of them the same effects in auxiliary
// slots, rendering the same seconds.
//
//   bench_sound [rounds]   both side by side (best of the rounds), the
//                          mixing time per second of audio and the ratio
//
// The runner side goes the way a game does: the sounds are added from their
// files, looped, given their effects, and every step moves the audio on by
// 1/30 of a second.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "runner/TempFolder.h"
#include "sound/Sound_Class.h"
#include "sound/Sound_Engine.h"

namespace fs = std::filesystem;
namespace audio = zr::platform::audio;

namespace {

constexpr int kSounds = 64;
constexpr int kFiles = 8;
constexpr int kSeconds = 10;
constexpr int kSpeed = 30;
constexpr int kRate = audio::kRate;
constexpr double kPi = 3.14159265358979323846;

// The effect of sound i (every other one has one): echo, chorus, reverb in turn.
int32_t EffectBits(int i) {
  if (i % 2) return 0;
  static constexpr int32_t kCycle[] = {audio::kEcho, audio::kChorus, audio::kReverb};
  return kCycle[(i / 2) % 3];
}

// Sound file f: a mono tone of its own pitch and length, at a level that
// keeps 64 of them from clipping much.
std::string WriteFile(const fs::path& dir, int f) {
  const std::string path = (dir / ("s" + std::to_string(f) + ".wav")).string();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* s = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!s) return path;
  const int64_t n = int64_t((0.7 + 0.15 * f) * kRate);
  const double freq = 220.0 * (1 + f * 0.37);
  std::vector<short> pcm(size_t(n), 0);
  for (int64_t i = 0; i < n; ++i) pcm[size_t(i)] = short(1500 * std::sin(2 * kPi * freq * double(i) / kRate));
  sf_writef_short(s, pcm.data(), n);
  sf_close(s);
  return path;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- the runner ------------------------------------------------------------------

struct RunnerSide {
  std::vector<int32_t> sounds;

  bool Start(const std::vector<std::string>& files) {
    using namespace zr;
    audio::OutputOptions o;
    o.step_time = true;
    if (!audio::Configure(o) || !SoundEngineStart()) return false;
    for (int i = 0; i < kSounds; ++i) {
      const int32_t ind = Sound_Add(files[size_t(i % kFiles)], kSoundNormal, true);
      if (ind < 0) return false;
      sounds.push_back(ind);
    }
    for (int i = 0; i < kSounds; ++i) {
      CSound* s = Sound_Get(sounds[size_t(i)]);
      s->s_effects = EffectBits(i);  // sound_effect_set
      SampleEffects(s->GetSoundId(), s->s_effects);
      SamplePlay(s->GetSoundId(), true);  // sound_loop
      if (!SampleIsPlaying(s->s_soundid)) return false;
    }
    return true;
  }
  // Seconds of mixing for kSeconds of audio, a step at a time.
  double Round() {
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < kSeconds * kSpeed; ++step) zr::SoundStep(kSpeed);
    return SecondsSince(start);
  }
};

// --- the plain program ----------------------------------------------------------

struct PlainSide {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<ALuint> buffers, sources, effects, slots;
  std::vector<float> mix;

  // The file's samples as the engine keeps them: 16-bit mono.
  static std::vector<short> Decode(const std::string& file) {
    SF_INFO info{};
    SNDFILE* s = sf_open(file.c_str(), SFM_READ, &info);
    if (!s) return {};
    std::vector<short> pcm(size_t(info.frames));
    sf_readf_short(s, pcm.data(), info.frames);
    sf_close(s);
    return pcm;
  }

  bool Start(const std::vector<std::string>& files) {
    device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device) return false;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
                            ALC_MAX_AUXILIARY_SENDS, 1, 0};
    context = alcCreateContext(device, attrs);
    // The runner's context stays the process's current one; this thread uses ours while it runs.
    if (!context || !alcSetThreadContext(context)) return false;
    for (const std::string& f : files) {
      const std::vector<short> pcm = Decode(f);
      ALuint b = 0;
      alGenBuffers(1, &b);
      alBufferData(b, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(short)), kRate);
      buffers.push_back(b);
    }
    sources.resize(kSounds);
    alGenSources(kSounds, sources.data());
    for (int i = 0; i < kSounds; ++i) {
      const ALuint s = sources[size_t(i)];
      alSourcei(s, AL_BUFFER, ALint(buffers[size_t(i % kFiles)]));
      alSourcei(s, AL_LOOPING, AL_TRUE);
      const int32_t bits = EffectBits(i);
      if (!bits) continue;
      ALuint fx = 0, slot = 0;
      alGenEffects(1, &fx);
      alGenAuxiliaryEffectSlots(1, &slot);
      alEffecti(fx, AL_EFFECT_TYPE,
                bits == audio::kEcho ? AL_EFFECT_ECHO : bits == audio::kChorus ? AL_EFFECT_CHORUS : AL_EFFECT_REVERB);
      alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(fx));
      alSource3i(s, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
      effects.push_back(fx);
      slots.push_back(slot);
    }
    alSourcePlayv(kSounds, sources.data());
    const bool ok = alGetError() == AL_NO_ERROR;
    alcSetThreadContext(nullptr);
    return ok;
  }
  double Round() {
    alcSetThreadContext(context);
    constexpr int kBlock = 1024;
    mix.resize(size_t(kBlock) * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t left = int64_t(kSeconds) * kRate; left > 0; left -= kBlock)
      alcRenderSamplesSOFT(device, mix.data(), ALCsizei(std::min<int64_t>(left, kBlock)));
    const double t = SecondsSince(start);
    alcSetThreadContext(nullptr);
    return t;
  }
  void Stop() {
    alcSetThreadContext(context);
    alSourceStopv(kSounds, sources.data());
    alDeleteSources(kSounds, sources.data());
    alDeleteAuxiliaryEffectSlots(ALsizei(slots.size()), slots.data());
    alDeleteEffects(ALsizei(effects.size()), effects.data());
    alDeleteBuffers(ALsizei(buffers.size()), buffers.data());
    alcSetThreadContext(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  zr::platform::SetHeadless(true);
  const fs::path dir = fs::temp_directory_path() / ("zr_sound_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  zr::SetTempFolderForTesting(dir.string());
  std::vector<std::string> files;
  for (int f = 0; f < kFiles; ++f) files.push_back(WriteFile(dir, f));

  RunnerSide runner;
  PlainSide plain;
  if (!runner.Start(files) || !plain.Start(files)) {
    std::fprintf(stderr, "no loopback device\n");
    fs::remove_all(dir);
    return 1;
  }
  double best_runner = 1e30, best_plain = 1e30;
  for (int r = 0; r < rounds; ++r) {
    best_runner = std::min(best_runner, runner.Round());
    best_plain = std::min(best_plain, plain.Round());
  }
  plain.Stop();
  zr::Sound_Load({});
  zr::SoundEngineReset();
  fs::remove_all(dir);

  std::printf("%d sounds, %d with an effect, %d s of audio, best of %d rounds\n", kSounds, kSounds / 2, kSeconds,
              rounds);
  std::printf("runner       %8.3f ms of mixing per second of audio\n", 1000 * best_runner / kSeconds);
  std::printf("plain OpenAL %8.3f ms of mixing per second of audio\n", 1000 * best_plain / kSeconds);
  std::printf("ratio        %8.2f (runner / plain)\n", best_runner / best_plain);
  return 0;
}
