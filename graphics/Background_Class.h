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
  void CreateColor(int w, int h, int64_t col);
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

}  // namespace zr
