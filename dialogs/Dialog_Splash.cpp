/*
 * Shows splash screens of an image or a plain text as dialogs, either run modally through
 * RunDialog or handed to a modeless slot when the settings ask for a window of its own without
 * interrupt. CSplashDialog lays out the box, caption bar and panel, draws the frame and close box,
 * and ends on a close event, Escape, a click or the delay; its subclasses supply the content, its
 * natural size and scrolling. The settings live in one lazily created RSplashSettings that each
 * dialog copies when it is built. The last own-window position is remembered across splashes until
 * the settings are reset.
 */
#include "Dialog_Splash.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Dialog_Draw.h"
#include "Dialog_Loop.h"
#include "Splash.h"
#include "graphics/Code_Page.h"
#include "graphics/Graphics_Window.h"
#include "platform/Input.h"

namespace zr::dialogs {

namespace {

// Kept behind a pointer so ResetSplashSettings can drop it and the next SplashSettings call builds
// fresh defaults.
std::unique_ptr<RSplashSettings>& Slot() {
  static std::unique_ptr<RSplashSettings> s;
  return s;
}
// Set only while a splash with main set runs modally in Show; SplashShowing reports it.
bool g_showing = false;
// Where the splash window last showed: an axis without a position keeps it.
int g_last_x = -1, g_last_y = -1;
// The rich-text viewer installed by SetRichTextSplash; null until one is set.
TRichTextSplash g_rich = nullptr;

constexpr int kCloseSize = kCloseBoxSize;
constexpr char kSplashSlot[] = "splash";
constexpr int64_t kTextBack = 0xE1FFFF;  // light yellow (0x00BBGGRR)

class CSplashDialog : public CDialog {
 public:
  explicit CSplashDialog(int64_t delay) : delay_(delay) {}
  const char* Name() const override { return "splash"; }
  bool TakesAnswer() const override { return false; }

  // Takes the whole area when the splash fills its surface (main, full screen or a window of its
  // own). Otherwise the box is w x h, fitted to the image with adapt, plus the caption bar when
  // bordered, at the given position or centred: area 800 wide with width 640 and x -1 gives x 80.
  void Layout(int w, int h) override {
    const RSplashSettings& s = s_;
    bar_ = 0;
    if (s.main || s.fullscreen || InOwnWindow()) {
      box_ = {0, 0, w, h};
    } else {
      int bw = s.w, bh = s.h;
      if (s.adapt && HasImage()) Fit(bw, bh, true);
      bar_ = s.border ? kPanelCaptionHeight : 0;
      bh += bar_;
      box_ = {s.x >= 0 ? s.x : (w - bw) / 2, s.y >= 0 ? s.y : (h - bh) / 2, bw, bh};
    }
    // The panel is the box below the caption bar; the content, clicks and the close box are all
    // measured against it.
    panel_ = {box_.x, box_.y + bar_, box_.w, box_.h - bar_};
  }
  void Draw() override {
    const RSplashSettings& s = s_;
    // Bar, background, content, then the close box last so the content never covers it.
    if (bar_ > 0) DrawCaptionBar(box_.x, box_.y, box_.w, s.caption);
    FillBox(panel_.x, panel_.y, panel_.x + panel_.w - 1, panel_.y + panel_.h - 1, s.color, 1);
    DrawContent();
    if (s.close_button) DrawCloseBox(CloseX(), panel_.y);
  }
  // The natural picture size lets adapt size the own window; false keeps the splash inside the
  // game window.
  bool WantsWindow(platform::DialogWindowSetup& setup) override {
    int pw = 0, ph = 0;
    NaturalSize(pw, ph);
    return SplashWindowSetup(s_, pw, ph, setup);
  }
  void Handle(const RDialogInput& in) override {
    using platform::InputKind;
    const RSplashSettings& s = s_;
    // A window close always ends the splash; Escape and clicks end it only when the settings
    // allow.
    if (in.kind == InputKind::Close) return Finish();
    if (in.kind == InputKind::KeyDown && in.code == 27 && s.stop_key) return Finish();
    if (in.kind == InputKind::ButtonUp) {
      // The close box is tested before stop_mouse, so a click on it ends the splash even when
      // clicks elsewhere do not.
      if (s.close_button && InCloseBox(CloseX(), panel_.y, in.x, in.y)) return Finish();
      const bool inside =
          in.x >= panel_.x && in.x < panel_.x + panel_.w && in.y >= panel_.y && in.y < panel_.y + panel_.h;
      if (s.stop_mouse && inside) return Finish();
    }
    // Input that did not end the splash goes to the content, which only the text splash scrolls.
    Scroll(in);
  }
  // A delay of 0 or less never ends the splash by time.
  void Tick(int64_t elapsed) override {
    if (delay_ > 0 && elapsed >= delay_) Finish();
  }

 protected:
  virtual bool HasImage() const { return false; }
  virtual void Fit(int& w, int& h, bool adapt) const {}
  // The size of the picture shown (0 x 0: no picture).
  virtual void NaturalSize(int& w, int& h) const { w = h = 0; }
  virtual void DrawContent() = 0;
  virtual void Scroll(const RDialogInput&) {}
  // The close box sits in the panel's top-right corner, kCloseSize from its right edge.
  int CloseX() const { return panel_.x + panel_.w - kCloseSize; }

