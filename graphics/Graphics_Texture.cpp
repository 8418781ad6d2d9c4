#include "Graphics_Texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "runner/Trace.h"

namespace zr {

using platform::VertexTex;

namespace {

// Never destroyed: sprites and backgrounds in other files' tables free their
// textures as the program ends, in an order this file does not control.
std::vector<RTexture>& Textures() {
  static auto* t = new std::vector<RTexture>();
  return *t;
}

int FreeSlot() {
  for (size_t i = 0; i < Textures().size(); ++i)
    if (!Textures()[i].used) return int(i);
  Textures().emplace_back();
  return int(Textures().size() - 1);
}

const RTexture* Used(int ind) {
  return (ind >= 0 && size_t(ind) < Textures().size() && Textures()[size_t(ind)].used) ? &Textures()[size_t(ind)] : nullptr;
}

// One quad as a fan of four vertices: top-left, top-right, bottom-right,
// bottom-left of the image.
void Quad(const RTexture& t, const double px[4], const double py[4], double u0, double v0, double u1, double v1,
          const uint32_t col[4]) {
  platform::RenderDevice* d = GR_Device();
  if (!d) return;
  const float z = float(GR_2D_Depth());
  const VertexTex v[4] = {{float(px[0]), float(py[0]), z, col[0], float(u0), float(v0)},
                          {float(px[1]), float(py[1]), z, col[1], float(u1), float(v0)},
                          {float(px[2]), float(py[2]), z, col[2], float(u1), float(v1)},
                          {float(px[3]), float(py[3]), z, col[3], float(u0), float(v1)}};
  // Quads use clamp addressing; the cached repeat flag stays as it is.
  d->SetTextureWrap(false);
  d->SetTexture(t.tex);
  d->DrawPrimitiveUP(platform::Primitive::TriangleFan, 2, v, platform::VertexFormat::ColorTex);
}

// Corners of the local box (L, T)-(R, B) placed at (x, y) and turned by angle.
void Place(double x, double y, double L, double T, double R, double B, double angle, double px[4], double py[4]) {
  if (std::fabs(angle) < 0.001) {
    px[0] = x + L; py[0] = y + T;
    px[1] = x + R; py[1] = y + T;
    px[2] = x + R; py[2] = y + B;
    px[3] = x + L; py[3] = y + B;
    return;
  }
  const double c = std::cos(angle), s = std::sin(angle);
  const double lx[4] = {L, R, R, L}, ly[4] = {T, T, B, B};
  for (int i = 0; i < 4; ++i) {
    px[i] = x + lx[i] * c + ly[i] * s;
    py[i] = y - lx[i] * s + ly[i] * c;
  }
}

}  // namespace

int GR_Texture_Create_And_Fill(int w, int h, const uint8_t* pixels) {
  platform::RenderDevice* d = GR_Device();
  if (!d) return -1;
  int wt = w, ht = h;
  if (!d->TextureSize(wt, ht)) return -1;
  const int slot = FreeSlot();
  const platform::TextureHandle t = d->CreateTexture(wt, ht, false);
  if (!t || (w > 0 && h > 0 && pixels && !d->UpdateTexture(t, 0, 0, w, h, pixels, w * 4))) {
    if (t) d->ReleaseTexture(t);
    WriteTrace("GR_Texture_Create_Empty :: D3DXError = texture creation failed");
    return -1;
  }
  Textures()[size_t(slot)] = RTexture{t, w, h, wt, ht, true};
  return slot;
}

int GR_Texture_Create_Empty(int w, int h, bool rendertarget) {
  platform::RenderDevice* d = GR_Device();
  if (!d) return -1;
  int wt = w, ht = h;
  if (!d->TextureSize(wt, ht)) return -1;
  const int slot = FreeSlot();
  const platform::TextureHandle t = d->CreateTexture(wt, ht, rendertarget);
  if (!t) return -1;
  Textures()[size_t(slot)] = RTexture{t, w, h, wt, ht, true};
  return slot;
}

int GR_Texture_Create_Alpha(int w, int h, const uint8_t* alpha) {
  std::vector<uint32_t> px(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0));
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(alpha[i]) << 24 | 0xFFFFFFu;
  return GR_Texture_Create_And_Fill(w, h, reinterpret_cast<const uint8_t*>(px.data()));
}

