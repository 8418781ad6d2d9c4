/*
 * Stores the highscore table per game under a registry key built from GameId, with one string per
 * rank ("Rank1", "Rank2" and on), written by EncodeHighscore and read back by DecodeHighscore.
 * Each change reads the whole table into an array, edits it in memory and writes it all back.
 * HighscoreAdd and HighscoreShow find the place with HighscorePlaceOf and shift lower entries down
 * with Insert. HighscoreShow runs a CScoreDialog over the array with a blank new entry, takes the
 * typed name from it, then writes. HighscoreLook creates the shared look lazily, and
 * ResetHighscoreLook drops it.
 */
#include "Highscore.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Dialog_Loop.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "platform/Input.h"
#include "platform/Registry.h"
#include "world/Variable_BuiltIn.h"

namespace zr::dialogs {

namespace {

// Size of the buffer the encoding mixes; only the first kNameStart plus name-length bytes are
// written out.
constexpr size_t kSlots = 1024;
// Index of the name's first byte. Bytes 0..3 hold the score little-endian, and 4..15 stay zero
// before mixing.
constexpr size_t kNameStart = 16;

// The remainder is kept in 0..255 for negative values too, so -3 gives 253.
int Mod256(int64_t v) { return int(((v % 256) + 256) % 256); }

// The characters of a UTF-8 text, each cut to its low byte.
std::string LowBytes(std::string_view utf8, size_t max) {
  // Each UTF-8 sequence is decoded by its lead byte and only the code point's low byte is kept,
  // for at most max characters. "é" (C3 A9) gives 0xE9 and U+20AC gives 0xAC. A lead byte whose
  // sequence runs past the end, or a stray continuation byte, is taken as one byte.
  std::string out;
  size_t i = 0;
  while (i < utf8.size() && out.size() < max) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < utf8.size())
      cp = (c & 7u) << 18 | (utf8[i + 1] & 63u) << 12 | (utf8[i + 2] & 63u) << 6 | (utf8[i + 3] & 63u), n = 4;
    else if (c >= 0xE0 && i + 2 < utf8.size())
      cp = (c & 15u) << 12 | (utf8[i + 1] & 63u) << 6 | (utf8[i + 2] & 63u), n = 3;
    else if (c >= 0xC0 && i + 1 < utf8.size())
      cp = (c & 31u) << 6 | (utf8[i + 1] & 63u), n = 2;
    out += char(cp & 0xFF);
    i += n;
  }
  return out;
}

// Characters 0 .. 255 as UTF-8.
std::string FromLowBytes(std::string_view bytes) {
  std::string out;
  // Each byte becomes the code point of the same value.
  for (char c : bytes) platform::AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Key() { return "\\Software\\Zandrel\\Scores\\" + std::to_string(GameId()); }

// Stays empty until HighscoreLook first runs.
std::unique_ptr<RHighscoreLook>& LookSlot() {
  static std::unique_ptr<RHighscoreLook> look;
  return look;
}

}  // namespace

std::string EncodeHighscore(int32_t score, std::string_view name_utf8, int32_t game_id) {
  const std::string name = LowBytes(name_utf8, kHighscoreNameMax);
  uint8_t slot[kSlots] = {};
  const uint32_t s = uint32_t(score);
  // Example: score 100, name "Al", game id 0 gives bytes 0..3 of 100, 0, 0, 0, and bytes 16 and 17
  // of 'A' and 'l'.
  for (int i = 0; i < 4; ++i) slot[i] = uint8_t(s >> (8 * i));
  for (size_t k = 0; k < name.size(); ++k) slot[kNameStart + k] = uint8_t(name[k]);
  // Byte i, counted from 1, gets i plus game_id added modulo 256, so in the example the 100
  // becomes 101 and the zero at byte 2 becomes 2.
  for (size_t i = 1; i <= kSlots; ++i) slot[i - 1] = uint8_t(Mod256(int64_t(slot[i - 1]) + int64_t(i) + game_id));
  std::string text;
  const size_t used = kNameStart + name.size();
  text.reserve(used * 2);
  // Each used byte becomes two letters from 'A' to 'P', high nibble first, so 101 (0x65) becomes
  // "GF". The example has 18 bytes, which make 36 letters.
  for (size_t i = 0; i < used; ++i) {
    text += char('A' + slot[i] / 16);
    text += char('A' + slot[i] % 16);
  }
  return text;
}

