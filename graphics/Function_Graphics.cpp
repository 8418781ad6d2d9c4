/*
 * Implements the script's display, window, screen, texture, surface, colour, primitive, sprite,
 * background, text and font builtins. Each routine reads its arguments, checks any resource id,
 * and forwards the call to the graphics, window or platform layer. Each routine is listed under
 * its script name in kGraphicsRoutines. InstallGraphicsFunctions hands that table, the drawing
 * actions and the resource functions to the installer, then registers the charset query. Lookup
 * helpers report a function error and yield null, so routines skip drawing on a bad id. Saves
 * refuse an empty name and secure-mode paths before any pixels are captured or written.
 */
#include "Function_Graphics.h"

#include <cmath>
#include <limits>
#include <string>

#include "Background_Class.h"
#include "Font_Class.h"
#include "Function_Actions_Draw.h"
#include "Function_Resource.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Graphics_Surface.h"
#include "Graphics_Text.h"
#include "Graphics_Texture.h"
#include "Graphics_Run.h"
#include "Graphics_Window.h"
#include "Room_Draw.h"
#include "Sprite_Class.h"
#include "code/Function_String.h"
#include "code/Routine.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"
#include "world/Instance_Class.h"

namespace zr {

namespace {

// Frame argument: negative means the calling instance's image_index.
int Frame(CInstance* self, const RValue* a, int i) {
  // The sign is tested on the real value, so a fractional negative such as -0.5 already counts as
  // negative even though it would truncate to 0.
  const double f = ArgReal(a[i]);
  // The instance's image_index is floored, so 2.6 gives frame 2 and -0.2 gives -1. With no calling
  // instance, frame 0 is used.
  if (f < 0) return self ? int(std::floor(self->i_imageindex)) : 0;
  return ArgInt(a[i]);
}

// Picks the format by the lowercased extension: "shot.PNG" and "shot.png" both go to SavePngFile,
// and every other name goes to SaveBitmapFile. Returns whatever the chosen saver reports.
bool SaveCapture(const TBitmap32& captured, const std::string& fname) {
  if (LowerExtension(fname) == ".png") {
    // Works on a copy so the caller's captured bitmap keeps its alpha bytes. Only the PNG output
    // is forced opaque by setting the top byte of every pixel.
    TBitmap32 bm = captured;
    for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
    return SavePngFile(bm, fname);
  }
  return SaveBitmapFile(captured, fname);
}

// --- display and window ----------------------------------------------------------------

ZR_ROUTINE(FDisplayGetWidth) { ReturnReal(r, platform::CurrentDisplayMode().width); }
ZR_ROUTINE(FDisplayGetHeight) { ReturnReal(r, platform::CurrentDisplayMode().height); }
ZR_ROUTINE(FDisplayGetColordepth) { ReturnReal(r, platform::CurrentDisplayMode().depth); }
ZR_ROUTINE(FDisplayGetFrequency) { ReturnReal(r, platform::CurrentDisplayMode().frequency); }

// Shared by the display setters and display_test_all. It builds one mode from all four settings
// and returns the platform's success flag as the script result.
void ChangeMode(RValue& result, int w, int h, int f, int d, bool test) {
  // Any non-positive setting becomes -1, the same value the single-setting routines pass for the
  // settings they leave out. The struct takes depth before frequency, while this function's
  // parameters are in the order width, height, frequency, depth.
  platform::DisplayMode m{w > 0 ? w : -1, h > 0 ? h : -1, d > 0 ? d : -1, f > 0 ? f : -1};
  ReturnBool(result, platform::ChangeDisplayMode(m, test));
  // A test only reports whether the mode is possible. The window and the Direct3D device are
  // touched only after a real change.
  if (test) return;
  // A size of its own puts the game's picture in a window covering the screen.
  GR_Window_Apply();
  // The window is re-applied before the device reset, so the reset sees the new window layout.
  GR_D3D_Reset();
}
ZR_ROUTINE(FDisplaySetSize) { ChangeMode(r, ArgInt(a[0]), ArgInt(a[1]), -1, -1, false); }
ZR_ROUTINE(FDisplaySetColordepth) { ChangeMode(r, -1, -1, -1, ArgInt(a[0]), false); }
ZR_ROUTINE(FDisplaySetFrequency) { ChangeMode(r, -1, -1, ArgInt(a[0]), -1, false); }
ZR_ROUTINE(FDisplaySetAll) { ChangeMode(r, ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), false); }
ZR_ROUTINE(FDisplayTestAll) { ChangeMode(r, ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), true); }
// The argument is optional: with none, 0 is passed. A given value is floored through int64_t
// before narrowing, so 2.9 requests 2.
ZR_ROUTINE(FDisplayReset) { GR_D3D_Request_Reset(int(int64_t(std::floor(argc > 0 ? ArgReal(a[0]) : 0)))); }
// Both screen coordinates are read, and only the one this routine returns is kept.
ZR_ROUTINE(FDisplayMouseGetX) { int x, y; Mouse_Screen(x, y); ReturnReal(r, x); }
ZR_ROUTINE(FDisplayMouseGetY) { int x, y; Mouse_Screen(x, y); ReturnReal(r, y); }
ZR_ROUTINE(FDisplayMouseSet) { Mouse_Screen_Set(ArgInt(a[0]), ArgInt(a[1])); }

