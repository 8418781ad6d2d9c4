// Drawing 10,000 sprite instances per step, headless at 1024 by 768, against
// the simplest OpenGL program that draws the same quads (one batch per
// texture, no state between them) as the bound.
//
//   bench_draw          both side by side, then the ratio of their frame rates
//
// Each step: clear, draw every instance (8 textures of 32 x 32, random
// positions, a quarter rotated, a quarter tinted and half transparent, in a
// random texture order), present, and read one pixel back so that the frame
// is finished before the next one starts (the same for both).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Sprite_Class.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "plain_gl.h"

namespace {

// The frame size is used both as the runner's region and the GL viewport, and it is the range of
// the random instance positions.
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kInstances = 10000;
constexpr int kTextures = 8;
constexpr int kSide = 32;

// One sprite instance as both benchmarks draw it: sprite indexes the eight textures, blend is a
// 24-bit colour with 16777215 (0xFFFFFF) meaning no tint, and alpha is 1.0 or 0.5.
struct Instance {
  int sprite;
  double x, y, angle;
  int64_t blend;
  double alpha;
};

std::vector<Instance> MakeInstances() {
  // The fixed seed gives both benchmarks the identical instance list, so their frame rates are
  // comparable.
  std::mt19937 rng(12345);
  std::vector<Instance> v;
  for (int i = 0; i < kInstances; ++i) {
    Instance in;
    in.sprite = int(rng() % kTextures);
    in.x = rng() % kWidth;
    in.y = rng() % kHeight;
    // One draw in four rotates, by a second draw of 0 to 359 degrees; the extra draw only happens
    // on that path, so the sequence stays deterministic for the seed.
    in.angle = (rng() % 4 == 0) ? double(rng() % 360) : 0.0;
    const bool tinted = rng() % 4 == 0;
    // Tinted instances always get alpha 0.5, so every non-white blend is also half transparent,
    // and untinted ones are opaque white.
    in.blend = tinted ? int64_t(rng() & 0xFFFFFF) : 16777215;
    in.alpha = tinted ? 0.5 : 1.0;
    v.push_back(in);
  }
  return v;
}

// Builds texture t as a filled disc of radius kSide / 2 on a fully transparent background, in
// 0xAARRGGBB words.
std::vector<uint32_t> TexturePixels(int t) {
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int dx = x - kSide / 2, dy = y - kSide / 2;
      // A pixel is inside when its squared distance from the centre is below 256, for example
      // (16,16) minus (16,16) is 0 and counts, while a corner such as (0,0) gives 512 and stays
      // transparent.
      const bool inside = dx * dx + dy * dy < (kSide / 2) * (kSide / 2);
      // The % binds tighter than |, so only the colour product is reduced modulo 0xFFFFFF before
      // full alpha is added; t = 0 gives 0xFF3050A0.
      px[size_t(y) * kSide + x] = inside ? (0xFF000000u | uint32_t(0x3050A0 * (t + 1)) % 0xFFFFFFu) : 0u;
    }
  return px;
}


// --- the runner's drawing ---------------------------------------------------------------

void BM_RunnerSprites(benchmark::State& state) {
  using namespace zr;
  // An existing device from an earlier run is reused, and only when there is none is one created
  // at the frame size.
  if (!GR_Device() && !GR_D3D_Init(kWidth, kHeight, 0)) {
    state.SkipWithError("no device");
    return;
  }
  GR_D3D_Set_Region(kWidth, kHeight);
  std::vector<std::unique_ptr<CSprite>> sprites;
  for (int t = 0; t < kTextures; ++t) {
    auto s = std::make_unique<CSprite>();
    const auto px = TexturePixels(t);
    // The row stride is kSide * 4 bytes, one 32-bit word per pixel, matching TexturePixels.
    s->i_bitmap.push_back(TBitmap32::FromPixels(kSide, kSide, reinterpret_cast<const uint8_t*>(px.data()), kSide * 4, false));
    s->i_numb = 1;
    // The origin at the disc's centre places each sprite around (x, y), as the plain bound does
    // with its corners at plus and minus 16.
    s->i_xorig = s->i_yorig = kSide / 2;
    s->InitTexture();
    sprites.push_back(std::move(s));
  }
  const auto inst = MakeInstances();
  // A frame is opened before the loop, and each iteration ends one and opens the next, so every
  // iteration's drawing falls inside an open frame.
  GR_D3D_Start_Frame();
  TBitmap32 probe;
  int64_t frames = 0;
  for (auto _ : state) {
    Draw_Clear(0x402010, 1);
    for (const Instance& in : inst) {
      const CSprite& s = *sprites[size_t(in.sprite)];
      // Unrotated opaque instances take the DrawSimple path; all others go through the general
      // Draw with scale 1, angle, blend and alpha.
      if (in.angle == 0 && in.alpha == 1)
        s.DrawSimple(0, in.x, in.y);
      else
        s.Draw(0, in.x, in.y, 1, 1, in.angle, in.blend, in.alpha);
    }
    GR_D3D_End_Frame();
    GR_D3D_Start_Frame();
    // Reading one pixel back makes the frame finish before the next iteration's timing starts,
    // matching glReadPixels in the bound.
    GR_D3D_Capture(0, 0, 1, 1, probe);
    ++frames;
  }
  // kIsRate divides the frame count by the measured time, which gives frames per second.
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  sprites.clear();
}

