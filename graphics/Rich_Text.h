// Rich text: the formatted text a game carries for its information window and
// its text splash screens. A bounded reader of the rich text format's common
// subset (fonts, colours, bold, italic, underline, sizes, paragraphs, tabs,
// unicode and code-page escapes; pictures and unknown destinations skipped)
// turns it into paragraphs of styled runs; a view lays them out into a width
// with the runner's fonts and draws them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zr {

class CFont;

struct RichRun {
  std::string text;  // UTF-8; a tab is '\t'
  int font = 0;      // index into RichText::fonts
  int size = 24;     // half points
  bool bold = false, italic = false, underline = false;
  int32_t color = -1;  // the runner's colour (red in the low byte); -1: the default colour
};

struct RichParagraph {
  std::vector<RichRun> runs;
  int align = 0;  // 0 left, 1 centre, 2 right
};

struct RichFontEntry {
  std::string name;
  int charset = 0;
};

struct RichText {
  std::vector<RichFontEntry> fonts;
  std::vector<RichParagraph> paragraphs;
  bool damaged = false;  // a limit was hit or the input ended inside a group
};

// The bounds the reader keeps whatever the input.
struct RichLimits {
  static constexpr int kMaxDepth = 64;            // deeper groups are skipped
  static constexpr int kMaxWord = 32;             // longer control words are ignored
  static constexpr int kMaxDigits = 10;           // further digits are read and dropped
  static constexpr size_t kMaxRuns = 20000;       // the text ends at the last whole run
  static constexpr size_t kMaxText = 1u << 21;    // bytes of text in all runs
  static constexpr size_t kMaxTable = 1024;       // fonts and colours
  static constexpr size_t kMaxInput = 16u << 20;  // longer input is read up to this length
};

// Reads rich text; input that does not start with "{\rtf" is plain text (one
// paragraph per line). Never fails: what cannot be read is left out.
RichText ParseRichText(std::string_view in);

// Paragraphs laid out into a width and drawn with the runner's fonts. Fonts
// are made on first use per face, size and style and kept by the view.
class RichTextView {
 public:
  RichTextView();
  ~RichTextView();
  RichTextView(const RichTextView&) = delete;
  RichTextView& operator=(const RichTextView&) = delete;

  void SetText(RichText text);
  const RichText& Text() const { return text_; }
  // The face used for the runs whose font is not in the table, and the size
  // in half points of text that sets none.
  void SetDefaultFont(std::string name) { default_face_ = std::move(name); }
  // Lays the text out into `width` pixels; returns the height of the whole text.
  int Layout(int width);
  int Height() const { return height_; }
  // Draws the laid-out text with its top-left corner at (x, y), lines from
  // `scroll` pixels down, only the lines that fall within `clip_h` pixels.
  void Draw(double x, double y, int scroll, int clip_h) const;

  struct Piece {
    int x = 0;
    std::string bytes;  // in the font's code page
    const CFont* font = nullptr;
    int32_t color = 0;
    bool underline = false;
    int width = 0;
  };
  struct Line {
    int y = 0, height = 0, ascent = 0;
    std::vector<Piece> pieces;
  };
  const std::vector<Line>& Lines() const { return lines_; }

 private:
  const CFont* FontFor(const RichRun& r);

  RichText text_;
  std::string default_face_ = "Arial";
  std::vector<Line> lines_;
  int height_ = 0;
  int width_ = -1;
  std::map<std::tuple<std::string, int, bool, bool>, std::unique_ptr<CFont>> fonts_;
};

}  // namespace zr
