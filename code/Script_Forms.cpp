#include "Script_Forms.h"

#include <filesystem>

#include "Script_Class.h"
#include "runner/GameFile.h"
#include "runner/Record_Fields.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

void RegisterScriptForms() {
  forms::RecordForm<CScript> form;
  form.keep_raw = false;
  form.unreadable = "not a script record";
  form.to_json = [](const CScript& script, fields::JsonWriter& w, const std::filesystem::path&) {
    w.Entry()["code"] = w.Base() + ".gml";
    w.CodeFiles()[w.Base() + ".gml"] = script.s_text;
  };
  form.from_json = [](fields::JsonReader& r, const std::filesystem::path&, CScript& script) {
    const forms::Json& entry = r.Entry();
    if (!entry.contains("code") || !entry["code"].is_string()) throw forms::FormError{"needs \"code\""};
    const std::string rel = SafeRelativeName(entry["code"].get<std::string>());
    if (rel.empty()) throw forms::FormError{"file name leaves the project folder"};
    script.s_text = r.Source()(rel);
  };
  forms::RegisterRecordForm(kScripts, std::move(form));
}

}  // namespace zr
