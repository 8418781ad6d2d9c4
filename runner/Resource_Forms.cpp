/*
 * Keeps a table of project forms by record kind and the current code options, both in
 * function-local statics, and supplies helpers that forms share: reading and writing project
 * files, keeping a record raw, and converting line ends. A CodeScope installs options for one read
 * or write and restores the earlier ones when it ends. CodeFromProject and CodeForProject convert
 * code under those options.
 */
#include "Resource_Forms.h"

#include <array>
#include <fstream>
#include <utility>

#include "GameFile.h"
#include "Support_Stream.h"
#include "TempFolder.h"
#include "platform/Safe_Write.h"

namespace zr::forms {

namespace {
std::array<ResourceForm, kResourceKindCount>& Forms() {
  static std::array<ResourceForm, kResourceKindCount> forms;
  return forms;
}
}  // namespace

// Kinds out of range are ignored; registering a kind again replaces its earlier form.
void RegisterResourceForm(int kind, ResourceForm form) {
  if (kind >= 0 && kind < kResourceKindCount) Forms()[size_t(kind)] = std::move(form);
}

const ResourceForm* FindResourceForm(int kind) {
  // A slot counts as registered only when its write function is set.
  if (kind < 0 || kind >= kResourceKindCount || !Forms()[size_t(kind)].write) return nullptr;
  return &Forms()[size_t(kind)];
}

std::string ReadProjectFile(const std::filesystem::path& project, const std::string& rel, std::string& data) {
  const std::string safe = SafeRelativeName(rel);
  // An empty result from SafeRelativeName is reported as leaving the project folder.
  if (safe.empty()) return "file name \"" + rel + "\" leaves the project folder";
  const std::filesystem::path path = project / safe;
  std::error_code ec;
  // The error_code keeps exists from throwing; an error is reported like a missing file.
  if (!std::filesystem::exists(path, ec)) return "cannot read " + rel;
  CStream file;
  std::string why;
  if (!file.LoadFromFile(path.string(), &why, kMaxProjectFile)) return "cannot read " + rel + ": " + why;
  data.assign(reinterpret_cast<const char*>(file.Data()), file.Size());
  return {};
}

FileSource DiskSource(const std::filesystem::path& project) {
  // Captures project by value, so the source stays usable after the caller's path is gone.
  return [project](const std::string& rel) {
    std::string data;
    if (std::string err = ReadProjectFile(project, rel, data); !err.empty()) throw FormError{err};
    return data;
  };
}

bool WriteProjectFile(const std::filesystem::path& path, const std::string& data) {
  std::error_code ec;
  // Folder errors are ignored here; a failure shows up in the write's result instead.
  std::filesystem::create_directories(path.parent_path(), ec);
  return platform::WriteFileReplacing(path.string(), data).empty();
}

std::string KeepRaw(const std::vector<uint8_t>& record, const std::string& base, const std::filesystem::path& project,
                    Json& entry) {
  const std::string rel = base + ".record";
  if (!WriteProjectFile(project / rel, std::string(record.begin(), record.end()))) return "cannot write " + rel;
  // Erases every key except "name"; erase returns the next iterator, so the loop only advances
  // itself past kept keys.
  for (auto it = entry.begin(); it != entry.end();) it = it.key() == "name" ? std::next(it) : entry.erase(it);
  entry["record"] = rel;
  return {};
}

std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // "a\nb\r\nc" becomes "a\r\nb\r\nc": the existing CR LF is left as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string WithLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

namespace {
CodeOptions& Current() {
  static CodeOptions options;
  return options;
}
}  // namespace

const CodeOptions& CurrentCodeOptions() { return Current(); }

// saved_ takes the previous options, and the destructor puts them back, so nested scopes unwind in
// order.
CodeScope::CodeScope(CodeOptions options) : saved_(std::exchange(Current(), std::move(options))) {}
CodeScope::~CodeScope() { Current() = std::move(saved_); }

std::string CodeFromProject(std::string text) {
  return Current().line_ends == LineEnds::kLf ? WithCrLf(text) : std::move(text);
}

std::string CodeForProject(const std::string& code) {
  if (Current().line_ends != LineEnds::kLf) return code;
  std::string file = WithLf(code);
  // Code "a\nb" gives file "a\nb", which converts back to "a\r\nb" rather than the stored code, so
  // it throws.
  if (WithCrLf(file) != code) throw LineEndsLost{};
  return file;
}

}  // namespace zr::forms
