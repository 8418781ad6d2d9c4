#include "Function_Graphics.h"

#include <cmath>
#include <limits>
#include <string>

#include "Background_Class.h"
#include "Font_Class.h"
#include "Function_Actions_Draw.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Graphics_Surface.h"
#include "Graphics_Text.h"
#include "Graphics_Texture.h"
#include "Graphics_Window.h"
#include "Sprite_Class.h"
#include "code/Function_String.h"
#include "platform/Window.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"
#include "world/Instance_Class.h"

namespace zr {

namespace {

RGraphicsWorldHooks g_hooks;

// --- arguments -------------------------------------------------------------------------
double R(const RValue* a, int i) { return RealOf(a[i]); }
int64_t I(const RValue* a, int i) {
  const double v = std::nearbyint(RealOf(a[i]));
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}
int N(const RValue* a, int i) {
  const int64_t v = I(a, i);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}
bool B(const RValue* a, int i) { return RealOf(a[i]) >= 0.5; }
std::string S(const RValue* a, int i) { return std::string(TextOf(a[i])); }
// Text arguments of the text functions: a real shows as a number. The view
// stays valid until the next call (each routine reads one text).
std::string_view T(const RValue* a, int i) {
  if (a[i].IsString()) return a[i].str;
  static std::string number;
  number = Text_From_Real(a[i].val);
  return number;
}

void Ret(RValue& r, double v) {
  r.kind = ValueKind::Real;
  r.val = v;
}
void RetS(RValue& r, std::string s) {
  r.kind = ValueKind::String;
  r.val = 0;
  r.str = std::move(s);
}

#define ROUTINE(name) void name(CInstance* self, CInstance* other, int argc, RValue& result, RValue* a)
#define UNUSED_ARGS (void)self, (void)other, (void)argc, (void)result, (void)a

int RoomWidth() {
  if (g_hooks.room_width) return g_hooks.room_width();
  int w, h;
  GR_D3D_Get_Region(w, h);
  return w;
}
int RoomHeight() {
  if (g_hooks.room_height) return g_hooks.room_height();
  int w, h;
  GR_D3D_Get_Region(w, h);
  return h;
}
int ViewCurrent() { return g_hooks.view_current ? g_hooks.view_current() : 0; }

// Frame argument: negative means the calling instance's image_index.
int Frame(CInstance* self, const RValue* a, int i) {
  const double f = R(a, i);
  if (f < 0) return g_hooks.image_index ? int(std::floor(g_hooks.image_index(self))) : 0;
  return N(a, i);
}

bool SecureRefuses(const std::string& fname, const char* what) {
  if (!SecureMode || fname.find_first_of("\\/") == std::string::npos) return false;
  ReportFunctionError(std::string("In secure mode you cannot save ") + what + " to file " + fname);
  return true;
}

bool SaveCapture(const TBitmap32& captured, const std::string& fname) {
  if (LowerExtension(fname) == ".png") {
    TBitmap32 bm = captured;
    for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
    return SavePngFile(bm, fname);
  }
  return SaveBitmapFile(captured, fname);
}

// --- display and window ----------------------------------------------------------------

ROUTINE(display_get_width) { UNUSED_ARGS; Ret(result, platform::CurrentDisplayMode().width); }
ROUTINE(display_get_height) { UNUSED_ARGS; Ret(result, platform::CurrentDisplayMode().height); }
ROUTINE(display_get_colordepth) { UNUSED_ARGS; Ret(result, platform::CurrentDisplayMode().depth); }
ROUTINE(display_get_frequency) { UNUSED_ARGS; Ret(result, platform::CurrentDisplayMode().frequency); }

void ChangeMode(RValue& result, int w, int h, int f, int d, bool test) {
  platform::DisplayMode m{w > 0 ? w : -1, h > 0 ? h : -1, d > 0 ? d : -1, f > 0 ? f : -1};
  Ret(result, platform::ChangeDisplayMode(m, test) ? 1 : 0);
  if (!test) GR_D3D_Reset();
}
ROUTINE(display_set_size) { UNUSED_ARGS; ChangeMode(result, N(a, 0), N(a, 1), -1, -1, false); }
ROUTINE(display_set_colordepth) { UNUSED_ARGS; ChangeMode(result, -1, -1, -1, N(a, 0), false); }
ROUTINE(display_set_frequency) { UNUSED_ARGS; ChangeMode(result, -1, -1, N(a, 0), -1, false); }
ROUTINE(display_set_all) { UNUSED_ARGS; ChangeMode(result, N(a, 0), N(a, 1), N(a, 2), N(a, 3), false); }
ROUTINE(display_test_all) { UNUSED_ARGS; ChangeMode(result, N(a, 0), N(a, 1), N(a, 2), N(a, 3), true); }
ROUTINE(display_reset) { UNUSED_ARGS; GR_D3D_Request_Reset(int(int64_t(std::floor(argc > 0 ? R(a, 0) : 0)))); }
ROUTINE(display_mouse_get_x) { UNUSED_ARGS; int x, y; platform::MousePosition(x, y); Ret(result, x); }
ROUTINE(display_mouse_get_y) { UNUSED_ARGS; int x, y; platform::MousePosition(x, y); Ret(result, y); }
ROUTINE(display_mouse_set) { UNUSED_ARGS; platform::SetMousePosition(N(a, 0), N(a, 1)); }

ROUTINE(window_set_visible) { UNUSED_ARGS; Window_Set_Visible(B(a, 0)); }
ROUTINE(window_get_visible) { UNUSED_ARGS; Ret(result, platform::Visible()); }
ROUTINE(window_set_fullscreen) { UNUSED_ARGS; Window_Set_Fullscreen(B(a, 0)); }
ROUTINE(window_get_fullscreen) { UNUSED_ARGS; Ret(result, WindowState().fullscreen); }
ROUTINE(window_set_showborder) { UNUSED_ARGS; Window_Set_Showborder(B(a, 0)); }
ROUTINE(window_get_showborder) { UNUSED_ARGS; Ret(result, WindowState().showborder); }
ROUTINE(window_set_showicons) { UNUSED_ARGS; Window_Set_Showicons(B(a, 0)); }
ROUTINE(window_get_showicons) { UNUSED_ARGS; Ret(result, WindowState().showicons); }
ROUTINE(window_set_sizeable) { UNUSED_ARGS; Window_Set_Sizeable(B(a, 0)); }
ROUTINE(window_get_sizeable) { UNUSED_ARGS; Ret(result, WindowState().sizeable); }
ROUTINE(window_set_stayontop) { UNUSED_ARGS; Window_Set_Stayontop(B(a, 0)); }
ROUTINE(window_get_stayontop) { UNUSED_ARGS; Ret(result, WindowState().stayontop); }
ROUTINE(window_set_caption) { UNUSED_ARGS; Window_Set_Caption(S(a, 0)); }
ROUTINE(window_get_caption) { UNUSED_ARGS; RetS(result, WindowState().caption); }
ROUTINE(window_set_cursor) { UNUSED_ARGS; Window_Set_Cursor(N(a, 0)); }
ROUTINE(window_get_cursor) { UNUSED_ARGS; Ret(result, WindowState().cursor); }
ROUTINE(window_set_color) { UNUSED_ARGS; Window_Set_Color(int32_t(I(a, 0))); }
ROUTINE(window_get_color) { UNUSED_ARGS; Ret(result, WindowState().color); }
ROUTINE(window_set_position) { UNUSED_ARGS; Window_Set_Position(N(a, 0), N(a, 1)); }
ROUTINE(window_set_size) { UNUSED_ARGS; Window_Set_Size(N(a, 0), N(a, 1)); }
ROUTINE(window_set_rectangle) { UNUSED_ARGS; Window_Set_Rectangle(N(a, 0), N(a, 1), N(a, 2), N(a, 3)); }
ROUTINE(window_center) { UNUSED_ARGS; Window_Center(); }
ROUTINE(window_default) { UNUSED_ARGS; Window_Default(); }
ROUTINE(window_get_x) { UNUSED_ARGS; Ret(result, platform::ClientRect().x); }
ROUTINE(window_get_y) { UNUSED_ARGS; Ret(result, platform::ClientRect().y); }
ROUTINE(window_get_width) { UNUSED_ARGS; Ret(result, platform::ClientRect().w); }
ROUTINE(window_get_height) { UNUSED_ARGS; Ret(result, platform::ClientRect().h); }
ROUTINE(window_set_region_size) { UNUSED_ARGS; Window_Set_Region_Size(N(a, 0), N(a, 1), B(a, 2)); }
ROUTINE(window_get_region_width) { UNUSED_ARGS; Ret(result, WindowState().region_w); }
ROUTINE(window_get_region_height) { UNUSED_ARGS; Ret(result, WindowState().region_h); }
ROUTINE(window_set_region_scale) { UNUSED_ARGS; Window_Set_Region_Scale(R(a, 0), B(a, 1)); }
ROUTINE(window_get_region_scale) { UNUSED_ARGS; Ret(result, WindowState().scale); }
ROUTINE(window_mouse_get_x) { UNUSED_ARGS; int x, y; platform::MousePosition(x, y); Ret(result, x - platform::ClientRect().x); }
ROUTINE(window_mouse_get_y) { UNUSED_ARGS; int x, y; platform::MousePosition(x, y); Ret(result, y - platform::ClientRect().y); }
ROUTINE(window_mouse_set) {
  UNUSED_ARGS;
  const auto c = platform::ClientRect();
  platform::SetMousePosition(c.x + N(a, 0), c.y + N(a, 1));
}
ROUTINE(window_view_mouse_get_x) { UNUSED_ARGS; Ret(result, View_Mouse_X(N(a, 0))); }
ROUTINE(window_view_mouse_get_y) { UNUSED_ARGS; Ret(result, View_Mouse_Y(N(a, 0))); }
ROUTINE(window_view_mouse_set) { UNUSED_ARGS; View_Mouse_Set(N(a, 0), N(a, 1), N(a, 2)); }
ROUTINE(window_views_mouse_get_x) { UNUSED_ARGS; int x, y; Views_Mouse(x, y); Ret(result, x); }
ROUTINE(window_views_mouse_get_y) { UNUSED_ARGS; int x, y; Views_Mouse(x, y); Ret(result, y); }
ROUTINE(window_views_mouse_set) { UNUSED_ARGS; Views_Mouse_Set(N(a, 0), N(a, 1)); }
ROUTINE(set_synchronization) { UNUSED_ARGS; GR_D3D_Set_Synchronised(B(a, 0)); }
ROUTINE(set_automatic_draw) { UNUSED_ARGS; AutoDraw = B(a, 0); }
ROUTINE(screen_redraw) {
  UNUSED_ARGS;
  if (g_hooks.draw_room) g_hooks.draw_room();
  GR_D3D_End_Frame();
  GR_D3D_Start_Frame();
}
ROUTINE(screen_refresh) { UNUSED_ARGS; GR_D3D_Refresh(); }
ROUTINE(screen_wait_vsync) { UNUSED_ARGS; GR_D3D_Wait_VSync(); }

void ScreenSave(const std::string& fname, int x, int y, int w, int h) {
  if (fname.empty()) {
    ReportFunctionError("Trying to save screen to empty image file name.");
    return;
  }
  if (SecureRefuses(fname, "screen")) return;
  TBitmap32 bm;
  if (!GR_D3D_Capture(x, y, w, h, bm)) return;
  SaveCapture(bm, fname);
}
ROUTINE(screen_save) {
  UNUSED_ARGS;
  int w, h;
  GR_D3D_Get_Region(w, h);
  ScreenSave(S(a, 0), 0, 0, w, h);
}
ROUTINE(screen_save_part) { UNUSED_ARGS; ScreenSave(S(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4)); }
ROUTINE(draw_getpixel) {
  UNUSED_ARGS;
  int rx, ry;
  Room_To_Region(ViewCurrent(), N(a, 0), N(a, 1), rx, ry);
  TBitmap32 bm;
  if (!GR_D3D_Capture(rx, ry, 1, 1, bm)) {
    Ret(result, 0);
    return;
  }
  const uint32_t p = bm.s_data[0];
  Ret(result, double(((p >> 16) & 255) | (p & 0xFF00) | ((p & 255) << 16)));
}

// --- textures ----------------------------------------------------------------------------

ROUTINE(sprite_get_texture) {
  UNUSED_ARGS;
  CSprite* s = Sprite_Get(N(a, 0));
  if (!s) {
    ReportFunctionError("Trying to get texture from non-existing sprite.");
    Ret(result, -1);
    return;
  }
  Ret(result, s->GetTexture(Frame(self, a, 1)));
}
ROUTINE(background_get_texture) {
  UNUSED_ARGS;
  CBackground* b = Background_Get(N(a, 0));
  if (!b) {
    ReportFunctionError("Trying to get texture from non-existing background.");
    Ret(result, -1);
    return;
  }
  Ret(result, b->GetTexture());
}
ROUTINE(texture_exists) { UNUSED_ARGS; Ret(result, GR_Texture_Exists(N(a, 0))); }
ROUTINE(texture_get_width) { UNUSED_ARGS; Ret(result, GR_Texture_Width_Fraction(N(a, 0))); }
ROUTINE(texture_get_height) { UNUSED_ARGS; Ret(result, GR_Texture_Height_Fraction(N(a, 0))); }
ROUTINE(texture_preload) { UNUSED_ARGS; GR_Texture_Preload(N(a, 0)); }
ROUTINE(texture_set_priority) { UNUSED_ARGS; GR_Texture_Set_Priority(N(a, 0), N(a, 1)); }
ROUTINE(texture_set_interpolation) { UNUSED_ARGS; GR_D3D_Set_Interpolation(B(a, 0)); }
ROUTINE(texture_set_blending) { UNUSED_ARGS; GR_D3D_Set_Texture_Blending(B(a, 0)); }
ROUTINE(texture_set_repeat) { UNUSED_ARGS; GR_D3D_Set_Texture_Repeat(B(a, 0)); }

// --- surfaces ------------------------------------------------------------------------------

const RSurface* UseSurface(int id) {
  const RSurface* s = Surface_Get(id);
  if (!s) ReportFunctionError("Trying to use non-existing surface.");
  return s;
}

ROUTINE(surface_create) { UNUSED_ARGS; Ret(result, Surface_Create(N(a, 0), N(a, 1))); }
ROUTINE(surface_create_ext) { UNUSED_ARGS; Ret(result, -1); }
ROUTINE(surface_free) { UNUSED_ARGS; Surface_Free(N(a, 0)); }
ROUTINE(surface_exists) { UNUSED_ARGS; Ret(result, Surface_Exists(N(a, 0))); }
ROUTINE(surface_get_width) { UNUSED_ARGS; const RSurface* s = Surface_Get(N(a, 0)); Ret(result, s ? s->w : -1); }
ROUTINE(surface_get_height) { UNUSED_ARGS; const RSurface* s = Surface_Get(N(a, 0)); Ret(result, s ? s->h : -1); }
ROUTINE(surface_get_texture) { UNUSED_ARGS; const RSurface* s = Surface_Get(N(a, 0)); Ret(result, s ? s->tex : -1); }
ROUTINE(surface_set_target) { UNUSED_ARGS; Ret(result, Surface_Set_Target(N(a, 0))); }
ROUTINE(surface_reset_target) { UNUSED_ARGS; Ret(result, Surface_Reset_Target()); }
ROUTINE(draw_surface) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0))) GR_Texture_Draw_Simple(s->tex, R(a, 1), R(a, 2));
}
ROUTINE(draw_surface_ext) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0)))
    GR_Texture_Draw_Transformed(s->tex, I(a, 6), R(a, 7), R(a, 5) * M_PI / 180, R(a, 3), R(a, 4), R(a, 1), R(a, 2),
                                0, 0);
}
void SurfaceStretched(const RValue* a, int64_t col, double alpha) {
  const RSurface* s = UseSurface(N(a, 0));
  if (!s) return;
  const double w = R(a, 3), h = R(a, 4);
  if (w > 0 && h > 0 && s->w > 0 && s->h > 0)
    GR_Texture_Draw_Transformed(s->tex, col, alpha, 0, w / s->w, h / s->h, R(a, 1), R(a, 2), 0, 0);
}
ROUTINE(draw_surface_stretched) { UNUSED_ARGS; SurfaceStretched(a, 16777215, 1); }
ROUTINE(draw_surface_stretched_ext) { UNUSED_ARGS; SurfaceStretched(a, I(a, 5), R(a, 6)); }
ROUTINE(draw_surface_part) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0)))
    GR_Texture_Draw_Part(s->tex, 16777215, 1, 0, 1, 1, R(a, 5), R(a, 6), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}
