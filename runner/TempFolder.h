// The private temporary folder and safe handling of names read from game data.
#pragma once

#include <string>
#include <string_view>

namespace zr {

// Secure mode: games may not write outside their own folders.
extern bool SecureMode;
// In secure mode, a file name with a folder or a drive in it: the game may
// not write (or run) it. False when secure mode is off.
bool SecureModeRefuses(std::string_view name);
// Reads secure mode from the user's preferences in the registry, once at
// program start. Without a registry database nothing is created and the mode
// stays off.
void ReadSecureMode();

// Creates the temporary folder (base from "tempdir.txt" beside the executable,
// then $temp, $tmp, $TMPDIR, then /tmp, then the current directory). Shows the
// failure message and returns false when nothing could be created.
bool CreateTempFolder();
// Removes the folder's files and subfolders (only inside the folder) and the folder.
void DeleteTempFolder();
// Path without a trailing separator; empty when there is none.
const std::string& TempFolder();
// For tests: use `path` (already existing) as the temporary folder.
void SetTempFolderForTesting(std::string path);
// A fresh name in the temporary folder: folder + "/a" + number + extension.
std::string TempFileName(std::string_view extension);

// A name from game data made into a relative path with '/' separators, or
// empty when it is not a plain relative name (absolute, a drive, "..", empty parts).
std::string SafeRelativeName(std::string_view name);
// Creates a folder and its missing parents.
bool CreateFolders(const std::string& path);
bool FileExists(const std::string& path);
bool WriteWholeFile(const std::string& path, const void* data, size_t n);

}  // namespace zr
