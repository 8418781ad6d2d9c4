/*
 * Runs the engine samples behind the sounds. Samples live in a slot table indexed by sample id;
 * each slot holds a clip and a path of the audio library or, for the multimedia kind (3), a file
 * name played through the single media player. SoundEngineStart opens the engine on the first
 * allocation or global setting. If opening fails, every later call is muted and new samples become
 * multimedia. All state sits in one heap object that is never deleted, so SoundStep can keep
 * moving the audio and restart a looping media file each time its length has passed.
 */
#include "Sound_Engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Sound_Class.h"
#include "Sound_Media.h"
#include "code/Variable_Class.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "runner/Game_Tables.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

namespace audio = platform::audio;

namespace {

struct RSoundSample {
  // Freed slots stay in the vector, so the ids of other samples remain valid.
  bool in_use = false;
  int32_t kind = 0;
  int32_t clip = -1;
  // -1 when the sample has none; only kinds 0 to 2 get a path.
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

// The state lives to the end of the process: sounds in tables that are
// destroyed at exit still free their samples.
struct State {
  std::vector<RSoundSample> samples;
  bool started = false;
  bool muted = false;
  MediaPlayer media;
};
State& St() {
  static State* s = new State;
  return *s;
}

RSoundSample* Sample(int32_t id) {
  // Null for a negative id, an id past the table, or a freed slot. Every Sample call starts here,
  // so the -1 of an unloaded sound does nothing.
  if (id < 0 || size_t(id) >= St().samples.size() || !St().samples[size_t(id)].in_use) return nullptr;
  return &St().samples[size_t(id)];
}

void MediaStop() {
  // Frees only the clip; the path is kept for the next file.
  if (St().media.clip >= 0) audio::FreeClip(St().media.clip);
  St().media.clip = -1;
  St().media.file.clear();
  St().media.timer = false;
}

void MediaPlay(const std::string& file, bool loop) {
  // Names of 127 characters or more are refused with a message.
  if (file.size() >= 127) {
    platform::ShowMessage("Music file name too long for player.");
    return;
  }
  if (!FileExists(file)) return;
  // The previous file stops even if the new one then fails to load.
  MediaStop();
  CStream data;
  if (!data.LoadFromFile(file, nullptr, CSound::kMaxSoundFile)) return;
  St().media.file = file;
  St().media.clip = audio::LoadClip(std::span<const uint8_t>(data.Data(), data.Size()), false);
  if (St().media.path < 0) St().media.path = audio::CreatePath(false);
  audio::Play(St().media.clip, St().media.path, false, false);
  // The clip's length in milliseconds becomes the loop interval; a zero length leaves the timer
  // off, so that file plays once.
  St().media.interval = double(audio::ClipMilliseconds(St().media.clip));
  St().media.elapsed = 0;
  St().media.timer = loop && St().media.interval > 0;
}

}  // namespace

namespace {
std::string& SearchDirectory() {
  static auto* d = new std::string;
  return *d;
}
// The search folder is cleared at the Values reset stage.
const GameTable kSoundSearchTable("sound search directory", ResetStage::Values, [] { SearchDirectory().clear(); });
}  // namespace

void SoundSearchDirectory(std::string_view dir) {
  // "sounds\\" and "sounds" are the same folder.
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') && dir[dir.size() - 2] != ':') dir.remove_suffix(1);
  SearchDirectory() = std::string(dir);
}

const std::string& SoundSearchDirectory() { return SearchDirectory(); }

std::string SoundFilePath(std::string_view name) {
  std::string given = platform::ResolveGamePath(name);
  // A name that exists as given wins over the search folder, and with no folder set the translated
  // name is returned unchanged.
  if (SearchDirectory().empty() || FileExists(given)) return given;
  // Only a plain relative name is looked for in the search folder: nothing
  // given climbs out of it or names a place of its own.
  const std::string relative = SafeRelativeName(name);
  if (relative.empty()) return given;
  const std::string& dir = SearchDirectory();
  const char last = dir.back();
  const std::string there =
      platform::ResolveGamePath(dir + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + relative);
  return FileExists(there) ? there : given;
}

// Maps 1 to 0 and 0 to -9600; for example 0.5 gives 4800 - 9600 = -4800. The clamp keeps the
// product within int32 range.
int32_t VolumeAttenuation(double value) { return RoundToInt32(std::clamp(value, -1e6, 1e6) * 9600.0) - 9600; }
// For example 0.25 gives 2500 and -1 gives -10000.
int32_t PanValue(double value) { return RoundToInt32(std::clamp(value, -1e5, 1e5) * 10000.0); }
// 1 gives 1000 and 0 gives -10000, and the result is held to the range -10000..1000.
int32_t GlobalVolumeValue(double value) {
  return std::clamp(RoundToInt32(std::clamp(value, -1e5, 1e5) * 11000.0 - 10000.0), -10000, 1000);
}
// 1 gives 0 and 0 gives -10000.
int32_t ConeVolumeValue(double value) { return RoundToInt32(std::clamp(value, -1e5, 1e5) * 10000.0) - 10000; }
// NaN, the only value unequal to itself, gives 1; other values are held to the range 0.01..100.
double TempoValue(double value) { return value != value ? 1.0 : std::clamp(value, 0.01, 100.0); }

bool SoundEngineStart() {
  // Later calls report the first outcome without trying again.
  if (St().started) return !St().muted;
  St().started = true;
  if (!audio::Open()) {
    St().muted = true;
    platform::ShowMessage("No sound device detected. Sounds might not play.");
    return false;
  }
  // Sets the master volume to GlobalVolumeValue(1.0), which is 1000.
  audio::SetMasterVolume(GlobalVolumeValue(1.0));
  return true;
}

int32_t SampleAllocate(int32_t& kind) {
  // Without an engine, the caller's kind is changed to 3, so the sound falls back to a file.
  if (!SoundEngineStart()) kind = 3;
  size_t i = 0;
  while (i < St().samples.size() && St().samples[i].in_use) ++i;
  if (i == St().samples.size()) St().samples.emplace_back();
  RSoundSample& s = St().samples[i];
  // Resets whatever a freed slot left behind.
  s = RSoundSample{};
  s.in_use = true;
  s.kind = kind;
  // Only kinds 0 to 2 get a path, and kind 2 asks for a 3D one.
  if (kind == 0 || kind == 1 || kind == 2) s.path = audio::CreatePath(kind == 2);
  return int32_t(i);
}

void SampleFree(int32_t id) {
  RSoundSample* s = Sample(id);
  if (!s) return;
  // A multimedia sample stops the player only when its file is the one now playing.
  if (s->kind == 3 && !s->file.empty() && s->file == St().media.file) MediaStop();
  audio::FreeClip(s->clip);
  audio::FreePath(s->path);
  *s = RSoundSample{};
}

bool SampleLoadClip(int32_t id, std::span<const uint8_t> data) {
  RSoundSample* s = Sample(id);
  // False for a muted engine or a multimedia sample, which sends Restore to the file route.
  if (!s || St().muted || s->kind == 3) return false;
  s->clip = audio::LoadClip(data, s->kind == 2);
  return s->clip >= 0;
}

void SampleSetFile(int32_t id, const std::string& file) {
  if (RSoundSample* s = Sample(id)) s->file = file;
}

void SamplePlay(int32_t id, bool loop) {
  RSoundSample* s = Sample(id);
  if (!s || St().muted) return;
  if (s->kind == 3) {
    MediaPlay(s->file, loop);
  } else {
    // The last argument is true only for the background kind.
    audio::Play(s->clip, s->path, loop, s->kind == 1);
  }
}

void SampleStop(int32_t id) {
  RSoundSample* s = Sample(id);
  if (!s || St().muted) return;
  if (s->kind == 3) {
    if (!s->file.empty() && s->file == St().media.file) MediaStop();
  } else {
    audio::Stop(s->clip);
  }
}

void SampleStopAll() {
  // Returns early when muted or before the engine has started, so stopping never opens the device.
  if (St().muted || !St().started) return;
  audio::StopAll();
  MediaStop();
}

bool SampleIsPlaying(int32_t id) {
  const RSoundSample* s = Sample(id);
  if (!s || St().muted) return false;
  // A multimedia sample counts as playing only while its file is the player's current file.
  if (s->kind == 3) return !s->file.empty() && s->file == St().media.file && audio::IsPlaying(St().media.clip);
  return audio::IsPlaying(s->clip);
}

void SampleVolume(int32_t id, double value, int32_t fade_ms) {
  const RSoundSample* s = Sample(id);
  // Volume and pan apply only to the kinds that have a path.
  if (!s || St().muted || s->kind == 3) return;
  audio::SetPathVolume(s->path, VolumeAttenuation(value), std::max(fade_ms, 0));
}

void SamplePan(int32_t id, double value) {
  const RSoundSample* s = Sample(id);
  if (!s || St().muted || s->kind == 3) return;
  audio::SetPathPan(s->path, PanValue(value));
}

namespace {
// The 3D sample `id`, or null.
const RSoundSample* Spatial(int32_t id) {
  const RSoundSample* s = Sample(id);
  // Only the 3D kind qualifies, so the placement calls ignore other samples.
  return s && !St().muted && s->kind == 2 ? s : nullptr;
}
}  // namespace

void SampleEffects(int32_t id, int32_t bits) {
  const RSoundSample* s = Sample(id);
  if (s && !St().muted && s->kind != 3) audio::SetPathEffects(s->path, bits);
}

void SampleEffectParameters(int32_t id, int32_t effect, std::span<const double> values) {
  const RSoundSample* s = Sample(id);
  if (s && !St().muted && s->kind != 3) audio::SetPathEffectParameters(s->path, effect, values);
}

void SamplePosition(int32_t id, double x, double y, double z) {
  if (const RSoundSample* s = Spatial(id)) audio::SetPathPosition(s->path, x, y, z);
}

void SampleVelocity(int32_t id, double x, double y, double z) {
  if (const RSoundSample* s = Spatial(id)) audio::SetPathVelocity(s->path, x, y, z);
}

void SampleDistance(int32_t id, double min, double max) {
  if (const RSoundSample* s = Spatial(id)) audio::SetPathDistance(s->path, min, max);
}

void SampleCone(int32_t id, double x, double y, double z, double inside, double outside, double volume) {
  if (const RSoundSample* s = Spatial(id))
    audio::SetPathCone(s->path, x, y, z, inside, outside, ConeVolumeValue(volume));
}

void SoundGlobalVolume(double value) {
  if (SoundEngineStart()) audio::SetMasterVolume(GlobalVolumeValue(value));
}

void SoundBackgroundTempo(double value) {
  if (SoundEngineStart()) audio::SetMasterTempo(TempoValue(value));
}

void SoundStep(int32_t speed) {
  // Speeds below 1 are treated as 1, which keeps the division below defined.
  if (speed < 1) speed = 1;
  audio::AdvanceStep(speed);
  if (!St().media.timer) return;
  // At 30 steps a second, each step adds about 33.3 ms.
  St().media.elapsed += 1000.0 / speed;
  if (St().media.elapsed < St().media.interval) return;
  // Keeps the overshoot: with an interval of 1000 and an elapsed time of 1033.3, 33.3 carries into
  // the next round.
  St().media.elapsed = std::fmod(St().media.elapsed, St().media.interval);
  // Rewound and played again.
  audio::Stop(St().media.clip);
  audio::Play(St().media.clip, St().media.path, false, false);
}

void SoundEngineReset() {
  // Closes the media devices first, then frees every slot and stops the player before closing the
  // library; the next SoundEngineStart opens it again.
  MediaCloseAll();
  for (size_t i = 0; i < St().samples.size(); ++i) SampleFree(int32_t(i));
  St().samples.clear();
  MediaStop();
  // Also drops the player's path id, so MediaPlay creates a new one.
  St().media = MediaPlayer{};
  audio::Close();
  St().started = false;
  St().muted = false;
}

}  // namespace zr