void GR_Texture_Free(int ind) {
  if (!Used(ind)) return;
  RTexture& t = Textures()[size_t(ind)];
  if (GR_Device()) GR_Device()->ReleaseTexture(t.tex);
  t = RTexture{};
}

bool GR_Texture_Fits(int w, int h) {
  if (w > 16384 || h > 16384) return false;
  platform::RenderDevice* d = GR_Device();
  return !d || d->TextureSize(w, h);
}

bool GR_Texture_Exists(int ind) { return Used(ind) != nullptr; }
const RTexture* GR_Texture_Get(int ind) { return Used(ind); }

void GR_Texture_Set(int ind) {
  if (!GR_Device()) return;
  const RTexture* t = Used(ind);
  GR_Device()->SetTexture(t ? t->tex : 0);
}

double GR_Texture_Width_Fraction(int ind) {
  const RTexture* t = Used(ind);
  return t && t->wt > 0 ? double(t->w) / t->wt : 1.0;
}

double GR_Texture_Height_Fraction(int ind) {
  const RTexture* t = Used(ind);
  return t && t->ht > 0 ? double(t->h) / t->ht : 1.0;
}

void GR_Texture_Preload(int) {}
void GR_Texture_Set_Priority(int, int) {}

void GR_Texture_Clear_Table() { Textures().clear(); }

void GR_Texture_Release_All() {
  for (size_t i = 0; i < Textures().size(); ++i) GR_Texture_Free(int(i));
  Textures().clear();
}

