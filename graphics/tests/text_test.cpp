#include <gtest/gtest.h>

#include "graphics/Code_Page.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_Texture.h"
#include "test_util.h"

using namespace zr;
using namespace zr::testing;

namespace {

// An atlas font whose every glyph is 10 wide and 12 high; '#' and 'x' are outside its range.
std::unique_ptr<CFont> GridFont(int first = 32, int last = 126) {
  auto f = std::make_unique<CFont>();
  f->s_name = "grid";
  f->s_first = first;
  f->s_last = last;
  for (int c = first; c <= last; ++c) {
    f->s_w[c] = 10;
    f->s_h[c] = 12;
    f->s_shift[c] = 10;
  }
  f->s_shift[32] = 7;
  f->s_FontHeight = 12;
  return f;
}

std::vector<std::string> Lines(const CFont& f, std::string_view text, double w) {
  const auto& l = Text_Prepare(f, text, w);
  return std::vector<std::string>(l.begin(), l.end());
}

}  // namespace

TEST(TextLayout, LineBreaksAndEscapedHash) {
  auto f = GridFont();
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(*f, "ab#cd", -1), (V{"ab", "cd"}));
  EXPECT_EQ(Lines(*f, "a\\#b", -1), (V{"a#b"}));
  EXPECT_EQ(Lines(*f, "a\r\nb\nc\rd", -1), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(Lines(*f, "", -1), (V{}));
  EXPECT_EQ(Lines(*f, "a#", -1), (V{"a"}));
  EXPECT_EQ(Lines(*f, "##", -1), (V{"", ""}));
}

TEST(TextLayout, WrappingAtSpacesAndHyphens) {
  auto f = GridFont();
  f->s_shift[32] = 10;  // every word below is 20 wide with its space
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(*f, "a b c ", 50), (V{"a b ", "c "}));
  EXPECT_EQ(Lines(*f, "a-b c", 25), (V{"a-", "b ", "c"}));
  // A word wider than the width stands alone, unbroken.
  EXPECT_EQ(Lines(*f, "abcdefgh ij", 30), (V{"abcdefgh ", "ij"}));
}

TEST(TextLayout, WidthsAdvancesAndHeights) {
  auto f = GridFont(48, 57);  // digits only: the space is out of range
  EXPECT_EQ(f->Advance('5'), 10);
  EXPECT_EQ(f->Advance('x'), 10) << "out of range, no space: the first glyph's advance";
  auto g = GridFont();
  EXPECT_EQ(g->Advance(200), 7) << "out of range: the space's advance";
  EXPECT_EQ(g->TextWidth("a b"), 27);
}

TEST(TextLayout, NumbersShownByTheTextFunctions) {
  EXPECT_EQ(Text_From_Real(3.14159), "3.14");
  EXPECT_EQ(Text_From_Real(3), "3");
  EXPECT_EQ(Text_From_Real(-2.5), "-2.50");
}

TEST(TextLayout, AlignmentValues) {
  Text_Set_Halign(5);
  EXPECT_EQ(Text_Get_Halign(), 0);
  Text_Set_Valign(2);
  EXPECT_EQ(Text_Get_Valign(), 2);
  Text_Set_Valign(0);
}

TEST(CodePages, ConversionToBytes) {
  std::string out;
  ToCodePage("A\xE2\x82\xAC\xC3\xA9\xE4\xB8\xAD", 1252, out);  // A, euro, e-acute, a CJK character
  EXPECT_EQ(out, std::string("A\x80\xE9?"));
  EXPECT_EQ(FromCodePage(0x80, 1252), char32_t(0x20AC));
  ToCodePage("\xD0\x96", 1251, out);  // Cyrillic Zhe
  EXPECT_EQ(out, std::string("\xC6"));
  EXPECT_EQ(CharsetCodePage(204), 1251);
  EXPECT_EQ(CharsetCodePage(1), 1252);
}

