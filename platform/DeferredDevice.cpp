/*
 * Implements DeferredDevice. Until the real device exists, each setter records its value in an
 * optional field or array, getters answer from those, and clears are kept as a list of viewport,
 * kind and value. Make builds the real device through the factory when a call first needs it
 * (through Real), replays the clears and then the kept states, and from then on every call is
 * forwarded. When the factory fails, gave_up_ is set and failed_ is told once; later calls that
 * need the device then do nothing or answer false or 0.
 */
#include "DeferredDevice.h"

#include <utility>

namespace zr::platform {

namespace {

// True when inner lies wholly within outer, edges included.
bool Contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

DeferredDevice::DeferredDevice(int back_w, int back_h, Factory make, RenderDevice** active,
                               std::function<void(const std::string&)> failed)
    : back_w_(back_w), back_h_(back_h), make_(std::move(make)), active_(active), failed_(std::move(failed)) {
  // Transforms never set read back as identity; transform_set_ decides which are handed on.
  transforms_.fill(Matrix::Identity());
}

// Const so that const queries can make the device through Real; real_ and gave_up_ are mutable for
// this.
bool DeferredDevice::Make() const {
  if (real_) return true;
  // The factory is tried once: after a failure it is never called again.
  if (gave_up_) return false;
  std::string error;
  std::unique_ptr<RenderDevice> dev = make_ ? make_(back_w_, back_h_, &error) : nullptr;
  if (!dev) {
    gave_up_ = true;
    if (failed_) failed_(error);
    return false;
  }
  // The contents first: clears ignore every render state.
  for (const KeptClear& c : clears_) {
    dev->SetViewport(c.viewport);
    dev->Clear(c.target, c.argb, c.depth, c.z);
  }
  // Only states that were set are handed on; the rest keep the real device's own defaults.
  if (synchronised_) dev->SetSynchronised(*synchronised_);
  if (shown_) dev->SetShownArea(shown_->first, shown_->second);
  if (viewport_set_) dev->SetViewport(viewport_);
  for (int k = 0; k < 3; ++k)
    if (transform_set_[k]) dev->SetTransform(TransformKind(k), transforms_[k]);
  if (zenable_) dev->SetZEnable(*zenable_);
  if (zwrite_) dev->SetZWriteEnable(*zwrite_);
  if (alpha_test_) dev->SetAlphaTest(alpha_test_->first, alpha_test_->second);
  if (blend_on_) dev->SetAlphaBlendEnable(*blend_on_);
  if (blend_) dev->SetBlendFactors(blend_->first, blend_->second);
  if (lighting_) dev->SetLighting(*lighting_);
  if (gouraud_) dev->SetGouraud(*gouraud_);
  if (cull_ccw_) dev->SetCullCounterClockwise(*cull_ccw_);
  if (fog_) dev->SetFog(*fog_);
  if (ambient_) dev->SetAmbient(*ambient_);
  if (material_) dev->SetMaterial(*material_);
  // Each light's parameters are set before its enable, as in each slot below kKeptLights.
  for (int i = 0; i < kKeptLights; ++i) {
    if (lights_[i]) dev->SetLight(i, *lights_[i]);
    if (light_on_[i]) dev->EnableLight(i, *light_on_[i]);
  }
  if (linear_) dev->SetLinearFilter(*linear_);
  if (modulate_) dev->SetTextureModulate(*modulate_);
  if (wrap_) dev->SetTextureWrap(*wrap_);
  // real_ is set only after the replay, so the calls above go straight to dev rather than back
  // through this device.
  real_ = std::move(dev);
  // From here an owner holding *active calls the real device directly.
  if (active_) *active_ = real_.get();
  return true;
}

// --- the frame ---------------------------------------------------------------------------

void DeferredDevice::BeginScene() {
  if (real_) real_->BeginScene();
}

void DeferredDevice::EndScene() {
  if (real_) real_->EndScene();
}

bool DeferredDevice::Present(const Rect& src, const Rect& dst, int cw, int ch, uint32_t margin, bool smooth) {
  // Nothing drawn yet: there is no picture to show, and nobody to show it to.
  return real_ ? real_->Present(src, dst, cw, ch, margin, smooth) : true;
}

void DeferredDevice::SetSynchronised(bool on) {
  if (real_) return real_->SetSynchronised(on);
  synchronised_ = on;
}

// Before the real device exists only the sizes change and the kept clears are dropped; kept states
// stay and are handed on later.
bool DeferredDevice::Reset(int back_width, int back_height) {
  if (real_) return real_->Reset(back_width, back_height);
  if (gave_up_) return false;
  // A new back buffer: what was cleared into the old one is gone.
  back_w_ = back_width;
  back_h_ = back_height;
  clears_.clear();
  return true;
}

void DeferredDevice::SetShownArea(int w, int h) {
  if (real_) return real_->SetShownArea(w, h);
  shown_ = std::make_pair(w, h);
}

// --- clearing, viewport, transforms ------------------------------------------------------

void DeferredDevice::Clear(bool target, uint32_t argb, bool depth, float z) {
  // After a failed make, a clear is dropped.
  if (real_ || gave_up_) {
    if (real_) real_->Clear(target, argb, depth, z);
    return;
  }
  // A clear of neither target nor depth changes nothing and is not kept.
  if (!target && !depth) return;
  // A clear hides every earlier one it covers in area and in kind.
  std::erase_if(clears_, [&](const KeptClear& c) {
    return Contains(viewport_, c.viewport) && (target || !c.target) && (depth || !c.depth);
  });
  // When pruning still leaves kMaxKeptClears, the real device is made, the kept clears are
  // replayed, and this clear goes straight to it. If the device cannot be made, the clear is lost.
  if (clears_.size() >= kMaxKeptClears) {
    if (Make()) real_->Clear(target, argb, depth, z);
    return;
  }
  // Kept in call order, which is the order Make replays them.
  clears_.push_back({viewport_, target, depth, argb, z});
}

void DeferredDevice::SetViewport(const Rect& r) {
  if (real_) return real_->SetViewport(r);
  viewport_ = r;
  viewport_set_ = true;
}

// Answers from the kept viewport until the real device exists, without making it.
Rect DeferredDevice::GetViewport() const { return real_ ? real_->GetViewport() : viewport_; }

void DeferredDevice::SetTransform(TransformKind kind, const Matrix& m) {
  if (real_) return real_->SetTransform(kind, m);
  transforms_[int(kind)] = m;
  transform_set_[int(kind)] = true;
}

const Matrix& DeferredDevice::GetTransform(TransformKind kind) const {
  return real_ ? real_->GetTransform(kind) : transforms_[int(kind)];
}

// --- render states ------------------------------------------------------------------------

#define ZR_KEEP_OR_FORWARD(call, keep) \
  do {                                 \
    if (real_) return real_->call;     \
    keep;                              \
  } while (0)

// Each setter forwards when the real device exists and otherwise keeps its value; a later value
// replaces an earlier one, so only the last is handed on.
void DeferredDevice::SetZEnable(bool on) { ZR_KEEP_OR_FORWARD(SetZEnable(on), zenable_ = on); }
void DeferredDevice::SetZWriteEnable(bool on) { ZR_KEEP_OR_FORWARD(SetZWriteEnable(on), zwrite_ = on); }
void DeferredDevice::SetAlphaTest(bool on, uint8_t ref) {
  ZR_KEEP_OR_FORWARD(SetAlphaTest(on, ref), alpha_test_ = std::make_pair(on, ref));
}
void DeferredDevice::SetAlphaBlendEnable(bool on) { ZR_KEEP_OR_FORWARD(SetAlphaBlendEnable(on), blend_on_ = on); }
void DeferredDevice::SetBlendFactors(Blend src, Blend dest) {
  ZR_KEEP_OR_FORWARD(SetBlendFactors(src, dest), blend_ = std::make_pair(src, dest));
}
void DeferredDevice::SetLighting(bool on) { ZR_KEEP_OR_FORWARD(SetLighting(on), lighting_ = on); }
void DeferredDevice::SetGouraud(bool on) { ZR_KEEP_OR_FORWARD(SetGouraud(on), gouraud_ = on); }
void DeferredDevice::SetCullCounterClockwise(bool on) {
  ZR_KEEP_OR_FORWARD(SetCullCounterClockwise(on), cull_ccw_ = on);
}
void DeferredDevice::SetFog(const FogState& fog) { ZR_KEEP_OR_FORWARD(SetFog(fog), fog_ = fog); }
void DeferredDevice::SetAmbient(uint32_t rgb) { ZR_KEEP_OR_FORWARD(SetAmbient(rgb), ambient_ = rgb); }
void DeferredDevice::SetMaterial(const Material& m) { ZR_KEEP_OR_FORWARD(SetMaterial(m), material_ = m); }
void DeferredDevice::SetLinearFilter(bool on) { ZR_KEEP_OR_FORWARD(SetLinearFilter(on), linear_ = on); }
void DeferredDevice::SetTextureModulate(bool on) { ZR_KEEP_OR_FORWARD(SetTextureModulate(on), modulate_ = on); }
void DeferredDevice::SetTextureWrap(bool on) { ZR_KEEP_OR_FORWARD(SetTextureWrap(on), wrap_ = on); }

#undef ZR_KEEP_OR_FORWARD

void DeferredDevice::SetLight(int index, const Light& l) {
  // A light index outside the kept range cannot be kept, so it makes the real device at once and
  // is forwarded.
  if (!real_ && index >= 0 && index < kKeptLights) {
    lights_[index] = l;
    return;
  }
  if (RenderDevice* d = Real()) d->SetLight(index, l);
}

void DeferredDevice::EnableLight(int index, bool on) {
  if (!real_ && index >= 0 && index < kKeptLights) {
    light_on_[index] = on;
    return;
  }
  if (RenderDevice* d = Real()) d->EnableLight(index, on);
}

// --- what needs the real device -------------------------------------------------------------

bool DeferredDevice::TextureSize(int& w, int& h) const {
  // Queries, creations, read-backs and copies make the real device when needed. Updates, releases
  // and buffer draws only forward, since their handles can only come from a real device.
  RenderDevice* d = Real();
  return d && d->TextureSize(w, h);
}

TextureHandle DeferredDevice::CreateTexture(int w, int h, bool render_target) {
  RenderDevice* d = Real();
  return d ? d->CreateTexture(w, h, render_target) : 0;
}

bool DeferredDevice::UpdateTexture(TextureHandle t, int x, int y, int w, int h, const uint8_t* pixels, int stride) {
  return real_ && real_->UpdateTexture(t, x, y, w, h, pixels, stride);
}

void DeferredDevice::ReleaseTexture(TextureHandle t) {
  if (real_) real_->ReleaseTexture(t);
}

void DeferredDevice::SetTexture(TextureHandle t) {
  // No texture can exist before the real device does.
  if (real_) real_->SetTexture(t);
}

DepthHandle DeferredDevice::CreateDepthBuffer(int w, int h) {
  RenderDevice* d = Real();
  return d ? d->CreateDepthBuffer(w, h) : 0;
}

void DeferredDevice::ReleaseDepthBuffer(DepthHandle d) {
  if (real_) real_->ReleaseDepthBuffer(d);
}

bool DeferredDevice::SetRenderTarget(TextureHandle t, DepthHandle d) {
  if (real_) return real_->SetRenderTarget(t, d);
  // Back to the back buffer, where everything already goes.
  return t == 0 && !gave_up_;
}

bool DeferredDevice::ReadPixels(TextureHandle t, const Rect& r, uint8_t* out) {
  RenderDevice* d = Real();
  return d && d->ReadPixels(t, r, out);
}

bool DeferredDevice::CopyRect(TextureHandle dest, int x, int y, TextureHandle src, const Rect& r) {
  RenderDevice* d = Real();
  return d && d->CopyRect(dest, x, y, src, r);
}

void DeferredDevice::DrawPrimitiveUP(Primitive kind, int count, const void* vertices, VertexFormat format) {
  // A draw of no primitives before the device exists is ignored rather than making it; any other
  // draw makes it.
  if (!real_ && count <= 0) return;
  if (RenderDevice* d = Real()) d->DrawPrimitiveUP(kind, count, vertices, format);
}

BufferHandle DeferredDevice::CreateVertexBuffer(const VertexNormalTex* vertices, int count) {
  RenderDevice* d = Real();
  return d ? d->CreateVertexBuffer(vertices, count) : 0;
}

void DeferredDevice::ReleaseVertexBuffer(BufferHandle b) {
  if (real_) real_->ReleaseVertexBuffer(b);
}

bool DeferredDevice::UpdateVertexBuffer(BufferHandle b, const VertexNormalTex* vertices, int count) {
  return real_ && real_->UpdateVertexBuffer(b, vertices, count);
}

// 0 when no real device can be made.
int DeferredDevice::MaxPrimitiveCount() const {
  RenderDevice* d = Real();
  return d ? d->MaxPrimitiveCount() : 0;
}

// 0 before the real device exists, without making it.
int DeferredDevice::LastError() const { return real_ ? real_->LastError() : 0; }

void DeferredDevice::DrawVertexBuffer(BufferHandle b, Primitive kind, int count) {
  if (real_) real_->DrawVertexBuffer(b, kind, count);
}

// Nothing is queued before the real device exists, so there is nothing to flush.
void DeferredDevice::Flush() {
  if (real_) real_->Flush();
}

}  // namespace zr::platform
