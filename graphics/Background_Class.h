// Backgrounds: one image drawn through one texture; and the list of the
// game's backgrounds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BM32_Bitmap.h"
#include "runner/GameFile.h"

namespace zr {

class CBackground {
 public:
  TBitmap32 i_bitmap;
  int i_tex = -1;

  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  void Clear();
  int GetWidth() const { return i_bitmap.s_w; }
  int GetHeight() const { return i_bitmap.s_h; }
  // The background record: version 710 and one bitmap record.
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  // The fields of the record (Record_Fields.h); the project keeps the image
  // as a PNG file.
  template <class V>
  void Fields(V& v) {
    v.Fixed(710);
    v.FilePart(i_bitmap);
  }
  bool LoadFromFile(const std::string& fname, bool removeback, bool smooth);
  bool LoadFromBackgroundFile(const std::string& fname);
  void CreateFromBitmap(const TBitmap32& bm, bool removeback, bool smooth);
  // Fail (the background left empty) when the image would not fit in a
  // texture or in memory; sides of 0 or less give an empty image.
  bool CreateColor(int w, int h, int64_t col);
  // A max(w, 1) x max(h, 1) gradient from col1 to col2; kinds 0 to 11 (other
  // kinds: col1 alone).
  bool CreateGradient(int w, int h, int64_t col1, int64_t col2, int kind);
  void SetAlphaFromBackground(const CBackground& back);
  void InitTexture();
  void FreeTexture();
  int GetTexture() const { return i_tex; }

  void DrawSimple(double x, double y) const;
  void Draw(double x, double y, double xscale, double yscale, double angle, int64_t color, double alpha) const;
  void DrawStretched(double x, double y, double w, double h, int64_t color, double alpha) const;
  void DrawPart(double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                int64_t color, double alpha) const;
  void DrawGeneral(double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                   double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4, double alpha) const;
  void DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr, double yr,
                 double wr, double hr, int64_t color, double alpha) const;
  void Assign(const CBackground& back);
};

// The opaque picture of a gradient background (see CreateGradient).
TBitmap32 GradientBitmap(int w, int h, int64_t col1, int64_t col2, int kind);
// True when a w x h image may be made: it fits in a texture and in memory.
bool ImageSizeAllowed(int64_t w, int64_t h);

bool Background_Load(const std::vector<RawResource>& list);
void Background_FreeAll();
void Background_InitTextures();
bool Background_Exists(int ind);
CBackground* Background_Get(int ind);
const std::string& Background_Name(int ind);
int Background_Find(const std::string& name);
int Background_Count();
int Background_Add(const std::string& fname, bool removeback, bool smooth);
bool Background_Replace(int ind, const std::string& fname, bool removeback, bool smooth);
int Background_Add_Background_File(const std::string& fname);
bool Background_Replace_Background_File(int ind, const std::string& fname);
bool Background_Delete(int ind);
int Background_Duplicate(int ind);
bool Background_Assign(int ind, int source);
int Background_Add_Empty();
// Appends a background made elsewhere (named as a new one); its index.
int Background_Add_Made(std::unique_ptr<CBackground> b);

}  // namespace zr