  // The settings when it was shown: a splash that stays while the game goes
  // on keeps them.
  RSplashSettings s_ = SplashSettings();

  // box_ is the whole splash with its caption bar, panel_ the part below the bar; Layout sets both
  // before Draw and Handle use them.
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
  } box_, panel_;
  // Height of the caption bar, 0 when there is none.
  int bar_ = 0;
  int64_t delay_;
};

class CImageSplash : public CSplashDialog {
 public:
  CImageSplash(const TBitmap32& bm, int64_t delay) : CSplashDialog(delay) { image_.Set(bm, false); }
  const char* Name() const override { return "splash_show_image"; }

 protected:
  bool HasImage() const override { return !image_.Empty(); }
  void NaturalSize(int& w, int& h) const override {
    w = image_.Width();
    h = image_.Height();
  }
  // The image's size times the scale, or times the largest factor that fits.
  void Size(int area_w, int area_h, int& w, int& h) const {
    const double sc = s_.scale;
    double f = sc;
    // A scale of 0 or less fits the image keeping its proportions: a 320x200 image in 640x480
    // takes min(480/200, 640/320) = 2, giving 640x400.
    if (sc <= 0) f = std::min(double(area_h) / image_.Height(), double(area_w) / image_.Width());
    w = int(std::lround(image_.Width() * f));
    h = int(std::lround(image_.Height() * f));
  }
  // Swaps the requested size for the image's shown size, so with adapt the box follows the scaled
  // image instead of the settings' w x h.
  void Fit(int& w, int& h, bool) const override {
    int iw, ih;
    Size(w, h, iw, ih);
    w = iw;
    h = ih;
  }
  void DrawContent() override {
    int w, h;
    Size(panel_.w, panel_.h, w, h);
    // Centres the scaled image in the panel.
    image_.Draw(panel_.x + (panel_.w - w) / 2, panel_.y + (panel_.h - h) / 2, w, h, 1);
  }

 private:
  CDialogImage image_;
};

class CTextSplash : public CSplashDialog {
 public:
  CTextSplash(std::string_view text, int64_t delay) : CSplashDialog(delay), text_(text) {}
  const char* Name() const override { return "splash_show_text"; }

 protected:
  void DrawContent() override {
    FillBox(panel_.x, panel_.y, panel_.x + panel_.w - 1, panel_.y + panel_.h - 1, kTextBack, 1);
    const CDialogFont& f = Font();
    // Wraps again only when the panel width changed, so redraws while scrolling reuse the lines;
    // the 16 leaves the 8-pixel margin on each side that Draw uses.
    if (wrapped_w_ != panel_.w - 16) {
      wrapped_w_ = panel_.w - 16;
      lines_.clear();
      // Each line of the file wrapped by itself ("#" is no line break here).
      size_t pos = 0;
      // The <= also takes the text after the last newline: "a\n" gives the lines "a" and "", and
      // an empty text gives one empty line.
      while (pos <= text_.size()) {
        size_t end = text_.find('\n', pos);
        if (end == std::string::npos) end = text_.size();
        std::string line = text_.substr(pos, end - pos);
        std::string escaped;
        for (char c : line) {
          if (c == '#') escaped += '\\';
          escaped += c;
        }
        const std::vector<std::string> w = f.Wrap(escaped, wrapped_w_);
        // An empty source line wraps to nothing, so an empty entry keeps it as a blank line.
        if (w.empty()) lines_.emplace_back();
        lines_.insert(lines_.end(), w.begin(), w.end());
        pos = end + 1;
      }
    }
    // A font height of 0 counts as 1 so the row count never divides by zero.
    const int lh = std::max(f.Height(), 1);
    // Rows that fit inside 4 pixels above and below, at least one: a panel 408 high with 16-pixel
    // lines gives (408 - 8) / 16 = 25.
    const int rows = std::max(1, (panel_.h - 8) / lh);
    // Scroll moves first_ freely; clamping here keeps the last page full: 100 lines and 25 rows
    // allow 0 to 75.
    first_ = std::clamp(first_, 0, std::max(0, int(lines_.size()) - rows));
    for (int i = 0; i < rows && first_ + i < int(lines_.size()); ++i)
      f.Draw(panel_.x + 8, panel_.y + 4 + i * lh, lines_[size_t(first_ + i)], 0, 1);
  }
  void Scroll(const RDialogInput& in) override {
    using platform::InputKind;
    // Wheel or key codes 38 and 40 move three lines, codes 33 and 34 twenty, and code 36 goes back
    // to the top.
    if (in.kind == InputKind::WheelUp || (in.kind == InputKind::KeyDown && in.code == 38)) first_ -= 3;
    if (in.kind == InputKind::WheelDown || (in.kind == InputKind::KeyDown && in.code == 40)) first_ += 3;
    if (in.kind == InputKind::KeyDown && in.code == 33) first_ -= 20;
    if (in.kind == InputKind::KeyDown && in.code == 34) first_ += 20;
    if (in.kind == InputKind::KeyDown && in.code == 36) first_ = 0;
  }

