#include "Script_Forms.h"

#include <filesystem>

#include "Script_Class.h"
#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

void RegisterScriptForms() {
  forms::ResourceForm form;
  form.write = [](const std::vector<uint8_t>& record, const std::string& base, const std::filesystem::path& project,
                  forms::Json& entry) -> std::string {
    CStream s(record);
    CScript script;
    if (!script.LoadFromStream(s) || s.Remaining() != 0) return "not a script record";
    const std::string rel = base + ".gml";
    std::error_code ec;
    std::filesystem::create_directories((project / rel).parent_path(), ec);
    if (!WriteWholeFile((project / rel).string(), script.s_text.data(), script.s_text.size()))
      return "cannot write " + rel;
    entry["code"] = rel;
    return {};
  };
  form.read = [](const forms::Json& entry, const std::filesystem::path& project,
                 std::vector<uint8_t>& record) -> std::string {
    if (!entry.contains("code") || !entry["code"].is_string()) return "needs \"code\"";
    const std::string rel = SafeRelativeName(entry["code"].get<std::string>());
    if (rel.empty()) return "file name leaves the project folder";
    CStream text;
    if (!text.LoadFromFile((project / rel).string())) return "cannot read " + rel;
    CScript script;
    script.s_text.assign(reinterpret_cast<const char*>(text.Data()), text.Size());
    CStream out;
    script.SaveToStream(out);
    record = out.Buffer();
    return {};
  };
  forms::RegisterResourceForm(kScripts, std::move(form));
}

}  // namespace zr
