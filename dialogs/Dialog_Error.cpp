/*
 * The error window as a dialog. Each report is added to one shared listing capped at 1 MiB. The
 * dialog splits the listing into lines only when its length changed, shows the end of it in a
 * monospaced memo, and offers Abort, Ignore (hidden for fatal reports), Copy and Clear. It uses a
 * modal window of its own when one can be made; otherwise it draws its own caption and border,
 * centred in the game's picture.
 */
#include "Dialog_Error.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Dialog_Draw.h"
#include "Dialog_Loop.h"
#include "code/Code_Error.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"

namespace zr::dialogs {

namespace {

// kW x kH is the client area; kCaption is the height of the caption drawn inside the game's
// picture.
constexpr int kW = 499, kH = 361, kCaption = 20;
constexpr char kTitle[] = "Error Messages";
constexpr int64_t kCaptionBarRgbBgr = 0x6E3A1E;  // 0x00BBGGRR
// Past the cap the oldest bytes are erased, so the listing can start partway through a line.
constexpr size_t kMaxListing = 1u << 20;         // older reports are dropped beyond this

std::string& Listing() {
  static std::string text;
  return text;
}

// A button's index also sets its place: button b is drawn at cx_ + 8 + b * 122.
enum Button { kAbort, kIgnore, kCopy, kClear, kButtons };
const char* const kCaptions[kButtons] = {"&Abort", "&Ignore", "&Copy", "C&lear"};
// Compared with the key code, so these are the uppercase letters.
const char kKeys[kButtons] = {'A', 'I', 'C', 'L'};

class CErrorDialog : public CDialog {
 public:
  explicit CErrorDialog(bool fatal) : fatal_(fatal) {}
  bool Ignored() const { return ignored_; }

  const char* Name() const override { return "error"; }
  bool TakesAnswer() const override { return false; }
  // A fixed dialog window of its own, centred on the screen.
  bool WantsWindow(platform::DialogWindowSetup& setup) override {
    setup.w = kW;
    setup.h = kH;
    setup.x = setup.y = -1;
    platform::PlaceOnScreen(setup.x, setup.y, setup.w, setup.h);
    setup.caption = kTitle;
    setup.border = true;
    setup.modal = true;
    return true;
  }
  void Layout(int w, int h) override {
    // In a window of its own the client starts at (0, 0) and no frame is drawn.
    if (InOwnWindow()) {
      x_ = y_ = cx_ = cy_ = 0;
      return;
    }
    // Centred with the 1-pixel border on each side and the caption counted in. Example: an area
    // 640 wide gives x_ = (640 - 499 - 2) / 2 = 69.
    x_ = std::max(0, (w - kW - 2) / 2);
    y_ = std::max(0, (h - kH - kCaption - 1) / 2);
    cx_ = x_ + 1;
    cy_ = y_ + kCaption;
  }
  void Draw() override {
    if (!InOwnWindow()) {
      // The frame box is filled first and the client area is painted over it, leaving the caption
      // strip and a 1-pixel border.
      FillBox(x_, y_, x_ + kW + 1, cy_ + kH, kCaptionBarRgbBgr, 1);
      const CDialogFont& cap = CaptionFont();
      cap.Draw(x_ + 6, y_ + (kCaption - cap.Height()) / 2, cap.Bytes(kTitle), 0xFFFFFF, 1);
    }
    FillBox(cx_, cy_, cx_ + kW - 1, cy_ + kH - 1, 0xD8D8D8, 1);
    // The memo, scrolled so that its end shows unless the player scrolled up.
    const CDialogFont& f = MemoFont();
    const int mx = cx_ + 8, my = cy_ + 8, mw = kW - 16, mh = kH - 56;
    FillBox(mx, my, mx + mw - 1, my + mh - 1, 0xFFFFFF, 1);
    FrameBox(mx, my, mx + mw - 1, my + mh - 1, 0x808080, 1);
    Split();
    const int lh = std::max(f.Height(), 1);
    // Example: mh = 305 and a 16-pixel line give (305 - 4) / 16 = 18 rows.
    rows_ = std::max(1, (mh - 4) / lh);
    const int last_top = std::max(0, int(lines_.size()) - rows_);
    // top_ starts at -1, and scrolling past the end is not bounded when it happens, so both snap
    // here to the last full page.
    if (top_ < 0 || top_ > last_top) top_ = last_top;
    for (int i = 0; i < rows_ && top_ + i < int(lines_.size()); ++i) {
      std::string bytes = f.Bytes(lines_[size_t(top_ + i)]);
      while (!bytes.empty() && f.Width(bytes) > mw - 8) bytes.pop_back();
      f.Draw(mx + 4, my + 2 + i * lh, bytes, 0, 1);
    }
    for (int b = 0; b < kButtons; ++b) {
      if (!Visible(b)) continue;
      int bx, by;
      ButtonPos(b, bx, by);
      FillBox(bx, by, bx + 99, by + 27, hover_ == b ? 0xE8E8E8 : 0xF0F0F0, 1);
      FrameBox(bx, by, bx + 99, by + 27, b == kAbort ? 0x000000 : 0x808080, 1);
      const CDialogFont& bf = CaptionFont();
      std::string t;
      int under = -1;
      // The '&' is dropped and the index of the following character is kept for the underline.
      for (const char* p = kCaptions[b]; *p; ++p) {
        if (*p == '&') {
          under = int(t.size());
          continue;
        }
        t += *p;
      }
      const std::string bytes = bf.Bytes(t);
      const int tx = bx + (100 - bf.Width(bytes)) / 2, ty = by + (28 - bf.Height()) / 2;
      bf.Draw(tx, ty, bytes, 0, 1);
      if (under >= 0) {
        // The underline starts after the width of the text before the marked character and is as
        // wide as that character.
        const int ux = tx + bf.Width(std::string_view(bytes).substr(0, size_t(under)));
        const int uw = bf.Width(std::string_view(bytes).substr(size_t(under), 1));
        FillBox(ux, ty + bf.Height() - 1, ux + uw - 1, ty + bf.Height() - 1, 0, 1);
      }
    }
  }
  void Handle(const RDialogInput& in) override {
    using platform::InputKind;
    switch (in.kind) {
      case InputKind::KeyDown:
        // Enter (13) and Escape (27) abort; 38 and 40 are the arrow keys, 33 and 34 page up and
        // down.
        if (in.code == 13 || in.code == 27) return Press(kAbort);
        if (in.code == 38) top_ = std::max(0, top_ - 1);
        if (in.code == 40) ++top_;
        if (in.code == 33) top_ = std::max(0, top_ - rows_);
        if (in.code == 34) top_ += rows_;
        for (int b = 0; b < kButtons; ++b)
          if (in.code == kKeys[b] && Visible(b)) return Press(b);
        return;
      case InputKind::WheelUp: top_ = std::max(0, top_ - 3); return;
      case InputKind::WheelDown: top_ += 3; return;
      case InputKind::MouseMove:
      case InputKind::MouseMotion: hover_ = ButtonAt(in.x, in.y); return;
      case InputKind::ButtonDown: down_ = ButtonAt(in.x, in.y); return;
      case InputKind::ButtonUp:
        // A click counts only when it is released over the button it was pressed on.
        if (down_ >= 0 && down_ == ButtonAt(in.x, in.y)) Press(down_);
        down_ = -1;
        return;
      case InputKind::Close: return Press(kAbort);
      default: return;
    }
  }
  // The default answer is Abort.
  void Default() override { ignored_ = false; }

