// The engine samples: a growable table whose slots hold a clip of the audio
// engine on an audio path of its own (or a file for the media player), the
// lazy start of the engine, the media player with its loop timer, and the
// conversions of script values into the engine's units.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zr {

// The folder where the files sounds and media commands name are looked for
// when they are not where they are given ("" for none). Only reading ever
// goes through it.
void SoundSearchDirectory(std::string_view dir);
const std::string& SoundSearchDirectory();
// The host path of a file a sound or a media command names: the name
// translated as the file functions translate it, or else, for a plain
// relative name (no drive, no root, no ".."), the same name in the search
// folder when it is there. The translated name when neither exists.
std::string SoundFilePath(std::string_view name);

// Starts the engine on the first call; false (and silence for the rest of
// the run) when no sound device could be opened, which is said once.
bool SoundEngineStart();

// A sample of kind `kind` (which becomes the multimedia kind without an
// engine): the lowest free slot or a new one.
int32_t SampleAllocate(int32_t& kind);
// Stops what the sample plays and frees its slot.
void SampleFree(int32_t id);
// Loads the sample's clip from a sound file's bytes; false when the engine
// cannot.
bool SampleLoadClip(int32_t id, std::span<const uint8_t> data);
// A multimedia sample plays this file.
void SampleSetFile(int32_t id, const std::string& file);

void SamplePlay(int32_t id, bool loop);
void SampleStop(int32_t id);
void SampleStopAll();
bool SampleIsPlaying(int32_t id);
void SampleVolume(int32_t id, double value, int32_t fade_ms);
void SamplePan(int32_t id, double value);
// The effects of a sample (bits; 0 none) and the parameters of its first
// effect of one kind (a single bit).
void SampleEffects(int32_t id, int32_t bits);
void SampleEffectParameters(int32_t id, int32_t effect, std::span<const double> values);
// 3D placement of a 3D sound's sample (the cone's outside volume as a
// script value, 0..1).
void SamplePosition(int32_t id, double x, double y, double z);
void SampleVelocity(int32_t id, double x, double y, double z);
void SampleDistance(int32_t id, double min, double max);
void SampleCone(int32_t id, double x, double y, double z, double inside, double outside, double volume);
void SoundGlobalVolume(double value);
void SoundBackgroundTempo(double value);

// The conversions: volume as an attenuation in hundredths of a decibel,
// pan in hundredths of a decibel, the master volume, the tempo factor.
int32_t VolumeAttenuation(double value);
int32_t PanValue(double value);
int32_t GlobalVolumeValue(double value);
int32_t ConeVolumeValue(double value);
double TempoValue(double value);

// Moves the audio and the media player's loop timer on by one step at
// `speed` steps a second.
void SoundStep(int32_t speed);
// Frees every sample and closes the engine (the next operation starts it again).
void SoundEngineReset();

}  // namespace zr
