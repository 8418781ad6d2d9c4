// The highscore functions and actions.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Dialog_Message.h"
#include "Function_Dialogs.h"
#include "Highscore.h"
#include "code/Routine.h"
#include "world/Variable_BuiltIn.h"

namespace zr {
namespace {

using dialogs::HighscoreLook;
using dialogs::kHighscorePlaces;

// The game's 64-bit score is clamped into the int32 range the table stores, so 3000000000 becomes
// 2147483647 and a very negative score becomes INT32_MIN instead of wrapping.
int32_t CurrentScore() {
  const int64_t s = GameValues().score;
  return int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

ZR_ROUTINE(FHighscoreShow) { dialogs::HighscoreShow(ArgInt(a[0])); }
// Arguments: a[0] is the score to place, a[1] the background, a[2] the border, a[3] and a[4] the
// colours of the new and the other entries, and a[5] and a[6] the font name and size. The shared
// HighscoreLook keeps these for later shows, and colours keep only their low 24 bits.
ZR_ROUTINE(FHighscoreShowExt) {
  dialogs::RHighscoreLook& l = HighscoreLook();
  l.background = ArgInt(a[1]);
  l.border = ArgBool(a[2]);
  l.new_color = ArgColor(a[3]) & 0xFFFFFF;
  l.other_color = ArgColor(a[4]) & 0xFFFFFF;
  l.font.Change(ArgText(a[5]), ArgReal(a[6]), -1, -1);
  dialogs::HighscoreShow(ArgInt(a[0]));
}
ZR_ROUTINE(FHighscoreSetBackground) { HighscoreLook().background = ArgInt(a[0]); }
ZR_ROUTINE(FHighscoreSetBorder) { HighscoreLook().border = ArgBool(a[0]); }
ZR_ROUTINE(FHighscoreSetColors) {
  dialogs::RHighscoreLook& l = HighscoreLook();
  l.back_color = ArgColor(a[0]) & 0xFFFFFF;
  l.new_color = ArgColor(a[1]) & 0xFFFFFF;
  l.other_color = ArgColor(a[2]) & 0xFFFFFF;
}
ZR_ROUTINE(FHighscoreSetFont) {
  dialogs::RHighscoreLook& l = HighscoreLook();
  l.font.Change(ArgText(a[0]), ArgReal(a[1]), -1, -1);
  const int32_t style = ArgInt(a[2]);
  // A style outside 0..3 is not applied; the name and size are changed either way.
  if (style >= 0 && style <= 3) l.font.SetStyle(style);
}
ZR_ROUTINE(FHighscoreSetStrings) {
  dialogs::RHighscoreLook& l = HighscoreLook();
  l.caption.assign(ArgText(a[0]));
  l.nobody.assign(ArgText(a[1]));
  l.close_text.assign(ArgText(a[2]));
}
ZR_ROUTINE(FHighscoreClear) { dialogs::HighscoreClear(); }
ZR_ROUTINE(FHighscoreAdd) { dialogs::HighscoreAdd(ArgText(a[0]), ArgInt(a[1])); }
// A name is asked for only when the current score is strictly above the last place, so a score
// equal to the last place is not entered. HighscoreAdd reads the table again and finds the place
// itself.
ZR_ROUTINE(FHighscoreAddCurrent) {
  dialogs::RHighscoreEntry table[kHighscorePlaces];
  dialogs::HighscoreRead(table);
  const int32_t score = CurrentScore();
  if (score <= table[kHighscorePlaces - 1].score) return;
  const std::string name = dialogs::AskText(
      "highscore_add_current", "You reached a place in the highscore table.\rPlease provide your name.", "player");
  dialogs::HighscoreAdd(name, score);
}
ZR_ROUTINE(FHighscoreValue) {
  const int32_t place = ArgInt(a[0]);
  // A place outside 1..kHighscorePlaces returns with no result set, while highscore_name returns
  // empty text in that case.
  if (place < 1 || place > kHighscorePlaces) return;
  dialogs::RHighscoreEntry table[kHighscorePlaces];
  dialogs::HighscoreRead(table);
  ReturnReal(r, table[place - 1].score);
}
ZR_ROUTINE(FHighscoreName) {
  const int32_t place = ArgInt(a[0]);
  if (place < 1 || place > kHighscorePlaces) return ReturnText(r, "");
  dialogs::RHighscoreEntry table[kHighscorePlaces];
  dialogs::HighscoreRead(table);
  ReturnText(r, std::move(table[place - 1].name));
}
ZR_ROUTINE(FDrawHighscore) { dialogs::HighscoreDraw(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3])); }

// The font of the action: "name,size,colour,bold,italic,underline,strike-out".
void TakeActionFont(std::string_view font) {
  // The text is split into at most seven comma fields. Missing fields stay empty, and text after a
  // seventh comma is dropped. The colour field, items[2], is never read.
  std::string items[7];
  size_t n = 0, pos = 0;
  while (n < 7) {
    const size_t comma = font.find(',', pos);
    items[n++].assign(font.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  dialogs::RHighscoreLook& l = HighscoreLook();
  char* end = nullptr;
  // The size counts only when strtod consumes the whole field, so "12" gives 12. An empty field or
  // "12pt" passes -1.
  const double size = items[1].empty() ? -1 : std::strtod(items[1].c_str(), &end);
  l.font.Change(items[0], end && *end == '\0' ? size : -1, -1, -1);
  // Fields 3..6 that are exactly "1" set bits 0..3 in that order, so "Sans,12,0,1,0,1,0" sets bits
  // 1 and 4 for style 5. Any other text, "true" included, leaves the bit clear.
  int style = 0;
  for (int i = 0; i < 4; ++i)
    if (items[3 + i] == "1") style |= 1 << i;
  l.font.SetStyle(style);
}

ZR_ROUTINE(FActionHighscoreShow) {
  dialogs::RHighscoreLook& l = HighscoreLook();
  l.background = ArgInt(a[0]);
  // Only exactly 1 turns the border on, unlike highscore_set_border, which goes through ArgBool.
  l.border = ArgInt(a[1]) == 1;
  l.new_color = ArgColor(a[2]) & 0xFFFFFF;
  l.other_color = ArgColor(a[3]) & 0xFFFFFF;
  TakeActionFont(ArgText(a[4]));
  // The table is shown with the game's current score as the candidate entry.
  dialogs::HighscoreShow(CurrentScore());
}

// Script names are mapped to routines; action_highscore_clear and highscore_clear share
// FHighscoreClear.
const RoutineEntry kHighscoreRoutines[] = {
    {"highscore_show", FHighscoreShow},
    {"highscore_show_ext", FHighscoreShowExt},
    {"highscore_set_background", FHighscoreSetBackground},
    {"highscore_set_border", FHighscoreSetBorder},
    {"highscore_set_colors", FHighscoreSetColors},
    {"highscore_set_font", FHighscoreSetFont},
    {"highscore_set_strings", FHighscoreSetStrings},
    {"highscore_clear", FHighscoreClear},
    {"action_highscore_clear", FHighscoreClear},
    {"highscore_add", FHighscoreAdd},
    {"highscore_add_current", FHighscoreAddCurrent},
    {"highscore_value", FHighscoreValue},
    {"highscore_name", FHighscoreName},
    {"draw_highscore", FDrawHighscore},
    {"action_highscore_show", FActionHighscoreShow},
};

}  // namespace

void InstallHighscoreFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kHighscoreRoutines) install(e.name, e.routine);
}

}  // namespace zr