ROUTINE(draw_surface_part_ext) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0)))
    GR_Texture_Draw_Part(s->tex, I(a, 9), R(a, 10), 0, R(a, 7), R(a, 8), R(a, 5), R(a, 6), R(a, 1), R(a, 2), R(a, 3),
                         R(a, 4));
}
ROUTINE(draw_surface_general) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0)))
    GR_Texture_Draw_General(s->tex, I(a, 10), I(a, 11), I(a, 12), I(a, 13), R(a, 14), R(a, 9) * M_PI / 180, R(a, 7),
                            R(a, 8), R(a, 5), R(a, 6), R(a, 1), R(a, 2), R(a, 3), R(a, 4));
}
ROUTINE(draw_surface_tiled) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0)))
    GR_Texture_Draw_Tiled(s->tex, true, true, 1, 16777215, 0, 0, R(a, 1), R(a, 2), 1, 1, 0, 0, RoomWidth(),
                          RoomHeight());
}
ROUTINE(draw_surface_tiled_ext) {
  UNUSED_ARGS;
  if (const RSurface* s = UseSurface(N(a, 0)))
    GR_Texture_Draw_Tiled(s->tex, true, true, R(a, 6), I(a, 5), 0, 0, R(a, 1), R(a, 2), R(a, 3), R(a, 4), 0, 0,
                          RoomWidth(), RoomHeight());
}
void SurfaceSave(int id, const std::string& fname, int x, int y, int w, int h) {
  const RSurface* s = UseSurface(id);
  if (!s) return;
  if (fname.empty()) {
    ReportFunctionError("Trying to save surface to empty image file name.");
    return;
  }
  if (SecureRefuses(fname, "surface")) return;
  Surface_Save(id, fname, x, y, w, h);
}
ROUTINE(surface_save) {
  UNUSED_ARGS;
  const RSurface* s = Surface_Get(N(a, 0));
  SurfaceSave(N(a, 0), S(a, 1), 0, 0, s ? s->w : 0, s ? s->h : 0);
}
ROUTINE(surface_save_part) { UNUSED_ARGS; SurfaceSave(N(a, 0), S(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5)); }
ROUTINE(surface_getpixel) {
  UNUSED_ARGS;
  Ret(result, 0);
  if (!UseSurface(N(a, 0))) return;
  TBitmap32 bm;
  if (!Surface_Read(N(a, 0), N(a, 1), N(a, 2), 1, 1, bm)) return;
  const uint32_t p = bm.s_data[0];
  Ret(result, double(((p >> 16) & 255) | (p & 0xFF00) | ((p & 255) << 16)));
}
ROUTINE(surface_copy) {
  UNUSED_ARGS;
  const RSurface* d = UseSurface(N(a, 0));
  const RSurface* s = d ? UseSurface(N(a, 3)) : nullptr;
  if (d && s) Surface_Copy_Part(N(a, 0), N(a, 1), N(a, 2), N(a, 3), 0, 0, s->w, s->h);
}
ROUTINE(surface_copy_part) {
  UNUSED_ARGS;
  const RSurface* d = UseSurface(N(a, 0));
  if (d && UseSurface(N(a, 3))) Surface_Copy_Part(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6), N(a, 7));
}

