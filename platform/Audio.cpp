/*
 * Plays sound through OpenAL Soft. Sampled clips are decoded with libsndfile into one or two mono
 * 16-bit buffers; MIDI clips are kept as bytes and streamed through a single FluidSynth synth. A
 * path carries a volume fade, pan, 3D placement and an effect chain, and a voice joins one clip to
 * one path and owns the sources that play it. Time runs either in real time, with a ticker thread
 * calling Tick every 10 ms, or in step time, where Advance renders a loopback device in blocks and
 * sends the result to a WAV file, an SDL output or a tap. One recursive mutex guards all engine
 * state. Configure must run before Open, which reads its options, and Close undoes both.
 */
#include "Audio.h"

#include "MessageBox.h"
#include "Midi_File.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <SDL.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zr::platform::audio {

namespace {

// A clip decodes to at most this many frames (about 25 minutes at 44100 Hz);
// the rest of a longer file is cut.
constexpr int64_t kMaxFrames = int64_t(1) << 26;
// MIDI files larger than this are not taken.
constexpr size_t kMaxMidiBytes = size_t(16) << 20;
// Step time renders in blocks of this many frames; fades and streams move
// on between blocks, and a change of gain glides over one block.
constexpr int32_t kBlock = 128;
// A MIDI stream keeps this many buffers of this many frames queued.
constexpr int32_t kStreamFrames = 1024;
// Each MIDI side therefore holds 6 × 1024 = 6144 frames ahead of what is heard.
constexpr int kStreamBuffers = 6;
// The longest chain of effects a path can have.
constexpr int kMaxChain = 10;

// A slot in the engine's clip table; its index is the clip id, and `used` is false for a free
// slot. MIDI clips keep only midi_data, while sampled clips keep their buffers, channel count and
// frame count per channel.
struct Clip {
  bool used = false;
  bool midi = false;
  std::vector<uint8_t> midi_data;
  ALuint buffers[2] = {0, 0};  // left and right; one for mono data
  int channels = 0;
  int64_t frames = 0;
  // Overwritten by Decode with the file's own rate, which can differ from the output rate.
  int32_t rate = kRate;
};

// One effect of a path: its kind (a bit), the effect and the slot it is loaded into.
struct Effect {
  int32_t kind = 0;
  ALuint effect = 0;
  ALuint slot = 0;
};

// A slot in the engine's path table. Voices refer to it by index, so it must outlive every voice
// on it.
struct Path {
  bool used = false;
  std::vector<Effect> effects;  // in the order of the chain
  bool spatial = false;
  // The attenuation fades from `from` to `to` over [start, start + length)
  // frames of engine time.
  double from = 0, to = 0;
  // With length 0 no fade runs, and the attenuation is simply `to`.
  int64_t start = 0, length = 0;
  // Only two-source voices use these; a spatial single-source voice ignores pan.
  double left = 1, right = 1;  // pan gains
  // Spatial paths, in the engine's right-handed coordinates.
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float min_distance = 1, max_distance = 1e9f;
  float direction[3] = {0, 0, 0};
  // Cone angles in degrees. With both at 360 the cone covers every direction, so the outer gain
  // never applies.
  float inside = 360, outside = 360, outside_gain = 1;
};

// One play of a clip on a path. A spatial sampled play uses one source; every other play uses two,
// one per output side.
struct Voice {
  int32_t clip = -1;
  int32_t path = -1;
  ALuint sources[2] = {0, 0};
  int count = 0;  // sources in use
  // Starting a new primary play ends any other primary voice.
  bool primary = false;
  bool midi = false;
  bool draining = false;  // MIDI: the player is done, the queue runs out
  bool loop = false;      // MIDI: started again whenever it ends
  bool looping = false;   // MIDI: the player loops by itself
};

// All audio state. The mutex is recursive because public calls lock it and then call others that
// lock it again, as FreeClip does with Stop, Close with FreeClip, and AdvanceStep with Advance.
struct Engine {
  std::recursive_mutex mutex;
  OutputOptions options;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  std::vector<Clip> clips;
  std::vector<Path> paths;
  std::vector<Voice> voices;
  // In hundredths of a decibel, like every volume here; ApplyMaster subtracts 1000 from it.
  int32_t master = 0;
  double tempo = 1.0;
  ALint sends = 0;  // auxiliary sends per source
  // Step time.
  int64_t rendered = 0;
  int64_t carry = 0;  // 44100 × steps not yet turned into frames, in 1/speed units
  // Scratch buffers for one block, interleaved stereo: the float mix from the loopback device and
  // its 16-bit copy.
  std::vector<float> mix;
  std::vector<int16_t> out;
  Tap tap;
  SNDFILE* wav = nullptr;
  // 0 means no system output is open.
  SDL_AudioDeviceID sdl_out = 0;
  // Real time.
  std::chrono::steady_clock::time_point opened;
  std::thread ticker;
  std::atomic<bool> stop_ticker{false};
  // MIDI.
  fluid_settings_t* fluid_settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // Set while a start is in progress and cleared only on success, so after one failure StartSynth
  // gives up until Close resets it.
  bool synth_failed = false;
  fluid_player_t* player = nullptr;
  // Scratch buffers reused by every QueueStream call.
  std::vector<float> stream_left, stream_right;
  std::vector<int16_t> stream_pcm;
};

// Every function reaches the state through here. The engine is created on first use and never
// deleted, so the exit handler can still use it.
Engine& E() {
  static Engine* e = new Engine;  // lives to the end: the exit handler closes it
  return *e;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Engine time in frames. In loopback it is the rendered count; otherwise it is the time since
// Open, for example 0.5 s = 500000 µs, times kRate / 1000000 = kRate/2 frames.
int64_t Now() {
  Engine& e = E();
  if (e.loopback) return e.rendered;
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now() - e.opened).count() * kRate / 1000000;
}

// A sample of full scale 1.0 as 16 bits, clipped.
int16_t ToSample(float v) {
  // Scales full scale to 32768 steps and rounds, so 1.0 becomes 32768 and is clipped to 32767,
  // while -1.0 stays -32768.
  const float s = std::nearbyint(v * 32768.0f);
  // This test also catches NaN, since every comparison with NaN fails; NaN then maps to 0 through
  // `s != s`, and anything at or below -32768 maps to -32768.
  if (!(s > -32768.0f)) return s != s ? 0 : -32768;
  if (s > 32767.0f) return 32767;
  return int16_t(s);
}

// Hundredths of a decibel to amplitude: 0 → 1, -600 → about 0.5, -2000 → 0.1.
double Gain(double hundredths) { return std::pow(10.0, hundredths / 2000.0); }

// Linear fade in hundredths of a decibel. For example, from -1000 to 0 with start 100 and length
// 200 gives -500 at now = 200.
double PathAttenuation(const Path& p, int64_t now) {
  if (p.length <= 0 || now >= p.start + p.length) return p.to;
  if (now <= p.start) return p.from;
  return p.from + (p.to - p.from) * double(now - p.start) / double(p.length);
}

// A single source gets the plain gain. With two sources, each side also gets its pan gain.
void ApplyGain(const Voice& v, int64_t now) {
  Engine& e = E();
  const Path& p = e.paths[size_t(v.path)];
  const double g = Gain(PathAttenuation(p, now));
  if (v.count == 1) {
    alSourcef(v.sources[0], AL_GAIN, float(g));
  } else {
    alSourcef(v.sources[0], AL_GAIN, float(g * p.left));
    alSourcef(v.sources[1], AL_GAIN, float(g * p.right));
  }
}

// Only single-source spatial voices take a position; two-source voices keep the fixed relative
// positions set in Play.
void ApplyPlacement(const Voice& v) {
  const Path& p = E().paths[size_t(v.path)];
  if (!p.spatial || v.count != 1) return;
  const ALuint s = v.sources[0];
  alSourcefv(s, AL_POSITION, p.position);
  alSourcefv(s, AL_VELOCITY, p.velocity);
  alSourcef(s, AL_REFERENCE_DISTANCE, p.min_distance);
  alSourcef(s, AL_MAX_DISTANCE, p.max_distance);
  alSourcefv(s, AL_DIRECTION, p.direction);
  alSourcef(s, AL_CONE_INNER_ANGLE, p.inside);
  alSourcef(s, AL_CONE_OUTER_ANGLE, p.outside);
  alSourcef(s, AL_CONE_OUTER_GAIN, p.outside_gain);
}

// Connects a voice's sources to its path's effect slots, one send each.
void ApplySends(const Voice& v) {
  Engine& e = E();
  const Path& p = e.paths[size_t(v.path)];
  for (int i = 0; i < v.count; ++i)
    for (ALint send = 0; send < e.sends; ++send) {
      // A send beyond the chain gets the null slot, so a shorter chain also cuts any connection
      // left from a longer one.
      const ALint slot = size_t(send) < p.effects.size() ? ALint(p.effects[size_t(send)].slot) : AL_EFFECTSLOT_NULL;
      alSource3i(v.sources[i], AL_AUXILIARY_SEND_FILTER, slot, send, AL_FILTER_NULL);
    }
}

void ApplyMaster() {
  // 10 dB of headroom: the master volume of +1000 plays at unity.
  alListenerf(AL_GAIN, float(Gain(E().master - 1000)));
}

// --- MIDI ---------------------------------------------------------------------------

void Quiet(int, const char*, void*) {}

// Creates the synth once and keeps it. The FluidSynth log is silenced, and the player is timed by
// rendered samples, so its clock follows what the synth writes rather than the system clock.
bool StartSynth() {
  Engine& e = E();
  if (e.synth) return true;
  if (e.synth_failed) return false;
  e.synth_failed = true;
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, Quiet, nullptr);
  const std::string font = SoundFontPath();
  if (font.empty()) return false;
  e.fluid_settings = new_fluid_settings();
  if (!e.fluid_settings) return false;
  fluid_settings_setnum(e.fluid_settings, "synth.sample-rate", kRate);
  fluid_settings_setstr(e.fluid_settings, "player.timing-source", "sample");
  fluid_settings_setint(e.fluid_settings, "synth.lock-memory", 0);
  e.synth = new_fluid_synth(e.fluid_settings);
  // If the synth or the sound font fails, everything made so far is freed, and synth_failed stays
  // set.
  if (!e.synth || fluid_synth_sfload(e.synth, font.c_str(), 1) == FLUID_FAILED) {
    if (e.synth) delete_fluid_synth(e.synth);
    e.synth = nullptr;
    delete_fluid_settings(e.fluid_settings);
    e.fluid_settings = nullptr;
    return false;
  }
  e.synth_failed = false;
  return true;
}

