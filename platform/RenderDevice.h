// The rendering device: what the graphics subsystem asks of a renderer.
//
// The operations follow the fixed-function model the games were written for:
// pixel centres on integer coordinates, row 0 at the top of every target,
// row-vector matrices (p * World * View * Projection), a depth range of 0..1,
// textures enlarged to powers of two, one blend-factor pair for colour and
// alpha, and a back buffer without destination alpha. Drawing goes into the
// back buffer (or a texture made as a render target); Present copies a
// rectangle of the back buffer into the window, scaled.
//
// A device may batch consecutive draws; any state change, read-back, target
// switch, clear or present first sends what is pending, so the picture is the
// one drawing each primitive at once would give.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace zr::platform {

enum class Primitive : uint8_t { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

// Blend factors, numbered as the scripts number them (bm_zero = 1 ...).
enum class Blend : uint8_t {
  Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha,
  DestAlpha, InvDestAlpha, DestColor, InvDestColor, SrcAlphaSat
};

enum class TransformKind : uint8_t { World, View, Projection };

// Colours are 0xAARRGGBB.
struct VertexColor {
  float x, y, z;
  uint32_t color;
};
struct VertexTex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
// 36 bytes: position, normal, colour, texture coordinates.
struct VertexNormalTex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
enum class VertexFormat : uint8_t { Color, ColorTex, NormalColorTex };

// Row-vector 4x4 matrix: m[row][col], a point p maps to p * M.
struct Matrix {
  float m[4][4];
  static Matrix Identity() { return Matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
};

struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
};

// With lighting on, a vertex's colour is
//   emissive + ambient * (the ambient light + the sum of each light's ambient * att)
//            + vertex colour * the sum of each light's diffuse * max(N . L, 0) * att
// limited to 0..1, its alpha the vertex's own. L points from the vertex to the
// light (minus the direction of a directional light); att is 1 for a
// directional light and 1 / (a0 + a1 d + a2 d^2) for a point light at
// distance d, which gives nothing beyond its range. At most eight lights
// (the lowest enabled indices) count.
struct Material {
  ColorValue diffuse{1, 1, 1, 1}, ambient{1, 1, 1, 1}, specular{0, 0, 0, 0}, emissive{0, 0, 0, 0};
  float power = 0;
};

struct Light {
  enum Type : uint8_t { Point = 1, Directional = 3 } type = Directional;
  ColorValue diffuse, ambient;
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};
  float range = 0;
  float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Fog as the device applies it: linear, by the eye-space depth of each pixel.
struct FogState {
  bool enable = false;
  uint32_t color = 0xFF000000;  // 0xAARRGGBB
  float start = 0, end = 1;
};

// Handles of device objects; 0 is none.
using TextureHandle = uint32_t;
using DepthHandle = uint32_t;
using BufferHandle = uint32_t;

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;

  // --- the back buffer and the frame -----------------------------------------
  virtual int BackBufferWidth() const = 0;
  virtual int BackBufferHeight() const = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  // Copies `src` of the back buffer into `dst` of the window, scaled (linear
  // filtering when `smooth`, else the nearest pixel), after filling the rest
  // of the window with `margin` (0x00RRGGBB). `dst` and the window's size
  // (cw, ch) are in real pixels. False when the device was lost.
  virtual bool Present(const Rect& src, const Rect& dst, int cw, int ch, uint32_t margin, bool smooth) = 0;
  // Copies `src` of render-target texture `t` over the whole client area of
  // another window of the display (one made OpenGL capable with the device's
  // pixel format) and shows it there; the device goes on drawing for its own
  // window, whose picture and back buffer are left as they were. False when
  // the device cannot (no real display, a texture that is no render target).
  virtual bool PresentToWindow(SDL_Window* window, TextureHandle t, const Rect& src) { return false; }
  // Swap interval for presenting: wait for the vertical blank or not.
  virtual void SetSynchronised(bool on) = 0;
  // Recreates the back buffer for a new size (the display mode changed).
  virtual bool Reset(int back_width, int back_height) = 0;

  // --- clearing and the viewport -----------------------------------------------
  // Clears the current viewport of the current target.
  virtual void Clear(bool target, uint32_t argb, bool depth, float z) = 0;
  // The part of the back buffer, from its top-left corner, that is ever
  // presented or read back (the whole of it until set). A clear of a
  // viewport that covers all of it may clear the rest too, which nobody sees.
  virtual void SetShownArea(int w, int h) = 0;
  virtual void SetViewport(const Rect& r) = 0;
  virtual Rect GetViewport() const = 0;
  virtual void SetTransform(TransformKind kind, const Matrix& m) = 0;
  virtual const Matrix& GetTransform(TransformKind kind) const = 0;

