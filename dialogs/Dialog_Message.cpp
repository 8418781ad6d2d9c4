/*
 * Builds message boxes, line-input boxes and pop-up menus as dialogs and runs each modally through
 * RunDialog. All of them read one shared look (fonts, images, colours, fixed size and place), made
 * on first use; it is read again on every Measure, Layout and Draw, so a changed look shows from
 * the next frame on. CMessageDialog sizes its client area from the wrapped text, the button images
 * and an optional input line, then places it in its own window or as a panel over the picture,
 * optionally with a caption. Keys, clicks, answers and the default all end it through Close, which
 * records a button tag and the line. CMenuDialog splits a "|" list into numbered items and
 * separator lines and returns an item number or the given default.
 */
#include "Dialog_Message.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "Dialog_Loop.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_Window.h"
#include "platform/Input.h"

namespace zr::dialogs {

namespace {

// Height of the caption bar drawn inside the game's picture; it is only used when the dialog has
// no window of its own.
constexpr int kCaptionHeight = 20;
constexpr int64_t kCaptionColor = 0x6E3A1E;  // 0x00BBGGRR: a dark blue bar

// The one shared look, held in a function-local static; resetting it empties the slot so
// MessageLook builds the defaults again.
std::unique_ptr<RMessageLook>& LookSlot() {
  static std::unique_ptr<RMessageLook> look;
  return look;
}

// Button image i is the state Draw picks: 0 normal, 1 under the mouse, 2 pressed.
void MakeDefaultLook(RMessageLook& l) {
  l.background.Set(DefaultPanel(348, 129), false);
  for (int i = 0; i < 3; ++i) l.buttons[i].Set(DefaultButton(80, 24, i), false);
}

// A button's text without its "&" marks, the index of the shortcut
// character in that text (-1 none) and the shortcut itself (0 none).
struct RButtonText {
  std::string shown;
  int underline = -1;
  char32_t key = 0;
};

// Every "&" is dropped from the shown text, and the character after one becomes the shortcut:
// "Sa&ve" gives "Save", underline 2, key 'v'. With several marks the last wins; a trailing "&"
// marks nothing. Only one byte is taken, so a multibyte character gives its first byte.
RButtonText SplitShortcut(std::string_view text) {
  RButtonText b;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      b.underline = int(b.shown.size());
      b.key = char32_t(static_cast<unsigned char>(text[i + 1]));
      continue;
    }
    if (text[i] != '&') b.shown += text[i];
  }
  return b;
}

// Folds ASCII only, so shortcuts match without regard to case only for ASCII letters.
char32_t Upper(char32_t c) { return c < 128 ? char32_t(std::toupper(int(c))) : c; }

