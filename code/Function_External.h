// The table of external functions (native functions of shared libraries,
// defined by game code with external_define or by extension packages) and
// the external_ builtin functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RValue.h"
#include "Routine.h"

namespace zr {

inline constexpr int kMaxExternalArguments = 16;
// Above this many arguments every argument is a real.
inline constexpr int kMaxExternalStringArguments = 4;

// Defines the function `function` of `library` with `count` arguments
// (`string_args[i]` marks a string; the rest are reals) and the result kind.
// Libraries are opened once per name (case ignored). Returns the function's
// id, or -1 with the reason in `why` (also written to the trace log).
int32_t DefineExternal(std::string_view library, std::string_view function, bool stdcall, bool result_string,
                       std::span<const bool> string_args, std::string* why = nullptr);

// Calls external function `id` with `argc` arguments (reals and strings as
// defined; a value of the other kind passes as 0 or ""). The result is the
// real 0 unless the function ran. False, with the reason in `why`, for an
// unknown id, a count other than the defined one, or a freed library: the
// function is then not called.
bool CallExternal(int32_t id, const RValue* args, int argc, RValue& result, const char** why);

// The text reported for a call of `id` that failed with `why`.
std::string ExternalCallFailure(int32_t id, const char* why);

// Unloads `library` (case ignored); every function defined from it fails
// from then on.
void FreeExternalLibrary(std::string_view library);

// The folders a library name is looked for in after its own: the game's
// folder, then the extension package folders.
void SetLibrarySearchFolders(std::vector<std::string> folders);
void AddLibrarySearchFolder(std::string folder);

// Unloads every library and empties the table (end of the program, tests).
void ResetExternalFunctions();

// The texts of a call that did not reach its function. The first is one
// object for the whole program (not a pointer to a literal, of which each
// file may hold a copy), so a failure is recognised by its address.
inline constexpr char kExternalUnknownId[] = "Unable to find DLL function with id=";
inline constexpr const char* kExternalWrongCount = "Calling DLL function with wrong number of arguments.";
inline constexpr const char* kExternalFreed = "Calling DLL function - unable to load DLL";

// external_define, external_call, external_free, their numbered forms and
// get_function_address.
void InstallExternalFunctions(TInstallRoutine install);

}  // namespace zr