ZR_ROUTINE(FWindowSetVisible) { Window_Set_Visible(ArgBool(a[0])); }
ZR_ROUTINE(FWindowGetVisible) { ReturnReal(r, platform::Visible()); }
ZR_ROUTINE(FWindowSetFullscreen) { Window_Set_Fullscreen(ArgBool(a[0])); }
ZR_ROUTINE(FWindowGetFullscreen) { ReturnReal(r, WindowState().fullscreen); }
ZR_ROUTINE(FWindowSetShowborder) { Window_Set_Showborder(ArgBool(a[0])); }
ZR_ROUTINE(FWindowGetShowborder) { ReturnReal(r, WindowState().showborder); }
ZR_ROUTINE(FWindowSetShowicons) { Window_Set_Showicons(ArgBool(a[0])); }
ZR_ROUTINE(FWindowGetShowicons) { ReturnReal(r, WindowState().showicons); }
ZR_ROUTINE(FWindowSetSizeable) { Window_Set_Sizeable(ArgBool(a[0])); }
ZR_ROUTINE(FWindowGetSizeable) { ReturnReal(r, WindowState().sizeable); }
ZR_ROUTINE(FWindowSetStayontop) { Window_Set_Stayontop(ArgBool(a[0])); }
ZR_ROUTINE(FWindowGetStayontop) { ReturnReal(r, WindowState().stayontop); }
// Copies the argument into an owned string, because Window_Set_Caption takes a std::string.
ZR_ROUTINE(FWindowSetCaption) { Window_Set_Caption(std::string(ArgText(a[0]))); }
ZR_ROUTINE(FWindowGetCaption) { ReturnText(r, WindowState().caption); }
ZR_ROUTINE(FWindowSetCursor) { Window_Set_Cursor(ArgInt(a[0])); }
ZR_ROUTINE(FWindowGetCursor) { ReturnReal(r, WindowState().cursor); }
// Narrows the colour argument to int32_t for the window layer.
ZR_ROUTINE(FWindowSetColor) { Window_Set_Color(int32_t(ArgColor(a[0]))); }
ZR_ROUTINE(FWindowGetColor) { ReturnReal(r, WindowState().color); }
ZR_ROUTINE(FWindowSetPosition) { Window_Set_Position(ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FWindowSetSize) { Window_Set_Size(ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FWindowSetRectangle) { Window_Set_Rectangle(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3])); }
ZR_ROUTINE(FWindowCenter) { Window_Center(); }
ZR_ROUTINE(FWindowDefault) { Window_Default(); }
// The window position and size come from the platform client rectangle, not from WindowState, so
// they reflect the live window.
ZR_ROUTINE(FWindowGetX) { ReturnReal(r, platform::ClientRect().x); }
ZR_ROUTINE(FWindowGetY) { ReturnReal(r, platform::ClientRect().y); }
ZR_ROUTINE(FWindowGetWidth) { ReturnReal(r, platform::ClientRect().w); }
ZR_ROUTINE(FWindowGetHeight) { ReturnReal(r, platform::ClientRect().h); }
ZR_ROUTINE(FWindowSetRegionSize) { Window_Set_Region_Size(ArgInt(a[0]), ArgInt(a[1]), ArgBool(a[2])); }
ZR_ROUTINE(FWindowGetRegionWidth) { ReturnReal(r, WindowState().region_w); }
ZR_ROUTINE(FWindowGetRegionHeight) { ReturnReal(r, WindowState().region_h); }
ZR_ROUTINE(FWindowSetRegionScale) { Window_Set_Region_Scale(ArgReal(a[0]), ArgBool(a[1])); }
ZR_ROUTINE(FWindowGetRegionScale) { ReturnReal(r, WindowState().scale); }
// Window mouse coordinates are the screen position minus the client origin: a mouse at screen x
// 500 over a client area starting at 100 gives 400.
ZR_ROUTINE(FWindowMouseGetX) { int x, y; Mouse_Screen(x, y); ReturnReal(r, x - platform::ClientRect().x); }
ZR_ROUTINE(FWindowMouseGetY) { int x, y; Mouse_Screen(x, y); ReturnReal(r, y - platform::ClientRect().y); }
// The inverse of the getters: window-relative coordinates are shifted by the client origin before
// the screen mouse is moved, so (10, 20) on a client at (100, 50) moves the mouse to (110, 70).
ZR_ROUTINE(FWindowMouseSet) {
  const auto c = platform::ClientRect();
  Mouse_Screen_Set(c.x + ArgInt(a[0]), c.y + ArgInt(a[1]));
}
// The view index is the first argument; View_Mouse_X and View_Mouse_Y do the mapping for that
// view.
ZR_ROUTINE(FWindowViewMouseGetX) { ReturnReal(r, View_Mouse_X(ArgInt(a[0]))); }
ZR_ROUTINE(FWindowViewMouseGetY) { ReturnReal(r, View_Mouse_Y(ArgInt(a[0]))); }
ZR_ROUTINE(FWindowViewMouseSet) { View_Mouse_Set(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2])); }
// Views_Mouse fills both coordinates at once; each getter keeps one.
ZR_ROUTINE(FWindowViewsMouseGetX) { int x, y; Views_Mouse(x, y); ReturnReal(r, x); }
ZR_ROUTINE(FWindowViewsMouseGetY) { int x, y; Views_Mouse(x, y); ReturnReal(r, y); }
ZR_ROUTINE(FWindowViewsMouseSet) { Views_Mouse_Set(ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FSetSynchronization) { GR_D3D_Set_Synchronised(ArgBool(a[0])); }
// Writes the same flag that GR_Automatic_Draw returns by reference, so both paths see one value.
ZR_ROUTINE(FSetAutomaticDraw) { AutoDraw = ArgBool(a[0]); }
// Draws the room, ends the frame, then starts the next one. Drawing that follows in the same event
// goes into a fresh frame instead of one that was already finished.
ZR_ROUTINE(FScreenRedraw) {
  GR_Draw_Room();
  GR_D3D_End_Frame();
  GR_D3D_Start_Frame();
}
ZR_ROUTINE(FScreenRefresh) { GR_D3D_Refresh(); }
ZR_ROUTINE(FScreenWaitVsync) { GR_D3D_Wait_VSync(); }

// Checks run in order: empty name, secure mode, capture. A failed capture quietly saves nothing.
// The secure check sees the name as given, and only the save uses the resolved game path.
void ScreenSave(const std::string& fname, int x, int y, int w, int h) {
  if (fname.empty()) {
    ReportFunctionError("Trying to save screen to empty image file name.");
    return;
  }
  if (SecureRefusesSave(fname, "screen")) return;
  TBitmap32 bm;
  if (!GR_D3D_Capture(x, y, w, h, bm)) return;
  SaveCapture(bm, platform::ResolveGamePath(fname));
}
// Saves the whole region: its size is read from Direct3D and the capture starts at 0, 0.
ZR_ROUTINE(FScreenSave) {
  int w, h;
  GR_D3D_Get_Region(w, h);
  ScreenSave(std::string(ArgText(a[0])), 0, 0, w, h);
}
ZR_ROUTINE(FScreenSavePart) {
  ScreenSave(std::string(ArgText(a[0])), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]));
}
// Converts the room point through the current view into region pixels and captures a 1 by 1 area
// there. A failed capture returns 0.
ZR_ROUTINE(FDrawGetpixel) {
  int rx, ry;
  Room_To_Region(Room_View_Current(), ArgInt(a[0]), ArgInt(a[1]), rx, ry);
  TBitmap32 bm;
  if (!GR_D3D_Capture(rx, ry, 1, 1, bm)) {
    ReturnReal(r, 0);
    return;
  }
  const uint32_t p = bm.s_data[0];
  // Moves bits 16-23 of the captured pixel to the low byte and the low byte up to bits 16-23,
  // keeping the middle byte. This gives the make_color layout: p = 0x00112233 becomes 0x332211.
  // The top byte is dropped.
  ReturnReal(r, double(((p >> 16) & 255) | (p & 0xFF00) | ((p & 255) << 16)));
}

// --- textures ----------------------------------------------------------------------------

ZR_ROUTINE(FSpriteGetTexture) {
  // A missing sprite returns -1 after the error, so the script gets a non-texture id instead of a
  // stale one.
  CSprite* s = Sprite_Get(ArgInt(a[0]));
  if (!s) {
    ReportFunctionError("Trying to get texture from non-existing sprite.");
    ReturnReal(r, -1);
    return;
  }
  // The frame argument follows Frame's rule, so a negative value uses the calling instance's
  // current image.
  ReturnReal(r, s->GetTexture(Frame(self, a, 1)));
}
ZR_ROUTINE(FBackgroundGetTexture) {
  CBackground* b = Background_Get(ArgInt(a[0]));
  if (!b) {
    ReportFunctionError("Trying to get texture from non-existing background.");
    ReturnReal(r, -1);
    return;
  }
  // Backgrounds have one image, so no frame argument is read.
  ReturnReal(r, b->GetTexture());
}
ZR_ROUTINE(FTextureExists) { ReturnReal(r, GR_Texture_Exists(ArgInt(a[0]))); }
// Returns the fraction the width and height functions give for the texture, not a pixel count.
ZR_ROUTINE(FTextureGetWidth) { ReturnReal(r, GR_Texture_Width_Fraction(ArgInt(a[0]))); }
ZR_ROUTINE(FTextureGetHeight) { ReturnReal(r, GR_Texture_Height_Fraction(ArgInt(a[0]))); }
ZR_ROUTINE(FTexturePreload) { GR_Texture_Preload(ArgInt(a[0])); }
ZR_ROUTINE(FTextureSetPriority) { GR_Texture_Set_Priority(ArgInt(a[0]), ArgInt(a[1])); }
// The three texture flags act on Direct3D-wide state, not on one texture.
ZR_ROUTINE(FTextureSetInterpolation) { GR_D3D_Set_Interpolation(ArgBool(a[0])); }
ZR_ROUTINE(FTextureSetBlending) { GR_D3D_Set_Texture_Blending(ArgBool(a[0])); }
ZR_ROUTINE(FTextureSetRepeat) { GR_D3D_Set_Texture_Repeat(ArgBool(a[0])); }

