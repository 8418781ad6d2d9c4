// A rendering device that draws nothing and records what it is asked to do:
// for tests that check exact vertex lists and state changes.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "RenderDevice.h"

namespace zr::platform {

// Stores every draw, clear and present it is asked for in public fields, and keeps each state
// setter's last value where tests can read it; textures and buffers live in memory maps.
class RecordingDevice final : public RenderDevice {
 public:
  // One per DrawPrimitiveUP or DrawVertexBuffer call.
  struct Draw {
    Primitive kind;
    int count;
    VertexFormat format;
    TextureHandle texture;
    bool wrap, modulate;
    Blend src, dst;
    std::vector<VertexNormalTex> vertices;  // every format widened
    Matrix world;                            // the world transformation in force
    BufferHandle buffer = 0;                 // the vertex buffer drawn, 0 for vertices from memory
  };
  struct ClearCall {
    bool target;
    uint32_t color;
    bool depth;
    // The viewport in force when the clear was asked for.
    Rect viewport;
  };

  // The back buffer defaults to 1024×768.
  explicit RecordingDevice(int back_w = 1024, int back_h = 768) : back_w_(back_w), back_h_(back_h) {}

  std::vector<Draw> draws;
  std::vector<ClearCall> clears;
  // Present calls since construction or the last Forget.
  int presents = 0;
  // The last present: where the picture went in the window, the window's size
  // in real pixels, the margin colour and the filtering.
  struct PresentCall {
    Rect dst{0, 0, 0, 0};
    int cw = 0, ch = 0;
    uint32_t margin = 0;
    bool smooth = false;
  } last_present;
  bool synchronised = false;  // presenting waits for the vertical blank
  // Drops the recorded calls only; textures, buffers, state and last_present stay.
  void Forget() {
    draws.clear();
    clears.clear();
    presents = 0;
  }

