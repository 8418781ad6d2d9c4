#include "Function_Actions_Draw.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "BM32_Bitmap.h"
#include "Background_Class.h"
#include "Function_Graphics.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Graphics_Text.h"
#include "Graphics_Window.h"
#include "Sprite_Class.h"
#include "code/Variable_Class.h"
#include "runner/TempFolder.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"

namespace zr {

namespace {

#define ACTION(fn) \
  void fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, \
          [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

double D(const RValue& v) { return RealOf(v); }
int32_t I(const RValue& v) { return RoundToInt32(RealOf(v)); }
int64_t C(const RValue& v) { return RoundToInt64(RealOf(v)); }  // a colour 0x00BBGGRR

// The offset that relative actions add to positions: the calling instance's
// place when the relative flag is set, else nothing.
struct Offset {
  double x = 0, y = 0;
};
Offset Origin(const CInstance* self) {
  if (!self || !ArgumentRelative()) return {};
  return {self->i_x, self->i_y};
}

int RoomWidth() {
  const RGraphicsWorldHooks& h = GraphicsWorldHooks();
  if (h.room_width) return h.room_width();
  int w, ht;
  GR_D3D_Get_Region(w, ht);
  return w;
}
int RoomHeight() {
  const RGraphicsWorldHooks& h = GraphicsWorldHooks();
  if (h.room_height) return h.room_height();
  int w, ht;
  GR_D3D_Get_Region(w, ht);
  return ht;
}

// Texts the actions draw. One buffer serves every action (they draw one text
// each), so drawing every step reuses its memory.
std::string& TextBuffer() {
  static std::string text;
  return text;
}
// A value as the draw actions show it: a string as it is, a whole number
// without decimals, any other real with two decimals.
std::string_view Shown(const RValue& v) {
  if (v.IsString()) return v.str;
  std::string& t = TextBuffer();
  t = Text_From_Real(v.val);
  return t;
}
// caption + a whole number, in the shared buffer.
std::string_view CaptionAnd(const RValue& caption, int64_t n) {
  std::string& t = TextBuffer();
  t.assign(TextOf(caption));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  t += digits;
  return t;
}

// --- sprites and backgrounds ---------------------------------------------------------------

ACTION(ActDrawSprite) {
  const CSprite* s = Sprite_Get(I(a[0]));
  if (!s) {
    ReportFunctionError("Trying to draw a non-existing sprite.");
    return;
  }
  int frame = I(a[3]);
  if (D(a[3]) < 0) {
    const double f = self ? std::floor(self->i_imageindex) : 0.0;
    frame = f == f ? RoundToInt32(f) : 0;
  }
  const Offset o = Origin(self);
  s->DrawSimple(frame, D(a[1]) + o.x, D(a[2]) + o.y);
}

ACTION(ActDrawBackground) {
  const CBackground* b = Background_Get(I(a[0]));
  if (!b) {
    ReportFunctionError("Trying to draw a non-existing background.");
    return;
  }
  const Offset o = Origin(self);
  const double x = D(a[1]) + o.x, y = D(a[2]) + o.y;
  if (D(a[3]) >= 0.5)
    b->DrawTiled(x, y, 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(), 16777215, 1);
  else
    b->DrawSimple(x, y);
}

// --- text ------------------------------------------------------------------------------------

ACTION(ActDrawText) {
  const Offset o = Origin(self);
  Draw_Text_Ext(D(a[1]) + o.x, D(a[2]) + o.y, Shown(a[0]), -1, -1);
}

ACTION(ActDrawTextTransformed) {
  const Offset o = Origin(self);
  Draw_Text_Ext_Transformed(D(a[1]) + o.x, D(a[2]) + o.y, Shown(a[0]), -1, -1, D(a[3]), D(a[4]), D(a[5]));
}

ACTION(ActDrawVariable) {
  const Offset o = Origin(self);
  Draw_Text_Ext(D(a[1]) + o.x, D(a[2]) + o.y, Shown(a[0]), -1, -1);
}

ACTION(ActDrawScore) {
  const Offset o = Origin(self);
  Draw_Text_Ext(D(a[0]) + o.x, D(a[1]) + o.y, CaptionAnd(a[2], GameValues().score), -1, -1);
}

ACTION(ActDrawLife) {
  const Offset o = Origin(self);
  Draw_Text_Ext(D(a[0]) + o.x, D(a[1]) + o.y, CaptionAnd(a[2], GameValues().lives), -1, -1);
}

// Frame 0 of the sprite once per life, one sprite width apart. Only the
// images that can lie inside the room are drawn, so a huge number of lives
// costs no more than a row across the room.
ACTION(ActDrawLifeImages) {
  const CSprite* s = Sprite_Get(I(a[2]));
  const int64_t lives = GameValues().lives;
  if (!s || s->i_numb <= 0 || lives <= 0) return;
  const Offset o = Origin(self);
  const double x = D(a[0]) + o.x, y = D(a[1]) + o.y;
  const double w = s->GetWidth();
  if (!(x == x)) return;
  int64_t first = 0, last = lives - 1;
  if (w > 0) {
    // Image i covers [x - xorig + i * w, x - xorig + (i + 1) * w).
    const double left = x - s->i_xorig;
    const double lo = std::floor(-left / w) - 1, hi = std::ceil((RoomWidth() - left) / w);
    if (lo > double(last) || hi < 0) return;
    if (lo > 0) first = int64_t(lo);
    if (hi < double(last)) last = int64_t(hi);
  } else if (last > 0) {
    last = 0;  // all images on one spot: one is enough
  }
  for (int64_t i = first; i <= last; ++i) s->DrawSimple(0, x + double(i) * w, y);
}

// --- shapes ----------------------------------------------------------------------------------

ACTION(ActDrawRectangle) {
  const Offset o = Origin(self);
  const uint32_t c = Draw_Color_ARGB();
  Draw_Rectangle(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, c, c, c, c, D(a[4]) < 0.5);
}

// Filled rectangles whose colour runs from col1 to col2, left to right or
// top to bottom.
ACTION(ActDrawGradientHor) {
  const Offset o = Origin(self);
  const uint32_t c1 = Draw_With_Alpha(C(a[4])), c2 = Draw_With_Alpha(C(a[5]));
  Draw_Rectangle(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, c1, c2, c2, c1, false);
}
ACTION(ActDrawGradientVert) {
  const Offset o = Origin(self);
  const uint32_t c1 = Draw_With_Alpha(C(a[4])), c2 = Draw_With_Alpha(C(a[5]));
  Draw_Rectangle(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, c1, c1, c2, c2, false);
}

ACTION(ActDrawEllipse) {
  const Offset o = Origin(self);
  const uint32_t c = Draw_Color_ARGB();
  Draw_Ellipse(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, c, c, D(a[4]) < 0.5);
}

// A filled ellipse, col1 in the centre and col2 on the rim.
ACTION(ActDrawEllipseGradient) {
  const Offset o = Origin(self);
  Draw_Ellipse(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, Draw_With_Alpha(C(a[4])),
               Draw_With_Alpha(C(a[5])), false);
}

ACTION(ActDrawLine) {
  const Offset o = Origin(self);
  const uint32_t c = Draw_Color_ARGB();
  Draw_Line(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, c, c);
}

ACTION(ActDrawArrow) {
  const Offset o = Origin(self);
  Draw_Arrow(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, D(a[4]));
}

// The health bar: the back in backcolor with a black border, the bar in
// barcolor as long as the health is of 100.
ACTION(ActDrawHealth) {
  const Offset o = Origin(self);
  const int64_t bar = C(a[5]);
  Draw_Healthbar(D(a[0]) + o.x, D(a[1]) + o.y, D(a[2]) + o.x, D(a[3]) + o.y, GameValues().health, C(a[4]), bar, bar,
                 0, true, true);
}

// --- drawing state ---------------------------------------------------------------------------

ACTION(ActColor) { Draw_Set_Color(C(a[0])); }

ACTION(ActFont) {
  Text_Set_Font(I(a[0]));
  Text_Set_Halign(I(a[1]));
}

// --- window, screen and cursor ---------------------------------------------------------------

ACTION(ActFullscreen) {
  const int32_t mode = I(a[0]);
  if (mode == 1) Window_Set_Fullscreen(false);
  else if (mode == 2) Window_Set_Fullscreen(true);
  else Window_Set_Fullscreen(!WindowState().fullscreen);
}

// Saves the region as the screen shows it: a ".png" name as an opaque PNG
// file, any other name as a Windows bitmap file.
ACTION(ActSnapshot) {
  const std::string fname(TextOf(a[0]));
  if (fname.empty()) {
    ReportFunctionError("Trying to save screen to empty image file name.");
    return;
  }
  if (SecureMode && fname.find_first_of("\\/") != std::string::npos) {
    ReportFunctionError("In secure mode you cannot save screen to file " + fname);
    return;
  }
  int w, h;
  GR_D3D_Get_Region(w, h);
  TBitmap32 bm;
  if (!GR_D3D_Capture(0, 0, w, h, bm)) return;
  if (LowerExtension(fname) == ".png") {
    for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
    SavePngFile(bm, fname);
  } else {
    SaveBitmapFile(bm, fname);
  }
}

// The cursor sprite, and the system cursor shown (showwindows) or hidden.
ACTION(ActSetCursor) {
  GameValues().cursor_sprite = I(a[0]);
  Window_Set_Cursor(D(a[1]) >= 0.5 ? 0 : -1);
}

// --- replacing resources ---------------------------------------------------------------------

// A replace that fails leaves the resource empty (the import clears it
// first); a missing file says so.
ACTION(ActReplaceSprite) {
  const int32_t ind = I(a[0]);
  CSprite* s = Sprite_Get(ind);
  if (!s) {
    ReportFunctionError("Trying to replace non-existing resource.");
    return;
  }
  const std::string fname(TextOf(a[1]));
  // The new images keep the origin of the old ones.
  const int xo = s->i_xorig, yo = s->i_yorig;
  const bool exists = FileExists(fname);
  Sprite_Replace(ind, fname, I(a[2]), false, false, xo, yo);
  if (!exists) ReportFunctionError("File does not exist.");
}

ACTION(ActReplaceBackground) {
  const int32_t ind = I(a[0]);
  if (!Background_Exists(ind)) {
    ReportFunctionError("Trying to replace non-existing resource.");
    return;
  }
  const std::string fname(TextOf(a[1]));
  const bool exists = FileExists(fname);
  Background_Replace(ind, fname, false, false);
  if (!exists) ReportFunctionError("File does not exist.");
}

}  // namespace

void InstallDrawActionFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("action_draw_sprite", ActDrawSprite);
  install("action_draw_background", ActDrawBackground);
  install("action_draw_text", ActDrawText);
  install("action_draw_text_transformed", ActDrawTextTransformed);
  install("action_draw_rectangle", ActDrawRectangle);
  install("action_draw_gradient_hor", ActDrawGradientHor);
  install("action_draw_gradient_vert", ActDrawGradientVert);
  install("action_draw_ellipse", ActDrawEllipse);
  install("action_draw_ellipse_gradient", ActDrawEllipseGradient);
  install("action_draw_line", ActDrawLine);
  install("action_draw_arrow", ActDrawArrow);
  install("action_color", ActColor);
  install("action_font", ActFont);
  install("action_fullscreen", ActFullscreen);
  install("action_snapshot", ActSnapshot);
  install("action_set_cursor", ActSetCursor);
  install("action_replace_sprite", ActReplaceSprite);
  install("action_replace_background", ActReplaceBackground);
  install("action_draw_variable", ActDrawVariable);
  install("action_draw_score", ActDrawScore);
  install("action_draw_life", ActDrawLife);
  install("action_draw_life_images", ActDrawLifeImages);
  install("action_draw_health", ActDrawHealth);
}

}  // namespace zr
