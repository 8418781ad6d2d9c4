/*
 * Holds the current font and the two alignments, and lays UTF-8 text out into display lines.
 * Text_Prepare converts the text to the font's code page, turns "#" into a break, splits at CR, LF
 * and CR LF, and then wraps greedily word by word. It reuses file-level buffers, so its result is
 * only valid until the next call. The width and height builtins and the four draw builtins all go
 * through Text_Prepare. Drawing is done by DrawLines, which places the lines by alignment, either
 * axis-aligned or rotated and scaled.
 */
#include "Graphics_Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Code_Page.h"
#include "Font_Class.h"
#include "Graphics_Draw.h"

namespace zr {

namespace {

// -1 stands for the default font, which Text_Font returns in its place.
int g_font = -1;
int g_halign = 0, g_valign = 0;

// Reused buffers: preparing text allocates nothing once they are large enough.
std::string g_bytes, g_text;
std::vector<std::string> g_lines;
// Counts the entries of g_lines in use for the current text. Entries past it keep their capacity
// for later calls.
size_t g_nlines = 0;
std::vector<std::string> g_result;

std::string& NewLine() {
  if (g_nlines == g_lines.size()) g_lines.emplace_back();
  std::string& l = g_lines[g_nlines++];
  l.clear();
  return l;
}

// Word: up to and including the first space or hyphen, or the rest.
size_t WordEnd(const std::string& s, size_t from) {
  // Example: in "ab cd" from 0, the space at 2 gives 3, so the word is "ab " with its space
  // included.
  const size_t p = s.find_first_of(" -", from);
  return p == std::string::npos ? s.size() : p + 1;
}

}  // namespace

void Text_Set_Font(int ind) { g_font = Font_Exists(ind) ? ind : -1; }
int Text_Get_Font() { return g_font; }
void Text_Set_Halign(int h) { g_halign = (h == 1 || h == 2) ? h : 0; }
void Text_Set_Valign(int v) { g_valign = (v == 1 || v == 2) ? v : 0; }
int Text_Get_Halign() { return g_halign; }
int Text_Get_Valign() { return g_valign; }

CFont& Text_Font() {
  CFont* f = Font_Get(g_font);
  return f ? *f : Font_Default();
}

const std::vector<std::string>& Text_Prepare(const CFont& font, std::string_view utf8, double w) {
  ToCodePage(utf8, font.CodePage(), g_bytes);
  // "#" is a line break; "\#" a plain "#".
  g_text.clear();
  for (size_t i = 0; i < g_bytes.size(); ++i) {
    const char c = g_bytes[i];
    if (c == '#') {
      // The backslash was already copied to g_text, so it is overwritten: "a\#b" becomes "a#b".
      if (i > 0 && g_bytes[i - 1] == '\\') {
        g_text.back() = '#';
      } else {
        g_text.push_back('\r');
      }
    } else {
      g_text.push_back(c);
    }
  }
  // Line feeds: alone they break, after a carriage return they go.
  g_nlines = 0;
  // One line is always started, so text without breaks is a single line. Empty text gives one
  // empty line, which the trimming below removes.
  std::string* cur = &NewLine();
  for (size_t i = 0; i < g_text.size(); ++i) {
    const char c = g_text[i];
    if (c == '\n') {
      // A LF right after a CR adds no line, so CR LF breaks only once.
      if (i > 0 && g_text[i - 1] == '\r') continue;
      cur = &NewLine();
    } else if (c == '\r') {
      cur = &NewLine();
    } else {
      cur->push_back(c);
    }
  }
  // As a string list reads text: a break at the very end (or no text at all)
  // adds no empty line.
  if (g_nlines > 0 && g_lines[g_nlines - 1].empty() &&
      (g_text.empty() || g_text.back() == '\r' || g_text.back() == '\n'))
    --g_nlines;
  // Wrapping.
  size_t out = 0;
  // Output lines reuse g_result's strings, the same way NewLine reuses g_lines.
  auto emit = [&]() -> std::string& {
    if (out == g_result.size()) g_result.emplace_back();
    std::string& r = g_result[out++];
    r.clear();
    return r;
  };
  for (size_t li = 0; li < g_nlines; ++li) {
    const std::string& line = g_lines[li];
    // A negative width turns wrapping off, and empty lines pass through as they are.
    if (w < 0 || line.empty()) {
      emit() = line;
      continue;
    }
    size_t pos = 0;
    while (pos < line.size()) {
      // Every output line takes at least one whole word, even one wider than w. A word is never
      // split, and pos always moves forward.
      std::string& o = emit();
      size_t end = WordEnd(line, pos);
      o.assign(line, pos, end - pos);
      pos = end;
      while (font.TextWidth(o) < w && pos < line.size()) {
        end = WordEnd(line, pos);
        const std::string_view word(line.data() + pos, end - pos);
        if (font.TextWidth(o) + font.TextWidth(word) > w) break;
        o.append(word);
        pos = end;
      }
    }
  }
  // Drops the lines left over from a longer earlier text.
  g_result.resize(out);
  return g_result;
}

int String_Width_Ext(std::string_view utf8, double sep, double w) {
  const CFont& f = Text_Font();
  int best = 0;
  for (const auto& l : Text_Prepare(f, utf8, w)) best = std::max(best, f.TextWidth(l));
  // At least 1, even for empty text.
  return std::max(best, 1);
}

int String_Height_Ext(std::string_view utf8, double sep, double w) {
  const CFont& f = Text_Font();
  const size_t n = Text_Prepare(f, utf8, w).size();
  if (n == 0) return 1;
  if (sep < 0) sep = f.TextHeight();
  // With sep = -1 and font height 16, three lines give 16 + 16 × 2 = 48.
  return int(f.TextHeight() + std::nearbyint(sep) * double(n - 1));
}

namespace {

void DrawLines(double x, double y, std::string_view utf8, double sep, double w, bool transformed, double xscale,
               double yscale, double angle, bool colored, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
               double alpha) {
  const CFont& f = Text_Font();
  const auto& lines = Text_Prepare(f, utf8, w);
  const int n = int(lines.size());
  if (sep < 0) sep = f.TextHeight();
  if (!transformed) {
    // Centring moves up by the truncated half of the block: 3 lines at sep 15 give 45 / 2 = 22.
    if (g_valign == 1) y -= double(int64_t(n * sep) / 2);
    if (g_valign == 2) y -= n * sep;
    for (const auto& l : lines) {
      const int lw = f.TextWidth(l);
      // lw / 2 is integer division, so a 15-pixel line is shifted by 7.
      const double off = g_halign == 1 ? -double(lw / 2) : g_halign == 2 ? -double(lw) : 0;
      if (colored)
        f.Draw_String_Color(x + off, y, l, c1, c2, c3, c4, alpha);
      else
        f.Draw_String(x + off, y, l, c1, alpha);
      y += sep;
    }
    return;
  }
  // Lines step along the rotated downward direction. At angle 90 the step is sep × yscale in x and
  // zero in y.
  const double a = angle * M_PI / 180, s = std::sin(a), c = std::cos(a);
  const double stepx = sep * yscale * s, stepy = sep * yscale * c;
  if (g_valign == 1) {
    x -= std::nearbyint(n * sep * yscale * s / 2);
    y -= std::nearbyint(n * sep * yscale * c / 2);
  } else if (g_valign == 2) {
    x -= std::nearbyint(n * sep * yscale * s);
    y -= std::nearbyint(n * sep * yscale * c);
  }
  for (const auto& l : lines) {
    const int lw = f.TextWidth(l);
    // The alignment offset runs along the rotated baseline, which is why it is applied as (o × c,
    // −o × s).
    const double o = g_halign == 1 ? -std::nearbyint(xscale * lw / 2) : g_halign == 2 ? -std::nearbyint(xscale * lw) : 0;
    if (colored)
      f.Draw_String_Transformed_Color(x + o * c, y - o * s, l, xscale, yscale, angle, c1, c2, c3, c4, alpha);
    else
      f.Draw_String_Transformed(x + o * c, y - o * s, l, xscale, yscale, angle, c1, alpha);
    x += stepx;
    y += stepy;
  }
}

}  // namespace

void Draw_Text_Ext(double x, double y, std::string_view utf8, double sep, double w) {
  DrawLines(x, y, utf8, sep, w, false, 1, 1, 0, false, Draw_Get_Color(), 0, 0, 0, Draw_Get_Alpha());
}

void Draw_Text_Ext_Transformed(double x, double y, std::string_view utf8, double sep, double w, double xscale,
                               double yscale, double angle) {
  DrawLines(x, y, utf8, sep, w, true, xscale, yscale, angle, false, Draw_Get_Color(), 0, 0, 0, Draw_Get_Alpha());
}

void Draw_Text_Ext_Color(double x, double y, std::string_view utf8, double sep, double w, int64_t c1, int64_t c2,
                         int64_t c3, int64_t c4, double alpha) {
  DrawLines(x, y, utf8, sep, w, false, 1, 1, 0, true, c1, c2, c3, c4, alpha);
}

void Draw_Text_Ext_Transformed_Color(double x, double y, std::string_view utf8, double sep, double w, double xscale,
                                     double yscale, double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                                     double alpha) {
  DrawLines(x, y, utf8, sep, w, true, xscale, yscale, angle, true, c1, c2, c3, c4, alpha);
}

std::string Text_From_Real(double v) {
  char buf[64];
  // Whole values below 1e15 print without decimals: 3 gives "3" and 2.5 gives "2.50".
  if (std::floor(v) == v && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace zr
