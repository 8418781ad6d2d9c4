/*
 * Holds one background image as a 32-bit bitmap kept in memory, plus a texture built from that
 * bitmap, and keeps the game's list of backgrounds in a resource table. Most ways of filling the
 * bitmap (image file, background file, copied bitmap, solid colour, gradient) empty the object
 * first and end with InitTexture, so the texture mirrors i_bitmap. LoadFromStream is the
 * exception: it reads the record and leaves the texture to InitTexture, which
 * Background_InitTextures runs for the whole list. The Draw methods pass the texture handle to the
 * texture drawing calls, turning degrees into radians. The Background_ functions add, replace,
 * copy and delete table entries, returning -1 or false when a load fails.
 */
#include "Background_Class.h"

#include <cmath>

#include <algorithm>

#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Image_Check.h"
#include "Graphics_Texture.h"
#include "Sprite_Class.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"
#include "runner/TempFolder.h"

namespace zr {

namespace {
// Callers give angles in degrees, but the texture calls take radians.
constexpr double kDegToRad = M_PI / 180.0;
}  // namespace

// Releasing the texture here ties its lifetime to the object; copying is deleted, so no two
// objects hold the same handle.
CBackground::~CBackground() { FreeTexture(); }

void CBackground::Clear() {
  FreeTexture();
  i_bitmap.Clear();
}

// Reads only the record fields. The texture stays -1 until InitTexture runs, for instance through
// Background_InitTextures.
bool CBackground::LoadFromStream(CStream& s) {
  Clear();
  return fields::ReadFields(s, *this);
}

void CBackground::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

// The order matters: the background is removed before the edges are smoothed, and transparent
// pixels are filled only after smoothing. If the image fails to load or is too big for a texture,
// the background is left empty and the call returns false.
bool CBackground::LoadFromFile(const std::string& fname, bool removeback, bool smooth) {
  Clear();
  TBitmap32 b;
  if (!b.LoadFromImageFile(fname) || !GR_Texture_Fits(b.s_w, b.s_h)) return false;
  if (removeback) RemoveBackground(b, 0);
  if (smooth) SmoothEdges(b);
  if (removeback) TransparentColorFill(b);
  i_bitmap = std::move(b);
  InitTexture();
  return true;
}

// A background file holds version 710, a boolean and six integers (read and dropped), then a
// bitmap. The current image is cleared only once the new one has been read, so any failure keeps
// the old image and texture, including a wrong version or a StreamError from a short file.
bool CBackground::LoadFromBackgroundFile(const std::string& fname) {
  CStream s;
  if (!LoadImageResourceFile(fname, s)) return false;
  try {
    if (s.ReadInteger() != 710) return false;
    s.ReadBoolean();
    for (int i = 0; i < 6; ++i) s.ReadInteger();
    TBitmap32 b;
    if (!b.LoadFromStream(s) || !GR_Texture_Fits(b.s_w, b.s_h)) return false;
    TransparentColorFill(b);
    Clear();
    i_bitmap = std::move(b);
    InitTexture();
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

// Copies the source pixels, with a row stride of w * 4 bytes, then processes the copy like a
// loaded file; the source is left untouched.
void CBackground::CreateFromBitmap(const TBitmap32& src, bool removeback, bool smooth) {
  Clear();
  TBitmap32 b = TBitmap32::FromPixels(src.s_w, src.s_h, src.Bytes(), src.s_w * 4, true);
  if (removeback) RemoveBackground(b, 0);
  if (smooth) SmoothEdges(b);
  if (removeback) TransparentColorFill(b);
  i_bitmap = std::move(b);
  InitTexture();
}

// A side of 0 or less passes and gives an empty image. Otherwise both sides must be at most
// kMaxImageSide, the byte count must fit ImageByteBudget and the texture must fit. For example,
// 1000 x 500 needs 2,000,000 bytes. The product is worked out only after both side checks pass.
bool ImageSizeAllowed(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return true;
  return w <= kMaxImageSide && h <= kMaxImageSide && uint64_t(w) * uint64_t(h) * 4 <= ImageByteBudget() &&
         GR_Texture_Fits(int(w), int(h));
}

// The size check comes after Clear, so a refused size still leaves the background empty.
bool CBackground::CreateColor(int w, int h, int64_t col) {
  Clear();
  if (!ImageSizeAllowed(w, h)) return false;
  // Every pixel gets the colour at full alpha.
  i_bitmap = TBitmap32(w, h, ColorToARGB(col, 1.0));
  InitTexture();
  return true;
}

namespace {

// The gradient's canvas: pixels 0xAARRGGBB, always opaque.
struct Canvas {
  TBitmap32& bm;
  int64_t c1, c2;
  // Mix(f) blends c1 and c2 by fraction f through Merge_Color and makes the result opaque.
  uint32_t Mix(double f) const { return ColorToARGB(Merge_Color(c1, c2, f), 1.0); }
  // A one-pixel line from (x1, y1) towards (x2, y2), the end point left out.
  void Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t col) {
    // Integer Bresenham stepping: err tracks how far the path is from the true line, and each step
    // moves x, y or both. Points outside the bitmap are stepped through but not written, so a line
    // may start or end off the canvas. Equal end points draw nothing.
    const int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
    const int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    while (x1 != x2 || y1 != y2) {
      if (x1 >= 0 && y1 >= 0 && x1 < bm.s_w && y1 < bm.s_h) bm.s_data[size_t(y1) * bm.s_w + size_t(x1)] = col;
      const int64_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }
};

// Whether the centre of pixel (x, y) lies inside the ellipse of the box (X1, Y1)-(X2, Y2).
bool InEllipse(double x, double y, double X1, double Y1, double X2, double Y2) {
  // rx and ry are the half-sides of the box, and a box with no area holds no pixel. Example: for
  // box (0,0)-(4,2) and pixel (3,1), the centre is (3.5, 1.5), so dx = 0.75 and dy = 0.5. The sum
  // of squares is 0.8125, below 1, so the pixel is inside.
  const double rx = (X2 - X1) / 2, ry = (Y2 - Y1) / 2;
  if (!(rx > 0 && ry > 0)) return false;
  const double dx = (x + 0.5 - (X1 + rx)) / rx, dy = (y + 0.5 - (Y1 + ry)) / ry;
  return dx * dx + dy * dy < 1;
}

}  // namespace

TBitmap32 GradientBitmap(int w, int h, int64_t col1, int64_t col2, int kind) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  // The bitmap starts filled with col1, so any pixel a kind leaves alone, and every pixel of an
  // unknown kind, keeps col1.
  TBitmap32 bm(w, h, ColorToARGB(col1, 1.0));
  Canvas c{bm, col1, col2};
  // The blend fraction is i/g, or 0 when g is 0.
  auto frac = [](int64_t i, int64_t g) { return g > 0 ? double(i) / double(g) : 0.0; };
  switch (kind) {
    case 0:
      // Each column gets its own colour: for w = 4, column 2 gets fraction 2/4 = 0.5. The end
      // point h is left out, so each line covers rows 0 to h-1.
      for (int i = 0; i < w; ++i) c.Line(i, 0, i, h, c.Mix(frac(i, w)));
      break;
    case 1:
      // The same by rows: the colour changes down the image.
      for (int i = 0; i < h; ++i) c.Line(0, i, w, i, c.Mix(frac(i, h)));
      break;
    case 2:
    case 3: {
      // Later (smaller) shapes cover earlier ones: a pixel shows the
      // innermost shape that holds it.
      const int g = std::min(w, h) / 2;
      // g, half the shorter side, is the count of nested shapes. Kind 2 uses rectangles: a pixel's
      // distance to the nearest edge, capped at g, picks its shape. Example: w = 6, h = 4, g = 2,
      // pixel (1, 1) gives min(1, 1, 4, 2, 2) = 1, so fraction 1/2.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int i = -1;
          if (kind == 2) {
            i = std::min({x, y, w - 1 - x, h - 1 - y, g});
          } else {
            int lo = 0, hi = g;  // the ellipses shrink as i grows: the last one holding the pixel
            // A pixel outside the full-size ellipse keeps col1.
            if (!InEllipse(x, y, 0, 0, w, h)) continue;
            // Binary search for the largest inset whose ellipse still holds the pixel. It works
            // because the ellipses nest: holding is true up to some inset and false after it. mid
            // rounds up, so lo = mid always makes progress.
            while (lo < hi) {
              const int mid = (lo + hi + 1) / 2;
              if (InEllipse(x, y, mid, mid, w - mid, h - mid)) lo = mid;
              else hi = mid - 1;
            }
            i = lo;
          }
          bm.s_data[size_t(y) * w + x] = c.Mix(frac(i, g));
        }
      break;
    }
    case 4: {
      // Columns are mirrored about the middle: columns i and w - i share a colour, and fraction 1
      // is reached at the centre. For w = 8, g = 4, columns 1 and 7 get 1/4. Column w itself is
      // off the canvas and skipped.
      const int g = w / 2;
      for (int i = 0; i <= g; ++i) {
        const uint32_t col = c.Mix(frac(i, g));
        c.Line(i, 0, i, h, col);
        c.Line(w - i, 0, w - i, h, col);
      }
      break;
    }
    case 5: {
      // The same mirroring by rows, about the horizontal middle.
      const int g = h / 2;
      for (int i = 0; i <= g; ++i) {
        const uint32_t col = c.Mix(frac(i, g));
        c.Line(0, i, w, i, col);
        c.Line(0, h - i, w, h - i, col);
      }
      break;
    }
    case 6:
      // Each i draws two lines across the full width, each dropping by h. The second line starts
      // above the image, so together they cover the offsets from -h to h. Later lines overwrite
      // earlier ones, and off-canvas points are skipped in Line.
      for (int i = 0; i <= h; ++i) {
        const uint32_t col = c.Mix(frac(i, h));
        c.Line(0, i, w, int64_t(i) + h, col);
        c.Line(0, -int64_t(i), w, h - i, col);
      }
      break;
    case 7:
      // Kind 7 mirrors kind 6: the lines rise from left to right instead of falling.
      for (int i = 0; i <= h; ++i) {
        const uint32_t col = c.Mix(frac(i, h));
        c.Line(0, int64_t(i) + h, w, i, col);
        c.Line(0, h - i, w, -int64_t(i), col);
      }
      break;
    case 8:
    case 9:
    case 10:
    case 11: {
      // Circles of radius m down to 1 round a corner: a pixel shows the
      // smallest circle that holds it.
      const int m = std::min(w, h);
      // The corner is (0,0) for kind 8, (w,0) for kind 9, (0,h) for kind 10 and (w,h) for kind 11.
      // m, the shorter side, is the largest radius.
      const double cx = (kind == 9 || kind == 11) ? w : 0, cy = (kind == 10 || kind == 11) ? h : 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The guess floor(d) + 1 is corrected by the two loops to the smallest radius whose
          // InEllipse test holds the pixel centre, the same rule kind 3 uses. Example: corner
          // (0,0) and pixel (2,0) give d = hypot(2.5, 0.5) ≈ 2.55 and a guess of 3. Radius 2 fails
          // (dx = 1.25) and radius 3 holds, so r = 3.
          const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          int r = int(std::floor(d)) + 1;
          while (r > 1 && InEllipse(x, y, cx - (r - 1), cy - (r - 1), cx + (r - 1), cy + (r - 1))) --r;
          while (r <= m && !InEllipse(x, y, cx - r, cy - r, cx + r, cy + r)) ++r;
          // Pixels beyond radius m keep col1.
          if (r > m) continue;
          // Here col2 comes first in Merge_Color, with fraction r/m: for m = 10, a pixel at r = 3
          // uses 0.3.
          bm.s_data[size_t(y) * w + x] = ColorToARGB(Merge_Color(col2, col1, double(r) / m), 1.0);
        }
      break;
    }
    default: break;
  }
  return bm;
}