// --- drawing state and colours ---------------------------------------------------------------

ROUTINE(draw_set_color) { UNUSED_ARGS; Draw_Set_Color(I(a, 0)); }
ROUTINE(draw_set_alpha) { UNUSED_ARGS; Draw_Set_Alpha(R(a, 0)); }
ROUTINE(draw_get_color) { UNUSED_ARGS; Ret(result, double(Draw_Get_Color())); }
ROUTINE(draw_get_alpha) { UNUSED_ARGS; Ret(result, Draw_Get_Alpha()); }
ROUTINE(make_color_rgb) { UNUSED_ARGS; Ret(result, double(I(a, 0) + 256 * I(a, 1) + 65536 * I(a, 2))); }
ROUTINE(make_color_hsv) { UNUSED_ARGS; Ret(result, double(Make_Color_HSV(R(a, 0), R(a, 1), R(a, 2)))); }
ROUTINE(color_get_red) { UNUSED_ARGS; Ret(result, double(I(a, 0) % 256)); }
ROUTINE(color_get_green) { UNUSED_ARGS; Ret(result, double((I(a, 0) / 256) % 256)); }
ROUTINE(color_get_blue) { UNUSED_ARGS; Ret(result, double((I(a, 0) / 65536) % 256)); }
ROUTINE(color_get_hue) { UNUSED_ARGS; Ret(result, Color_Get_Hue(I(a, 0))); }
ROUTINE(color_get_saturation) { UNUSED_ARGS; Ret(result, Color_Get_Saturation(I(a, 0))); }
ROUTINE(color_get_value) { UNUSED_ARGS; Ret(result, Color_Get_Value(I(a, 0))); }
ROUTINE(merge_color) { UNUSED_ARGS; Ret(result, double(Merge_Color(I(a, 0), I(a, 1), R(a, 2)))); }
ROUTINE(draw_set_blend_mode) { UNUSED_ARGS; Draw_Set_Blend_Mode(N(a, 0)); }
ROUTINE(draw_set_blend_mode_ext) { UNUSED_ARGS; Draw_Set_Blend_Mode_Ext(N(a, 0), N(a, 1)); }
ROUTINE(draw_set_circle_precision) { UNUSED_ARGS; Draw_Set_Circle_Precision(N(a, 0)); }
ROUTINE(draw_clear) { UNUSED_ARGS; Draw_Clear(I(a, 0), 1.0); }
ROUTINE(draw_clear_alpha) { UNUSED_ARGS; Draw_Clear(I(a, 0), R(a, 1)); }

