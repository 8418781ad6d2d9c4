/*
 * Holds sprites: each sprite keeps its frames as 32-bit bitmaps, collision masks computed from
 * them, an overall bounding box and one texture slot per frame. Frames come from the game's
 * stream, from image files or sprite files, or from other bitmaps and sprites. The paths that
 * change frames remake the textures with InitTexture, and most of them also rebuild the masks with
 * ComputeMask. The pixel treatments at the top prepare imported frames, and the drawing methods
 * pass the frame's texture to the graphics layer. A resource table at the end numbers the sprites
 * and backs the Sprite_ functions.
 */
#include "Sprite_Class.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>

#include "Graphics_Texture.h"
#include "Image_Check.h"
#include "runner/Resource_Table.h"
#include "runner/TempFolder.h"

namespace zr {

namespace {
constexpr double kDegToRad = M_PI / 180.0;
}  // namespace

// --- pixel treatments ------------------------------------------------------------

void RemoveBackground(TBitmap32& bm, int tolerance) {
  if (bm.Empty()) return;
  const uint32_t key = bm.GetPixel(0, bm.s_h - 1);
  for (uint32_t& p : bm.s_data) {
    bool near = true;
    for (int sh = 0; sh < 32 && near; sh += 8) near = std::abs(int((p >> sh) & 255) - int((key >> sh) & 255)) <= tolerance;
    if (near) p = key & 0xFFFFFFu;
  }
}

// Every fully transparent pixel lowers by 32 the alpha of each pixel in its 3x3 neighbourhood that
// has alpha of at least 32. For example, 255 becomes 223, or 191 next to two transparent pixels.
// The work is done in place and in row order, so a pixel brought to 0 before its own turn also
// thins its neighbours.
void SmoothEdges(TBitmap32& bm) {
  for (int y = 0; y < bm.s_h; ++y)
    for (int x = 0; x < bm.s_w; ++x) {
      if (bm.GetPixel(x, y) >> 24) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= bm.s_w || ny >= bm.s_h) continue;
          uint32_t& p = bm.s_data[size_t(ny) * bm.s_w + nx];
          const uint32_t a = p >> 24;
          if (a >= 32) p = (p & 0xFFFFFFu) | (a - 32) << 24;
        }
    }
}

// Each transparent pixel takes the colour of its first neighbour with nonzero alpha, tried left,
// right, above and below, and then has its alpha cleared again; since the written pixels stay
// transparent, filled colours never spread further.
void TransparentColorFill(TBitmap32& bm) {
  for (int y = 0; y < bm.s_h; ++y)
    for (int x = 0; x < bm.s_w; ++x) {
      uint32_t& p = bm.s_data[size_t(y) * bm.s_w + x];
      if (p >> 24) continue;
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int i = 0; i < 4; ++i) {
        if (nx[i] < 0 || ny[i] < 0 || nx[i] >= bm.s_w || ny[i] >= bm.s_h) continue;
        const uint32_t q = bm.s_data[size_t(ny[i]) * bm.s_w + nx[i]];
        if (q >> 24) {
          p = q;
          break;
        }
      }
      p &= 0xFFFFFFu;
    }
}

void MakeOpaque(TBitmap32& bm) {
  for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
}

// Alpha becomes the mean of the other bitmap's red, green and blue, so (255, 0, 0) gives 85; only
// the area both bitmaps cover changes, and colour bytes are kept.
void AlphaFromBrightness(TBitmap32& bm, const TBitmap32& other) {
  const int w = std::min(bm.s_w, other.s_w), h = std::min(bm.s_h, other.s_h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t q = other.s_data[size_t(y) * other.s_w + x];
      const uint32_t a = (((q >> 16) & 255) + ((q >> 8) & 255) + (q & 255)) / 3;
      uint32_t& p = bm.s_data[size_t(y) * bm.s_w + x];
      p = (p & 0xFFFFFFu) | a << 24;
    }
}

// --- CSprite --------------------------------------------------------------------------

CSprite::~CSprite() { FreeTexture(); }

