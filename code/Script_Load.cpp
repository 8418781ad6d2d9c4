// Reading the scripts chunk of the game file into the script table, and the
// stored form of a script for the packer.
#include "Code_Constants.h"
#include "Script_Class.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"

namespace zr {

bool LoadScripts(const std::vector<RawResource>& chunk) {
  ClearScripts();
  std::vector<uint8_t> record;
  for (const RawResource& r : chunk) {
    if (!r.exists) {
      AddScript(std::string(), nullptr);
      continue;
    }
    auto script = std::make_unique<CScript>();
    try {
      if (!r.ReadRecord(record, kScripts)) return false;
    } catch (const StreamError&) {
      return false;
    }
    CStream s = CStream::View(record.data(), record.size());
    if (!script->LoadFromStream(s)) return false;
    AddScript(r.name, std::move(script));
  }
  return true;
}

RawResource MakeScriptResource(std::string name, std::string_view text) {
  CScript script;
  script.s_text = std::string(text);
  CStream s;
  script.SaveToStream(s);
  return RawResource::Make(kScripts, std::move(name), s.Buffer());
}

bool PrepareConstants(GameData& game) {
  // Script names are resource names in constant values, so the scripts
  // chunk is read first.
  if (ScriptCount() == 0 && !LoadScripts(game.resources[kScripts])) return false;
  std::string error;
  if (DefineGameConstants(game.constants, &error)) return true;
  platform::ShowMessage(error);
  return false;
}

bool PrepareScripts(GameData& game) {
  if (ScriptCount() == 0 && !LoadScripts(game.resources[kScripts])) return false;
  return CompileScripts();
}

}  // namespace zr
