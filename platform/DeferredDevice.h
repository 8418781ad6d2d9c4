// A rendering device that makes the real one only when a picture is needed.
//
// Without a display nobody sees the back buffer: only a read-back, a texture,
// a draw or a render target makes its contents matter. Until one of those
// comes, this device keeps the states, the transforms, the viewport and the
// clears it is given, and answers from them; the first operation that needs
// pixels makes the real device through the factory, hands it everything kept
// (so the real device ends in exactly the state it would have had from the
// start) and from then on forwards every call. A run that never draws, such
// as a headless game doing only script work, never loads a renderer.
//
// Once made, the real device is also written to `*active` (when given), so
// an owner that calls through that pointer skips this one.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderDevice.h"

namespace zr::platform {

class DeferredDevice final : public RenderDevice {
 public:
  // The factory returns null (and may say why in its message) when no real
  // device can be made; `failed` is then called once with that message and
  // this device goes on as one that draws nothing and reads nothing.
  using Factory = std::function<std::unique_ptr<RenderDevice>(int back_w, int back_h, std::string* error)>;
  DeferredDevice(int back_w, int back_h, Factory make, RenderDevice** active = nullptr,
                 std::function<void(const std::string&)> failed = {});

  bool Made() const { return real_ != nullptr; }

  int BackBufferWidth() const override { return real_ ? real_->BackBufferWidth() : back_w_; }
  int BackBufferHeight() const override { return real_ ? real_->BackBufferHeight() : back_h_; }
  void BeginScene() override;
  void EndScene() override;
  bool Present(const Rect& src, const Rect& dst, int cw, int ch, uint32_t margin, bool smooth) override;
  bool PresentToWindow(SDL_Window* window, TextureHandle t, const Rect& src) override {
    return real_ && real_->PresentToWindow(window, t, src);
  }
  void SetSynchronised(bool on) override;
  bool Reset(int back_width, int back_height) override;
  void SetShownArea(int w, int h) override;

  void Clear(bool target, uint32_t argb, bool depth, float z) override;
  void SetViewport(const Rect& r) override;
  Rect GetViewport() const override;
  void SetTransform(TransformKind kind, const Matrix& m) override;
  const Matrix& GetTransform(TransformKind kind) const override;

  void SetZEnable(bool on) override;
  void SetZWriteEnable(bool on) override;
  void SetAlphaTest(bool on, uint8_t ref) override;
  void SetAlphaBlendEnable(bool on) override;
  void SetBlendFactors(Blend src, Blend dest) override;
  void SetLighting(bool on) override;
  void SetGouraud(bool on) override;
  void SetCullCounterClockwise(bool on) override;
  void SetFog(const FogState& fog) override;
  void SetAmbient(uint32_t rgb) override;
  void SetMaterial(const Material& m) override;
  void SetLight(int index, const Light& l) override;
  void EnableLight(int index, bool on) override;
  void SetLinearFilter(bool on) override;
  void SetTextureModulate(bool on) override;
  void SetTextureWrap(bool on) override;

  bool TextureSize(int& w, int& h) const override;
  TextureHandle CreateTexture(int w, int h, bool render_target) override;
  bool UpdateTexture(TextureHandle t, int x, int y, int w, int h, const uint8_t* pixels, int stride) override;
  void ReleaseTexture(TextureHandle t) override;
  void SetTexture(TextureHandle t) override;
  DepthHandle CreateDepthBuffer(int w, int h) override;
  void ReleaseDepthBuffer(DepthHandle d) override;
  bool SetRenderTarget(TextureHandle t, DepthHandle d) override;
  bool ReadPixels(TextureHandle t, const Rect& r, uint8_t* out) override;
  bool CopyRect(TextureHandle dest, int x, int y, TextureHandle src, const Rect& r) override;

  void DrawPrimitiveUP(Primitive kind, int count, const void* vertices, VertexFormat format) override;
  BufferHandle CreateVertexBuffer(const VertexNormalTex* vertices, int count) override;
  void ReleaseVertexBuffer(BufferHandle b) override;
  bool UpdateVertexBuffer(BufferHandle b, const VertexNormalTex* vertices, int count) override;
  void DrawVertexBuffer(BufferHandle b, Primitive kind, int count) override;
  int MaxPrimitiveCount() const override;
  int LastError() const override;
  void Flush() override;

  // Clears kept before the real device exists; past this many that no later
  // clear covers, the real device is made rather than keeping more.
  static constexpr size_t kMaxKeptClears = 32;
  static constexpr int kKeptLights = 8;

 private:
  struct KeptClear {
    Rect viewport;
    bool target, depth;
    uint32_t argb;
    float z;
  };
  // Makes the real device when it does not exist; false when it cannot be
  // made (then every later call is dropped).
  bool Make() const;
  RenderDevice* Real() const { return Make() ? real_.get() : nullptr; }

  int back_w_, back_h_;
  Factory make_;
  RenderDevice** active_;
  std::function<void(const std::string&)> failed_;
  mutable std::unique_ptr<RenderDevice> real_;
  mutable bool gave_up_ = false;

  // What the real device is handed when it is made.
  std::optional<bool> synchronised_;
  std::optional<std::pair<int, int>> shown_;
  Rect viewport_{};
  bool viewport_set_ = false;
  std::array<Matrix, 3> transforms_;
  std::array<bool, 3> transform_set_{};
  std::vector<KeptClear> clears_;
  std::optional<bool> zenable_, zwrite_, blend_on_, lighting_, gouraud_, cull_ccw_, linear_, modulate_, wrap_;
  std::optional<std::pair<bool, uint8_t>> alpha_test_;
  std::optional<std::pair<Blend, Blend>> blend_;
  std::optional<FogState> fog_;
  std::optional<uint32_t> ambient_;
  std::optional<Material> material_;
  std::array<std::optional<Light>, kKeptLights> lights_;
  std::array<std::optional<bool>, kKeptLights> light_on_;
};

}  // namespace zr::platform
