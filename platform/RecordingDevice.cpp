/*
 * Implements the texture, pixel and draw members of the recording device. Textures are held in a
 * map as plain byte arrays of 4 bytes per pixel, and one counter hands out handles for textures,
 * depth buffers and vertex buffers alike. Each draw call is stored with its vertices widened to
 * one format, together with the state in force at that moment, for tests to compare.
 */
#include "RecordingDevice.h"

#include <cstring>

namespace zr::platform {

// Sizes of 0 or less become 1, then each side is rounded up to a power of two: 300×1 gives 512×1,
// and 0×5 gives 1×8. A side over 8192 is refused.
bool RecordingDevice::TextureSize(int& w, int& h) const {
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  if (w > 8192 || h > 8192) return false;
  int pw = 1, ph = 1;
  while (pw < w) pw <<= 1;
  while (ph < h) ph <<= 1;
  w = pw;
  h = ph;
  return true;
}

TextureHandle RecordingDevice::CreateTexture(int w, int h, bool rt) {
  // Handle 0 means the size was refused; new pixels are all zero.
  if (!TextureSize(w, h)) return 0;
  const TextureHandle t = next_++;
  textures_[t] = Tex{w, h, rt, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
  return t;
}

// The rectangle must lie wholly inside the texture; `stride` is the number of bytes between rows
// of `px`.
bool RecordingDevice::UpdateTexture(TextureHandle t, int x, int y, int w, int h, const uint8_t* px, int stride) {
  auto it = textures_.find(t);
  if (it == textures_.end() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > it->second.w || y + h > it->second.h)
    return false;
  for (int r = 0; r < h; ++r)
    std::memcpy(&it->second.px[(size_t(y + r) * it->second.w + x) * 4], px + size_t(r) * stride, size_t(w) * 4);
  return true;
}

// Unlike textures, depth buffers have no upper size and are not rounded.
DepthHandle RecordingDevice::CreateDepthBuffer(int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  const DepthHandle d = next_++;
  depths[d] = {w, h};
  return d;
}

bool RecordingDevice::SetRenderTarget(TextureHandle t, DepthHandle) {
  // Handle 0 selects the back buffer; any other handle must be a texture created as a render
  // target. The depth buffer is ignored.
  if (t && (!textures_.count(t) || !textures_[t].rt)) return false;
  target = t;
  return true;
}

bool RecordingDevice::ReadPixels(TextureHandle t, const Rect& r, uint8_t* out) {
  if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0) return false;
  // Nothing is ever drawn into the back buffer, so reading it gives opaque black, each pixel 0, 0,
  // 0, 255. `out` must hold r.w × r.h × 4 bytes.
  if (t == 0) {
    if (r.x + r.w > back_w_ || r.y + r.h > back_h_) return false;
    for (size_t i = 0; i < size_t(r.w) * r.h; ++i) {
      out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = 0;
      out[i * 4 + 3] = 255;
    }
    return true;
  }
  auto it = textures_.find(t);
  if (it == textures_.end() || r.x + r.w > it->second.w || r.y + r.h > it->second.h) return false;
  for (int y = 0; y < r.h; ++y)
    std::memcpy(out + size_t(y) * r.w * 4, &it->second.px[(size_t(r.y + y) * it->second.w + r.x) * 4], size_t(r.w) * 4);
  return true;
}

bool RecordingDevice::CopyRect(TextureHandle dest, int x, int y, TextureHandle src, const Rect& r) {
  // Negative sizes give an empty buffer, and ReadPixels refuses them before writing; both bounds
  // checks apply through the two calls.
  std::vector<uint8_t> px(size_t(r.w > 0 ? r.w : 0) * (r.h > 0 ? r.h : 0) * 4);
  if (!ReadPixels(src, r, px.data())) return false;
  return UpdateTexture(dest, x, y, r.w, r.h, px.data(), r.w * 4);
}

void RecordingDevice::DrawPrimitiveUP(Primitive kind, int count, const void* vertices, VertexFormat format) {
  // The texture, blending and world transformation are captured at call time, so later state
  // changes do not alter this record.
  Draw d{kind, count, format, texture_, wrap_, modulate_, src_, dst_, {}, transforms_[int(TransformKind::World)], 0};
  const int n = VertexCount(kind, count);
  const auto* p = static_cast<const uint8_t*>(vertices);
  for (int i = 0; i < n; ++i) {
    // Zero-initialised, so fields a narrower format lacks stay 0.
    VertexNormalTex v{};
    const uint8_t* q = p + size_t(i) * VertexSize(format);
    if (format == VertexFormat::Color) {
      VertexColor c;
      // Copied byte-wise, so vertex data need not be aligned.
      std::memcpy(&c, q, sizeof c);
      v.x = c.x; v.y = c.y; v.z = c.z; v.color = c.color;
    } else if (format == VertexFormat::ColorTex) {
      VertexTex c;
      std::memcpy(&c, q, sizeof c);
      v.x = c.x; v.y = c.y; v.z = c.z; v.color = c.color; v.u = c.u; v.v = c.v;
    } else {
      std::memcpy(&v, q, sizeof v);
    }
    d.vertices.push_back(v);
  }
  draws.push_back(std::move(d));
}

}  // namespace zr::platform