// --- surfaces ------------------------------------------------------------------------------

const RSurface* UseSurface(int id) {
  const RSurface* s = Surface_Get(id);
  if (!s) ReportFunctionError("Trying to use non-existing surface.");
  return s;
}

// A surface is an image: one beyond the size an image may have is refused
// with a clear error (-1) before any memory is taken.
ZR_ROUTINE(FSurfaceCreate) {
  // The size is checked before Surface_Create is called. A refused size returns -1 and names both
  // dimensions in the error.
  const int w = ArgInt(a[0]), h = ArgInt(a[1]);
  if (!ImageSizeAllowed(w, h)) {
    ReportFunctionError("Error in function surface_create(): the surface is too large (" + std::to_string(w) + " x " +
                        std::to_string(h) + " pixels).");
    ReturnReal(r, -1);
    return;
  }
  ReturnReal(r, Surface_Create(w, h));
}
ZR_ROUTINE(FSurfaceCreateExt) { ReturnReal(r, -1); }
ZR_ROUTINE(FSurfaceFree) { Surface_Free(ArgInt(a[0])); }
ZR_ROUTINE(FSurfaceExists) { ReturnReal(r, Surface_Exists(ArgInt(a[0]))); }
// These three getters return -1 for a missing surface without reporting an error, unlike the
// routines that go through UseSurface.
ZR_ROUTINE(FSurfaceGetWidth) { const RSurface* s = Surface_Get(ArgInt(a[0])); ReturnReal(r, s ? s->w : -1); }
ZR_ROUTINE(FSurfaceGetHeight) { const RSurface* s = Surface_Get(ArgInt(a[0])); ReturnReal(r, s ? s->h : -1); }
ZR_ROUTINE(FSurfaceGetTexture) { const RSurface* s = Surface_Get(ArgInt(a[0])); ReturnReal(r, s ? s->tex : -1); }
// Returns whatever the surface layer reports for switching the render target, so the script can
// test it.
ZR_ROUTINE(FSurfaceSetTarget) { ReturnReal(r, Surface_Set_Target(ArgInt(a[0]))); }
ZR_ROUTINE(FSurfaceResetTarget) { ReturnReal(r, Surface_Reset_Target()); }
ZR_ROUTINE(FDrawSurface) {
  // Draws at a[1], a[2] with the surface's texture id. A missing surface has already been reported
  // by UseSurface.
  if (const RSurface* s = UseSurface(ArgInt(a[0]))) GR_Texture_Draw_Simple(s->tex, ArgReal(a[1]), ArgReal(a[2]));
}
ZR_ROUTINE(FDrawSurfaceExt) {
  // The script angle in a[5] is in degrees and is turned into radians. The texture call takes
  // colour a[6] and alpha a[7] first, then angle, scales a[3] and a[4], and position a[1] and
  // a[2].
  if (const RSurface* s = UseSurface(ArgInt(a[0])))
    GR_Texture_Draw_Transformed(s->tex, ArgColor(a[6]), ArgReal(a[7]), ArgReal(a[5]) * M_PI / 180, ArgReal(a[3]),
                                ArgReal(a[4]), ArgReal(a[1]), ArgReal(a[2]), 0, 0);
}
// Turns the target size into scale factors: a 64 by 32 surface stretched to 128 by 16 is drawn at
// scales 2 and 0.5. The guard skips the draw when any size is zero or negative, so no division by
// zero happens.
void SurfaceStretched(const RValue* a, int64_t col, double alpha) {
  const RSurface* s = UseSurface(ArgInt(a[0]));
  if (!s) return;
  const double w = ArgReal(a[3]), h = ArgReal(a[4]);
  if (w > 0 && h > 0 && s->w > 0 && s->h > 0)
    GR_Texture_Draw_Transformed(s->tex, col, alpha, 0, w / s->w, h / s->h, ArgReal(a[1]), ArgReal(a[2]), 0, 0);
}
// 16777215 is the value make_color gives for 255, 255, 255. With alpha 1, the plain stretched form
// uses the same colour and alpha defaults as the other plain forms in this file.
ZR_ROUTINE(FDrawSurfaceStretched) { SurfaceStretched(a, 16777215, 1); }
ZR_ROUTINE(FDrawSurfaceStretchedExt) { SurfaceStretched(a, ArgColor(a[5]), ArgReal(a[6])); }
ZR_ROUTINE(FDrawSurfacePart) {
  // The destination position a[5] and a[6] is passed before the source rectangle a[1] to a[4],
  // with unit scale and no rotation.
  if (const RSurface* s = UseSurface(ArgInt(a[0])))
    GR_Texture_Draw_Part(s->tex, 16777215, 1, 0, 1, 1, ArgReal(a[5]), ArgReal(a[6]), ArgReal(a[1]), ArgReal(a[2]),
                         ArgReal(a[3]), ArgReal(a[4]));
}
ZR_ROUTINE(FDrawSurfacePartExt) {
  // The _ext form adds scales a[7] and a[8], colour a[9] and alpha a[10] to the same argument
  // layout as the plain part form.
  if (const RSurface* s = UseSurface(ArgInt(a[0])))
    GR_Texture_Draw_Part(s->tex, ArgColor(a[9]), ArgReal(a[10]), 0, ArgReal(a[7]), ArgReal(a[8]), ArgReal(a[5]),
                         ArgReal(a[6]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]));
}
ZR_ROUTINE(FDrawSurfaceGeneral) {
  // Four corner colours a[10] to a[13] and one alpha a[14] are passed. The rotation in a[9] is
  // converted from degrees to radians, like draw_surface_ext.
  if (const RSurface* s = UseSurface(ArgInt(a[0])))
    GR_Texture_Draw_General(s->tex, ArgColor(a[10]), ArgColor(a[11]), ArgColor(a[12]), ArgColor(a[13]), ArgReal(a[14]),
                            ArgReal(a[9]) * M_PI / 180, ArgReal(a[7]), ArgReal(a[8]), ArgReal(a[5]), ArgReal(a[6]),
                            ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]));
}
ZR_ROUTINE(FDrawSurfaceTiled) {
  // Tiles in both directions over the rectangle from 0, 0 to the room's width and height, anchored
  // at a[1], a[2].
  if (const RSurface* s = UseSurface(ArgInt(a[0])))
    GR_Texture_Draw_Tiled(s->tex, true, true, 1, 16777215, 0, 0, ArgReal(a[1]), ArgReal(a[2]), 1, 1, 0, 0, Room_Width(),
                          Room_Height());
}
ZR_ROUTINE(FDrawSurfaceTiledExt) {
  if (const RSurface* s = UseSurface(ArgInt(a[0])))
    GR_Texture_Draw_Tiled(s->tex, true, true, ArgReal(a[6]), ArgColor(a[5]), 0, 0, ArgReal(a[1]), ArgReal(a[2]),
                          ArgReal(a[3]), ArgReal(a[4]), 0, 0, Room_Width(), Room_Height());
}
// Checks surface, then name, then secure mode, each with its own error. The secure check gets the
// unresolved name, and Surface_Save gets the resolved path.
void SurfaceSave(int id, const std::string& fname, int x, int y, int w, int h) {
  const RSurface* s = UseSurface(id);
  if (!s) return;
  if (fname.empty()) {
    ReportFunctionError("Trying to save surface to empty image file name.");
    return;
  }
  if (SecureRefusesSave(fname, "surface")) return;
  Surface_Save(id, platform::ResolveGamePath(fname), x, y, w, h);
}
ZR_ROUTINE(FSurfaceSave) {
  // Looked up without an error here, only to get the full size. A missing surface passes 0 by 0
  // and is then reported by SurfaceSave.
  const RSurface* s = Surface_Get(ArgInt(a[0]));
  SurfaceSave(ArgInt(a[0]), std::string(ArgText(a[1])), 0, 0, s ? s->w : 0, s ? s->h : 0);
}
ZR_ROUTINE(FSurfaceSavePart) {
  SurfaceSave(ArgInt(a[0]), std::string(ArgText(a[1])), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]), ArgInt(a[5]));
}
ZR_ROUTINE(FSurfaceGetpixel) {
  // The result is set to 0 first, so every early return below leaves 0 as the answer.
  ReturnReal(r, 0);
  if (!UseSurface(ArgInt(a[0]))) return;
  TBitmap32 bm;
  if (!Surface_Read(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), 1, 1, bm)) return;
  const uint32_t p = bm.s_data[0];
  // Uses the same byte swap as draw_getpixel, so both return colours in make_color layout.
  ReturnReal(r, double(((p >> 16) & 255) | (p & 0xFF00) | ((p & 255) << 16)));
}
ZR_ROUTINE(FSurfaceCopy) {
  const RSurface* d = UseSurface(ArgInt(a[0]));
  // The source is looked up only when the destination exists, so one call reports at most one
  // missing surface.
  const RSurface* s = d ? UseSurface(ArgInt(a[3])) : nullptr;
  // Copies the whole source from its corner 0, 0 to position a[1], a[2] in the destination.
  if (d && s) Surface_Copy_Part(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), 0, 0, s->w, s->h);
}
ZR_ROUTINE(FSurfaceCopyPart) {
  const RSurface* d = UseSurface(ArgInt(a[0]));
  // Both ids are checked before the copy. The source rectangle is a[4] to a[7], and its
  // destination position is a[1], a[2].
  if (d && UseSurface(ArgInt(a[3])))
    Surface_Copy_Part(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3]), ArgInt(a[4]), ArgInt(a[5]), ArgInt(a[6]),
                      ArgInt(a[7]));
}

