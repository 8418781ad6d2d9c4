/*
 * Keeps one file-wide drawing state and draws untextured shapes with it. The state holds the
 * colour as 0xAARRGGBB, the alpha, the 2D depth, the circle precision with its cosine and sine
 * tables, and a buffer for free primitives. Each shape fills the shared vertex array `g_v` and
 * sends it to the render device in one call. The colour functions convert between 0x00BBGGRR
 * integers, HSV and blends. Free primitives need Begin, then Vertex calls, then End, and precision
 * changes rebuild the tables before later shapes read them.
 */
#include "Graphics_Draw.h"

#include <algorithm>
#include <cmath>

#include "Graphics_D3D.h"
#include "Graphics_Texture.h"

namespace zr {

using platform::Primitive;
using platform::VertexColor;
using platform::VertexTex;

namespace {

// Capacity of the free-primitive buffer; Draw_Vertex drops any vertex past it.
constexpr int kMaxFree = 1001;

// `color` keeps the current alpha in its top byte. `cosv` and `sinv` hold precision+1 entries, and
// entry `precision` repeats angle 0 so rims close. The size 65 fits the largest precision, 64.
struct RDrawState {
  uint32_t color = 0xFF000000u;
  double alpha = 1.0;
  double depth = 0;
  int precision = 24;
  double cosv[65], sinv[65];
  int kind = 0, tex = -1, count = 0;
  VertexTex free[kMaxFree];
} g;

// Shared vertex array for the shapes. The roundrect needs the most, p+6 vertices, which is 70 at
// precision 64.
VertexColor g_v[80];

// One entry per step of 2π/precision. At 24 that is 25 entries, 15 degrees apart.
void BuildTables() {
  for (int i = 0; i <= g.precision; ++i) {
    g.cosv[i] = std::cos(2 * M_PI * i / g.precision);
    g.sinv[i] = std::sin(2 * M_PI * i / g.precision);
  }
}

// Fills the tables at static start-up for the default precision, so shapes drawn before any
// precision change have valid tables.
struct TablesInit {
  TablesInit() { BuildTables(); }
} g_tables_init;

// Stamps every vertex with the current 2D depth as its z.
inline VertexColor V(double x, double y, uint32_t c) { return VertexColor{float(x), float(y), float(g.depth), c}; }

// Draws `count` primitives from the vertex array at once, without a texture.
void Issue(Primitive kind, int count) {
  // Does nothing without a device or primitives. The texture is cleared so a texture bound earlier
  // does not tint these shapes.
  platform::RenderDevice* d = GR_Device();
  if (!d || count <= 0) return;
  d->SetTexture(0);
  d->DrawPrimitiveUP(kind, count, g_v, platform::VertexFormat::Color);
}

bool Whole(double v) { return std::floor(v) == v; }

// Under the default rounding mode halves go to the even integer, e.g. 127.5 → 128 and 126.5 → 126.
int64_t RoundI(double v) { return int64_t(std::nearbyint(v)); }

}  // namespace

// A reference, so a caller can write the depth directly without the clamp in GR_Set_2D_Depth.
double& GR_2D_Depth() { return g.depth; }

void GR_Set_2D_Depth(double d) {
  // Outside 3D mode, and for NaN, the depth is 0.
  g.depth = GR_3D_Mode() && !std::isnan(d) ? std::clamp(d, -16000.0, 16000.0) : 0.0;
}

void Draw_Reset_State() {
  g.color = 0xFF000000u;
  g.alpha = 1.0;
  g.depth = 0;
  g.precision = 24;
  BuildTables();
  g.kind = 0;
  g.tex = -1;
  g.count = 0;
}

void Draw_Set_Color(int64_t col) { g.color = ColorToARGB(col, g.alpha); }

void Draw_Set_Alpha(double a) {
  // std::clamp lets NaN through, so the next line turns it into 0.
  g.alpha = std::clamp(a, 0.0, 1.0);
  if (std::isnan(a)) g.alpha = 0;
  // Replaces only the alpha byte and keeps the RGB of the current colour.
  g.color = (g.color & 0xFFFFFFu) | AlphaByte(g.alpha) << 24;
}

int64_t Draw_Get_Color() {
  const uint32_t c = g.color;
  // Swaps the red and blue bytes and drops alpha, e.g. 0xFF112233 → 0x332211.
  return int64_t(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

double Draw_Get_Alpha() { return g.alpha; }
uint32_t Draw_Color_ARGB() { return g.color; }
uint32_t Draw_With_Alpha(int64_t col) { return ColorToARGB(col, g.alpha); }

// All three inputs are on a 0..255 scale, and hue 255 wraps to 0. Example: h=0, s=255, v=255 gives
// H=0 and k=0, so r=1 and g=t=0, b=p=0, and the result is 255.
int64_t Make_Color_HSV(double h, double s, double v) {
  double H = h * 360.0 / 255.0;
  if (H == 360) H = 0;
  const double S = s / 255.0, Vv = v / 255.0;
  double r, gg, b;
  if (S == 0) {
    r = gg = b = Vv;
  } else {
    const double m = H / 60.0;
    const double k = std::trunc(m);
    const double f = m - k;
    const double p = Vv * (1 - S), q = Vv * (1 - S * f), t = Vv * (1 - S * (1 - f));
    // `k` is the 60-degree sector of the hue. `default` takes sector 5 and any larger value.
    switch (int(k)) {
      case 0: r = Vv; gg = t; b = p; break;
      case 1: r = q; gg = Vv; b = p; break;
      case 2: r = p; gg = Vv; b = t; break;
      case 3: r = p; gg = q; b = Vv; break;
      case 4: r = t; gg = p; b = Vv; break;
      default: r = Vv; gg = p; b = q; break;
    }
  }
  // Truncates rather than rounds, so 0.999 of a channel becomes 254.
  const int64_t R = int64_t(std::trunc(r * 255)), G = int64_t(std::trunc(gg * 255)), B = int64_t(std::trunc(b * 255));
  return R + 256 * G + 65536 * B;
}

namespace {
// Hue is in degrees 0..360, and S and V are in 0..1. A grey gets hue 0.
void HSV(int64_t c, double& H, double& S, double& Vv) {
  const double R = double(c & 255) / 255, G = double((c >> 8) & 255) / 255, B = double((c >> 16) & 255) / 255;
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  Vv = mx;
  S = mx == 0 ? 0 : (mx - mn) / mx;
  if (S == 0) {
    H = 0;
  } else if (R == mx) {
    H = (G - B) * 60 / (mx - mn);
  } else if (G == mx) {
    H = (B - R) * 60 / (mx - mn) + 120;
  } else {
    H = (R - G) * 60 / (mx - mn) + 240;
  }
  // With red the largest and blue above green, the hue comes out negative and is wrapped, e.g. −30
  // → 330.
  if (H < 0) H += 360;
}
}  // namespace

int Color_Get_Hue(int64_t c) {
  double H, S, Vv;
  HSV(c, H, S, Vv);
  // Example: pure green 0x00FF00 has H=120, which gives 120·255/360 = 85.
  return int(std::trunc(H * 255 / 360));
}
int Color_Get_Saturation(int64_t c) {
  double H, S, Vv;
  HSV(c, H, S, Vv);
  return int(std::trunc(S * 255));
}
int Color_Get_Value(int64_t c) {
  double H, S, Vv;
  HSV(c, H, S, Vv);
  return int(std::trunc(Vv * 255));
}

// Interpolates each byte separately with RoundI. With c1=0, c2=0xFF and amount 0.5 a channel gives
// 127.5 → 128. An amount outside 0..1 extrapolates, and `& 255` wraps the result.
int64_t Merge_Color(int64_t c1, int64_t c2, double amount) {
  int64_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) {
    const double a = double((c1 >> sh) & 255), b = double((c2 >> sh) & 255);
    const int64_t v = RoundI((1 - amount) * a + amount * b);
    out |= (v & 255) << sh;
  }
  return out;
}

void Draw_Set_Blend_Mode(int mode) {
  using platform::Blend;
  switch (mode) {
    case 1: GR_D3D_Set_Blend(Blend::SrcAlpha, Blend::One); break;
    case 2: GR_D3D_Set_Blend(Blend::SrcAlpha, Blend::InvSrcColor); break;
    case 3: GR_D3D_Set_Blend(Blend::Zero, Blend::InvSrcColor); break;
    default: GR_D3D_Set_Blend(Blend::SrcAlpha, Blend::InvSrcAlpha); break;
  }
}

void Draw_Set_Blend_Mode_Ext(int src, int dest) {
  // Values are held to 1..11 before the cast to platform::Blend.
  auto f = [](int v) { return platform::Blend(std::clamp(v, 1, 11)); };
  GR_D3D_Set_Blend(f(src), f(dest));
}

void Draw_Set_Circle_Precision(int p) {
  // Holds p to 4..64 and rounds it down to a multiple of 4, so each roundrect corner gets an equal
  // quarter of the table. Example: 30 → 28.
  p = std::max(4, std::min(64, p));
  p -= p % 4;
  g.precision = p;
  BuildTables();
}

int Draw_Get_Circle_Precision() { return g.precision; }

void Draw_Clear(int64_t col, double alpha) {
  const uint32_t c = uint32_t(col);
  // Builds 0xAARRGGBB from a 0x00BBGGRR colour and the given alpha.
  const uint32_t argb = AlphaByte(alpha) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
  GR_D3D_Clear(argb, true);
}

void Draw_Point(double x, double y, uint32_t col) {
  g_v[0] = V(x, y, col);
  Issue(Primitive::PointList, 1);
}

void Draw_Line(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2) {
  g_v[0] = V(x1 + 0.01, y1 + 0.01, c1);
  g_v[1] = V(x2 + 0.01, y2 + 0.01, c2);
  Issue(Primitive::LineList, 1);
}

void Draw_Line_Width(double x1, double y1, double x2, double y2, double w, uint32_t c1, uint32_t c2) {
  const double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return;
  // Offsets perpendicular to the line by half the width. Example: (0,0)-(10,0) with w=4 gives
  // ox=0, oy=2, so the corners are (0,2), (10,2), (10,−2) and (0,−2).
  const double ox = dy * (w / 2) / len, oy = dx * (w / 2) / len;
  g_v[0] = V(x1 - ox, y1 + oy, c1);
  g_v[1] = V(x2 - ox, y2 + oy, c2);
  g_v[2] = V(x2 + ox, y2 - oy, c2);
  g_v[3] = V(x1 + ox, y1 - oy, c1);
  Issue(Primitive::TriangleFan, 2);
}

void Draw_Rectangle(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    bool outline) {
  // Corners are put in order so that later code can rely on x1≤x2 and y1≤y2.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (Whole(x2)) x2 += 0.01;
  if (Whole(y2)) y2 += 0.01;
  g_v[0] = V(x1, y1, c1);
  g_v[1] = V(x2, y1, c2);
  g_v[2] = V(x2, y2, c3);
  g_v[3] = V(x1, y2, c4);
  if (outline) {
    // The first corner is repeated, so the 4-segment strip closes.
    g_v[4] = g_v[0];
    Issue(Primitive::LineStrip, 4);
  } else {
    Issue(Primitive::TriangleFan, 2);
  }
}

void Draw_Roundrect(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (Whole(x2)) x2 += 0.01;
  if (Whole(y2)) y2 += 0.01;
  const int p = g.precision;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double w = x2 - x1, h = y2 - y1;
  // Corner arcs have a radius of at most 5 and are smaller for thin rectangles. `hx` and `hy` move
  // each arc from the centre to its corner.
  const double cw = std::min(10.0, w), ch = std::min(10.0, h);
  const double hx = (w - cw) / 2, hy = (h - ch) / 2;
  int n = 0;
  g_v[n++] = V(cx, cy, c1);
  const double ox[4] = {hx, -hx, -hx, hx}, oy[4] = {hy, hy, -hy, -hy};
  // Quarter q takes table entries q·p/4 through (q+1)·p/4 inclusive. At p=24 that is 7 entries per
  // quarter, so the rim has 28 vertices, plus the centre and a closing copy: p+6 vertices in all.
  for (int q = 0; q < 4; ++q)
    for (int i = q * p / 4; i <= (q + 1) * p / 4; ++i)
      g_v[n++] = V(cx + ox[q] + cw / 2 * g.cosv[i], cy + oy[q] + ch / 2 * g.sinv[i], c2);
  g_v[n++] = g_v[1];
  if (outline) {
    g_v[0] = g_v[1];
    // The centre is replaced by the first rim vertex, so the strip runs p+5 segments around the
    // rim only.
    Issue(Primitive::LineStrip, p + 5);
  } else {
    // A fan of p+6 vertices forms p+4 triangles.
    Issue(Primitive::TriangleFan, p + 4);
  }
}

void Draw_Triangle(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1, uint32_t c2,
                   uint32_t c3, bool outline) {
  g_v[0] = V(x1, y1, c1);
  g_v[1] = V(x2, y2, c2);
  g_v[2] = V(x3, y3, c3);
  if (outline) {
    g_v[3] = g_v[0];
    Issue(Primitive::LineStrip, 3);
  } else {
    Issue(Primitive::TriangleList, 1);
  }
}

void Draw_Ellipse(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline) {
  const int p = g.precision;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
  g_v[0] = V(cx, cy, c1);
  // Writes p+1 rim vertices to slots 1..p+1, and the last equals the first through the table.
  for (int i = 0; i <= p; ++i) g_v[i + 1] = V(cx + rx * g.cosv[i], cy + ry * g.sinv[i], c2);
  if (outline) {
    // Slot 0 takes the vertex of angle p−1, so the strip 0..p closes the rim in p segments.
    g_v[0] = g_v[p];
    Issue(Primitive::LineStrip, p);
  } else {
    Issue(Primitive::TriangleFan, p);
  }
}

void Draw_Arrow(double x1, double y1, double x2, double y2, double size) {
  const double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return;
  const uint32_t c = g.color;
  Draw_Line(x1, y1, x2, y2, c, c);
  // The head length is capped at the line length. Its base half-width is a third of that length:
  // for a horizontal line with s=30, the base corners are at (x2−30, y2±10).
  const double s = std::min(size, len);
  const double ax = dx * s / len, ay = dy * s / len;
  Draw_Triangle(x2, y2, x2 - ax - ay / 3, y2 - ay + ax / 3, x2 - ax + ay / 3, y2 - ay - ax / 3, c, c, c, false);
}

void Draw_Button(double x1, double y1, double x2, double y2, bool up) {
  // 16777215 is white and 8421504 is mid grey, both with the draw alpha.
  const uint32_t white = Draw_With_Alpha(16777215), gray = Draw_With_Alpha(8421504);
  const uint32_t a = up ? white : gray, b = up ? gray : white;
  Draw_Triangle(x1, y1, x2, y1, x1, y2, a, a, a, false);
  Draw_Triangle(x1, y2, x2, y1, x2, y2, b, b, b, false);
  const uint32_t c = g.color;
  // The face is inset 2 pixels and drawn in the current draw colour.
  Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

void Draw_Healthbar(double x1, double y1, double x2, double y2, double amount, int64_t backcol, int64_t mincol,
                    int64_t maxcol, int direction, bool showback, bool showborder) {
  const uint32_t black = Draw_With_Alpha(0);
  if (showback) {
    const uint32_t b = Draw_With_Alpha(backcol);
    Draw_Rectangle(x1, y1, x2, y2, b, b, b, b, false);
    // This border surrounds the back, and only when the back is shown.
    if (showborder) Draw_Rectangle(x1, y1, x2, y2, black, black, black, black, true);
  }
  amount = std::clamp(amount, 0.0, 100.0);
  const double f = amount / 100;
  double l = x1, t = y1, r = x2, bt = y2;
  // 0 fills from the left, 1 from the right, 2 from the top and 3 from the bottom.
  switch (direction) {
    case 1: l = x2 - (x2 - x1) * f; break;
    case 2: bt = y1 + (y2 - y1) * f; break;
    case 3: t = y2 - (y2 - y1) * f; break;
    default: r = x1 + (x2 - x1) * f; break;
  }
  const int64_t mid = Merge_Color(mincol, maxcol, 0.5);
  // Blends in two halves through the midpoint colour. Example: amount 75 gives Merge_Color(mid,
  // maxcol, 0.5).
  const int64_t col = amount > 50 ? Merge_Color(mid, maxcol, (amount - 50) / 50) : Merge_Color(mincol, mid, amount / 50);
  const uint32_t c = Draw_With_Alpha(col);
  Draw_Rectangle(l, t, r, bt, c, c, c, c, false);
  if (showborder) Draw_Rectangle(l, t, r, bt, black, black, black, black, true);
}

void Draw_Primitive_Begin(int kind, int tex) {
  g.kind = kind;
  g.tex = tex;
  // Discards any vertices left from the previous primitive.
  g.count = 0;
}

void Draw_Vertex(double x, double y, uint32_t col, double u, double v) {
  if (g.count >= kMaxFree) return;
  g.free[g.count++] = VertexTex{float(x), float(y), float(g.depth), col, float(u), float(v)};
}

int Draw_Primitive_Count() { return g.count; }

void Draw_Primitive_End() {
  platform::RenderDevice* d = GR_Device();
  if (!d) return;
  const int n = g.count;
  if (g.kind < 1 || g.kind > 6) return;
  // Only kinds 1..6 are drawn, and a count too small for one primitive draws nothing. `count`
  // stays, so Draw_Primitive_Count still reports it after End.
  const int prims = platform::PrimitiveCount(platform::Primitive(g.kind), n);
  if (prims < 1) return;
  GR_Texture_Set(g.tex);
  d->DrawPrimitiveUP(Primitive(g.kind), prims, g.free, platform::VertexFormat::ColorTex);
  // The texture is unbound again after the textured draw.
  d->SetTexture(0);
}

}  // namespace zr