// --- primitives ----------------------------------------------------------------------------

uint32_t Cur() { return Draw_Color_ARGB(); }
uint32_t Col(const RValue* a, int i) { return Draw_With_Alpha(I(a, i)); }

ROUTINE(draw_point) { UNUSED_ARGS; Draw_Point(R(a, 0), R(a, 1), Cur()); }
ROUTINE(draw_point_color) { UNUSED_ARGS; Draw_Point(R(a, 0) + 0.01, R(a, 1) + 0.01, Col(a, 2)); }
ROUTINE(draw_line) { UNUSED_ARGS; Draw_Line(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Cur(), Cur()); }
ROUTINE(draw_line_color) { UNUSED_ARGS; Draw_Line(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Col(a, 4), Col(a, 5)); }
ROUTINE(draw_line_width) { UNUSED_ARGS; Draw_Line_Width(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), Cur(), Cur()); }
ROUTINE(draw_line_width_color) {
  UNUSED_ARGS;
  Draw_Line_Width(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), Col(a, 5), Col(a, 6));
}
ROUTINE(draw_rectangle) {
  UNUSED_ARGS;
  const uint32_t c = Cur();
  Draw_Rectangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), c, c, c, c, B(a, 4));
}
ROUTINE(draw_rectangle_color) {
  UNUSED_ARGS;
  Draw_Rectangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Col(a, 4), Col(a, 5), Col(a, 6), Col(a, 7), B(a, 8));
}
ROUTINE(draw_roundrect) { UNUSED_ARGS; Draw_Roundrect(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Cur(), Cur(), B(a, 4)); }
ROUTINE(draw_roundrect_color) {
  UNUSED_ARGS;
  Draw_Roundrect(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Col(a, 4), Col(a, 5), B(a, 6));
}
ROUTINE(draw_triangle) {
  UNUSED_ARGS;
  const uint32_t c = Cur();
  Draw_Triangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), c, c, c, B(a, 6));
}
ROUTINE(draw_triangle_color) {
  UNUSED_ARGS;
  Draw_Triangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), Col(a, 6), Col(a, 7), Col(a, 8), B(a, 9));
}
ROUTINE(draw_circle) {
  UNUSED_ARGS;
  const double x = R(a, 0), y = R(a, 1), r = R(a, 2);
  Draw_Ellipse(x - r, y - r, x + r, y + r, Cur(), Cur(), B(a, 3));
}
ROUTINE(draw_circle_color) {
  UNUSED_ARGS;
  const double x = R(a, 0), y = R(a, 1), r = R(a, 2);
  Draw_Ellipse(x - r, y - r, x + r, y + r, Col(a, 3), Col(a, 4), B(a, 5));
}
ROUTINE(draw_ellipse) { UNUSED_ARGS; Draw_Ellipse(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Cur(), Cur(), B(a, 4)); }
ROUTINE(draw_ellipse_color) {
  UNUSED_ARGS;
  Draw_Ellipse(R(a, 0), R(a, 1), R(a, 2), R(a, 3), Col(a, 4), Col(a, 5), B(a, 6));
}
ROUTINE(draw_arrow) { UNUSED_ARGS; Draw_Arrow(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4)); }
ROUTINE(draw_button) { UNUSED_ARGS; Draw_Button(R(a, 0), R(a, 1), R(a, 2), R(a, 3), B(a, 4)); }
ROUTINE(draw_healthbar) {
  UNUSED_ARGS;
  Draw_Healthbar(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), I(a, 5), I(a, 6), I(a, 7), N(a, 8), B(a, 9), B(a, 10));
}
ROUTINE(draw_primitive_begin) { UNUSED_ARGS; Draw_Primitive_Begin(N(a, 0), -1); }
ROUTINE(draw_primitive_begin_texture) { UNUSED_ARGS; Draw_Primitive_Begin(N(a, 0), N(a, 1)); }
ROUTINE(draw_vertex) { UNUSED_ARGS; Draw_Vertex(R(a, 0), R(a, 1), Cur(), 0, 0); }
ROUTINE(draw_vertex_color) { UNUSED_ARGS; Draw_Vertex(R(a, 0), R(a, 1), ColorToARGB(I(a, 2), R(a, 3)), 0, 0); }
ROUTINE(draw_vertex_texture) { UNUSED_ARGS; Draw_Vertex(R(a, 0), R(a, 1), Cur(), R(a, 2), R(a, 3)); }
ROUTINE(draw_vertex_texture_color) {
  UNUSED_ARGS;
  Draw_Vertex(R(a, 0), R(a, 1), ColorToARGB(I(a, 4), R(a, 5)), R(a, 2), R(a, 3));
}
ROUTINE(draw_primitive_end) { UNUSED_ARGS; Draw_Primitive_End(); }

