// Scripts: the script resource, the script table and its loading and compiling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class CCode;
class CInstance;
class CStream;
struct RawResource;
struct GameData;

class CScript {
 public:
  static constexpr int32_t kVersion = 800;

  CScript();
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Clears the script, then reads the record: version 800 and the code text.
  // False (script left empty) for another version or a short record.
  bool LoadFromStream(CStream& s);
  // Writes the record as LoadFromStream reads it.
  void SaveToStream(CStream& s) const;
  // The fields of the record (Record_Fields.h); the project keeps the code
  // as a .gml file of its own.
  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    v.FilePart(s_text);
  }
  // Compiles s_text as a program into s_code.
  bool Compile();
  void Clear();

  std::string s_text;
  std::unique_ptr<CCode> s_code;  // absent until compiled
};

// The script table: slots by index with their names. An empty slot has no
// script and an empty name.
int32_t ScriptCount();
bool ScriptExists(int32_t index);
CScript* GetScript(int32_t index);
// The first valid index with that exact name, or -1.
int32_t FindScript(std::string_view name);
// The name, or "<undefined>" for an index that is not valid.
std::string ScriptName(int32_t index);

// Empties the table.
void ClearScripts();
// Appends a slot (nullptr: empty); returns its index. For tests and tools.
int32_t AddScript(std::string name, std::unique_ptr<CScript> script);
// Fills the table from the scripts chunk. False at the first record that
// cannot be read (the table then holds the scripts read so far).
bool LoadScripts(const std::vector<RawResource>& chunk);
// The stored record of one script (the packer's side).
RawResource MakeScriptResource(std::string name, std::string_view text);
// Compiles every script in index order. At the first failure reports
// "COMPILATION ERROR in Script: " + name + CR + the error text as a fatal
// error and returns false.
bool CompileScripts();

// The preparation work of this library. Both read the scripts chunk when it
// has not been read yet. PrepareConstants defines the game's constants (a
// failure shows its message box text); PrepareScripts compiles the scripts.
bool PrepareConstants(GameData& game);
bool PrepareScripts(GameData& game);

}  // namespace zr
