// The builtin functions for files, folders, file names, programs, the
// command line, the environment, the registry and the ini file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/Code_Function.h"

namespace zr {

// Calls install(name, routine) for every builtin function of the family.
void InstallFileFunctions(void (*install)(std::string_view name, TRoutine routine));

// The game's id: its own registry key is "Software\Zandrel\" + id.
void SetRegistryGameId(int32_t game_id);
std::string GameRegistryKey();

// What parameter_count and parameter_string give: element 0 the program
// itself, then the parameters.
void SetProgramParameters(std::vector<std::string> parameters);

// Called every 50 ms while execute_program waits, to keep the window responsive.
void SetProgramWaitPump(void (*pump)());

// Text numbers, independent of the process locale.
// The text-file number format: " 2", " 1.500000", " -1.250000".
std::string FormatFileReal(double x);
// The number text of ini files: up to 15 significant digits, "." as point,
// "E" before an exponent ("150", "0.1", "1.5E20", "1E-5").
std::string FormatIniReal(double x);
// The ini number reader: "1,5E2" is 150; reading stops at the first
// character that does not fit.
double ParseIniReal(std::string_view text);

// Closes every file, ends the search and forgets the ini file (game end, tests).
void CloseAllFiles();

}  // namespace zr
