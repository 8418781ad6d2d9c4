/*
 * Draws 3D output for the script functions: a single shared primitive buffer collects vertices
 * between GR_3D_Primitive_Begin and GR_3D_Primitive_End, and then either sends them to the render
 * device or hands them to the recording mesh. Each ready-made shape is built from these same
 * Begin/Vertex/End calls, so shapes get recorded into models just as hand-built primitives do. The
 * camera, world matrix, stack and lights write straight into device state. Only one primitive can
 * be open at a time: a Begin, including one made by a shape, throws away whatever the open
 * primitive held.
 */
#include "Graphics_3D.h"

#include <algorithm>
#include <cmath>

#include "Graphics_3D_Model.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Graphics_Matrix.h"
#include "Graphics_Texture.h"

namespace zr {

using platform::Matrix;
using platform::TransformKind;
using platform::VertexNormalTex;

namespace {

// The one primitive being built. kind is the value passed to platform::Primitive, and a kind
// outside 1..6 makes End do nothing.
struct RPrimitive {
  int kind = 0;
  int tex = -1;
  int count = 0;
  VertexNormalTex v[kMaxPrimitiveVertices];
};
RPrimitive g_prim;

// Saved world matrices, in slots 0..g_stack_n-1; the top is at g_stack_n-1.
Matrix g_stack[kTransformStackSize];
int g_stack_n = 0;

// Set while a model is being recorded; End then passes finished primitives here and does not draw
// them.
CGraphicsRecorder* g_recording = nullptr;

platform::RenderDevice* Dev() { return GR_Device(); }

double Radians(double degrees) { return degrees * M_PI / 180; }

void SetWorld(const Matrix& m) {
  if (Dev()) Dev()->SetTransform(TransformKind::World, m);
}

// A vertex of a shape: normal and texture coordinates, the drawing colour.
struct ShapeVertex {
  // Either the drawing colour with bit 0 clear or an own colour with bit 0 set; every vertex of a
  // shape gets this value.
  uint32_t colour;
  void operator()(double x, double y, double z, double nx, double ny, double nz, double u, double v) const {
    GR_3D_Vertex(x, y, z, nx, ny, nz, u, v, colour);
  }
};

// Texture repeat on while a shape draws, the setting as it was afterwards.
class RepeatOn {
 public:
  RepeatOn() : was_(GR_States().texture_repeat) { GR_D3D_Set_Texture_Repeat(true); }
  ~RepeatOn() { GR_D3D_Set_Texture_Repeat(was_); }
  RepeatOn(const RepeatOn&) = delete;
  RepeatOn& operator=(const RepeatOn&) = delete;