// --- sprites and backgrounds ---------------------------------------------------------------

const CSprite* DrawSprite(const RValue* a) {
  const CSprite* s = Sprite_Get(N(a, 0));
  if (!s) ReportFunctionError("Trying to draw non-existing sprite.");
  return s;
}
const CBackground* DrawBack(const RValue* a) {
  const CBackground* b = Background_Get(N(a, 0));
  if (!b) ReportFunctionError("Trying to draw non-existing background.");
  return b;
}

ROUTINE(draw_self) {
  UNUSED_ARGS;
  if (!self) return;
  const CSprite* s = Sprite_Get(self->i_spriteindex);
  if (!s) {
    ReportFunctionError("Trying to draw non-existing sprite.");
    return;
  }
  const double f = std::floor(self->i_imageindex);
  const int frame = !(f == f) ? 0 : f >= 2147483647.0 ? 2147483647 : f <= -2147483648.0 ? INT32_MIN : int(f);
  s->Draw(frame, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
          int64_t(self->i_imageblend), self->i_imagealpha);
}
ROUTINE(draw_sprite) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a)) s->DrawSimple(Frame(self, a, 1), R(a, 2), R(a, 3));
}
ROUTINE(draw_sprite_ext) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a)) s->Draw(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), I(a, 7), R(a, 8));
}
ROUTINE(draw_sprite_stretched) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a)) s->DrawStretched(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), 16777215, 1);
}
ROUTINE(draw_sprite_stretched_ext) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a)) s->DrawStretched(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), I(a, 6), R(a, 7));
}
ROUTINE(draw_sprite_part) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a))
    s->DrawPart(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), 1, 1, 16777215, 1);
}
ROUTINE(draw_sprite_part_ext) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a))
    s->DrawPart(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), R(a, 9), I(a, 10),
                R(a, 11));
}
ROUTINE(draw_sprite_general) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a))
    s->DrawGeneral(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), R(a, 9), R(a, 10),
                   I(a, 11), I(a, 12), I(a, 13), I(a, 14), R(a, 15));
}
ROUTINE(draw_sprite_tiled) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a))
    s->DrawTiled(Frame(self, a, 1), R(a, 2), R(a, 3), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), 16777215, 1);
}
ROUTINE(draw_sprite_tiled_ext) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a))
    s->DrawTiled(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), true, true, 0, 0, RoomWidth(), RoomHeight(),
                 I(a, 6), R(a, 7));
}
ROUTINE(draw_sprite_pos) {
  UNUSED_ARGS;
  if (auto s = DrawSprite(a))
    s->DrawSpritePos(Frame(self, a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), R(a, 9),
                     R(a, 10));
}
ROUTINE(draw_background) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a)) b->DrawSimple(R(a, 1), R(a, 2));
}
ROUTINE(draw_background_ext) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a)) b->Draw(R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), I(a, 6), R(a, 7));
}
ROUTINE(draw_background_stretched) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a)) b->DrawStretched(R(a, 1), R(a, 2), R(a, 3), R(a, 4), 16777215, 1);
}
ROUTINE(draw_background_stretched_ext) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a)) b->DrawStretched(R(a, 1), R(a, 2), R(a, 3), R(a, 4), I(a, 5), R(a, 6));
}
ROUTINE(draw_background_part) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a)) b->DrawPart(R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), 1, 1, 16777215, 1);
}
ROUTINE(draw_background_part_ext) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a))
    b->DrawPart(R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), I(a, 9), R(a, 10));
}
ROUTINE(draw_background_general) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a))
    b->DrawGeneral(R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), R(a, 8), R(a, 9), I(a, 10), I(a, 11),
                   I(a, 12), I(a, 13), R(a, 14));
}
ROUTINE(draw_background_tiled) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a)) b->DrawTiled(R(a, 1), R(a, 2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), 16777215, 1);
}
ROUTINE(draw_background_tiled_ext) {
  UNUSED_ARGS;
  if (auto b = DrawBack(a))
    b->DrawTiled(R(a, 1), R(a, 2), R(a, 3), R(a, 4), true, true, 0, 0, RoomWidth(), RoomHeight(), I(a, 5), R(a, 6));
}

