// The data folder of a game that cannot write beside itself.
//
// A game installed where its user cannot write (a system folder, a read-only
// image) keeps what it writes in UserDataFolder()/GAME/, GAME the name given
// here (the game file's name without folders and extension). It applies when
// the game's folder (the working folder it runs in) cannot be written, is
// decided at the first name resolved, and covers the names MapGamePath keeps
// relative: ResolveGameWritePath puts them in the data folder, and
// ResolveGamePath looks for them there first, then in the game's folder.
// Without a name ("": tests, eval) or with --no-data-folder nothing moves.
// The functions live in Paths.cpp.
#pragma once

#include <string>
#include <string_view>

namespace zr::platform {

void SetGameDataName(std::string_view game_file);
// Whether the game's folder can be written; tests install an answer (null:
// the system is asked).
using TFolderWritable = bool (*)(const std::string& folder);
void SetFolderWritableQuery(TFolderWritable q);
void SetDataFolderEnabled(bool on);
// The folder names move into, "" when they stay where they are. Decides.
const std::string& GameDataFolder();
// Decides again at the next use (after a change of the settings above).
void ForgetDataFolderDecision();
// The path to write a name from the game to: ResolveGamePath, or in the data
// folder for a moved name (its folders created). With `keep_content` (a file
// appended to, opened for reading and writing) a file of that name in the
// game's folder is first copied there.
std::string ResolveGameWritePath(std::string_view name, bool keep_content);
// --no-data-folder: 0 when args[i] is not it; 1 when taken (i moves past it).
int ParseDataFolderOption(int argc, const char* const* argv, int& i, std::string* error);

}  // namespace zr::platform
