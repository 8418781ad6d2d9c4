// 2,000 textured, lit blocks per step, each drawn through a model, headless
// at 1024 by 768, against the simplest OpenGL program that draws the same
// vertex data with the same shader work (one buffer of the block's 36
// vertices, one draw per block with its own matrices) as the bound.
//
//   bench_d3d          both side by side, then the ratio of their frame rates
//
// Each side runs three times, the runs of the two sides in a random order,
// and the best frame rate of each side counts: on a machine busy with other
// work a single run of either side says little. The processor time of the
// whole process per frame (the renderer's threads included) is given too,
// the least of the runs: it depends less on what else the machine does.
//
// Each step: clear colour and depth, set the camera, draw every block
// (a perspective camera, depth test, one directional light and the ambient
// light worked out per vertex, a 32 x 32 texture repeated twice across each
// face, fully transparent texels discarded), present, and read one pixel back
// so that the frame is finished before the next one starts (the same for both).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "plain_gl.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kBlocks = 2000;
constexpr int kSide = 32;
constexpr float kBlock = 12;  // block size in world units

struct Place {
  float x, y, z;
};

// A grid of 50 x 40 blocks on the ground, at heights of their own.
std::vector<Place> Places() {
  std::mt19937 rng(12345);
  std::vector<Place> v;
  for (int i = 0; i < kBlocks; ++i)
    v.push_back({float(i % 50) * 20 - 500, float(i / 50) * 20 - 400, float(rng() % 40)});
  return v;
}

std::vector<uint32_t> TexturePixels() {
  std::vector<uint32_t> px(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) px[size_t(y) * kSide + x] = ((x / 8 + y / 8) & 1) ? 0xFFE0C040u : 0xFF4060C0u;
  return px;
}

const double kFrom[3] = {0, -900, 700}, kTo[3] = {0, -100, 0}, kUp[3] = {0, 0, 1};
constexpr double kFov = 60, kNear = 1, kFar = 5000;


double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// --- the runner's drawing ---------------------------------------------------------------

void BM_RunnerBlocks(benchmark::State& state) {
  using namespace zr;
  if (!GR_Device() && !GR_D3D_Init(kWidth, kHeight, 0)) {
    state.SkipWithError("no device");
    return;
  }
  // The bound's own context was current: the frame makes the runner's current again.
  GR_D3D_Start_Frame();
  GR_D3D_Set_Region(kWidth, kHeight);
  GR_D3D_Set_Viewport(0, 0, kWidth, kHeight);
  const auto px = TexturePixels();
  const int tex = GR_Texture_Create_And_Fill(kSide, kSide, reinterpret_cast<const uint8_t*>(px.data()));
  const int model = Model_Create();
  Model_Get(model)->AddEntry(10, {0, 0, 0, kBlock, kBlock, kBlock, 2, 2});
  GR_3D_Start();
  GR_D3D_Set_Texture_Repeat(true);
  GR_D3D_Set_Lighting(true);
  GR_3D_Light_Define_Ambient(0x404040);
  GR_3D_Light_Define_Direction(0, 0.3, 0.5, -1, 0xC0C0C0);
  GR_3D_Light_Enable(0, true);
  Draw_Set_Color(0xFFFFFF);
  const auto places = Places();
  TBitmap32 probe;
  int64_t frames = 0;
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    Draw_Clear(0x402010, 1);
    GR_3D_Set_Projection_Ext(kFrom, kTo, kUp, kFov, double(kWidth) / kHeight, kNear, kFar);
    C3D_Model* m = Model_Get(model);
    for (const Place& p : places) m->Draw(p.x, p.y, p.z, tex);
    GR_D3D_End_Frame();
    GR_D3D_Start_Frame();
    GR_D3D_Capture(kWidth / 2, kHeight / 2, 1, 1, probe);
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = frames > 0 ? (ProcessCpuMs() - cpu0) / double(frames) : 0;
  GR_3D_Light_Enable(0, false);
  GR_D3D_Set_Lighting(false);
  GR_3D_End();
  Model_Destroy(model);
  GR_Texture_Free(tex);
}

// --- the bound: plain OpenGL ------------------------------------------------------------

