// The rich text reader: input text to paragraphs of styled runs, and what it
// keeps of damaged or hostile input.
#include "graphics/Rich_Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace zr;

namespace {

// A compact picture of the runs: paragraphs separated by '|', runs by '/',
// each run's style as a prefix: b, i, u, "c<colour>", "s<size>", "f<font>".
std::string Describe(const RichText& t) {
  // Run styles left at their defaults are not written: no alignment when it is 0, no colour when
  // it is negative, no size when it is 24 and no font when it is index 0, so each expectation
  // lists only what a case changes.
  std::string out;
  for (size_t p = 0; p < t.paragraphs.size(); ++p) {
    if (p) out += "|";
    const RichParagraph& para = t.paragraphs[p];
    if (para.align) out += "<" + std::to_string(para.align) + ">";
    for (size_t r = 0; r < para.runs.size(); ++r) {
      const RichRun& run = para.runs[r];
      if (r) out += "/";
      if (run.bold) out += "b";
      if (run.italic) out += "i";
      if (run.underline) out += "u";
      if (run.color >= 0) out += "c" + std::to_string(run.color);
      if (run.size != 24) out += "s" + std::to_string(run.size);
      if (run.font != 0) out += "f" + std::to_string(run.font);
      out += ":" + run.text;
    }
  }
  return out;
}

// One reader case: a label for failure messages, the input, and the expected Describe output.
struct Case {
  const char* name;
  std::string in;
  std::string runs;
};

TEST(RichText, ReadsStyledRuns) {
  // The colour table's first entry is empty, so \cf1 is the red entry and \cf2 the blue one, while
  // \cf0 gives back the default.
  const std::string head =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  const Case cases[] = {
      {"plain", head + "Hello\\par}", ":Hello"},
      {"bold on and off", head + "a\\b b\\b0 c}", ":a/b:b/:c"},
      {"italic underline", head + "\\i x\\ul y\\ulnone z\\i0 w}", "i:x/iu:y/i:z/:w"},
      {"group restores style", head + "a{\\b b}c}", ":a/b:b/:c"},
      {"colour table", head + "\\cf1 red\\cf2 blue\\cf0 auto}", "c255:red/c16711680:blue/:auto"},
      {"colour out of table", head + "\\cf9 x}", ":x"},
      {"size", head + "\\fs40 big}", "s40:big"},
      {"font", head + "\\f1 serif\\f0 sans}", "f1:serif/:sans"},
      {"paragraphs", head + "one\\par two\\par\\par three}", ":one|:two||:three"},
      {"tab", head + "a\\tab b}", ":a\tb"},
      {"plain resets", head + "\\b\\i x\\plain y}", "bi:x/:y"},
      {"alignment", head + "\\qc mid\\par\\pard left\\par\\qr r}", "<1>:mid|:left|<2>:r"},
      {"escaped symbols", head + "\\{a\\}\\\\}", ":{a}\\"},
      {"hex escape in 1252", head + "caf\\'e9}", ":caf\xC3\xA9"},
      {"unicode with fallback", head + "\\u8364?x}", ":\xE2\x82\xACx"},
      {"negative unicode", head + "\\u-4064?}", ":\xEF\x80\xA0"},
      {"uc0 keeps the next char", head + "\\uc0\\u233 e}",
       ":\xC3\xA9"
       "e"},
      {"uc2 skips a hex escape too", head + "\\uc2\\u233\\'3f?z}", ":\xC3\xA9z"},
      {"starred destination skipped", head + "{\\*\\generator Writer;}text}", ":text"},
      {"unknown starred skipped", head + "{\\*\\whatever {nested} stuff}ok}", ":ok"},
      {"picture skipped", head + "{\\pict\\wmetafile8 0123abcd}after}", ":after"},
      {"stylesheet and info skipped", head + "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}x}", ":x"},
      {"unknown words ignored", head + "\\viewkind4\\uc1\\pard\\lang1033 x}", ":x"},
      {"line break", head + "a\\line b}", ":a|:b"},
      {"quotes and dashes", head + "\\ldblquote q\\rdblquote\\emdash}", ":\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x94"},
      {"newlines in source are not text", head + "a\r\nb}", ":ab"},
      {"font table without groups", "{\\rtf1{\\fonttbl\\f0 Arial;\\f1 Courier;}\\f1 x}", "f1:x"},
  };
  // Well-formed input must never be marked damaged.
  for (const Case& c : cases) {
    const RichText t = ParseRichText(c.in);
    EXPECT_EQ(Describe(t), c.runs) << c.name;
    EXPECT_FALSE(t.damaged) << c.name;
  }
}

// \f3 is looked up by its number and gives the index of its entry in table order, which is 1; the
// nested panose group does not become part of the font's name.
TEST(RichText, ReadsTheFontTable) {
  const RichText t = ParseRichText(
      "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f3\\fcharset204{\\*\\panose 0}Courier New;}}"
      "\\f3 x}");
  ASSERT_EQ(t.fonts.size(), 2u);
  EXPECT_EQ(t.fonts[0].name, "Arial");
  EXPECT_EQ(t.fonts[1].name, "Courier New");
  EXPECT_EQ(t.fonts[1].charset, 204);
  ASSERT_EQ(t.paragraphs.size(), 1u);
  EXPECT_EQ(t.paragraphs[0].runs[0].font, 1);  // \f3 is the second entry
  // A hex escape in a Cyrillic font reads in its code page.
  const RichText c = ParseRichText("{\\rtf1{\\fonttbl{\\f0\\fcharset204 X;}}\\f0\\'c0}");
  EXPECT_EQ(Describe(c), ":\xD0\x90");
}

// Input without a rich text header is read as plain text: \r\n and \n both end a paragraph, and
// empty input gives no paragraphs at all.
TEST(RichText, PlainTextIsOneParagraphPerLine) {
  EXPECT_EQ(Describe(ParseRichText("first\r\nsecond\nthird")), ":first|:second|:third");
  EXPECT_EQ(Describe(ParseRichText("")), "");
}

// Damaged is set only where the input ends inside a group, a control word or a hex escape. Text
// after the document's end, unreadable hex digits kept as text, a size clamped to 400, an overlong
// control word and an out-of-range code point turned into the replacement character all leave it
// clear.
TEST(RichText, DamagedInputKeepsWhatCanBeShown) {
  struct Damaged {
    const char* name;
    std::string in;
    std::string runs;
    bool damaged;
  };
  const Damaged cases[] = {
      {"unclosed groups", "{\\rtf1 abc{\\b def", ":abc/b:def", true},
      {"text after the document", "{\\rtf1 a}}}b", ":a", false},
      {"backslash at the end", "{\\rtf1 a\\", ":a", true},
      {"hex escape cut", "{\\rtf1 a\\'e", ":a", true},
      {"bad hex digits", "{\\rtf1 a\\'zzb}", ":azzb", false},
      {"huge number clamped", "{\\rtf1\\fs99999999999999999999 x}", "s400:x", false},
      {"control word too long", "{\\rtf1\\" + std::string(100, 'b') + " x}", ":x", false},
      {"unicode out of range", "{\\rtf1\\u99999999?}", ":\xEF\xBF\xBD", false},
  };
  for (const Damaged& c : cases) {
    const RichText t = ParseRichText(c.in);
    EXPECT_EQ(Describe(t), c.runs) << c.name;
    EXPECT_EQ(t.damaged, c.damaged) << c.name;
  }
}

TEST(RichText, HostileInputStaysWithinBounds) {
  // Nesting far beyond the depth limit: the deep part is skipped, the text
  // around it stays.
  std::string deep = "{\\rtf1 top";
  for (int i = 0; i < 100000; ++i) deep += "{";
  deep += "hidden";
  for (int i = 0; i < 100000; ++i) deep += "}";
  deep += " end}";
  // The nested text is dropped and the flag is set, while the text before and after the nesting
  // joins into one run.
  const RichText d = ParseRichText(deep);
  EXPECT_TRUE(d.damaged);
  EXPECT_EQ(Describe(d), ":top end");

  // Alternating styles: one run per character, cut at the run limit.
  std::string many = "{\\rtf1 ";
  // Each toggle of \b starts a new run, so the count reaches the limit and stops exactly there.
  for (size_t i = 0; i < RichLimits::kMaxRuns + 100; ++i) many += i % 2 ? "\\b x" : "\\b0 y";
  const RichText m = ParseRichText(many);
  EXPECT_TRUE(m.damaged);
  size_t runs = 0;
  for (const RichParagraph& p : m.paragraphs) runs += p.runs.size();
  EXPECT_EQ(runs, RichLimits::kMaxRuns);

  // Endless paragraphs stop at the limit too.
  std::string pars = "{\\rtf1 ";
  for (size_t i = 0; i < RichLimits::kMaxRuns + 10; ++i) pars += "\\par";
  const RichText p = ParseRichText(pars);
  EXPECT_TRUE(p.damaged);
  // Paragraph starts are bounded too, with at most one more paragraph than the run limit.
  EXPECT_LE(p.paragraphs.size(), RichLimits::kMaxRuns + 1);

  // A colour table beyond its bound keeps its first entries.
  std::string colors = "{\\rtf1{\\colortbl;";
  for (size_t i = 0; i < RichLimits::kMaxTable + 50; ++i) colors += "\\red1\\green2\\blue3;";
  colors += "}\\cf1 x\\cf5000 y}";
  // The first entry after the empty one reads 1 + 2 × 256 + 3 × 65536 = 197121; \cf5000 lies
  // beyond the kept entries and leaves the default colour.
  EXPECT_EQ(Describe(ParseRichText(colors)), "c197121:x/:y");
}

}  // namespace
