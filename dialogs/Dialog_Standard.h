// The colour, file and folder dialogs: the desktop's own (zenity) when a
// player is there and the program is on PATH, otherwise a line to type the
// answer in, drawn by the runner (and answered like every dialog without a
// player). Programs are started with an argument vector, never a shell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr::dialogs {

// The colour chosen (0x00BBGGRR), or -1 when cancelled.
int64_t AskColor(int64_t start);
// A file to open or save: `filter` pairs descriptions and patterns, all
// separated by "|" ("Text files|*.txt;*.doc|All|*.*"); "" when cancelled.
std::string AskFile(bool save, std::string_view filter, std::string_view fname);
// A folder; "" when cancelled. `caption` "" for the plain folder dialog.
std::string AskFolder(std::string_view caption, std::string_view start, const char* name);

// What the desktop dialogs are asked and give back (for tests): the zenity
// arguments of each, and the answer read from its output.
std::vector<std::string> ZenityColorArgs(int64_t start);
int64_t ZenityColorResult(std::string_view output);
std::vector<std::string> ZenityFileArgs(bool save, std::string_view filter, std::string_view fname);
// A typed colour: "R,G,B", "#RRGGBB" or a colour number; -1 when none of them.
int64_t ParseTypedColor(std::string_view text);

}  // namespace zr::dialogs