void GR_Texture_Draw_Simple(int tex, double x, double y) {
  const RTexture* t = Used(tex);
  if (!t) return;
  const double px[4] = {x - 0.5, x + t->w - 0.5, x + t->w - 0.5, x - 0.5};
  const double py[4] = {y - 0.5, y - 0.5, y + t->h - 0.5, y + t->h - 0.5};
  const uint32_t c[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  Quad(*t, px, py, 0, 0, double(t->w) / t->wt, double(t->h) / t->ht, c);
}

void GR_Texture_Draw_Transformed(int tex, int64_t colour, double alpha, double angle, double xscale, double yscale,
                                 double x, double y, double xorig, double yorig) {
  const RTexture* t = Used(tex);
  if (!t) return;
  const double L = -xscale * xorig - 0.5, T = -yscale * yorig - 0.5;
  const double R = t->w * xscale + L, B = t->h * yscale + T;
  double px[4], py[4];
  Place(x, y, L, T, R, B, angle, px, py);
  const uint32_t c = ColorToARGB(colour, alpha);
  const uint32_t cs[4] = {c, c, c, c};
  Quad(*t, px, py, 0, 0, double(t->w) / t->wt, double(t->h) / t->ht, cs);
}

void GR_Texture_Draw_General(int tex, int64_t c1, int64_t c2, int64_t c3, int64_t c4, double alpha, double angle,
                             double xscale, double yscale, double x, double y, double left, double top, double width,
                             double height) {
  const RTexture* t = Used(tex);
  if (!t) return;
  const double R = xscale * width - 0.5, B = yscale * height - 0.5;
  double px[4], py[4];
  Place(x, y, -0.5, -0.5, R, B, angle, px, py);
  const uint32_t cs[4] = {ColorToARGB(c1, alpha), ColorToARGB(c2, alpha), ColorToARGB(c3, alpha),
                          ColorToARGB(c4, alpha)};
  Quad(*t, px, py, left / t->wt, top / t->ht, (left + width) / t->wt, (top + height) / t->ht, cs);
}

void GR_Texture_Draw_Part(int tex, int64_t colour, double alpha, double angle, double xscale, double yscale, double x,
                          double y, double left, double top, double width, double height) {
  GR_Texture_Draw_General(tex, colour, colour, colour, colour, alpha, angle, xscale, yscale, x, y, left, top, width,
                          height);
}

// The most tiles a tiled drawing lays side by side on one axis, and in all.
constexpr int kMaxTilesPerAxis = 4096;
constexpr double kMaxTiles = 262144;

void GR_Texture_Draw_Tiled(int tex, bool htiled, bool vtiled, double alpha, int64_t colour, double xorig, double yorig,
                           double x, double y, double xscale, double yscale, double xr, double yr, double wr,
                           double hr) {
  const RTexture* t = Used(tex);
  if (!t) return;
  const int tw = int(std::nearbyint(t->w * xscale)), th = int(std::nearbyint(t->h * yscale));
  if (tw < 1 || th < 1) return;
  const double L = -xscale * xorig - 0.5, T = -yscale * yorig - 0.5;
  const double R = t->w * xscale + L, B = t->h * yscale + T;
  const uint32_t c = ColorToARGB(colour, alpha);
  const uint32_t cs[4] = {c, c, c, c};
  const double u1 = double(t->w) / t->wt, v1 = double(t->h) / t->ht;
  // A tiled axis covers only what the view can show of [from, to): the first
  // tile at or before the visible start, then no more tiles than the region
  // has pixels on that axis (smaller tiles could not be told apart), so a
  // huge room or a far-off position never loops over tiles unseen.
  double vl, vt, vr, vb;
  GR_D3D_Get_Visible(vl, vt, vr, vb);
  int region_w, region_h;
  GR_D3D_Get_Region(region_w, region_h);
  struct Span {
    double first, end;  // the first tile's position, and where tiles stop
  };
  auto span = [](double pos, int size, bool tiled, double from, double to, double vfrom, double vto,
                 int pixels) -> Span {
    double s = std::nearbyint(pos);
    if (!tiled) return {s, to};
    from = std::max(from, vfrom);
    to = std::min(to, vto);
    s = std::fmod(s, double(size));
    if (s >= 1) s -= size;
    // The last tile position (s + k * size) whose tile still reaches `from`.
    if (from > s + size) s += std::ceil((from - s - size) / size) * size;
    const int most = std::clamp(pixels + 2, 2, kMaxTilesPerAxis);
    return {s, std::min(to, s + double(most) * size)};
  };
  if (!(vl <= vr) || !(vt <= vb)) return;  // NaN view
  Span sx = span(x, tw, htiled, xr, xr + wr, vl, vr, region_w);
  Span sy = span(y, th, vtiled, yr, yr + hr, vt, vb, region_h);
  // Tiles far smaller than a pixel (a huge room squeezed into the window)
  // could still ask for millions of quads: the area is clipped to a bounded
  // number of tiles, shared evenly between the axes.
  const double nx = htiled ? std::max(1.0, std::ceil((sx.end - sx.first) / tw)) : 1;
  const double ny = vtiled ? std::max(1.0, std::ceil((sy.end - sy.first) / th)) : 1;
  if (nx * ny > kMaxTiles) {
    const double f = std::sqrt(kMaxTiles / (nx * ny));
    if (htiled) sx.end = sx.first + std::max(1.0, std::floor(nx * f)) * tw;
    if (vtiled) sy.end = sy.first + std::max(1.0, std::floor(ny * f)) * th;
  }
  for (double cx = sx.first; cx < sx.end; cx += tw) {
    for (double cy = sy.first; cy < sy.end; cy += th) {
      const double px[4] = {cx + L, cx + R, cx + R, cx + L};
      const double py[4] = {cy + T, cy + T, cy + B, cy + B};
      Quad(*t, px, py, 0, 0, u1, v1, cs);
      if (!vtiled) break;
    }
    if (!htiled) break;
  }
}

void GR_Texture_Draw_Pos(int tex, double alpha, double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4) {
  const RTexture* t = Used(tex);
  if (!t) return;
  const double px[4] = {x1 - 0.5, x2 - 0.5, x3 - 0.5, x4 - 0.5};
  const double py[4] = {y1 - 0.5, y2 - 0.5, y3 - 0.5, y4 - 0.5};
  const uint32_t c = ColorToARGB(16777215, alpha);
  const uint32_t cs[4] = {c, c, c, c};
  Quad(*t, px, py, 0, 0, double(t->w) / t->wt, double(t->h) / t->ht, cs);
}

}  // namespace zr