  int BackBufferWidth() const override { return back_w_; }
  int BackBufferHeight() const override { return back_h_; }
  void BeginScene() override {}
  void EndScene() override {}
  // The source rectangle is ignored.
  bool Present(const Rect&, const Rect& dst, int cw, int ch, uint32_t margin, bool smooth) override {
    ++presents;
    last_present = {dst, cw, ch, margin, smooth};
    return true;
  }
  void SetSynchronised(bool on) override { synchronised = on; }
  // Only the stored sizes change; textures and buffers are kept.
  bool Reset(int w, int h) override {
    back_w_ = w;
    back_h_ = h;
    return true;
  }
  // The depth value is ignored.
  void Clear(bool target, uint32_t argb, bool depth, float) override { clears.push_back({target, argb, depth, viewport_}); }
  void SetShownArea(int w, int h) override { shown = {0, 0, w, h}; }
  void SetViewport(const Rect& r) override { viewport_ = r; }
  Rect GetViewport() const override { return viewport_; }
  void SetTransform(TransformKind k, const Matrix& m) override { transforms_[int(k)] = m; }
  const Matrix& GetTransform(TransformKind k) const override { return transforms_[int(k)]; }
  void SetZEnable(bool on) override { zenable = on; }
  void SetZWriteEnable(bool on) override { zwrite = on; }
  // The alpha reference value is ignored.
  void SetAlphaTest(bool on, uint8_t) override { alphatest = on; }
  // Whether blending is on is not recorded; only the factors below are.
  void SetAlphaBlendEnable(bool) override {}
  void SetBlendFactors(Blend s, Blend d) override {
    src_ = s;
    dst_ = d;
  }
  void SetLighting(bool on) override { lighting = on; }
  void SetGouraud(bool on) override { gouraud = on; }
  void SetCullCounterClockwise(bool on) override { cull = on; }
  void SetFog(const FogState& f) override { fog = f; }
  void SetAmbient(uint32_t rgb) override { ambient = rgb; }
  void SetMaterial(const Material& m) override { material = m; }
  // Each index keeps the last light set for it; whether it is switched on is kept apart in
  // enabled_lights.
  void SetLight(int index, const Light& l) override { lights[index] = l; }
  void EnableLight(int index, bool on) override {
    if (on)
      enabled_lights.insert(index);
    else
      enabled_lights.erase(index);
  }
  void SetLinearFilter(bool on) override { linear = on; }
  void SetTextureModulate(bool on) override { modulate_ = on; }
  void SetTextureWrap(bool on) override { wrap_ = on; }
  bool TextureSize(int& w, int& h) const override;
  TextureHandle CreateTexture(int w, int h, bool render_target) override;
  bool UpdateTexture(TextureHandle t, int x, int y, int w, int h, const uint8_t* pixels, int stride) override;
  void ReleaseTexture(TextureHandle t) override { textures_.erase(t); }
  // An unknown or released handle binds 0, so draws then record texture 0.
  void SetTexture(TextureHandle t) override { texture_ = textures_.count(t) ? t : 0; }
  DepthHandle CreateDepthBuffer(int w, int h) override;
  void ReleaseDepthBuffer(DepthHandle d) override { depths.erase(d); }
  bool SetRenderTarget(TextureHandle t, DepthHandle d) override;
  bool ReadPixels(TextureHandle t, const Rect& r, uint8_t* out) override;
  bool CopyRect(TextureHandle dest, int x, int y, TextureHandle src, const Rect& r) override;
  void DrawPrimitiveUP(Primitive kind, int count, const void* vertices, VertexFormat format) override;
  BufferHandle CreateVertexBuffer(const VertexNormalTex* v, int count) override {
    // Counted before the failure check, so failed creations count too.
    ++buffers_made;
    if (fail_buffers) return 0;
    const BufferHandle b = next_++;
    // A negative count stores an empty buffer.
    buffers[b] = std::vector<VertexNormalTex>(v, v + (count > 0 ? count : 0));
    return b;
  }
  bool UpdateVertexBuffer(BufferHandle b, const VertexNormalTex* v, int count) override {
    auto it = buffers.find(b);
    // Overwrites the first `count` vertices; a buffer never grows.
    if (it == buffers.end() || count < 0 || size_t(count) > it->second.size()) return false;
    std::copy(v, v + count, it->second.begin());
    return true;
  }
  void ReleaseVertexBuffer(BufferHandle b) override { buffers.erase(b); }
  // An unknown buffer records nothing; otherwise the draw is recorded as from memory and then
  // marked with its buffer handle.
  void DrawVertexBuffer(BufferHandle b, Primitive kind, int count) override {
    auto it = buffers.find(b);
    if (it == buffers.end()) return;
    DrawPrimitiveUP(kind, count, it->second.data(), VertexFormat::NormalColorTex);
    draws.back().buffer = b;
  }
  int MaxPrimitiveCount() const override { return max_primitives; }
  // Nonzero only while fail_buffers is set.
  int LastError() const override { return fail_buffers ? -2005532292 : 0; }
  void Flush() override {}
  std::map<BufferHandle, std::vector<VertexNormalTex>> buffers;
  int buffers_made = 0;       // creations asked for, failed ones included
  bool fail_buffers = false;  // every vertex buffer creation fails
  // Returned by MaxPrimitiveCount; tests can lower it.
  int max_primitives = 65535;

  // Visible state for tests.
  bool zenable = false, zwrite = true, alphatest = false, lighting = false, gouraud = true, cull = false;
  bool linear = false;
  FogState fog;
  uint32_t ambient = 0;
  Material material;
  std::map<int, Light> lights;
  std::set<int> enabled_lights;
  TextureHandle target = 0;
  Rect shown{0, 0, 0, 0};  // the shown area of the back buffer
  // Width and height of each live depth buffer.
  std::map<DepthHandle, std::pair<int, int>> depths;  // sizes
  struct Tex {
    int w, h;
    bool rt;
    std::vector<uint8_t> px;
  };
  // Null for an unknown or released handle.
  const Tex* FindTexture(TextureHandle t) const {
    auto it = textures_.find(t);
    return it == textures_.end() ? nullptr : &it->second;
  }
  TextureHandle BoundTexture() const { return texture_; }
  bool Wrap() const { return wrap_; }

 private:
  int back_w_, back_h_;
  Rect viewport_{0, 0, 0, 0};
  // One matrix per TransformKind, indexed by its value; all start as identity.
  Matrix transforms_[3] = {Matrix::Identity(), Matrix::Identity(), Matrix::Identity()};
  Blend src_ = Blend::SrcAlpha, dst_ = Blend::InvSrcAlpha;
  bool modulate_ = true, wrap_ = false;
  TextureHandle texture_ = 0;
  // Shared by textures, depth buffers and vertex buffers, so no two live objects get the same
  // handle; it starts at 1 because 0 stands for none or failure.
  TextureHandle next_ = 1;
  std::map<TextureHandle, Tex> textures_;
};

}  // namespace zr::platform
