#include "Background_Class.h"

#include <cmath>

#include "Graphics_D3D.h"
#include "Graphics_Texture.h"
#include "Sprite_Class.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"
#include "runner/TempFolder.h"

namespace zr {

namespace {
constexpr double kDegToRad = M_PI / 180.0;
}  // namespace

CBackground::~CBackground() { FreeTexture(); }

void CBackground::Clear() {
  FreeTexture();
  i_bitmap.Clear();
}

bool CBackground::LoadFromStream(CStream& s) {
  Clear();
  return fields::ReadFields(s, *this);
}

void CBackground::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

bool CBackground::LoadFromFile(const std::string& fname, bool removeback, bool smooth) {
  Clear();
  if (!FileExists(fname)) return false;
  TBitmap32 b;
  if (!b.LoadFromImageFile(fname)) return false;
  if (removeback) RemoveBackground(b, 0);
  if (smooth) SmoothEdges(b);
  if (removeback) TransparentColorFill(b);
  i_bitmap = std::move(b);
  InitTexture();
  return true;
}

bool CBackground::LoadFromBackgroundFile(const std::string& fname) {
  CStream f;
  if (!FileExists(fname) || !f.LoadFromFile(fname)) return false;
  try {
    if (f.ReadInteger() != 1234321) return false;
    CStream s = f.ReadStreamC();
    if (s.ReadInteger() != 710) return false;
    s.ReadBoolean();
    for (int i = 0; i < 6; ++i) s.ReadInteger();
    TBitmap32 b;
    if (!b.LoadFromStream(s)) return false;
    TransparentColorFill(b);
    Clear();
    i_bitmap = std::move(b);
    InitTexture();
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

void CBackground::CreateFromBitmap(const TBitmap32& src, bool removeback, bool smooth) {
  Clear();
  TBitmap32 b = TBitmap32::FromPixels(src.s_w, src.s_h, src.Bytes(), src.s_w * 4, true);
  if (removeback) RemoveBackground(b, 0);
  if (smooth) SmoothEdges(b);
  if (removeback) TransparentColorFill(b);
  i_bitmap = std::move(b);
  InitTexture();
}

void CBackground::CreateColor(int w, int h, int64_t col) {
  Clear();
  i_bitmap = TBitmap32(w, h, ColorToARGB(col, 1.0));
  InitTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground& back) {
  AlphaFromBrightness(i_bitmap, back.i_bitmap);
  InitTexture();
}

void CBackground::InitTexture() {
  FreeTexture();
  i_tex = GR_Texture_Create_And_Fill(i_bitmap.s_w, i_bitmap.s_h, i_bitmap.Bytes());
  GR_Texture_Preload(i_tex);
}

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
  if (&back == this) return;
  Clear();
  i_bitmap = back.i_bitmap;
  InitTexture();
}

// --- the list -------------------------------------------------------------------------

namespace {
ResourceTable<CBackground>& Backgrounds() {
  static ResourceTable<CBackground> t("backgrounds", ResetStage::Resources);
  return t;
}
const ResourceTable<CBackground>& kBackgroundsTable = Backgrounds();  // made, and so registered, at start-up

int Append(std::unique_ptr<CBackground> b) { return Backgrounds().AddNamed("__newbackground", std::move(b)); }
}  // namespace

bool Background_Load(const std::vector<RawResource>& list) {
  return Backgrounds().Load(list, kBackgrounds, [](CStream& s, CBackground& r) { return r.LoadFromStream(s); });
}

void Background_FreeAll() { Backgrounds().Clear(); }

void Background_InitTextures() {
  Backgrounds().ForEach([](int32_t, CBackground& b) { b.InitTexture(); });
}

bool Background_Exists(int ind) { return Backgrounds().Exists(ind); }
CBackground* Background_Get(int ind) { return Backgrounds().Get(ind); }
const std::string& Background_Name(int ind) { return Backgrounds().Name(ind); }
int Background_Count() { return Backgrounds().Count(); }
int Background_Find(const std::string& name) { return Backgrounds().Find(name); }

int Background_Add(const std::string& fname, bool removeback, bool smooth) {
  auto b = std::make_unique<CBackground>();
  if (!b->LoadFromFile(fname, removeback, smooth)) return -1;
  return Append(std::move(b));
}

bool Background_Replace(int ind, const std::string& fname, bool removeback, bool smooth) {
  CBackground* b = Backgrounds().GetOrMake(ind);
  return b && b->LoadFromFile(fname, removeback, smooth);
}

int Background_Add_Background_File(const std::string& fname) {
  auto b = std::make_unique<CBackground>();
  if (!b->LoadFromBackgroundFile(fname)) return -1;
  return Append(std::move(b));
}

bool Background_Replace_Background_File(int ind, const std::string& fname) {
  CBackground* b = Backgrounds().GetOrMake(ind);
  return b && b->LoadFromBackgroundFile(fname);
}

bool Background_Delete(int ind) { return Backgrounds().Delete(ind); }

int Background_Duplicate(int ind) {
  if (!Background_Exists(ind)) return -1;
  auto b = std::make_unique<CBackground>();
  b->Assign(*Background_Get(ind));
  return Append(std::move(b));
}

bool Background_Assign(int ind, int source) {
  if (!Background_Exists(source) || !Backgrounds().InRange(ind)) return false;
  Backgrounds().GetOrMake(ind)->Assign(*Background_Get(source));
  return true;
}

int Background_Add_Empty() { return Append(std::make_unique<CBackground>()); }

}  // namespace zr
