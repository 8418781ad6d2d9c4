// The audio engine over OpenAL Soft: clips decoded once from sound files
// (libsndfile) or kept as MIDI (rendered by FluidSynth into a stream), paths
// that carry a volume with its fade and a pan, and the plays of clips on
// paths. Background music plays as the primary clip: one at a time.
//
// The mix goes to the system's output in real time, or (step time) is
// rendered through a loopback device exactly as far as the runner's steps
// advance it, so a run sounds the same each time it is made. Either way it
// may also be written to a WAV file: 16-bit PCM, stereo, 44100 Hz; mixed
// samples beyond full scale are clipped.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zr::platform::audio {

inline constexpr int32_t kRate = 44100;

struct OutputOptions {
  // Rendered by Advance in step time instead of by a device in real time
  // (always so in headless mode).
  bool step_time = false;
  // In step time, also play what is rendered on the system's output.
  bool also_play = false;
  // Write the output here ("" for nowhere).
  std::string wav_file;
  // As if no sound device could be opened (tests).
  bool no_device = false;
};
// Set before the engine opens; opens the output file at once (false when
// it cannot be written).
bool Configure(const OutputOptions& options);

// Opens the device and its context; false when there is none.
bool Open();
// Stops everything, closes the device and finishes the output file.
void Close();

// Step time: renders that many frames (silence while the engine is not
// open), or 1/speed seconds of them (speed corrected to at least 1; the
// rest of a frame carries over to the next step). Nothing in real time.
void Advance(int64_t frames);
void AdvanceStep(int32_t speed);
// Shown every block of rendered frames, interleaved left/right (tests).
using Tap = std::function<void(std::span<const int16_t> interleaved)>;
void SetTap(Tap tap);

// A clip from a sound file's bytes: WAV, OGG, FLAC, MP3 ... or a standard
// MIDI file. `mono`: mixed to one channel (for 3D placement). -1 when the
// data is not a sound or no soundfont is found for MIDI.
int32_t LoadClip(std::span<const uint8_t> data, bool mono);
// Stops the clip's plays, then frees it.
void FreeClip(int32_t clip);
// Length in milliseconds (MIDI: 0).
int64_t ClipMilliseconds(int32_t clip);

int32_t CreatePath(bool spatial);
// Stops what plays on the path, then frees it.
void FreePath(int32_t path);

// Plays a clip on a path, looping or once, from a point in it (not for
// MIDI); a primary play replaces the primary play that sounds.
void Play(int32_t clip, int32_t path, bool loop, bool primary, int64_t from_ms = 0);
void Stop(int32_t clip);
void StopAll();
bool IsPlaying(int32_t clip);
// Pauses or resumes the clip's plays (not MIDI).
void Pause(int32_t clip, bool paused);
bool IsPaused(int32_t clip);
// Where the clip's first play is, in milliseconds; -1 when it does not play.
int64_t PositionMilliseconds(int32_t clip);

// Path volume as an attenuation in hundredths of a decibel (0 full volume),
// reached over fade_ms milliseconds (0: now).
void SetPathVolume(int32_t path, int32_t attenuation, int32_t fade_ms);
// Pan in hundredths of a decibel: below 0 the right side is attenuated by
// that much, above 0 the left side (-10000 left .. 10000 right).
void SetPathPan(int32_t path, int32_t pan);
// Effects of a path, one bit each: 1 chorus, 2 echo, 4 flanger, 8 gargle,
// 16 reverb, 32 compressor, 64 parametric equalizer, 128 distortion, 256
// environmental reverb; 0 removes them all. They are set up in the order
// chorus, echo, flanger, gargle, equalizer, reverb, compressor, a second
// equalizer, distortion, environmental reverb, each with its default
// parameters; each sends the path's sound through an auxiliary effect slot
// of its own beside the dry sound.
enum EffectBits : int32_t {
  kChorus = 1,
  kEcho = 2,
  kFlanger = 4,
  kGargle = 8,
  kReverb = 16,
  kCompressor = 32,
  kEqualizer = 64,
  kDistortion = 128,
  kEnvironmentalReverb = 256,
};
void SetPathEffects(int32_t path, int32_t bits);
// The parameters of the path's first effect of that kind, in the order and
// units of the standard effect parameter sets:
//   chorus, flanger: wet/dry mix %, depth %, feedback %, frequency Hz,
//                    waveform (0 triangle, 1 sine), delay ms, phase (0..4: -180..180 degrees)
//   echo:            wet/dry mix %, feedback %, left delay ms, right delay ms, pan delay (0, 1)
//   gargle:          rate Hz, waveform (0 triangle, 1 square)
//   reverb:          input gain dB, reverb mix dB, reverb time ms, high-frequency time ratio
//   compressor:      gain dB, attack ms, release ms, threshold dB, ratio, predelay ms
//   equalizer:       centre Hz, bandwidth semitones, gain dB
// Nothing happens when the path has no such effect.
void SetPathEffectParameters(int32_t path, int32_t effect, std::span<const double> values);

// Placement of a spatial path's sound, in the runner's left-handed
// coordinates (x right, y up, z ahead of the listener at the origin):
// position, velocity, the distances within which the sound keeps its full
// volume and beyond which it fades no further, and its cone (direction,
// inside and outside angles in degrees, the volume outside in hundredths of
// a decibel).
void SetPathPosition(int32_t path, double x, double y, double z);
void SetPathVelocity(int32_t path, double x, double y, double z);
void SetPathDistance(int32_t path, double min, double max);
void SetPathCone(int32_t path, double x, double y, double z, double inside, double outside, int32_t outside_volume);

// Master volume in hundredths of a decibel; the engine keeps 10 dB of
// headroom, so +1000 plays clips at their own level.
void SetMasterVolume(int32_t hundredths);
// The tempo factor of MIDI playback.
void SetMasterTempo(double factor);

// The soundfont MIDI is rendered with: ZANDREL_SOUNDFONT, else the
// system's General MIDI soundfont.
std::string SoundFontPath();

}  // namespace zr::platform::audio
