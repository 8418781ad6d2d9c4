// Sounds: {"kind": "normal", "extension": ".wav", "original_name": "boom.wav",
//          "file": "sounds/snd_boom.wav", "effects": 0, "volume": 1.0, "pan": 0.0,
//          "preload": true}
// "file" is null for a sound without data. The file keeps the sound's own
// extension when that is a plain one (a dot and up to 8 letters or digits).
#include "Sound_Forms.h"

#include <cctype>
#include <filesystem>

#include "Sound_Class.h"
#include "runner/GameFile.h"
#include "runner/Record_Fields.h"

namespace zr {

namespace fs = std::filesystem;
using forms::FormError;
using forms::Json;

namespace {

std::string FileExtension(const std::string& ext) {
  if (ext.size() < 2 || ext.size() > 9 || ext[0] != '.') return ".bin";
  for (size_t i = 1; i < ext.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return ".bin";
  return ext;
}

void SoundToJson(const CSound& s, fields::JsonWriter& w, const fs::path& project) {
  const_cast<CSound&>(s).Fields(w);
  Json& e = w.Entry();
  if (!s.s_sound.bytes) {
    e["file"] = nullptr;
    return;
  }
  const std::string rel = w.Base() + FileExtension(s.s_extension);
  const std::vector<uint8_t>& b = *s.s_sound.bytes;
  if (!forms::WriteProjectFile(project / rel, std::string(b.begin(), b.end()))) throw FormError{"cannot write " + rel};
  e["file"] = rel;
}

// A hand-written entry may leave out the kind (a normal sound) and the
// extension and original name (those of the file).
void SoundFromJson(fields::JsonReader& r, const fs::path& project, CSound& s) {
  s.s_kind = kSoundNormal;
  s.Fields(r);
  const Json* file = r.Present("file");
  if (!file || file->is_null()) return;
  if (!file->is_string()) throw FormError{"\"file\" has the wrong type"};
  const std::string rel = file->get<std::string>();
  std::string data;
  if (std::string err = forms::ReadProjectFile(project, rel, data); !err.empty()) throw FormError{err};
  s.s_sound.bytes.emplace(data.begin(), data.end());
  if (!r.Present("extension")) s.s_extension = fs::path(rel).extension().string();
  if (!r.Present("original_name")) s.s_origname = fs::path(rel).filename().string();
}

}  // namespace

void RegisterSoundForms() {
  forms::RecordForm<CSound> form;
  form.to_json = &SoundToJson;
  form.from_json = &SoundFromJson;
  forms::RegisterRecordForm(kSounds, form);
}

}  // namespace zr
