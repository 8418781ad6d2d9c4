// The stored form of a script for the packer, and the preparation work that
// reads and compiles the scripts.
#include "Code_Constants.h"
#include "Script_Class.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"

namespace zr {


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