// --- the bound: plain OpenGL ------------------------------------------------------------

const char* kVS = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_scale;
out vec2 v_uv;
out vec4 v_color;
void main() {
  gl_Position = vec4(a_pos.x * u_scale.x - 1.0, 1.0 - a_pos.y * u_scale.y, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
})";
// The texture colour is multiplied by the vertex colour, which applies the tint and the 0.5 alpha.
const char* kFS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o;
void main() { o = texture(u_tex, v_uv) * v_color; })";

// The layout is 20 bytes: position at offset 0, texture coordinates at 8 and the packed colour at
// 16, matching the attribute offsets below.
struct QuadVertex {
  float x, y, u, v;
  uint32_t color;
};

void BM_PlainOpenGL(benchmark::State& state) {
  SDL_Window* win = zr::platform::RunnerWindow();
  PlainGL gl;
  if (!gl.Open("bound", kWidth, kHeight, kVS, kFS)) {
    state.SkipWithError("no context");
    return;
  }
  const GLuint prog = gl.program;
  // The scale maps pixels to clip space; with 2/1024, x = 512 lands at 0, and y is flipped so y =
  // 0 is the top edge.
  glUniform2f(glGetUniformLocation(prog, "u_scale"), 2.0f / kWidth, 2.0f / kHeight);
  GLuint tex[kTextures];
  glGenTextures(kTextures, tex);
  for (int t = 0; t < kTextures; ++t) {
    const auto px = TexturePixels(t);
    glBindTexture(GL_TEXTURE_2D, tex[t]);
    // GL_BGRA reads the 0xAARRGGBB words as they lie in memory on a little-endian machine, so the
    // texels match the runner's bitmaps.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), (void*)0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), (void*)8);
  glEnableVertexAttribArray(2);
  // With GL_BGRA as the size, the packed colour's bytes are taken in B, G, R, A order and
  // normalised to 0 to 1.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), (void*)16);
  // Standard alpha blending is what makes the transparent disc edges and the 0.5-alpha instances
  // blend.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, kWidth, kHeight);
  const auto inst = MakeInstances();
  // One vertex list per texture gives exactly kTextures draw calls per frame, whatever order the
  // instances come in.
  std::vector<std::vector<QuadVertex>> batches(kTextures);
  int64_t frames = 0;
  uint8_t probe[4];
  for (auto _ : state) {
    // The quads are placed anew every frame, as a game moves its instances.
    for (auto& b : batches) b.clear();
    for (const Instance& in : inst) {
      const double a = in.angle * M_PI / 180, c = std::cos(a), s = std::sin(a);
      const double lx[4] = {-16, 16, 16, -16}, ly[4] = {-16, -16, 16, 16};
      const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
      // The low byte of blend becomes red and the high byte blue, so blend is read as 0xBBGGRR;
      // alpha 0.5 gives lround(127.5) = 128. The clear colour below equals 0x402010 read the same
      // way.
      const uint32_t col = uint32_t(std::lround(in.alpha * 255)) << 24 | uint32_t(in.blend & 0xFF) << 16 |
                           uint32_t(in.blend & 0xFF00) | uint32_t((in.blend >> 16) & 0xFF);
      QuadVertex q[4];
      for (int k = 0; k < 4; ++k)
        q[k] = {float(in.x + lx[k] * c + ly[k] * s), float(in.y - lx[k] * s + ly[k] * c), u[k], v[k], col};
      auto& b = batches[size_t(in.sprite)];
      // Two triangles (0,1,2) and (0,2,3) cover the quad, six vertices per instance.
      for (int k : {0, 1, 2, 0, 2, 3}) b.push_back(q[k]);
    }
    glClearColor(0.06f, 0.12f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int t = 0; t < kTextures; ++t) {
      glBindTexture(GL_TEXTURE_2D, tex[t]);
      // The buffer is refilled with each texture's batch right before its draw, so the stream
      // buffer holds only one batch at a time.
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batches[size_t(t)].size() * sizeof(QuadVertex)), batches[size_t(t)].data(),
                   GL_STREAM_DRAW);
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(batches[size_t(t)].size()));
    }
    SDL_GL_SwapWindow(gl.window);
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, probe);
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  glDeleteTextures(kTextures, tex);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  (void)win;
}

}  // namespace

// Real time is used because most of the cost is waiting on the GPU rather than CPU time.
BENCHMARK(BM_PlainOpenGL)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_RunnerSprites)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
  // Both benchmarks need the virtual display to draw headless.
  if (!StartVirtualDisplay()) return 1;
  benchmark::Initialize(&argc, argv);
  SideBySideReporter reporter("fps", "RunnerSprites", "PlainOpenGL");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The summary is printed only when both fps figures are positive, which also keeps the division
  // away from zero.
  if (reporter.runner > 0 && reporter.plain > 0)
    std::printf("\n%d sprites at %dx%d: runner %.1f fps, plain OpenGL bound %.1f fps, bound / runner = %.2f (goal <= 2)\n",
                kInstances, kWidth, kHeight, reporter.runner, reporter.plain, reporter.plain / reporter.runner);
  return 0;
}
