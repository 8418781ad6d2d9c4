/*
 * Implements the render device over an OpenGL 3.3 core context on an SDL window. Draw calls with
 * vertices in memory are widened to one vertex format and collected in a batch. Any setter that
 * would change how that batch looks flushes it first, and Flush calls Apply, which brings the GL
 * state, the shader program and its uniforms in line with the wanted state lazily and then streams
 * the batch into one growing vertex buffer. Textures are layers of array textures pooled by size,
 * while the game draws into an offscreen back buffer that Present scales into the window.
 * CreateGLDevice makes the context and calls Init, which every other method relies on.
 */
#include "GL_Device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/Window.h"

namespace zr::platform {

namespace {

// Position, normal, colour and texture coordinates of the vertex layout that
// starts every vertex the device draws, in the bound vertex array.
void VertexAttributes(GLsizei stride) {
  // Locations 0 to 3 match the layout locations of the vertex shader. Offsets come from
  // VertexNormalTex, so the same setup serves a BatchVertex, whose VertexNormalTex sits at offset
  // 0; only the stride differs.
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(VertexNormalTex, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(VertexNormalTex, nx));
  glEnableVertexAttribArray(2);
  // GL_BGRA as the size reads the packed colour's four bytes in blue, green, red, alpha memory
  // order into the shader's r, g, b, a. GL accepts it only with normalisation on, so each byte
  // arrives as 0..1.
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(VertexNormalTex, color));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(VertexNormalTex, u));
}

// ---------------------------------------------------------------------------
// The shader programs.
//
// Targets are stored with row 0 at the top, so the device's window y runs the
// same way as the memory rows. A position leaving the fixed-function transform
// at pixel (X, Y) (pixel centres on integers) is moved by half a pixel so
// that it lands on the pixel centre (X + 0.5, Y + 0.5) of the GL target, y is
// mirrored, and the 0..1 depth range becomes GL's -1..1.
//
// One program per combination of the switches below, made when first needed,
// so that a state that is off costs nothing per pixel.

// The uniform buffer binding of the lights.
constexpr GLuint kLightsBinding = 0;

// Each bit adds one #define to both shader sources, so the five bits allow at most 32 programs,
// kept in programs_ under their bits.
enum ProgramBits : unsigned {
  kFlat = 1, kLighting = 2, kFog = 4, kAlphaTest = 8, kModulate = 16,
};

// Worked numbers for gl_Position: with a 640 pixel wide viewport u_pixel.x is 1/640, and since
// clip x spans 2 over 640 pixels, adding 1/640 times w moves the vertex half a pixel. The z term
// maps z/w = 0 to -1 and z/w = 1 to +1. In the light loop a type number above 2 takes the
// direction path. Otherwise the light is skipped beyond its range and attenuated by 1 / (a0 + a1 d
// + a2 d²); attenuation (1, 0, 0) gives 1 at any distance.
const char* kVertexShader = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in int a_layer;

uniform mat4 u_wvp;
uniform vec2 u_pixel;
#ifdef FOG
uniform mat4 u_worldview;
// The fog distance: the eye-space depth when the projection divides by it,
// else the 0..1 depth of the target (an orthographic projection).
uniform bool u_fog_eye;
out float v_eyez;
#endif
#ifdef LIGHTING
uniform mat4 u_world;
uniform mat3 u_normal;
uniform vec3 u_ambient;
uniform vec4 u_mat_ambient;
uniform vec4 u_mat_emissive;
uniform int u_nlights;
// Per light: type (x), range (y); diffuse; ambient; position; direction;
// attenuation. A block of its own, filled when the lights change, so that
// the matrices sent with every draw go without it.
layout(std140) uniform Lights {
  vec4 u_light[8 * 6];
};
#endif

SHADE out vec4 v_color;
out vec2 v_uv;
flat out int v_layer;

void main() {
  vec4 p = vec4(a_pos, 1.0);
  vec4 c = u_wvp * p;
  gl_Position = vec4(c.x + u_pixel.x * c.w, -c.y + u_pixel.y * c.w, 2.0 * c.z - c.w, c.w);
  v_uv = a_uv;
  v_layer = a_layer;
#ifdef FOG
  v_eyez = u_fog_eye ? (u_worldview * p).z : c.z / c.w;
#endif
  vec4 col = a_color;
#ifdef LIGHTING
  vec3 P = (u_world * p).xyz;
  vec3 N = u_normal * a_normal;
  float nl = length(N);
  N = nl > 0.0 ? N / nl : vec3(0.0);
  vec3 diff = vec3(0.0);
  vec3 amb = u_ambient;
  for (int i = 0; i < u_nlights; ++i) {
    vec4 head = u_light[i * 6];
    vec3 L;
    float att = 1.0;
    if (head.x > 2.0) {
      vec3 dir = u_light[i * 6 + 4].xyz;
      float dl = length(dir);
      if (dl == 0.0) continue;
      L = -dir / dl;
    } else {
      vec3 d = u_light[i * 6 + 3].xyz - P;
      float dist = length(d);
      if (dist > head.y) continue;
      L = dist > 0.0 ? d / dist : vec3(0.0);
      vec3 a = u_light[i * 6 + 5].xyz;
      float den = a.x + a.y * dist + a.z * dist * dist;
      att = den > 0.0 ? 1.0 / den : 1.0;
    }
    diff += u_light[i * 6 + 1].rgb * max(dot(N, L), 0.0) * att;
    amb += u_light[i * 6 + 2].rgb * att;
  }
  col.rgb = clamp(u_mat_emissive.rgb + u_mat_ambient.rgb * amb + a_color.rgb * diff, 0.0, 1.0);
#endif
  v_color = col;
}
)";

// Alpha is rounded to 0..255 before the test, so alpha 0.5 gives 128, which passes a reference of
// 127 and is discarded at 128. Written as !(a > ref), a NaN alpha is discarded too. Fog f is 1 for
// no fog; start 10, end 50 and distance 30 give f = 0.5, half the fog colour. When start equals
// end the fog switches fully on at that distance.
const char* kFragmentShader = R"(
SHADE in vec4 v_color;
in vec2 v_uv;
flat in int v_layer;  // layer of the batch's texture array, -1 for no texture
#ifdef FOG
in float v_eyez;
uniform vec3 u_fogcolor;
uniform vec2 u_fogrange;  // start, end
#endif
uniform sampler2DArray u_tex;
#ifdef ALPHATEST
uniform float u_alpharef;
#endif

out vec4 o_color;

void main() {
  vec4 c = v_color;
  if (v_layer >= 0) {
    vec4 t = textureLod(u_tex, vec3(v_uv, float(v_layer)), 0.0);
#ifdef MODULATE
    c = t * v_color;
#else
    c = t;
#endif
  }
#ifdef ALPHATEST
  if (!(floor(c.a * 255.0 + 0.5) > u_alpharef)) discard;
#endif
#ifdef FOG
  float span = u_fogrange.y - u_fogrange.x;
  float f = span != 0.0 ? clamp((u_fogrange.y - v_eyez) / span, 0.0, 1.0) : (v_eyez < u_fogrange.y ? 1.0 : 0.0);
  c.rgb = mix(u_fogcolor, c.rgb, f);
#endif
  o_color = c;
}
)";

