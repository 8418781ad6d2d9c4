/*
 * Builds and drives the loading window. LoadScreenLayout turns the game settings into an
 * RLoadScreen (picture, bar images, positions and visibility), and LoadScreenPicture composes the
 * current frame from it in software. LoadScreen_Show creates a borderless SDL window, shaped when
 * a transparent colour is set, and keeps it with its layout in the file-level g_win.
 * LoadScreen_Progress then updates the percent and text and repaints, and LoadScreen_Hide frees
 * everything and resets g_win. Show calls Hide first, so at most one window exists.
 * InstallLoadScreen registers the three as the loader's hooks.
 */
#include "Load_Screen.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Font_Raster.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "runner/Runner_Load.h"

namespace zr {

namespace {

// These defaults give a bar width of 332 - 2*24 = 284 and a text width of 332 - 59 = 273.
constexpr int kDefaultW = 332, kDefaultH = 92;
constexpr int kBarLeft = 24, kBarHeight = 16, kAboveBottom = 32;

// Blends each channel t/n of the way from a to b, forcing full alpha. With channels 42 and 16,
// t=46 and n=92, the result is (42*46+16*46)/92 = 29.
uint32_t Mix(uint32_t a, uint32_t b, int t, int n) {
  auto ch = [&](int s) { return ((a >> s & 255) * uint32_t(n - t) + (b >> s & 255) * uint32_t(t)) / uint32_t(n); };
  return 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
}

// The runner's own picture: a dark panel with a light frame.
TBitmap32 DefaultImage() {
  TBitmap32 bm(kDefaultW, kDefaultH);
  for (int y = 0; y < kDefaultH; ++y) {
    // A vertical gradient, one colour per row; the frame pixels are drawn over it afterwards.
    const uint32_t row = Mix(0xFF2A3550u, 0xFF10141Cu, y, kDefaultH);
    for (int x = 0; x < kDefaultW; ++x) bm.SetPixel(x, y, row);
  }
  for (int x = 0; x < kDefaultW; ++x) {
    bm.SetPixel(x, 0, 0xFF6A7A9Au);
    bm.SetPixel(x, kDefaultH - 1, 0xFF6A7A9Au);
  }
  for (int y = 0; y < kDefaultH; ++y) {
    bm.SetPixel(0, y, 0xFF6A7A9Au);
    bm.SetPixel(kDefaultW - 1, y, 0xFF6A7A9Au);
  }
  return bm;
}

TBitmap32 DefaultBar(bool full) {
  // An 8-pixel-wide strip that Put stretches to the bar's width. The full bar is a gradient and
  // the empty one is grey; both get darker top and bottom rows.
  TBitmap32 bm(8, kBarHeight);
  for (int y = 0; y < kBarHeight; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t c = full ? Mix(0xFF7FB2FFu, 0xFF1F5FBFu, y, kBarHeight) : 0xFFE8E8E8u;
      if (y == 0 || y == kBarHeight - 1) c = full ? 0xFF10306Au : 0xFF808080u;
      bm.SetPixel(x, y, c);
    }
  return bm;
}

// `out` is only replaced on success, so a caller's default survives an absent or undecodable
// image.
bool FromBmp(const std::optional<Bytes>& bytes, TBitmap32& out) {
  if (!bytes || bytes->empty()) return false;
  TBitmap32 bm;
  if (!DecodeBmp(bytes->data(), bytes->size(), bm) || bm.Empty()) return false;
  for (uint32_t& p : bm.s_data) p |= 0xFF000000u;  // the pictures are opaque
  out = std::move(bm);
  return true;
}

// Draws `src` into `dst` at (x, y), stretched to w x h (nearest pixel), or
// unscaled and cut to w x h.
void Put(TBitmap32& dst, const TBitmap32& src, int x, int y, int w, int h, bool stretch) {
  if (src.Empty() || w <= 0 || h <= 0) return;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int sx = i, sy = j;
      if (stretch) {
        // Nearest pixel through a 64-bit product: an 8-wide source over w=284 maps i=283 to
        // 283*8/284 = 7.
        sx = int(int64_t(i) * src.s_w / w);
        sy = int(int64_t(j) * src.s_h / h);
      } else if (i >= src.s_w || j >= src.s_h) {
        continue;
      }
      dst.SetPixel(x + i, y + j, src.GetPixel(sx, sy));
    }
}

// The progress text in black, vertically centred in its box.
void PutText(TBitmap32& dst, const std::string& text, int x, int y, int w, int h) {
  // The font is opened on the first call only; a failure is remembered, and without a font no text
  // is drawn.
  static std::unique_ptr<CFontRaster> font;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto f = std::make_unique<CFontRaster>();
    if (f->Open("Arial", 8, false, false)) font = std::move(f);
  }
  if (!font) return;
  // Centres the line box in the text box, then drops by the ascent to reach the baseline.
  const int base = y + (h - font->LineHeight()) / 2 + font->Ascent();
  int pen = x;
  RGlyph g;
  for (unsigned char c : text) {
    if (!font->Glyph(char32_t(c), g)) continue;
    for (int j = 0; j < g.bh; ++j)
      for (int i = 0; i < g.bw; ++i) {
        const int px = pen + g.ox + i, py = base - g.oy + j;
        // Glyph pixels outside the text box are clipped away.
        if (px < x || px >= x + w || py < y || py >= y + h) continue;
        const int cover = g.grey[size_t(j) * size_t(g.bw) + size_t(i)];
        if (cover == 0) continue;
        // Coverage is treated as a fraction of 64, blending the existing pixel toward black.
        dst.SetPixel(px, py, Mix(dst.GetPixel(px, py), 0xFF000000u, cover, 64));
      }
    pen += g.ax;
  }
}