// The system reset silences notes the old player left sounding, so a new player starts on a quiet
// synth.
void StopPlayer() {
  Engine& e = E();
  if (!e.player) return;
  fluid_player_stop(e.player);
  delete_fluid_player(e.player);
  e.player = nullptr;
  fluid_synth_system_reset(e.synth);
}

// A new player for a MIDI clip, playing it once.
bool StartPlayer(const Clip& c) {
  Engine& e = E();
  StopPlayer();
  e.player = new_fluid_player(e.synth);
  if (!e.player || fluid_player_add_mem(e.player, c.midi_data.data(), c.midi_data.size()) != FLUID_OK) {
    StopPlayer();
    return false;
  }
  fluid_player_set_loop(e.player, 1);
  // A new player takes the master tempo already set, so replacing the player keeps the tempo.
  fluid_player_set_tempo(e.player, FLUID_PLAYER_TEMPO_INTERNAL, e.tempo);
  fluid_player_play(e.player);
  return true;
}

// A looping voice's player loops by itself once it has read a file of some
// length (a file of none would have it start again and again at once);
// until then the voice starts it again each time it ends (see FeedStream).
void LoopWhenLong(Voice& v) {
  Engine& e = E();
  // Player total ticks of 0 means the file has no length yet, so self-looping would restart at
  // once; the voice keeps restarting the player itself instead.
  if (!v.loop || v.looping || !e.player || fluid_player_get_total_ticks(e.player) <= 0) return;
  fluid_player_set_loop(e.player, -1);
  v.looping = true;
}

