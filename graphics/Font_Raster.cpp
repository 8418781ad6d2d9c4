/*
 * Rasterises system fonts with FreeType. Fontconfig maps a family name and style to a font file,
 * and Open loads that face at a pixel em size derived from the point size, recording ascent,
 * descent and average width. Glyph then renders single characters into grey coverage maps rescaled
 * to 0..64. One FreeType library, made on first use, is shared by every rasteriser. Open must
 * succeed before Glyph yields anything, and a style that the matched file lacks is synthesised on
 * each glyph.
 */
#include "Font_Raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>

namespace zr {

namespace {

FT_Library Library() {
  // The static is initialised once; if FreeType fails to start it stays null for the rest of the
  // run, so every later Open fails.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// The font file fontconfig chooses for a family and style; it substitutes
// metric-compatible faces for the common system fonts.
bool FindFont(const std::string& name, bool bold, bool italic, std::string& file, int& index, bool& is_bold,
              bool& is_italic) {
  if (!FcInit()) return false;
  FcPattern* p = FcPatternCreate();
  // An empty name falls back to Arial so a match is still attempted.
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.empty() ? "Arial" : name.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  // Substitution and defaults must run before matching, or properties the pattern leaves unset
  // would not be filled in.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcPatternDestroy(p);
  if (!m) return false;
  FcChar8* f = nullptr;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch;
  if (ok) {
    file = reinterpret_cast<const char*>(f);
    index = 0;
    // Index is the face within a collection file and stays 0 when the match carries none.
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    int w = FC_WEIGHT_REGULAR, s = FC_SLANT_ROMAN;
    FcPatternGetInteger(m, FC_WEIGHT, 0, &w);
    FcPatternGetInteger(m, FC_SLANT, 0, &s);
    // These are the weight and slant the matched face really has; Open compares them with the
    // request to decide what to synthesise.
    is_bold = w >= FC_WEIGHT_DEMIBOLD;
    is_italic = s != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(m);
  return ok;
}

}  // namespace

CFontRaster::~CFontRaster() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

bool CFontRaster::Open(const std::string& name, int size, bool bold, bool italic) {
  FT_Library lib = Library();
  if (!lib) return false;
  std::string file;
  int index = 0;
  bool is_bold = false, is_italic = false;
  if (!FindFont(name, bold, italic, file, index, is_bold, is_italic)) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &face) != 0) return false;
  // The face is stored before any later step can fail, so the destructor still frees it.
  face_ = face;
  fake_bold_ = bold && !is_bold;
  fake_italic_ = italic && !is_italic;
  // The em height in pixels of a point size at 96 dots per inch.
  const int em = std::max(1, int(std::lround(std::abs(size) * 96.0 / 72.0)));
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) return false;
  const double scale = double(em) / std::max<int>(face->units_per_EM, 1);
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    // The system rounds the cell up on both sides of the baseline.
    ascent_ = int(std::ceil(os2->usWinAscent * scale - 1e-9));
    descent_ = int(std::ceil(os2->usWinDescent * scale - 1e-9));
    avg_width_ = int(std::lround(os2->xAvgCharWidth * scale));
  } else {
    // These metrics are 26.6 fixed point, so adding 63 and shifting by 6 rounds up to whole
    // pixels; half the widest advance stands in for the average width.
    ascent_ = int((face->size->metrics.ascender + 63) >> 6);
    descent_ = int((-face->size->metrics.descender + 63) >> 6);
    avg_width_ = int((face->size->metrics.max_advance + 63) >> 6) / 2;
  }
  return true;
}

bool CFontRaster::Glyph(char32_t ch, RGlyph& out) {
  out = RGlyph{};
  FT_Face face = static_cast<FT_Face>(face_);
  if (!face) return false;
  if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot g = face->glyph;
  // Synthesis runs before the advance is read, so the advance reflects the altered outline.
  if (fake_bold_) FT_GlyphSlot_Embolden(g);
  if (fake_italic_) FT_GlyphSlot_Oblique(g);
  out.ax = int((g->advance.x + 32) >> 6);
  if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& b = g->bitmap;
  out.ox = g->bitmap_left;
  out.oy = g->bitmap_top;
  // The advance and origin are already set when this returns false, so a blank glyph such as a
  // space still moves the pen.
  if (b.width == 0 || b.rows == 0 || b.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  out.bw = int(b.width);
  out.bh = int(b.rows);
  out.grey.resize(size_t(out.bw) * out.bh);
  for (int y = 0; y < out.bh; ++y)
    for (int x = 0; x < out.bw; ++x) {
      // Rows are addressed by pitch, which can be wider than the bitmap.
      const int v = b.buffer[ptrdiff_t(y) * b.pitch + x];
      // Rounds 0..255 to 0..64: 255 gives 64, and 128 gives 8319 / 255, which is 32.
      out.grey[size_t(y) * out.bw + x] = uint8_t((v * 64 + 127) / 255);
    }
  return true;
}

}  // namespace zr