  // --- render states --------------------------------------------------------------
  virtual void SetZEnable(bool on) = 0;       // depth test less-or-equal
  virtual void SetZWriteEnable(bool on) = 0;
  virtual void SetAlphaTest(bool on, uint8_t ref) = 0;  // passes when alpha > ref
  virtual void SetAlphaBlendEnable(bool on) = 0;
  virtual void SetBlendFactors(Blend src, Blend dest) = 0;
  virtual void SetLighting(bool on) = 0;
  virtual void SetGouraud(bool on) = 0;       // off: flat shading from the first vertex
  virtual void SetCullCounterClockwise(bool on) = 0;
  virtual void SetFog(const FogState& fog) = 0;
  virtual void SetAmbient(uint32_t rgb) = 0;  // 0x00RRGGBB
  virtual void SetMaterial(const Material& m) = 0;
  virtual void SetLight(int index, const Light& l) = 0;
  virtual void EnableLight(int index, bool on) = 0;
  // Stage 0: filter, combination with the diffuse colour, addressing.
  virtual void SetLinearFilter(bool on) = 0;
  virtual void SetTextureModulate(bool on) = 0;  // off: texture colour and alpha alone
  virtual void SetTextureWrap(bool on) = 0;      // off: clamp

  // --- textures and targets ----------------------------------------------------------
  // The size the device makes for a requested size (never smaller); false
  // when it cannot make a texture that large.
  virtual bool TextureSize(int& w, int& h) const = 0;
  // A texture of the size TextureSize gives, every texel transparent black.
  virtual TextureHandle CreateTexture(int w, int h, bool render_target) = 0;
  // Writes rows of 32-bit pixels (blue, green, red, alpha bytes) into the
  // rectangle at (x, y); `stride` in bytes.
  virtual bool UpdateTexture(TextureHandle t, int x, int y, int w, int h, const uint8_t* pixels, int stride) = 0;
  virtual void ReleaseTexture(TextureHandle t) = 0;
  virtual void SetTexture(TextureHandle t) = 0;  // 0: no texture
  virtual DepthHandle CreateDepthBuffer(int w, int h) = 0;
  virtual void ReleaseDepthBuffer(DepthHandle d) = 0;
  // Draws into texture `t` (made as a render target) with depth buffer `d`;
  // t = 0 goes back to the back buffer and its own depth buffer.
  virtual bool SetRenderTarget(TextureHandle t, DepthHandle d) = 0;
  // Reads a rectangle of texture `t` (0: the back buffer) as rows of 32-bit
  // pixels, top row first. The back buffer reads with alpha 255.
  virtual bool ReadPixels(TextureHandle t, const Rect& r, uint8_t* out) = 0;
  // Copies texels between render-target textures without blending.
  virtual bool CopyRect(TextureHandle dest, int x, int y, TextureHandle src, const Rect& r) = 0;

  // --- drawing -------------------------------------------------------------------
  // Draws `count` primitives of `kind` from the vertex array (the format tells
  // the vertex size).
  virtual void DrawPrimitiveUP(Primitive kind, int count, const void* vertices, VertexFormat format) = 0;
  // Vertex buffers kept by the device (model meshes): made once from
  // vertices, drawn with the texture and states in force at each draw.
  // 0 when the device cannot make one (LastError says why).
  virtual BufferHandle CreateVertexBuffer(const VertexNormalTex* vertices, int count) = 0;
  // Rewrites the first `count` vertices of a buffer (at most its size) in
  // place; false for an unknown buffer or a count beyond it.
  virtual bool UpdateVertexBuffer(BufferHandle b, const VertexNormalTex* vertices, int count) = 0;
  virtual void ReleaseVertexBuffer(BufferHandle b) = 0;
  virtual void DrawVertexBuffer(BufferHandle b, Primitive kind, int count) = 0;
  // The most primitives one draw may ask for.
  virtual int MaxPrimitiveCount() const = 0;
  // The renderer's code of the last failed creation (0: none known).
  virtual int LastError() const = 0;
  // Sends everything pending to the renderer.
  virtual void Flush() = 0;
};

// Vertices needed for `count` primitives of `kind`.
inline int VertexCount(Primitive kind, int count) {
  switch (kind) {
    case Primitive::PointList: return count;
    case Primitive::LineList: return count * 2;
    case Primitive::LineStrip: return count + 1;
    case Primitive::TriangleList: return count * 3;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan: return count + 2;
  }
  return 0;
}

// Primitives that `vertices` vertices of `kind` make (VertexCount turned round).
inline int PrimitiveCount(Primitive kind, int vertices) {
  switch (kind) {
    case Primitive::PointList: return vertices;
    case Primitive::LineList: return vertices / 2;
    case Primitive::LineStrip: return vertices - 1;
    case Primitive::TriangleList: return vertices / 3;
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan: return vertices - 2;
  }
  return 0;
}

inline int VertexSize(VertexFormat f) {
  return f == VertexFormat::Color ? 16 : f == VertexFormat::ColorTex ? 24 : 36;
}

}  // namespace zr::platform
