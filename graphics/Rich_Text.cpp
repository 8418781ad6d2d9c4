/*
 * Turns text into paragraphs of styled runs and lays them out for drawing. ParseRichText sends
 * input that starts with the RTF signature to Reader and anything else to PlainText, which only
 * splits lines. Reader walks the bytes with a stack of GroupState, copying the top on '{' and
 * popping it on '}'. It sends control words to Word and text bytes through Byte and Char, fills
 * font and colour tables, and stops at the RichLimits caps with damaged set. RichTextView takes
 * the result through SetText; Layout wraps it into positioned lines for one width and must run
 * before Draw renders them.
 */
#include "graphics/Rich_Text.h"

#include <algorithm>
#include <cstring>

#include "graphics/Code_Page.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_Draw.h"

namespace zr {

// --- the reader -----------------------------------------------------------------------

namespace {

// The state a group keeps and restores.
struct GroupState {
  // The formatting new text takes; its text field is never filled while it sits on the stack.
  RichRun style;  // text empty
  int align = 0;
  int uc = 1;  // characters that stand for a \u escape
  // Set by \* so that an unknown word that follows makes the group skipped.
  bool skip = false;
  enum Dest : uint8_t { kText, kFontTable, kColorTable, kSkip } dest = kText;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is not a hex digit, which callers treat as a malformed escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Zero is dropped and surrogate code points become U+FFFD. U+00E9 gives C3 A9, and anything above
// 0xFFFF takes the four-byte form.
void AppendUtf8(std::string& s, char32_t u) {
  if (u == 0) return;
  if (u < 0x80) {
    s.push_back(char(u));
  } else if (u < 0x800) {
    s.push_back(char(0xC0 | (u >> 6)));
    s.push_back(char(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    s.push_back(char(0xE0 | (u >> 12)));
    s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    s.push_back(char(0x80 | (u & 0x3F)));
  } else {
    s.push_back(char(0xF0 | (u >> 18)));
    s.push_back(char(0x80 | ((u >> 12) & 0x3F)));
    s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    s.push_back(char(0x80 | (u & 0x3F)));
  }
}

// Destinations whose contents are never shown.
constexpr std::string_view kSkippedDestinations[] = {
    "stylesheet", "info",         "pict",       "header",    "footer",
    "headerl",    "headerr",      "headerf",    "footerl",   "footerr",
    "footerf",    "object",       "fldinst",    "listtable", "listoverridetable",
    "rsidtbl",    "generator",    "xmlnstbl",   "themedata", "colorschememapping",
    "datastore",  "latentstyles", "pgdsctbl",   "filetbl",   "revtbl",
    "private",    "mmathPr",      "nonshppict", "bkmkstart", "bkmkend",
    "footnote",   "annotation",   "atnid",      "atnauthor", "shp",
    "shpinst",    "sp",           "sn",         "sv",        "field_data" /* unused */,
    "template",   "userprops",    "docvar",     "comment",   "title",
    "subject",    "author",       "operator",   "keywords",  "doccomm",
    "company",    "txe",          "pn",         "pntext",    "pntxta",
    "pntxtb",     "listtext",     "xe",         "tc",        "objdata",
    "blipuid",
};

class Reader {
 public:
  // Input beyond kMaxInput is ignored.
  explicit Reader(std::string_view in) : in_(in.substr(0, std::min(in.size(), RichLimits::kMaxInput))) {}

  RichText Run() {
    // A group is pushed only while the stack size is at most kMaxDepth, so it never exceeds
    // kMaxDepth + 1 and never reallocates.
    stack_.reserve(RichLimits::kMaxDepth + 1);
    // Index 0 sits outside every group, so the document's own group is index 1.
    GroupState root;
    stack_.push_back(root);
    size_t i = 0;
    while (i < in_.size() && !full_) {
      const char c = in_[i];
      if (c == '{') {
        ++i;
        // Once overflow_ is positive, every further '{' deepens it and every '}' undoes one, until
        // the too-deep group is closed.
        if (overflow_ > 0 || stack_.size() > size_t(RichLimits::kMaxDepth)) {
          // Too deep: everything inside is skipped.
          ++overflow_;
          out_.damaged = true;
          continue;
        }
        // A new group starts with a copy of its parent's state and is restored on its '}'.
        stack_.push_back(stack_.back());
        at_group_start_ = true;
        continue;
      }
      if (c == '}') {
        ++i;
        if (overflow_ > 0) {
          --overflow_;
          continue;
        }
        EndGroupContents();
        at_group_start_ = false;
        // Size 2 means the document's group itself is closing, and a stray '}' at the root also
        // ends the document. Trimming to the root keeps the unclosed-group check below from
        // firing.
        if (stack_.size() <= 2) {
          // The document's own group closed: what follows is not part of it.
          stack_.resize(1);
          break;
        }
        stack_.pop_back();
        continue;
      }
      if (overflow_ > 0) {
        ++i;
        continue;
      }
      if (c == '\\') {
        i = ControlWord(i + 1);
        continue;
      }
      at_group_start_ = false;
      // Raw line breaks are not text; paragraphs come from \par and similar words or from an
      // escaped line break.
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      Byte(uint8_t(c));
      ++i;
    }
    // Unclosed groups or an unfinished too-deep region mark the text as damaged.
    if (stack_.size() > 1 || overflow_ > 0) out_.damaged = true;
    EndParagraph(true);
    out_.fonts = std::move(fonts_);
    return std::move(out_);
  }

 private:
  GroupState& St() { return stack_.back(); }

  // A byte of text in the current font's code page.
  void Byte(uint8_t b) {
    // In the font table, bytes up to ';' form the current font's name, capped at 64 bytes. In the
    // colour table only ';' matters. In text, bytes from 0x80 up are decoded with the current code
    // page.
    GroupState& s = St();
    if (s.dest == GroupState::kFontTable) {
      if (b == ';') {
        font_name_done_ = true;
      } else if (!font_name_done_ && cur_font_ >= 0 && fonts_[size_t(cur_font_)].name.size() < 64) {
        fonts_[size_t(cur_font_)].name.push_back(char(b));
      }
      return;
    }
    if (s.dest == GroupState::kColorTable) {
      if (b == ';' && colors_.size() < RichLimits::kMaxTable) {
        // Packed as 0x00BBGGRR: \red255\green0\blue0; gives 0x0000FF. An entry without components,
        // such as a leading ';', is stored as -1.
        colors_.push_back(color_set_ ? int32_t(red_ | green_ << 8 | blue_ << 16) : -1);
        red_ = green_ = blue_ = 0;
        color_set_ = false;
      }
      return;
    }
    if (s.dest != GroupState::kText) return;
    if (pending_skip_ > 0) {
      --pending_skip_;
      return;
    }
    Char(b < 0x80 ? char32_t(b) : FromCodePage(b, CodePage()));
  }

  // Uses the current font's charset when it is nonzero, otherwise the \ansicpg value (1252 by
  // default).
  int CodePage() const {
    const int f = stack_.back().style.font;
    if (f >= 0 && size_t(f) < fonts_.size() && fonts_[size_t(f)].charset != 0)
      return CharsetCodePage(fonts_[size_t(f)].charset);
    return ansi_cp_;
  }

  void Char(char32_t u) {
    GroupState& s = St();
    if (s.dest != GroupState::kText || u == 0) return;
    // The caps are checked before appending; full_ also ends Run's loop.
    if (text_bytes_ >= RichLimits::kMaxText) {
      full_ = true;
      out_.damaged = true;
      return;
    }
    std::vector<RichRun>& runs = para_.runs;
    const RichRun& st = s.style;
    // A new run starts whenever the style changes; it copies the style and clears the copied text.
    if (runs.empty() || !SameStyle(runs.back(), st)) {
      if (run_count_ >= RichLimits::kMaxRuns) {
        full_ = true;
        out_.damaged = true;
        return;
      }
      ++run_count_;
      runs.push_back(st);
      runs.back().text.clear();
    }
    // The paragraph takes the alignment in force at its latest character.
    para_.align = s.align;
    const size_t before = runs.back().text.size();
    AppendUtf8(runs.back().text, u);
    // Counts UTF-8 bytes, the unit kMaxText limits.
    text_bytes_ += runs.back().text.size() - before;
  }

  // Compares formatting only, never text.
  static bool SameStyle(const RichRun& a, const RichRun& b) {
    return a.font == b.font && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.color == b.color;
  }

  void EndParagraph(bool last) {
    // An empty trailing paragraph is dropped. An empty one in mid-text takes the group's
    // alignment, since no character set it.
    if (last && para_.runs.empty()) return;
    if (para_.runs.empty()) para_.align = St().align;
    out_.paragraphs.push_back(std::move(para_));
    para_ = RichParagraph{};
  }

  void EndGroupContents() {
    // A font group that closes without ';' still ends that font's name.
    if (St().dest == GroupState::kFontTable && cur_font_ >= 0 && !font_name_done_) font_name_done_ = true;
  }

  // Reads the control word or symbol after a backslash at `i`; returns the
  // position after it.
  size_t ControlWord(size_t i) {
    // A backslash at the very end of input reads nothing.
    if (i >= in_.size()) return i;
    const char c = in_[i];
    if (!IsLetter(c)) {
      at_group_start_ = false;
      return Symbol(i);
    }
    size_t j = i;
    while (j < in_.size() && IsLetter(in_[j])) ++j;
    const size_t len = j - i;
    // The view is cut to kMaxWord. A longer word is still consumed with its parameter but ignored,
    // since word_ok is false.
    std::string_view word = in_.substr(i, std::min(len, size_t(RichLimits::kMaxWord)));
    const bool word_ok = len <= size_t(RichLimits::kMaxWord);
    bool has_num = false, neg = false;
    int64_t num = 0;
    // A '-' belongs to the parameter only when a digit follows it.
    if (j < in_.size() && in_[j] == '-' && j + 1 < in_.size() && IsDigit(in_[j + 1])) {
      neg = true;
      ++j;
    }
    int digits = 0;
    while (j < in_.size() && IsDigit(in_[j])) {
      // Digits beyond kMaxDigits are consumed but no longer accumulated, which keeps num bounded.
      if (digits < RichLimits::kMaxDigits) num = num * 10 + (in_[j] - '0');
      ++digits;
      ++j;
      has_num = true;
    }
    if (neg) num = -num;
    if (j < in_.size() && in_[j] == ' ') ++j;  // the delimiting space belongs to the word
    // The flag is consumed here, but Word does not use it.
    const bool group_start = at_group_start_;
    at_group_start_ = false;
    if (word_ok) Word(word, has_num, num, group_start);
    return j;
  }

  size_t Symbol(size_t i) {
    const char c = in_[i];
    switch (c) {
      case '\\':
      case '{':
      // Escaped backslash and braces become literal text.
      case '}': Text(char32_t(uint8_t(c))); return i + 1;
      // \~ is a no-break space and \_ a non-breaking hyphen.
      case '~': Text(0xA0); return i + 1;
      case '_': Text(0x2011); return i + 1;
      case '-': return i + 1;  // optional hyphen
      case '*':
        // The group is skipped at once. fonttbl, colortbl and the listed destinations still set
        // their own destination, because Word checks them first.
        St().skip = true;
        St().dest = GroupState::kSkip;
        return i + 1;
      case '\r':
      // A backslash before a raw line break is a paragraph break.
      case '\n': Paragraph(); return i + 1;
      case '\'': {
        // \'hh gives one byte. In the font table it joins the name, and in text it is decoded like
        // a plain byte; other destinations drop it.
        if (i + 2 < in_.size()) {
          const int h = HexValue(in_[i + 1]), l = HexValue(in_[i + 2]);
          if (h >= 0 && l >= 0) {
            if (St().dest == GroupState::kFontTable) {
              Byte(uint8_t(h * 16 + l));
            } else if (St().dest == GroupState::kText) {
              if (pending_skip_ > 0) {
                --pending_skip_;
              } else {
                const uint8_t b = uint8_t(h * 16 + l);
                Char(b < 0x80 ? char32_t(b) : FromCodePage(b, CodePage()));
              }
            }
            return i + 3;
          }
        }
        // An escape cut by the end of the input ends it.
        return i + 2 < in_.size() ? i + 1 : in_.size();
      }
      default: return i + 1;
    }
  }

  void Text(char32_t u) {
    // Used for symbols and named characters; like bytes, these count against pending_skip_.
    if (St().dest != GroupState::kText) return;
    if (pending_skip_ > 0) {
      --pending_skip_;
      return;
    }
    Char(u);
  }

  void Paragraph() {
    if (St().dest != GroupState::kText) return;
    // The paragraph count shares the kMaxRuns cap.
    if (out_.paragraphs.size() >= RichLimits::kMaxRuns) {
      full_ = true;
      out_.damaged = true;
      return;
    }
    EndParagraph(false);
  }

  static int Clamp(int64_t v, int lo, int hi) { return int(std::clamp<int64_t>(v, lo, hi)); }

  void Word(std::string_view w, bool has_num, int64_t num, bool group_start) {
    GroupState& s = St();
    pending_skip_ = 0;
    // Destinations.
    if (w == "fonttbl") {
      s.dest = GroupState::kFontTable;
      return;
    }
    if (w == "colortbl") {
      s.dest = GroupState::kColorTable;
      return;
    }
    for (std::string_view d : kSkippedDestinations) {
      if (w == d) {
        s.dest = GroupState::kSkip;
        return;
      }
    }
    // Inside a skipped group, every other word is ignored.
    if (s.dest == GroupState::kSkip) return;
    if (s.dest == GroupState::kFontTable) {
      // \fN opens a font entry whose document number is kept at the same index in font_numbers_.
      // Past kMaxTable, cur_font_ is -1 and that font's name and charset are discarded.
      if (w == "f" && has_num) {
        if (fonts_.size() < RichLimits::kMaxTable) {
          font_numbers_.push_back(num);
          fonts_.emplace_back();
          cur_font_ = int(fonts_.size()) - 1;
          font_name_done_ = false;
        } else {
          cur_font_ = -1;
        }
      } else if (w == "fcharset" && has_num && cur_font_ >= 0) {
        fonts_[size_t(cur_font_)].charset = Clamp(num, 0, 255);
      }
      return;
    }
    if (s.dest == GroupState::kColorTable) {
      // A component without a number reads as 0.
      if (w == "red") red_ = Clamp(num, 0, 255), color_set_ = true;
      if (w == "green") green_ = Clamp(num, 0, 255), color_set_ = true;
      if (w == "blue") blue_ = Clamp(num, 0, 255), color_set_ = true;
      return;
    }
    (void)group_start;
    RichRun& st = s.style;
    // A word without a number, or with a nonzero one, turns the toggle on; \b0 turns it off.
    const bool on = !has_num || num != 0;
    if (w == "par" || w == "line" || w == "sect" || w == "page") {
      Paragraph();
    } else if (w == "tab") {
      Text(U'\t');
    } else if (w == "b") {
      st.bold = on;
    } else if (w == "i") {
      st.italic = on;
    } else if (w == "ul") {
      st.underline = on;
    } else if (w == "ulnone") {
      st.underline = false;
    } else if (w == "fs") {
      // Half points, with 24 (12 pt) when no number is given.
      st.size = has_num ? Clamp(num, 2, 400) : 24;
    } else if (w == "cf") {
      const int64_t k = has_num ? num : 0;
      // \cfN indexes the colour table; an index out of range gives -1.
      st.color = k >= 0 && size_t(k) < colors_.size() ? colors_[size_t(k)] : -1;
    } else if (w == "f") {
      // Maps the document's font number to its table index; the last matching entry wins, and an
      // unknown number gives -1.
      st.font = -1;
      for (size_t k = 0; k < font_numbers_.size(); ++k)
        if (font_numbers_[k] == num) st.font = int(k);
    } else if (w == "plain") {
      // Resets character formatting but keeps the font.
      const int font = st.font;
      st = RichRun{};
      st.font = font;
    } else if (w == "pard") {
      // Only the alignment is reset here.
      s.align = 0;
    } else if (w == "ql") {
      s.align = 0;
    } else if (w == "qc") {
      s.align = 1;
    } else if (w == "qr") {
      s.align = 2;
    } else if (w == "u" && has_num) {
      int64_t v = num;
      if (v < 0) v += 65536;
      // Zero or anything out of range becomes U+FFFD. Then the next uc characters are treated as
      // fallback and skipped.
      Char(v > 0 && v < 0x110000 ? char32_t(v) : char32_t(0xFFFD));
      pending_skip_ = s.uc;
    } else if (w == "uc" && has_num) {
      s.uc = Clamp(num, 0, 16);
    } else if (w == "ansicpg" && has_num) {
      // Only 1250 to 1254 are kept; any other value falls back to 1252.
      ansi_cp_ = Clamp(num, 0, 65535);
      if (ansi_cp_ != 1250 && ansi_cp_ != 1251 && ansi_cp_ != 1252 && ansi_cp_ != 1253 && ansi_cp_ != 1254)
        ansi_cp_ = 1252;
    } else if (w == "emdash") {
      Text(0x2014);
    } else if (w == "endash") {
      Text(0x2013);
    } else if (w == "lquote") {
      Text(0x2018);
    } else if (w == "rquote") {
      Text(0x2019);
    } else if (w == "ldblquote") {
      Text(0x201C);
    } else if (w == "rdblquote") {
      Text(0x201D);
    } else if (w == "bullet") {
      Text(0x2022);
    } else if (s.skip) {
      // An unknown destination marked as ignorable.
      s.dest = GroupState::kSkip;
    }
  }

  std::string_view in_;
  std::vector<GroupState> stack_;
  RichText out_;
  RichParagraph para_;
  std::vector<RichFontEntry> fonts_;
  std::vector<int64_t> font_numbers_;
  std::vector<int32_t> colors_;
  // The index in fonts_ of the entry being read, or -1 when there is none or the table is full.
  int cur_font_ = -1;
  bool font_name_done_ = false;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool color_set_ = false;
  // The depth of braces inside a group that went past kMaxDepth.
  int overflow_ = 0;
  int pending_skip_ = 0;
  int ansi_cp_ = 1252;
  size_t run_count_ = 0, text_bytes_ = 0;
  bool full_ = false;
  bool at_group_start_ = false;
};

RichText PlainText(std::string_view in) {
  RichText t;
  in = in.substr(0, std::min(in.size(), RichLimits::kMaxInput));
  // Splits at CR, LF or CRLF, one paragraph a line. "a\n" gives "a" and an empty paragraph, and
  // empty input gives one empty paragraph.
  size_t bytes = 0;
  size_t start = 0;
  while (start <= in.size()) {
    size_t end = in.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = in.size();
    RichParagraph p;
    if (end > start) {
      RichRun r;
      r.text.assign(in.substr(start, end - start));
      bytes += r.text.size();
      p.runs.push_back(std::move(r));
    }
    t.paragraphs.push_back(std::move(p));
    // The limits are checked after adding, so the paragraph that reaches a limit is kept.
    if (t.paragraphs.size() >= RichLimits::kMaxRuns || bytes >= RichLimits::kMaxText) {
      t.damaged = true;
      break;
    }
    if (end >= in.size()) break;
    start = end + (in[end] == '\r' && end + 1 < in.size() && in[end + 1] == '\n' ? 2 : 1);
  }
  return t;
}

}  // namespace

RichText ParseRichText(std::string_view in) {
  // Only an exact, case-sensitive "{\rtf" prefix selects the RTF reader.
  if (in.substr(0, 5) != "{\\rtf") return PlainText(in);
  return Reader(in).Run();
}

// --- the view -------------------------------------------------------------------------

RichTextView::RichTextView() = default;
RichTextView::~RichTextView() = default;

void RichTextView::SetText(RichText text) {
  text_ = std::move(text);
  // -1 never equals a requested width, so the next Layout runs in full.
  width_ = -1;
  lines_.clear();
  height_ = 0;
}

const CFont* RichTextView::FontFor(const RichRun& r) {
  std::string face = default_face_;
  if (r.font >= 0 && size_t(r.font) < text_.fonts.size() && !text_.fonts[size_t(r.font)].name.empty())
    face = text_.fonts[size_t(r.font)].name;
  // Half points are rounded up to points: 24 gives 12, 25 gives 13. The result is clamped to 4..72
  // and cached by face, points, bold and italic.
  const int points = std::clamp((r.size + 1) / 2, 4, 72);
  auto key = std::make_tuple(face, points, r.bold, r.italic);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.get();
  // A text with many faces and sizes keeps a bounded set of fonts: beyond it
  // every further style is drawn with the first one made.
  if (fonts_.size() >= 48 && !fonts_.empty()) return fonts_.begin()->second.get();
  auto f = std::make_unique<CFont>();
  // When the named face cannot be created, the default face is tried in the same object.
  if (!f->CreateFont(face, points, r.bold, r.italic, 32, 255) && face != default_face_) {
    f->CreateFont(default_face_, points, r.bold, r.italic, 32, 255);
  }
  f->InitTexture();
  const CFont* p = f.get();
  fonts_.emplace(std::move(key), std::move(f));
  return p;
}

int RichTextView::Layout(int width) {
  // Layout is cached per width; asking for the same width again returns the stored height.
  if (width == width_) return height_;
  width_ = width;
  lines_.clear();
  int y = 0;
  constexpr int kTabStop = 48;
  // With a width of 0 or less, wrapping still happens at 1, so each word goes on its own line.
  const int wrap = std::max(width, 1);
  std::string bytes;
  for (const RichParagraph& p : text_.paragraphs) {
    Line line;
    line.y = y;
    int x = 0;
    // Height of an empty paragraph: its default font's line.
    const RichRun empty_style;
    // The first line's height starts from the paragraph's first run, or from the default style
    // when the paragraph is empty.
    const CFont* first = FontFor(p.runs.empty() ? empty_style : p.runs.front());
    line.height = first->TextHeight();
    auto finish = [&](Line& l, int line_width) {
      if (p.align != 0) {
        const int shift = p.align == 1 ? (width - line_width) / 2 : width - line_width;
        for (Piece& pc : l.pieces) pc.x += std::max(shift, 0);
      }
      y += l.height;
      lines_.push_back(std::move(l));
    };
    for (const RichRun& r : p.runs) {
      const CFont* f = FontFor(r);
      const int32_t col = r.color < 0 ? 0 : r.color;
      // Run text is converted to the font's code page, and widths are measured on those bytes.
      ToCodePage(r.text, f->CodePage(), bytes);
      size_t pos = 0;
      while (pos < bytes.size()) {
        // One word (with its trailing spaces) or one tab at a time.
        size_t end = pos;
        if (bytes[pos] == '\t') {
          // Moves to the next multiple of 48: x=50 gives 96, and x=48 also gives 96.
          const int nx = (x / kTabStop + 1) * kTabStop;
          x = nx;
          ++pos;
          continue;
        }
        while (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '\t') ++end;
        while (end < bytes.size() && bytes[end] == ' ') ++end;
        // A word is its non-blank bytes plus its trailing spaces.
        std::string_view word(bytes.data() + pos, end - pos);
        int w = f->TextWidth(word);
        // Wrapping happens only on a line that is not empty, so a word wider than the line stays
        // whole on a line of its own.
        if (x > 0 && x + w > wrap) {
          const int line_width = x;
          Line next;
          finish(line, line_width);
          line = std::move(next);
          line.y = y;
          line.height = f->TextHeight();
          x = 0;
          // Spaces that begin a wrapped line are dropped.
          size_t k = 0;
          while (k < word.size() && word[k] == ' ') ++k;
          // A word of spaces only becomes empty here and adds no piece.
          word.remove_prefix(k);
          w = f->TextWidth(word);
        }
        if (!word.empty()) {
          Piece pc;
          pc.x = x;
          pc.bytes.assign(word);
          pc.font = f;
          pc.color = col;
          pc.underline = r.underline;
          pc.width = w;
          line.pieces.push_back(std::move(pc));
          line.height = std::max(line.height, f->TextHeight());
        }
        x += w;
        pos = end;
      }
    }
    // The last line is finished even when empty, so every paragraph yields at least one line.
    finish(line, x);
  }
  height_ = y;
  return height_;
}

void RichTextView::Draw(double x, double y, int scroll, int clip_h) const {
  // Lines are in increasing y: lines wholly above are skipped, and drawing stops at the first line
  // below clip_h.
  for (const Line& l : lines_) {
    const int top = l.y - scroll;
    if (top + l.height <= 0) continue;
    if (top >= clip_h) break;
    for (const Piece& pc : l.pieces) {
      // Pieces of a line share its baseline: smaller fonts sit lower.
      const double py = y + top + (l.height - pc.font->TextHeight());
      pc.font->Draw_String(x + pc.x, py, pc.bytes, pc.color, 1.0);
      if (pc.underline) {
        const double uy = py + pc.font->TextHeight() - 1;
        const uint32_t b = uint32_t(pc.color);
        // Swaps the stored 0x00BBGGRR into opaque 0xAARRGGBB: 0x0000FF (red) gives 0xFFFF0000.
        const uint32_t c = 0xFF000000u | (b & 0xFF) << 16 | (b & 0xFF00) | (b >> 16 & 0xFF);
        // A one-pixel line across the piece's width on the bottom row of its text height.
        Draw_Rectangle(x + pc.x, uy, x + pc.x + pc.width - 1, uy, c, c, c, c, false);
      }
    }
  }
}

}  // namespace zr
