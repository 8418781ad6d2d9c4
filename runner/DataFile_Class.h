// CDataFile: one included file of the game, with its export rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Support_Stream.h"

namespace zr {

class CDataFile {
 public:
  std::string s_filename;
  std::string s_origname;
  bool s_exists = false;
  int32_t s_size = 0;
  bool s_store = false;
  CStream s_data;
  int32_t s_exportaction = 2;
  std::string s_exportdir;
  bool s_overwrite = false;
  bool s_freedata = true;
  bool s_removeend = true;

  // The contents are held only when they exist and were stored.
  bool Held() const { return s_exists && s_store; }
  void Clear();
  void Assign(const CDataFile& other);
  // The included-file record; false on a wrong version or an unsafe file name.
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;

  // Writes the contents to `name` when held and allowed; false otherwise.
  bool ExportIt(const std::string& name);
  // The export at game start and for export_include_file. Secure-mode refusals
  // are reported through `report` (a non-fatal error in the caller's terms).
  bool Prepare(void (*report)(const std::string&));
  // Deletes what this run exported, when asked to at the end.
  void Remove();
  void Discard();

  // Where action 3 writes, or empty when the folder is not usable here.
  std::string ExportFolder() const;

 private:
  std::vector<std::string> exported_;  // files this run wrote
};

// The included files of the running game.
extern std::vector<CDataFile> IncludedFiles;
int FindIncludedFile(const std::string& name);

}  // namespace zr