// Empties the frames, masks and textures; i_version and i_unused are left as they were.
void CSprite::Clear() {
  FreeTexture();
  i_numb = 0;
  i_bitmap.clear();
  i_xorig = i_yorig = 0;
  i_bbox = TRect{0, 0, 0, 0};
  i_mask.clear();
  i_sepmasks = false;
  i_tex.clear();
}

// Reads the version (800 or 810), the origin, the frames, the extra value of version 810 and the
// masks: one per frame with separate masks, otherwise one. Textures are not made here; every slot
// is set to -1 until InitTexture runs.
bool CSprite::LoadFromStream(CStream& s) {
  Clear();
  try {
    i_version = s.ReadInteger();
    if (i_version != 800 && i_version != 810) return false;
    i_xorig = s.ReadInteger();
    i_yorig = s.ReadInteger();
    const int32_t n = s.ReadInteger();
    // Every bitmap record takes at least 12 bytes.
    if (n < 0 || uint64_t(n) * 12u > s.Remaining()) return false;
    i_bitmap.resize(size_t(n));
    for (auto& b : i_bitmap)
      if (!b.LoadFromStream(s)) {
        Clear();
        return false;
      }
    i_numb = n;
    i_unused = i_version == 810 ? s.ReadInteger() : 0;
    i_sepmasks = s.ReadBoolean();
    if (i_numb > 0) {
      i_mask.resize(i_sepmasks ? size_t(i_numb) : 1u);
      for (auto& m : i_mask) m.LoadFromStream(s);
    }
  } catch (const StreamError&) {
    Clear();
    return false;
  }
  i_tex.assign(size_t(i_numb), -1);
  ComputeBoundingBox();
  return true;
}

// Writes the fields in the order LoadFromStream reads them, with masks only when there are frames.
void CSprite::SaveToStream(CStream& s) const {
  s.WriteInteger(i_version);
  s.WriteInteger(i_xorig);
  s.WriteInteger(i_yorig);
  s.WriteInteger(i_numb);
  for (const auto& b : i_bitmap) b.SaveToStream(s);
  if (i_version == 810) s.WriteInteger(i_unused);
  s.WriteBoolean(i_sepmasks);
  if (i_numb > 0)
    for (const auto& m : i_mask) m.SaveToStream(s);
}

void CSprite::ComputeBoundingBox() {
  if (i_numb == 0 || i_mask.empty()) {
    i_bbox = TRect{0, 0, 0, 0};
    return;
  }
  if (i_sepmasks) {
    // The union starts from an inverted box, with left and top at the far edges and right and
    // bottom at 0, so every mask can only widen it.
    TRect b{GetWidth() - 1, GetHeight() - 1, 0, 0};
    for (const auto& m : i_mask) {
      b.Left = std::min(b.Left, m.i_bbox.Left);
      b.Top = std::min(b.Top, m.i_bbox.Top);
      b.Right = std::max(b.Right, m.i_bbox.Right);
      b.Bottom = std::max(b.Bottom, m.i_bbox.Bottom);
    }
    i_bbox = b;
  } else {
    i_bbox = i_mask[0].i_bbox;
  }
}

// With separate masks each frame gets its own mask; otherwise one mask starts from the first frame
// and every other frame is merged into it, so it covers all frames.
void CSprite::ComputeMask(bool sepmasks, int bbmode, TRect bbox, int kind, int tolerance) {
  i_mask.clear();
  i_sepmasks = sepmasks;
  if (i_numb == 0) {
    i_bbox = TRect{0, 0, 0, 0};
    return;
  }
  if (sepmasks) {
    for (const auto& b : i_bitmap) i_mask.emplace_back(&b, tolerance, kind, bbox, bbmode);
  } else {
    i_mask.emplace_back(&i_bitmap[0], tolerance, kind, bbox, bbmode);
    for (size_t i = 1; i < i_bitmap.size(); ++i) i_mask[0].Merge(i_bitmap[i], bbmode, tolerance, kind, bbox);
  }
  ComputeBoundingBox();
}