 private:
  static const CDialogFont& CaptionFont() {
    static CDialogFont f("Arial", 10, 0, 0);
    return f;
  }
  static const CDialogFont& MemoFont() {
    static CDialogFont f("Courier New", 10, 0, 0);
    return f;
  }
  // Only Ignore can be hidden, and only for fatal reports; hidden buttons take neither clicks nor
  // keys.
  bool Visible(int b) const { return b != kIgnore || !fatal_; }
  void ButtonPos(int b, int& x, int& y) const {
    x = cx_ + 8 + b * 122;
    y = cy_ + kH - 38;
  }
  int ButtonAt(int x, int y) const {
    for (int b = 0; b < kButtons; ++b) {
      int bx, by;
      ButtonPos(b, bx, by);
      if (Visible(b) && x >= bx && x < bx + 100 && y >= by && y < by + 28) return b;
    }
    return -1;
  }
  void Split() {
    // split_size_ starts at size_t(-1), so the first call always splits. Text after the last '\n'
    // becomes a line, and a final '\n' adds no empty line.
    if (split_size_ == Listing().size()) return;
    split_size_ = Listing().size();
    lines_.clear();
    size_t pos = 0;
    const std::string& t = Listing();
    while (pos < t.size()) {
      size_t end = t.find('\n', pos);
      if (end == std::string::npos) end = t.size();
      lines_.push_back(t.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  // Copy and Clear leave the dialog open.
  void Press(int b) {
    switch (b) {
      case kAbort: Finish(); break;
      case kIgnore:
        ignored_ = true;
        Finish();
        break;
      case kCopy: platform::ClipboardSetText(Listing()); break;
      case kClear:
        Listing().clear();
        top_ = 0;
        break;
      default: break;
    }
  }

  bool fatal_;
  bool ignored_ = false;
  std::vector<std::string> lines_;
  size_t split_size_ = size_t(-1);
  int top_ = -1, rows_ = 1, hover_ = -1, down_ = -1;
  int x_ = 0, y_ = 0, cx_ = 0, cy_ = 0;
};

}  // namespace

const std::string& ErrorWindowText() { return Listing(); }
void ClearErrorWindow() { Listing().clear(); }

bool ShowErrorWindow(std::string_view text, bool fatal) {
  const std::string listing = ErrorWindowListing(text);
  // Without a player the report goes only to standard error and a report that is not fatal lets
  // the game go on, as if ignored.
  if (!PlayerPresent()) {
    std::fwrite(listing.data(), 1, listing.size(), stderr);
    std::fflush(stderr);
    return !fatal;
  }
  std::string& l = Listing();
  l += listing;
  if (l.size() > kMaxListing) l.erase(0, l.size() - kMaxListing);
  CErrorDialog d(fatal);
  RunDialog(d);
  // A fatal report always returns false, whatever was pressed.
  return !fatal && d.Ignored();
}

void InstallErrorWindow() { ErrorHooks().show_window = &ShowErrorWindow; }

}  // namespace zr::dialogs
