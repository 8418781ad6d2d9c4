// 100,000 live particles in one system, headless at 1024 by 768: one update
// plus one drawing per step, against the same update and drawing written
// directly over plain arrays and one vertex buffer in OpenGL.
//
//   bench_particles     both side by side, the ratio of their step rates,
//                       and the update alone per particle
//
// The system: a stream emitter of 1,000 particles per update over the whole
// screen, lives of 100 updates (so 100,000 live once it is full), gravity,
// one attractor in the middle, colour and alpha changing over the life, a
// small disk for each particle. Each step also clears, presents and reads
// one pixel back so that the frame is finished (the same for both).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "code/Function_Math.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "particles/Particle_Form.h"
#include "particles/Particle_Main.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "plain_gl.h"

namespace {

// Screen size in pixels, used for the window, the device region, the emitter's area and the
// pixel-to-clip scaling of the plain shader.
constexpr int kWidth = 1024, kHeight = 768;
// kStream new particles per update and kLife updates of life give 1,000 × 100 = 100,000 live
// particles once the system is full.
constexpr int kStream = 1000;
constexpr int kLife = 100;
constexpr double kGrav = 0.05, kGravDir = 270;
constexpr double kAttX = 512, kAttY = 384, kForce = 0.2, kReach = 300;
constexpr int64_t kColor0 = 0x20A0FF, kColor1 = 0xFF4010;
constexpr double kAlpha0 = 1, kAlpha1 = 0.6, kAlpha2 = 0;
constexpr double kSize = 0.08;


// Wall time per particle and update since `start`.
double NanosPerParticle(std::chrono::steady_clock::time_point start, int64_t steps, double n) {
  // Measures from `start` itself rather than using the framework's timing, so the figure covers
  // every loop pass, framework overhead included.
  const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
  // Returns 0 when no step ran or the system is empty, so a skipped run never divides by zero.
  return steps > 0 && n > 0 ? ns / (double(steps) * n) : 0;
}

int32_t MakeSystem() {
  using namespace zr;
  // The fixed seed makes each run draw the same sequence; the plain side reseeds with the same
  // value.
  SetRandomSeed(42);
  const int32_t ps = PartSystemCreate();
  const int32_t t = PartTypeCreate();
  RParticleType* T = PartType(t);
  T->shape = 1;
  T->sizemin = T->sizemax = kSize;
  T->lifemin = T->lifemax = kLife;
  T->spmin = 0.5, T->spmax = 2;
  T->dirmin = 0, T->dirmax = 360;
  T->grav = kGrav, T->gravdir = kGravDir;
  T->colmode = kColorTwo;
  T->colpar[0] = double(kColor0), T->colpar[1] = double(kColor1);
  T->alphastart = kAlpha0, T->alphamiddle = kAlpha1, T->alphaend = kAlpha2;
  REmitter* e = PartEmitter(ps, PartElementCreate(ps, PartElement::Emitter));
  e->xmin = 0, e->xmax = kWidth, e->ymin = 0, e->ymax = kHeight;
  e->parttype = t, e->number = kStream;
  RAttractor* a = PartAttractor(ps, PartElementCreate(ps, PartElement::Attractor));
  a->x = kAttX, a->y = kAttY, a->force = kForce, a->dist = kReach, a->kind = 1, a->additive = true;
  // kLife + 1 updates reach the steady count: a batch emitted at age 0 survives 99 further
  // updates, so 100 batches are live afterwards.
  for (int i = 0; i < kLife + 1; ++i) PartSystemUpdate(ps);
  return ps;
}

bool EnsureDevice() {
  using namespace zr;
  // Creates the device only when none exists, so repeated calls of the benchmark function reuse
  // the first one.
  if (!GR_Device() && !GR_D3D_Init(kWidth, kHeight, 0)) return false;
  GR_D3D_Set_Region(kWidth, kHeight);
  return true;
}

// --- the runner ------------------------------------------------------------------------------

void BM_RunnerParticles(benchmark::State& state) {
  using namespace zr;
  if (!EnsureDevice()) {
    state.SkipWithError("no device");
    return;
  }
  const int32_t ps = MakeSystem();
  state.counters["particles"] = PartParticlesCount(ps);
  // A frame is opened before the loop and each pass ends it and opens the next, so every clear and
  // draw falls inside an open frame.
  GR_D3D_Start_Frame();
  TBitmap32 probe;
  int64_t steps = 0;
  for (auto _ : state) {
    PartSystemUpdate(ps);
    Draw_Clear(0x000000, 1);
    PartSystemDraw(ps);
    GR_D3D_End_Frame();
    GR_D3D_Start_Frame();
    // Reading one pixel back waits for the frame to finish, so its cost lands in this step.
    GR_D3D_Capture(0, 0, 1, 1, probe);
    ++steps;
  }
  // kIsRate divides the step count by the elapsed time, giving steps per second.
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  PartSystemDestroy(ps);
}

// Needs no device: only the simulation is timed.
void BM_RunnerUpdateOnly(benchmark::State& state) {
  using namespace zr;
  const int32_t ps = MakeSystem();
  const double n = PartParticlesCount(ps);
  int64_t steps = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    PartSystemUpdate(ps);
    ++steps;
  }
  state.counters["ns/particle"] = NanosPerParticle(start, steps, n);
  PartSystemDestroy(ps);
}