RHighscoreEntry DecodeHighscore(std::string_view text, int32_t game_id) {
  RHighscoreEntry e;
  // At most kNameStart + kHighscoreNameMax letter pairs are read, and an odd last letter is
  // ignored. Bytes past a short text stay zero.
  const size_t pairs = std::min(text.size() / 2, kNameStart + kHighscoreNameMax);
  uint8_t slot[kNameStart + kHighscoreNameMax] = {};
  for (size_t j = 1; j <= pairs; ++j) {
    const int v = (int(static_cast<unsigned char>(text[2 * j - 2])) - 'A') * 16 +
                  (int(static_cast<unsigned char>(text[2 * j - 1])) - 'A');
    // Subtracting j and game_id modulo 256 undoes the mixing, so "GF" at pair 1 gives back 100.
    // Letters outside A..P still wrap into 0..255.
    slot[j - 1] = uint8_t(Mod256(int64_t(v) - int64_t(j) - game_id));
  }
  e.score = int32_t(uint32_t(slot[0]) | uint32_t(slot[1]) << 8 | uint32_t(slot[2]) << 16 | uint32_t(slot[3]) << 24);
  // A name is read only from more than 16 pairs, that is, at least one pair past the score bytes.
  // Otherwise the entry's default name stays.
  if (text.size() > 33 && pairs > kNameStart)
    e.name = FromLowBytes(std::string_view(reinterpret_cast<const char*>(slot) + kNameStart, pairs - kNameStart));
  return e;
}

RHighscoreLook& HighscoreLook() {
  auto& l = LookSlot();
  if (!l) l = std::make_unique<RHighscoreLook>();
  return *l;
}

// The next HighscoreLook call builds a default look again.
void ResetHighscoreLook() { LookSlot().reset(); }

// A missing rank reads as the look's nobody text with a score of 0.
void HighscoreRead(RHighscoreEntry (&table)[kHighscorePlaces]) {
  const std::string key = Key();
  for (int i = 0; i < kHighscorePlaces; ++i) {
    const auto v = platform::RegReadString(platform::RegRoot::CurrentUser, key, "Rank" + std::to_string(i + 1));
    if (v) {
      table[i] = DecodeHighscore(*v, GameId());
    } else {
      table[i].name = HighscoreLook().nobody;
      table[i].score = 0;
    }
  }
}

void HighscoreWrite(const RHighscoreEntry (&table)[kHighscorePlaces]) {
  const std::string key = Key();
  for (int i = 0; i < kHighscorePlaces; ++i)
    platform::RegWriteString(platform::RegRoot::CurrentUser, key, "Rank" + std::to_string(i + 1),
                             EncodeHighscore(table[i].score, table[i].name, GameId()));
}

// Returns the first place whose score is strictly below the new one, so ties go below existing
// entries. With 500, 300, 300 at the top, 300 lands at index 3. Returns -1 when no entry is lower.
int HighscorePlaceOf(const RHighscoreEntry (&table)[kHighscorePlaces], int32_t score) {
  for (int i = 0; i < kHighscorePlaces; ++i)
    if (table[i].score < score) return i;
  return -1;
}

namespace {
void Insert(RHighscoreEntry (&table)[kHighscorePlaces], int place, std::string_view name, int32_t score) {
  // Entries from place down move one row lower and the last is dropped; the new entry then takes
  // place.
  for (int i = kHighscorePlaces - 1; i > place; --i) table[i] = table[i - 1];
  table[place].name.assign(name);
  table[place].score = score;
}
}  // namespace

