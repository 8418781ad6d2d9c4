/*
 * Drawing helpers the dialogs share. CDialogImage keeps a bitmap and makes its texture only when
 * drawn, making it again if the texture has gone. CDialogFont builds its CFont again only when the
 * name, size, bold and italic bits or character set change, and draws underline and strike-out
 * itself as one-pixel boxes. The rest builds the default panel and button bitmaps, flattens a text
 * to one line, places panels in an area and draws the caption bar and close box.
 */
#include "Dialog_Draw.h"

#include <algorithm>

#include "graphics/Code_Page.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"

namespace zr::dialogs {

CDialogImage::~CDialogImage() { Forget(); }

void CDialogImage::Forget() {
  if (tex_ >= 0) GR_Texture_Free(tex_);
  tex_ = -1;
}

void CDialogImage::Set(const TBitmap32& bm, bool key_corner) {
  Forget();
  bm_ = bm;
  if (!key_corner || bm_.Empty()) return;
  // The bottom-left pixel is (0, s_h - 1); any nonzero alpha there leaves the image unkeyed.
  const uint32_t corner = bm_.GetPixel(0, bm_.s_h - 1);
  if (corner >> 24) return;
  const uint32_t rgb = corner & 0xFFFFFF;
  // Every pixel whose RGB matches becomes 0, fully transparent, whatever its alpha was.
  for (uint32_t& p : bm_.s_data)
    if ((p & 0xFFFFFF) == rgb) p = 0;
}

void CDialogImage::Draw(double x, double y, double w, double h, double alpha) const {
  if (bm_.Empty() || !GR_Device()) return;
  // A failed create leaves tex_ negative, so the next draw tries again.
  if (tex_ < 0 || !GR_Texture_Exists(tex_)) tex_ = GR_Texture_Create_And_Fill(bm_.s_w, bm_.s_h, bm_.Bytes());
  if (tex_ < 0) return;
  // The scale is the target size over the bitmap size: a 50-pixel-wide bitmap drawn 100 wide
  // scales by 2.
  GR_Texture_Draw_Transformed(tex_, 0xFFFFFF, alpha, 0, w / bm_.s_w, h / bm_.s_h, x, y, 0, 0);
}

CDialogFont::CDialogFont(std::string name, int size, int64_t color, int style)
    : name_(std::move(name)), size_(size), color_(color), style_(style) {}

CDialogFont::~CDialogFont() = default;

void CDialogFont::Change(std::string_view name, double size, double color, double style) {
  if (!name.empty()) name_.assign(name);
  // Fractions are truncated and sizes above 200 become 200.
  if (size >= 0) size_ = int(std::min(size, 200.0));
  if (color >= 0) color_ = int64_t(std::min(color, 16777215.0));
  // Only the bold and italic bits are replaced; underline and strike-out stay. Example: style_ 13
  // with style 2 gives (13 & 12) | 2 = 14.
  if (style >= 0 && style <= 3) style_ = (style_ & 12) | int(style);
}

void CDialogFont::SetStyle(int style) { style_ = style & 15; }

const CFont& CDialogFont::Get() const {
  // Only style bits 0 and 1 enter the key: underline and strike-out are drawn by Draw, so changing
  // them builds no new font.
  const std::string key =
      name_ + "|" + std::to_string(size_) + "|" + std::to_string(style_ & 3) + "|" + std::to_string(charset_);
  if (!font_ || made_ != key) {
    font_ = std::make_unique<CFont>();
    // The character set picks the code page the font's glyphs stand for, so
    // a text in that script shows instead of question marks.
    if (!font_->CreateFont(name_, std::max(size_, 1), style_ & 1, style_ & 2, 32, 255, charset_))
      font_->CreateFont("Arial", std::max(size_, 1), style_ & 1, style_ & 2, 32, 255, charset_);
    // The key is recorded even when both creations failed, so the same settings are not tried
    // again.
    made_ = key;
  }
  return *font_;
}

int CDialogFont::Height() const { return Get().TextHeight(); }

std::string CDialogFont::Bytes(std::string_view utf8) const {
  std::string out;
  ToCodePage(utf8, Get().CodePage(), out);
  return out;
}

int CDialogFont::Width(std::string_view bytes) const { return Get().TextWidth(bytes); }

std::vector<std::string> CDialogFont::Wrap(std::string_view utf8, int w) const {
  return Text_Prepare(Get(), utf8, std::max(w, 1));
}

void CDialogFont::Draw(double x, double y, std::string_view bytes, int64_t color, double alpha) const {
  const CFont& f = Get();
  f.Draw_String(x, y, bytes, color, alpha);
  // The underline sits at h - 2 and the strike-out at h / 2, each one pixel high across the text's
  // width.
  if (style_ & 12) {
    const int w = f.TextWidth(bytes), h = f.TextHeight();
    if (style_ & 4) FillBox(x, y + h - 2, x + w - 1, y + h - 2, color, alpha);
    if (style_ & 8) FillBox(x, y + h / 2, x + w - 1, y + h / 2, color, alpha);
  }
}

void FillBox(double x1, double y1, double x2, double y2, int64_t color, double alpha) {
  const uint32_t c = ColorToARGB(color, alpha);
  // FillBox and FrameBox differ only in the last flag passed to Draw_Rectangle.
  Draw_Rectangle(x1, y1, x2, y2, c, c, c, c, false);
}

void FrameBox(double x1, double y1, double x2, double y2, int64_t color, double alpha) {
  const uint32_t c = ColorToARGB(color, alpha);
  Draw_Rectangle(x1, y1, x2, y2, c, c, c, c, true);
}

namespace {
// Always fully opaque.
uint32_t Argb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
}  // namespace

TBitmap32 DefaultPanel(int w, int h) {
  TBitmap32 bm(w, h);
  for (int y = 0; y < h; ++y) {
    // Example: with h = 11 the rows go from 30 at the top to 52 at the bottom; the max keeps h = 1
    // from dividing by zero.
    const int v = 30 + 22 * y / std::max(h - 1, 1);  // darker at the top
    for (int x = 0; x < w; ++x) bm.SetPixel(x, y, Argb(v, v, v + 6));
  }
  // The top and left edges are light and the bottom and right dark, for a raised look.
  for (int x = 0; x < w; ++x) {
    bm.SetPixel(x, 0, Argb(110, 110, 120));
    bm.SetPixel(x, h - 1, Argb(12, 12, 16));
  }
  for (int y = 0; y < h; ++y) {
    bm.SetPixel(0, y, Argb(110, 110, 120));
    bm.SetPixel(w - 1, y, Argb(12, 12, 16));
  }
  return bm;
}

TBitmap32 DefaultButton(int w, int h, int state) {
  // Example: a hovered button starts at 96, a pressed one at 48 and brightens downwards, and the
  // others start at 72 and darken.
  const int base = state == 1 ? 96 : state == 2 ? 48 : 72;
  TBitmap32 bm(w, h);
  for (int y = 0; y < h; ++y) {
    const int v = base + (state == 2 ? 10 * y / std::max(h - 1, 1) : -10 * y / std::max(h - 1, 1));
    for (int x = 0; x < w; ++x) bm.SetPixel(x, y, Argb(v, v, v + 8));
  }
  const uint32_t light = Argb(150, 150, 160), dark = Argb(20, 20, 24);
  for (int x = 0; x < w; ++x) {
    // A pressed button swaps the light and dark edges, so it looks sunk.
    bm.SetPixel(x, 0, state == 2 ? dark : light);
    bm.SetPixel(x, h - 1, state == 2 ? light : dark);
  }
  for (int y = 0; y < h; ++y) {
    bm.SetPixel(0, y, state == 2 ? dark : light);
    bm.SetPixel(w - 1, y, state == 2 ? light : dark);
  }
  return bm;
}

std::string OneLine(std::string_view text) {
  std::string out;
  // The cap is checked before each character, so a final "\n" can take the text to 201 characters
  // before the "..." is added.
  for (size_t i = 0; i < text.size() && out.size() < 200; ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\\n";
      // CR LF counts as one line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  if (out.size() >= 200) out += "...";
  return out;
}

RPanelPlacement PlacePanel(bool whole_area, bool caption, int x, int y, int w, int h, int area_w, int area_h) {
  RPanelPlacement p;
  // The whole area ignores the position and leaves caption false.
  if (whole_area) {
    p.w = area_w;
    p.h = area_h;
    return p;
  }
  p.caption = caption;
  // The max keeps clamp's bounds in order when the area has zero size.
  p.w = std::clamp(w, 1, std::max(area_w, 1));
  p.h = std::clamp(h, 1, std::max(area_h, 1));
  // Example: area 640 and w 200 with x = -1 give x = 220; with x = 600 they give min(600, 440) =
  // 440.
  p.x = x < 0 ? (area_w - p.w) / 2 : std::min(x, area_w - p.w);
  p.y = y < 0 ? (area_h - p.h) / 2 : std::min(y, area_h - p.h);
  return p;
}

void DrawCaptionBar(int x, int y, int w, std::string_view caption_utf8) {
  const uint32_t bar = 0xFF000000u | kCaptionBarRgb;
  Draw_Rectangle(x, y, x + w - 1, y + kPanelCaptionHeight - 1, bar, bar, bar, bar, false);
  if (caption_utf8.empty()) return;
  // Made once, bold, and shared by every caption bar.
  static const CDialogFont font("Arial", 10, 0xFFFFFF, 1);
  font.Draw(x + 6, y + (kPanelCaptionHeight - font.Height()) / 2, font.Bytes(caption_utf8), 0xFFFFFF, 1);
}

void DrawCloseBox(int x, int y) {
  const uint32_t face = 0xFFD4D0C8u, ink = 0xFF000000u;
  const int s = kCloseBoxSize;
  Draw_Rectangle(x, y, x + s - 1, y + s - 1, face, face, face, face, false);
  // Two diagonals inset 7 pixels from each side draw the cross.
  Draw_Line(x + 7, y + 7, x + s - 8, y + s - 8, ink, ink);
  Draw_Line(x + s - 8, y + 7, x + 7, y + s - 8, ink, ink);
}

}  // namespace zr::dialogs