// The defines go between the version line, which GLSL needs first, and the source. "SHADE flat"
// stops colour interpolation, and the colour then comes from each primitive's first vertex, as
// Init sets. Returns 0 on failure, with at most 2047 characters of the log in err.
GLuint Compile(GLenum type, const char* src, unsigned bits, std::string* err) {
  std::string text = "#version 330 core\n";
  if (bits & kLighting) text += "#define LIGHTING\n";
  if (bits & kFog) text += "#define FOG\n";
  if (bits & kAlphaTest) text += "#define ALPHATEST\n";
  if (bits & kModulate) text += "#define MODULATE\n";
  text += (bits & kFlat) ? "#define SHADE flat\n" : "#define SHADE\n";
  text += src;
  GLuint s = glCreateShader(type);
  const char* t = text.c_str();
  glShaderSource(s, 1, &t, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (err) *err = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Uniform locations are -1 when that combination of switches compiles the uniform out; GL ignores
// glUniform calls at location -1, so Apply may send to all of them.
struct Program {
  GLuint id = 0;
  GLint wvp, world, worldview, normal, pixel, ambient, mat_ambient, mat_emissive, nlights;
  GLint tex, alpharef, fogcolor, fogrange, fog_eye;

  // Leaves the new program in use with its sampler on unit 0 and its Lights block on
  // kLightsBinding; both are per-program settings, so they are made once here. On a link failure
  // id stays set, and ProgramFor deletes it.
  bool Build(unsigned bits, std::string* err) {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, bits, err);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader, bits, err);
    if (!vs || !fs) return false;
    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048];
      glGetProgramInfoLog(id, sizeof log, nullptr, log);
      if (err) *err = log;
      return false;
    }
    auto u = [&](const char* n) { return glGetUniformLocation(id, n); };
    wvp = u("u_wvp"); world = u("u_world"); worldview = u("u_worldview"); normal = u("u_normal");
    pixel = u("u_pixel"); ambient = u("u_ambient");
    mat_ambient = u("u_mat_ambient"); mat_emissive = u("u_mat_emissive"); nlights = u("u_nlights");
    tex = u("u_tex"); alpharef = u("u_alpharef");
    fogcolor = u("u_fogcolor"); fogrange = u("u_fogrange"); fog_eye = u("u_fog_eye");
    glUseProgram(id);
    glUniform1i(tex, 0);
    const GLuint lights = glGetUniformBlockIndex(id, "Lights");
    if (lights != GL_INVALID_INDEX) glUniformBlockBinding(id, lights, kLightsBinding);
    return true;
  }
};

// Maps the device's blend factors to GL's; a value outside the switch falls back to GL_ONE.
GLenum GLBlend(Blend b) {
  switch (b) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
  }
  return GL_ONE;
}

// Row-major product a * b. Under the row-vector convention v * a * b applies a first, so
// Multiply(world, view) transforms by the world and then by the view.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Everything that decides how a batch is drawn.
struct DrawState {
  // The defaults are the state before any setter runs; Apply compares these fields with the last
  // applied copy to decide which GL calls to make.
  bool zenable = false, zwrite = true, alphatest = false;
  uint8_t alpharef = 0;
  bool blend = true;
  Blend src = Blend::SrcAlpha, dst = Blend::InvSrcAlpha;
  bool lighting = false, gouraud = true, cull = false;
  FogState fog;
  bool linear = false, modulate = true, wrap = false;
};

// A vertex of a batch: the widest format plus the texture layer (-1 none).
struct BatchVertex {
  // Vertex fields first at offset 0, so VertexAttributes' offsets hold; the layer is read as an
  // integer through glVertexAttribIPointer, not converted to float.
  VertexNormalTex v;
  int32_t layer;
};

// Textures live as layers of array textures, one array per size, so that a
// batch can draw from many textures of one size with a single fetch per pixel.
// A render target gets an array of its own.
struct Pool {
  // The id of the GL array texture; 0 marks a slot whose array was deleted and whose index waits
  // in free_pools_.
  GLuint id = 0;
  int w = 0, h = 0;
  // Capacity is the layer count allocated in GL. Layers below used have been handed out, and
  // free_layers holds released ones among them, which are reused first.
  int capacity = 0;
  int used = 0;  // layers handed out so far
  std::vector<int> free_layers;
  bool exclusive = false;
};

struct Texture {
  // Index into pools_ and layer within that array. w and h are the power-of-two sizes from
  // TextureSize.
  int pool = -1;
  int layer = 0;
  int w = 0, h = 0;
  bool render_target = false;
  // The framebuffer is made on first need by TextureFbo. fbo_depth starts as ~0u, an impossible
  // handle, and becomes 0 (nothing attached) once the framebuffer exists.
  GLuint fbo = 0;
  DepthHandle fbo_depth = ~0u;
};

// Strips and fans are expanded into lists in DrawPrimitiveUP, so three kinds cover every draw.
// None is the state before the first batch, so the first draw always takes the kind.
enum class BatchKind : uint8_t { None, Points, Lines, Triangles };

// Set when the program ends (by a handler registered once the first device
// and the driver behind it are up, so it runs before the driver's own
// objects are torn down). Resources freed after it, by tables destroyed at
// exit, are let go with the process: drawing what was still batched, or
// freeing through the driver, would call into a driver already torn down.
std::atomic<bool> g_process_ending{false};