// --- the plain program -------------------------------------------------------------------------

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
const char* kFS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o;
void main() { o = texture(u_tex, v_uv) * v_color; })";

struct QuadVertex {
  float x, y, u, v;
  uint32_t color;
};

// The same particles over arrays: the same stages, the same random draws.
struct Plain {
  // Parallel arrays indexed 0..n-1; the caller must size them to the full capacity first, because
  // Emit writes past n without growing them.
  std::vector<int32_t> age, ran;
  std::vector<double> x, y, speed, dir, alpha, size;
  std::vector<int64_t> color;
  int32_t n = 0;

  void Emit() {
    using zr::RandomDraw;
    for (int i = 0; i < kStream; ++i) {
      // Each particle draws x, y, speed, direction, then ran in that order; reordering shifts
      // every later value taken from the seeded sequence.
      const double px = RandomDraw() * kWidth, py = RandomDraw() * kHeight;
      const int32_t k = n++;
      x[k] = px;
      y[k] = py;
      // Speed is uniform in [0.5, 2) and direction in [0, 360), the same ranges as the runner's
      // type.
      speed[k] = 0.5 + 1.5 * RandomDraw();
      dir[k] = 360 * RandomDraw();
      age[k] = 0;
      color[k] = kColor0;
      alpha[k] = kAlpha0;
      size[k] = kSize;
      ran[k] = int32_t(zr::RandomBelow(100000));
    }
  }
  void Update() {
    constexpr double r = 3.14159265358979323846 / 180;
    // Stable compaction: age each particle, drop those reaching kLife and slide the survivors down
    // in order. For example, ages {99, 5} become one particle of age 6 in slot 0.
    int32_t w = 0;
    for (int32_t k = 0; k < n; ++k) {
      if (++age[k] >= kLife) continue;
      if (w != k) {
        age[w] = age[k], ran[w] = ran[k], x[w] = x[k], y[w] = y[k], speed[w] = speed[k], dir[w] = dir[k];
        alpha[w] = alpha[k], size[w] = size[k], color[w] = color[k];
      }
      ++w;
    }
    n = w;
    for (int32_t k = 0; k < n; ++k) {
      // Screen y grows downward, so the sine terms are negated. Gravity at 270 degrees contributes
      // about 0 to vx and +0.05 to vy, which points down the screen.
      double vx = speed[k] * std::cos(dir[k] * r) + kGrav * std::cos(kGravDir * r);
      double vy = -speed[k] * std::sin(dir[k] * r) - kGrav * std::sin(kGravDir * r);
      const double dx = kAttX - x[k], dy = kAttY - y[k], d = std::sqrt(dx * dx + dy * dy);
      // Linear falloff: f is 0.2 at the centre and 0 at 300 pixels, so d = 150 gives f = 0.1.
      // Skipping d == 0 avoids dividing by zero.
      if (d <= kReach && d != 0) {
        const double f = kForce * (kReach - d) / kReach;
        vx += f * dx / d;
        vy += f * dy / d;
      }
      speed[k] = std::sqrt(vx * vx + vy * vy);
      // Negating vy restores the upward-positive angle; negative results are wrapped into [0,
      // 360).
      double a = std::atan2(-vy, vx) / r;
      dir[k] = a < 0 ? a + 360 : a;
      x[k] += speed[k] * std::cos(dir[k] * r);
      y[k] -= speed[k] * std::sin(dir[k] * r);
    }
    for (int32_t k = 0; k < n; ++k) {
      // Blends from kColor0 to kColor1 by age fraction, so age 50 gives the halfway colour.
      color[k] = zr::Merge_Color(kColor0, kColor1, double(age[k]) / kLife);
      const double e = 2.0 * age[k] / kLife;
      // e runs from 0 to 2 over the life. Age 25 gives e = 0.5 and alpha 0.8; age 75 gives e = 1.5
      // and alpha 0.3.
      alpha[k] = e < 1 ? (1 - e) * kAlpha0 + e * kAlpha1 : (2 - e) * kAlpha1 + (e - 1) * kAlpha2;
    }
    // Emitting last means newborn particles are neither aged nor moved in the step that creates
    // them.
    Emit();
  }
};