// --- drawing state and colours ---------------------------------------------------------------

ZR_ROUTINE(FDrawSetColor) { Draw_Set_Color(ArgColor(a[0])); }
ZR_ROUTINE(FDrawSetAlpha) { Draw_Set_Alpha(ArgReal(a[0])); }
ZR_ROUTINE(FDrawGetColor) { ReturnReal(r, double(Draw_Get_Color())); }
ZR_ROUTINE(FDrawGetAlpha) { ReturnReal(r, Draw_Get_Alpha()); }
// Packs red into the low byte, green into the next and blue into the third: make_color(255, 128,
// 0) gives 255 + 32768 = 33023.
ZR_ROUTINE(FMakeColor) { ReturnReal(r, double(ArgColor(a[0]) + 256 * ArgColor(a[1]) + 65536 * ArgColor(a[2]))); }
ZR_ROUTINE(FMakeColorHsv) { ReturnReal(r, double(Make_Color_HSV(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2])))); }
// Undoes make_color's packing: for 33023, red is 33023 % 256 = 255, green is (33023 / 256) % 256 =
// 128, and blue is 0.
ZR_ROUTINE(FColorGetRed) { ReturnReal(r, double(ArgColor(a[0]) % 256)); }
ZR_ROUTINE(FColorGetGreen) { ReturnReal(r, double((ArgColor(a[0]) / 256) % 256)); }
ZR_ROUTINE(FColorGetBlue) { ReturnReal(r, double((ArgColor(a[0]) / 65536) % 256)); }
ZR_ROUTINE(FColorGetHue) { ReturnReal(r, Color_Get_Hue(ArgColor(a[0]))); }
ZR_ROUTINE(FColorGetSaturation) { ReturnReal(r, Color_Get_Saturation(ArgColor(a[0]))); }
ZR_ROUTINE(FColorGetValue) { ReturnReal(r, Color_Get_Value(ArgColor(a[0]))); }
ZR_ROUTINE(FMergeColor) { ReturnReal(r, double(Merge_Color(ArgColor(a[0]), ArgColor(a[1]), ArgReal(a[2])))); }
ZR_ROUTINE(FDrawSetBlendMode) { Draw_Set_Blend_Mode(ArgInt(a[0])); }
ZR_ROUTINE(FDrawSetBlendModeExt) { Draw_Set_Blend_Mode_Ext(ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FDrawSetCirclePrecision) { Draw_Set_Circle_Precision(ArgInt(a[0])); }
// draw_clear always clears with alpha 1; draw_clear_alpha takes the alpha from the script.
ZR_ROUTINE(FDrawClear) { Draw_Clear(ArgColor(a[0]), 1.0); }
ZR_ROUTINE(FDrawClearAlpha) { Draw_Clear(ArgColor(a[0]), ArgReal(a[1])); }

// --- primitives ----------------------------------------------------------------------------

uint32_t Cur() { return Draw_Color_ARGB(); }
// An explicit colour argument is combined through Draw_With_Alpha, so per-call colours still
// follow the drawing alpha.
uint32_t Col(const RValue* a, int i) { return Draw_With_Alpha(ArgColor(a[i])); }

ZR_ROUTINE(FDrawPoint) { Draw_Point(ArgReal(a[0]), ArgReal(a[1]), Cur()); }
// Unlike draw_point, the coloured point is shifted by 0.01 on both axes before drawing.
ZR_ROUTINE(FDrawPointColor) { Draw_Point(ArgReal(a[0]) + 0.01, ArgReal(a[1]) + 0.01, Col(a, 2)); }
ZR_ROUTINE(FDrawLine) { Draw_Line(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Cur(), Cur()); }
ZR_ROUTINE(FDrawLineColor) {
  Draw_Line(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Col(a, 4), Col(a, 5));
}
ZR_ROUTINE(FDrawLineWidth) {
  Draw_Line_Width(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), Cur(), Cur());
}
ZR_ROUTINE(FDrawLineWidthColor) {
  Draw_Line_Width(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), Col(a, 5), Col(a, 6));
}
ZR_ROUTINE(FDrawRectangle) {
  const uint32_t c = Cur();
  // The fifth argument selects the outline form of the rectangle, as it does for the other shapes
  // here.
  Draw_Rectangle(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), c, c, c, c, ArgBool(a[4]));
}
ZR_ROUTINE(FDrawRectangleColor) {
  // The four corner colours are passed in argument order a[4] to a[7].
  Draw_Rectangle(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Col(a, 4), Col(a, 5), Col(a, 6), Col(a, 7),
                 ArgBool(a[8]));
}
ZR_ROUTINE(FDrawRoundrect) {
  Draw_Roundrect(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Cur(), Cur(), ArgBool(a[4]));
}
ZR_ROUTINE(FDrawRoundrectColor) {
  Draw_Roundrect(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Col(a, 4), Col(a, 5), ArgBool(a[6]));
}
ZR_ROUTINE(FDrawTriangle) {
  const uint32_t c = Cur();
  Draw_Triangle(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), c, c, c,
                ArgBool(a[6]));
}
ZR_ROUTINE(FDrawTriangleColor) {
  Draw_Triangle(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), Col(a, 6),
                Col(a, 7), Col(a, 8), ArgBool(a[9]));
}
ZR_ROUTINE(FDrawCircle) {
  // A circle is drawn as an ellipse in its bounding box: centre 100, 50 with radius 10 gives the
  // box 90, 40 to 110, 60.
  const double x = ArgReal(a[0]), y = ArgReal(a[1]), rad = ArgReal(a[2]);
  Draw_Ellipse(x - rad, y - rad, x + rad, y + rad, Cur(), Cur(), ArgBool(a[3]));
}
ZR_ROUTINE(FDrawCircleColor) {
  const double x = ArgReal(a[0]), y = ArgReal(a[1]), rad = ArgReal(a[2]);
  Draw_Ellipse(x - rad, y - rad, x + rad, y + rad, Col(a, 3), Col(a, 4), ArgBool(a[5]));
}
ZR_ROUTINE(FDrawEllipse) {
  Draw_Ellipse(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Cur(), Cur(), ArgBool(a[4]));
}
ZR_ROUTINE(FDrawEllipseColor) {
  Draw_Ellipse(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), Col(a, 4), Col(a, 5), ArgBool(a[6]));
}
ZR_ROUTINE(FDrawArrow) { Draw_Arrow(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4])); }
ZR_ROUTINE(FDrawButton) { Draw_Button(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgBool(a[4])); }
ZR_ROUTINE(FDrawHealthbar) {
  Draw_Healthbar(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgColor(a[5]),
                 ArgColor(a[6]), ArgColor(a[7]), ArgInt(a[8]), ArgBool(a[9]), ArgBool(a[10]));
}
// Passes -1 as the texture to begin an untextured primitive, while the texture form passes a[1].
ZR_ROUTINE(FDrawPrimitiveBegin) { Draw_Primitive_Begin(ArgInt(a[0]), -1); }
ZR_ROUTINE(FDrawPrimitiveBeginTexture) { Draw_Primitive_Begin(ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FDrawVertex) { Draw_Vertex(ArgReal(a[0]), ArgReal(a[1]), Cur(), 0, 0); }
ZR_ROUTINE(FDrawVertexColor) {
  // The vertex colour is built from the colour and alpha arguments through ColorToARGB, so the
  // drawing alpha is not used here. An untextured vertex passes texture coordinates 0, 0.
  Draw_Vertex(ArgReal(a[0]), ArgReal(a[1]), ColorToARGB(ArgColor(a[2]), ArgReal(a[3])), 0, 0);
}
ZR_ROUTINE(FDrawVertexTexture) { Draw_Vertex(ArgReal(a[0]), ArgReal(a[1]), Cur(), ArgReal(a[2]), ArgReal(a[3])); }
ZR_ROUTINE(FDrawVertexTextureColor) {
  Draw_Vertex(ArgReal(a[0]), ArgReal(a[1]), ColorToARGB(ArgColor(a[4]), ArgReal(a[5])), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FDrawPrimitiveEnd) { Draw_Primitive_End(); }

// --- sprites and backgrounds ---------------------------------------------------------------

const CSprite* DrawSprite(const RValue* a) {
  // The shared lookup for every sprite-drawing routine: it reports a missing sprite and returns
  // null, so the caller draws nothing.
  const CSprite* s = Sprite_Get(ArgInt(a[0]));
  if (!s) ReportFunctionError("Trying to draw non-existing sprite.");
  return s;
}
const CBackground* DrawBack(const RValue* a) {
  const CBackground* b = Background_Get(ArgInt(a[0]));
  if (!b) ReportFunctionError("Trying to draw non-existing background.");
  return b;
}

// Without a calling instance there is nothing to draw, and no error is reported.
ZR_ROUTINE(FDrawSelf) {
  if (!self) return;
  const CSprite* s = Sprite_Get(self->i_spriteindex);
  if (!s) {
    ReportFunctionError("Trying to draw non-existing sprite.");
    return;
  }
  const double f = std::floor(self->i_imageindex);
  // A NaN image index gives frame 0. Values at or beyond the int32 range are clamped to its ends
  // before conversion, so 3.7 gives 3 and 1e12 gives 2147483647.
  const int frame = !(f == f) ? 0 : f >= 2147483647.0 ? 2147483647 : f <= -2147483648.0 ? INT32_MIN : int(f);
  // Draws with all of the instance's own transform: position, both scales, angle, blend colour and
  // alpha.
  s->Draw(frame, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
          int64_t(self->i_imageblend), self->i_imagealpha);
}
ZR_ROUTINE(FDrawSprite) {
  // The frame in a[1] follows Frame's rule; the sprite is drawn at a[2], a[3].
  if (auto s = DrawSprite(a)) s->DrawSimple(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FDrawSpriteExt) {
  if (auto s = DrawSprite(a))
    s->Draw(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]),
            ArgColor(a[7]), ArgReal(a[8]));
}
ZR_ROUTINE(FDrawSpriteStretched) {
  // The plain stretched and part forms pass the same default colour and alpha as the surface
  // forms.
  if (auto s = DrawSprite(a))
    s->DrawStretched(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), 16777215, 1);
}
ZR_ROUTINE(FDrawSpriteStretchedExt) {
  if (auto s = DrawSprite(a))
    s->DrawStretched(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgColor(a[6]),
                     ArgReal(a[7]));
}
ZR_ROUTINE(FDrawSpritePart) {
  if (auto s = DrawSprite(a))
    s->DrawPart(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]),
                ArgReal(a[7]), 1, 1, 16777215, 1);
}
ZR_ROUTINE(FDrawSpritePartExt) {
  if (auto s = DrawSprite(a))
    s->DrawPart(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]),
                ArgReal(a[7]), ArgReal(a[8]), ArgReal(a[9]), ArgColor(a[10]), ArgReal(a[11]));
}
ZR_ROUTINE(FDrawSpriteGeneral) {
  if (auto s = DrawSprite(a))
    s->DrawGeneral(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]),
                   ArgReal(a[7]), ArgReal(a[8]), ArgReal(a[9]), ArgReal(a[10]), ArgColor(a[11]), ArgColor(a[12]),
                   ArgColor(a[13]), ArgColor(a[14]), ArgReal(a[15]));
}
ZR_ROUTINE(FDrawSpriteTiled) {
  // Sprite tiles cover the room from 0, 0 to its width and height, at unit scale and tiled both
  // ways.
  if (auto s = DrawSprite(a))
    s->DrawTiled(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), 1, 1, true, true, 0, 0, Room_Width(), Room_Height(),
                 16777215, 1);
}
ZR_ROUTINE(FDrawSpriteTiledExt) {
  if (auto s = DrawSprite(a))
    s->DrawTiled(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), true, true, 0, 0,
                 Room_Width(), Room_Height(), ArgColor(a[6]), ArgReal(a[7]));
}
ZR_ROUTINE(FDrawSpritePos) {
  if (auto s = DrawSprite(a))
    s->DrawSpritePos(Frame(self, a, 1), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]),
                     ArgReal(a[7]), ArgReal(a[8]), ArgReal(a[9]), ArgReal(a[10]));
}
ZR_ROUTINE(FDrawBackground) {
  // The background routines share DrawBack's check. Their positions start at a[1] because no frame
  // argument is needed.
  if (auto b = DrawBack(a)) b->DrawSimple(ArgReal(a[1]), ArgReal(a[2]));
}
ZR_ROUTINE(FDrawBackgroundExt) {
  if (auto b = DrawBack(a))
    b->Draw(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgColor(a[6]), ArgReal(a[7]));
}
ZR_ROUTINE(FDrawBackgroundStretched) {
  if (auto b = DrawBack(a)) b->DrawStretched(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), 16777215, 1);
}
ZR_ROUTINE(FDrawBackgroundStretchedExt) {
  if (auto b = DrawBack(a))
    b->DrawStretched(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgColor(a[5]), ArgReal(a[6]));
}
ZR_ROUTINE(FDrawBackgroundPart) {
  if (auto b = DrawBack(a))
    b->DrawPart(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]), 1, 1,
                16777215, 1);
}
ZR_ROUTINE(FDrawBackgroundPartExt) {
  if (auto b = DrawBack(a))
    b->DrawPart(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]), ArgReal(a[7]),
                ArgReal(a[8]), ArgColor(a[9]), ArgReal(a[10]));
}
ZR_ROUTINE(FDrawBackgroundGeneral) {
  if (auto b = DrawBack(a))
    b->DrawGeneral(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]),
                   ArgReal(a[7]), ArgReal(a[8]), ArgReal(a[9]), ArgColor(a[10]), ArgColor(a[11]), ArgColor(a[12]),
                   ArgColor(a[13]), ArgReal(a[14]));
}
ZR_ROUTINE(FDrawBackgroundTiled) {
  // Uses the same room-wide tiling as draw_sprite_tiled, without a frame.
  if (auto b = DrawBack(a))
    b->DrawTiled(ArgReal(a[1]), ArgReal(a[2]), 1, 1, true, true, 0, 0, Room_Width(), Room_Height(), 16777215, 1);
}
ZR_ROUTINE(FDrawBackgroundTiledExt) {
  if (auto b = DrawBack(a))
    b->DrawTiled(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), true, true, 0, 0, Room_Width(),
                 Room_Height(), ArgColor(a[5]), ArgReal(a[6]));
}