// Renders one stream buffer of the synth into each of the voice's sources.
void QueueStream(Voice& v) {
  Engine& e = E();
  e.stream_left.assign(kStreamFrames, 0.0f);
  e.stream_right.assign(kStreamFrames, 0.0f);
  fluid_synth_write_float(e.synth, kStreamFrames, e.stream_left.data(), 0, 1, e.stream_right.data(), 0, 1);
  for (int side = 0; side < 2; ++side) {
    const std::vector<float>& src = side == 0 ? e.stream_left : e.stream_right;
    e.stream_pcm.resize(kStreamFrames);
    for (int i = 0; i < kStreamFrames; ++i) e.stream_pcm[size_t(i)] = ToSample(src[size_t(i)]);
    ALuint b = 0;
    ALint processed = 0;
    alGetSourcei(v.sources[side], AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0) {
      alSourceUnqueueBuffers(v.sources[side], 1, &b);
    } else {
      alGenBuffers(1, &b);
    }
    // The size is in bytes: 1024 frames × 2 bytes.
    alBufferData(b, AL_FORMAT_MONO16, e.stream_pcm.data(), ALsizei(kStreamFrames * 2), kRate);
    alSourceQueueBuffers(v.sources[side], 1, &b);
  }
}

// The state of a voice's first source (its sides play together).
ALint State(const Voice& v) {
  ALint state = 0;
  alGetSourcei(v.sources[0], AL_SOURCE_STATE, &state);
  return state;
}

