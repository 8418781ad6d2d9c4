// The table of the ten best scores of a game, kept in the user's registry
// under the game's id, its window where a new entry's name is typed, and
// its drawing into the room.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Dialog_Draw.h"

namespace zr::dialogs {

inline constexpr int kHighscorePlaces = 10;
// Longer names are cut to this many characters when stored.
inline constexpr size_t kHighscoreNameMax = 240;

struct RHighscoreEntry {
  std::string name;  // UTF-8; every character 0 .. 255
  int32_t score = 0;
};

// One place as the registry holds it: the score and the low byte of each of
// the name's characters, shifted by their position and the game's id,
// written as pairs of the letters A to P.
std::string EncodeHighscore(int32_t score, std::string_view name_utf8, int32_t game_id);
// Back from a stored text; a damaged text gives what its letters say and
// never more than the storage holds.
RHighscoreEntry DecodeHighscore(std::string_view text, int32_t game_id);

// The look of the table's window (one for the whole game).
struct RHighscoreLook {
  int32_t background = -1;  // a background resource
  int64_t back_color = 0xF0FBFF;
  int64_t new_color = 0x0000FF;
  int64_t other_color = 0x000000;
  CDialogFont font{"Times New Roman", 12, 0, 0};
  bool border = true;
  std::string caption = "Top Ten Players";
  std::string nobody = "<nobody>";
  std::string close_text = "press <Escape> to close";
};
RHighscoreLook& HighscoreLook();
void ResetHighscoreLook();

// The table of the current game (GameId), read from the registry.
void HighscoreRead(RHighscoreEntry (&table)[kHighscorePlaces]);
void HighscoreWrite(const RHighscoreEntry (&table)[kHighscorePlaces]);
// The place (0 .. 9) a score would take, or -1.
int HighscorePlaceOf(const RHighscoreEntry (&table)[kHighscorePlaces], int32_t score);

void HighscoreClear();
void HighscoreAdd(std::string_view name, int32_t score);
// The window with `score` as a possible new entry whose name is typed there.
void HighscoreShow(int32_t score);
// Draws the ten places into the current target with the drawing functions' font.
void HighscoreDraw(double x1, double y1, double x2, double y2);

}  // namespace zr::dialogs