// --- text ------------------------------------------------------------------------------------

ROUTINE(draw_set_font) { UNUSED_ARGS; Text_Set_Font(N(a, 0)); }
ROUTINE(draw_set_halign) { UNUSED_ARGS; Text_Set_Halign(N(a, 0)); }
ROUTINE(draw_set_valign) { UNUSED_ARGS; Text_Set_Valign(N(a, 0)); }
ROUTINE(string_width) { UNUSED_ARGS; Ret(result, String_Width_Ext(T(a, 0), -1, -1)); }
ROUTINE(string_height) { UNUSED_ARGS; Ret(result, String_Height_Ext(T(a, 0), -1, -1)); }
ROUTINE(string_width_ext) { UNUSED_ARGS; Ret(result, String_Width_Ext(T(a, 0), R(a, 1), R(a, 2))); }
ROUTINE(string_height_ext) { UNUSED_ARGS; Ret(result, String_Height_Ext(T(a, 0), R(a, 1), R(a, 2))); }
ROUTINE(draw_text) { UNUSED_ARGS; Draw_Text_Ext(R(a, 0), R(a, 1), T(a, 2), -1, -1); }
ROUTINE(draw_text_ext) { UNUSED_ARGS; Draw_Text_Ext(R(a, 0), R(a, 1), T(a, 2), R(a, 3), R(a, 4)); }
ROUTINE(draw_text_transformed) {
  UNUSED_ARGS;
  Draw_Text_Ext_Transformed(R(a, 0), R(a, 1), T(a, 2), -1, -1, R(a, 3), R(a, 4), R(a, 5));
}
ROUTINE(draw_text_ext_transformed) {
  UNUSED_ARGS;
  Draw_Text_Ext_Transformed(R(a, 0), R(a, 1), T(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7));
}
ROUTINE(draw_text_color) {
  UNUSED_ARGS;
  Draw_Text_Ext_Color(R(a, 0), R(a, 1), T(a, 2), -1, -1, I(a, 3), I(a, 4), I(a, 5), I(a, 6), R(a, 7));
}
ROUTINE(draw_text_ext_color) {
  UNUSED_ARGS;
  Draw_Text_Ext_Color(R(a, 0), R(a, 1), T(a, 2), R(a, 3), R(a, 4), I(a, 5), I(a, 6), I(a, 7), I(a, 8), R(a, 9));
}
ROUTINE(draw_text_transformed_color) {
  UNUSED_ARGS;
  Draw_Text_Ext_Transformed_Color(R(a, 0), R(a, 1), T(a, 2), -1, -1, R(a, 3), R(a, 4), R(a, 5), I(a, 6), I(a, 7),
                                  I(a, 8), I(a, 9), R(a, 10));
}
ROUTINE(draw_text_ext_transformed_color) {
  UNUSED_ARGS;
  Draw_Text_Ext_Transformed_Color(R(a, 0), R(a, 1), T(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7), I(a, 8),
                                  I(a, 9), I(a, 10), I(a, 11), R(a, 12));
}
ROUTINE(font_exists) { UNUSED_ARGS; Ret(result, Font_Exists(N(a, 0))); }
ROUTINE(font_get_name) { UNUSED_ARGS; RetS(result, Font_Name(N(a, 0))); }
ROUTINE(font_get_fontname) { UNUSED_ARGS; const CFont* f = Font_Get(N(a, 0)); RetS(result, f ? f->s_name : ""); }
ROUTINE(font_get_size) { UNUSED_ARGS; const CFont* f = Font_Get(N(a, 0)); Ret(result, f ? f->s_size : -1); }
ROUTINE(font_get_bold) { UNUSED_ARGS; const CFont* f = Font_Get(N(a, 0)); Ret(result, f ? f->s_bold : -1); }
ROUTINE(font_get_italic) { UNUSED_ARGS; const CFont* f = Font_Get(N(a, 0)); Ret(result, f ? f->s_italic : -1); }
ROUTINE(font_get_first) { UNUSED_ARGS; const CFont* f = Font_Get(N(a, 0)); Ret(result, f ? f->s_first : -1); }
ROUTINE(font_get_last) { UNUSED_ARGS; const CFont* f = Font_Get(N(a, 0)); Ret(result, f ? f->s_last : -1); }
ROUTINE(font_add) { UNUSED_ARGS; Ret(result, Font_Add(S(a, 0), N(a, 1), B(a, 2), B(a, 3), N(a, 4), N(a, 5))); }
ROUTINE(font_add_sprite) {
  UNUSED_ARGS;
  if (!Sprite_Exists(N(a, 0))) {
    ReportFunctionError("Trying to create font from non-existing sprite.");
    Ret(result, -1);
    return;
  }
  Ret(result, Font_Add_Sprite(N(a, 0), N(a, 1), B(a, 2), N(a, 3)));
}
ROUTINE(font_replace) {
  UNUSED_ARGS;
  if (!Font_Exists(N(a, 0))) {
    ReportFunctionError("Trying to replace non-existing font.");
    return;
  }
  Ret(result, Font_Replace(N(a, 0), S(a, 1), N(a, 2), B(a, 3), B(a, 4), N(a, 5), N(a, 6)));
}
ROUTINE(font_replace_sprite) {
  UNUSED_ARGS;
  if (!Font_Exists(N(a, 0))) {
    ReportFunctionError("Trying to replace non-existing font.");
    return;
  }
  if (!Sprite_Exists(N(a, 1))) {
    ReportFunctionError("Trying to replace font from non-existing sprite.");
    return;
  }
  Ret(result, Font_Replace_Sprite(N(a, 0), N(a, 1), N(a, 2), B(a, 3), N(a, 4)));
}
ROUTINE(font_delete) {
  UNUSED_ARGS;
  if (!Font_Delete(N(a, 0))) ReportFunctionError("Trying to delete non-existing font.");
}