// Owns the window and cursor, which LoadScreen_Hide frees; screen holds the layout and the current
// progress.
struct RWindow {
  SDL_Window* window = nullptr;
  SDL_Cursor* cursor = nullptr;
  RLoadScreen screen;
} g_win;

void Paint() {
  if (!g_win.window) return;
  // A plain software surface: an accelerated one would bring a GL context of
  // its own and take the place of the game's.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* target = SDL_GetWindowSurface(g_win.window);
  if (!target) return;
  // The whole picture is recomposed on each paint. The SDL surface wraps pic's pixels and is freed
  // before pic goes out of scope.
  TBitmap32 pic = LoadScreenPicture(g_win.screen);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(pic.s_data.data(), pic.s_w, pic.s_h, 32, pic.s_w * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (!src) return;
  SDL_BlitSurface(src, nullptr, target, nullptr);
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurface(g_win.window);
}

}  // namespace

int LoadBarWidth(int percent, int empty_width) {
  // std::nearbyint in the default rounding mode sends halves to even: 50% of 285 is 142.5, which
  // gives 142. Percentages above 100 are clamped to the width, and a negative width gives 0.
  const double w = std::nearbyint(double(percent) * empty_width / 100.0);
  return int(std::clamp(w, 0.0, double(std::max(empty_width, 0))));
}

RLoadScreen LoadScreenLayout(const GameSettings& s, bool show_text) {
  RLoadScreen r;
  // The built-in picture stands in when no load image is set or it fails to decode.
  if (!FromBmp(s.opt_loadimage, r.image)) r.image = DefaultImage();
  r.empty = DefaultBar(false);
  r.full = DefaultBar(true);
  // Custom bar images are used only when the bar is on.
  if (s.opt_loadbar) {
    FromBmp(s.opt_backimage, r.empty);
    FromBmp(s.opt_frontimage, r.full);
  }
  r.bar_visible = s.opt_loadbar;
  r.text_visible = show_text && s.opt_loadbar;
  r.scale_progress = s.opt_scaleprogress;
  // The transparent colour is taken from the picture's bottom-left pixel.
  if (s.opt_loadtransparent) r.transparent = r.image.GetPixel(0, r.image.s_h - 1);
  // Values below 0 become 0, and anything from 255 up becomes fully opaque.
  r.alpha = s.opt_loadalpha < 255 ? std::max(0, int(s.opt_loadalpha)) : 255;
  // The bar and the text sit 32 pixels above the bottom; the empty bar keeps
  // its left edge and spans the width less that edge on both sides.
  r.bar_y = r.image.s_h - kAboveBottom;
  r.bar_x = kBarLeft;
  r.bar_w = std::max(0, r.image.s_w - 2 * kBarLeft);
  r.bar_h = kBarHeight;
  r.text_x = 32;
  // The text box starts at x 32 and is 59 pixels narrower than the picture.
  r.text_w = std::max(0, r.image.s_w - 59);
  return r;
}

