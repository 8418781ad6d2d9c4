// Extension package records as the game file carries them. Preparing and
// calling the packages is the script language's business.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Support_Stream.h"

namespace zr {

struct CExtensionFunction {
  std::string s_name;
  std::string s_extname;
  int32_t s_kind = 0;
  int32_t s_id = 0;
  int32_t s_argcount = 0;
  std::array<int32_t, 17> s_argtype{};
  int32_t s_returntype = 2;
  std::string s_script;  // code of a script function, from its file's #define section
};

struct CExtensionConstant {
  std::string s_name;
  std::string s_value;
};

struct CExtensionFile {
  std::string s_filename;
  int32_t s_kind = 0;  // 1 library, 2 script file, 3 no contents, 4 other file
  std::string s_init;
  std::string s_final;
  std::vector<CExtensionFunction> s_functions;
  std::vector<CExtensionConstant> s_constants;
  std::vector<uint8_t> s_data;  // the file's contents (not for kind 3)
};

struct CExtensionPackage {
  std::string s_name;
  std::string s_folder;
  std::vector<CExtensionFile> s_includes;
  int32_t s_key = 0;  // substitution key of the contents block

  // Reads one package record and its contents block. When `write_files` is set,
  // library and other files are written into the package folder of the temporary
  // folder. False when the record fails (wrong version, unsafe names, bad data).
  bool LoadFromExeStream(CStream& s, bool write_files);
  void SaveToExeStream(CStream& s) const;

  // Folder inside the temporary folder (relative, '/' separators).
  std::string FolderName() const;
};

// Splits a script file into its #define sections and hands each function of
// `file` whose external name matches a section that section's code.
void SplitScriptFile(CExtensionFile& file);

}  // namespace zr
