/*
 * Builds and draws bitmap fonts that map each byte 0 to 255 either to a box in a greyscale alpha
 * atlas or to a sprite frame, and keeps the game's font list. A font comes from a version-800
 * stream record, from a system font rasterised through CFontRaster and packed by PackGlyphs, or
 * from a sprite's frames; each path starts with Clear. Per-byte arrays hold atlas position, box
 * size, advance and offset, and InitTexture turns the atlas bytes into an alpha texture. Glyphs
 * walks a byte string already in the font's code page, moving a pen and drawing each byte that is
 * in range.
 */
#include "Font_Class.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Code_Page.h"
#include "Font_Raster.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Graphics_Texture.h"
#include "Sprite_Class.h"
#include "runner/Resource_Table.h"

namespace zr {

namespace {
constexpr double kDegToRad = M_PI / 180.0;
}  // namespace

CFont::~CFont() { FreeTexture(); }

// Defaults: bytes 32 to 128, charset 1, AntiAlias 3 and no sprite.
void CFont::Clear() {
  FreeTexture();
  s_name.clear();
  s_size = 12;
  s_bold = s_italic = false;
  s_charset = 1;
  s_AntiAlias = 3;
  s_first = 32;
  s_last = 128;
  s_spr = -1;
  s_x.fill(0);
  s_y.fill(0);
  s_w.fill(0);
  s_h.fill(0);
  s_shift.fill(0);
  s_offset.fill(0);
  s_bw = s_bh = 0;
  s_bytes.clear();
  s_FontHeight = 0;
  s_packed = 0;
}

int CFont::CodePage() const { return CharsetCodePage(s_charset); }

bool CFont::LoadFromStream(CStream& s) {
  Clear();
  try {
    if (s.ReadInteger() != 800) return false;
    s_name = s.ReadString();
    s_size = s.ReadInteger();
    s_bold = s.ReadBoolean();
    s_italic = s.ReadBoolean();
    s_packed = s.ReadInteger();
    // s_packed holds three fields: the low 16 bits are the first byte, bits 16 to 23 the charset,
    // and the top byte AntiAlias + 1. For example, 0x04010020 gives first 32, charset 1 and
    // AntiAlias 3. When the top byte is 0, or the value is negative, AntiAlias stays 3.
    const uint32_t packed = uint32_t(s_packed);
    s_first = int(packed & 0xFFFF);
    s_charset = int((packed >> 16) & 0xFF);
    s_AntiAlias = s_packed > 16777215 ? int(packed >> 24) - 1 : 3;
    s_last = s.ReadInteger();
    for (int c = 0; c < 256; ++c) {
      s_x[c] = s.ReadInteger();
      s_y[c] = s.ReadInteger();
      s_w[c] = s.ReadInteger();
      s_h[c] = s.ReadInteger();
      s_shift[c] = s.ReadInteger();
      s_offset[c] = s.ReadInteger();
      if (s_w[c] < 0 || s_h[c] < 0) return false;
    }
    s_bw = s.ReadInteger();
    s_bh = s.ReadInteger();
    if (s_bw < 0 || s_bh < 0) return false;
    // The block may hold more than s_bw * s_bh bytes; only that many are kept, and a shorter block
    // makes the load fail.
    const auto block = s.ReadBlockView();
    const uint64_t need = uint64_t(s_bw) * uint64_t(s_bh);
    if (need > block.size()) return false;
    s_bytes.assign(block.begin(), block.begin() + ptrdiff_t(need));
  } catch (const StreamError&) {
    Clear();
    return false;
  }
  // The font height is the tallest glyph box.
  s_FontHeight = *std::max_element(s_h.begin(), s_h.end());
  return true;
}

void CFont::SaveToStream(CStream& s) const {
  s.WriteInteger(800);
  s.WriteString(s_name);
  s.WriteInteger(s_size);
  s.WriteBoolean(s_bold);
  s.WriteBoolean(s_italic);
  // s_packed is written exactly as stored, so reading and writing a record gives back the same
  // fields.
  s.WriteInteger(s_packed);
  s.WriteInteger(s_last);
  for (int c = 0; c < 256; ++c) {
    s.WriteInteger(s_x[c]);
    s.WriteInteger(s_y[c]);
    s.WriteInteger(s_w[c]);
    s.WriteInteger(s_h[c]);
    s.WriteInteger(s_shift[c]);
    s.WriteInteger(s_offset[c]);
  }
  s.WriteInteger(s_bw);
  s.WriteInteger(s_bh);
  // The byte count comes first, then the atlas bytes.
  s.WriteInteger(int32_t(s_bytes.size()));
  s.WriteBytes(s_bytes.data(), s_bytes.size());
}

void PackGlyphs(const std::vector<int>& order, CFont& f, int& aw, int& ah) {
  // Shelf packing in the given order: glyphs go left to right with 2-pixel gaps. The row wraps
  // below its tallest glyph when the next glyph would reach the right edge. With place false, the
  // pass only tests a size.
  auto fits = [&](int W, int H, bool place) {
    int x = 0, y = 0, row = 0;
    bool ok = true;
    for (int c : order) {
      const int w = f.s_w[c], h = f.s_h[c];
      if (x + w >= W) {
        x = 0;
        y += row + 2;
        row = 0;
      }
      if (place) {
        f.s_x[c] = x;
        f.s_y[c] = y;
      }
      if (x + w > W || y + h > H) ok = false;
      x += w + 2;
      row = std::max(row, h);
    }
    return ok;
  };
  // Starts at 2048 x 2048. If that fails, both sides double, up to 16384. Otherwise the atlas
  // shrinks, halving height and width by turns while everything still fits: 2048x1024, then
  // 1024x1024, then 1024x512, and so on.
  int W = 2048, H = 2048;
  if (!fits(W, H, false)) {
    // Too large for the usual largest atlas: grow it rather than let glyphs
    // fall outside.
    while ((W < 16384) && !fits(W, H, false)) {
      W *= 2;
      H *= 2;
    }
  } else {
    bool halve_height = true;
    while (W > 1 || H > 1) {
      const int nw = halve_height ? W : W / 2, nh = halve_height ? H / 2 : H;
      if (nw < 1 || nh < 1 || !fits(nw, nh, false)) break;
      W = nw;
      H = nh;
      halve_height = !halve_height;
    }
  }
  // Only this final pass writes s_x and s_y, for the chosen size.
  fits(W, H, true);
  aw = W;
  ah = H;
}

bool CFont::CreateFont(const std::string& name, int size, bool bold, bool italic, int first, int last,
                       int charset) {
  Clear();
  s_name = name;
  s_size = size;
  s_bold = bold;
  s_italic = italic;
  s_first = std::max(first, 0);
  s_last = std::min(last, 255);
  s_charset = charset & 0xFF;
  s_AntiAlias = 3;
  // The settings are packed before the size check, so even a refused font records what was asked
  // for.
  s_packed = int32_t(uint32_t(s_first & 0xFFFF) | uint32_t(s_charset) << 16 | uint32_t(s_AntiAlias + 1) << 24);
  if (size > kMaxFontSize || size < -kMaxFontSize) return false;
  CFontRaster raster;
  if (!raster.Open(name, size, bold, italic)) return false;
  // A is the ascent; each cell reaches from the top of the line to the glyph's bottom.
  const int A = raster.Ascent();
  const int cp = CodePage();
  std::vector<RGlyph> glyphs(256);
  int space_advance = 0;
  for (int c = s_first; c <= s_last; ++c) {
    const char32_t u = FromCodePage(uint8_t(c), cp);
    RGlyph& g = glyphs[size_t(c)];
    const bool has = u != 0 && raster.Glyph(u, g);
    // The space's advance is taken even when it has no bitmap, for the fallback below.
    if (c == 32) space_advance = g.ax;
    if (!has) {
      g = RGlyph{};
      continue;
    }
    s_w[c] = g.bw;
    // Example: A = 10, oy = 7 and bh = 9 give a cell 12 high, with ink starting at row 3.
    s_h[c] = A + g.bh - g.oy;
    // A negative left bearing widens the advance: ax 8 and ox -2 give 10.
    s_shift[c] = g.ax - std::min(g.ox, 0);
    s_offset[c] = g.ox;
  }
  // A space in range always gets a box: the line height, and its advance or else the average
  // width. It advances by exactly its width.
  if (s_first <= 32 && 32 <= s_last) {
    if (s_h[32] == 0) s_h[32] = raster.LineHeight();
    if (s_w[32] == 0) s_w[32] = space_advance != 0 ? space_advance : raster.AverageCharWidth();
    s_shift[32] = s_w[32];
  }
  s_FontHeight = *std::max_element(s_h.begin(), s_h.end());
  // Every glyph with a box gets a cell, largest area first; the space has a
  // box but no ink, and its cell stays blank (without one it would show
  // whatever glyph sits at the atlas origin).
  std::vector<int> order;
  for (int c = s_first; c <= s_last; ++c)
    if (!glyphs[size_t(c)].grey.empty() || (s_w[c] > 0 && s_h[c] > 0)) order.push_back(c);
  // The sort is stable, so glyphs of equal area keep byte order and the layout repeats exactly.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return s_w[a] * s_h[a] > s_w[b] * s_h[b]; });
  PackGlyphs(order, *this, s_bw, s_bh);
  s_bytes.assign(size_t(s_bw) * size_t(s_bh), 0);
  for (int c : order) {
    const RGlyph& g = glyphs[size_t(c)];
    // The glyph bitmap starts A - oy rows into its cell.
    const int top = s_y[c] + A - g.oy;
    for (int y = 0; y < g.bh; ++y) {
      const int ay = top + y;
      if (ay < 0 || ay >= s_bh) continue;
      for (int x = 0; x < g.bw; ++x) {
        const int ax = s_x[c] + x;
        if (ax < 0 || ax >= s_bw) continue;
        const int v = g.grey[size_t(y) * g.bw + x];
        // Grey values are multiplied by 4 and capped: 32 gives 128, and 64 or more gives 255.
        s_bytes[size_t(ay) * s_bw + ax] = uint8_t(v >= 64 ? 255 : v * 4);
      }
    }
  }
  InitTexture();
  return true;
}

void CFont::CreateFromSprite(int ind, int first, bool prop, int sep) {
  // If the sprite is missing, nothing changes, not even Clear.
  CSprite* spr = Sprite_Get(ind);
  if (!spr) return;
  Clear();
  s_spr = ind;
  s_first = std::clamp(first, 0, 255);
  // first is used unclamped for frame numbers: byte c shows frame c - first.
  s_last = std::min(first + spr->i_numb - 1, 255);
  const int w = spr->GetWidth(), h = spr->GetHeight();
  for (int c = s_first; c <= s_last; ++c) {
    TRect box{0, 0, w, h};
    // Proportional fonts use the frame's bounding box to set the advance and shift the ink left.
    // Box Left 3, Right 10 and sep 1 give advance 8 and offset -3.
    if (prop) box = spr->GetBoundingBoxImg(c - first);
    s_h[c] = h;
    s_shift[c] = box.Right - box.Left + sep;
    s_offset[c] = -box.Left;
  }
  s_FontHeight = h;
  s_charset = 1;
  s_AntiAlias = 0;
  // Charset 1, and a top byte of 1 that decodes as AntiAlias 0, matching the fields set above; s_w
  // stays 0 and there is no atlas.
  s_packed = int32_t(uint32_t(s_first) | 1u << 16 | 1u << 24);
}

void CFont::Assign(const CFont& f) {
  if (&f == this) return;
  Clear();
  s_name = f.s_name;
  s_size = f.s_size;
  s_bold = f.s_bold;
  s_italic = f.s_italic;
  s_charset = f.s_charset;
  s_AntiAlias = f.s_AntiAlias;
  s_first = f.s_first;
  s_last = f.s_last;
  s_spr = f.s_spr;
  s_x = f.s_x;
  s_y = f.s_y;
  s_w = f.s_w;
  s_h = f.s_h;
  s_shift = f.s_shift;
  s_offset = f.s_offset;
  s_FontHeight = f.s_FontHeight;
  s_packed = f.s_packed;
  // A sprite font has no atlas to copy; the copy draws the same sprite.
  if (!f.IsSpriteFont()) {
    s_bw = f.s_bw;
    s_bh = f.s_bh;
    s_bytes = f.s_bytes;
  }
  InitTexture();
}

void CFont::InitTexture() {
  FreeTexture();
  // Sprite fonts and fonts with no name get no texture, so s_tex stays -1.
  if (s_name.empty() || IsSpriteFont()) return;
  s_tex = GR_Texture_Create_Alpha(s_bw, s_bh, s_bytes.data());
}

void CFont::FreeTexture() {
  if (s_tex >= 0) GR_Texture_Free(s_tex);
  s_tex = -1;
}

int CFont::Advance(uint8_t c) const {
  // A byte out of range advances like the space if the space is in range, and otherwise like the
  // first byte. Example: with bytes 65 to 90 only, 'a' advances s_shift[65].
  if (s_first <= c && c <= s_last) return s_shift[c];
  if (s_first <= 32 && 32 <= s_last) return s_shift[32];
  return (s_first >= 0 && s_first < 256) ? s_shift[size_t(s_first)] : 0;
}

int CFont::TextWidth(std::string_view bytes) const {
  int w = 0;
  for (unsigned char c : bytes) w += Advance(c);
  return w;
}

void CFont::Glyphs(double x, double y, std::string_view bytes, double xsc, double ysc, double angle, bool colored,
                   int64_t c1, int64_t c2, int64_t c3, int64_t c4, double alpha) const {
  const double a = angle * kDegToRad;
  const double co = std::cos(a), si = std::sin(a);
  // Text that is not turned takes the simpler path, stepping along x only.
  const bool turned = angle != 0 || xsc != 1 || ysc != 1;
  const CSprite* spr = IsSpriteFont() ? Sprite_Get(s_spr) : nullptr;
  // For colour gradients, W is the whole string's width. Each glyph's left corners use fraction
  // p/W and its right corners (p + adv)/W, blending c1 to c2 along the top and c4 to c3 along the
  // bottom. For W = 30, a glyph at p = 10 with adv 10 spans 1/3 to 2/3.
  const double W = colored ? double(TextWidth(bytes)) : 1.0;
  double px = x, py = y, p = 0;
  for (unsigned char c : bytes) {
    const int adv = Advance(c);
    if (s_first <= c && c <= s_last) {
      // The offset runs along the rotated baseline and is scaled by xsc; y grows downward, hence
      // the minus.
      const double gx = turned ? px + xsc * s_offset[c] * co : px + s_offset[c];
      const double gy = turned ? py - xsc * s_offset[c] * si : py;
      if (spr) {
        if (colored) {
          const double f0 = W != 0 ? p / W : 0, f1 = W != 0 ? (p + adv) / W : 0;
          spr->DrawGeneral(c - s_first, 0, 0, spr->GetWidth(), spr->GetHeight(), gx, gy, xsc, ysc, angle,
                           Merge_Color(c1, c2, f0), Merge_Color(c1, c2, f1), Merge_Color(c4, c3, f1),
                           Merge_Color(c4, c3, f0), alpha);
        } else {
          spr->Draw(c - s_first, gx, gy, xsc, ysc, angle, c1, alpha);
        }
      } else if (s_tex >= 0) {
        if (colored) {
          const double f0 = W != 0 ? p / W : 0, f1 = W != 0 ? (p + adv) / W : 0;
          GR_Texture_Draw_General(s_tex, Merge_Color(c1, c2, f0), Merge_Color(c1, c2, f1), Merge_Color(c4, c3, f1),
                                  Merge_Color(c4, c3, f0), alpha, a, xsc, ysc, gx, gy, s_x[c], s_y[c], s_w[c],
                                  s_h[c]);
        } else {
          GR_Texture_Draw_Part(s_tex, c1, alpha, a, xsc, ysc, gx, gy, s_x[c], s_y[c], s_w[c], s_h[c]);
        }
      }
    }
    // A byte out of range draws nothing but still moves the pen.
    p += adv;
    if (turned) {
      px += adv * xsc * co;
      py -= adv * xsc * si;
    } else {
      px += adv;
    }
  }
}

void CFont::Draw_String(double x, double y, std::string_view bytes, int64_t col, double alpha) const {
  Glyphs(x, y, bytes, 1, 1, 0, false, col, col, col, col, alpha);
}

void CFont::Draw_String_Transformed(double x, double y, std::string_view bytes, double xsc, double ysc, double angle,
                                    int64_t col, double alpha) const {
  Glyphs(x, y, bytes, xsc, ysc, angle, false, col, col, col, col, alpha);
}

void CFont::Draw_String_Color(double x, double y, std::string_view bytes, int64_t c1, int64_t c2, int64_t c3,
                              int64_t c4, double alpha) const {
  Glyphs(x, y, bytes, 1, 1, 0, true, c1, c2, c3, c4, alpha);
}

void CFont::Draw_String_Transformed_Color(double x, double y, std::string_view bytes, double xsc, double ysc,
                                          double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                                          double alpha) const {
  Glyphs(x, y, bytes, xsc, ysc, angle, true, c1, c2, c3, c4, alpha);
}

// --- the list -------------------------------------------------------------------------

namespace {
ResourceTable<CFont>& Fonts() {
  static ResourceTable<CFont> t("fonts", ResetStage::Resources);
  return t;
}
const ResourceTable<CFont>& kFontsTable = Fonts();  // made, and so registered, at start-up
// Kept until the program ends: destroyed at exit it would release its texture
// through a device that may already be gone.
CFont* g_default = nullptr;

// Every added font gets the same placeholder name; the return value is its index.
int Append(std::unique_ptr<CFont> f) { return Fonts().AddNamed("__newfont", std::move(f)); }
}  // namespace

bool Font_Load(const std::vector<RawResource>& list) {
  return Fonts().Load(list, kFonts, [](CStream& s, CFont& r) { return r.LoadFromStream(s); });
}

void Font_FreeAll() { Fonts().Clear(); }

void Font_InitTextures() {
  Fonts().ForEach([](int32_t, CFont& f) { f.InitTexture(); });
  // The default font is kept outside the table, so it is rebuilt here too.
  if (g_default) g_default->InitTexture();
}

bool Font_Exists(int ind) { return Fonts().Exists(ind); }
CFont* Font_Get(int ind) { return Fonts().Get(ind); }
const std::string& Font_Name(int ind) { return Fonts().Name(ind); }
int Font_Count() { return Fonts().Count(); }
int Font_Find(const std::string& name) { return Fonts().Find(name); }

int Font_Add(const std::string& name, int size, bool bold, bool italic, int first, int last) {
  auto f = std::make_unique<CFont>();
  // The font is appended whatever CreateFont returns.
  f->CreateFont(name, size, bold, italic, first, last);
  return Append(std::move(f));
}

int Font_Add_Sprite(int spr, int first, bool prop, int sep) {
  auto f = std::make_unique<CFont>();
  f->CreateFromSprite(spr, first, prop, sep);
  return Append(std::move(f));
}

bool Font_Replace(int ind, const std::string& name, int size, bool bold, bool italic, int first, int last) {
  CFont* f = Font_Get(ind);
  if (!f) return false;
  f->CreateFont(name, size, bold, italic, first, last);
  return true;
}

bool Font_Replace_Sprite(int ind, int spr, int first, bool prop, int sep) {
  CFont* f = Font_Get(ind);
  // A missing sprite is refused here before anything changes; Font_Add_Sprite appends regardless.
  if (!f || !Sprite_Exists(spr)) return false;
  f->CreateFromSprite(spr, first, prop, sep);
  return true;
}

bool Font_Delete(int ind) { return Fonts().Delete(ind); }

CFont& Font_Default() {
  // Made on first use and never deleted. If it was made before GR_Device existed, a later call
  // gives it its texture.
  if (!g_default) {
    g_default = new CFont();
    g_default->CreateFont("Arial", 12, false, false, 32, 127);
  } else if (g_default->s_tex < 0 && GR_Device()) {
    // Made before the device existed: give it its texture now.
    g_default->InitTexture();
  }
  return *g_default;
}

}  // namespace zr
