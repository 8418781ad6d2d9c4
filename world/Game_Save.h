// Saved games: the running game's values, its global variables and every
// live room with its instances and tiles, written to one file and read back
// in place of the running game, with the builtin functions, the actions and
// the F5/F6 keys that do so.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "code/Routine.h"

namespace zr {

class CByteReader;
class CStream;

// The saved game of the running game, appended to `s`.
void WriteSavedGame(CStream& s);

enum class LoadOutcome : uint8_t {
  Loaded,
  OtherVersion,  // the file's first integer is not the format's version
  OtherGame,     // saved by a game with another id
  Damaged,       // ends early, counts beyond the data, unknown objects, a bad record
};
// Reads a whole saved game and, only when every part of it is sound, puts
// it in place of the running game's (no event runs). Anything else leaves
// the running game exactly as it was.
LoadOutcome LoadSavedGame(std::span<const uint8_t> data);
// The same, reading from `r` (a file in pieces, say) up to its end.
LoadOutcome LoadSavedGame(CByteReader& r);

// Writes the saved game to `file` (a game's file name). The file is written
// beside its final name and renamed over it only once complete, so a failed
// save leaves any earlier file as it was. Reports a refusal in secure mode or
// a failure to write (not fatal); false then.
bool SaveGame(const std::string& file);
// Loads the saved game in `file`. A missing file does nothing, silently; a
// file that cannot be read, of another version or game, or damaged is
// reported (not fatal) and changes nothing. True when loaded.
bool LoadGame(const std::string& file);

// What loading needs of the graphics layer: fitting the window to the room
// now current, as a room start does. Unset: the window is left as it is.
struct RSaveGameHooks {
  void (*fit_window)() = nullptr;
};
RSaveGameHooks& SaveGameHooks();
// The names of the hooks above that are not set.
std::vector<std::string> UnsetSaveGameHooks();

// Sets the F5/F6 keys of the step and the main loop's deferred load.
void InstallSavedGames();
// game_save, game_load, action_save_game, action_load_game.
void InstallSaveGameFunctions(TInstallRoutine install);

}  // namespace zr