 private:
  bool was_;
};

// For example 2 becomes 3 and 500 becomes 128, so a Ring's 129 slots always cover indices 0..s.
int Steps(int steps) { return std::clamp(steps, 3, 128); }

// The ring of a round shape: cos and sin of 2 pi i / s for i = 0..s.
struct Ring {
  int s;
  double c[129], sn[129];
  // Entry s repeats entry 0 so that the ring closes. For s = 4, c is 1, 0, -1, 0, 1.
  explicit Ring(int steps) : s(Steps(steps)) {
    for (int i = 0; i <= s; ++i) {
      c[i] = std::cos(2 * M_PI * i / s);
      sn[i] = std::sin(2 * M_PI * i / s);
    }
  }
};

// The bottom of a cylinder or cone: a fan round the centre at z1, facing down.
void BottomFan(const Ring& r, double cx, double cy, double rx, double ry, double z1, int tex, const ShapeVertex& vert) {
  GR_3D_Primitive_Begin(6, tex);
  vert(cx, cy, z1, 0, 0, -1, 0, 0);
  // Walking the ring backwards reverses the winding of the top caps, which walk it forwards; that
  // is what makes this fan face down. All of its texture coordinates are 0.
  for (int i = r.s; i >= 0; --i) vert(cx + rx * r.c[i], cy + ry * r.sn[i], z1, 0, 0, -1, 0, 0);
  GR_3D_Primitive_End();
}

}  // namespace

// --- the mode ------------------------------------------------------------------------

void GR_3D_Start() {
  if (GR_3D_Mode()) return;
  GR_3D_Mode() = true;
  GR_3D_Perspective() = true;
  // Hidden-surface removal goes on together with the mode.
  GR_D3D_Set_Hidden(true);
}

void GR_3D_End() {
  if (!GR_3D_Mode()) return;
  GR_3D_Mode() = false;
  GR_3D_Perspective() = false;
  GR_D3D_Set_Hidden(false);
  // Leaving the mode also puts the 2D drawing depth back to 0.
  GR_Set_2D_Depth(0);
}

void GR_3D_Set_Perspective(bool on) { GR_3D_Perspective() = on; }

void GR_3D_Set_ZWrite(bool on) {
  if (GR_3D_Mode() && Dev()) Dev()->SetZWriteEnable(on);
}

// --- primitives --------------------------------------------------------------------------

uint32_t GR_3D_Draw_Colour() { return Draw_Color_ARGB() & ~1u; }
uint32_t GR_3D_Own_Colour(int64_t col, double alpha) { return ColorToARGB(col, alpha) | 1u; }

void GR_3D_Primitive_Begin(int kind, int tex) {
  g_prim.kind = kind;
  g_prim.tex = tex;
  g_prim.count = 0;
}

void GR_3D_Vertex(double x, double y, double z, double nx, double ny, double nz, double u, double v, uint32_t colour) {
  // Vertices past the limit are dropped without notice; the primitive still draws the ones it
  // kept.
  if (g_prim.count >= kMaxPrimitiveVertices) return;
  g_prim.v[g_prim.count++] = VertexNormalTex{float(x),  float(y), float(z), float(nx), float(ny),
                                             float(nz), colour,   float(u), float(v)};
}

int GR_3D_Primitive_Count() { return g_prim.count; }

void GR_3D_Set_Recording(CGraphicsRecorder* mesh) { g_recording = mesh; }

void GR_3D_Primitive_End() {
  const int n = g_prim.count;
  // A bad kind leaves g_prim untouched, so its count stays as it was.
  if (g_prim.kind < 1 || g_prim.kind > 6) return;
  const int prims = platform::PrimitiveCount(platform::Primitive(g_prim.kind), n);
  // Recording comes before the device check, so a model can be recorded while no device is
  // present, and a primitive with too few vertices is left for AddPrims to trim.
  if (g_recording) {
    g_recording->AddPrims(g_prim.kind, n, g_prim.v);
    return;
  }
  platform::RenderDevice* d = Dev();
  if (!d || prims < 1) return;
  GR_Texture_Set(g_prim.tex);
  // The texture is bound only for this draw; the next line unbinds it so later 2D drawing is not
  // textured.
  d->DrawPrimitiveUP(platform::Primitive(g_prim.kind), prims, g_prim.v, platform::VertexFormat::NormalColorTex);
  d->SetTexture(0);
}

// --- shapes ------------------------------------------------------------------------------------

void GR_3D_Draw_Block(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr) {
  RepeatOn repeat;
  const ShapeVertex v{GR_3D_Draw_Colour()};
  // Texture corners: most faces go (0, 0), (0, vr), (hr, vr), (hr, 0); the
  // top goes round the other way.
  static constexpr double kSide[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  static constexpr double kTop[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto face = [&](double nx, double ny, double nz, const double (&p)[4][3], const double (&uv)[4][2]) {
    GR_3D_Primitive_Begin(6, tex);
    // A nonzero table entry selects the repeat count, so the texture tiles hr times across and vr
    // times up each face.
    for (int i = 0; i < 4; ++i) v(p[i][0], p[i][1], p[i][2], nx, ny, nz, uv[i][0] != 0 ? hr : 0.0, uv[i][1] != 0 ? vr : 0.0);
    GR_3D_Primitive_End();
  };
  // Face order: bottom (-z), top (+z), then the y2, x2, y1 and x1 sides, each with its outward
  // normal.
  face(0, 0, -1, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y1, z1}}, kSide);
  face(0, 0, 1, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x1, y2, z2}}, kTop);
  face(0, 1, 0, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z1}}, kSide);
  face(1, 0, 0, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z1}}, kSide);
  face(0, -1, 0, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z1}}, kSide);
  face(-1, 0, 0, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z1}}, kSide);
}