bool CBackground::CreateGradient(int w, int h, int64_t col1, int64_t col2, int kind) {
  Clear();
  // The check uses the same clamping that GradientBitmap applies, so a size of 0 is checked as 1.
  if (!ImageSizeAllowed(std::max(w, 1), std::max(h, 1))) return false;
  i_bitmap = GradientBitmap(w, h, col1, col2, kind);
  InitTexture();
  return true;
}

// Both bitmaps go to AlphaFromBrightness; the texture is then rebuilt so it shows the new alpha.
void CBackground::SetAlphaFromBackground(const CBackground& back) {
  AlphaFromBrightness(i_bitmap, back.i_bitmap);
  InitTexture();
}

// Frees any old texture first, so calling this again replaces the texture rather than adding one.
void CBackground::InitTexture() {
  FreeTexture();
  i_tex = GR_Texture_Create_And_Fill(i_bitmap.s_w, i_bitmap.s_h, i_bitmap.Bytes());
  GR_Texture_Preload(i_tex);
}

// Safe to call repeatedly: the handle is reset to -1, so Clear, the destructor and InitTexture can
// all call it in turn.
void CBackground::FreeTexture() {
  if (i_tex >= 0) GR_Texture_Free(i_tex);
  i_tex = -1;
}

void CBackground::DrawSimple(double x, double y) const { GR_Texture_Draw_Simple(i_tex, x, y); }