// Keeps a MIDI voice's queue full; false when it has ended.
bool FeedStream(Voice& v) {
  Engine& e = E();
  const ALint state = State(v);
  ALint processed = 0, queued = 0;
  alGetSourcei(v.sources[0], AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(v.sources[0], AL_BUFFERS_QUEUED, &queued);
  // The voice also counts as done once StopPlayer has cleared the player.
  const bool done = !e.player || fluid_player_get_status(e.player) == FLUID_PLAYER_DONE;
  // A voice that loops by hand starts a new player. If that fails, it drains like a one-shot
  // voice.
  if (done && v.loop && !v.draining) {
    v.looping = false;
    if (!StartPlayer(e.clips[size_t(v.clip)])) v.draining = true;
  } else if (done) {
    v.draining = true;
  }
  LoopWhenLong(v);
  // While draining, the voice lives only as long as it plays unheard buffers. For example, with 6
  // queued and 6 processed it ends.
  if (v.draining) return state == AL_PLAYING && processed < queued;
  // One new buffer per played one keeps the queue at its length.
  for (ALint i = 0; i < processed; ++i) QueueStream(v);
  // A source that runs out of buffers stops; the refilled queue starts it again.
  if (state != AL_PLAYING) alSourcePlayv(2, v.sources);  // ran dry: on again
  return true;
}

// --- voices -----------------------------------------------------------------------

void DeleteSources(Voice& v) {
  // Stopping first marks every queued buffer processed, so all of them can be unqueued. Sampled
  // voices only detach the clip's buffers, which the clip still owns. count 0 makes a second call
  // do nothing.
  alSourceStopv(v.count, v.sources);
  for (int i = 0; i < v.count; ++i) {
    if (v.midi) {
      // The stream's buffers are its own: all processed once stopped.
      ALint queued = 0;
      alGetSourcei(v.sources[i], AL_BUFFERS_QUEUED, &queued);
      for (ALint k = 0; k < queued; ++k) {
        ALuint b = 0;
        alSourceUnqueueBuffers(v.sources[i], 1, &b);
        if (b) alDeleteBuffers(1, &b);
      }
    }
    alSourcei(v.sources[i], AL_BUFFER, 0);
  }
  alDeleteSources(v.count, v.sources);
  v.count = 0;
}

// A MIDI voice ends the single player with it. Erasing shifts later indices down, so callers walk
// the table backwards.
void EndVoice(size_t i) {
  Engine& e = E();
  Voice& v = e.voices[i];
  if (v.midi) StopPlayer();
  DeleteSources(v);
  e.voices.erase(e.voices.begin() + ptrdiff_t(i));
}

void EndVoicesIf(const std::function<bool(const Voice&)>& which) {
  Engine& e = E();
  // Backwards, so erasing index i leaves the indices still to visit unchanged.
  for (size_t i = e.voices.size(); i-- > 0;)
    if (which(e.voices[i])) EndVoice(i);
}

// Fades, streams, and the voices that ended.
void Tick() {
  Engine& e = E();
  const int64_t now = Now();
  for (size_t i = e.voices.size(); i-- > 0;) {
    Voice& v = e.voices[i];
    bool on = true;
    if (v.midi) {
      on = FeedStream(v);
    } else {
      const ALint state = State(v);
      // A paused or not-yet-started voice still counts as on, so Pause does not end it.
      on = state == AL_PLAYING || state == AL_INITIAL || state == AL_PAUSED;
    }
    if (!on) {
      EndVoice(i);
      continue;
    }
    const Path& p = e.paths[size_t(v.path)];
    // A fade is applied while it runs and for one block after it ends, so the final value lands
    // even if no tick falls exactly on the end. For example, start 0 with length 4410 keeps
    // applying until now = 4538.
    if (p.length > 0 && now <= p.start + p.length + kBlock) ApplyGain(v, now);
  }
}

// Runs only in real time. The sleep is outside the lock, so API calls get in between ticks.
void RunTicker() {
  Engine& e = E();
  while (!e.stop_ticker) {
    {
      Lock lock(e.mutex);
      if (e.context) Tick();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// --- effects ---------------------------------------------------------------------

void DeleteEffects(Path& p) {
  // The effect is detached from its slot before either is deleted.
  for (Effect& fx : p.effects) {
    alAuxiliaryEffectSloti(fx.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    alDeleteAuxiliaryEffectSlots(1, &fx.slot);
    alDeleteEffects(1, &fx.effect);
  }
  p.effects.clear();
}

// Non-finite input falls to `lo`.
float Clamp(double v, double lo, double hi) { return float(std::isfinite(v) ? std::clamp(v, lo, hi) : lo); }
// Decibels to amplitude, for example -6 → about 0.501 and 0 → 1. The input is limited to ±200 dB
// first, so pow stays finite.
float DbGain(double db, double lo, double hi) { return Clamp(std::pow(10.0, Clamp(db, -200, 200) / 20.0), lo, hi); }

// The default parameters of each kind, in the order SetPathEffectParameters takes them.
std::vector<double> DefaultParameters(int32_t kind) {
  switch (kind) {
    case kChorus: return {50, 10, 25, 1.1, 1, 16, 3};
    case kFlanger: return {50, 100, -50, 0.25, 1, 2, 2};
    case kEcho: return {50, 50, 500, 500, 0};
    case kGargle: return {20, 0};
    case kReverb: return {0, 0, 1000, 0.001};
    case kCompressor: return {0, 10, 200, -20, 3, 4};
    case kEqualizer: return {8000, 12, 0};
    default: return {};
  }
}

// Loads the parameters (as many as given, the rest at their defaults) into
// the effect and the effect into its slot.
void LoadParameters(Effect& fx, std::span<const double> given) {
  std::vector<double> v = DefaultParameters(fx.kind);
  // Given values overlay the defaults position by position; extra values are ignored.
  for (size_t i = 0; i < v.size() && i < given.size(); ++i) v[i] = given[i];
  const ALuint e = fx.effect;
  // Kinds that set no wet level leave the slot at full gain.
  float wet = 1;
  switch (fx.kind) {
    case kChorus:
    case kFlanger: {
      const bool chorus = fx.kind == kChorus;
      wet = Clamp(v[0] / 100, 0, 1);
      alEffecti(e, chorus ? AL_CHORUS_WAVEFORM : AL_FLANGER_WAVEFORM, v[4] >= 0.5 ? 0 : 1);  // sine 0, triangle 1
      // The phase index is turned into degrees around 2: 0 → -180, 2 → 0, and the default 3 → 90.
      alEffecti(e, chorus ? AL_CHORUS_PHASE : AL_FLANGER_PHASE, int(Clamp((std::round(v[6]) - 2) * 90, -180, 180)));
      alEffectf(e, chorus ? AL_CHORUS_RATE : AL_FLANGER_RATE, Clamp(v[3], 0, 10));
      // Percentages become fractions: depth 0..1 and feedback -1..1.
      alEffectf(e, chorus ? AL_CHORUS_DEPTH : AL_FLANGER_DEPTH, Clamp(v[1] / 100, 0, 1));
      alEffectf(e, chorus ? AL_CHORUS_FEEDBACK : AL_FLANGER_FEEDBACK, Clamp(v[2] / 100, -1, 1));
      // Milliseconds to seconds, so the chorus default of 16 becomes 0.016, limited to the
      // library's maximum delay.
      alEffectf(e, chorus ? AL_CHORUS_DELAY : AL_FLANGER_DELAY,
                Clamp(v[5] / 1000, 0, chorus ? AL_CHORUS_MAX_DELAY : AL_FLANGER_MAX_DELAY));
      break;
    }
    case kEcho: {
      wet = Clamp(v[0] / 100, 0, 1);
      // Each side's delay is held to 1..2000 ms and turned into seconds. The shorter one becomes
      // the base delay and the difference the left-right delay, so 100 and 300 give 0.1 and 0.2,
      // each then limited by the library's maximum.
      const double left = Clamp(v[2], 1, 2000) / 1000, right = Clamp(v[3], 1, 2000) / 1000;
      alEffectf(e, AL_ECHO_DELAY, Clamp(std::min(left, right), 0, AL_ECHO_MAX_DELAY));
      alEffectf(e, AL_ECHO_LRDELAY, Clamp(std::abs(right - left), 0, AL_ECHO_MAX_LRDELAY));
      alEffectf(e, AL_ECHO_FEEDBACK, Clamp(v[1] / 100, 0, AL_ECHO_MAX_FEEDBACK));
      alEffectf(e, AL_ECHO_SPREAD, v[4] >= 0.5 ? -1.0f : 0.0f);
      break;
    }
    case kGargle:
      alEffectf(e, AL_RING_MODULATOR_FREQUENCY, Clamp(v[0], 1, 1000));
      alEffecti(e, AL_RING_MODULATOR_WAVEFORM, v[1] >= 0.5 ? AL_RING_MODULATOR_SQUARE : AL_RING_MODULATOR_SINUSOID);
      break;
    case kReverb:
      // Two decibel values, each limited to -96..0, are summed and turned into one gain; the
      // defaults 0 + 0 give 1.
      alEffectf(e, AL_REVERB_GAIN, DbGain(Clamp(v[0], -96, 0) + Clamp(v[1], -96, 0), 0, 1));
      // Milliseconds to seconds: the default 1000 gives 1 s.
      alEffectf(e, AL_REVERB_DECAY_TIME, Clamp(v[2] / 1000, AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME));
      // Below 0.5 the library's own filters fail their checks.
      alEffectf(e, AL_REVERB_DECAY_HFRATIO, Clamp(v[3], 0.5, AL_REVERB_MAX_DECAY_HFRATIO));
      break;
    case kCompressor:
      // The engine's compressor only switches on and off; its gain sets the slot's.
      alEffecti(e, AL_COMPRESSOR_ONOFF, 1);
      // The default of 0 dB gives a full slot gain of 1.
      wet = DbGain(v[0], 0, 1);
      break;
    case kEqualizer:
      alEffectf(e, AL_EQUALIZER_MID1_CENTER, Clamp(v[0], AL_EQUALIZER_MIN_MID1_CENTER, AL_EQUALIZER_MAX_MID1_CENTER));
      // Divided by 12, so the default 12 gives a width of 1.
      alEffectf(e, AL_EQUALIZER_MID1_WIDTH, Clamp(v[1] / 12, AL_EQUALIZER_MIN_MID1_WIDTH, AL_EQUALIZER_MAX_MID1_WIDTH));
      alEffectf(e, AL_EQUALIZER_MID1_GAIN, DbGain(v[2], AL_EQUALIZER_MIN_MID1_GAIN, AL_EQUALIZER_MAX_MID1_GAIN));
      break;
    default: break;
  }
  // Attaching comes last: a slot takes the effect's settings as they are when attached, so this
  // re-attach is what makes new parameters heard.
  alAuxiliaryEffectSlotf(fx.slot, AL_EFFECTSLOT_GAIN, wet);
  alAuxiliaryEffectSloti(fx.slot, AL_EFFECTSLOT_EFFECT, ALint(e));
}

ALint EffectType(int32_t kind) {
  switch (kind) {
    case kChorus: return AL_EFFECT_CHORUS;
    case kEcho: return AL_EFFECT_ECHO;
    case kFlanger: return AL_EFFECT_FLANGER;
    case kGargle: return AL_EFFECT_RING_MODULATOR;
    case kReverb: return AL_EFFECT_REVERB;
    case kCompressor: return AL_EFFECT_COMPRESSOR;
    case kEqualizer: return AL_EFFECT_EQUALIZER;
    case kDistortion: return AL_EFFECT_DISTORTION;
    case kEnvironmentalReverb: return AL_EFFECT_EAXREVERB;
    // Any kind not listed here makes a null effect.
    default: return AL_EFFECT_NULL;
  }
}

// --- output -----------------------------------------------------------------------

void Deliver(std::span<const int16_t> pcm) {
  Engine& e = E();
  // The data is interleaved stereo, so frames = samples / 2.
  if (e.wav) sf_writef_short(e.wav, pcm.data(), sf_count_t(pcm.size() / 2));
  if (e.sdl_out) {
    // More than a second behind: the output starts afresh rather than lag.
    if (SDL_GetQueuedAudioSize(e.sdl_out) > uint32_t(kRate * 4)) SDL_ClearQueuedAudio(e.sdl_out);
    SDL_QueueAudio(e.sdl_out, pcm.data(), uint32_t(pcm.size() * sizeof(int16_t)));
  }
  if (e.tap) e.tap(pcm);
}

// Requests 16-bit stereo at kRate and allows no changes, so SDL converts to whatever the device
// uses. Unpausing starts playback of what Deliver queues.
void OpenSystemOutput() {
  Engine& e = E();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  e.sdl_out = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (e.sdl_out) SDL_PauseAudioDevice(e.sdl_out, 0);
}

void CloseAtExit() { Close(); }

// Step time is used when the options ask for it or when running headless.
bool StepTime() { return E().options.step_time || Headless(); }

}  // namespace

// The environment variable comes first if it is set and not empty. Otherwise the first readable
// candidate is used, and an empty result makes StartSynth fail.
std::string SoundFontPath() {
  if (const char* env = std::getenv("ZANDREL_SOUNDFONT"); env && *env) return env;
  for (const char* p : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                        "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2"}) {
    if (FILE* f = std::fopen(p, "rb")) {
      std::fclose(f);
      return p;
    }
  }
  return {};
}

// Any earlier WAV file is closed and a new one opened when a name is given. It returns false only
// when that file fails to open.
bool Configure(const OutputOptions& options) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (e.wav) {
    sf_close(e.wav);
    e.wav = nullptr;
  }
  e.options = options;
  if (!options.wav_file.empty()) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    e.wav = sf_open(options.wav_file.c_str(), SFM_WRITE, &info);
    // The header stays right even when the run is cut short.
    if (e.wav) sf_command(e.wav, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    if (!e.wav) return false;
    static bool registered = false;
    // Registers the exit handler once, so Close runs at exit and finishes the file.
    if (!registered) std::atexit(&CloseAtExit);
    registered = true;
  }
  return true;
}

// Does nothing if already open. Step time is decided here, once per open, and picks a loopback
// device that Advance renders from, or a normal device driven by the ticker thread.
bool Open() {
  Engine& e = E();
  Lock lock(e.mutex);
  if (e.context) return true;
  if (e.options.no_device) return false;
  e.loopback = StepTime();
  const ALCint no = ALC_FALSE;
  if (e.loopback) {
    e.device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!e.device) return false;
    // clang-format off
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, no, ALC_OUTPUT_LIMITER_SOFT, no,
                            ALC_MONO_SOURCES, 255, ALC_MAX_AUXILIARY_SENDS, kMaxChain, 0};
    // clang-format on
    e.context = alcCreateContext(e.device, attrs);
  } else {
    e.device = alcOpenDevice(nullptr);
    if (!e.device) return false;
    // clang-format off
    const ALCint attrs[] = {ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, no, ALC_OUTPUT_LIMITER_SOFT, no,
                            ALC_MONO_SOURCES, 255, ALC_MAX_AUXILIARY_SENDS, kMaxChain, 0};
    // clang-format on
    e.context = alcCreateContext(e.device, attrs);
  }
  // On failure both device and context are undone, so a later Open starts clean.
  if (!e.context || !alcMakeContextCurrent(e.context)) {
    if (e.context) alcDestroyContext(e.context);
    alcCloseDevice(e.device);
    e.context = nullptr;
    e.device = nullptr;
    return false;
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  e.sends = 0;
  // Without EFX, sends stays 0, and SetPathEffects then creates no effects.
  if (alcIsExtensionPresent(e.device, "ALC_EXT_EFX")) alcGetIntegerv(e.device, ALC_MAX_AUXILIARY_SENDS, 1, &e.sends);
  static bool registered = false;
  if (!registered) std::atexit(&CloseAtExit);
  registered = true;
  ApplyMaster();
  e.opened = std::chrono::steady_clock::now();
  if (e.loopback) {
    if (e.options.also_play) OpenSystemOutput();
  } else {
    e.stop_ticker = false;
    // The ticker runs only in real time; in step time Advance calls Tick itself.
    e.ticker = std::thread(RunTicker);
  }
  return true;
}

void Close() {
  Engine& e = E();
  // The ticker is joined before locking, because it takes the same lock each round and joining
  // while holding it would never return.
  if (e.ticker.joinable()) {
    e.stop_ticker = true;
    e.ticker.join();
  }
  Lock lock(e.mutex);
  if (e.context) {
    // Voices end before clips and paths are freed, since their sources use clip buffers and effect
    // slots.
    EndVoicesIf([](const Voice&) { return true; });
    for (size_t i = 0; i < e.clips.size(); ++i)
      if (e.clips[i].used) FreeClip(int32_t(i));
    e.clips.clear();
    for (Path& p : e.paths) DeleteEffects(p);
    e.paths.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(e.context);
    alcCloseDevice(e.device);
    e.context = nullptr;
    e.device = nullptr;
  }
  if (e.synth) {
    StopPlayer();
    delete_fluid_synth(e.synth);
    delete_fluid_settings(e.fluid_settings);
    e.synth = nullptr;
    e.fluid_settings = nullptr;
  }
  e.synth_failed = false;
  if (e.sdl_out) {
    SDL_CloseAudioDevice(e.sdl_out);
    e.sdl_out = 0;
  }
  if (e.wav) {
    sf_close(e.wav);
    e.wav = nullptr;
  }
  // Options and the tap are kept; the master volume, tempo and step clock start over.
  e.master = 0;
  e.tempo = 1.0;
  e.rendered = 0;
  e.carry = 0;
}

// Moves step time forward by the given frames. Only audio that is mixed, and that someone can hear
// or that needs mixing, is rendered.
void Advance(int64_t frames) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!StepTime()) return;
  const bool open = e.context && e.loopback;
  const bool heard = e.wav || e.sdl_out || e.tap;
  // Silence needs no mixing: nothing plays and no effect has a tail left.
  auto busy = [&e] {
    return !e.voices.empty() ||
           std::any_of(e.paths.begin(), e.paths.end(), [](const Path& p) { return !p.effects.empty(); });
  };
  // With no output and nothing to mix, time only moves forward.
  if (!heard && (!open || !busy())) {
    e.rendered += frames;
    return;
  }
  while (frames > 0) {
    // Blocks of at most kBlock frames, so fades and MIDI streams are updated between blocks.
    const int32_t n = int32_t(std::min<int64_t>(frames, kBlock));
    e.out.assign(size_t(n) * 2, 0);
    if (open) {
      Tick();
      // Checked again after Tick, which may have ended the last voice. An idle block stays zero
      // and is delivered as silence.
      if (busy()) {
        e.mix.resize(size_t(n) * 2);
        alcRenderSamplesSOFT(e.device, e.mix.data(), n);
        for (size_t i = 0; i < e.out.size(); ++i) e.out[i] = ToSample(e.mix[i]);
      }
    }
    e.rendered += n;
    frames -= n;
    if (heard) Deliver(e.out);
  }
}