void GR_3D_Draw_Cylinder(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr,
                         double vr, bool closed, int steps) {
  RepeatOn repeat;
  const ShapeVertex v{GR_3D_Draw_Colour()};
  const Ring r(steps);
  // rx and ry are half extents, so an unequal box gives an elliptical cylinder. The side normals
  // stay (cos, sin, 0) whatever the shape of the ellipse.
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  if (closed) {
    GR_3D_Primitive_Begin(6, tex);
    v(cx, cy, z2, 0, 0, 1, 0, vr);
    // The top cap is a fan at z2 whose texture coordinates are all (0, vr).
    for (int i = 0; i <= r.s; ++i) v(cx + rx * r.c[i], cy + ry * r.sn[i], z2, 0, 0, 1, 0, vr);
    GR_3D_Primitive_End();
  }
  GR_3D_Primitive_Begin(5, tex);
  for (int i = 0; i <= r.s; ++i) {
    // u runs from 0 to hr around the side; with steps 4 and hr 1 it takes the values 0, .25, .5,
    // .75 and 1.
    const double t = i * hr / r.s, px = cx + rx * r.c[i], py = cy + ry * r.sn[i];
    v(px, py, z2, r.c[i], r.sn[i], 0, t, vr);
    v(px, py, z1, r.c[i], r.sn[i], 0, t, 0);
  }
  GR_3D_Primitive_End();
  if (closed) BottomFan(r, cx, cy, rx, ry, z1, tex, v);
}

void GR_3D_Draw_Cone(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr,
                     bool closed, int steps) {
  RepeatOn repeat;
  const ShapeVertex v{GR_3D_Draw_Colour()};
  const Ring r(steps);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  GR_3D_Primitive_Begin(5, tex);
  for (int i = 0; i <= r.s; ++i) {
    const double t = i * hr / r.s;
    // The apex is emitted once for each step so that the strip pairs it with every base point.
    // Each copy carries its own u, and all of them have normal +z.
    v(cx, cy, z2, 0, 0, 1, t, vr);
    v(cx + rx * r.c[i], cy + ry * r.sn[i], z1, r.c[i], r.sn[i], 0, t, 0);
  }
  GR_3D_Primitive_End();
  if (closed) BottomFan(r, cx, cy, rx, ry, z1, tex, v);
}

void GR_3D_Draw_Ellipsoid(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr,
                          double vr, int steps) {
  RepeatOn repeat;
  const ShapeVertex v{GR_3D_Draw_Colour()};
  const Ring r(steps);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  const double rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  // (s + 1) / 2 latitude bands, rounded down: steps 8 gives 4 bands and steps 3 gives 2.
  const int rings = (r.s + 1) / 2;
  for (int j = 0; j < rings; ++j) {
    // The latitude angle runs from 0 at the top (z = z2) to pi at the bottom, and v runs from 0 to
    // vr over the same range.
    const double a = std::cos(j * M_PI / rings), b = std::sin(j * M_PI / rings);
    const double a2 = std::cos((j + 1) * M_PI / rings), b2 = std::sin((j + 1) * M_PI / rings);
    const double v1 = j * vr / rings, v2 = (j + 1) * vr / rings;
    GR_3D_Primitive_Begin(5, tex);
    for (int i = 0; i <= r.s; ++i) {
      const double t = i * hr / r.s, c = r.c[i], s = r.sn[i];
      v(cx + b * rx * c, cy + b * ry * s, cz + a * rz, b * c, b * s, a, t, v1);
      v(cx + b2 * rx * c, cy + b2 * ry * s, cz + a2 * rz, b2 * c, b2 * s, a2, t, v2);
    }
    GR_3D_Primitive_End();
  }
}

