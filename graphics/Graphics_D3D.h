// The device layer: the one rendering device of the program, the frame
// cycle, the region of the back buffer the game draws into, the 2D view, the
// read-back of the screen and the cache of render states.
//
// Every operation does nothing while the device is absent.
#pragma once

#include <cstdint>
#include <memory>

#include "BM32_Bitmap.h"
#include "platform/RenderDevice.h"

namespace zr {

// A script colour 0x00BBGGRR with an alpha 0..1 as the renderer's 0xAARRGGBB.
uint32_t ColorToARGB(int64_t col, double alpha);
// round(alpha * 255) limited to 0..255, ties to even.
uint32_t AlphaByte(double alpha);

// The device; null while absent.
platform::RenderDevice* GR_Device();

// Whole start-up of the graphics after the game file is read: display mode,
// window state, device, interpolation, textures of every resource, first frame.
bool Init_Graphics();
// Creates the device for the runner window with a region of w x h (clamped to
// the screen). Bit 0 of flags: wait for the vertical blank.
bool GR_D3D_Init(int w, int h, int flags);
// The same with a device made elsewhere (a recording device in tests).
bool GR_D3D_Init_With(std::unique_ptr<platform::RenderDevice> device, int w, int h, int flags);
void GR_D3D_Release();

void GR_D3D_Start_Frame();
// Ends the frame and presents it; the frame observer, when set, sees the
// finished picture in the back buffer first.
void GR_D3D_End_Frame();
void GR_D3D_Set_Frame_Observer(void (*observer)());
// Presents the picture drawn so far without ending the frame (screen_refresh:
// the frame observer sees it too).
void GR_D3D_Refresh();
// Presents the last picture again, as the window's paint needs (not a new
// frame: the observer does not see it).
void GR_D3D_Repaint();
bool GR_D3D_Reset();
void GR_D3D_Set_Region(int w, int h);
void GR_D3D_Get_Region(int& w, int& h);
void GR_D3D_Set_Viewport(int x, int y, int w, int h);
// The 2D view: orthographic, or in 3D mode with perspective on, a
// perspective one that shows the same rectangle at depth 0.
void GR_D3D_Set_View(double x, double y, double w, double h, double angle);
// The same with the kind of projection given.
void GR_D3D_Set_View_As(double x, double y, double w, double h, double angle, bool perspective);
// The view last set (a dialog drawn over the game puts it back).
void GR_D3D_Get_View(double& x, double& y, double& w, double& h, double& angle);
// The part of the room the current view can show (its rectangle, turned by
// its angle), a pixel wider on each side.
void GR_D3D_Get_Visible(double& left, double& top, double& right, double& bottom);
// A copy of a rectangle of the back buffer (clamped to the region); false when nothing.
bool GR_D3D_Capture(int x, int y, int w, int h, TBitmap32& out);
void GR_D3D_Wait_VSync();
// Clears the current viewport: colour (0xAARRGGBB) and, when asked, depth to 1.
void GR_D3D_Clear(uint32_t argb, bool depth);
void GR_D3D_Clear_Depth();

// Synchronisation flag (set_synchronization).
void GR_D3D_Set_Synchronised(bool on);
bool GR_D3D_Synchronised();
// The runner's own vertical sync, for evenly shown steps: presenting waits
// for the vertical blank when the game or the runner asks, and never while
// `unthrottled` (fast-forward, --unthrottled). The device hears only changes.
void GR_D3D_Set_Vsync(bool on, bool unthrottled);
// display_reset: the multisample level wanted at the next reset, and the
// request the main loop consumes.
void GR_D3D_Request_Reset(int aa);
bool& GR_D3D_Reset_Requested();
// Supported multisample levels as a mask of 2, 4, 8, 16 (display_aa).
int GR_D3D_Multisample_Mask();

// --- the render-state cache ------------------------------------------------------
struct RRenderStates {
  bool hidden = false;
  bool lighting = false;
  bool gouraud = true;
  bool fog = false;
  int32_t fog_color = 0;  // script colour
  double fog_start = 0, fog_end = 0;
  bool culling = false;
  platform::Blend src = platform::Blend::SrcAlpha, dest = platform::Blend::InvSrcAlpha;
  bool interpolation = false;
  bool texture_blending = true;
  bool texture_repeat = false;
};
const RRenderStates& GR_States();
void GR_D3D_Set_Hidden(bool on);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Shading(bool gouraud);
void GR_D3D_Set_Fog(bool on, int32_t col, double start, double end);
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Blend(platform::Blend src, platform::Blend dest);
void GR_D3D_Set_Interpolation(bool on);
void GR_D3D_Set_Texture_Blending(bool on);
void GR_D3D_Set_Texture_Repeat(bool on);
void GR_D3D_Restore_States();

// 3D mode and perspective (set by the 3D functions); the hidden-surface state
// and the 2D view depend on them.
bool& GR_3D_Mode();
bool& GR_3D_Perspective();


}  // namespace zr
