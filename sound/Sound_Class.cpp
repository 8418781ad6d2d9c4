#include "Sound_Class.h"

#include <filesystem>

#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"

namespace zr {

bool RSoundData::LoadFromStream(CStream& s) {
  bytes.reset();
  if (!s.ReadBoolean()) return true;
  const std::span<const uint8_t> b = s.ReadBlockView();
  bytes.emplace(b.begin(), b.end());
  return true;
}

void RSoundData::SaveToStream(CStream& s) const {
  s.WriteBoolean(bytes.has_value());
  if (!bytes) return;
  s.WriteInteger(int32_t(bytes->size()));
  s.WriteBytes(bytes->data(), bytes->size());
}

CSound::~CSound() { Clear(); }

void CSound::Clear() {
  s_sound.bytes.reset();
  s_soundid = -1;
}

bool CSound::LoadFromStream(CStream& s) {
  Clear();
  if (fields::ReadFields(s, *this)) return true;
  Clear();
  return false;
}

void CSound::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

bool CSound::LoadFromFile(const std::string& file, int32_t kind, bool preload) {
  CStream f;
  if (!f.LoadFromFile(file)) return false;
  Clear();
  s_kind = kind;
  s_preload = preload;
  const std::filesystem::path p(file);
  s_extension = p.extension().string();
  s_origname = p.filename().string();
  s_sound.bytes = std::move(f.Buffer());
  return true;
}

// --- the table -----------------------------------------------------------------------

namespace {
ResourceTable<CSound>& Sounds() {
  static ResourceTable<CSound> t("sounds", ResetStage::Resources);
  return t;
}
const ResourceTable<CSound>& kSoundsTable = Sounds();  // made, and so registered, at start-up
}  // namespace

bool Sound_Load(const std::vector<RawResource>& list) {
  return Sounds().Load(list, kSounds, [](CStream& s, CSound& r) { return r.LoadFromStream(s); });
}

bool Sound_Exists(int32_t ind) { return Sounds().Exists(ind); }
CSound* Sound_Get(int32_t ind) { return Sounds().Get(ind); }
const std::string& Sound_Name(int32_t ind) { return Sounds().Name(ind); }
int32_t Sound_Find(std::string_view name) { return Sounds().Find(name); }
int32_t Sound_Count() { return Sounds().Count(); }

int32_t Sound_Add(const std::string& file, int32_t kind, bool preload) {
  auto s = std::make_unique<CSound>();
  if (!s->LoadFromFile(file, kind, preload)) return -1;
  return Sounds().AddNamed("__newsound", std::move(s));
}

bool Sound_Replace(int32_t ind, const std::string& file, int32_t kind, bool preload) {
  CSound* s = Sounds().Get(ind);
  return s && s->LoadFromFile(file, kind, preload);
}

bool Sound_Delete(int32_t ind) { return Sounds().Delete(ind); }

}  // namespace zr