 private:
  // Built on first use and shared by all text splashes.
  static const CDialogFont& Font() {
    static CDialogFont f("Arial", 10, 0, 0);
    return f;
  }
  std::string text_;
  std::vector<std::string> lines_;
  int wrapped_w_ = -1;
  int first_ = 0;
};

// When the modeless path takes the dialog, Show returns at once and the dialog lives on in its
// slot; otherwise it runs modally here.
void Show(std::unique_ptr<CDialog> d) {
  if (ShowSplashModeless(SplashSettings(), d)) return;
  g_showing = SplashSettings().main;
  // Without the cursor setting the mouse cursor is hidden over the splash.
  const int cursor = WindowState().cursor;
  // The cursor is only hidden when a player is there, and the one saved before RunDialog is put
  // back afterwards.
  const bool hide = !SplashSettings().cursor && PlayerPresent();
  if (hide) Window_Set_Cursor(-1);
  RunDialog(*d);
  if (hide) Window_Set_Cursor(cursor);
  g_showing = false;
}

}  // namespace

// Creates the defaults on first use, so callers always get an object.
RSplashSettings& SplashSettings() {
  auto& s = Slot();
  if (!s) s = std::make_unique<RSplashSettings>();
  return *s;
}

// Also forgets the remembered position, so the next own window is placed afresh.
void ResetSplashSettings() {
  Slot().reset();
  g_last_x = g_last_y = -1;
}

bool SplashShowing() { return g_showing; }

void SplashShowImage(const TBitmap32& image, int64_t delay_ms) {
  Show(std::make_unique<CImageSplash>(image, delay_ms));
}

void SplashShowText(std::string_view utf8, int64_t delay_ms) { Show(std::make_unique<CTextSplash>(utf8, delay_ms)); }

bool ShowSplashModeless(const RSplashSettings& s, std::unique_ptr<CDialog>& d) {
  // One splash window: a new splash ends the one that shows.
  CloseModeless(kSplashSlot);
  // Closing comes before the mode check, so even a modal splash ends a modeless one still showing.
  if (!SplashModeless(s) || !DialogWindowsUsed()) return false;
  return OpenModeless(kSplashSlot, d);
}

CDialog* ModelessSplash() { return ModelessDialog(kSplashSlot); }

bool SplashWindowSetup(const RSplashSettings& s, int pw, int ph, platform::DialogWindowSetup& setup) {
  if (s.main) return false;
  // Starts from a default setup so no field of an earlier one carries over.
  setup = platform::DialogWindowSetup{};
  setup.caption = s.caption;
  setup.on_top = s.top;
  setup.modal = s.interrupt;
  if (s.fullscreen) {
    setup.border = false;
    setup.x = setup.y = 0;
    platform::ScreenSize(setup.w, setup.h);
    return true;
  }
  setup.border = s.border;
  setup.w = s.w;
  setup.h = s.h;
  // With adapt and a picture, SplashFit derives the window size from the picture instead of w x h.
  if (s.adapt && pw > 0 && ph > 0) SplashFit(s.scale, pw, ph, s.w, s.h, setup.w, setup.h);
  // A negative position keeps the window where it was; the first time it is centred.
  setup.x = s.x >= 0 ? s.x : g_last_x;
  setup.y = s.y >= 0 ? s.y : g_last_y;
  // The position after PlaceOnScreen is stored, so a later splash without a position opens where
  // this one did.
  platform::PlaceOnScreen(setup.x, setup.y, setup.w, setup.h);
  g_last_x = setup.x;
  g_last_y = setup.y;
  return true;
}

void SetRichTextSplash(TRichTextSplash show) { g_rich = show; }
TRichTextSplash RichTextSplash() { return g_rich; }

namespace {
// Whether the bytes are UTF-8 throughout.
bool IsUtf8(std::string_view s) {
  // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four; any other lead byte, a sequence cut off by the end, or a following byte not of the form
  // 10xxxxxx gives false.
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}
}  // namespace

std::string SplashPlainText(std::string_view bytes) {
  // A file that is not UTF-8 is read in the Windows code page of the games.
  std::string converted;
  // Each byte becomes one code point; a byte for which FromCodePage gives 0 becomes '?'. bytes
  // then views converted, which lives until the function returns.
  if (!IsUtf8(bytes)) {
    converted.reserve(bytes.size() * 2);
    for (char c : bytes) {
      const char32_t u = FromCodePage(static_cast<uint8_t>(c), 1252);
      platform::AppendUtf8(converted, uint32_t(u ? u : U'?'));
    }
    bytes = converted;
  }
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // CR LF and a lone CR both become one LF.
    if (c == '\r') {
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\t') {
      out += "    ";
    } else if (c == '\n' || static_cast<unsigned char>(c) >= 32) {
      out += c;
    }
  }
  return out;
}

}  // namespace zr::dialogs