// One step is 1/speed of a second. The remainder is carried so that steps add up exactly. For
// example, at a rate of 44100 and speed 13 the first step gives 3392 frames with 4 carried, and
// the next gives 3392 with 8 carried.
void AdvanceStep(int32_t speed) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (speed < 1) speed = 1;
  e.carry += kRate;
  const int64_t frames = e.carry / speed;
  e.carry %= speed;
  Advance(frames);
}

void SetTap(Tap tap) {
  Engine& e = E();
  Lock lock(e.mutex);
  e.tap = std::move(tap);
}

// --- clips ---------------------------------------------------------------------------

namespace {

// A read-only in-memory file for libsndfile's virtual I/O; pos stays within 0..size.
struct Memory {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t MemLength(void* u) { return static_cast<Memory*>(u)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* u) {
  Memory& m = *static_cast<Memory*>(u);
  sf_count_t p = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m.pos + offset : m.size + offset;
  // Seeks outside the data fail and leave pos as it was.
  if (p < 0 || p > m.size) return -1;
  m.pos = p;
  return p;
}
sf_count_t MemRead(void* dst, sf_count_t n, void* u) {
  Memory& m = *static_cast<Memory*>(u);
  // Reads stop at the end of the data and never go below 0.
  n = std::max<sf_count_t>(0, std::min(n, m.size - m.pos));
  std::memcpy(dst, m.data + m.pos, size_t(n));
  m.pos += n;
  return n;
}
// Reports nothing written, so the memory is never changed.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* u) { return static_cast<Memory*>(u)->pos; }

// The standard MIDI file inside a RIFF MIDI file (its "data" chunk); the
// data as it is otherwise.
std::span<const uint8_t> Unwrapped(std::span<const uint8_t> d) {
  if (d.size() < 20 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "RMID", 4) != 0) return d;
  size_t at = 12;
  while (at + 8 <= d.size()) {
    const uint32_t size =
        uint32_t(d[at + 4]) | uint32_t(d[at + 5]) << 8 | uint32_t(d[at + 6]) << 16 | uint32_t(d[at + 7]) << 24;
    // The data chunk is cut to the bytes actually present.
    if (std::memcmp(d.data() + at, "data", 4) == 0) return d.subspan(at + 8, std::min<size_t>(size, d.size() - at - 8));
    at += 8 + size_t(size) + (size & 1);
  }
  return d;
}

bool IsMidi(std::span<const uint8_t> d) {
  // Checks for "MThd" followed by a big-endian header length of at least 6. Fourteen bytes is the
  // 8-byte chunk head plus 6.
  return d.size() >= 14 && std::memcmp(d.data(), "MThd", 4) == 0 && d[4] == 0 && d[5] == 0 && d[6] == 0 && d[7] >= 6;
}

// Decodes a sound file into one channel per side (mono: one channel).
bool Decode(std::span<const uint8_t> data, bool mono, std::vector<int16_t>& left, std::vector<int16_t>& right,
            int32_t& rate) {
  Memory mem{data.data(), sf_count_t(data.size()), 0};
  SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!f) return false;
  const int ch = info.channels;
  // Channel counts and rates outside these limits are refused.
  if (ch < 1 || ch > 64 || info.samplerate < 1 || info.samplerate > 768000) {
    sf_close(f);
    return false;
  }
  rate = info.samplerate;
  std::vector<float> block(size_t(4096) * size_t(ch));
  // Stereo keeps only the first two channels. Otherwise every channel is averaged into one, which
  // is also how `mono` folds stereo down.
  const bool two = ch >= 2 && !mono;
  int64_t total = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(f, block.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got && total < kMaxFrames; ++i, ++total) {
      const float* fr = &block[size_t(i) * size_t(ch)];
      if (two) {
        left.push_back(ToSample(fr[0]));
        right.push_back(ToSample(fr[1]));
      } else {
        float sum = 0;
        for (int c = 0; c < ch; ++c) sum += fr[c];
        left.push_back(ToSample(sum / float(ch)));
      }
    }
    if (total >= kMaxFrames) break;
  }
  sf_close(f);
  // An empty file gives one silent frame, so buffers are never empty and frames is at least 1.
  if (left.empty()) {
    left.push_back(0);
    if (two) right.push_back(0);
  }
  return true;
}

