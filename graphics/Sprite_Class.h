// Sprites: sequences of equally sized frames with an origin, collision masks
// and a bounding box, drawn through one texture per frame; and the list of
// the game's sprites.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BM32_Bitmap.h"
#include "Sprite_Mask.h"
#include "runner/GameFile.h"

namespace zr {

class CSprite {
 public:
  int i_numb = 0;
  std::vector<TBitmap32> i_bitmap;
  int i_xorig = 0, i_yorig = 0;
  TRect i_bbox{0, 0, 0, 0};
  std::vector<TMask> i_mask;
  bool i_sepmasks = false;
  std::vector<int> i_tex;
  // The record version read (800 or 810) and the unused integer of 810.
  int i_version = 800;
  int32_t i_unused = 0;

  CSprite() = default;
  ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  void Clear();
  int GetWidth() const { return i_numb > 0 ? i_bitmap[0].s_w : 1; }
  int GetHeight() const { return i_numb > 0 ? i_bitmap[0].s_h : 1; }
  // The sprite record; false on a wrong version or data that does not fit.
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  bool LoadFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo);
  bool LoadFromSpriteFile(const std::string& fname);
  void CreateFromBitmap(const TBitmap32& bm, int removeback, bool smooth, int xo, int yo);
  void AddFromBitmap(const TBitmap32& bm, int removeback, bool smooth);
  void AddFromSprite(const CSprite& spr);
  void SetAlphaFromSprite(const CSprite& spr);
  void ComputeMask(bool sepmasks, int bbmode, TRect bbox, int kind, int tolerance);
  void ComputeBoundingBox();
  void InitTexture();
  void FreeTexture();
  int GetTexture(int ind) const;
  int FrameIndex(int ind) const { return ((ind % i_numb) + i_numb) % i_numb; }

  void DrawSimple(int ind, double x, double y) const;
  void Draw(int ind, double x, double y, double xscale, double yscale, double angle, int64_t color, double alpha) const;
  void DrawStretched(int ind, double x, double y, double w, double h, int64_t color, double alpha) const;
  void DrawPart(int ind, double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                int64_t color, double alpha) const;
  void DrawGeneral(int ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                   double yscale, double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4, double alpha) const;
  void DrawTiled(int ind, double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr,
                 double yr, double wr, double hr, int64_t color, double alpha) const;
  void DrawSpritePos(int ind, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                     double alpha) const;

  void Assign(const CSprite& spr);
  bool GetBitmap(int ind, TBitmap32& out) const;
  TRect GetBoundingBoxImg(int ind) const;
};

// The inner block of a sprite or background file (a regular file of bounded
// size, the signature 1234321, then one compressed block that may not grow
// beyond what an image may take); false when the file is none of that.
bool LoadImageResourceFile(const std::string& fname, CStream& inner);

// Pixel treatments of imported images.
void RemoveBackground(TBitmap32& bm, int tolerance);
void SmoothEdges(TBitmap32& bm);
void TransparentColorFill(TBitmap32& bm);
void MakeOpaque(TBitmap32& bm);
void AlphaFromBrightness(TBitmap32& bm, const TBitmap32& other);

// --- the sprite list -------------------------------------------------------------
// Reads the sprite records of the game file's list; false when one fails.
bool Sprite_Load(const std::vector<RawResource>& list);
void Sprite_FreeAll();
void Sprite_InitTextures();
bool Sprite_Exists(int ind);
CSprite* Sprite_Get(int ind);
const std::string& Sprite_Name(int ind);  // "<undefined>" when missing
int Sprite_Find(const std::string& name);
int Sprite_Count();
int Sprite_Add(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo);
bool Sprite_Replace(int ind, const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo);
int Sprite_Add_Sprite_File(const std::string& fname);
bool Sprite_Replace_Sprite_File(int ind, const std::string& fname);
bool Sprite_Delete(int ind);
int Sprite_Duplicate(int ind);
bool Sprite_Assign(int ind, int source);
int Sprite_Add_Empty();

}  // namespace zr
