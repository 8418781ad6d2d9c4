// Sounds: the sound record with the sound file's bytes, the table of the
// game's sounds, and how a sound enters and leaves the audio engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/GameFile.h"

namespace zr {

// Kinds of sound.
enum : int32_t {
  kSoundNone = -1,
  kSoundNormal = 0,
  kSoundBackground = 1,
  kSound3D = 2,
  kSoundMultimedia = 3,
};

// The bytes of the sound file a record carries: a flag, then a block.
struct RSoundData {
  std::optional<std::vector<uint8_t>> bytes;
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
};

class CSound {
 public:
  static constexpr int32_t kVersion = 800;
  // Sound and media files larger than this are not read (a quarter of an
  // hour of CD-quality sound without compression is about 150 MiB).
  static constexpr uint64_t kMaxSoundFile = uint64_t(256) << 20;

  int32_t s_kind = kSoundNone;
  std::string s_extension;  // with the dot
  std::string s_origname;
  RSoundData s_sound;  // the file's bytes until handed over
  bool s_preload = true;
  int32_t s_effects = 0;
  double s_volume = 1.0;
  double s_pan = 0.0;
  int32_t s_soundid = -1;  // the engine sample, -1 when not loaded
  std::string s_fname;     // the file the media player plays (multimedia kind)

  CSound() = default;
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    v.Choice("kind", s_kind, kKindNames, "\"kind\" is not a kind of sound");
    v.Text("extension", s_extension);
    v.Text("original_name", s_origname);
    v.FilePart(s_sound);
    v.Int("effects", s_effects);
    v.Real("volume", s_volume);
    v.Real("pan", s_pan);
    v.Bool("preload", s_preload);
  }
  static constexpr std::array<const char*, 4> kKindNames = {"normal", "background", "3d", "multimedia"};

  // Frees the data and the engine sample.
  void Clear();
  // The sound record (a failed read leaves the sound cleared).
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  // Reads a sound file: its bytes, extension and name; then Prepare.
  bool LoadFromFile(const std::string& file, int32_t kind, bool preload);
  // Restore when the sound is to be preloaded.
  void Prepare();
  // Loads the sound into the engine as a sample and applies its effects,
  // volume and pan. Data the engine cannot load makes it a multimedia sound.
  void Restore();
  // Frees the engine sample (stopping it); the data stays.
  void Discard();
  // The engine sample, restoring first when not loaded; -1 when none.
  int32_t GetSoundId();
};

bool Sound_Load(const std::vector<RawResource>& list);
// Prepares every sound (after all game data is loaded).
void Sound_PrepareAll();
bool Sound_Exists(int32_t ind);
CSound* Sound_Get(int32_t ind);
const std::string& Sound_Name(int32_t ind);
int32_t Sound_Find(std::string_view name);
int32_t Sound_Count();
// A new sound read from a file; -1 (and no new index) when it cannot be read.
int32_t Sound_Add(const std::string& file, int32_t kind, bool preload);
// Reads sound `ind` anew from a file (stopping it first); false when the
// index is outside the table or the file cannot be read.
bool Sound_Replace(int32_t ind, const std::string& file, int32_t kind, bool preload);
// Stops and removes a sound; false when there is none.
bool Sound_Delete(int32_t ind);

}  // namespace zr
