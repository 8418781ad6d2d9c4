#include "Resource_Forms.h"

#include <array>
#include <fstream>

#include "GameFile.h"
#include "TempFolder.h"

namespace zr::forms {

namespace {
std::array<ResourceForm, kResourceKindCount>& Forms() {
  static std::array<ResourceForm, kResourceKindCount> forms;
  return forms;
}
}  // namespace

void RegisterResourceForm(int kind, ResourceForm form) {
  if (kind >= 0 && kind < kResourceKindCount) Forms()[size_t(kind)] = std::move(form);
}

const ResourceForm* FindResourceForm(int kind) {
  if (kind < 0 || kind >= kResourceKindCount || !Forms()[size_t(kind)].write) return nullptr;
  return &Forms()[size_t(kind)];
}

FileSource DiskSource(const std::filesystem::path& project) {
  return [project](const std::string& rel) {
    const std::string safe = SafeRelativeName(rel);
    if (safe.empty()) throw FormError{"file name \"" + rel + "\" leaves the project folder"};
    std::ifstream in(project / safe, std::ios::binary);
    if (!in) throw FormError{"cannot read " + rel};
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
}

bool WriteProjectFile(const std::filesystem::path& path, const std::string& data) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
  return bool(out);
}

std::string KeepRaw(const std::vector<uint8_t>& record, const std::string& base, const std::filesystem::path& project,
                    Json& entry) {
  const std::string rel = base + ".record";
  if (!WriteProjectFile(project / rel, std::string(record.begin(), record.end()))) return "cannot write " + rel;
  for (auto it = entry.begin(); it != entry.end();) it = it.key() == "name" ? std::next(it) : entry.erase(it);
  entry["record"] = rel;
  return {};
}

}  // namespace zr::forms
