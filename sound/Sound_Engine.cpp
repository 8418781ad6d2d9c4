#include "Sound_Engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "code/Variable_Class.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

namespace audio = platform::audio;

namespace {

struct RSoundSample {
  bool in_use = false;
  int32_t kind = 0;
  int32_t clip = -1;
  int32_t path = -1;
  std::string file;  // multimedia kind
};

// The media player plays one file at a time; looping, its timer starts the
// file again each time its length has passed.
struct MediaPlayer {
  std::string file;
  int32_t clip = -1;
  int32_t path = -1;
  bool timer = false;
  double interval = 0;  // milliseconds
  double elapsed = 0;
};

std::vector<RSoundSample> g_samples;
bool g_started = false;
bool g_muted = false;
MediaPlayer g_media;

RSoundSample* Sample(int32_t id) {
  if (id < 0 || size_t(id) >= g_samples.size() || !g_samples[size_t(id)].in_use) return nullptr;
  return &g_samples[size_t(id)];
}

void MediaStop() {
  if (g_media.clip >= 0) audio::FreeClip(g_media.clip);
  g_media.clip = -1;
  g_media.file.clear();
  g_media.timer = false;
}

void MediaPlay(const std::string& file, bool loop) {
  if (file.size() >= 127) {
    platform::ShowMessage("Music file name too long for player.");
    return;
  }
  if (!FileExists(file)) return;
  MediaStop();
  CStream data;
  if (!data.LoadFromFile(file)) return;
  g_media.file = file;
  g_media.clip = audio::LoadClip(std::span<const uint8_t>(data.Data(), data.Size()), false);
  if (g_media.path < 0) g_media.path = audio::CreatePath(false);
  audio::Play(g_media.clip, g_media.path, false, false);
  g_media.interval = double(audio::ClipMilliseconds(g_media.clip));
  g_media.elapsed = 0;
  g_media.timer = loop && g_media.interval > 0;
}

}  // namespace

int32_t VolumeAttenuation(double value) { return RoundToInt32(std::clamp(value, -1e6, 1e6) * 9600.0) - 9600; }
int32_t PanValue(double value) { return RoundToInt32(std::clamp(value, -1e5, 1e5) * 10000.0); }
int32_t GlobalVolumeValue(double value) {
  return std::clamp(RoundToInt32(std::clamp(value, -1e5, 1e5) * 11000.0 - 10000.0), -10000, 1000);
}
double TempoValue(double value) { return value != value ? 1.0 : std::clamp(value, 0.01, 100.0); }

bool SoundEngineStart() {
  if (g_started) return !g_muted;
  g_started = true;
  if (!audio::Open()) {
    g_muted = true;
    platform::ShowMessage("No sound device detected. Sounds might not play.");
    return false;
  }
  audio::SetMasterVolume(GlobalVolumeValue(1.0));
  return true;
}

bool SoundEngineMuted() { return g_started && g_muted; }

int32_t SampleAllocate(int32_t& kind) {
  if (!SoundEngineStart()) kind = 3;
  size_t i = 0;
  while (i < g_samples.size() && g_samples[i].in_use) ++i;
  if (i == g_samples.size()) g_samples.emplace_back();
  RSoundSample& s = g_samples[i];
  s = RSoundSample{};
  s.in_use = true;
  s.kind = kind;
  if (kind == 0 || kind == 1 || kind == 2) s.path = audio::CreatePath(kind == 2);
  return int32_t(i);
}

void SampleFree(int32_t id) {
  RSoundSample* s = Sample(id);
  if (!s) return;
  if (s->kind == 3 && !s->file.empty() && s->file == g_media.file) MediaStop();
  audio::FreeClip(s->clip);
  audio::FreePath(s->path);
  *s = RSoundSample{};
}

bool SampleLoadClip(int32_t id, std::span<const uint8_t> data) {
  RSoundSample* s = Sample(id);
  if (!s || g_muted || s->kind == 3) return false;
  s->clip = audio::LoadClip(data, s->kind == 2);
  return s->clip >= 0;
}

void SampleSetFile(int32_t id, const std::string& file) {
  if (RSoundSample* s = Sample(id)) s->file = file;
}

int32_t SampleKind(int32_t id) {
  const RSoundSample* s = Sample(id);
  return s ? s->kind : -1;
}

void SamplePlay(int32_t id, bool loop) {
  RSoundSample* s = Sample(id);
  if (!s || g_muted) return;
  if (s->kind == 3) {
    MediaPlay(s->file, loop);
  } else {
    audio::Play(s->clip, s->path, loop, s->kind == 1);
  }
}

void SampleStop(int32_t id) {
  RSoundSample* s = Sample(id);
  if (!s || g_muted) return;
  if (s->kind == 3) {
    if (!s->file.empty() && s->file == g_media.file) MediaStop();
  } else {
    audio::Stop(s->clip);
  }
}

void SampleStopAll() {
  if (g_muted || !g_started) return;
  audio::StopAll();
  MediaStop();
}

bool SampleIsPlaying(int32_t id) {
  const RSoundSample* s = Sample(id);
  if (!s || g_muted) return false;
  if (s->kind == 3) return !s->file.empty() && s->file == g_media.file && audio::IsPlaying(g_media.clip);
  return audio::IsPlaying(s->clip);
}

void SampleVolume(int32_t id, double value, int32_t fade_ms) {
  const RSoundSample* s = Sample(id);
  if (!s || g_muted || s->kind == 3) return;
  audio::SetPathVolume(s->path, VolumeAttenuation(value), std::max(fade_ms, 0));
}

void SamplePan(int32_t id, double value) {
  const RSoundSample* s = Sample(id);
  if (!s || g_muted || s->kind == 3) return;
  audio::SetPathPan(s->path, PanValue(value));
}

void SoundGlobalVolume(double value) {
  if (SoundEngineStart()) audio::SetMasterVolume(GlobalVolumeValue(value));
}

void SoundBackgroundTempo(double value) {
  if (SoundEngineStart()) audio::SetMasterTempo(TempoValue(value));
}

void SoundStep(int32_t speed) {
  if (speed < 1) speed = 1;
  audio::AdvanceStep(speed);
  if (!g_media.timer) return;
  g_media.elapsed += 1000.0 / speed;
  if (g_media.elapsed < g_media.interval) return;
  g_media.elapsed = std::fmod(g_media.elapsed, g_media.interval);
  // Rewound and played again.
  audio::Stop(g_media.clip);
  audio::Play(g_media.clip, g_media.path, false, false);
}

void SoundEngineReset() {
  for (size_t i = 0; i < g_samples.size(); ++i) SampleFree(int32_t(i));
  g_samples.clear();
  MediaStop();
  g_media = MediaPlayer{};
  audio::Close();
  g_started = false;
  g_muted = false;
}

}  // namespace zr