int CurrentCharset() {
  const CFont* f = Font_Get(Text_Get_Font());
  return (!f || f->IsSpriteFont()) ? -1 : f->s_charset;
}

struct Entry {
  const char* name;
  TRoutine routine;
};

#define E(n) {#n, &n}
const Entry kEntries[] = {
    E(display_get_width), E(display_get_height), E(display_get_colordepth), E(display_get_frequency),
    E(display_set_size), E(display_set_colordepth), E(display_set_frequency), E(display_set_all),
    E(display_test_all), E(display_reset), E(display_mouse_get_x), E(display_mouse_get_y), E(display_mouse_set),
    E(window_set_visible), E(window_get_visible), E(window_set_fullscreen), E(window_get_fullscreen),
    E(window_set_showborder), E(window_get_showborder), E(window_set_showicons), E(window_get_showicons),
    E(window_set_stayontop), E(window_get_stayontop), E(window_set_sizeable), E(window_get_sizeable),
    E(window_set_caption), E(window_get_caption), E(window_set_cursor), E(window_get_cursor), E(window_set_color),
    E(window_get_color), E(window_set_position), E(window_set_size), E(window_set_rectangle), E(window_center),
    E(window_default), E(window_get_x), E(window_get_y), E(window_get_width), E(window_get_height),
    E(window_set_region_size), E(window_get_region_width), E(window_get_region_height), E(window_set_region_scale),
    E(window_get_region_scale), E(window_mouse_get_x), E(window_mouse_get_y), E(window_mouse_set),
    E(window_view_mouse_get_x), E(window_view_mouse_get_y), E(window_view_mouse_set), E(window_views_mouse_get_x),
    E(window_views_mouse_get_y), E(window_views_mouse_set), E(set_synchronization), E(set_automatic_draw),
    E(screen_redraw), E(screen_refresh), E(screen_wait_vsync), E(screen_save), E(screen_save_part),
    E(draw_getpixel), E(draw_set_color), E(draw_set_alpha), E(draw_get_color), E(draw_get_alpha),
    {"make_color", &make_color_rgb}, E(make_color_rgb), E(make_color_hsv), E(color_get_red), E(color_get_green),
    E(color_get_blue), E(color_get_hue), E(color_get_saturation), E(color_get_value), E(merge_color),
    E(draw_set_blend_mode), E(draw_set_blend_mode_ext), E(draw_clear), E(draw_clear_alpha), E(draw_point),
    E(draw_line), E(draw_line_width), E(draw_rectangle), E(draw_roundrect), E(draw_triangle), E(draw_circle),
    E(draw_ellipse), E(draw_arrow), E(draw_button), E(draw_healthbar), E(draw_point_color), E(draw_line_color),
    E(draw_line_width_color), E(draw_rectangle_color), E(draw_roundrect_color), E(draw_triangle_color),
    E(draw_circle_color), E(draw_ellipse_color), E(draw_set_circle_precision), E(draw_primitive_begin),
    E(draw_primitive_begin_texture), E(draw_primitive_end), E(draw_vertex), E(draw_vertex_color),
    E(draw_vertex_texture), E(draw_vertex_texture_color), E(sprite_get_texture), E(background_get_texture),
    E(texture_exists), E(texture_set_interpolation), E(texture_set_blending), E(texture_set_repeat),
    E(texture_get_width), E(texture_get_height), E(texture_preload), E(texture_set_priority), E(draw_set_font),
    E(draw_set_halign), E(draw_set_valign), E(string_width), E(string_height), E(string_width_ext),
    E(string_height_ext), E(draw_text), E(draw_text_ext), E(draw_text_transformed), E(draw_text_ext_transformed),
    E(draw_text_color), E(draw_text_transformed_color), E(draw_text_ext_color), E(draw_text_ext_transformed_color),
    E(draw_self), E(draw_sprite), E(draw_sprite_pos), E(draw_sprite_ext), E(draw_sprite_stretched),
    E(draw_sprite_stretched_ext), E(draw_sprite_part), E(draw_sprite_part_ext), E(draw_sprite_general),
    E(draw_sprite_tiled), E(draw_sprite_tiled_ext), E(draw_background), E(draw_background_ext),
    E(draw_background_stretched), E(draw_background_stretched_ext), E(draw_background_part),
    E(draw_background_part_ext), E(draw_background_general), E(draw_background_tiled),
    E(draw_background_tiled_ext), E(surface_create), E(surface_create_ext), E(surface_free), E(surface_exists),
    E(surface_get_width), E(surface_get_height), E(surface_get_texture), E(surface_set_target),
    E(surface_reset_target), E(draw_surface), E(draw_surface_ext), E(draw_surface_stretched),
    E(draw_surface_stretched_ext), E(draw_surface_part), E(draw_surface_part_ext), E(draw_surface_general),
    E(draw_surface_tiled), E(draw_surface_tiled_ext), E(surface_save), E(surface_save_part), E(surface_getpixel),
    E(surface_copy), E(surface_copy_part), E(font_exists), E(font_get_name), E(font_get_fontname),
    {"font_name", &font_get_name}, E(font_get_size), E(font_get_bold), E(font_get_italic), E(font_get_first), E(font_get_last), E(font_add),
    E(font_replace), E(font_add_sprite), E(font_replace_sprite), E(font_delete),
};
#undef E

}  // namespace

RGraphicsWorldHooks& GraphicsWorldHooks() { return g_hooks; }
bool& GR_Automatic_Draw() { return AutoDraw; }

void InstallGraphicsFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  for (const Entry& e : kEntries) install(e.name, e.routine);
  InstallDrawActionFunctions(install);
  SetChrCharsetQuery(&CurrentCharset);
}

}  // namespace zr
