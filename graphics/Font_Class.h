// Bitmap fonts: a glyph atlas (one alpha image turned into a white texture)
// or a sprite whose frames are the glyphs; and the list of the game's fonts.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "runner/GameFile.h"

namespace zr {

// The largest point size a font is rasterised at: its glyphs (up to 256 of
// them) then fit an atlas within the size an image may have.
inline constexpr int kMaxFontSize = 200;

class CFont {
 public:
  std::string s_name;
  int s_size = 12;
  bool s_bold = false, s_italic = false;
  int s_charset = 1;
  int s_AntiAlias = 3;
  int s_first = 32, s_last = 128;
  int s_spr = -1;
  std::array<int32_t, 256> s_x{}, s_y{}, s_w{}, s_h{}, s_shift{}, s_offset{};
  int s_bw = 0, s_bh = 0;
  std::vector<uint8_t> s_bytes;
  int s_tex = -1;
  int s_FontHeight = 0;
  // The packed integer of the record as read (range, character set, antialiasing).
  int32_t s_packed = 0;

  CFont() = default;
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  void Clear();
  // Rasterises a system font into a new atlas; false when the font system fails.
  // The character set chooses the code page whose characters the bytes
  // 0 .. 255 stand for (1, the default set: the system code page).
  bool CreateFont(const std::string& name, int size, bool bold, bool italic, int first, int last, int charset = 1);
  void CreateFromSprite(int ind, int first, bool prop, int sep);
  void Assign(const CFont& f);
  // The font record (version 800); false on a wrong version or data that does not fit.
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  void InitTexture();
  void FreeTexture();
  bool IsSpriteFont() const { return s_spr >= 0; }
  int CodePage() const;

  // Byte strings in the font's code page.
  int Advance(uint8_t c) const;
  int TextWidth(std::string_view bytes) const;
  int TextHeight() const { return s_FontHeight; }
  void Draw_String(double x, double y, std::string_view bytes, int64_t col, double alpha) const;
  void Draw_String_Transformed(double x, double y, std::string_view bytes, double xsc, double ysc, double angle,
                               int64_t col, double alpha) const;
  void Draw_String_Color(double x, double y, std::string_view bytes, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                         double alpha) const;
  void Draw_String_Transformed_Color(double x, double y, std::string_view bytes, double xsc, double ysc,
                                     double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                                     double alpha) const;

 private:
  void Glyphs(double x, double y, std::string_view bytes, double xsc, double ysc, double angle, bool colored,
              int64_t c1, int64_t c2, int64_t c3, int64_t c4, double alpha) const;
};

// The atlas size a rasterised font uses for glyph cells of these sizes
// (packing order: by area, largest first); also fills the cell positions.
void PackGlyphs(const std::vector<int>& order, CFont& f, int& aw, int& ah);

// --- the font list ------------------------------------------------------------------
bool Font_Load(const std::vector<RawResource>& list);
void Font_FreeAll();
void Font_InitTextures();
bool Font_Exists(int ind);
CFont* Font_Get(int ind);
const std::string& Font_Name(int ind);
int Font_Find(const std::string& name);
int Font_Count();
int Font_Add(const std::string& name, int size, bool bold, bool italic, int first, int last);
int Font_Add_Sprite(int spr, int first, bool prop, int sep);
bool Font_Replace(int ind, const std::string& name, int size, bool bold, bool italic, int first, int last);
bool Font_Replace_Sprite(int ind, int spr, int first, bool prop, int sep);
bool Font_Delete(int ind);
// Arial 12, characters 32 to 127, made on first use.
CFont& Font_Default();

}  // namespace zr