// The error state is cleared first, so only errors from this buffer count. It returns 0 on failure
// and frees any buffer made.
ALuint MakeBuffer(const std::vector<int16_t>& pcm, int32_t rate) {
  ALuint b = 0;
  alGetError();
  alGenBuffers(1, &b);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(b, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b);
    return 0;
  }
  return b;
}

// Reuses the first free slot, or else appends one, so existing ids never change.
int32_t NewSlot(auto& table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].used) return int32_t(i);
  table.emplace_back();
  return int32_t(table.size() - 1);
}

bool ValidClip(int32_t c) { return c >= 0 && size_t(c) < E().clips.size() && E().clips[size_t(c)].used; }
bool ValidPath(int32_t p) { return p >= 0 && size_t(p) < E().paths.size() && E().paths[size_t(p)].used; }

}  // namespace

// Needs an open engine and returns -1 on any failure. Data that unwraps to a MIDI header is kept
// as MIDI and checked to be whole and small enough; anything else is decoded.
int32_t LoadClip(std::span<const uint8_t> data, bool mono) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!e.context) return -1;
  Clip c;
  c.used = true;
  if (IsMidi(Unwrapped(data))) {
    data = Unwrapped(data);
    if (data.size() > kMaxMidiBytes || !MidiFileIsWhole(data) || !StartSynth()) return -1;
    c.midi = true;
    c.midi_data.assign(data.begin(), data.end());
  } else {
    std::vector<int16_t> left, right;
    if (!Decode(data, mono, left, right, c.rate)) return -1;
    // Decode fills `right` only for two-channel output.
    c.channels = right.empty() ? 1 : 2;
    c.frames = int64_t(left.size());
    c.buffers[0] = MakeBuffer(left, c.rate);
    if (!c.buffers[0]) return -1;
    if (c.channels == 2) {
      c.buffers[1] = MakeBuffer(right, c.rate);
      if (!c.buffers[1]) {
        alDeleteBuffers(1, &c.buffers[0]);
        return -1;
      }
    }
  }
  const int32_t id = NewSlot(e.clips);
  e.clips[size_t(id)] = std::move(c);
  return id;
}

