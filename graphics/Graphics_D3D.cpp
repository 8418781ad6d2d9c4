/*
 * Keeps the program's one rendering device and the state around it: every call goes through
 * `g_dev.active`, which is null until init and again after release, so each entry point first
 * checks for a device. GR_D3D_Init and GR_D3D_Init_With first release any old device, record the
 * region and sync wish, install a device and run FinishInit, which clears the whole back buffer,
 * narrows drawing to the region and pushes the cached render states. The setters always store into
 * `g_states` and forward to the device only when one exists, so GR_D3D_Restore_States can replay
 * them after init or GR_D3D_Reset. Frames go Start_Frame, draws, End_Frame, which presents the
 * region scaled into the window.
 */
#include "Graphics_D3D.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Background_Class.h"
#include "Font_Class.h"
#include "Graphics_3D_Model.h"
#include "Graphics_Matrix.h"
#include "Graphics_Surface.h"
#include "Graphics_Texture.h"
#include "Graphics_Window.h"
#include "Sprite_Class.h"
#include "platform/DeferredDevice.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/gl/GL_Device.h"
#include "runner/GameSettings.h"
#include "runner/Trace.h"

namespace zr {

using platform::Blend;
using platform::RenderDevice;

namespace {

// All device-level state in one place; only this file touches it.
struct RDevice {
  std::unique_ptr<RenderDevice> device;
  // What calls go to: the device, or the real one a deferred device made.
  RenderDevice* active = nullptr;
  // The size the game draws into, never larger than the current display mode on the paths that set
  // it.
  int region_w = 0, region_h = 0;
  bool synchronised = false;  // the game's wish (set_synchronization, the device flags)
  bool vsync = false;         // the runner's, for even frames
  bool fast = false;          // steps run as fast as they can: no waiting at all
  // ApplySync compares the wanted 0 or 1 with this, so -1 makes the next call reach the device
  // whatever it wants.
  int applied_sync = -1;      // what the device was last told; -1 nothing yet
  bool reset_requested = false;
  // Only 0, 2, 4 or 8, as GR_D3D_Request_Reset filters it.
  int pending_aa = 0;
};
// Never destroyed: the tables of textured resources are emptied by their own
// destructors at exit and ask for the device then, whatever the order in
// which the globals of different files go.
RDevice& g_dev = *new RDevice();

// Kept even with no device, so a later device gets the game's states back through
// GR_D3D_Restore_States.
RRenderStates g_states;
bool g_3d = false;
bool g_perspective = false;
void (*g_frame_observer)() = nullptr;

RenderDevice* Dev() { return g_dev.active; }

// Presenting waits when the game or the runner asks, unless unthrottled: synchronised = true with
// fast = true gives false. Without a device `applied_sync` is left alone, so the wish is applied
// by a later call.
void ApplySync() {
  const bool want = !g_dev.fast && (g_dev.synchronised || g_dev.vsync);
  if (!Dev() || int(want) == g_dev.applied_sync) return;
  g_dev.applied_sync = int(want);
  Dev()->SetSynchronised(want);
}

// The alpha test, at reference 0, is on only with hidden surfaces in 3D mode.
void ApplyHidden() {
  if (!Dev()) return;
  Dev()->SetZEnable(g_states.hidden);
  Dev()->SetAlphaTest(g_states.hidden && g_3d, 0);
}

// The fog colour is a script colour and is sent fully opaque.
void ApplyFog() {
  if (!Dev()) return;
  platform::FogState f;
  f.enable = g_states.fog;
  f.color = ColorToARGB(g_states.fog_color, 1.0);
  f.start = float(g_states.fog_start);
  f.end = float(g_states.fog_end);
  Dev()->SetFog(f);
}

// Needs Dev() non-null; both init paths set `active` just before calling it.
bool FinishInit() {
  RenderDevice* d = Dev();
  WriteTrace("D3D Create Device :: Success");
  WriteTrace("D3D Create Device :: Clear");
  // A new device has heard nothing yet, so the sync state must be sent again.
  g_dev.applied_sync = -1;
  ApplySync();
  // The shown area and viewport are widened to the whole back buffer first so the clear covers it
  // all, not only the region.
  d->SetShownArea(d->BackBufferWidth(), d->BackBufferHeight());
  d->SetViewport({0, 0, d->BackBufferWidth(), d->BackBufferHeight()});
  d->Clear(true, 0xFF000000u, true, 1.0f);
  d->SetShownArea(g_dev.region_w, g_dev.region_h);
  GR_D3D_Set_Viewport(0, 0, g_dev.region_w, g_dev.region_h);
  GR_D3D_Set_View(0, 0, g_dev.region_w, g_dev.region_h, 0);
  WriteTrace("D3D Create Device :: Texture Init");
  // Textures of an earlier device cannot be used on this one.
  GR_Texture_Clear_Table();
  WriteTrace("D3D Create Device :: Settings Init");
  GR_D3D_Restore_States();
  WriteTrace("D3D Create Device :: Finished");
  return true;
}

const char* const kNoWindow = "no window";
const char* const kNoDirect3D =
    "Failed to initialize Direct3D. Old graphics cards do not support this. Also make sure version 8.0 or later "
    "of DirectX is installed on your machine.";
const char* const kCreateDeviceFailed =
    "D3D.CreateDevice() Error: Please check that your graphics card meets the minimum requirements and that your "
    "drivers are up-to-date. If your graphics card has little memory, try switching your computer to a lower "
    "resolution. (Error: -1)";

// The OpenGL device on the runner window; null with the reason in `error`.
std::unique_ptr<RenderDevice> MakeGLDevice(int back_w, int back_h, int flags, std::string* error) {
  // Without the runner window no device can be made; the caller maps this reason to its own
  // message.
  SDL_Window* window = platform::RunnerWindow();
  if (!window) {
    *error = kNoWindow;
    return nullptr;
  }
  // Bit 31 of flags changes only the trace text; the device is created the same way either way.
  const char* mode_text = (uint32_t(flags) & 0x80000000u) ? "S/W" : "H/W";
  WriteTrace(std::string("D3D Create Device :: ") + mode_text + " processing + D24S8 + Copy");
  auto dev = platform::CreateGLDevice(window, back_w, back_h, error);
  if (!dev) WriteTrace("D3D Create Device :: " + *error);
  return dev;
}

// Bit 0 of flags is the wait for the vertical blank; the region is clamped to the screen, e.g.
// 1920 x 1200 on 1280 x 1024 gives 1280 x 1024.
void SetRegionFromArgs(int w, int h, int flags) {
  g_dev.synchronised = (flags & 1) != 0;
  const auto m = platform::CurrentDisplayMode();
  g_dev.region_w = std::min(w, m.width);
  g_dev.region_h = std::min(h, m.height);
}

}  // namespace

// 0.5 gives 127.5, rounded to even 128; negative values and NaN fail `a > 0` and give 0.
uint32_t AlphaByte(double alpha) {
  const double a = std::nearbyint(alpha * 255.0);
  if (!(a > 0)) return 0;
  if (a > 255) return 255;
  return uint32_t(a);
}

// Red and blue swap places: 0x0000FF (red) with alpha 1 gives 0xFFFF0000.
uint32_t ColorToARGB(int64_t col, double alpha) {
  const uint32_t c = uint32_t(col);
  return AlphaByte(alpha) << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

RenderDevice* GR_Device() { return Dev(); }
bool& GR_3D_Mode() { return g_3d; }
bool& GR_3D_Perspective() { return g_perspective; }

// The region and sync flag are stored before the depth check, so they hold even when init fails.
bool GR_D3D_Init(int w, int h, int flags) {
  GR_D3D_Release();
  SetRegionFromArgs(w, h, flags);
  const auto mode = platform::CurrentDisplayMode();
  if (mode.depth != 16 && mode.depth != 32) {
    platform::ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  // The back buffer takes the display mode size here too; the region is only the part of it the
  // game uses.
  if (platform::VideoIsVirtual()) {
    // Nobody sees this window: the renderer is started only when something
    // needs pixels (a texture, a draw, a read-back), so a game that never
    // draws never loads it.
    g_dev.device = std::make_unique<platform::DeferredDevice>(
        mode.width, mode.height, [flags](int bw, int bh, std::string* error) { return MakeGLDevice(bw, bh, flags, error); },
        &g_dev.active, [](const std::string&) { platform::ShowMessage(kCreateDeviceFailed); });
    g_dev.active = g_dev.device.get();
    return FinishInit();
  }
  std::string error;
  auto dev = MakeGLDevice(mode.width, mode.height, flags, &error);
  if (!dev) {
    // A missing window is reported as a missing Direct3D; any other failure as a failed device
    // creation.
    platform::ShowMessage(error == kNoWindow ? kNoDirect3D : kCreateDeviceFailed);
    return false;
  }
  g_dev.device = std::move(dev);
  g_dev.active = g_dev.device.get();
  return FinishInit();
}

// The old device is released before the null check, so a null argument leaves no device.
bool GR_D3D_Init_With(std::unique_ptr<RenderDevice> device, int w, int h, int flags) {
  GR_D3D_Release();
  SetRegionFromArgs(w, h, flags);
  if (!device) return false;
  g_dev.device = std::move(device);
  g_dev.active = g_dev.device.get();
  return FinishInit();
}

// Model and texture buffers belong to the device, so they are let go before it is destroyed.
void GR_D3D_Release() {
  Model_Release_All_Buffers();
  GR_Texture_Release_All();
  g_dev.active = nullptr;
  g_dev.device.reset();
}

void GR_D3D_Start_Frame() {
  if (!Dev()) return;
  Dev()->BeginScene();
}

namespace {
// The region of the back buffer is scaled into the present rectangle of the window; the rest of
// the window shows the window colour, turned from BGR to RGB with no alpha.
bool PresentRegion() {
  const RPictureRect r = GR_Present_Rect();
  int cw = 0, ch = 0;
  platform::WindowPixelSize(cw, ch);
  const int32_t col = WindowState().color;
  const uint32_t margin = uint32_t(col & 0xFF) << 16 | uint32_t(col & 0xFF00) | uint32_t((col >> 16) & 0xFF);
  // Whole factors keep every pixel sharp; other sizes follow the game's interpolation.
  const int sw = g_dev.region_w, sh = g_dev.region_h;
  // Region 320 x 240 in 640 x 480 is whole and stays unfiltered; in 800 x 600 (800 % 320 = 160) it
  // follows the game's interpolation. The size check keeps the modulo off zero.
  const bool whole = sw > 0 && sh > 0 && r.w % sw == 0 && r.h % sh == 0;
  return Dev()->Present({0, 0, sw, sh}, {r.x, r.y, r.w, r.h}, cw, ch, margin, g_states.interpolation && !whole);
}
}  // namespace

// The observer runs after EndScene and before Present, while the finished picture is still in the
// back buffer.
void GR_D3D_End_Frame() {
  if (!Dev()) return;
  Dev()->EndScene();
  if (g_frame_observer) g_frame_observer();
  if (g_dev.synchronised) GR_D3D_Wait_VSync();
  // A failed present is taken as a lost device and answered with a reset.
  if (!PresentRegion()) GR_D3D_Reset();
}

void GR_D3D_Set_Frame_Observer(void (*observer)()) { g_frame_observer = observer; }

// Presenting without a reset: a failure here is ignored.
void GR_D3D_Refresh() {
  if (!Dev()) return;
  if (g_frame_observer) g_frame_observer();
  PresentRegion();
}

void GR_D3D_Repaint() {
  if (!Dev()) return;
  PresentRegion();
}

// Surfaces are freed before the device reset and stay freed when it fails. The region is clamped
// again because the display mode may have shrunk, and the view goes back to the region at angle 0.
bool GR_D3D_Reset() {
  if (!Dev()) return false;
  const auto mode = platform::CurrentDisplayMode();
  Surface_Free_All();
  if (!Dev()->Reset(mode.width, mode.height)) return false;
  g_dev.region_w = std::min(g_dev.region_w, mode.width);
  g_dev.region_h = std::min(g_dev.region_h, mode.height);
  Dev()->SetShownArea(Dev()->BackBufferWidth(), Dev()->BackBufferHeight());
  Dev()->SetViewport({0, 0, Dev()->BackBufferWidth(), Dev()->BackBufferHeight()});
  Dev()->Clear(true, 0, true, 1.0f);
  Dev()->SetShownArea(g_dev.region_w, g_dev.region_h);
  GR_D3D_Set_Viewport(0, 0, g_dev.region_w, g_dev.region_h);
  GR_D3D_Set_View(0, 0, g_dev.region_w, g_dev.region_h, 0);
  GR_D3D_Restore_States();
  return true;
}

// Nothing happens when the clamped size equals the current one; otherwise the view is reset to the
// region at the origin, angle 0.
void GR_D3D_Set_Region(int w, int h) {
  const auto m = platform::CurrentDisplayMode();
  w = std::min(w, m.width);
  h = std::min(h, m.height);
  if (w == g_dev.region_w && h == g_dev.region_h) return;
  g_dev.region_w = w;
  g_dev.region_h = h;
  if (Dev()) Dev()->SetShownArea(w, h);
  GR_D3D_Set_Viewport(0, 0, w, h);
  GR_D3D_Set_View(0, 0, w, h, 0);
}

void GR_D3D_Get_Region(int& w, int& h) {
  w = g_dev.region_w;
  h = g_dev.region_h;
}

void GR_D3D_Set_Viewport(int x, int y, int w, int h) {
  if (!Dev()) return;
  Dev()->SetViewport({x, y, w, h});
}

namespace {
// The rectangle of the room the current view shows (for clipping what is
// drawn repeatedly to what can be seen).
struct ViewRect {
  // Updated by GR_D3D_Set_View_As even without a device, so GR_D3D_Get_View and GR_D3D_Get_Visible
  // still answer.
  double x = 0, y = 0, w = 0, h = 0, angle = 0;
} g_view;
}  // namespace

// The half sizes become those of the rotated rectangle's bounding box: w = 100, h = 50 at 90
// degrees give hw about 25 and hh about 50.
void GR_D3D_Get_Visible(double& left, double& top, double& right, double& bottom) {
  const double cx = g_view.x + g_view.w / 2, cy = g_view.y + g_view.h / 2;
  double hw = std::abs(g_view.w) / 2, hh = std::abs(g_view.h) / 2;
  if (g_view.angle != 0) {
    const double a = g_view.angle * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    const double rw = hw * c + hh * s, rh = hw * s + hh * c;
    hw = rw;
    hh = rh;
  }
  // A perspective view sees more than its rectangle at depth 0.
  if (g_3d && g_perspective) {
    hw *= 4;
    hh *= 4;
  }
  left = cx - hw - 1;
  right = cx + hw + 1;
  top = cy - hh - 1;
  bottom = cy + hh + 1;
}

void GR_D3D_Get_View(double& x, double& y, double& w, double& h, double& angle) {
  x = g_view.x;
  y = g_view.y;
  w = g_view.w;
  h = g_view.h;
  angle = g_view.angle;
}

// Perspective only when 3D mode and perspective are both on.
void GR_D3D_Set_View(double x, double y, double w, double h, double angle) {
  GR_D3D_Set_View_As(x, y, w, h, angle, g_3d && g_perspective);
}

// The angle is negated into the up vector: 0 degrees gives up = (0, 1, 0).
void GR_D3D_Set_View_As(double x, double y, double w, double h, double angle, bool perspective) {
  g_view = {x, y, w, h, angle};
  if (!Dev()) return;
  using namespace gfx;
  const float cx = float(x + w / 2), cy = float(y + h / 2);
  const double a = -angle * M_PI / 180;
  const float up[3] = {float(std::sin(a)), float(std::cos(a)), 0};
  const float at[3] = {cx, cy, 0};
  if (perspective) {
    // The plane z = 0 shows the w x h rectangle, y growing downwards as in
    // the orthographic view (the negative height turns the picture the
    // same way), so switching 3D mode on keeps a room the way up it was.
    const float eye[3] = {cx, cy, float(-w)};
    Dev()->SetTransform(platform::TransformKind::View, MatrixLookAtLH(eye, at, up));
    Dev()->SetTransform(platform::TransformKind::Projection,
                        MatrixPerspectiveLH(1.0f, w != 0 ? float(-h / w) : -1.0f, 1.0f, 32000.0f));
  } else {
    const float eye[3] = {cx, cy, -16000.0f};
    Dev()->SetTransform(platform::TransformKind::View, MatrixLookAtLH(eye, at, up));
    // A view of zero size would divide by zero: keep it one unit wide.
    const float pw = w != 0 ? float(w) : 1.0f, ph = h != 0 ? float(h) : 1.0f;
    Dev()->SetTransform(platform::TransformKind::Projection, MatrixOrthoLH(pw, -ph, 1.0f, 32000.0f));
  }
}

// Clamped to the region: x = 600, w = 100 in a 640-wide region read 40 columns. `out` is left
// untouched on any failure.
bool GR_D3D_Capture(int x, int y, int w, int h, TBitmap32& out) {
  if (!Dev()) return false;
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, g_dev.region_w - x);
  h = std::min(h, g_dev.region_h - y);
  if (w <= 0 || h <= 0) return false;
  TBitmap32 bm(w, h);
  if (!Dev()->ReadPixels(0, {x, y, w, h}, bm.Bytes())) return false;
  out = std::move(bm);
  return true;
}

void GR_D3D_Wait_VSync() {
  // Presenting waits for the vertical blank while synchronised (swap interval 1).
}

void GR_D3D_Clear(uint32_t argb, bool depth) {
  if (!Dev()) return;
  Dev()->Clear(true, argb, depth, 1.0f);
}

void GR_D3D_Clear_Depth() {
  if (!Dev()) return;
  Dev()->Clear(false, 0, true, 1.0f);
}

void GR_D3D_Set_Synchronised(bool on) {
  g_dev.synchronised = on;
  ApplySync();
}

// The device is told only when the combined want changes (ApplySync).
void GR_D3D_Set_Vsync(bool on, bool unthrottled) {
  g_dev.vsync = on;
  g_dev.fast = unthrottled;
  ApplySync();
}
bool GR_D3D_Synchronised() { return g_dev.synchronised; }

// Only the low byte counts: 0x104 asks for 4, and 3 or 16 fall back to 0.
void GR_D3D_Request_Reset(int aa) {
  const int low = aa & 0xFF;
  g_dev.pending_aa = (low == 2 || low == 4 || low == 8) ? low : 0;
  g_dev.reset_requested = true;
}
// Returned by reference so the main loop can clear the request it consumed.
bool& GR_D3D_Reset_Requested() { return g_dev.reset_requested; }
int GR_D3D_Multisample_Mask() { return 0; }

const RRenderStates& GR_States() { return g_states; }

void GR_D3D_Set_Hidden(bool on) {
  g_states.hidden = on;
  ApplyHidden();
}
void GR_D3D_Set_Lighting(bool on) {
  g_states.lighting = on;
  if (Dev()) Dev()->SetLighting(on);
}
void GR_D3D_Set_Shading(bool gouraud) {
  g_states.gouraud = gouraud;
  if (Dev()) Dev()->SetGouraud(gouraud);
}
void GR_D3D_Set_Fog(bool on, int32_t col, double start, double end) {
  g_states.fog = on;
  g_states.fog_color = col;
  g_states.fog_start = start;
  g_states.fog_end = end;
  ApplyFog();
}
void GR_D3D_Set_Culling(bool on) {
  g_states.culling = on;
  if (Dev()) Dev()->SetCullCounterClockwise(on);
}
void GR_D3D_Set_Blend(Blend src, Blend dest) {
  g_states.src = src;
  g_states.dest = dest;
  if (Dev()) Dev()->SetBlendFactors(src, dest);
}
void GR_D3D_Set_Interpolation(bool on) {
  g_states.interpolation = on;
  if (Dev()) Dev()->SetLinearFilter(on);
}
void GR_D3D_Set_Texture_Blending(bool on) {
  g_states.texture_blending = on;
  if (Dev()) Dev()->SetTextureModulate(on);
}
void GR_D3D_Set_Texture_Repeat(bool on) {
  g_states.texture_repeat = on;
  if (Dev()) Dev()->SetTextureWrap(on);
}

// Alpha blending is always switched on here; every other state comes from the cache, so the order
// of the calls does not change the result.
void GR_D3D_Restore_States() {
  if (!Dev()) return;
  Dev()->SetAlphaBlendEnable(true);
  GR_D3D_Set_Culling(g_states.culling);
  GR_D3D_Set_Blend(g_states.src, g_states.dest);
  GR_D3D_Set_Lighting(g_states.lighting);
  GR_D3D_Set_Shading(g_states.gouraud);
  GR_D3D_Set_Hidden(g_states.hidden);
  ApplyFog();
  GR_D3D_Set_Interpolation(g_states.interpolation);
  GR_D3D_Set_Texture_Blending(g_states.texture_blending);
  GR_D3D_Set_Texture_Repeat(g_states.texture_repeat);
}

// Fields left at -1 are those the settings did not choose.
bool Init_Graphics() {
  const GameSettings& s = CurrentSettings();
  platform::DisplayMode want{-1, -1, -1, -1};
  bool change = false;
  if (s.opt_changeresolution) {
    if (s.opt_colordepth == 1) want.depth = 16;
    if (s.opt_colordepth == 2) want.depth = 32;
    static const int res[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    // opt_resolution 3 picks the third entry, 800 x 600; values outside 1..6 leave the size
    // unchosen.
    if (s.opt_resolution >= 1 && s.opt_resolution <= 6) {
      want.width = res[s.opt_resolution - 1][0];
      want.height = res[s.opt_resolution - 1][1];
    }
    static const int freq[] = {60, 70, 85, 100, 120};
    // opt_frequency 2 gives 70; values outside 1..5 leave it unchosen.
    if (s.opt_frequency >= 1 && s.opt_frequency <= 5) want.frequency = freq[s.opt_frequency - 1];
    change = true;
  }
  const auto cur = platform::CurrentDisplayMode();
  // GR_D3D_Init rejects depths other than 16 and 32, so such a screen is switched to 16 bits.
  if (want.depth <= 0 && cur.depth != 16 && cur.depth != 32) {
    want.depth = 16;
    change = true;
  }
  if (change) platform::ChangeDisplayMode(want, false);

  GR_Window_Install();
  GR_Window_Apply();
  Window_Set_Region_Size(8, 8, true);
  Window_Set_Region_Scale(s.opt_scale / 100.0, true);
  Window_Set_Sizeable(s.opt_sizeable);
  Window_Set_Stayontop(s.opt_stayontop);
  Window_Set_Color(s.opt_windowcolor);
  Window_Set_Showborder(!s.opt_noborder);
  Window_Set_Showicons(!s.opt_nobuttons);
  Window_Set_Fullscreen(s.opt_fullscreen);

  WriteTrace("Init_Graphics :: GR_D3D_Init");
  // The device starts with a 640 x 480 region; on failure the resource textures are not made.
  if (!GR_D3D_Init(640, 480, s.opt_displayflags)) return false;
  GR_D3D_Set_Interpolation(s.opt_interpolate);
  WriteTrace("Init_Graphics :: Background_InitTextures");
  Background_InitTextures();
  WriteTrace("Init_Graphics :: Sprite_InitTextures");
  Sprite_InitTextures();
  WriteTrace("Init_Graphics :: Background_FontTextures");
  Font_InitTextures();
  WriteTrace("Init_Graphics :: GR_D3D_Start_Frame");
  GR_D3D_Start_Frame();
  WriteTrace("Init_Graphics :: Finished");
  return true;
}

}  // namespace zr