// Removes the last UTF-8 character.
void PopCharacter(std::string& s) {
  // Pops continuation bytes (10xxxxxx) and stops after the lead or ASCII byte, so a two-byte
  // character such as "é" goes whole in one call.
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

std::string NumberText(double v) {
  // Whole numbers below 1e15 print without a decimal point (3.0 gives "3"); anything else,
  // infinity and NaN included, uses 17 significant digits.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Button slots 0..2 return tags 1..3, and 0 means closed without a button. An empty raw_ entry is
// an absent button: it is not drawn, hit or accepted as an answer.
class CMessageDialog : public CDialog {
 public:
  CMessageDialog(const char* name, std::string_view text, bool input) : name_(name), text_(text), input_(input) {}

  void SetButton(int i, std::string_view text) {
    raw_[i].assign(text);
    buttons_[i] = SplitShortcut(text);
  }
  void SetInput(std::string_view def) {
    line_.assign(def);
    // A non-empty default starts selected, so the first character typed or a backspace replaces it
    // whole.
    selected_ = !line_.empty();
  }
  const RMessageResult& Result() const { return result_; }

  const char* Name() const override { return name_; }

  // The client size of the window: the fixed size, or the background's
  // width and the height the text, the buttons and the input line need.
  void Measure() {
    const RMessageLook& l = MessageLook();
    // Text is wrapped to the width less 24 pixels on each side. The height is lines × font height
    // + button height + 48, plus the input line and 16 more when there is one. Example: 3 lines of
    // 16 px and 24 px buttons give 48 + 24 + 48 = 120.
    const int cw = l.fixed_width >= 1 ? l.fixed_width : std::max(l.background.Width(), 64);
    lines_ = l.text_font.Wrap(text_ + " ", cw - 48);
    const int label_h = int(lines_.size()) * l.text_font.Height();
    bw_ = std::max(l.buttons[0].Width(), 1);
    bh_ = std::max(l.buttons[0].Height(), 1);
    // Three pixels of padding above and below the text, matching the +3 offsets in Draw.
    input_h_ = l.input_font.Height() + 6;
    cw_ = cw;
    ch_ = l.fixed_height >= 1 ? l.fixed_height : label_h + bh_ + 48 + (input_ ? input_h_ + 16 : 0);
  }

  // A window of its own at the fixed position on the screen, or centred on
  // it; with the caption shown it has the window manager's frame.
  bool WantsWindow(platform::DialogWindowSetup& setup) override {
    const RMessageLook& l = MessageLook();
    // Measured here because this is asked before the first Layout.
    Measure();
    setup.w = cw_;
    setup.h = ch_;
    setup.x = l.fixed_left;
    setup.y = l.fixed_top;
    platform::PlaceOnScreen(setup.x, setup.y, setup.w, setup.h);
    setup.border = l.caption_shown;
    setup.caption = l.caption;
    setup.modal = true;
    // The translucency is the window's own: its content is drawn opaque.
    setup.opacity = l.alpha;
    return true;
  }

  void Layout(int area_w, int area_h) override {
    const RMessageLook& l = MessageLook();
    Measure();
    const int cw = cw_, ch = ch_;
    if (InOwnWindow()) {
      // The window is the client area.
      wx_ = wy_ = cx_ = cy_ = 0;
      ww_ = cw;
    } else {
      // The caption adds 20 px on top and a 1-px border left, right and below. Example: a 348 x
      // 129 client in 640 x 480 gives 350 x 150 at 145, 165, with the client at 146, 185. A
      // negative fixed place means centred.
      const int top_extra = l.caption_shown ? kCaptionHeight : 0;
      const int ww = cw + (l.caption_shown ? 2 : 0), wh = ch + top_extra + (l.caption_shown ? 1 : 0);
      // Centred; a window larger than the picture keeps its top left corner in it.
      wx_ = l.fixed_left >= 0 ? l.fixed_left : std::max(0, (area_w - ww) / 2);
      wy_ = l.fixed_top >= 0 ? l.fixed_top : std::max(0, (area_h - wh) / 2);
      cx_ = wx_ + (l.caption_shown ? 1 : 0);
      cy_ = wy_ + top_extra;
      ww_ = ww;
    }
    // Every position below is relative to the client origin (cx_, cy_). The buttons sit 16 px
    // above the client bottom in a left, centre and right slot, and the input line sits 16 px
    // above them.
    const int top = ch - 16 - bh_;
    bx_[0] = 24;
    bx_[1] = (cw - bw_) / 2;
    bx_[2] = cw - 24 - bw_;
    by_ = top;
    ix_ = 24;
    iw_ = cw - 48;
    iy_ = top - 16 - input_h_;
  }

  void Draw() override {
    const RMessageLook& l = MessageLook();
    const double a = InOwnWindow() ? 1.0 : l.alpha / 255.0;
    if (l.caption_shown && !InOwnWindow()) {
      // Filled down to the client's bottom edge, so the bar also forms the 1-px frame around the
      // background.
      FillBox(wx_, wy_, wx_ + ww_ - 1, cy_ + ch_, kCaptionColor, a);
      const std::string cap = l.text_font.Bytes(l.caption);
      l.text_font.Get().Draw_String(wx_ + 6, wy_ + (kCaptionHeight - l.text_font.Height()) / 2, cap, 0xFFFFFF, a);
    }
    l.background.Draw(cx_, cy_, cw_, ch_, a);
    int y = cy_ + 16;
    for (const std::string& line : lines_) {
      l.text_font.Draw(cx_ + 24, y, line, l.text_font.Color(), a);
      y += l.text_font.Height();
    }
    if (input_) {
      FillBox(cx_ + ix_, cy_ + iy_, cx_ + ix_ + iw_ - 1, cy_ + iy_ + input_h_ - 1, l.input_color, a);
      const std::string shown = l.input_font.Bytes(line_);
      const int tx = cx_ + ix_ + 3, ty = cy_ + iy_ + 3;
      const int tw = l.input_font.Width(shown);
      // The selection highlight goes behind the text; a 1-px bar after the last character is the
      // caret.
      if (selected_ && tw > 0) FillBox(tx, ty, tx + tw - 1, ty + l.input_font.Height() - 1, 0x804020, a);
      l.input_font.Draw(tx, ty, shown, l.input_font.Color(), a);
      FillBox(tx + tw, ty, tx + tw, ty + l.input_font.Height() - 1, l.input_font.Color(), a);
    }
    for (int i = 0; i < 3; ++i) {
      if (raw_[i].empty()) continue;
      const int x = cx_ + bx_[i], by = cy_ + by_;
      const bool inside = hover_ == i;
      // The pressed image shows only while the mouse is over the same button it went down on. An
      // empty state image falls back to image 0.
      const int image = inside && down_ == i ? 2 : inside ? 1 : 0;
      const CDialogImage& img = l.buttons[image].Empty() ? l.buttons[0] : l.buttons[image];
      img.Draw(x, by, bw_, bh_, a);
      const std::string bytes = l.button_font.Bytes(buttons_[i].shown);
      const int tw = l.button_font.Width(bytes), th = l.button_font.Height();
      const int tx = x + (bw_ - tw) / 2, ty = by + (bh_ - th) / 2;
      const int64_t col = inside ? l.mouse_color : l.button_font.Color();
      l.button_font.Draw(tx, ty, bytes, col, a);
      const int u = buttons_[i].underline;
      // The underline starts at the width of the text before the shortcut, is as wide as that
      // byte's advance (at least 1 px), and sits on the text's last pixel row. The size check
      // keeps the index inside the bytes the font gives back.
      if (u >= 0 && size_t(u) < bytes.size()) {
        const int ux = tx + l.button_font.Width(std::string_view(bytes).substr(0, size_t(u)));
        const int uw = l.button_font.Get().Advance(static_cast<uint8_t>(bytes[size_t(u)]));
        FillBox(ux, ty + th - 1, ux + std::max(uw, 1) - 1, ty + th - 1, col, a);
      }
    }
  }

  void Handle(const RDialogInput& in) override {
    using platform::InputKind;
    switch (in.kind) {
      case InputKind::KeyDown:
        // Code 27 cancels with tag 0. Code 13, or 32 when there is no input line, presses the
        // first visible button, and does nothing when none is shown.
        if (in.code == 27) return Close(0);
        if (in.code == 13 || (in.code == 32 && !input_)) {
          if (const int t = FirstVisible()) Close(t);
          return;
        }
        // With Control held the key code is matched against the shortcut folded to upper case.
        if (in.ctrl) {
          for (int i = 0; i < 3; ++i)
            if (!raw_[i].empty() && buttons_[i].key && char32_t(in.code) == Upper(buttons_[i].key)) return Close(i + 1);
        }
        return;
      case InputKind::Char:
        // These codes are already acted on as KeyDown, so their Char event is ignored so that
        // nothing is typed or pressed twice.
        if (in.code == 13 || in.code == 27) return;
        if (input_) {
          if (in.ctrl) return;
          if (in.code == 8) {
            if (selected_)
              line_.clear();
            else
              PopCharacter(line_);
            selected_ = false;
          } else if (in.code >= 32 && line_.size() < 4096) {
            if (selected_) line_.clear();
            selected_ = false;
            platform::AppendUtf8(line_, uint32_t(in.code));
          }
          return;
        }
        if (in.code == 32) return;
        // Without an input line a plain character presses the button whose shortcut it is,
        // ignoring ASCII case.
        for (int i = 0; i < 3; ++i)
          if (!raw_[i].empty() && buttons_[i].key && Upper(char32_t(in.code)) == Upper(buttons_[i].key))
            return Close(i + 1);
        return;
      case InputKind::MouseMove:
      case InputKind::MouseMotion: hover_ = ButtonAt(in.x, in.y); return;
      case InputKind::ButtonDown:
        hover_ = ButtonAt(in.x, in.y);
        if (in.code == 1) down_ = hover_;
        return;
      case InputKind::ButtonUp:
        hover_ = ButtonAt(in.x, in.y);
        if (in.code == 1) {
          // A left click counts only if it is released over the button it went down on; any left
          // release clears the press.
          if (down_ >= 0 && down_ == hover_) Close(down_ + 1);
          down_ = -1;
        }
        return;
      case InputKind::Close: return Close(0);
      default: return;
    }
  }

  bool Answer(const platform::Answer& a) override {
    using platform::AnswerKind;
    // With an input line, Text or Number replaces the line and Ok keeps it; both close with tag 2,
    // the OK slot AskLine fills. Cancel closes with 0 but still records the line.
    if (input_) {
      switch (a.kind) {
        case AnswerKind::Text: line_ = a.text; break;
        case AnswerKind::Number: line_ = NumberText(a.number); break;
        case AnswerKind::Ok: break;
        case AnswerKind::Cancel: result_.input = line_; return Close(0), true;
        default: return false;
      }
      Close(2);
      return true;
    }
    int tag = -1;
    switch (a.kind) {
      case AnswerKind::Ok: tag = FirstVisible(); break;
      case AnswerKind::Cancel: tag = 0; break;
      // Yes and No map to tags 1 and 3 only for the Yes/No box ShowMessageButtons marks; elsewhere
      // they do not fit.
      case AnswerKind::Yes: tag = question_ ? 1 : -1; break;
      case AnswerKind::No: tag = question_ ? 3 : -1; break;
      case AnswerKind::Button:
      case AnswerKind::Number: tag = int(a.number); break;
      default: break;
    }
    // Tags outside 0..3 and tags of absent buttons are rejected. Ok with no buttons would give 0
    // and is rejected too.
    if (tag < 0 || tag > 3 || (tag > 0 && raw_[tag - 1].empty())) return false;
    if (a.kind == AnswerKind::Ok && tag == 0) return false;  // no button to press
    Close(tag);
    return true;
  }
  void Default() override { Close(0); }
  std::string Shown() const override {
    // For example "Save?" with buttons Yes and No shows as "Save?" (Yes|No); an input box adds its
    // default in brackets.
    std::string s = "\"" + OneLine(text_) + "\"";
    if (input_) s += " [" + OneLine(line_default_) + "]";
    std::string b;
    for (int i = 0; i < 3; ++i)
      if (!raw_[i].empty()) b += (b.empty() ? "" : "|") + buttons_[i].shown;
    if (!b.empty()) s += " (" + b + ")";
    return s;
  }
  std::string Returned() const override {
    if (input_) return "\"" + OneLine(result_.input) + "\"";
    return std::to_string(result_.tag);
  }
  void MarkQuestion() { question_ = true; }
  // Called after SetInput so the report shows the default line rather than the one finally
  // returned.
  void RememberDefault() { line_default_ = line_; }

 private:
  int FirstVisible() const {
    for (int i = 0; i < 3; ++i)
      if (!raw_[i].empty()) return i + 1;
    return 0;
  }
  // Hit test in area pixels; returns the slot 0..2 or -1.
  int ButtonAt(int x, int y) const {
    for (int i = 0; i < 3; ++i) {
      if (raw_[i].empty()) continue;
      const int bx = cx_ + bx_[i], by = cy_ + by_;
      if (x >= bx && x < bx + bw_ && y >= by && y < by + bh_) return i;
    }
    return -1;
  }
  void Close(int tag) {
    result_.tag = tag;
    result_.input = line_;
    Finish();
  }

  const char* name_;
  std::string text_;
  bool input_;
  bool question_ = false;
  std::string raw_[3];
  RButtonText buttons_[3];
  std::string line_, line_default_;
  bool selected_ = false;
  RMessageResult result_;
  std::vector<std::string> lines_;
  int cw_ = 0, ch_ = 0, wx_ = 0, wy_ = 0, ww_ = 0, cx_ = 0, cy_ = 0;
  int bw_ = 1, bh_ = 1, bx_[3] = {}, by_ = 0;
  int ix_ = 0, iy_ = 0, iw_ = 0, input_h_ = 0;
  int hover_ = -1, down_ = -1;
};

// --- the pop-up menu --------------------------------------------------------------

class CMenuDialog : public CDialog {
 public:
  // "Open|-|Save" gives Open numbered 0, a separator numbered -1, and Save numbered 1, so count_
  // is 2. An empty list yields one empty item numbered 0. Parsing stops at 1000 entries.
  CMenuDialog(std::string_view items, int x, int y, int def) : x_(x), y_(y), def_(def), result_(def) {
    size_t start = 0;
    while (true) {
      const size_t bar = items.find('|', start);
      const std::string_view item = items.substr(start, bar == std::string_view::npos ? bar : bar - start);
      entries_.push_back({std::string(item), item == "-" ? -1 : count_++});
      if (bar == std::string_view::npos || entries_.size() >= 1000) break;
      start = bar + 1;
    }
  }
  int Result() const { return result_; }
  const char* Name() const override { return "show_menu"; }

  void Layout(int area_w, int area_h) override {
    const CDialogFont& f = MessageLook().text_font;
    // Items take a row of font height + 6 and separators 7 px. The 4 px start is the 2 px margin
    // above and below. The width is the widest item + 24, at least 40.
    row_ = f.Height() + 6;
    w_ = 40;
    h_ = 4;
    for (const Entry& e : entries_) {
      w_ = std::max(w_, f.Width(f.Bytes(e.text)) + 24);
      h_ += e.number < 0 ? 7 : row_;
    }
    // Kept inside the picture where it fits.
    left_ = std::max(0, std::min(x_, area_w - w_));
    top_ = std::max(0, std::min(y_, area_h - h_));
  }
  void Draw() override {
    const CDialogFont& f = MessageLook().text_font;
    FillBox(left_, top_, left_ + w_ - 1, top_ + h_ - 1, 0x303030, 1);
    FrameBox(left_, top_, left_ + w_ - 1, top_ + h_ - 1, 0x787878, 1);
    int y = top_ + 2;
    for (const Entry& e : entries_) {
      if (e.number < 0) {
        FillBox(left_ + 4, y + 3, left_ + w_ - 5, y + 3, 0x787878, 1);
        y += 7;
        continue;
      }
      if (e.number == hot_) FillBox(left_ + 2, y, left_ + w_ - 3, y + row_ - 1, 0x9A5A2A, 1);
      f.Draw(left_ + 12, y + 3, f.Bytes(e.text), 0xFFFFFF, 1);
      y += row_;
    }
  }
  void Handle(const RDialogInput& in) override {
    using platform::InputKind;
    if (in.kind == InputKind::KeyDown) {
      // Codes 38 and 40 step through the numbered items and wrap around; from no highlight, 38
      // goes to the last item and 40 to the first.
      if (in.code == 27)
        Close(def_);
      else if (in.code == 13 && hot_ >= 0)
        Close(hot_);
      else if (in.code == 38 && count_ > 0)
        hot_ = hot_ <= 0 ? count_ - 1 : hot_ - 1;
      else if (in.code == 40 && count_ > 0)
        hot_ = hot_ < 0 || hot_ >= count_ - 1 ? 0 : hot_ + 1;
    } else if (in.kind == InputKind::MouseMove || in.kind == InputKind::MouseMotion) {
      hot_ = ItemAt(in.x, in.y);
    } else if (in.kind == InputKind::ButtonUp) {
      const int at = ItemAt(in.x, in.y);
      const bool inside = in.x >= left_ && in.x < left_ + w_ && in.y >= top_ && in.y < top_ + h_;
      // A release on an item picks it and a release outside the menu gives the default. A release
      // on a separator or margin does nothing.
      if (at >= 0)
        Close(at);
      else if (!inside)
        Close(def_);
    } else if (in.kind == InputKind::Close) {
      Close(def_);
    }
  }
  bool Answer(const platform::Answer& a) override {
    using platform::AnswerKind;
    switch (a.kind) {
      case AnswerKind::Ok:
      case AnswerKind::Cancel: Close(def_); return true;
      case AnswerKind::Menu:
      case AnswerKind::Number:
      case AnswerKind::Button:
        if (a.number == -1) return Close(def_), true;
        // Besides -1, which takes the default, only whole numbers naming an item are taken; text
        // must equal an item's text, and the first match wins.
        if (a.number < 0 || a.number >= count_ || a.number != std::floor(a.number)) return false;
        Close(int(a.number));
        return true;
      case AnswerKind::Text:
        for (const Entry& e : entries_)
          if (e.number >= 0 && e.text == a.text) return Close(e.number), true;
        return false;
      default: return false;
    }
  }
  void Default() override { Close(def_); }
  std::string Shown() const override {
    std::string s;
    for (const Entry& e : entries_) s += (s.empty() ? "" : "|") + e.text;
    return "\"" + OneLine(s) + "\"";
  }
  std::string Returned() const override { return std::to_string(result_); }

 private:
  struct Entry {
    std::string text;
    int number;  // -1 for a line
  };
  // Separators return their own number, -1, so they are never picked or highlighted.
  int ItemAt(int x, int y) const {
    if (x < left_ || x >= left_ + w_) return -1;
    int top = top_ + 2;
    for (const Entry& e : entries_) {
      const int h = e.number < 0 ? 7 : row_;
      if (y >= top && y < top + h) return e.number;
      top += h;
    }
    return -1;
  }
  void Close(int r) {
    result_ = r;
    Finish();
  }
  std::vector<Entry> entries_;
  int count_ = 0;
  int x_, y_, def_, result_;
  int hot_ = -1, row_ = 16, w_ = 0, h_ = 0, left_ = 0, top_ = 0;
};

}  // namespace

// Built with the default images on first use.
RMessageLook& MessageLook() {
  auto& l = LookSlot();
  if (!l) {
    l = std::make_unique<RMessageLook>();
    MakeDefaultLook(*l);
  }
  return *l;
}

// Builds the defaults again at once, so the next MessageLook call does not start empty.
void ResetMessageLook() {
  LookSlot().reset();
  MessageLook();
}

int ShowMessageButtons(const char* name, std::string_view text, std::string_view b1, std::string_view b2,
                       std::string_view b3) {
  CMessageDialog d(name, text, false);
  d.SetButton(0, b1);
  d.SetButton(1, b2);
  d.SetButton(2, b3);
  // Only this exact Yes, empty, No layout accepts Yes and No answers, as tags 1 and 3.
  if (b1 == "Yes" && b2.empty() && b3 == "No") d.MarkQuestion();
  RunDialog(d);
  return d.Result().tag;
}

RMessageResult AskLine(const char* name, std::string_view text, std::string_view def) {
  CMessageDialog d(name, text, true);
  // The single button is the centre slot, tag 2, so Enter presses it as the first visible button.
  d.SetButton(1, "OK");
  d.SetInput(def);
  d.RememberDefault();
  RunDialog(d);
  return d.Result();
}

// A cancelled box still returns the line as it was, since Close records it for every tag.
std::string AskText(const char* name, std::string_view text, std::string_view def) {
  return AskLine(name, text, def).input;
}

// Returns the chosen item's number, counted without separators, or def.
int ShowMenu(std::string_view items, int x, int y, int def) {
  CMenuDialog d(items, x, y, def);
  RunDialog(d);
  return d.Result();
}

}  // namespace zr::dialogs