void CBackground::Draw(double x, double y, double xscale, double yscale, double angle, int64_t color,
                       double alpha) const {
  GR_Texture_Draw_Transformed(i_tex, color, alpha, angle * kDegToRad, xscale, yscale, x, y, 0, 0);
}

void CBackground::DrawStretched(double x, double y, double w, double h, int64_t color, double alpha) const {
  // Scales the image to span w x h: a 64-wide image drawn 128 wide gets xscale 2. Non-positive
  // sizes, NaN and an empty image draw nothing, which also keeps the divisions away from zero.
  if (!(w > 0) || !(h > 0) || GetWidth() <= 0 || GetHeight() <= 0) return;
  GR_Texture_Draw_Transformed(i_tex, color, alpha, 0, w / GetWidth(), h / GetHeight(), x, y, 0, 0);
}

void CBackground::DrawPart(double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                           int64_t color, double alpha) const {
  GR_Texture_Draw_Part(i_tex, color, alpha, 0, xscale, yscale, x, y, xo, yo, w, h);
}

void CBackground::DrawGeneral(double xo, double yo, double w, double h, double x, double y, double xscale,
                              double yscale, double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                              double alpha) const {
  GR_Texture_Draw_General(i_tex, c1, c2, c3, c4, alpha, angle * kDegToRad, xscale, yscale, x, y, xo, yo, w, h);
}

