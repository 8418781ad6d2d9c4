// Splash screens: an image, a text file or a web page shown inside the game
// window (the game frozen meanwhile) or in a window of its own, modal or
// while the game goes on, as the splash settings say; ended by the close
// button, a delay, Escape or a click.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/BM32_Bitmap.h"
#include "platform/Dialog_Window.h"

namespace zr::dialogs {

struct RSplashSettings {
  bool main = true;   // inside the game window
  double scale = -1;  // 0 or less: fit to the area
  int64_t color = 0;
  bool fullscreen = false;
  bool border = true;
  std::string caption;
  bool top = true;
  bool interrupt = true;
  bool cursor = true;
  int x = -1, y = -1;  // below 0: centred on that axis
  int w = 640, h = 480;
  bool adapt = true;
  bool stop_key = true;
  bool stop_mouse = true;
  bool close_button = true;
};
RSplashSettings& SplashSettings();
void ResetSplashSettings();

// Whether a splash is being shown inside the game window.
bool SplashShowing();

// The window of its own a splash shows in; false inside the game window.
// Full screen: the whole screen without a frame. Otherwise w x h, or with
// adapt the picture of pw x ph (0 x 0: none) as large as it shows, at the
// position (a negative coordinate centres it on the screen), with the
// border, caption and on-top settings.
bool SplashWindowSetup(const RSplashSettings& s, int pw, int ph, platform::DialogWindowSetup& setup);
// Whether the game goes on while the splash shows: a window of its own
// without interrupt.
inline bool SplashModeless(const RSplashSettings& s) { return !s.main && !s.interrupt; }

class CDialog;
// Shows a splash as its settings say: ends the splash that shows while the
// game goes on, then shows this one in a window of its own while the game
// goes on (true: it is kept until it ends), or returns false and the caller
// runs it modally.
bool ShowSplashModeless(const RSplashSettings& s, std::unique_ptr<CDialog>& d);
// The splash shown while the game goes on, or null.
CDialog* ModelessSplash();

// Shows an image until it is ended (after `delay_ms` when above 0).
void SplashShowImage(const TBitmap32& image, int64_t delay_ms);
// Shows a plain text.
void SplashShowText(std::string_view utf8, int64_t delay_ms);

// Shows a rich text file; false when it cannot (no viewer for rich text
// installed: the file is then shown as plain text). Set by the rich-text view.
using TRichTextSplash = bool (*)(const std::string& host_path, int64_t delay_ms);
void SetRichTextSplash(TRichTextSplash show);
TRichTextSplash RichTextSplash();

// The lines of a text shown by a text splash: line ends of every kind,
// tabs as spaces, other control characters dropped.
std::string SplashPlainText(std::string_view bytes);

}  // namespace zr::dialogs
