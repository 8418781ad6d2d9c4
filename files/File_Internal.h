// Helpers shared by the routines of the file family.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "code/Routine.h"

namespace zr::files {

// Every routine of the family is guarded, under this name.
inline constexpr char kFileFamily[] = "a file function";

// The host path of a name from the game (see platform/Paths.h).
std::string HostPath(std::string_view name);
// The host path to write a name from the game to (the game's data folder
// when its own cannot be written; see platform/Paths.h).
std::string WritePath(std::string_view name, bool keep_content);

// Closes the binary and text files and ends the search.
void CloseOpenFiles();

// The routines of each part of the family.
std::span<const RoutineEntry> FileRoutines();      // files, folders, names, included files
std::span<const RoutineEntry> ProgramRoutines();   // programs, parameters, environment, disks
std::span<const RoutineEntry> IniRoutines();       // the ini file
std::span<const RoutineEntry> RegistryRoutines();  // the registry

}  // namespace zr::files