TBitmap32 LoadScreenPicture(const RLoadScreen& screen) {
  TBitmap32 pic = screen.image;
  if (screen.bar_visible) {
    // The empty bar is always stretched over the full width. The full bar is drawn over it at the
    // width the percentage gives, stretched or cut depending on scale_progress.
    Put(pic, screen.empty, screen.bar_x, screen.bar_y, screen.bar_w, screen.bar_h, true);
    Put(pic, screen.full, screen.bar_x, screen.bar_y, LoadBarWidth(screen.percent, screen.bar_w), screen.bar_h,
        screen.scale_progress);
  }
  // The text box shares the bar's top edge and uses text_h for its height.
  if (screen.text_visible) PutText(pic, screen.text, screen.text_x, screen.bar_y, screen.text_w, screen.text_h);
  return pic;
}

void LoadScreen_Show(const GameSettings& s, bool show_text) {
  LoadScreen_Hide();
  // Without a display, with video failing to start, or with a virtual video driver, no window is
  // made.
  if (!platform::DisplayAvailable() || !platform::InitVideo() || platform::VideoIsVirtual()) return;
  RLoadScreen screen = LoadScreenLayout(s, show_text);
  const auto mode = platform::CurrentDisplayMode();
  const int w = screen.image.s_w, h = screen.image.s_h;
  // Centred; a picture larger than the screen starts at its top left.
  const int x = std::max(0, (mode.width - w) / 2), y = std::max(0, (mode.height - h) / 2);
  const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR;
  SDL_Window* win = nullptr;
  // A shaped window is tried only when a transparent colour is set. If it cannot be created, a
  // plain window is made below and no shape is applied.
  if (screen.transparent) win = SDL_CreateShapedWindow("Loading", unsigned(x), unsigned(y), unsigned(w), unsigned(h), flags);
  if (win && screen.transparent) {
    // The window keeps the pixels that differ from the transparent colour.
    TBitmap32 pic = screen.image;
    SDL_Surface* shape = SDL_CreateRGBSurfaceWithFormatFrom(pic.s_data.data(), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (shape) {
      SDL_WindowShapeMode m;
      m.mode = ShapeModeColorKey;
      const uint32_t c = *screen.transparent;
      // Pixels equal to this RGB key become the window's holes.
      m.parameters.colorKey = SDL_Color{Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255};
      SDL_SetWindowShape(win, shape, &m);
      SDL_FreeSurface(shape);
    }
  }
  if (!win) win = SDL_CreateWindow("Loading", x, y, w, h, flags);
  if (!win) return;
  // Opacity is alpha/255: 128 gives about 0.5.
  if (screen.alpha < 255) SDL_SetWindowOpacity(win, float(screen.alpha) / 255.0f);
  // An hour-glass while the game loads.
  g_win.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  if (g_win.cursor) SDL_SetCursor(g_win.cursor);
  g_win.window = win;
  g_win.screen = std::move(screen);
  SDL_ShowWindow(win);
  // Painted after being shown; pumping events lets the window system process the new window.
  Paint();
  SDL_PumpEvents();
}

void LoadScreen_Progress(int percent, std::string_view text) {
  // The state is updated even without a window, but only painted when one exists.
  g_win.screen.percent = percent;
  g_win.screen.text.assign(text);
  if (!g_win.window) return;
  Paint();
  SDL_PumpEvents();
}

void LoadScreen_Hide() {
  // The default cursor is restored before the custom one is freed. Resetting g_win makes repeated
  // calls harmless.
  if (g_win.window) SDL_DestroyWindow(g_win.window);
  if (g_win.cursor) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(g_win.cursor);
  }
  g_win = RWindow{};
}

// Each hook forwards to the matching LoadScreen_ function; show passes on only the game's
// settings.
void InstallLoadScreen() {
  LoadScreenHooks h;
  h.show = [](const GameData& g, bool show_text) { LoadScreen_Show(g.settings, show_text); };
  h.progress = [](int percent, std::string_view text) { LoadScreen_Progress(percent, text); };
  h.hide = [] { LoadScreen_Hide(); };
  SetLoadScreenHooks(std::move(h));
}

}  // namespace zr
