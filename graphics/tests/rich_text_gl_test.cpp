// Rich text laid out with the runner's fonts and drawn through the OpenGL
// device, headless: each styled run lands where the layout put it, in its
// colour.
#include <gtest/gtest.h>

#include "graphics/Font_Class.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Rich_Text.h"
#include "test_util.h"

using namespace zr;
using namespace zr::testing;

namespace {

class RichTextPixels : public GLPixelTest {
 protected:
  int64_t Background() const override { return 0xFFFFFF; }

  struct Ink {
    int red = 0, dark = 0, other = 0;
  };
  // Counts the pixels of a box that are clearly red, clearly dark grey or
  // black, or anything else but the white background.
  static Ink Count(int x, int y, int w, int h) {
    TBitmap32 bm;
    Ink ink;
    if (!GR_D3D_Capture(x, y, w, h, bm)) return ink;
    for (uint32_t p : bm.s_data) {
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      if (r == 255 && g == 255 && b == 255) continue;
      if (r > 150 && g < 110 && b < 110 && r - g > 60)
        ++ink.red;
      else if (r < 110 && g < 110 && b < 110 && std::abs(r - g) < 20 && std::abs(g - b) < 20)
        ++ink.dark;
      else
        ++ink.other;
    }
    return ink;
  }
};

TEST_F(RichTextPixels, StyledRunsDrawWhereTheLayoutPutsThem) {
  RichTextView view;
  view.SetText(
      ParseRichText("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                    "\\fs32\\cf1\\b mmmm \\b0\\cf0 mmmm\\par second line}"));
  const int height = view.Layout(600);
  const auto& lines = view.Lines();
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].pieces.size(), 2u);
  const RichTextView::Piece& bold = lines[0].pieces[0];
  const RichTextView::Piece& plain = lines[0].pieces[1];
  EXPECT_EQ(height, lines[0].height + lines[1].height);
  EXPECT_GT(lines[0].height, 10);
  // Bold glyphs are wider than the plain ones of the same face and size.
  EXPECT_GT(bold.font->TextWidth("mmmm"), plain.font->TextWidth("mmmm"));
  EXPECT_EQ(plain.x, bold.width);  // the bold run's trailing space is its own

  const int x0 = 20, y0 = 30;
  view.Draw(x0, y0, 0, 400);
  const int h = lines[0].height;
  const Ink red = Count(x0 + bold.x, y0, bold.width, h);
  const Ink black = Count(x0 + plain.x + 2, y0, plain.width - 2, h);
  EXPECT_GT(red.red, 40);
  EXPECT_EQ(red.dark, 0);
  EXPECT_GT(black.dark, 30);
  EXPECT_EQ(black.red, 0);
  // Nothing left of the text, above it, or right of the first line.
  EXPECT_EQ(Count(0, 0, x0, 200).red + Count(0, 0, x0, 200).dark, 0);
  const Ink above = Count(0, 0, 640, y0);
  EXPECT_EQ(above.red + above.dark + above.other, 0);
  const int right = x0 + plain.x + plain.width + 2;
  const Ink beyond = Count(right, y0, 640 - right, h);
  EXPECT_EQ(beyond.red + beyond.dark + beyond.other, 0);
  // The second line sits below the first.
  EXPECT_GT(Count(x0, y0 + lines[1].y, 200, lines[1].height).dark, 30);

  // Scrolled by the first line's height, the second line moves to the top.
  Draw_Clear(0xFFFFFF, 1);
  view.Draw(x0, y0, lines[0].height, 400);
  EXPECT_EQ(Count(x0, y0, 300, h).red, 0);
  EXPECT_GT(Count(x0, y0, 300, lines[1].height).dark, 30);
}

TEST_F(RichTextPixels, WrapsWordsIntoTheWidthAndAligns) {
  RichTextView view;
  view.SetText(ParseRichText("{\\rtf1 alpha beta gamma delta epsilon\\par\\qr right}"));
  view.Layout(2000);
  ASSERT_EQ(view.Lines().size(), 2u);
  const int narrow = view.Layout(90);
  ASSERT_GT(view.Lines().size(), 3u);
  for (const RichTextView::Line& l : view.Lines()) {
    ASSERT_FALSE(l.pieces.empty());
    const RichTextView::Piece& last = l.pieces.back();
    // A word's trailing space may hang over the edge; its letters do not.
    EXPECT_LE(last.x + last.font->TextWidth(std::string_view(last.bytes).substr(0, last.bytes.find(' '))), 90);
  }
  EXPECT_GT(narrow, view.Lines().front().height * 3);
  // The right-aligned paragraph ends at the right edge.
  const RichTextView::Piece& r = view.Lines().back().pieces.back();
  EXPECT_EQ(r.x + r.width, 90);
}

}  // namespace

namespace {

TEST_F(RichTextPixels, ManyStylesAndDamagedTextLayOutAndDraw) {
  // Two hundred sizes and styles: fonts are made up to a bound, then shared.
  std::string many = "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}";
  for (int i = 0; i < 200; ++i)
    many += "\\f" + std::to_string(i % 2) + "\\fs" + std::to_string(8 + i) + (i % 3 ? "\\b " : "\\b0 ") + "w ";
  many += "}";
  RichTextView view;
  view.SetText(ParseRichText(many));
  const int h = view.Layout(300);
  EXPECT_GT(h, 0);
  EXPECT_GT(view.Lines().size(), 5u);
  view.Draw(0, 0, 0, 480);
  // Damaged input: whatever was read lays out and draws.
  for (const char* text : {"{\\rtf1 {\\b open", "{\\rtf1\\fs0 tiny\\fs99999 huge}", "{\\rtf1 \\tab\\tab\\tab x}",
                           "{\\rtf1 averyveryveryveryveryveryveryverylongwordwithoutanyspaceatall}"}) {
    view.SetText(ParseRichText(text));
    EXPECT_GT(view.Layout(40), 0) << text;
    view.Draw(0, 0, 0, 480);
  }
}

}  // namespace