// Earlier textures are freed first; then one texture per frame is created from its pixels and
// preloaded.
void CSprite::InitTexture() {
  FreeTexture();
  i_tex.assign(size_t(i_numb), -1);
  for (int i = 0; i < i_numb; ++i) {
    const TBitmap32& b = i_bitmap[size_t(i)];
    i_tex[size_t(i)] = GR_Texture_Create_And_Fill(b.s_w, b.s_h, b.Bytes());
    GR_Texture_Preload(i_tex[size_t(i)]);
  }
}

// The slots stay in place at -1, so GetTexture returns -1 for them afterwards.
void CSprite::FreeTexture() {
  for (int& t : i_tex) {
    if (t >= 0) GR_Texture_Free(t);
    t = -1;
  }
}

// Returns -1 while textures are not made; otherwise the index is reduced to a frame by FrameIndex.
int CSprite::GetTexture(int ind) const {
  if (i_numb <= 0 || i_tex.size() < size_t(i_numb)) return -1;
  return i_tex[size_t(FrameIndex(ind))];
}

namespace {
// Frame preparation of imported images.
void Treat(TBitmap32& b, bool removeback, bool smooth) {
  // Filling comes after smoothing so that pixels smoothing brought to alpha 0 also take a
  // neighbour's colour.
  if (removeback) RemoveBackground(b, 0);
  if (smooth) SmoothEdges(b);
  if (removeback) TransparentColorFill(b);
}
}  // namespace

// A GIF gives its own frames; any other image is cut from the left into imgnumb equal columns,
// each floor(width / n) wide. For example, 100 pixels in 3 frames gives 33-pixel frames with the
// last column unused. The texture size is checked on the first frame, and the sprite gets textures
// and one merged mask with default settings.
bool CSprite::LoadFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo) {
  Clear();
  std::vector<uint8_t> data;
  if (!ReadImageFile(fname, data)) return false;
  const std::string ext = LowerExtension(fname);
  std::vector<TBitmap32> frames;
  if (ext == ".gif") {
    if (!DecodeGifFrames(data, frames)) return false;
  } else {
    TBitmap32 all;
    if (!DecodeImage(data, ext, all)) return false;
    // The file bytes are released before the frames are cut.
    data = {};
    // More frames than columns would give frames of no width.
    const int n = std::max(imgnumb, 1);
    if (n > all.s_w) return false;
    const int fw = all.s_w / n, fh = all.s_h;
    frames.reserve(size_t(n));
    // A single frame takes the whole image without copying; the loop below runs only for more than
    // one frame.
    if (n == 1) frames.push_back(std::move(all));
    for (int i = 0; i < n && n > 1; ++i) {
      TBitmap32 f(fw, fh);
      f.DrawPart(0, 0, all, fw * i, 0, fw, fh);
      frames.push_back(std::move(f));
    }
  }
  if (frames.empty() || !GR_Texture_Fits(frames[0].s_w, frames[0].s_h)) return false;
  for (auto& f : frames) Treat(f, removeback, smooth);
  i_bitmap = std::move(frames);
  i_numb = int(i_bitmap.size());
  i_xorig = xo;
  i_yorig = yo;
  InitTexture();
  ComputeMask(false, 0, TRect{}, 0, 0);
  return true;
}

