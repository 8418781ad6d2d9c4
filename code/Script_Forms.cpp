/*
 * Maps script records to and from the project folder. Writing stores each script's text in a .gml
 * code file named after the entry's base and records that path under "code". Reading takes the
 * path from "code", or builds scripts/NAME.gml when there is no "code", and rejects paths that
 * leave the project folder.
 */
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
    w.CodeFile(w.Base() + ".gml", script.s_text);
  };
  // The code file is "code", or by default scripts/NAME.gml.
  form.from_json = [](fields::JsonReader& r, const std::filesystem::path&, CScript& script) {
    const forms::Json& entry = r.Entry();
    std::string given;
    // An entry that is not an object, or whose "code" is not a string, reaches the FormError;
    // "name" is used only when "code" is absent.
    if (entry.is_object() && entry.contains("code") && entry["code"].is_string())
      given = entry["code"].get<std::string>();
    else if (entry.is_object() && !entry.contains("code") && entry.contains("name") && entry["name"].is_string())
      given = "scripts/" + entry["name"].get<std::string>() + ".gml";
    else
      throw forms::FormError{"needs \"code\""};
    // An empty result from SafeRelativeName is the sign of a path outside the folder.
    const std::string rel = SafeRelativeName(given);
    if (rel.empty()) throw forms::FormError{"file name leaves the project folder"};
    script.s_text = r.CodeFile(rel, "code");
  };
  forms::RegisterRecordForm(kScripts, std::move(form));
}

}  // namespace zr
