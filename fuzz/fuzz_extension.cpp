// libFuzzer target for the script file of an extension package: the input
// is the file's contents, split into the sections of four functions (ids,
// argument counts and one constant's value taken from the first bytes), then
// the package is prepared: the constant defined, the functions compiled. The
// code is not run (a text may loop for ever). Secure mode is on while the
// package is prepared, so its library file is not opened. Any text must end
// in a compile error or a prepared package, never a crash or an unbounded
// allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "code/Code_Constants.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Extension_Package.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "runner/GameSettings.h"
#include "runner/TempFolder.h"
#include "fuzz/fuzz_common.h"
#include "tools/Runner_Setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_common::InstallQuietRunner();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  zr::GameData game;
  zr::CExtensionPackage& p = game.extensions.emplace_back();
  p.s_name = "fuzz";
  p.s_folder = "fuzz";
  zr::CExtensionFile& lib = p.s_includes.emplace_back();
  lib.s_filename = "fuzz.dll";
  lib.s_kind = 1;
  lib.s_functions.emplace_back().s_name = "lib_fn";
  lib.s_functions.back().s_extname = "lib_fn";
  lib.s_functions.back().s_id = 5;
  zr::CExtensionFile& file = p.s_includes.emplace_back();
  file.s_filename = "fuzz.gml";
  file.s_kind = 2;
  static const char* const kNames[] = {"f_a", "f_b", "f_c", "f_d"};
  for (int i = 0; i < 4; ++i) {
    zr::CExtensionFunction& f = file.s_functions.emplace_back();
    f.s_name = f.s_extname = kNames[i];
    f.s_id = data[i] % 5;
    f.s_argcount = int8_t(data[i]) >> 4;
  }
  file.s_init = kNames[data[0] % 4];
  file.s_final = kNames[data[1] % 4];
  file.s_constants.push_back({"FUZZ_K", std::string(reinterpret_cast<const char*>(data + 2), 2)});
  file.s_data.assign(data + 4, data + size);
  zr::SplitScriptFile(file);

  zr::ResetErrorReporting();
  zr::ClearGameConstants();
  zr::SecureMode = true;  // the library file is not opened
  const bool prepared = zr::PrepareExtensionPackages(game);
  zr::SecureMode = false;
  if (prepared) {
    for (const char* name : kNames) zr::FunctionArgCount(zr::FindFunction(name));
  }
  zr::ClearError();
  zr::ResetErrorReporting();
  zr::ResetExtensionPackages();
  zr::ClearGameConstants();
  return 0;
}