void FreeClip(int32_t clip) {
  Engine& e = E();
  Lock lock(e.mutex);
  // Voices stop first, so no source still holds the buffers being deleted.
  if (!ValidClip(clip)) return;
  Stop(clip);
  Clip& c = e.clips[size_t(clip)];
  for (ALuint& b : c.buffers)
    if (b) alDeleteBuffers(1, &b);
  // The slot becomes free and its id may be reused.
  c = Clip{};
}

int64_t ClipMilliseconds(int32_t clip) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidClip(clip)) return 0;
  const Clip& c = e.clips[size_t(clip)];
  // For example, 22050 frames at 44100 gives 500. MIDI clips have no known length and report 0.
  return c.midi ? 0 : c.frames * 1000 / c.rate;
}

int32_t CreatePath(bool spatial) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!e.context) return -1;
  const int32_t id = NewSlot(e.paths);
  e.paths[size_t(id)] = Path{};
  e.paths[size_t(id)].used = true;
  e.paths[size_t(id)].spatial = spatial;
  return id;
}

// Voices on the path end first, since they index into it and use its effect slots.
void FreePath(int32_t path) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidPath(path)) return;
  EndVoicesIf([path](const Voice& v) { return v.path == path; });
  DeleteEffects(e.paths[size_t(path)]);
  e.paths[size_t(path)] = Path{};
}

void Play(int32_t clip, int32_t path, bool loop, bool primary, int64_t from_ms) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidClip(clip) || !ValidPath(path)) return;
  const Clip& c = e.clips[size_t(clip)];
  const Path& p = e.paths[size_t(path)];
  // A MIDI play also ends the MIDI voice that sounds, because there is only one synth and one
  // player.
  if (primary) EndVoicesIf([](const Voice& v) { return v.primary; });
  // One synth: a MIDI play replaces the MIDI play that sounds.
  if (c.midi) EndVoicesIf([](const Voice& v) { return v.midi; });
  Voice v;
  v.clip = clip;
  v.path = path;
  v.primary = primary;
  v.midi = c.midi;
  v.count = p.spatial && !c.midi ? 1 : 2;
  alGetError();
  alGenSources(v.count, v.sources);
  // Checks the error only for source creation; the voice is not recorded if this fails.
  if (alGetError() != AL_NO_ERROR) return;  // no source left: the play is dropped
  for (int i = 0; i < v.count; ++i) {
    const ALuint s = v.sources[i];
    if (v.count == 2) {
      // Each side of the output has a source of its own, placed hard to that side.
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      // Relative positions at -1 and +1 with no rolloff put each side fully in its channel, with
      // no distance loss.
      alSource3f(s, AL_POSITION, i == 0 ? -1.0f : 1.0f, 0.0f, 0.0f);
      alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    }
    if (!c.midi) {
      // A stereo clip gives each side its own buffer; a mono clip feeds both sides the same
      // buffer.
      alSourcei(s, AL_BUFFER, ALint(c.buffers[c.channels == 2 ? i : 0]));
      alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
  }
  if (c.midi) {
    v.loop = loop;
    if (!StartPlayer(c)) {
      alDeleteSources(v.count, v.sources);
      return;
    }
    // Fills the queue before playing so the first buffers are ready at once.
    for (int i = 0; i < kStreamBuffers; ++i) QueueStream(v);
    LoopWhenLong(v);
  }
  if (!c.midi && from_ms > 0) {
    // Milliseconds to a frame, kept inside the clip: 1500 ms at 44100 gives 66150, capped at
    // frames - 1. MIDI plays ignore from_ms.
    const int64_t frame = std::min(from_ms * c.rate / 1000, std::max<int64_t>(c.frames - 1, 0));
    for (int i = 0; i < v.count; ++i) alSourcei(v.sources[i], AL_SAMPLE_OFFSET, ALint(frame));
  }
  // Gain and placement are set before play starts, so the first samples are already right.
  ApplyGain(v, Now());
  ApplyPlacement(v);
  if (!p.effects.empty()) ApplySends(v);
  alSourcePlayv(v.count, v.sources);
  // Recorded only after play has started.
  e.voices.push_back(v);
}

void Stop(int32_t clip) {
  Engine& e = E();
  Lock lock(e.mutex);
  EndVoicesIf([clip](const Voice& v) { return v.clip == clip; });
}

void StopAll() {
  Engine& e = E();
  Lock lock(e.mutex);
  EndVoicesIf([](const Voice&) { return true; });
}

// Skips MIDI voices. Resuming touches only paused voices, so a stopped voice is not started again.
void Pause(int32_t clip, bool paused) {
  Engine& e = E();
  Lock lock(e.mutex);
  for (Voice& v : e.voices) {
    if (v.clip != clip || v.midi) continue;
    if (paused)
      alSourcePausev(v.count, v.sources);
    else if (State(v) == AL_PAUSED)
      alSourcePlayv(v.count, v.sources);
  }
}

bool IsPaused(int32_t clip) {
  Engine& e = E();
  Lock lock(e.mutex);
  for (const Voice& v : e.voices) {
    if (v.clip == clip && !v.midi && State(v) == AL_PAUSED) return true;
  }
  return false;
}

