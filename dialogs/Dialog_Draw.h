// What the dialogs draw with: images kept with their texture, fonts chosen
// by name, plain boxes and texts, all in the pixels of the dialog's area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/BM32_Bitmap.h"

namespace zr {
class CFont;
}

namespace zr::dialogs {

// An image and the texture it is drawn through (made on first use).
class CDialogImage {
 public:
  CDialogImage() = default;
  ~CDialogImage();
  CDialogImage(const CDialogImage&) = delete;
  CDialogImage& operator=(const CDialogImage&) = delete;

  // A copy of `bm`; with `key_corner`, when the bottom-left pixel has alpha 0
  // every pixel of its colour becomes transparent.
  void Set(const TBitmap32& bm, bool key_corner);
  const TBitmap32& Bitmap() const { return bm_; }
  int Width() const { return bm_.s_w; }
  int Height() const { return bm_.s_h; }
  bool Empty() const { return bm_.Empty(); }
  // Drawn stretched to the rectangle, with an alpha of 0 .. 1.
  void Draw(double x, double y, double w, double h, double alpha) const;
  // The texture is made again on the next draw (the device was made anew).
  void Forget();

 private:
  TBitmap32 bm_;
  mutable int tex_ = -1;
};

// A font chosen by name, size and style (1 bold, 2 italic, 4 underline,
// 8 strike-out), with its colour (0x00BBGGRR); rasterised on first use.
class CDialogFont {
 public:
  CDialogFont(std::string name, int size, int64_t color, int style);
  ~CDialogFont();
  CDialogFont(const CDialogFont&) = delete;
  CDialogFont& operator=(const CDialogFont&) = delete;

  // The setters of the message functions: an empty name, a size below 0, a
  // colour below 0 and a style outside 0 .. 3 keep what there was.
  void Change(std::string_view name, double size, double color, double style);
  void SetStyle(int style);
  // The font's character set (0 Western, 204 Cyrillic, 161 Greek ...): the
  // code page texts are drawn in.
  void SetCharset(int charset) { charset_ = charset & 0xFF; }
  const std::string& Name() const { return name_; }
  int Size() const { return size_; }
  int64_t Color() const { return color_; }
  int Style() const { return style_; }
  int Charset() const { return charset_; }

  const CFont& Get() const;
  int Height() const;
  // The text in the font's code page.
  std::string Bytes(std::string_view utf8) const;
  int Width(std::string_view bytes) const;
  // Lines of `utf8` wrapped to `w` pixels ("#" and line ends break lines).
  std::vector<std::string> Wrap(std::string_view utf8, int w) const;
  // Draws bytes of the font's code page with the top left at (x, y), with
  // underline and strike-out as the style says.
  void Draw(double x, double y, std::string_view bytes, int64_t color, double alpha) const;

 private:
  std::string name_;
  int size_;
  int64_t color_;
  int style_;
  int charset_ = 1;
  mutable std::unique_ptr<CFont> font_;
  mutable std::string made_;  // what font_ was made from
};

// A filled box from (x1, y1) to (x2, y2) inclusive; colour 0x00BBGGRR.
void FillBox(double x1, double y1, double x2, double y2, int64_t color, double alpha);
// Its outline.
void FrameBox(double x1, double y1, double x2, double y2, int64_t color, double alpha);

// The runner's own pictures: the message window's dark panel, and the three
// states of its buttons.
TBitmap32 DefaultPanel(int w, int h);
TBitmap32 DefaultButton(int w, int h, int state);  // 0 normal, 1 mouse over, 2 pressed

// A text shown in a line on standard error: line ends written as \n, at most
// 200 characters.
std::string OneLine(std::string_view text);

// Where a panel of its own goes in a dialog area of area_w x area_h: the
// whole area, or w x h cut to the area at (x, y), centred along an axis whose
// coordinate is negative and kept inside the area. `caption`: a caption bar
// of kPanelCaptionHeight with the close box on top.
struct RPanelPlacement {
  int x = 0, y = 0, w = 0, h = 0;
  bool caption = false;
};
inline constexpr int kPanelCaptionHeight = 22;
RPanelPlacement PlacePanel(bool whole_area, bool caption, int x, int y, int w, int h, int area_w, int area_h);

// The frame every panel of its own shares inside the game's picture (in a
// window of its own the window manager draws the caption): the caption bar,
// kPanelCaptionHeight high across w pixels from (x, y), the caption in white.
inline constexpr uint32_t kCaptionBarRgb = 0x2A4A7A;
void DrawCaptionBar(int x, int y, int w, std::string_view caption_utf8);
// The close box of a splash screen: kCloseBoxSize square at (x, y).
inline constexpr int kCloseBoxSize = 24;
void DrawCloseBox(int x, int y);
inline bool InCloseBox(int box_x, int box_y, int x, int y) {
  return x >= box_x && x < box_x + kCloseBoxSize && y >= box_y && y < box_y + kCloseBoxSize;
}

}  // namespace zr::dialogs
