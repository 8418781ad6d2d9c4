/*
 * Keeps each sound's file bytes and settings and moves them into and out of the audio engine.
 * Records come from the game data through the resource table in Sound_Load, or from a file through
 * Sound_Add and Sound_Replace. Prepare runs Restore for preloaded sounds, and GetSoundId restores
 * the others on first use. Restore tries an engine clip first; if that fails, it switches the
 * sound to the multimedia kind, writes the bytes to a temporary file and drops them from memory.
 * Discard frees only the engine sample, so the sound can be restored again from its bytes or its
 * file.
 */
#include "Sound_Class.h"

#include <cctype>
#include <filesystem>

#include "Sound_Engine.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"
#include "runner/TempFolder.h"

namespace zr {

// Earlier bytes are dropped first. A false flag means a sound without data, and that still counts
// as a successful read.
bool RSoundData::LoadFromStream(CStream& s) {
  bytes.reset();
  if (!s.ReadBoolean()) return true;
  const std::span<const uint8_t> b = s.ReadBlockView();
  // The bytes are copied into the record's own vector, so the record does not depend on the stream
  // after the read.
  bytes.emplace(b.begin(), b.end());
  return true;
}

void RSoundData::SaveToStream(CStream& s) const {
  s.WriteBoolean(bytes.has_value());
  if (!bytes) return;
  // The bytes are written as a length followed by the bytes themselves.
  s.WriteInteger(int32_t(bytes->size()));
  s.WriteBytes(bytes->data(), bytes->size());
}

CSound::~CSound() { Clear(); }

void CSound::Clear() {
  Discard();
  s_sound.bytes.reset();
  s_fname.clear();
}

bool CSound::LoadFromStream(CStream& s) {
  // Clearing first frees any sample the record had. A failed read clears again so that no
  // half-read fields remain.
  Clear();
  if (fields::ReadFields(s, *this)) return true;
  Clear();
  return false;
}

void CSound::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

bool CSound::LoadFromFile(const std::string& file, int32_t kind, bool preload) {
  CStream f;
  // Reads the file before touching the record, with kMaxSoundFile as the size limit, so a failed
  // read leaves the current sound as it was.
  if (!f.LoadFromFile(file, nullptr, kMaxSoundFile)) return false;
  Clear();
  s_kind = kind;
  s_preload = preload;
  const std::filesystem::path p(file);
  s_extension = p.extension().string();
  s_origname = p.filename().string();
  // The stream's buffer is moved in, not copied.
  s_sound.bytes = std::move(f.Buffer());
  Prepare();
  return true;
}

void CSound::Prepare() {
  if (s_preload) Restore();
}

namespace {
// The extension of a temporary file: the sound's own when it is a plain one.
std::string TempExtension(const std::string& ext) {
  // The extension must be a dot followed by 1 to 8 letters or digits. For example, ".ogg" is kept,
  // while ".mp3.bak" or "" give ".snd".
  if (ext.size() < 2 || ext.size() > 9 || ext[0] != '.') return ".snd";
  for (size_t i = 1; i < ext.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return ".snd";
  return ext;
}
}  // namespace

void CSound::Restore() {
  // An already loaded sound is left alone, so calls from both Prepare and GetSoundId do not
  // allocate twice.
  if (s_soundid >= 0) return;
  if (s_kind >= kSoundNormal && s_kind <= kSound3D && s_sound.bytes) {
    int32_t kind = s_kind;
    // kind is passed by reference. Without a sound device it comes back as the multimedia kind,
    // and the else branch then frees the sample and switches the sound to multimedia.
    const int32_t id = SampleAllocate(kind);
    if (kind != kSoundMultimedia && SampleLoadClip(id, *s_sound.bytes)) {
      s_soundid = id;
    } else {
      SampleFree(id);
      // The kind changes for good, so later restores go straight to the file route.
      s_kind = kSoundMultimedia;
    }
  }
  if (s_kind == kSoundMultimedia) {
    // Needs a temporary folder. Without one, the bytes stay in memory and no sample is made.
    if (s_sound.bytes && !TempFolder().empty()) {
      const std::string name = TempFileName(TempExtension(s_extension));
      // Handed over to the file; kept when it cannot be written.
      if (WriteWholeFile(name, s_sound.bytes->data(), s_sound.bytes->size())) {
        s_fname = name;
        s_sound.bytes.reset();
      }
    }
    // A file written by an earlier restore is used again; its bytes were dropped when it was
    // written.
    if (!s_fname.empty() && FileExists(s_fname)) {
      int32_t kind = kSoundMultimedia;
      s_soundid = SampleAllocate(kind);
      SampleSetFile(s_soundid, s_fname);
    }
  }
  // Applies the stored settings again so a restored sample sounds as it did before the discard;
  // the engine ignores volume and pan for multimedia samples.
  if (s_soundid < 0) return;
  if (s_effects > 0) SampleEffects(s_soundid, s_effects);
  SampleVolume(s_soundid, s_volume, 0);
  SamplePan(s_soundid, s_pan);
}

void CSound::Discard() {
  if (s_soundid >= 0) SampleFree(s_soundid);
  s_soundid = -1;
}

int32_t CSound::GetSoundId() {
  if (s_soundid < 0) Restore();
  return s_soundid;
}

// --- the table -----------------------------------------------------------------------

namespace {
ResourceTable<CSound>& Sounds() {
  // Built on the first call, under the name "sounds" and with the Resources reset stage.
  static ResourceTable<CSound> t("sounds", ResetStage::Resources);
  return t;
}
const ResourceTable<CSound>& kSoundsTable = Sounds();  // made, and so registered, at start-up
}  // namespace

bool Sound_Load(const std::vector<RawResource>& list) {
  return Sounds().Load(list, kSounds, [](CStream& s, CSound& r) { return r.LoadFromStream(s); });
}

void Sound_PrepareAll() {
  Sounds().ForEach([](int32_t, CSound& s) { s.Prepare(); });
}

bool Sound_Exists(int32_t ind) { return Sounds().Exists(ind); }
CSound* Sound_Get(int32_t ind) { return Sounds().Get(ind); }
const std::string& Sound_Name(int32_t ind) { return Sounds().Name(ind); }
int32_t Sound_Find(std::string_view name) { return Sounds().Find(name); }
int32_t Sound_Count() { return Sounds().Count(); }

int32_t Sound_Add(const std::string& file, int32_t kind, bool preload) {
  auto s = std::make_unique<CSound>();
  if (!s->LoadFromFile(file, kind, preload)) return -1;
  // Every added sound is given the same name, "__newsound".
  return Sounds().AddNamed("__newsound", std::move(s));
}

bool Sound_Replace(int32_t ind, const std::string& file, int32_t kind, bool preload) {
  CSound* s = Sounds().Get(ind);
  // False for an index not in the table; when the file cannot be read, the old sound stays as it
  // was.
  return s && s->LoadFromFile(file, kind, preload);
}

bool Sound_Delete(int32_t ind) { return Sounds().Delete(ind); }

}  // namespace zr