// --- text ------------------------------------------------------------------------------------

ZR_ROUTINE(FDrawSetFont) { Text_Set_Font(ArgInt(a[0])); }
ZR_ROUTINE(FDrawSetHalign) { Text_Set_Halign(ArgInt(a[0])); }
ZR_ROUTINE(FDrawSetValign) { Text_Set_Valign(ArgInt(a[0])); }
// The measuring and plain drawing forms pass -1 for the two extra measures, where the _ext forms
// pass a[1] and a[2] or a[3] and a[4].
ZR_ROUTINE(FStringWidth) { ReturnReal(r, String_Width_Ext(ArgShown<Text_From_Real>(a[0]), -1, -1)); }
ZR_ROUTINE(FStringHeight) { ReturnReal(r, String_Height_Ext(ArgShown<Text_From_Real>(a[0]), -1, -1)); }
ZR_ROUTINE(FStringWidthExt) {
  ReturnReal(r, String_Width_Ext(ArgShown<Text_From_Real>(a[0]), ArgReal(a[1]), ArgReal(a[2])));
}
ZR_ROUTINE(FStringHeightExt) {
  ReturnReal(r, String_Height_Ext(ArgShown<Text_From_Real>(a[0]), ArgReal(a[1]), ArgReal(a[2])));
}
ZR_ROUTINE(FDrawText) { Draw_Text_Ext(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), -1, -1); }
ZR_ROUTINE(FDrawTextExt) {
  Draw_Text_Ext(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), ArgReal(a[3]), ArgReal(a[4]));
}
ZR_ROUTINE(FDrawTextTransformed) {
  Draw_Text_Ext_Transformed(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), -1, -1, ArgReal(a[3]),
                            ArgReal(a[4]), ArgReal(a[5]));
}
ZR_ROUTINE(FDrawTextExtTransformed) {
  Draw_Text_Ext_Transformed(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), ArgReal(a[3]), ArgReal(a[4]),
                            ArgReal(a[5]), ArgReal(a[6]), ArgReal(a[7]));
}
ZR_ROUTINE(FDrawTextColor) {
  Draw_Text_Ext_Color(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), -1, -1, ArgColor(a[3]),
                      ArgColor(a[4]), ArgColor(a[5]), ArgColor(a[6]), ArgReal(a[7]));
}
ZR_ROUTINE(FDrawTextExtColor) {
  Draw_Text_Ext_Color(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), ArgReal(a[3]), ArgReal(a[4]),
                      ArgColor(a[5]), ArgColor(a[6]), ArgColor(a[7]), ArgColor(a[8]), ArgReal(a[9]));
}
ZR_ROUTINE(FDrawTextTransformedColor) {
  Draw_Text_Ext_Transformed_Color(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), -1, -1, ArgReal(a[3]),
                                  ArgReal(a[4]), ArgReal(a[5]), ArgColor(a[6]), ArgColor(a[7]), ArgColor(a[8]),
                                  ArgColor(a[9]), ArgReal(a[10]));
}
ZR_ROUTINE(FDrawTextExtTransformedColor) {
  Draw_Text_Ext_Transformed_Color(ArgReal(a[0]), ArgReal(a[1]), ArgShown<Text_From_Real>(a[2]), ArgReal(a[3]),
                                  ArgReal(a[4]), ArgReal(a[5]), ArgReal(a[6]), ArgReal(a[7]), ArgColor(a[8]),
                                  ArgColor(a[9]), ArgColor(a[10]), ArgColor(a[11]), ArgReal(a[12]));
}
ZR_ROUTINE(FFontExists) { ReturnReal(r, Font_Exists(ArgInt(a[0]))); }
ZR_ROUTINE(FFontGetName) { ReturnText(r, Font_Name(ArgInt(a[0]))); }
// A missing font yields an empty name, or -1 from each numeric getter, without an error message.
ZR_ROUTINE(FFontGetFontname) { const CFont* f = Font_Get(ArgInt(a[0])); ReturnText(r, f ? f->s_name : ""); }
ZR_ROUTINE(FFontGetSize) { const CFont* f = Font_Get(ArgInt(a[0])); ReturnReal(r, f ? f->s_size : -1); }
ZR_ROUTINE(FFontGetBold) { const CFont* f = Font_Get(ArgInt(a[0])); ReturnReal(r, f ? f->s_bold : -1); }
ZR_ROUTINE(FFontGetItalic) { const CFont* f = Font_Get(ArgInt(a[0])); ReturnReal(r, f ? f->s_italic : -1); }
ZR_ROUTINE(FFontGetFirst) { const CFont* f = Font_Get(ArgInt(a[0])); ReturnReal(r, f ? f->s_first : -1); }
ZR_ROUTINE(FFontGetLast) { const CFont* f = Font_Get(ArgInt(a[0])); ReturnReal(r, f ? f->s_last : -1); }
// A size beyond kMaxFontSize (either sign) makes no font.
bool FontSizeRefused(const char* fn, int size) {
  if (size <= kMaxFontSize && size >= -kMaxFontSize) return false;
  ReportFunctionError(std::string("Error in function ") + fn + "(): the font size " + std::to_string(size) +
                      " is too large (at most " + std::to_string(kMaxFontSize) + ").");
  return true;
}
ZR_ROUTINE(FFontAdd) {
  // A refused size returns -1 before Font_Add is reached, so no font is created.
  if (FontSizeRefused("font_add", ArgInt(a[1]))) {
    ReturnReal(r, -1);
    return;
  }
  ReturnReal(
      r, Font_Add(std::string(ArgText(a[0])), ArgInt(a[1]), ArgBool(a[2]), ArgBool(a[3]), ArgInt(a[4]), ArgInt(a[5])));
}
ZR_ROUTINE(FFontAddSprite) {
  // The sprite is checked first; a missing one returns -1 without calling Font_Add_Sprite.
  if (!Sprite_Exists(ArgInt(a[0]))) {
    ReportFunctionError("Trying to create font from non-existing sprite.");
    ReturnReal(r, -1);
    return;
  }
  ReturnReal(r, Font_Add_Sprite(ArgInt(a[0]), ArgInt(a[1]), ArgBool(a[2]), ArgInt(a[3])));
}
ZR_ROUTINE(FFontReplace) {
  // The font must exist before the size is checked, so a missing font is reported even when the
  // size is also out of range.
  if (!Font_Exists(ArgInt(a[0]))) {
    ReportFunctionError("Trying to replace non-existing font.");
    return;
  }
  if (FontSizeRefused("font_replace", ArgInt(a[2]))) return;
  ReturnReal(r, Font_Replace(ArgInt(a[0]), std::string(ArgText(a[1])), ArgInt(a[2]), ArgBool(a[3]), ArgBool(a[4]),
                             ArgInt(a[5]), ArgInt(a[6])));
}
// Checks the font and then the source sprite, and reports the first one missing.
ZR_ROUTINE(FFontReplaceSprite) {
  if (!Font_Exists(ArgInt(a[0]))) {
    ReportFunctionError("Trying to replace non-existing font.");
    return;
  }
  if (!Sprite_Exists(ArgInt(a[1]))) {
    ReportFunctionError("Trying to replace font from non-existing sprite.");
    return;
  }
  ReturnReal(r, Font_Replace_Sprite(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgBool(a[3]), ArgInt(a[4])));
}
ZR_ROUTINE(FFontDelete) {
  // Font_Delete's false return is what marks a missing font.
  if (!Font_Delete(ArgInt(a[0]))) ReportFunctionError("Trying to delete non-existing font.");
}

