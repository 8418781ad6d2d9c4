/*
 * Binds the script's sound functions and actions to the sound table and the engine samples. Each
 * routine reads its arguments, looks the sound up by index through Arg, and passes the sound's
 * engine sample to a Sample call. Most setters also store the value on the CSound, so Restore can
 * apply it again after a discard. InstallSoundFunctions registers the routine table by name.
 * InstallSoundRun sets the sound name lookup and chains a hook that moves the audio on after every
 * step, so it must run after the loop hooks exist.
 */
#include "Function_Sound.h"

#include <sys/stat.h>

#include "Sound_Class.h"
#include "Sound_Engine.h"
#include "code/Code_Main.h"
#include "platform/Audio.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"

namespace zr {
namespace {

// The sound at a[0]; a missing one reports `message` (when given).
CSound* Arg(const RValue& v, const char* message = "Sound does not exist.") {
  // Sound_Get gives null for an index not in the table. A null message makes a missing sound
  // silent, so the query routines can answer false instead of reporting an error.
  CSound* s = Sound_Get(ArgInt(v));
  if (!s && message) ReportFunctionError(message);
  return s;
}

ZR_ROUTINE(FSoundPlay) {
  // GetSoundId first restores a sound that was discarded or never loaded, so playing a sound that
  // was not preloaded loads it at that moment.
  if (CSound* s = Arg(a[0])) SamplePlay(s->GetSoundId(), false);
}
ZR_ROUTINE(FSoundLoop) {
  if (CSound* s = Arg(a[0])) SamplePlay(s->GetSoundId(), true);
}
ZR_ROUTINE(FSoundStop) {
  // Uses s_soundid as it stands, without restoring. A sound with no loaded sample passes -1, which
  // the engine ignores, so stopping never loads a sound.
  if (CSound* s = Arg(a[0])) SampleStop(s->s_soundid);
}
ZR_ROUTINE(FSoundStopAll) { SampleStopAll(); }
ZR_ROUTINE(FSoundIsplaying) {
  const CSound* s = Arg(a[0], nullptr);
  // False both for a missing sound and for one whose sample is not loaded, and no error is
  // reported in either case.
  ReturnBool(r, s && SampleIsPlaying(s->s_soundid));
}
ZR_ROUTINE(FSoundVolume) {
  if (CSound* s = Arg(a[0])) {
    // The volume is stored before the engine call so a later Restore applies it again; the engine
    // turns it into an attenuation, for example 0.5 gives -4800.
    s->s_volume = ArgReal(a[1]);
    SampleVolume(s->GetSoundId(), s->s_volume, 0);
  }
}
ZR_ROUTINE(FSoundFade) {
  if (CSound* s = Arg(a[0])) {
    s->s_volume = ArgReal(a[1]);
    // a[2] is the fade time in milliseconds; SampleVolume raises a negative time to 0.
    SampleVolume(s->GetSoundId(), s->s_volume, ArgInt(a[2]));
  }
}
ZR_ROUTINE(FSoundPan) {
  if (CSound* s = Arg(a[0])) {
    s->s_pan = ArgReal(a[1]);
    SamplePan(s->GetSoundId(), s->s_pan);
  }
}
ZR_ROUTINE(FSoundEffectSet) {
  if (CSound* s = Arg(a[0])) {
    // Effect bits; Restore applies them again only when they are nonzero.
    s->s_effects = ArgInt(a[1]);
    SampleEffects(s->GetSoundId(), s->s_effects);
  }
}

// The parameters of an effect: as single-precision numbers, those at the
// positions in `whole` (counted from the first after the sound) as integers.
template <int32_t kEffect, int kCount, int... kWhole>
void EffectParameters(CInstance*, CInstance*, int, RValue&, RValue* a) {
  // One routine per effect is made from this template. kCount arguments follow the sound, and
  // kWhole lists their zero-based positions that are integers. For chorus, <7, 4, 6> reads a[5]
  // and a[7] as integers and the other five as reals.
  CSound* s = Arg(a[0]);
  if (!s) return;
  double values[kCount];
  for (int i = 0; i < kCount; ++i) {
    // A fold over the kWhole pack. With an empty pack, as for echo or reverb, a fold of || gives
    // false, so every value is read as a real.
    const bool whole = ((i == kWhole) || ...);
    // Reals are rounded to single precision and then widened back to double.
    values[i] = whole ? double(ArgInt(a[i + 1])) : double(float(ArgReal(a[i + 1])));
  }
  // The kCount values are handed over as a span.
  SampleEffectParameters(s->GetSoundId(), kEffect, values);
}

ZR_ROUTINE(FSound3dSetSoundPosition) {
  if (CSound* s = Arg(a[0])) SamplePosition(s->GetSoundId(), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FSound3dSetSoundVelocity) {
  if (CSound* s = Arg(a[0])) SampleVelocity(s->GetSoundId(), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FSound3dSetSoundDistance) {
  if (CSound* s = Arg(a[0])) SampleDistance(s->GetSoundId(), ArgReal(a[1]), ArgReal(a[2]));
}
ZR_ROUTINE(FSound3dSetSoundCone) {
  // a[4] and a[5] are passed unchanged; a[6], the outside volume as a 0..1 value, is converted by
  // ConeVolumeValue.
  if (CSound* s = Arg(a[0]))
    SampleCone(s->GetSoundId(), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]),
               ArgReal(a[6]));
}
ZR_ROUTINE(FSoundBackgroundTempo) { SoundBackgroundTempo(ArgReal(a[0])); }
ZR_ROUTINE(FSoundGlobalVolume) { SoundGlobalVolume(ArgReal(a[0])); }

ZR_ROUTINE(FSoundName) { ReturnText(r, Sound_Name(ArgInt(a[0]))); }
ZR_ROUTINE(FSoundExists) { ReturnBool(r, Sound_Exists(ArgInt(a[0]))); }
ZR_ROUTINE(FSoundGetKind) {
  const CSound* s = Sound_Get(ArgInt(a[0]));
  // Answers -1, the kSoundNone value, for a missing index, without reporting an error.
  ReturnReal(r, s ? s->s_kind : -1);
}
ZR_ROUTINE(FSoundGetPreload) {
  const CSound* s = Sound_Get(ArgInt(a[0]));
  ReturnBool(r, s && s->s_preload);
}
ZR_ROUTINE(FSoundDiscard) {
  if (CSound* s = Arg(a[0])) s->Discard();
}
ZR_ROUTINE(FSoundRestore) {
  if (CSound* s = Arg(a[0])) s->Restore();
}
// A sound file beyond the size one is read at gives a clear error; the
// function then fails as for a file that cannot be read.
bool SoundFileTooLarge(const char* fn, const std::string& path) {
  struct stat st;
  // Returns false when the file cannot be stat'ed, is not a regular file, or is within the limit;
  // those cases are left to the load that follows.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) <= CSound::kMaxSoundFile)
    return false;
  ReportFunctionError(std::string("Error in function ") + fn + "(): the sound file is too large (at most " +
                      std::to_string(CSound::kMaxSoundFile) + " bytes).");
  return true;
}
ZR_ROUTINE(FSoundAdd) {
  const std::string path = SoundFilePath(ArgText(a[0]));
  // Checked before loading, so an oversized file gets its own message and not only a -1 from
  // Sound_Add.
  if (SoundFileTooLarge("sound_add", path)) {
    ReturnReal(r, -1);
    return;
  }
  ReturnReal(r, Sound_Add(path, ArgInt(a[1]), ArgBool(a[2])));
}
ZR_ROUTINE(FSoundReplace) {
  const int32_t ind = ArgInt(a[0]);
  // Reports an error and returns without setting r when the sound does not exist.
  if (!Arg(a[0], "Trying to replace non-existing sound.")) return;
  const std::string path = SoundFilePath(ArgText(a[1]));
  // An oversized file also leaves r unset after the error.
  if (SoundFileTooLarge("sound_replace", path)) return;
  ReturnBool(r, Sound_Replace(ind, path, ArgInt(a[2]), ArgBool(a[3])));
}
ZR_ROUTINE(FSoundSetSearchDirectory) { SoundSearchDirectory(ArgText(a[0])); }
ZR_ROUTINE(FSoundDelete) {
  if (!Arg(a[0], "Trying to delete non-existing sound.")) return;
  ReturnBool(r, Sound_Delete(ArgInt(a[0])));
}

// --- actions -----------------------------------------------------------------------

ZR_ROUTINE(FActionSound) {
  // a[1] chooses looping; this is the same engine call that sound_play and sound_loop make.
  if (CSound* s = Arg(a[0], "Trying to play non-existing sound.")) SamplePlay(s->GetSoundId(), ArgBool(a[1]));
}
ZR_ROUTINE(FActionEndSound) {
  if (CSound* s = Arg(a[0], "Trying to stop non-existing sound.")) SampleStop(s->s_soundid);
}
ZR_ROUTINE(FActionIfSound) {
  const CSound* s = Arg(a[0], nullptr);
  ReturnBool(r, s && SampleIsPlaying(s->s_soundid));
}
ZR_ROUTINE(FActionReplaceSound) {
  const int32_t ind = ArgInt(a[0]);
  const CSound* s = Arg(a[0], "Trying to replace non-existing resource.");
  if (!s) return;
  const std::string fname = SoundFilePath(ArgText(a[1]));
  // Unlike sound_replace, the file must already exist, and the kind and preload setting are kept
  // from the current sound.
  if (!FileExists(fname)) {
    ReportFunctionError("File does not exist.");
    return;
  }
  Sound_Replace(ind, fname, s->s_kind, s->s_preload);
}

// Routine names as the compiler sees them. In each effect entry, the numbers after the effect are
// its parameter count and then its integer positions.
const RoutineEntry kSoundRoutines[] = {
    {"sound_play", FSoundPlay},
    {"sound_loop", FSoundLoop},
    {"sound_stop", FSoundStop},
    {"sound_stop_all", FSoundStopAll},
    {"sound_isplaying", FSoundIsplaying},
    {"sound_volume", FSoundVolume},
    {"sound_fade", FSoundFade},
    {"sound_pan", FSoundPan},
    {"sound_effect_set", FSoundEffectSet},
    {"sound_effect_chorus", EffectParameters<platform::audio::kChorus, 7, 4, 6>},
    {"sound_effect_echo", EffectParameters<platform::audio::kEcho, 5>},
    {"sound_effect_flanger", EffectParameters<platform::audio::kFlanger, 7, 4, 6>},
    {"sound_effect_gargle", EffectParameters<platform::audio::kGargle, 2, 0, 1>},
    {"sound_effect_reverb", EffectParameters<platform::audio::kReverb, 4>},
    {"sound_effect_compressor", EffectParameters<platform::audio::kCompressor, 6>},
    {"sound_effect_equalizer", EffectParameters<platform::audio::kEqualizer, 3>},
    {"sound_3d_set_sound_position", FSound3dSetSoundPosition},
    {"sound_3d_set_sound_velocity", FSound3dSetSoundVelocity},
    {"sound_3d_set_sound_distance", FSound3dSetSoundDistance},
    {"sound_3d_set_sound_cone", FSound3dSetSoundCone},
    {"sound_background_tempo", FSoundBackgroundTempo},
    {"sound_global_volume", FSoundGlobalVolume},
    {"sound_name", FSoundName},
    {"sound_exists", FSoundExists},
    {"sound_get_kind", FSoundGetKind},
    {"sound_get_preload", FSoundGetPreload},
    {"sound_discard", FSoundDiscard},
    {"sound_restore", FSoundRestore},
    {"sound_add", FSoundAdd},
    {"sound_replace", FSoundReplace},
    {"sound_delete", FSoundDelete},
    {"sound_set_search_directory", FSoundSetSearchDirectory},
    {"action_sound", FActionSound},
    {"action_end_sound", FActionEndSound},
    {"action_if_sound", FActionIfSound},
    {"action_replace_sound", FActionReplaceSound},
};

}  // namespace

void InstallSoundFunctions(TInstallRoutine install) {
  // Installs each entry in array order, then the CD functions.
  for (const RoutineEntry& e : kSoundRoutines) install(e.name, e.routine);
  InstallCdFunctions(install);
}

void InstallSoundRun() {
  // Lets sound names in code resolve to sound indices.
  SetResourceLookup(ResourceKind::Sound, [](std::string_view n) { return Sound_Find(n); });
  RLoopHooks& h = LoopHooks();
  // A hook installed earlier is captured and still called first, so several modules can chain onto
  // between_steps.
  auto between = h.between_steps;
  h.between_steps = [between] {
    if (between) between();
    // Uses 30 steps a second when no room-speed hook is set; SoundStep also raises values below 1
    // to 1.
    int32_t speed = LoopHooks().room_speed ? LoopHooks().room_speed() : 30;
    SoundStep(speed);
  };
}

}  // namespace zr
