// File names as games write them, made into names of this system.
//
// Games are written for Windows: they use backslashes, drive letters and
// names in any case. MapGamePath turns such a name into a host path without
// touching the disk; ResolveGamePath also finds the existing files and folders
// whose names differ only in case. The README describes the mapping.
#pragma once

#include <string>
#include <string_view>

namespace zr::platform {

// The per-user data folder: $XDG_DATA_HOME/zandrel, or ~/.local/share/zandrel
// when XDG_DATA_HOME is unset or not absolute. Not created here.
std::string UserDataFolder();
// The folder that stands for the root of drive `letter` (case ignored):
// UserDataFolder()/drives/<lower-case letter>. Created (mode 0700) on demand.
std::string DriveFolder(char letter);

// True for "X:" followed by anything, X a letter.
bool HasDriveLetter(std::string_view name);
// True for a drive letter not followed by a separator ("C:file", "C:").
bool IsDriveRelative(std::string_view name);

// The host path for a name from a game (lexical; nothing on disk is touched):
//   backslashes become slashes;
//   "X:\a\b" and "X:a" become DriveFolder(X)/a/b and DriveFolder(X)/a, with ".."
//   never leaving the drive folder;
//   "\\server\share\a" becomes UserDataFolder()/unc/server/share/a, likewise;
//   "\a" (the root of the current drive) becomes DriveFolder('c')/a;
//   "/a" stays a host absolute path (the runner's own folders are given to
//   games in that form); every other name stays relative to the current folder.
std::string MapGamePath(std::string_view name);

// MapGamePath, then each part that does not exist with its exact name is
// looked up case-insensitively in its folder, from the first missing part on;
// the first part that has no match either, and everything after it, are kept
// as given. So an existing "Saves/slot1.txt" is found as "saves\SLOT1.TXT",
// and a new file "saves\New.txt" is created in the existing folder "Saves".
// When several names match, the lowest in byte order is taken. A drive folder
// is created when the name lies on a drive.
std::string ResolveGamePath(std::string_view name);

// Simple case folding of UTF-8 text (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic); bytes that are not valid UTF-8 are kept.
std::string FoldCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Windows wildcard matching, case-insensitive: '*' any run of characters, '?'
// one character; "*.*" matches every name and a mask ending in '.' matches
// names without an extension ("*." matches "README" but not "a.txt").
bool WildcardMatch(std::string_view mask, std::string_view name);

// Reads a whole file the user named (an input script, an answers file) into
// `text`; at most `limit` bytes. False with "cannot read the WHAT file 'F'"
// or "the WHAT file 'F' is too large" in `error`.
bool ReadNamedFile(const std::string& file, size_t limit, std::string_view what, std::string& text,
                   std::string& error);

// The next line of such a file that says something, from `pos` on: its
// number (counted from 1 in `number`, which the caller starts at 0) and its
// text without the blanks before it and without a carriage return at its
// end. Empty lines and lines starting with '#' are passed over. False at the
// end of the text.
bool NextContentLine(std::string_view text, size_t& pos, int64_t& number, std::string_view& line);
// Reads each content line of `text` (as NextContentLine finds them) with
// parse(line, why); at the first it refuses, `error` becomes "LINE: why"
// and the result is false.
template <class Parse>
bool ParseContentLines(std::string_view text, std::string& error, Parse&& parse) {
  int64_t number = 0;
  size_t pos = 0;
  std::string_view line;
  while (NextContentLine(text, pos, number, line)) {
    std::string why;
    if (!parse(line, why)) {
      error = std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace zr::platform