// The charset of the current drawing font. It returns -1 when no font is set or the font is made
// from a sprite. Installed at the end of InstallGraphicsFunctions as the query used by chr.
int CurrentCharset() {
  const CFont* f = Font_Get(Text_Get_Font());
  return (!f || f->IsSpriteFont()) ? -1 : f->s_charset;
}

// Maps script names to routines. Two names can share one routine: make_color and make_color_rgb
// both use FMakeColor, and font_get_name and font_name both use FFontGetName.
const RoutineEntry kGraphicsRoutines[] = {
    {"display_get_width", FDisplayGetWidth},
    {"display_get_height", FDisplayGetHeight},
    {"display_get_colordepth", FDisplayGetColordepth},
    {"display_get_frequency", FDisplayGetFrequency},
    {"display_set_size", FDisplaySetSize},
    {"display_set_colordepth", FDisplaySetColordepth},
    {"display_set_frequency", FDisplaySetFrequency},
    {"display_set_all", FDisplaySetAll},
    {"display_test_all", FDisplayTestAll},
    {"display_reset", FDisplayReset},
    {"display_mouse_get_x", FDisplayMouseGetX},
    {"display_mouse_get_y", FDisplayMouseGetY},
    {"display_mouse_set", FDisplayMouseSet},
    {"window_set_visible", FWindowSetVisible},
    {"window_get_visible", FWindowGetVisible},
    {"window_set_fullscreen", FWindowSetFullscreen},
    {"window_get_fullscreen", FWindowGetFullscreen},
    {"window_set_showborder", FWindowSetShowborder},
    {"window_get_showborder", FWindowGetShowborder},
    {"window_set_showicons", FWindowSetShowicons},
    {"window_get_showicons", FWindowGetShowicons},
    {"window_set_stayontop", FWindowSetStayontop},
    {"window_get_stayontop", FWindowGetStayontop},
    {"window_set_sizeable", FWindowSetSizeable},
    {"window_get_sizeable", FWindowGetSizeable},
    {"window_set_caption", FWindowSetCaption},
    {"window_get_caption", FWindowGetCaption},
    {"window_set_cursor", FWindowSetCursor},
    {"window_get_cursor", FWindowGetCursor},
    {"window_set_color", FWindowSetColor},
    {"window_get_color", FWindowGetColor},
    {"window_set_position", FWindowSetPosition},
    {"window_set_size", FWindowSetSize},
    {"window_set_rectangle", FWindowSetRectangle},
    {"window_center", FWindowCenter},
    {"window_default", FWindowDefault},
    {"window_get_x", FWindowGetX},
    {"window_get_y", FWindowGetY},
    {"window_get_width", FWindowGetWidth},
    {"window_get_height", FWindowGetHeight},
    {"window_set_region_size", FWindowSetRegionSize},
    {"window_get_region_width", FWindowGetRegionWidth},
    {"window_get_region_height", FWindowGetRegionHeight},
    {"window_set_region_scale", FWindowSetRegionScale},
    {"window_get_region_scale", FWindowGetRegionScale},
    {"window_mouse_get_x", FWindowMouseGetX},
    {"window_mouse_get_y", FWindowMouseGetY},
    {"window_mouse_set", FWindowMouseSet},
    {"window_view_mouse_get_x", FWindowViewMouseGetX},
    {"window_view_mouse_get_y", FWindowViewMouseGetY},
    {"window_view_mouse_set", FWindowViewMouseSet},
    {"window_views_mouse_get_x", FWindowViewsMouseGetX},
    {"window_views_mouse_get_y", FWindowViewsMouseGetY},
    {"window_views_mouse_set", FWindowViewsMouseSet},
    {"set_synchronization", FSetSynchronization},
    {"set_automatic_draw", FSetAutomaticDraw},
    {"screen_redraw", FScreenRedraw},
    {"screen_refresh", FScreenRefresh},
    {"screen_wait_vsync", FScreenWaitVsync},
    {"screen_save", FScreenSave},
    {"screen_save_part", FScreenSavePart},
    {"draw_getpixel", FDrawGetpixel},
    {"draw_set_color", FDrawSetColor},
    {"draw_set_alpha", FDrawSetAlpha},
    {"draw_get_color", FDrawGetColor},
    {"draw_get_alpha", FDrawGetAlpha},
    {"make_color", FMakeColor},
    {"make_color_rgb", FMakeColor},
    {"make_color_hsv", FMakeColorHsv},
    {"color_get_red", FColorGetRed},
    {"color_get_green", FColorGetGreen},
    {"color_get_blue", FColorGetBlue},
    {"color_get_hue", FColorGetHue},
    {"color_get_saturation", FColorGetSaturation},
    {"color_get_value", FColorGetValue},
    {"merge_color", FMergeColor},
    {"draw_set_blend_mode", FDrawSetBlendMode},
    {"draw_set_blend_mode_ext", FDrawSetBlendModeExt},
    {"draw_clear", FDrawClear},
    {"draw_clear_alpha", FDrawClearAlpha},
    {"draw_point", FDrawPoint},
    {"draw_line", FDrawLine},
    {"draw_line_width", FDrawLineWidth},
    {"draw_rectangle", FDrawRectangle},
    {"draw_roundrect", FDrawRoundrect},
    {"draw_triangle", FDrawTriangle},
    {"draw_circle", FDrawCircle},
    {"draw_ellipse", FDrawEllipse},
    {"draw_arrow", FDrawArrow},
    {"draw_button", FDrawButton},
    {"draw_healthbar", FDrawHealthbar},
    {"draw_point_color", FDrawPointColor},
    {"draw_line_color", FDrawLineColor},
    {"draw_line_width_color", FDrawLineWidthColor},
    {"draw_rectangle_color", FDrawRectangleColor},
    {"draw_roundrect_color", FDrawRoundrectColor},
    {"draw_triangle_color", FDrawTriangleColor},
    {"draw_circle_color", FDrawCircleColor},
    {"draw_ellipse_color", FDrawEllipseColor},
    {"draw_set_circle_precision", FDrawSetCirclePrecision},
    {"draw_primitive_begin", FDrawPrimitiveBegin},
    {"draw_primitive_begin_texture", FDrawPrimitiveBeginTexture},
    {"draw_primitive_end", FDrawPrimitiveEnd},
    {"draw_vertex", FDrawVertex},
    {"draw_vertex_color", FDrawVertexColor},
    {"draw_vertex_texture", FDrawVertexTexture},
    {"draw_vertex_texture_color", FDrawVertexTextureColor},
    {"sprite_get_texture", FSpriteGetTexture},
    {"background_get_texture", FBackgroundGetTexture},
    {"texture_exists", FTextureExists},
    {"texture_set_interpolation", FTextureSetInterpolation},
    {"texture_set_blending", FTextureSetBlending},
    {"texture_set_repeat", FTextureSetRepeat},
    {"texture_get_width", FTextureGetWidth},
    {"texture_get_height", FTextureGetHeight},
    {"texture_preload", FTexturePreload},
    {"texture_set_priority", FTextureSetPriority},
    {"draw_set_font", FDrawSetFont},
    {"draw_set_halign", FDrawSetHalign},
    {"draw_set_valign", FDrawSetValign},
    {"string_width", FStringWidth},
    {"string_height", FStringHeight},
    {"string_width_ext", FStringWidthExt},
    {"string_height_ext", FStringHeightExt},
    {"draw_text", FDrawText},
    {"draw_text_ext", FDrawTextExt},
    {"draw_text_transformed", FDrawTextTransformed},
    {"draw_text_ext_transformed", FDrawTextExtTransformed},
    {"draw_text_color", FDrawTextColor},
    {"draw_text_transformed_color", FDrawTextTransformedColor},
    {"draw_text_ext_color", FDrawTextExtColor},
    {"draw_text_ext_transformed_color", FDrawTextExtTransformedColor},
    {"draw_self", FDrawSelf},
    {"draw_sprite", FDrawSprite},
    {"draw_sprite_pos", FDrawSpritePos},
    {"draw_sprite_ext", FDrawSpriteExt},
    {"draw_sprite_stretched", FDrawSpriteStretched},
    {"draw_sprite_stretched_ext", FDrawSpriteStretchedExt},
    {"draw_sprite_part", FDrawSpritePart},
    {"draw_sprite_part_ext", FDrawSpritePartExt},
    {"draw_sprite_general", FDrawSpriteGeneral},
    {"draw_sprite_tiled", FDrawSpriteTiled},
    {"draw_sprite_tiled_ext", FDrawSpriteTiledExt},
    {"draw_background", FDrawBackground},
    {"draw_background_ext", FDrawBackgroundExt},
    {"draw_background_stretched", FDrawBackgroundStretched},
    {"draw_background_stretched_ext", FDrawBackgroundStretchedExt},
    {"draw_background_part", FDrawBackgroundPart},
    {"draw_background_part_ext", FDrawBackgroundPartExt},
    {"draw_background_general", FDrawBackgroundGeneral},
    {"draw_background_tiled", FDrawBackgroundTiled},
    {"draw_background_tiled_ext", FDrawBackgroundTiledExt},
    {"surface_create", FSurfaceCreate},
    {"surface_create_ext", FSurfaceCreateExt},
    {"surface_free", FSurfaceFree},
    {"surface_exists", FSurfaceExists},
    {"surface_get_width", FSurfaceGetWidth},
    {"surface_get_height", FSurfaceGetHeight},
    {"surface_get_texture", FSurfaceGetTexture},
    {"surface_set_target", FSurfaceSetTarget},
    {"surface_reset_target", FSurfaceResetTarget},
    {"draw_surface", FDrawSurface},
    {"draw_surface_ext", FDrawSurfaceExt},
    {"draw_surface_stretched", FDrawSurfaceStretched},
    {"draw_surface_stretched_ext", FDrawSurfaceStretchedExt},
    {"draw_surface_part", FDrawSurfacePart},
    {"draw_surface_part_ext", FDrawSurfacePartExt},
    {"draw_surface_general", FDrawSurfaceGeneral},
    {"draw_surface_tiled", FDrawSurfaceTiled},
    {"draw_surface_tiled_ext", FDrawSurfaceTiledExt},
    {"surface_save", FSurfaceSave},
    {"surface_save_part", FSurfaceSavePart},
    {"surface_getpixel", FSurfaceGetpixel},
    {"surface_copy", FSurfaceCopy},
    {"surface_copy_part", FSurfaceCopyPart},
    {"font_exists", FFontExists},
    {"font_get_name", FFontGetName},
    {"font_get_fontname", FFontGetFontname},
    {"font_name", FFontGetName},
    {"font_get_size", FFontGetSize},
    {"font_get_bold", FFontGetBold},
    {"font_get_italic", FFontGetItalic},
    {"font_get_first", FFontGetFirst},
    {"font_get_last", FFontGetLast},
    {"font_add", FFontAdd},
    {"font_replace", FFontReplace},
    {"font_add_sprite", FFontAddSprite},
    {"font_replace_sprite", FFontReplaceSprite},
    {"font_delete", FFontDelete},
};

}  // namespace

// Gives other code a reference to the same flag that set_automatic_draw writes, so they read and
// change one value.
bool& GR_Automatic_Draw() { return AutoDraw; }

void InstallGraphicsFunctions(TInstallRoutine install) {
  // Installs this file's table, then the drawing actions and the resource functions, using the
  // same installer for all three.
  for (const RoutineEntry& e : kGraphicsRoutines) install(e.name, e.routine);
  InstallDrawActionFunctions(install);
  InstallResourceFunctions(install);
  // The charset query is registered after the routines so chr can ask for the current font's
  // charset.
  SetChrCharsetQuery(&CurrentCharset);
}

// Returns true, after reporting an error, when secure mode refuses the name. The what text names
// the kind of thing being saved, such as "screen" or "surface", and callers return at once on
// true.
bool SecureRefusesSave(std::string_view fname, const char* what) {
  if (!SecureModeRefuses(fname)) return false;
  ReportFunctionError(std::string("In secure mode you cannot save ") + what + " to file " + std::string(fname));
  return true;
}

}  // namespace zr