void GR_3D_Draw_Wall(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr) {
  const double dx = x2 - x1, dy = y2 - y1, l = std::sqrt(dx * dx + dy * dy);
  // A wall with no horizontal length has no normal, so nothing is drawn.
  if (l == 0) return;
  RepeatOn repeat;
  const ShapeVertex v{GR_3D_Draw_Colour()};
  // The normal is horizontal, at right angles to the wall on its right: from (0,0) to (10,0) it is
  // (0,-1,0).
  const double nx = dy / l, ny = -dx / l;
  GR_3D_Primitive_Begin(6, tex);
  v(x1, y1, z1, nx, ny, 0, 0, 0);
  v(x2, y2, z1, nx, ny, 0, hr, 0);
  v(x2, y2, z2, nx, ny, 0, hr, vr);
  v(x1, y1, z2, nx, ny, 0, 0, vr);
  GR_3D_Primitive_End();
}

void GR_3D_Draw_Floor(double x1, double y1, double z1, double x2, double y2, double z2, int tex, double hr, double vr) {
  RepeatOn repeat;
  const ShapeVertex v{GR_3D_Draw_Colour()};
  GR_3D_Primitive_Begin(6, tex);
  // z1 belongs to the x1 edge and z2 to the x2 edge, so the floor slopes along x; the normal is +z
  // whatever the slope.
  v(x1, y1, z1, 0, 0, 1, 0, 0);
  v(x1, y2, z1, 0, 0, 1, 0, vr);
  v(x2, y2, z2, 0, 0, 1, hr, vr);
  v(x2, y1, z2, 0, 0, 1, hr, 0);
  GR_3D_Primitive_End();
}

// --- the camera -----------------------------------------------------------------------------------

namespace {
void LookAt(const double from[3], const double to[3], const double up[3]) {
  const float eye[3] = {float(from[0]), float(from[1]), float(from[2])};
  const float at[3] = {float(to[0]), float(to[1]), float(to[2])};
  const float u[3] = {float(up[0]), float(up[1]), float(up[2])};
  // This builds the view matrix only. The device is not checked here, so callers must check it
  // first.
  Dev()->SetTransform(TransformKind::View, gfx::MatrixLookAtLH(eye, at, u));
}
}  // namespace

void GR_3D_Set_Projection(const double from[3], const double to[3], const double up[3]) {
  if (!Dev()) return;
  LookAt(from, to, up);
}

void GR_3D_Set_Projection_Ext(const double from[3], const double to[3], const double up[3], double angle,
                              double aspect, double znear, double zfar) {
  if (!Dev()) return;
  LookAt(from, to, up);
  // With equal near and far planes the old projection matrix stays as it was; only the view is
  // set.
  if (znear == zfar) return;
  Dev()->SetTransform(TransformKind::Projection, gfx::MatrixPerspectiveFovLH(float(Radians(angle)), float(aspect),
                                                                             float(znear), float(zfar)));
}

void GR_3D_Set_Projection_Ortho(double x, double y, double w, double h, double angle) {
  GR_D3D_Set_View_As(x, y, w, h, angle, false);
}

void GR_3D_Set_Projection_Perspective(double x, double y, double w, double h, double angle) {
  GR_D3D_Set_View_As(x, y, w, h, angle, true);
}

// --- the world transformation ---------------------------------------------------------------------

Matrix GR_3D_World() { return Dev() ? Dev()->GetTransform(TransformKind::World) : Matrix::Identity(); }

void GR_3D_Transform_Set(const Matrix& m) { SetWorld(m); }

void GR_3D_Transform_Add(const Matrix& m) {
  if (Dev()) SetWorld(gfx::MatrixMultiply(GR_3D_World(), m));
}

// The rotation is by minus the angle, turned from degrees into radians.
Matrix GR_3D_Rotation_X(double angle) { return gfx::MatrixRotationX(float(-Radians(angle))); }
Matrix GR_3D_Rotation_Y(double angle) { return gfx::MatrixRotationY(float(-Radians(angle))); }
Matrix GR_3D_Rotation_Z(double angle) { return gfx::MatrixRotationZ(float(-Radians(angle))); }
Matrix GR_3D_Rotation_Axis(double x, double y, double z, double angle) {
  return gfx::MatrixRotationAxis(float(x), float(y), float(z), float(-Radians(angle)));
}

