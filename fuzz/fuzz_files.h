// What the fuzz targets of the file functions share: the functions by name,
// called as a game calls them, and a file for their inputs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "code/Code_Error.h"
#include "fuzz/fuzz_common.h"
#include "code/Code_Function.h"
#include "files/Function_File.h"

namespace fuzz_files {

inline std::map<std::string, zr::TRoutine, std::less<>>& Routines() {
  static std::map<std::string, zr::TRoutine, std::less<>> routines;
  return routines;
}

// Installs the file functions with their errors kept quiet.
inline void Install() {
  zr::InstallFileFunctions([](std::string_view name, zr::TRoutine routine) { Routines()[std::string(name)] = routine; });
  zr::ErrorHooks().show_window = [](std::string_view, bool) { return true; };
}

// Calls the file function `name` with `args`.
inline zr::RValue Call(std::string_view name, std::initializer_list<zr::RValue> args = {}) {
  auto it = Routines().find(name);
  if (it == Routines().end()) std::abort();
  zr::RValue slots[zr::kMaxArguments];
  int n = 0;
  for (const zr::RValue& a : args) slots[n++] = a;
  zr::RValue result;
  it->second(nullptr, nullptr, n, result, slots);
  return result;
}

// A file for a target's inputs, in a fresh folder in memory where the system
// has one (/dev/shm), else under TMPDIR or /tmp; both are removed at exit.
inline std::string TempFile(const char* tag, const char* name) {
  static std::string dir, file;
  dir = fuzz_common::TempBase() + "/zr_fuzz_" + tag + "_XXXXXX";
  if (!::mkdtemp(dir.data())) std::abort();
  file = dir + "/" + name;
  std::atexit([] {
    std::remove(file.c_str());
    ::rmdir(dir.c_str());
  });
  return file;
}

}  // namespace fuzz_files
