// The loading window: a picture with a progress bar and a progress text,
// shown while the game file is read and the game prepared. It is a window of
// its own, drawn in software; without a display (headless) nothing is shown
// and only the trace records the progress.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "BM32_Bitmap.h"
#include "runner/GameSettings.h"

namespace zr {

// What the loading window shows, from the settings: the picture and the two
// bar images, where the bar and the text go and which parts are visible.
struct RLoadScreen {
  TBitmap32 image;          // the whole window
  TBitmap32 empty, full;    // the bar's pictures
  bool bar_visible = false;
  bool text_visible = false;
  bool scale_progress = true;
  int bar_x = 24, bar_y = 72, bar_w = 284, bar_h = 16;
  int text_x = 32, text_w = 273, text_h = 17;
  // Transparent colour (0xAARRGGBB) of the window, when asked for.
  std::optional<uint32_t> transparent;
  int alpha = 255;  // of the whole window
  int percent = 0;
  std::string text;
};

// Lays the window out from the settings (images given as BMP bytes).
RLoadScreen LoadScreenLayout(const GameSettings& s, bool show_text);
// The width of the filled part of the bar for a percentage: percent * empty
// width / 100, halves to even, kept within 0 .. empty width.
int LoadBarWidth(int percent, int empty_width);
// The picture of the window at its current progress.
TBitmap32 LoadScreenPicture(const RLoadScreen& screen);

// The window itself (no-ops without a display).
void LoadScreen_Show(const GameSettings& s, bool show_text);
void LoadScreen_Progress(int percent, std::string_view text);
void LoadScreen_Hide();
// Installs the three as the loader's loading-screen hooks.
void InstallLoadScreen();

}  // namespace zr
