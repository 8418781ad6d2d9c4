// The registry of this runner: a per-user SQLite database with keys and
// typed values under four roots, in the Windows manner. Every write is one
// transaction, so several running games can share the database; a reader
// never sees half a write. Key and value names are matched ignoring case.
//
// The database is UserDataFolder()/registry.sqlite3 (see Paths.h). Nothing
// here reports errors: a failed write returns false and a failed read
// returns nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zr::platform {

enum class RegRoot : int { CurrentUser = 0, LocalMachine = 1, ClassesRoot = 2, Users = 3 };
// The numbers are those of the Windows value types.
enum class RegType : int { String = 1, Binary = 3, Dword = 4 };

struct RegValue {
  RegType type = RegType::String;
  std::string data;  // the text (UTF-8), the bytes, or a DWORD as 4 little-endian bytes
};

// The database file in use.
std::string RegistryPath();
// Uses `path` from now on (tests, or a caller that knows better); closes the
// connection that is open.
void SetRegistryPath(std::string path);
void CloseRegistry();
// Makes the open database act as a full disk (`full`: it may not grow beyond
// the pages it has) or as a read-only one, until called again without them;
// the connection is opened if needed. Tests use it. False when no database
// can be opened.
bool SetRegistryLimits(bool full, bool read_only);

// Key names: parts separated by '\' or '/', leading and trailing separators
// and empty parts ignored ("\Software\A\" is "Software\A").
std::string NormalizeKey(std::string_view key);

// Creates the key and its missing parents.
bool RegCreateKey(RegRoot root, std::string_view key);
bool RegKeyExists(RegRoot root, std::string_view key);
// Sets a value, creating the key and its parents, in one transaction.
bool RegWrite(RegRoot root, std::string_view key, std::string_view name, const RegValue& value);
std::optional<RegValue> RegRead(RegRoot root, std::string_view key, std::string_view name);
bool RegDeleteValue(RegRoot root, std::string_view key, std::string_view name);

// Typed access. A real is an 8-byte binary value holding the IEEE double;
// reading it succeeds only for a binary value of exactly 8 bytes, and reading
// a string only for a string value.
bool RegWriteString(RegRoot root, std::string_view key, std::string_view name, std::string_view s);
bool RegWriteReal(RegRoot root, std::string_view key, std::string_view name, double x);
bool RegWriteBool(RegRoot root, std::string_view key, std::string_view name, bool b);
std::optional<std::string> RegReadString(RegRoot root, std::string_view key, std::string_view name);
std::optional<double> RegReadReal(RegRoot root, std::string_view key, std::string_view name);
// A DWORD value (non-zero is true) or an integer text.
std::optional<bool> RegReadBool(RegRoot root, std::string_view key, std::string_view name);

}  // namespace zr::platform