void BM_PlainParticles(benchmark::State& state) {
  PlainGL gl;
  if (!gl.Open("plain", kWidth, kHeight, kVS, kFS)) {
    state.SkipWithError("no context");
    return;
  }
  const GLuint prog = gl.program;
  // Maps pixels to clip space with y flipped: x = 1024 becomes 1, and y = 0 becomes 1.
  glUniform2f(glGetUniformLocation(prog, "u_scale"), 2.0f / kWidth, 2.0f / kHeight);
  zr::ParticleShapesBuild();
  std::vector<uint32_t> px(64 * 64);
  // Shape 1 matches the runner type's shape. The texture takes its alpha from the picture and is
  // white otherwise, so the vertex colour tints it.
  const uint8_t* disk = zr::ParticleShapePicture(1);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(disk[i]) << 24 | 0xFFFFFFu;
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
  // A size of GL_BGRA with normalized bytes makes GL read the packed colour's bytes as blue,
  // green, red, alpha.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), (void*)16);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, kWidth, kHeight);

  zr::SetRandomSeed(42);
  Plain p;
  // Room for 102,000 particles, above the 100,000 that Emit can reach after a compaction.
  const size_t cap = size_t(kStream) * (kLife + 2);
  for (auto* v : {&p.age, &p.ran}) v->resize(cap);
  for (auto* v : {&p.x, &p.y, &p.speed, &p.dir, &p.alpha, &p.size}) v->resize(cap);
  p.color.resize(cap);
  for (int i = 0; i < kLife + 1; ++i) p.Update();
  state.counters["particles"] = p.n;
  // Six vertices, two triangles, per particle slot, allocated once outside the timed loop.
  std::vector<QuadVertex> verts(cap * 6);
  int64_t steps = 0;
  uint8_t probe[4];
  for (auto _ : state) {
    p.Update();
    // Half the quad's side, 2.56 pixels, because the texture is 64 texels across.
    const float half = float(32 * kSize);
    for (int32_t k = 0; k < p.n; ++k) {
      const double a = std::clamp(p.alpha[k], 0.0, 1.0);
      const int64_t c = p.color[k];
      // The low byte of the colour goes to bits 16–23 and the top byte to bits 0–7, which with the
      // BGRA attribute puts the low byte in the red channel.
      const uint32_t col = uint32_t(std::lround(a * 255)) << 24 | uint32_t(c & 0xFF) << 16 | uint32_t(c & 0xFF00) |
                           uint32_t((c >> 16) & 0xFF);
      const float x0 = float(p.x[k]) - half - 0.5f, x1 = float(p.x[k]) + half - 0.5f;
      const float y0 = float(p.y[k]) - half - 0.5f, y1 = float(p.y[k]) + half - 0.5f;
      QuadVertex* q = &verts[size_t(k) * 6];
      q[0] = {x1, y0, 1, 0, col};
      q[1] = {x1, y1, 1, 1, col};
      q[2] = {x0, y0, 0, 0, col};
      q[3] = {x1, y1, 1, 1, col};
      q[4] = {x0, y1, 0, 1, col};
      q[5] = {x0, y0, 0, 0, col};
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Uploads only the live particles' vertices each step, as stream data.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(p.n) * 6 * sizeof(QuadVertex)), verts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(p.n * 6));
    SDL_GL_SwapWindow(gl.window);
    // The one-pixel read matches the runner's capture, so both sides finish their frame inside the
    // step.
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, probe);
    ++steps;
  }
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  // The program, context and window are freed by PlainGL's destructor when `gl` leaves scope.
  glDeleteTextures(1, &tex);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

void BM_PlainUpdateOnly(benchmark::State& state) {
  zr::SetRandomSeed(42);
  Plain p;
  // Same setup as the drawing benchmark, without a context.
  const size_t cap = size_t(kStream) * (kLife + 2);
  for (auto* v : {&p.age, &p.ran}) v->resize(cap);
  for (auto* v : {&p.x, &p.y, &p.speed, &p.dir, &p.alpha, &p.size}) v->resize(cap);
  p.color.resize(cap);
  for (int i = 0; i < kLife + 1; ++i) p.Update();
  const double n = p.n;
  int64_t steps = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    p.Update();
    ++steps;
  }
  state.counters["ns/particle"] = NanosPerParticle(start, steps, n);
}

}  // namespace

// Real time is used because the drawing work also happens outside this process's processor time.
BENCHMARK(BM_PlainParticles)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_RunnerParticles)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_PlainUpdateOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RunnerUpdateOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
  // The virtual display must exist before any benchmark opens a window or device.
  if (!StartVirtualDisplay()) return 1;
  benchmark::Initialize(&argc, argv);
  // The reporter keeps the best steps/s of the benchmarks whose names contain each given string.
  SideBySideReporter reporter("steps/s", "RunnerParticles", "PlainParticles");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The ratio is printed only when both sides reported a rate, for example when neither was
  // skipped.
  if (reporter.runner > 0 && reporter.plain > 0)
    std::printf("\n100,000 particles at %dx%d: runner %.1f steps/s, plain program %.1f steps/s, plain / runner = %.2f "
                "(goal <= 3)\n",
                kWidth, kHeight, reporter.runner, reporter.plain, reporter.plain / reporter.runner);
  return 0;
}