TEST(FontRecord, ReadsFieldsAndChecksTheAtlas) {
  CStream s;
  s.WriteInteger(800);
  s.WriteString("Arial");
  s.WriteInteger(14);
  s.WriteBoolean(true);
  s.WriteBoolean(false);
  s.WriteInteger(32 | (204 << 16) | (2 << 24));
  s.WriteInteger(127);
  for (int c = 0; c < 256; ++c)
    for (int k = 0; k < 6; ++k) s.WriteInteger(k == 3 ? c % 20 : 0);
  s.WriteInteger(4);
  s.WriteInteger(2);
  s.WriteInteger(10);  // longer than the atlas: the first 8 bytes count
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  s.WriteBytes(bytes, 10);
  s.SetPosition(0);
  CFont f;
  ASSERT_TRUE(f.LoadFromStream(s));
  EXPECT_EQ(f.s_first, 32);
  EXPECT_EQ(f.s_charset, 204);
  EXPECT_EQ(f.s_AntiAlias, 1);
  EXPECT_EQ(f.s_FontHeight, 19);
  EXPECT_EQ(f.s_bytes.size(), 8u);
  EXPECT_EQ(f.CodePage(), 1251);

  // An atlas larger than its block is an error of the file.
  CStream bad = s;
  bad.Buffer()[bad.Size() - 14 - 4] = 100;  // s_bw := 100
  bad.SetPosition(0);
  EXPECT_FALSE(f.LoadFromStream(bad));
}

class Fonts : public RecordingTest {};

TEST_F(Fonts, RasterisedFontsFitTheirAtlas) {
  CFont f;
  ASSERT_TRUE(f.CreateFont("Arial", 12, false, false, 32, 127));
  EXPECT_GT(f.s_FontHeight, 10);
  EXPECT_LT(f.s_FontHeight, 24);
  EXPECT_GT(f.s_w['W'], f.s_w['i']);
  EXPECT_EQ(f.s_shift[32], f.s_w[32]);
  EXPECT_GT(f.s_shift[32], 0);
  EXPECT_GE(f.s_tex, 0);
  for (int c = 33; c <= 127; ++c) {
    if (!f.s_w[c]) continue;
    EXPECT_LE(f.s_x[c] + f.s_w[c], f.s_bw) << c;
    EXPECT_LE(f.s_y[c] + f.s_h[c], f.s_bh) << c;
  }
  // Metric-compatible faces: Arial's digits are all as wide as each other.
  EXPECT_EQ(f.s_shift['0'], f.s_shift['8']);
  // The largest size still fits in its (larger) atlas; beyond it no font is made.
  CFont big;
  EXPECT_FALSE(big.CreateFont("Times New Roman", kMaxFontSize + 1, true, true, 32, 255));
  ASSERT_TRUE(big.CreateFont("Times New Roman", kMaxFontSize, true, true, 32, 255));
  EXPECT_GT(big.s_bw, 2048);
  EXPECT_EQ(big.s_bytes.size(), size_t(big.s_bw) * size_t(big.s_bh));
  for (int c = 33; c <= 255; ++c)
    if (big.s_w[c]) {
      EXPECT_LE(big.s_x[c] + big.s_w[c], big.s_bw) << c;
    }
}

TEST_F(Fonts, DrawingGlyphsAndSkippingOutOfRangeBytes) {
  auto f = GridFont(65, 70);  // A..F; space out of range
  f->s_bw = f->s_bh = 16;
  f->s_bytes.assign(256, 255);
  f->InitTexture();
  rec_->Forget();
  f->Draw_String(100, 50, "AzB", 16777215, 1);
  ASSERT_EQ(rec_->draws.size(), 2u);
  EXPECT_FLOAT_EQ(rec_->draws[0].vertices[0].x, 99.5f);
  // 'z' is skipped but advances by the first glyph's advance (no space in range).
  EXPECT_FLOAT_EQ(rec_->draws[1].vertices[0].x, 119.5f);
  // Colour variants shade the whole line from left to right.
  rec_->Forget();
  f->Draw_String_Color(0, 0, "AB", 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF, 1);
  ASSERT_EQ(rec_->draws.size(), 2u);
  EXPECT_EQ(rec_->draws[0].vertices[0].color, ColorToARGB(0x0000FF, 1));
  EXPECT_EQ(rec_->draws[1].vertices[1].color, ColorToARGB(0x00FF00, 1));
  EXPECT_EQ(rec_->draws[0].vertices[1].color, ColorToARGB(Merge_Color(0x0000FF, 0x00FF00, 0.5), 1));
}

TEST_F(Fonts, StringSizesWithTheDefaultFont) {
  EXPECT_EQ(String_Height_Ext("", -1, -1), 1) << "no lines";
  EXPECT_EQ(String_Height_Ext("a#b", -1, -1), 2 * Text_Font().TextHeight());
  EXPECT_EQ(String_Height_Ext("a#b", 30, -1), Text_Font().TextHeight() + 30);
  EXPECT_GT(String_Width_Ext("Hello", -1, -1), String_Width_Ext("Hi", -1, -1));
  EXPECT_EQ(String_Width_Ext("", -1, -1), 1);
}