void CBackground::DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr,
                            double yr, double wr, double hr, int64_t color, double alpha) const {
  GR_Texture_Draw_Tiled(i_tex, htiled, vtiled, alpha, color, 0, 0, x, y, xscale, yscale, xr, yr, wr, hr);
}

void CBackground::Assign(const CBackground& back) {
  // Without this check, Clear would empty the source before its bitmap is copied.
  if (&back == this) return;
  Clear();
  i_bitmap = back.i_bitmap;
  InitTexture();
}

// --- the list -------------------------------------------------------------------------

namespace {
// A function-local static, built on first use, so it exists whenever any code first asks for it.
ResourceTable<CBackground>& Backgrounds() {
  static ResourceTable<CBackground> t("backgrounds", ResetStage::Resources);
  return t;
}
const ResourceTable<CBackground>& kBackgroundsTable = Backgrounds();  // made, and so registered, at start-up

// Every added background gets the same placeholder name; the return value is its index in the
// table.
int Append(std::unique_ptr<CBackground> b) { return Backgrounds().AddNamed("__newbackground", std::move(b)); }
}  // namespace

bool Background_Load(const std::vector<RawResource>& list) {
  // Each raw resource is read through LoadFromStream, which makes no textures.
  return Backgrounds().Load(list, kBackgrounds, [](CStream& s, CBackground& r) { return r.LoadFromStream(s); });
}

void Background_FreeAll() { Backgrounds().Clear(); }

// Rebuilds every background's texture from its kept bitmap; this is what makes stream-loaded
// backgrounds drawable.
void Background_InitTextures() {
  Backgrounds().ForEach([](int32_t, CBackground& b) { b.InitTexture(); });
}

bool Background_Exists(int ind) { return Backgrounds().Exists(ind); }
CBackground* Background_Get(int ind) { return Backgrounds().Get(ind); }
const std::string& Background_Name(int ind) { return Backgrounds().Name(ind); }
int Background_Count() { return Backgrounds().Count(); }
int Background_Find(const std::string& name) { return Backgrounds().Find(name); }

// Returns -1 without touching the table when the file fails.
int Background_Add(const std::string& fname, bool removeback, bool smooth) {
  auto b = std::make_unique<CBackground>();
  if (!b->LoadFromFile(fname, removeback, smooth)) return -1;
  return Append(std::move(b));
}

bool Background_Replace(int ind, const std::string& fname, bool removeback, bool smooth) {
  // A failed load leaves the entry empty, because LoadFromFile clears before loading.
  CBackground* b = Backgrounds().GetOrMake(ind);
  return b && b->LoadFromFile(fname, removeback, smooth);
}

int Background_Add_Background_File(const std::string& fname) {
  auto b = std::make_unique<CBackground>();
  if (!b->LoadFromBackgroundFile(fname)) return -1;
  return Append(std::move(b));
}

bool Background_Replace_Background_File(int ind, const std::string& fname) {
  // Unlike Background_Replace, a failed load keeps the old image, since LoadFromBackgroundFile
  // clears only on success.
  CBackground* b = Backgrounds().GetOrMake(ind);
  return b && b->LoadFromBackgroundFile(fname);
}

bool Background_Delete(int ind) { return Backgrounds().Delete(ind); }

int Background_Duplicate(int ind) {
  // Copies only the bitmap, into a new entry at the end; returns -1 when the source is missing.
  if (!Background_Exists(ind)) return -1;
  auto b = std::make_unique<CBackground>();
  b->Assign(*Background_Get(ind));
  return Append(std::move(b));
}

bool Background_Assign(int ind, int source) {
  // ind need only be in range, not occupied; Assign then copies the source bitmap and builds a
  // fresh texture.
  if (!Background_Exists(source) || !Backgrounds().InRange(ind)) return false;
  Backgrounds().GetOrMake(ind)->Assign(*Background_Get(source));
  return true;
}

// Both functions append under the placeholder name and return the new index.
int Background_Add_Empty() { return Append(std::make_unique<CBackground>()); }
int Background_Add_Made(std::unique_ptr<CBackground> b) { return Append(std::move(b)); }

}  // namespace zr