const char* kVS = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
uniform mat4 u_wvp;
uniform mat3 u_normal;
uniform vec3 u_ambient;
uniform vec3 u_light_dir;
uniform vec3 u_light_col;
out vec4 v_color;
out vec2 v_uv;
void main() {
  gl_Position = u_wvp * vec4(a_pos, 1.0);
  vec3 n = u_normal * a_normal;
  float l = length(n);
  n = l > 0.0 ? n / l : vec3(0.0);
  vec3 diff = u_light_col * max(dot(n, -normalize(u_light_dir)), 0.0);
  v_color = vec4(clamp(u_ambient + a_color.rgb * diff, 0.0, 1.0), a_color.a);
  v_uv = a_uv;
})";
const char* kFS = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_tex;
out vec4 o;
void main() {
  vec4 c = texture(u_tex, v_uv) * v_color;
  if (!(floor(c.a * 255.0 + 0.5) > 0.0)) discard;
  o = c;
})";

// The block's vertices as the runner's model holds them: six faces of two
// triangles, position, normal, colour, texture coordinates.
std::vector<zr::platform::VertexNormalTex> BlockVertices() {
  zr::C3D_Model m;
  m.AddEntry(10, {0, 0, 0, kBlock, kBlock, kBlock, 2, 2});
  zr::Draw_Set_Color(0xFFFFFF);
  m.Draw(0, 0, 0, -1);  // no device here: records the mesh only
  return m.Mesh()->Triangles();
}

void BM_PlainOpenGL(benchmark::State& state) {
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  PlainGL gl;
  if (!gl.Open("bound", kWidth, kHeight, kVS, kFS)) {
    state.SkipWithError("no context");
    return;
  }
  const GLuint prog = gl.program;
  const GLint u_wvp = glGetUniformLocation(prog, "u_wvp"), u_normal = glGetUniformLocation(prog, "u_normal");
  glUniform3f(glGetUniformLocation(prog, "u_ambient"), 0.25f, 0.25f, 0.25f);
  glUniform3f(glGetUniformLocation(prog, "u_light_dir"), 0.3f, 0.5f, -1.0f);
  glUniform3f(glGetUniformLocation(prog, "u_light_col"), 0.75f, 0.75f, 0.75f);
  GLuint tex;
  glGenTextures(1, &tex);
  const auto px = TexturePixels();
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  const auto verts = BlockVertices();
  using V = zr::platform::VertexNormalTex;
  GLuint vao, vbo;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(V)), verts.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, nx));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), (void*)offsetof(V, color));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, u));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, kWidth, kHeight);
  using namespace zr::gfx;
  const float eye[3] = {float(kFrom[0]), float(kFrom[1]), float(kFrom[2])};
  const float at[3] = {float(kTo[0]), float(kTo[1]), float(kTo[2])};
  const float up[3] = {float(kUp[0]), float(kUp[1]), float(kUp[2])};
  const auto places = Places();
  int64_t frames = 0;
  uint8_t probe[4];
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    glClearColor(0.06f, 0.12f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const Matrix vp = MatrixMultiply(MatrixLookAtLH(eye, at, up),
                                     MatrixPerspectiveFovLH(float(kFov * M_PI / 180), float(kWidth) / kHeight,
                                                            float(kNear), float(kFar)));
    for (const Place& p : places) {
      const Matrix wvp = MatrixMultiply(MatrixTranslation(p.x, p.y, p.z), vp);
      // The world is a translation: normals go through unchanged.
      const float n[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      glUniformMatrix4fv(u_wvp, 1, GL_FALSE, &wvp.m[0][0]);
      glUniformMatrix3fv(u_normal, 1, GL_FALSE, n);
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
    }
    SDL_GL_SwapWindow(gl.window);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, probe);
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = frames > 0 ? (ProcessCpuMs() - cpu0) / double(frames) : 0;
  glDeleteTextures(1, &tex);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

}  // namespace

BENCHMARK(BM_PlainOpenGL)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RunnerBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv) {
  if (!StartVirtualDisplay()) return 1;
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  SideBySideReporter reporter("fps", "RunnerBlocks", "PlainOpenGL");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.runner > 0 && reporter.plain > 0)
    std::printf(
        "\n%d textured, lit blocks through a model at %dx%d, best of 3: runner %.1f fps, plain OpenGL bound "
        "%.1f fps, bound / runner = %.2f (goal <= 2)\n"
        "processor time per frame, all threads: runner %.1f ms, bound %.1f ms, runner / bound = %.2f\n",
        kBlocks, kWidth, kHeight, reporter.runner, reporter.plain, reporter.plain / reporter.runner, reporter.runner_cpu,
        reporter.plain_cpu,
        reporter.plain_cpu > 0 ? reporter.runner_cpu / reporter.plain_cpu : 0.0);
  return 0;
}