void HighscoreClear() {
  RHighscoreEntry table[kHighscorePlaces];
  // Every name becomes the nobody text, and the scores are those of a default entry.
  for (RHighscoreEntry& e : table) e.name = HighscoreLook().nobody;
  HighscoreWrite(table);
}

void HighscoreAdd(std::string_view name, int32_t score) {
  RHighscoreEntry table[kHighscorePlaces];
  HighscoreRead(table);
  // A score that is not above any entry leaves the stored table as it was.
  const int place = HighscorePlaceOf(table, score);
  if (place < 0) return;
  Insert(table, place, name, score);
  HighscoreWrite(table);
}

namespace {

class CScoreDialog : public CDialog {
 public:
  // Holds a reference to the caller's table, which must outlive the dialog. A place of -1 means no
  // new entry and no typing. The background image comes from the look's background index when one
  // exists.
  CScoreDialog(RHighscoreEntry (&table)[kHighscorePlaces], int place) : table_(table), place_(place) {
    if (const CBackground* b = Background_Get(HighscoreLook().background)) back_.Set(b->i_bitmap, false);
  }
  const std::string& Typed() const { return typed_; }

  const char* Name() const override { return "highscore_show"; }
  // Its window stays on top, centred on the screen; with the border on it
  // has the window manager's frame and the caption.
  bool WantsWindow(platform::DialogWindowSetup& setup) override {
    setup.w = 360;
    setup.h = 400;
    setup.x = setup.y = -1;
    platform::PlaceOnScreen(setup.x, setup.y, setup.w, setup.h);
    setup.border = HighscoreLook().border;
    setup.caption = HighscoreLook().caption;
    setup.on_top = true;
    setup.modal = true;
    return true;
  }
  void Layout(int w, int h) override {
    if (InOwnWindow()) {
      x_ = y_ = 0;
      return;
    }
    // Inside the game window the 360 by 400 box grows by 2 and 21 pixels for the drawn frame, is
    // centred, and is kept at 0 or more on each axis.
    const int ww = 360 + (HighscoreLook().border ? 2 : 0), wh = 400 + (HighscoreLook().border ? 21 : 0);
    x_ = std::max(0, (w - ww) / 2);
    y_ = std::max(0, (h - wh) / 2);
  }
  void Draw() override {
    const RHighscoreLook& l = HighscoreLook();
    int cx = x_, cy = y_;
    if (l.border && !InOwnWindow()) {
      FillBox(x_, y_, x_ + 361, y_ + 420, 0x6E3A1E, 1);
      const CDialogFont& f = l.font;
      f.Draw(x_ + 6, y_ + (20 - f.Height()) / 2, f.Bytes(l.caption), 0xFFFFFF, 1);
      cx += 1;
      cy += 20;
    }
    FillBox(cx, cy, cx + 359, cy + 399, l.back_color, 1);
    back_.Draw(cx, cy, 360, 400, 1);
    const CDialogFont& f = l.font;
    for (int i = 0; i < kHighscorePlaces; ++i) {
      // Rows start 48 pixels down and are 32 apart, each text centred in a 25-pixel band. The rank
      // is right-aligned at x 41, the name starts at 48 and is cut to 209 pixels, and the score is
      // right-aligned at 337.
      const int top = cy + 48 + 32 * i + (25 - f.Height()) / 2;
      const int64_t col = i == place_ ? l.new_color : l.other_color;
      const std::string rank = f.Bytes(std::to_string(i + 1) + ".");
      f.Draw(cx + 8 + 33 - f.Width(rank), top, rank, col, 1);
      // The new row shows the typed text followed by a bar as a cursor.
      const std::string name = f.Bytes(i == place_ ? typed_ + "|" : table_[i].name);
      f.Draw(cx + 48, top, Fit(f, name, 209), col, 1);
      const std::string score = f.Bytes(std::to_string(table_[i].score));
      f.Draw(cx + 264 + 73 - f.Width(score), top, score, col, 1);
    }
    f.Draw(cx + 112, cy + 376, f.Bytes(l.close_text), l.other_color, 1);
  }
  void Handle(const RDialogInput& in) override {
    using platform::InputKind;
    // Esc or Enter finishes and keeps what was typed.
    if (in.kind == InputKind::KeyDown && (in.code == 27 || in.code == 13)) return Finish();
    if (in.kind == InputKind::Close) return Finish();
    if (in.kind != InputKind::Char || place_ < 0) return;
    // Backspace removes a whole UTF-8 character: continuation bytes (10xxxxxx) are popped until a
    // lead byte has been popped.
    if (in.code == 8) {
      while (!typed_.empty()) {
        const unsigned char c = static_cast<unsigned char>(typed_.back());
        typed_.pop_back();
        if ((c & 0xC0) != 0x80) break;
      }
    } else if (in.code >= 32 && typed_.size() < 4 * kHighscoreNameMax) {
      platform::AppendUtf8(typed_, uint32_t(in.code));
    }
  }
  // Ok or Cancel finish with the text typed so far. A Text answer becomes the name only when there
  // is a new place, and any other answer is not taken.
  bool Answer(const platform::Answer& a) override {
    using platform::AnswerKind;
    if (a.kind == AnswerKind::Ok || a.kind == AnswerKind::Cancel) return Finish(), true;
    if (a.kind == AnswerKind::Text && place_ >= 0) {
      typed_ = a.text;
      Finish();
      return true;
    }
    return false;
  }
  std::string Shown() const override {
    return place_ < 0 ? "(no new place)" : "(new place " + std::to_string(place_ + 1) + ")";
  }
  // Gives the typed name in quotes, flattened by OneLine, or empty text without a new place.
  std::string Returned() const override { return place_ < 0 ? "" : "\"" + OneLine(typed_) + "\""; }