namespace {
// Inflates a compressed block of a sprite or background file, refusing one
// that would grow beyond what an image may take.
bool InflateBounded(std::span<const uint8_t> z, std::vector<uint8_t>& out) {
  out.clear();
  // Output may exceed the image budget by 1 MiB; the buffer starts at 64 KiB and doubles up to
  // that limit.
  const uint64_t limit = ImageByteBudget() + (uint64_t(1) << 20);
  z_stream zs{};
  if (z.empty() || inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(z.data());
  zs.avail_in = uInt(std::min<size_t>(z.size(), UINT32_MAX));
  int rc = Z_OK;
  while (rc == Z_OK) {
    // A stream that reaches the limit without ending stops here and fails below, since only
    // Z_STREAM_END counts as success.
    if (out.size() >= limit) break;
    const size_t have = out.size();
    out.resize(size_t(std::min<uint64_t>(limit, std::max<uint64_t>(have * 2, 65536))));
    zs.next_out = out.data() + have;
    zs.avail_out = uInt(out.size() - have);
    rc = inflate(&zs, Z_NO_FLUSH);
    // Trims the buffer to what inflate actually wrote.
    out.resize(out.size() - zs.avail_out);
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}
}  // namespace

// A sprite or background file is the integer 1234321 followed by one compressed block; the
// inflated bytes become `inner`.
bool LoadImageResourceFile(const std::string& fname, CStream& inner) {
  std::vector<uint8_t> file;
  if (!ReadImageFile(fname, file)) return false;
  CStream f(std::move(file));
  try {
    if (f.ReadInteger() != 1234321) return false;
    std::vector<uint8_t> bytes;
    if (!InflateBounded(f.ReadBlockView(), bytes)) return false;
    inner = CStream(std::move(bytes));
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

// Reads version 800 only: the origin, the frames, then the mask settings, with the box read as
// left, right, bottom, top. Frames are collected locally and moved in only after everything is
// read, so a failure leaves the sprite empty rather than half filled.
bool CSprite::LoadFromSpriteFile(const std::string& fname) {
  CStream s;
  if (!LoadImageResourceFile(fname, s)) return false;
  try {
    Clear();
    if (s.ReadInteger() != 800) return false;
    const int xo = s.ReadInteger(), yo = s.ReadInteger();
    const int32_t n = s.ReadInteger();
    if (n < 0 || uint64_t(n) * 12u > s.Remaining()) return false;
    std::vector<TBitmap32> frames(static_cast<size_t>(n));
    for (auto& b : frames) {
      // Each frame must fit a texture, and its transparent pixels take neighbouring colours.
      if (!b.LoadFromStream(s) || !GR_Texture_Fits(b.s_w, b.s_h)) return false;
      TransparentColorFill(b);
    }
    const int kind = s.ReadInteger(), tolerance = s.ReadInteger();
    const bool sep = s.ReadBoolean();
    const int bbmode = s.ReadInteger();
    TRect box;
    box.Left = s.ReadInteger();
    box.Right = s.ReadInteger();
    box.Bottom = s.ReadInteger();
    box.Top = s.ReadInteger();
    i_bitmap = std::move(frames);
    i_numb = n;
    i_xorig = xo;
    i_yorig = yo;
    InitTexture();
    ComputeMask(sep, bbmode, box, kind, tolerance);
    return true;
  } catch (const StreamError&) {
    Clear();
    return false;
  }
}

// A removeback of 2 keeps the source pixels as they are; any other value first rebuilds them from
// the raw bytes. With 1 the background is removed, the edges smoothed and the colours filled; with
// -1 every pixel is made opaque after optional smoothing; other values only smooth.
void CSprite::CreateFromBitmap(const TBitmap32& src, int removeback, bool smooth, int xo, int yo) {
  Clear();
  TBitmap32 b = src;
  if (removeback != 2) b = TBitmap32::FromPixels(src.s_w, src.s_h, src.Bytes(), src.s_w * 4, true);
  if (removeback == 1) {
    RemoveBackground(b, 0);
    if (smooth) SmoothEdges(b);
    TransparentColorFill(b);
  } else {
    if (smooth) SmoothEdges(b);
    if (removeback == -1) MakeOpaque(b);
  }
  i_bitmap.push_back(std::move(b));
  i_numb = 1;
  i_xorig = xo;
  i_yorig = yo;
  InitTexture();
  ComputeMask(false, 0, TRect{}, 0, 0);
}

// The new frame is stretched to the sprite's size when frames already exist, so the first frame
// sets the size. Textures are remade for all frames and the masks rebuilt with default settings,
// keeping separate masks as they were.
void CSprite::AddFromBitmap(const TBitmap32& src, int removeback, bool smooth) {
  TBitmap32 b = src;
  Treat(b, removeback == 1, smooth);
  if (removeback == -1) MakeOpaque(b);
  if (i_numb > 0) b.Stretch(GetWidth(), GetHeight(), 1);
  i_bitmap.push_back(std::move(b));
  ++i_numb;
  InitTexture();
  ComputeMask(i_sepmasks, 0, TRect{}, 0, 0);
}

void CSprite::AddFromSprite(const CSprite& spr) {
  const int w = GetWidth(), h = GetHeight();
  const bool had = i_numb > 0;
  // Copied and stretched first (the source may be this sprite), then
  // appended: a failed allocation leaves the sprite as it was.
  std::vector<TBitmap32> add(spr.i_bitmap.begin(), spr.i_bitmap.begin() + spr.i_numb);
  // An empty sprite takes the source frames at their own sizes.
  if (had)
    for (auto& b : add) b.Stretch(w, h, 1);
  i_bitmap.reserve(i_bitmap.size() + add.size());
  for (auto& b : add) i_bitmap.push_back(std::move(b));
  i_numb = int(i_bitmap.size());
  InitTexture();
  ComputeMask(i_sepmasks, 0, TRect{}, 0, 0);
}

// Frame i takes its alpha from source frame i modulo the source's frame count, so 5 frames from a
// 2-frame source use 0, 1, 0, 1, 0. For the sprite itself, each frame is read from a copy of
// itself. Masks are left as they were.
void CSprite::SetAlphaFromSprite(const CSprite& spr) {
  if (spr.i_numb <= 0) return;
  if (&spr == this) {
    for (auto& b : i_bitmap) AlphaFromBrightness(b, TBitmap32(b));
  } else {
    for (int i = 0; i < i_numb; ++i) AlphaFromBrightness(i_bitmap[size_t(i)], spr.i_bitmap[size_t(i % spr.i_numb)]);
  }
  InitTexture();
}

// Copies everything except the textures, which are made anew for this sprite.
void CSprite::Assign(const CSprite& spr) {
  if (&spr == this) return;
  Clear();
  i_numb = spr.i_numb;
  i_bitmap = spr.i_bitmap;
  i_mask = spr.i_mask;
  i_bbox = spr.i_bbox;
  i_xorig = spr.i_xorig;
  i_yorig = spr.i_yorig;
  i_sepmasks = spr.i_sepmasks;
  i_version = spr.i_version;
  i_unused = spr.i_unused;
  InitTexture();
}

bool CSprite::GetBitmap(int ind, TBitmap32& out) const {
  if (ind < 0 || ind >= i_numb) return false;
  out = i_bitmap[size_t(ind)];
  return true;
}

// The box of the frame's pixels is computed on the spot, unlike i_bbox, which comes from the
// masks; an index out of range gives an empty box.
TRect CSprite::GetBoundingBoxImg(int ind) const {
  if (ind < 0 || ind >= i_numb) return TRect{0, 0, 0, 0};
  return i_bitmap[size_t(ind)].BoundingBox(0);
}

void CSprite::DrawSimple(int ind, double x, double y) const {
  if (i_numb == 0) return;
  GR_Texture_Draw_Simple(GetTexture(ind), x - i_xorig, y - i_yorig);
}

// The angle arrives in degrees and is passed on in radians; the origin is passed separately from
// the position.
void CSprite::Draw(int ind, double x, double y, double xscale, double yscale, double angle, int64_t color,
                   double alpha) const {
  if (i_numb == 0) return;
  GR_Texture_Draw_Transformed(GetTexture(ind), color, alpha, angle * kDegToRad, xscale, yscale, x, y, i_xorig, i_yorig);
}

// Stretches the frame to w by h pixels with its top-left at (x, y), ignoring the origin; zero,
// negative or NaN sizes draw nothing.
void CSprite::DrawStretched(int ind, double x, double y, double w, double h, int64_t color, double alpha) const {
  if (i_numb == 0 || !(w > 0) || !(h > 0) || GetWidth() <= 0 || GetHeight() <= 0) return;
  GR_Texture_Draw_Transformed(GetTexture(ind), color, alpha, 0, w / GetWidth(), h / GetHeight(), x, y, 0, 0);
}

// Draws the w by h rectangle starting at (xo, yo) of the frame at (x, y); the sprite origin is not
// applied.
void CSprite::DrawPart(int ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                       double yscale, int64_t color, double alpha) const {
  if (i_numb == 0) return;
  GR_Texture_Draw_Part(GetTexture(ind), color, alpha, 0, xscale, yscale, x, y, xo, yo, w, h);
}

void CSprite::DrawGeneral(int ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                          double yscale, double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                          double alpha) const {
  if (i_numb == 0) return;
  GR_Texture_Draw_General(GetTexture(ind), c1, c2, c3, c4, alpha, angle * kDegToRad, xscale, yscale, x, y, xo, yo, w,
                          h);
}

void CSprite::DrawTiled(int ind, double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr,
                        double yr, double wr, double hr, int64_t color, double alpha) const {
  if (i_numb == 0) return;
  GR_Texture_Draw_Tiled(GetTexture(ind), htiled, vtiled, alpha, color, i_xorig, i_yorig, x, y, xscale, yscale, xr, yr,
                        wr, hr);
}

void CSprite::DrawSpritePos(int ind, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                            double y4, double alpha) const {
  if (i_numb == 0) return;
  GR_Texture_Draw_Pos(GetTexture(ind), alpha, x1, y1, x2, y2, x3, y3, x4, y4);
}

// --- the list -------------------------------------------------------------------------

namespace {
ResourceTable<CSprite>& Sprites() {
  static ResourceTable<CSprite> t("sprites", ResetStage::Resources);
  return t;
}
const ResourceTable<CSprite>& kSpritesTable = Sprites();  // made, and so registered, at start-up

// Every sprite added at run time gets the same placeholder name; the table returns the new index.
int Append(std::unique_ptr<CSprite> s) { return Sprites().AddNamed("__newsprite", std::move(s)); }
}  // namespace

bool Sprite_Load(const std::vector<RawResource>& list) {
  return Sprites().Load(list, kSprites, [](CStream& s, CSprite& r) { return r.LoadFromStream(s); });
}

void Sprite_FreeAll() { Sprites().Clear(); }

void Sprite_InitTextures() {
  Sprites().ForEach([](int32_t, CSprite& s) { s.InitTexture(); });
}

bool Sprite_Exists(int ind) { return Sprites().Exists(ind); }
CSprite* Sprite_Get(int ind) { return Sprites().Get(ind); }
const std::string& Sprite_Name(int ind) { return Sprites().Name(ind); }
int Sprite_Count() { return Sprites().Count(); }
int Sprite_Find(const std::string& name) { return Sprites().Find(name); }

// Returns the new index, or -1 with nothing added when loading fails.
int Sprite_Add(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo) {
  auto s = std::make_unique<CSprite>();
  if (!s->LoadFromFile(fname, imgnumb, removeback, smooth, xo, yo)) return -1;
  return Append(std::move(s));
}

// Loads into an existing or newly made slot; since loading clears first, a failed load leaves that
// slot empty.
bool Sprite_Replace(int ind, const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo) {
  CSprite* s = Sprites().GetOrMake(ind);
  return s && s->LoadFromFile(fname, imgnumb, removeback, smooth, xo, yo);
}

int Sprite_Add_Sprite_File(const std::string& fname) {
  auto s = std::make_unique<CSprite>();
  if (!s->LoadFromSpriteFile(fname)) return -1;
  return Append(std::move(s));
}

bool Sprite_Replace_Sprite_File(int ind, const std::string& fname) {
  CSprite* s = Sprites().GetOrMake(ind);
  return s && s->LoadFromSpriteFile(fname);
}

bool Sprite_Delete(int ind) { return Sprites().Delete(ind); }

// The copy gets its own textures; the result is -1 when the source does not exist.
int Sprite_Duplicate(int ind) {
  if (!Sprite_Exists(ind)) return -1;
  auto s = std::make_unique<CSprite>();
  s->Assign(*Sprite_Get(ind));
  return Append(std::move(s));
}

// The source must exist and the target index must lie in the table's range; an empty target slot
// is made first.
bool Sprite_Assign(int ind, int source) {
  if (!Sprite_Exists(source) || !Sprites().InRange(ind)) return false;
  Sprites().GetOrMake(ind)->Assign(*Sprite_Get(source));
  return true;
}

int Sprite_Add_Empty() { return Append(std::make_unique<CSprite>()); }

}  // namespace zr
