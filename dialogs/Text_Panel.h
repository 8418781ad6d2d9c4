// A panel of rich text over the game's picture: its background colour, the
// text laid out into its width and scrolled by the arrow keys, the page keys
// and the mouse wheel. Used by the game information and text splash screens.
#pragma once

#include <cstdint>
#include <string_view>

#include "dialogs/Dialog_Loop.h"
#include "graphics/Rich_Text.h"

namespace zr::dialogs {

// The runner's colour (red in the low byte) as an opaque 0xAARRGGBB.
uint32_t OpaqueArgb(int64_t color);

class CTextPanel {
 public:
  void SetText(std::string_view rich_text) {
    view_.SetText(ParseRichText(rich_text));
    scroll_ = 0;
  }
  RichTextView& View() { return view_; }
  int Scroll() const { return scroll_; }
  // Fills x, y, w, h with the colour and draws the text inside a margin.
  void Draw(int x, int y, int w, int h, int64_t color);
  // Scrolling keys and the wheel; true when the input was one of them.
  bool Handle(const RDialogInput& in);

  static constexpr int kMargin = 4;

 private:
  RichTextView view_;
  int scroll_ = 0;
  int page_ = 0, max_scroll_ = 0;
};

}  // namespace zr::dialogs
