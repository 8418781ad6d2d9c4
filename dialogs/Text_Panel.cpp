/*
 * Draws a scrollable rich text panel and moves its scroll position. Draw lays the text out at the
 * panel's width on every call and records the page height and the largest scroll, and Handle
 * clamps against these. Before the first Draw, every scroll therefore clamps to 0.
 */
#include "dialogs/Text_Panel.h"

#include <algorithm>

#include "graphics/Graphics_Draw.h"

namespace zr::dialogs {

uint32_t OpaqueArgb(int64_t color) {
  // Bits above the low 24 are dropped. For example, 0x0000FF (red in the runner's order) becomes
  // 0xFFFF0000.
  const uint32_t c = uint32_t(color) & 0xFFFFFFu;
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

void CTextPanel::Draw(int x, int y, int w, int h, int64_t color) {
  const uint32_t back = OpaqueArgb(color);
  Draw_Rectangle(x, y, x + w - 1, y + h - 1, back, back, back, back, false);
  // The text width leaves the margin on both sides plus 6 pixels for the scroll bar drawn at x+w-5
  // .. x+w-2.
  const int tw = std::max(1, w - 2 * kMargin - 6);
  const int th = std::max(1, h - 2 * kMargin);
  const int total = view_.Layout(tw);
  page_ = th;
  max_scroll_ = std::max(0, total - th);
  scroll_ = std::clamp(scroll_, 0, max_scroll_);
  view_.Draw(x + kMargin, y + kMargin, scroll_, th);
  if (max_scroll_ > 0) {
    // Where the view is in the text.
    const int bar = std::max(12, th * th / std::max(total, 1));
    const int top = y + kMargin + (th - bar) * scroll_ / max_scroll_;
    const uint32_t grey = 0xFF909090u;
    Draw_Rectangle(x + w - 5, top, x + w - 2, top + bar - 1, grey, grey, grey, grey, false);
  }
}

bool CTextPanel::Handle(const RDialogInput& in) {
  using platform::InputKind;
  // A line is 20 pixels, and a wheel notch moves three lines.
  const int line = 20;
  int to = scroll_;
  if (in.kind == InputKind::WheelUp)
    to -= 3 * line;
  else if (in.kind == InputKind::WheelDown)
    to += 3 * line;
  else if (in.kind != InputKind::KeyDown)
    return false;
  else if (in.code == 38)
    to -= line;  // up
  else if (in.code == 40)
    to += line;  // down
  else if (in.code == 33)
    to -= page_;  // page up
  else if (in.code == 34)
    to += page_;  // page down
  else if (in.code == 36)
    to = 0;  // home
  else if (in.code == 35)
    to = max_scroll_;  // end
  else
    return false;
  scroll_ = std::clamp(to, 0, max_scroll_);
  return true;
}

}  // namespace zr::dialogs