// Reads the left source of the first sampled voice for the clip; returns -1 if none plays.
int64_t PositionMilliseconds(int32_t clip) {
  Engine& e = E();
  Lock lock(e.mutex);
  for (const Voice& v : e.voices) {
    if (v.clip != clip || v.midi) continue;
    ALint offset = 0;
    alGetSourcei(v.sources[0], AL_SAMPLE_OFFSET, &offset);
    return int64_t(offset) * 1000 / e.clips[size_t(clip)].rate;
  }
  return -1;
}

bool IsPlaying(int32_t clip) {
  Engine& e = E();
  Lock lock(e.mutex);
  for (const Voice& v : e.voices) {
    if (v.clip != clip) continue;
    // A MIDI voice counts as playing for as long as it is in the table.
    if (v.midi) return true;
    const ALint state = State(v);
    if (state == AL_PLAYING || state == AL_INITIAL) return true;
  }
  return false;
}

void SetPathVolume(int32_t path, int32_t attenuation, int32_t fade_ms) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidPath(path)) return;
  Path& p = e.paths[size_t(path)];
  const int64_t now = Now();
  // The new fade starts from the current level, so changing a fade midway does not jump.
  p.from = PathAttenuation(p, now);
  p.to = attenuation;
  p.start = now;
  // For example, 500 ms becomes kRate/2 frames; 0 or less applies the new level at once.
  p.length = fade_ms > 0 ? int64_t(fade_ms) * kRate / 1000 : 0;
  for (const Voice& v : e.voices)
    if (v.path == path) ApplyGain(v, now);
}

void SetPathPan(int32_t path, int32_t pan) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidPath(path)) return;
  Path& p = e.paths[size_t(path)];
  // Positive pan lowers the left side, negative the right. For example, pan 600 gives left about
  // 0.5 and right 1.
  p.left = pan > 0 ? Gain(-pan) : 1.0;
  p.right = pan < 0 ? Gain(pan) : 1.0;
  for (const Voice& v : e.voices)
    if (v.path == path) ApplyGain(v, Now());
}

namespace {
// Changes a spatial path's placement and applies it to what plays on it.
template <class F>
void Place(int32_t path, F&& change) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidPath(path) || !e.paths[size_t(path)].spatial) return;
  change(e.paths[size_t(path)]);
  for (const Voice& v : e.voices)
    if (v.path == path) ApplyPlacement(v);
}
// Left-handed to right-handed: z turns round.
void ToEngine(float (&out)[3], double x, double y, double z) {
  out[0] = float(x);
  out[1] = float(y);
  out[2] = float(-z);
}
float Finite(double v, float fallback) { return std::isfinite(v) ? float(v) : fallback; }
}  // namespace

// Rebuilds the whole chain from the bits in the fixed order of kChain. It stops at the device's
// send count, or at the first effect or slot that cannot be made, and then reconnects every voice
// on the path.
void SetPathEffects(int32_t path, int32_t bits) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidPath(path)) return;
  Path& p = e.paths[size_t(path)];
  DeleteEffects(p);
  static constexpr int32_t kChain[kMaxChain] = {kChorus, kEcho,       kFlanger,   kGargle,     kEqualizer,
                                                kReverb, kCompressor, kEqualizer, kDistortion, kEnvironmentalReverb};
  for (int32_t kind : kChain) {
    if (!(bits & kind) || ALint(p.effects.size()) >= e.sends) continue;
    Effect fx;
    fx.kind = kind;
    alGetError();
    alGenEffects(1, &fx.effect);
    if (alGetError() != AL_NO_ERROR) break;
    alGenAuxiliaryEffectSlots(1, &fx.slot);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteEffects(1, &fx.effect);
      break;  // no slot left: the rest of the chain is left out
    }
    alEffecti(fx.effect, AL_EFFECT_TYPE, EffectType(kind));
    // Every new effect starts with its default parameters.
    LoadParameters(fx, {});
    p.effects.push_back(fx);
  }
  for (const Voice& v : e.voices)
    if (v.path == path) ApplySends(v);
}

// Updates the first effect of that kind on the path; if there is none, nothing changes.
void SetPathEffectParameters(int32_t path, int32_t effect, std::span<const double> values) {
  Engine& e = E();
  Lock lock(e.mutex);
  if (!ValidPath(path)) return;
  for (Effect& fx : e.paths[size_t(path)].effects)
    if (fx.kind == effect) {
      LoadParameters(fx, values);
      return;
    }
}

void SetPathPosition(int32_t path, double x, double y, double z) {
  Place(path, [&](Path& p) { ToEngine(p.position, x, y, z); });
}

void SetPathVelocity(int32_t path, double x, double y, double z) {
  Place(path, [&](Path& p) { ToEngine(p.velocity, x, y, z); });
}

void SetPathDistance(int32_t path, double min, double max) {
  Place(path, [&](Path& p) {
    // A non-finite minimum becomes 1 and a negative one 0; the maximum is never below the minimum.
    p.min_distance = std::max(Finite(min, 1), 0.0f);
    p.max_distance = std::max(Finite(max, 1e9f), p.min_distance);
  });
}

void SetPathCone(int32_t path, double x, double y, double z, double inside, double outside, int32_t outside_volume) {
  Place(path, [&](Path& p) {
    ToEngine(p.direction, x, y, z);
    // The inner angle is held to 0..360 and the outer angle to inner..360. The outer volume is
    // held to -10000..0 hundredths, so -10000 gives a gain of 10^-5.
    p.inside = std::clamp(Finite(inside, 360), 0.0f, 360.0f);
    p.outside = std::clamp(Finite(outside, 360), p.inside, 360.0f);
    p.outside_gain = float(Gain(std::clamp(outside_volume, -10000, 0)));
  });
}

void SetMasterVolume(int32_t hundredths) {
  Engine& e = E();
  Lock lock(e.mutex);
  // The value is kept even while closed, and Open applies it.
  e.master = hundredths;
  if (e.context) ApplyMaster();
}

void SetMasterTempo(double factor) {
  Engine& e = E();
  Lock lock(e.mutex);
  e.tempo = factor;
  // Only the current player is changed here; StartPlayer passes the stored tempo to later players.
  if (e.player) fluid_player_set_tempo(e.player, FLUID_PLAYER_TEMPO_INTERNAL, factor);
}

}  // namespace zr::platform::audio
