// Helpers shared by the routines of the file family.
#pragma once

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "code/Code_Function.h"
#include "code/Function_Guard.h"
#include "code/Variable_Class.h"

namespace zr::files {

using TBody = TGuardedBody;

inline constexpr char kFileFamily[] = "a file function";
template <TBody F>
constexpr TRoutine Guarded = GuardedRoutine<F, kFileFamily>;

#define ZR_ROUTINE(fn) void fn([[maybe_unused]] int argc, [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

struct Entry {
  const char* name;
  TRoutine routine;
};

inline int64_t IntArg(const RValue& v) { return RoundToInt64(RealOf(v)); }
inline std::string TextArg(const RValue& v) { return std::string(TextOf(v)); }

// In secure mode, a name that could reach outside the game's folder: one
// with a separator or a drive ("C:file" included).
bool SecureRefuses(std::string_view name);
// The host path of a name from the game (see platform/Paths.h).
std::string HostPath(std::string_view name);

// Closes the binary and text files and ends the search.
void CloseOpenFiles();

// The routines of each part of the family.
const std::vector<Entry>& FileEntries();     // files, folders, names, included files
const std::vector<Entry>& ProgramEntries();  // programs, parameters, environment, disks
const std::vector<Entry>& IniEntries();      // the ini file
const std::vector<Entry>& RegistryEntries(); // the registry

}  // namespace zr::files