 private:
  // The bytes that fit into w pixels.
  static std::string Fit(const CDialogFont& f, std::string bytes, int w) {
    while (!bytes.empty() && f.Width(bytes) > w) bytes.pop_back();
    return bytes;
  }
  RHighscoreEntry (&table_)[kHighscorePlaces];
  int place_;
  std::string typed_;
  CDialogImage back_;
  int x_ = 0, y_ = 0;
};

}  // namespace

// An empty name is inserted at the place before the dialog so the new row shows. The typed name,
// empty if nothing was typed, is written after the dialog, and nothing is written without a place.
void HighscoreShow(int32_t score) {
  RHighscoreEntry table[kHighscorePlaces];
  HighscoreRead(table);
  const int place = HighscorePlaceOf(table, score);
  if (place >= 0) Insert(table, place, "", score);
  CScoreDialog d(table, place);
  RunDialog(d);
  if (place < 0) return;
  table[place].name = d.Typed();
  HighscoreWrite(table);
}

void HighscoreDraw(double x1, double y1, double x2, double y2) {
  RHighscoreEntry table[kHighscorePlaces];
  HighscoreRead(table);
  // Each row is a tenth of the rectangle's height, rounded, so y1 0 and y2 200 put rows 20 apart.
  // Names start at x1, and scores end at x1 plus the rounded width.
  const double left = std::nearbyint(x1), row = std::nearbyint((y2 - y1) / 10);
  const double right = left + std::nearbyint(x2 - x1);
  for (int i = 0; i < kHighscorePlaces; ++i) {
    const double y = std::nearbyint(y1) + row * i;
    Draw_Text_Ext(left, y, table[i].name, -1, -1);
    const std::string score = std::to_string(table[i].score);
    Draw_Text_Ext(right - String_Width_Ext(score, -1, -1), y, score, -1, -1);
  }
}

}  // namespace zr::dialogs