// Keeps the wanted state (state_, transforms, lights, material, texture, target) apart from what
// GL last got (applied_ and the bound-name caches). Every setter whose change would alter the
// pending batch flushes first, so a batch is always drawn with the state in force when its
// vertices were added.
class GLDevice final : public RenderDevice {
 public:
  GLDevice(SDL_Window* w, SDL_GLContext ctx) : window_(w), ctx_(ctx) {}
  // Frees every GL object before the context that owns them.
  ~GLDevice() override {
    if (g_process_ending) return;
    MakeCurrent();  // another context may be current by now
    for (auto& [h, t] : textures_)
      if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    for (auto& p : pools_)
      if (p.id) glDeleteTextures(1, &p.id);
    for (auto& [h, d] : depths_) glDeleteRenderbuffers(1, &d);
    for (auto& [h, m] : meshes_) {
      glDeleteBuffers(1, &m.vbo);
      glDeleteVertexArrays(1, &m.vao);
    }
    DeleteBackBuffer();
    for (auto& [bits, p] : programs_)
      if (p.id) glDeleteProgram(p.id);
    glDeleteFramebuffers(2, copy_fbo_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &lights_ubo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteSamplers(4, samplers_);
    SDL_GL_DeleteContext(ctx_);
  }

  // epoxy reports the version as major times ten plus minor, so 33 is 3.3. Building the default
  // program (Gouraud, modulate) first shows early whether the shaders compile at all.
  bool Init(int bw, int bh, std::string* err) {
    if (epoxy_gl_version() < 33) {
      if (err) *err = "OpenGL 3.3 is not available";
      return false;
    }
    if (!ProgramFor(kModulate, err)) return false;
    glGenBuffers(1, &lights_ubo_);
    glBindBuffer(GL_UNIFORM_BUFFER, lights_ubo_);
    // Room for 8 lights of 6 vec4s each: 8 * 6 * 4 floats, 768 bytes.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(float) * 8 * 6 * 4, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, kLightsBinding, lights_ubo_);
    glGenVertexArrays(1, &vao_);
    BindVao(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(BatchVertex);
    VertexAttributes(stride);
    glEnableVertexAttribArray(4);
    // The texture layer, integer attribute 4, is part of the batch vertex only; mesh arrays
    // disable it and use a constant.
    glVertexAttribIPointer(4, 1, GL_INT, stride, (void*)offsetof(BatchVertex, layer));
    glGenSamplers(4, samplers_);
    // Sampler index bit 0 picks linear filtering and bit 1 repeat wrapping, so index 3 is linear
    // and repeating, as Apply selects it.
    for (int i = 0; i < 4; ++i) {
      const GLint f = (i & 1) ? GL_LINEAR : GL_NEAREST;
      const GLint a = (i & 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
      glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, f);
      glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, f);
      glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, a);
      glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, a);
    }
    glGenFramebuffers(2, copy_fbo_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max_layers_);
    // Flat shading then takes the first vertex's colour; the vertex order DrawPrimitiveUP writes
    // for strips and fans keeps each triangle's flat colour on the vertex that starts it.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Rows of pixels are packed tightly in memory for reads and uploads, with no padding to 4
    // bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    glDepthRange(0.0, 1.0);
    for (auto& m : transforms_) m = Matrix::Identity();
    // Room for 65536 vertices, so batches of common size do not reallocate.
    batch_.reserve(1 << 16);
    if (!MakeBackBuffer(bw, bh)) {
      if (err) *err = "cannot create the back buffer";
      return false;
    }
    // Forces the first Apply to send every state, since GL's defaults need not match DrawState's.
    applied_valid_ = false;
    return true;
  }

  // --- back buffer and frame -----------------------------------------------------
  int BackBufferWidth() const override { return back_w_; }
  int BackBufferHeight() const override { return back_h_; }
  // Another part of the program (a window of its own drawn by SDL) may have
  // made another context current; every frame starts in ours.
  void BeginScene() override { MakeCurrent(); }
  void EndScene() override { Flush(); }

  // Draws the pending batch, clears the whole window to the margin colour and blits the back
  // buffer's src rectangle into dst. The framebuffer bindings are changed here, so BindTarget
  // restores the drawing target afterwards. Always returns true.
  bool Present(const Rect& src, const Rect& dst, int cw, int ch, uint32_t margin, bool smooth) override {
    MakeCurrent();
    Flush();
    // The window of the virtual display (headless mode) is never shown and
    // nothing reads it back: the picture stays in the back buffer, and the
    // copy, which costs the software renderer a shader compile on its first
    // use, is left out. The frame's commands are still handed to the
    // renderer: without a swap nothing else does, and the software renderer
    // keeps every orphaned vertex buffer of frames it was never given.
    if (VideoIsVirtual()) {
      glFlush();
      return true;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, back_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // The margin is 0xRRGGBB; its top byte is ignored.
    glClearColor(((margin >> 16) & 255) / 255.f, ((margin >> 8) & 255) / 255.f, (margin & 255) / 255.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0 && cw > 0 && ch > 0) {
      // The window's rows count from the bottom.
      glBlitFramebuffer(src.x, src.y, src.x + src.w, src.y + src.h, dst.x, ch - dst.y, dst.x + dst.w,
                        ch - dst.y - dst.h, GL_COLOR_BUFFER_BIT, smooth ? GL_LINEAR : GL_NEAREST);
    }
    SDL_GL_SwapWindow(window_);
    BindTarget();
    return true;
  }

  // Skips rebinding the vertex array already bound. The cache must be cleared when that array is
  // deleted, as ReleaseVertexBuffer does.
  void BindVao(GLuint v) {
    if (bound_vao_ == v) return;
    glBindVertexArray(v);
    bound_vao_ = v;
  }

  // The context may also have been made current on a dialog's window.
  void MakeCurrent() {
    // Switches only when the context or the window differs, since making a context current costs a
    // driver call.
    if (SDL_GL_GetCurrentContext() != ctx_ || SDL_GL_GetCurrentWindow() != window_) SDL_GL_MakeCurrent(window_, ctx_);
  }

  // Shows a render target's src rectangle in another SDL window through this same context. False
  // when the window is missing, the display is virtual, the texture is not a render target, or src
  // falls outside it. The context is returned to the runner window afterwards, and to it alone
  // when the switch fails.
  bool PresentToWindow(SDL_Window* window, TextureHandle t, const Rect& src) override {
    if (!window || VideoIsVirtual() || src.w <= 0 || src.h <= 0) return false;
    auto it = textures_.find(t);
    if (it == textures_.end() || !it->second.render_target) return false;
    if (src.x < 0 || src.y < 0 || src.x + src.w > it->second.w || src.y + src.h > it->second.h) return false;
    MakeCurrent();
    Flush();
    const GLuint fbo = TextureFbo(it->second);
    if (!fbo) return false;
    if (SDL_GL_MakeCurrent(window, ctx_) != 0) {
      MakeCurrent();
      return false;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Row 0 of a target is the top of the picture; the window's is its bottom.
    const bool scaled = src.w != dw || src.h != dh;
    glBlitFramebuffer(src.x, src.y, src.x + src.w, src.y + src.h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                      scaled ? GL_LINEAR : GL_NEAREST);
    SDL_GL_SwapWindow(window);
    SDL_GL_MakeCurrent(window_, ctx_);
    BindTarget();
    return true;
  }

  // Interval 1 waits for the display's refresh on each swap; 0 swaps at once.
  void SetSynchronised(bool on) override { SDL_GL_SetSwapInterval(on ? 1 : 0); }

  // Rebuilds the back buffer at the new size. Drawing goes back to it, the viewport becomes all of
  // it (set by MakeBackBuffer), and every state is re-sent on the next Apply.
  bool Reset(int bw, int bh) override {
    Flush();
    DeleteBackBuffer();
    const bool ok = MakeBackBuffer(bw, bh);
    target_ = 0;
    BindTarget();
    applied_valid_ = false;
    return ok;
  }

  // --- clearing and viewport -----------------------------------------------------------
  void Clear(bool target, uint32_t argb, bool depth, float z) override {
    if (!target && !depth) return;
    Flush();
    // A clear of all that can be seen clears the whole target, which the
    // renderer does far faster than a clear held to a rectangle.
    const bool whole = ViewportCoversTarget();
    if (!whole) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(viewport_.x, viewport_.y, std::max(viewport_.w, 0), std::max(viewport_.h, 0));
    }
    GLbitfield bits = 0;
    if (target) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(((argb >> 16) & 255) / 255.f, ((argb >> 8) & 255) / 255.f, (argb & 255) / 255.f,
                   (argb >> 24) / 255.f);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
      glDepthMask(GL_TRUE);
      glClearDepth(z);
      bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(applied_.zwrite ? GL_TRUE : GL_FALSE);
  }

  // The size of the back buffer part that is seen, which ViewportCoversTarget compares the
  // viewport with when drawing to the back buffer.
  void SetShownArea(int w, int h) override {
    shown_w_ = w;
    shown_h_ = h;
  }

  // The viewport takes in all of the target that is ever seen: the shown
  // area of the back buffer, or the whole of a texture.
  bool ViewportCoversTarget() const {
    int w = shown_w_, h = shown_h_;
    if (target_) {
      auto it = textures_.find(target_);
      if (it == textures_.end()) return false;
      w = it->second.w;
      h = it->second.h;
    }
    return viewport_.x <= 0 && viewport_.y <= 0 && int64_t(viewport_.x) + viewport_.w >= w &&
           int64_t(viewport_.y) + viewport_.h >= h;
  }

  // An unchanged viewport returns without flushing. Negative sizes go to GL as 0, which rejects
  // negatives. Apply derives the half-pixel offset from this size.
  void SetViewport(const Rect& r) override {
    if (r.x == viewport_.x && r.y == viewport_.y && r.w == viewport_.w && r.h == viewport_.h) return;
    Flush();
    viewport_ = r;
    glViewport(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
  }
  Rect GetViewport() const override { return viewport_; }

  // Apply reads slot 0 as the world matrix, 1 as the view and 2 as the projection. A
  // byte-identical matrix is ignored without a flush.
  void SetTransform(TransformKind kind, const Matrix& m) override {
    Matrix& t = transforms_[size_t(kind)];
    if (std::memcmp(&t, &m, sizeof m) == 0) return;
    Flush();
    t = m;
    matrices_dirty_ = true;
  }
  const Matrix& GetTransform(TransformKind kind) const override { return transforms_[size_t(kind)]; }

  // --- states ---------------------------------------------------------------------------
  template <class T>
  void Change(T DrawState::*field, const T& v) {
    if (state_.*field == v) return;
    Flush();
    state_.*field = v;
  }
  void SetZEnable(bool on) override { Change(&DrawState::zenable, on); }
  void SetZWriteEnable(bool on) override { Change(&DrawState::zwrite, on); }
  void SetAlphaTest(bool on, uint8_t ref) override {
    // Two separate changes; the second flush, when it comes, meets an empty batch and returns at
    // once.
    Change(&DrawState::alphatest, on);
    Change(&DrawState::alpharef, ref);
  }
  void SetAlphaBlendEnable(bool on) override { Change(&DrawState::blend, on); }
  void SetBlendFactors(Blend s, Blend d) override {
    Change(&DrawState::src, s);
    Change(&DrawState::dst, d);
  }
  void SetLighting(bool on) override { Change(&DrawState::lighting, on); }
  void SetGouraud(bool on) override { Change(&DrawState::gouraud, on); }
  void SetCullCounterClockwise(bool on) override { Change(&DrawState::cull, on); }
  void SetFog(const FogState& f) override {
    const FogState& o = state_.fog;
    // Only enable, colour, start and end decide whether the fog changed.
    if (o.enable == f.enable && o.color == f.color && o.start == f.start && o.end == f.end) return;
    Flush();
    state_.fog = f;
  }
  // Ambient and material are plain uniforms, marked by lights_dirty_. Light changes mark the light
  // block, which Apply rebuilds and uploads.
  void SetAmbient(uint32_t rgb) override {
    if (ambient_ == rgb) return;
    Flush();
    ambient_ = rgb;
    lights_dirty_ = true;
  }
  void SetMaterial(const Material& m) override {
    Flush();
    material_ = m;
    lights_dirty_ = true;
  }
  void SetLight(int index, const Light& l) override {
    Flush();
    // lights_ is keyed by index, so any index creates a slot; only enabled slots are ever sent.
    lights_[index].light = l;
    light_block_dirty_ = true;
  }
  void EnableLight(int index, bool on) override {
    Flush();
    lights_[index].enabled = on;
    light_block_dirty_ = true;
  }
  void SetLinearFilter(bool on) override { Change(&DrawState::linear, on); }
  void SetTextureModulate(bool on) override { Change(&DrawState::modulate, on); }
  void SetTextureWrap(bool on) override { Change(&DrawState::wrap, on); }

  // --- textures and targets -----------------------------------------------------------------
  bool TextureSize(int& w, int& h) const override {
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    if (w > max_texture_ || h > max_texture_) return false;
    int pw = 1, ph = 1;
    while (pw < w) pw <<= 1;
    while (ph < h) ph <<= 1;
    w = pw;
    h = ph;
    return true;
  }

  // Returns a handle from the counter shared with depth buffers and meshes, or 0 on failure. The
  // layer is filled with zeros because a reused layer still holds an older texture's pixels; the
  // buffer is freed at once so a large texture does not keep its size in memory.
  TextureHandle CreateTexture(int w, int h, bool render_target) override {
    if (!TextureSize(w, h)) return 0;
    Flush();
    Texture t;
    t.w = w;
    t.h = h;
    t.render_target = render_target;
    if (!TakeLayer(w, h, render_target, t.pool, t.layer)) return 0;
    // Every texel transparent black.
    zeros_.assign(size_t(w) * size_t(h) * 4, 0);
    // Uploads go through unit 1 so that unit 0's array, which Apply tracks in bound_array_, stays
    // bound.
    glActiveTexture(GL_TEXTURE1);  // a unit no batch uses
    glBindTexture(GL_TEXTURE_2D_ARRAY, pools_[size_t(t.pool)].id);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, t.layer, w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE, zeros_.data());
    zeros_.clear();
    zeros_.shrink_to_fit();
    glActiveTexture(GL_TEXTURE0);
    const TextureHandle handle = next_handle_++;
    textures_[handle] = t;
    return handle;
  }

  // Writes a w by hgt rectangle at (x, y), row 0 being the top, from BGRA pixels whose rows are
  // stride bytes apart. False for an unknown handle, an empty size or a rectangle reaching outside
  // the texture.
  bool UpdateTexture(TextureHandle h, int x, int y, int w, int hgt, const uint8_t* px, int stride) override {
    auto it = textures_.find(h);
    if (it == textures_.end() || w <= 0 || hgt <= 0) return false;
    const Texture& t = it->second;
    if (x < 0 || y < 0 || x + w > t.w || y + hgt > t.h) return false;
    Flush();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, pools_[size_t(t.pool)].id);
    // GL wants the row length in pixels: a stride of 1024 bytes is 256 pixels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, x, y, t.layer, w, hgt, 1, GL_BGRA, GL_UNSIGNED_BYTE, px);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
  }

  // A texture that is the current target hands drawing back to the back buffer. A render target's
  // own array is deleted and its pool slot recycled; a shared array keeps its size and only lists
  // the layer as free.
  void ReleaseTexture(TextureHandle h) override {
    if (g_process_ending) return;
    auto it = textures_.find(h);
    if (it == textures_.end()) return;
    Flush();
    if (target_ == h) {
      target_ = 0;
      BindTarget();
    }
    if (texture_ == h) texture_ = 0;
    Texture& t = it->second;
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    Pool& p = pools_[size_t(t.pool)];
    if (p.exclusive) {
      glDeleteTextures(1, &p.id);
      p = Pool{};
      free_pools_.push_back(t.pool);
      applied_valid_ = false;  // the name may come back for another array
      if (batch_pool_ == t.pool) batch_pool_ = -1;
    } else {
      p.free_layers.push_back(t.layer);
    }
    textures_.erase(it);
  }

  // No flush: a batch draws from any layer of its array.
  void SetTexture(TextureHandle h) override { texture_ = (h && textures_.count(h)) ? h : 0; }

  // Depth and stencil share one 24 plus 8 bit buffer. Returns 0 for sizes outside 1..the largest
  // texture size, or when GL fails to allocate.
  DepthHandle CreateDepthBuffer(int w, int h) override {
    if (w <= 0 || h <= 0 || w > max_texture_ || h > max_texture_) return 0;
    Flush();
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteRenderbuffers(1, &rb);
      return 0;
    }
    const DepthHandle d = next_handle_++;
    depths_[d] = rb;
    return d;
  }

  // Detaches the buffer from every target framebuffer holding it before deleting it. Binding those
  // framebuffers changed the GL binding, which BindTarget restores.
  void ReleaseDepthBuffer(DepthHandle d) override {
    if (g_process_ending) return;
    auto it = depths_.find(d);
    if (it == depths_.end()) return;
    Flush();
    for (auto& [h, t] : textures_)
      if (t.fbo && t.fbo_depth == d) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        t.fbo_depth = 0;
      }
    glDeleteRenderbuffers(1, &it->second);
    depths_.erase(it);
    BindTarget();
  }

  // Handle 0 draws to the back buffer again. The depth attachment is changed only when it differs;
  // a depth handle that is not found leaves the target without depth.
  bool SetRenderTarget(TextureHandle t, DepthHandle d) override {
    Flush();
    if (t == 0) {
      target_ = 0;
      BindTarget();
      return true;
    }
    auto it = textures_.find(t);
    if (it == textures_.end() || !it->second.render_target) return false;
    GLuint fbo = TextureFbo(it->second);
    if (!fbo) return false;
    if (it->second.fbo_depth != d) {
      auto dit = depths_.find(d);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                dit == depths_.end() ? 0 : dit->second);
      it->second.fbo_depth = d;
    }
    target_ = t;
    BindTarget();
    return true;
  }

  // Reads a rectangle, row 0 at the top, from a texture or, for handle 0, the back buffer into
  // out, which must hold r.w * r.h * 4 bytes of BGRA. False outside the target or when GL reports
  // an error.
  bool ReadPixels(TextureHandle t, const Rect& r, uint8_t* out) override {
    Flush();
    GLuint fbo = back_fbo_;
    int tw = back_w_, th = back_h_;
    if (t) {
      auto it = textures_.find(t);
      if (it == textures_.end()) return false;
      fbo = TextureFbo(it->second);
      tw = it->second.w;
      th = it->second.h;
      if (!fbo) return false;
    }
    if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > tw || r.y + r.h > th) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(r.x, r.y, r.w, r.h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    BindTarget();
    return glGetError() == GL_NO_ERROR;
  }

  // Copies rectangle r of src to (x, y) in dest. Between two textures it is a 1:1 blit between
  // their framebuffers; within one texture it goes by ReadPixels and UpdateTexture.
  bool CopyRect(TextureHandle dest, int x, int y, TextureHandle src, const Rect& r) override {
    auto di = textures_.find(dest);
    auto si = textures_.find(src);
    if (di == textures_.end() || si == textures_.end() || r.w <= 0 || r.h <= 0) return false;
    Flush();
    if (dest == src) {
      // Overlapping copies inside one texture go through memory.
      std::vector<uint8_t> px(size_t(r.w) * r.h * 4);
      if (!ReadPixels(src, r, px.data())) return false;
      return UpdateTexture(dest, x, y, r.w, r.h, px.data(), r.w * 4);
    }
    GLuint sf = TextureFbo(si->second), df = TextureFbo(di->second);
    if (!sf || !df) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sf);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, df);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, x, y, x + r.w, y + r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindTarget();
    return true;
  }

  // --- drawing -------------------------------------------------------------------------------
  void DrawPrimitiveUP(Primitive kind, int count, const void* vertices, VertexFormat format) override {
    if (count <= 0 || !vertices) return;
    const BatchKind bk = kind == Primitive::PointList                                  ? BatchKind::Points
                         : (kind == Primitive::LineList || kind == Primitive::LineStrip) ? BatchKind::Lines
                                                                                          : BatchKind::Triangles;
    int32_t layer = -1;
    int pool = -1;
    if (texture_) {
      // The lookup relies on SetTexture keeping texture_ 0 or a known handle, and on
      // ReleaseTexture clearing it.
      const Texture& t = textures_.find(texture_)->second;
      layer = t.layer;
      pool = t.pool;
    }
    if (bk != batch_kind_ || (pool >= 0 && batch_pool_ >= 0 && pool != batch_pool_)) {
      Flush();
      batch_kind_ = bk;
    }
    if (pool >= 0) batch_pool_ = pool;
    const int n = VertexCount(kind, count);
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    const int size = VertexSize(format);
    // Appends vertex i, widened to the batch format. Fields the source format lacks stay zero
    // (normal, and u and v for plain colour vertices).
    auto vert = [&](int i) {
      const uint8_t* p = bytes + size_t(i) * size;
      batch_.push_back(BatchVertex{{}, layer});
      VertexNormalTex& v = batch_.back().v;
      switch (format) {
        case VertexFormat::Color: {
          VertexColor c;
          std::memcpy(&c, p, sizeof c);
          v.x = c.x; v.y = c.y; v.z = c.z; v.color = c.color;
          break;
        }
        case VertexFormat::ColorTex: {
          VertexTex c;
          std::memcpy(&c, p, sizeof c);
          v.x = c.x; v.y = c.y; v.z = c.z; v.color = c.color; v.u = c.u; v.v = c.v;
          break;
        }
        case VertexFormat::NormalColorTex: std::memcpy(&v, p, sizeof v); break;
      }
    };
    switch (kind) {
      case Primitive::PointList:
      case Primitive::LineList:
      case Primitive::TriangleList:
        for (int i = 0; i < n; ++i) vert(i);
        break;
      case Primitive::LineStrip:
        // Each line of the strip becomes a pair: count 3 gives (0,1), (1,2), (2,3).
        for (int i = 0; i < count; ++i) {
          vert(i);
          vert(i + 1);
        }
        break;
      case Primitive::TriangleStrip:
        // Odd triangles swap their last two vertices to keep the winding: count 3 gives (0,1,2),
        // (1,3,2), (2,3,4), and each triangle starts with its first strip vertex for flat shading.
        for (int i = 0; i < count; ++i) {
          vert(i);
          if (i & 1) {
            vert(i + 2);
            vert(i + 1);
          } else {
            vert(i + 1);
            vert(i + 2);
          }
        }
        break;
      case Primitive::TriangleFan:
        // Fan triangle (0, i+1, i+2) is written rotated as (i+1, i+2, 0): the same winding, with
        // vertex i+1 first for the flat colour.
        for (int i = 0; i < count; ++i) {
          vert(i + 1);
          vert(i + 2);
          vert(0);
        }
        break;
    }
  }

  // Stores count vertices in a buffer with an array of its own; returns 0, with the GL error kept
  // for LastError, when creating it fails. Up to eight errors already queued are read off first so
  // that they are not counted against this buffer. The device's own array and buffer are bound
  // again afterwards.
  BufferHandle CreateVertexBuffer(const VertexNormalTex* v, int count) override {
    if (!v || count <= 0) return 0;
    Flush();
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }  // an older error is not this buffer's
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    BindVao(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * sizeof(VertexNormalTex)), v, GL_STATIC_DRAW);
    const GLsizei stride = sizeof(VertexNormalTex);
    VertexAttributes(stride);
    glDisableVertexAttribArray(4);  // the layer comes as a constant at each draw
    BindVao(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
      last_error_ = int(e);
      glDeleteBuffers(1, &m.vbo);
      glDeleteVertexArrays(1, &m.vao);
      return 0;
    }
    m.count = count;
    const BufferHandle b = next_handle_++;
    meshes_[b] = m;
    return b;
  }

  // Overwrites the first count vertices; count may not exceed the buffer's size, and 0 does
  // nothing and succeeds.
  bool UpdateVertexBuffer(BufferHandle b, const VertexNormalTex* v, int count) override {
    auto it = meshes_.find(b);
    if (it == meshes_.end() || !v || count < 0 || count > it->second.count) return false;
    if (count == 0) return true;
    Flush();
    glBindBuffer(GL_ARRAY_BUFFER, it->second.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size_t(count) * sizeof(VertexNormalTex)), v);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    return true;
  }

  // GL draws any count a buffer holds; meshes are cut into buffers of at
  // most three times this many vertices all the same.
  int MaxPrimitiveCount() const override { return 1 << 20; }
  int LastError() const override { return last_error_; }

  // Nothing is freed once the program is ending; see g_process_ending.
  void ReleaseVertexBuffer(BufferHandle b) override {
    if (g_process_ending) return;
    auto it = meshes_.find(b);
    if (it == meshes_.end()) return;
    Flush();
    glDeleteBuffers(1, &it->second.vbo);
    if (bound_vao_ == it->second.vao) bound_vao_ = 0;  // deleting it unbound it
    glDeleteVertexArrays(1, &it->second.vao);
    meshes_.erase(it);
  }

  // Draws the first count primitives of a stored buffer with the current state and texture, after
  // the pending batch so that order is kept. batch_pool_ is borrowed for the texture's array so
  // Apply binds it, and is cleared afterwards.
  void DrawVertexBuffer(BufferHandle b, Primitive kind, int count) override {
    auto it = meshes_.find(b);
    if (it == meshes_.end() || count <= 0) return;
    Flush();
    int layer = -1;
    if (texture_) {
      const Texture& t = textures_.find(texture_)->second;
      batch_pool_ = t.pool;
      layer = t.layer;
    }
    if (!Apply()) return;
    batch_pool_ = -1;
    // Indexed by the Primitive value, so the order must follow that enum's.
    const GLenum modes[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                            GL_TRIANGLE_FAN};
    const int n = std::min(VertexCount(kind, count), it->second.count);
    // The mesh's vertex array stays bound until a batch needs the device's
    // own, so meshes drawn one after another bind nothing in between.
    BindVao(it->second.vao);
    if (layer != layer_attribute_) {
      // Attribute 4 is disabled in mesh arrays, so this constant supplies every vertex's layer.
      // The cache starts at -2, a value no draw uses, so the first mesh draw always sets it.
      glVertexAttribI1i(4, layer);
      layer_attribute_ = layer;
    }
    glDrawArrays(modes[int(kind)], 0, n);
  }

  // Draws the batch with the current state and empties it. When no program can be built the batch
  // is dropped undrawn.
  void Flush() override {
    if (batch_.empty()) {
      batch_pool_ = -1;
      return;
    }
    if (!Apply()) {
      batch_.clear();
      batch_pool_ = -1;
      return;
    }
    BindVao(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = batch_.size() * sizeof(BatchVertex);
    // The stream buffer grows to at least 1 MiB; batches are appended one after another, and a
    // batch that does not fit in what remains takes a fresh store (orphaning). With 1 MiB, 900 KiB
    // used and a 200 KiB batch, the store is replaced and the batch written at offset 0.
    if (bytes > vbo_size_) {
      vbo_size_ = std::max(bytes, size_t(1) << 20);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_size_), nullptr, GL_STREAM_DRAW);
      vbo_used_ = 0;
    }
    if (vbo_used_ + bytes > vbo_size_) {
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_size_), nullptr, GL_STREAM_DRAW);  // orphan
      vbo_used_ = 0;
    }
    // Unsynchronised mapping is possible because the range past vbo_used_ has not been written
    // since the store was last replaced, so no queued draw reads it.
    void* dst = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(vbo_used_), GLsizeiptr(bytes),
                                 GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (dst) {
      std::memcpy(dst, batch_.data(), bytes);
      glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, GLintptr(vbo_used_), GLsizeiptr(bytes), batch_.data());
    }
    const GLenum mode = batch_kind_ == BatchKind::Points ? GL_POINTS
                        : batch_kind_ == BatchKind::Lines ? GL_LINES
                                                          : GL_TRIANGLES;
    // vbo_used_ only grows by whole vertices and resets to 0, so it divides exactly into the first
    // vertex index.
    glDrawArrays(mode, GLint(vbo_used_ / sizeof(BatchVertex)), GLsizei(batch_.size()));
    vbo_used_ += bytes;
    batch_.clear();
    batch_pool_ = -1;
  }

 private:
  struct LightSlot {
    Light light;
    bool enabled = false;
  };

  // A failed build stays in the map with id 0 and returns null on every later call, so a program
  // that will not compile is not retried each draw.
  Program* ProgramFor(unsigned bits, std::string* err = nullptr) {
    auto it = programs_.find(bits);
    if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
    Program& p = programs_[bits];
    if (!p.Build(bits, err)) {
      if (p.id) glDeleteProgram(p.id);
      p.id = 0;
      return nullptr;
    }
    return &p;
  }

  // A free layer of size w x h: in an array of that size with room, else in
  // a grown or a new array. Render targets get an array of their own.
  bool TakeLayer(int w, int h, bool exclusive, int& pool, int& layer) {
    if (!exclusive) {
      for (size_t i = 0; i < pools_.size(); ++i) {
        Pool& p = pools_[i];
        if (p.exclusive || p.w != w || p.h != h || !p.id) continue;
        if (!p.free_layers.empty()) {
          pool = int(i);
          layer = p.free_layers.back();
          p.free_layers.pop_back();
          return true;
        }
        if (p.used < p.capacity) {
          pool = int(i);
          layer = p.used++;
          return true;
        }
        // Grow this array when the device allows more layers.
        const int64_t bytes_per_layer = int64_t(w) * h * 4;
        int cap = p.capacity * 2;
        if (cap > max_layers_) cap = max_layers_;
        if (cap > p.capacity && bytes_per_layer * cap <= (int64_t(1) << 30) && Grow(p, cap)) {
          pool = int(i);
          layer = p.used++;
          return true;
        }
      }
    }
    // A new array: small layers come several at a time.
    const int64_t bytes_per_layer = int64_t(w) * h * 4;
    // A new array takes 4 MiB worth of layers, between 1 and 16: 64 by 64 (16 KiB) gives 16, 512
    // by 512 (1 MiB) gives 4, 2048 by 2048 gives 1. A render target gets one.
    int cap = exclusive ? 1 : int(std::clamp<int64_t>((int64_t(4) << 20) / std::max<int64_t>(bytes_per_layer, 1), 1, 16));
    cap = std::min(cap, max_layers_);
    Pool p;
    p.w = w;
    p.h = h;
    p.capacity = cap;
    p.exclusive = exclusive;
    glGenTextures(1, &p.id);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, p.id);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, w, h, cap, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glActiveTexture(GL_TEXTURE0);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &p.id);
      return false;
    }
    // Layer 0 is the one handed out here.
    p.used = 1;
    if (!free_pools_.empty()) {
      pool = free_pools_.back();
      free_pools_.pop_back();
      pools_[size_t(pool)] = std::move(p);
    } else {
      pool = int(pools_.size());
      pools_.push_back(std::move(p));
    }
    layer = 0;
    // A new name may equal the one last bound on unit 0, so everything is re-sent.
    applied_valid_ = false;
    return true;
  }

  // Moves an array's layers into a larger array.
  bool Grow(Pool& p, int cap) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, id);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, p.w, p.h, cap, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glActiveTexture(GL_TEXTURE0);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &id);
      return false;
    }
    glDisable(GL_SCISSOR_TEST);
    for (int l = 0; l < p.used; ++l) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, copy_fbo_[0]);
      glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, p.id, 0, l);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy_fbo_[1]);
      glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, id, 0, l);
      glBlitFramebuffer(0, 0, p.w, p.h, 0, 0, p.w, p.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copy_fbo_[0]);
    glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy_fbo_[1]);
    glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
    glDeleteTextures(1, &p.id);
    // Views of the old array are gone.
    const int index = int(&p - pools_.data());
    for (auto& [h, t] : textures_)
      if (t.pool == index && t.fbo) {
        glDeleteFramebuffers(1, &t.fbo);
        t.fbo = 0;
      }
    p.id = id;
    p.capacity = cap;
    BindTarget();
    applied_valid_ = false;
    return true;
  }

  // Sides below 1 become 1. The colour buffer has no alpha. Leaves drawing on the back buffer with
  // the viewport covering all of it.
  bool MakeBackBuffer(int w, int h) {
    back_w_ = std::max(w, 1);
    back_h_ = std::max(h, 1);
    glGenRenderbuffers(1, &back_color_);
    glBindRenderbuffer(GL_RENDERBUFFER, back_color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, back_w_, back_h_);
    glGenRenderbuffers(1, &back_depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, back_depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, back_w_, back_h_);
    glGenFramebuffers(1, &back_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, back_fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, back_color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, back_depth_);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    target_ = 0;
    viewport_ = Rect{0, 0, back_w_, back_h_};
    glViewport(0, 0, back_w_, back_h_);
    return ok;
  }

  void DeleteBackBuffer() {
    if (back_fbo_) glDeleteFramebuffers(1, &back_fbo_);
    if (back_color_) glDeleteRenderbuffers(1, &back_color_);
    if (back_depth_) glDeleteRenderbuffers(1, &back_depth_);
    back_fbo_ = back_color_ = back_depth_ = 0;
  }

  // Returns the texture's framebuffer, made on first use, or 0 when GL reports it incomplete.
  // Making it binds it, so the drawing target is bound again afterwards.
  GLuint TextureFbo(Texture& t) {
    if (!t.fbo) {
      glGenFramebuffers(1, &t.fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, pools_[size_t(t.pool)].id, 0, t.layer);
      t.fbo_depth = 0;
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &t.fbo);
        t.fbo = 0;
      }
      BindTarget();
    }
    return t.fbo;
  }

  // Binds the current target's framebuffer, or the back buffer's when there is no target or its
  // framebuffer cannot be made.
  void BindTarget() {
    GLuint fbo = back_fbo_;
    if (target_) {
      auto it = textures_.find(target_);
      if (it != textures_.end()) fbo = TextureFbo(it->second) ? it->second.fbo : back_fbo_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }

  // Brings the GL state in line with the state of the batch about to be drawn.
  bool Apply() {
    const DrawState& s = state_;
    DrawState& a = applied_;
    const bool all = !applied_valid_;
    const unsigned bits = (s.gouraud ? 0u : unsigned(kFlat)) | (s.lighting ? unsigned(kLighting) : 0u) |
                          (s.fog.enable ? unsigned(kFog) : 0u) | (s.alphatest ? unsigned(kAlphaTest) : 0u) |
                          (s.modulate ? unsigned(kModulate) : 0u);
    Program* p = ProgramFor(bits);
    if (!p) return false;
    const bool fresh = all || current_program_ != p;
    if (fresh) {
      glUseProgram(p->id);
      current_program_ = p;
      matrices_dirty_ = lights_dirty_ = true;
    }
    if (all || s.zenable != a.zenable) (s.zenable ? glEnable : glDisable)(GL_DEPTH_TEST);
    if (all || s.zwrite != a.zwrite) glDepthMask(s.zwrite ? GL_TRUE : GL_FALSE);
    if (all || s.blend != a.blend) (s.blend ? glEnable : glDisable)(GL_BLEND);
    if (all || s.src != a.src || s.dst != a.dst) glBlendFunc(GLBlend(s.src), GLBlend(s.dst));
    if (all || s.cull != a.cull) (s.cull ? glEnable : glDisable)(GL_CULL_FACE);
    // The array bound to unit 0 is the batch's pool's, or none for a batch without textures.
    const GLuint array = batch_pool_ >= 0 ? pools_[size_t(batch_pool_)].id : 0;
    if (all || array != bound_array_) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D_ARRAY, array);
      bound_array_ = array;
    }
    if (all || s.linear != a.linear || s.wrap != a.wrap) glBindSampler(0, samplers_[(s.linear ? 1 : 0) | (s.wrap ? 2 : 0)]);
    if (s.alphatest && (fresh || s.alpharef != a.alpharef)) glUniform1f(p->alpharef, float(s.alpharef));
    if (s.fog.enable && (fresh || std::memcmp(&s.fog, &a.fog, sizeof s.fog) != 0)) {
      glUniform3f(p->fogcolor, ((s.fog.color >> 16) & 255) / 255.f, ((s.fog.color >> 8) & 255) / 255.f,
                  (s.fog.color & 255) / 255.f);
      glUniform2f(p->fogrange, s.fog.start, s.fog.end);
    }
    if (fresh || viewport_.w != pixel_w_ || viewport_.h != pixel_h_) {
      pixel_w_ = viewport_.w;
      pixel_h_ = viewport_.h;
      // The size of one pixel in the coordinates the shader offsets by: a 640 by 480 viewport
      // gives (1/640, 1/480).
      glUniform2f(p->pixel, pixel_w_ > 0 ? 1.f / float(pixel_w_) : 0.f, pixel_h_ > 0 ? 1.f / float(pixel_h_) : 0.f);
    }
    if (matrices_dirty_) {
      const Matrix& w = transforms_[0];
      const Matrix wv = Multiply(w, transforms_[1]);
      const Matrix wvp = Multiply(wv, transforms_[2]);
      // Row-vector matrices read as column-major are their own transposes:
      // GLSL's M * v then computes v * M.
      glUniformMatrix4fv(p->wvp, 1, GL_FALSE, &wvp.m[0][0]);
      // A projection whose m[2][3] is not 0 divides by the eye depth, which then measures the fog;
      // otherwise the 0..1 target depth does.
      if (p->fog_eye >= 0) glUniform1i(p->fog_eye, transforms_[2].m[2][3] != 0.0f);
      if (p->world >= 0) glUniformMatrix4fv(p->world, 1, GL_FALSE, &w.m[0][0]);
      if (p->worldview >= 0) glUniformMatrix4fv(p->worldview, 1, GL_FALSE, &wv.m[0][0]);
      if (p->normal >= 0) {
        // Normals: inverse transpose of the world's 3x3 part.
        const float a00 = w.m[0][0], a01 = w.m[0][1], a02 = w.m[0][2];
        const float a10 = w.m[1][0], a11 = w.m[1][1], a12 = w.m[1][2];
        const float a20 = w.m[2][0], a21 = w.m[2][1], a22 = w.m[2][2];
        const float det =
            a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
        // A singular world matrix gives all-zero normals, which the shader leaves unlit by diffuse
        // light. Uniform scale 2 gives det 8 and a normal matrix of 0.5 times the identity; the
        // shader renormalises.
        const float id = det != 0 ? 1.f / det : 0.f;
        // The cofactors over the determinant, read column by column, are the
        // inverse, which GLSL's M * n needs for the inverse transpose.
        const float n[9] = {(a11 * a22 - a12 * a21) * id,  -(a10 * a22 - a12 * a20) * id, (a10 * a21 - a11 * a20) * id,
                            -(a01 * a22 - a02 * a21) * id, (a00 * a22 - a02 * a20) * id,  -(a00 * a21 - a01 * a20) * id,
                            (a01 * a12 - a02 * a11) * id,  -(a00 * a12 - a02 * a10) * id, (a00 * a11 - a01 * a10) * id};
        glUniformMatrix3fv(p->normal, 1, GL_FALSE, n);
      }
      matrices_dirty_ = false;
    }
    // Rebuilt only while lighting is on, otherwise it stays dirty until then. The enabled lights
    // with the lowest indices fill up to eight slots of 24 floats: type and range, diffuse,
    // ambient, position, direction, attenuation at offsets 0, 4, 8, 12, 16 and 20. Only the n
    // slots used are uploaded, and the shader loops over u_nlights of them.
    if (light_block_dirty_ && s.lighting) {
      float data[8 * 6 * 4] = {};
      int n = 0;
      for (auto& [index, slot] : lights_) {
        if (!slot.enabled || n == 8) continue;
        const Light& l = slot.light;
        float* d = data + n * 24;
        d[0] = float(l.type);
        d[1] = l.type == Light::Point ? l.range : 0.f;
        d[4] = l.diffuse.r; d[5] = l.diffuse.g; d[6] = l.diffuse.b; d[7] = l.diffuse.a;
        d[8] = l.ambient.r; d[9] = l.ambient.g; d[10] = l.ambient.b; d[11] = l.ambient.a;
        d[12] = l.position[0]; d[13] = l.position[1]; d[14] = l.position[2];
        d[16] = l.direction[0]; d[17] = l.direction[1]; d[18] = l.direction[2];
        d[20] = l.attenuation0; d[21] = l.attenuation1; d[22] = l.attenuation2;
        ++n;
      }
      glBindBuffer(GL_UNIFORM_BUFFER, lights_ubo_);
      glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(n * 24 * sizeof(float)), data);
      light_count_ = n;
      light_block_dirty_ = false;
      lights_dirty_ = true;
    }
    if (lights_dirty_ && s.lighting) {
      glUniform3f(p->ambient, ((ambient_ >> 16) & 255) / 255.f, ((ambient_ >> 8) & 255) / 255.f,
                  (ambient_ & 255) / 255.f);
      glUniform4f(p->mat_ambient, material_.ambient.r, material_.ambient.g, material_.ambient.b,
                  material_.ambient.a);
      glUniform4f(p->mat_emissive, material_.emissive.r, material_.emissive.g, material_.emissive.b,
                  material_.emissive.a);
      glUniform1i(p->nlights, light_count_);
      lights_dirty_ = false;
    }
    applied_ = s;
    applied_valid_ = true;
    return true;
  }

  SDL_Window* window_;
  SDL_GLContext ctx_;
  std::unordered_map<unsigned, Program> programs_;
  // Points into programs_, whose elements keep their addresses as the map grows.
  Program* current_program_ = nullptr;
  GLuint vao_ = 0, vbo_ = 0;
  GLuint bound_vao_ = 0;
  int layer_attribute_ = -2;  // the constant layer of mesh draws last set
  GLuint lights_ubo_ = 0;
  bool light_block_dirty_ = true;
  int light_count_ = 0;
  // Size of the stream buffer's store and the bytes of it already drawn from since it was last
  // replaced.
  size_t vbo_size_ = 0, vbo_used_ = 0;
  GLuint samplers_[4] = {};
  GLuint copy_fbo_[2] = {};
  GLint max_texture_ = 2048;
  GLint max_layers_ = 256;

  GLuint back_fbo_ = 0, back_color_ = 0, back_depth_ = 0;
  int back_w_ = 0, back_h_ = 0;
  int shown_w_ = 1 << 30, shown_h_ = 1 << 30;  // all of the back buffer until told
  TextureHandle target_ = 0;
  Rect viewport_;
  // The viewport size last sent as the pixel uniform; -1 forces the first send.
  int pixel_w_ = -1, pixel_h_ = -1;

  std::array<Matrix, 3> transforms_{};
  bool matrices_dirty_ = true;
  uint32_t ambient_ = 0;
  Material material_;
  std::map<int, LightSlot> lights_;  // by index: the lowest eight enabled count
  bool lights_dirty_ = true;

  DrawState state_, applied_;
  bool applied_valid_ = false;

  TextureHandle texture_ = 0;  // set by SetTexture
  // The array bound to texture unit 0, to skip rebinding.
  GLuint bound_array_ = 0;
  std::vector<Pool> pools_;
  // Indices of pool slots whose render-target array was deleted, reused before pools_ grows.
  std::vector<int> free_pools_;
  std::unordered_map<TextureHandle, Texture> textures_;
  std::unordered_map<DepthHandle, GLuint> depths_;
  // One counter for textures, depth buffers and meshes, so no two resources share a handle.
  TextureHandle next_handle_ = 1;
  std::vector<uint8_t> zeros_;

  struct Mesh {
    GLuint vao = 0, vbo = 0;
    int count = 0;
  };
  std::unordered_map<BufferHandle, Mesh> meshes_;
  int last_error_ = 0;

  std::vector<BatchVertex> batch_;
  BatchKind batch_kind_ = BatchKind::None;
  int batch_pool_ = -1;  // the array the batch's textures are layers of
};

}  // namespace

// Makes a GL context for the window and a device with a back buffer of the given size. Returns
// null, with a reason in error, when there is no window, no context or Init fails; a device that
// fails Init is destroyed, deleting its context.
std::unique_ptr<RenderDevice> CreateGLDevice(SDL_Window* window, int back_w, int back_h, std::string* error) {
  if (!window) {
    if (error) *error = "no window";
    return nullptr;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(window, ctx);
  // Registered once, however many devices are made, and only after the first context exists.
  static const bool registered = std::atexit([] { g_process_ending = true; }) == 0;
  (void)registered;
  auto dev = std::make_unique<GLDevice>(window, ctx);
  if (!dev->Init(back_w, back_h, error)) return nullptr;
  return dev;
}

}  // namespace zr::platform