void GR_3D_Stack_Clear() { g_stack_n = 0; }
bool GR_3D_Stack_Empty() { return g_stack_n == 0; }
int GR_3D_Stack_Size() { return g_stack_n; }

bool GR_3D_Stack_Push() {
  if (g_stack_n >= kTransformStackSize) return false;
  // Without a device the value pushed is the identity matrix.
  g_stack[g_stack_n++] = GR_3D_World();
  return true;
}

bool GR_3D_Stack_Pop() {
  if (g_stack_n == 0) return false;
  // Pop makes the top the world matrix and removes it; Top (below) sets the world the same way but
  // keeps the entry; Discard removes the entry without touching the world.
  SetWorld(g_stack[--g_stack_n]);
  return true;
}

bool GR_3D_Stack_Top() {
  if (g_stack_n == 0) return false;
  SetWorld(g_stack[g_stack_n - 1]);
  return true;
}

bool GR_3D_Stack_Discard() {
  if (g_stack_n == 0) return false;
  --g_stack_n;
  return true;
}

// --- lights ---------------------------------------------------------------------------------------------

namespace {
platform::ColorValue Diffuse(int64_t col) {
  const uint64_t c = uint64_t(col);
  // Red is taken from the low byte, as 0x00BBGGRR requires; the alpha is 0.
  return {float(c & 0xFF) / 255.f, float((c >> 8) & 0xFF) / 255.f, float((c >> 16) & 0xFF) / 255.f, 0.f};
}
}  // namespace

void GR_3D_Light_Define_Ambient(int64_t col) {
  if (!Dev()) return;
  platform::Material m;
  // Every ambient call also replaces the material with a white one that emits nothing.
  m.diffuse = m.ambient = m.specular = {1, 1, 1, 1};
  m.emissive = {0, 0, 0, 0};
  m.power = 1;
  Dev()->SetMaterial(m);
  const uint64_t c = uint64_t(col);
  // The bytes are swapped from 0x00BBGGRR to 0x00RRGGBB: red 0x0000FF becomes 0xFF0000.
  Dev()->SetAmbient(uint32_t((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF)));
}

void GR_3D_Light_Define_Direction(int ind, double dx, double dy, double dz, int64_t col) {
  if (!Dev()) return;
  platform::Light l;
  l.type = platform::Light::Directional;
  l.diffuse = Diffuse(col);
  l.direction[0] = float(dx);
  l.direction[1] = float(dy);
  l.direction[2] = float(dz);
  Dev()->SetLight(ind, l);
}

void GR_3D_Light_Define_Point(int ind, double x, double y, double z, double range, int64_t col) {
  if (!Dev()) return;
  platform::Light l;
  l.type = platform::Light::Point;
  l.diffuse = Diffuse(col);
  l.position[0] = float(x);
  l.position[1] = float(y);
  l.position[2] = float(z);
  l.direction[0] = l.direction[1] = l.direction[2] = 0;
  l.range = float(range);
  l.attenuation0 = 1;
  // At a distance of range the linear term adds 4, so attenuation0 + attenuation1 * range = 5. A
  // range of zero or less leaves the linear term at 0.
  l.attenuation1 = range > 0 ? float(4 / range) : 0.f;
  l.attenuation2 = 0;
  Dev()->SetLight(ind, l);
}

void GR_3D_Light_Enable(int ind, bool on) {
  if (Dev()) Dev()->EnableLight(ind, on);
}

void GR_3D_Reset_State() {
  // Only module state is reset; device state such as hidden-surface removal is left as it is.
  GR_3D_Mode() = false;
  GR_3D_Perspective() = false;
  g_prim.kind = 0;
  g_prim.tex = -1;
  g_prim.count = 0;
  g_stack_n = 0;
  g_recording = nullptr;
}

}  // namespace zr
