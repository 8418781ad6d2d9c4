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
#include "Room_Draw.h"
#include "Sprite_Class.h"
#include "Sprite_Collision.h"
#include "code/Routine.h"
#include "platform/Paths.h"
#include "runner/TempFolder.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"

namespace zr {

namespace {

// The offset that relative actions add to positions: the calling instance's
// place when the relative flag is set, else nothing.
struct Offset {
  double x = 0, y = 0;
};
Offset Origin(const CInstance* self) {
  if (!self || !ArgumentRelative()) return {};
  return {self->i_x, self->i_y};
}

// Texts the actions draw. One buffer serves every action (they draw one text
// each), so drawing every step reuses its memory.
std::string& TextBuffer() {
  static std::string text;
  return text;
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

ZR_ROUTINE(FActionDrawSprite) {
  const CSprite* s = Sprite_Get(ArgInt(a[0]));
  if (!s) {
    ReportFunctionError("Trying to draw a non-existing sprite.");
    return;
  }
  int frame = ArgInt(a[3]);
  if (ArgReal(a[3]) < 0) {
    const double f = self ? std::floor(self->i_imageindex) : 0.0;
    frame = f == f ? RoundToInt32(f) : 0;
  }
  const Offset o = Origin(self);
  s->DrawSimple(frame, ArgReal(a[1]) + o.x, ArgReal(a[2]) + o.y);
}

ZR_ROUTINE(FActionDrawBackground) {
  const CBackground* b = Background_Get(ArgInt(a[0]));
  if (!b) {
    ReportFunctionError("Trying to draw a non-existing background.");
    return;
  }
  const Offset o = Origin(self);
  const double x = ArgReal(a[1]) + o.x, y = ArgReal(a[2]) + o.y;
  if (ArgBool(a[3]))
    b->DrawTiled(x, y, 1, 1, true, true, 0, 0, Room_Width(), Room_Height(), 16777215, 1);
  else
    b->DrawSimple(x, y);
}

// --- text ------------------------------------------------------------------------------------

ZR_ROUTINE(FActionDrawText) {
  const Offset o = Origin(self);
  Draw_Text_Ext(ArgReal(a[1]) + o.x, ArgReal(a[2]) + o.y, ArgShown<Text_From_Real>(a[0]), -1, -1);
}

ZR_ROUTINE(FActionDrawTextTransformed) {
  const Offset o = Origin(self);
  Draw_Text_Ext_Transformed(ArgReal(a[1]) + o.x, ArgReal(a[2]) + o.y, ArgShown<Text_From_Real>(a[0]), -1, -1,
                            ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]));
}

ZR_ROUTINE(FActionDrawVariable) {
  const Offset o = Origin(self);
  Draw_Text_Ext(ArgReal(a[1]) + o.x, ArgReal(a[2]) + o.y, ArgShown<Text_From_Real>(a[0]), -1, -1);
}

ZR_ROUTINE(FActionDrawScore) {
  const Offset o = Origin(self);
  Draw_Text_Ext(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, CaptionAnd(a[2], GameValues().score), -1, -1);
}

ZR_ROUTINE(FActionDrawLife) {
  const Offset o = Origin(self);
  Draw_Text_Ext(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, CaptionAnd(a[2], GameValues().lives), -1, -1);
}

// Frame 0 of the sprite once per life, one sprite width apart. Only the
// images that can lie inside the room are drawn, so a huge number of lives
// costs no more than a row across the room.
ZR_ROUTINE(FActionDrawLifeImages) {
  const CSprite* s = Sprite_Get(ArgInt(a[2]));
  const int64_t lives = GameValues().lives;
  if (!s || s->i_numb <= 0 || lives <= 0) return;
  const Offset o = Origin(self);
  const double x = ArgReal(a[0]) + o.x, y = ArgReal(a[1]) + o.y;
  const double w = s->GetWidth();
  if (!(x == x)) return;
  int64_t first = 0, last = lives - 1;
  if (w > 0) {
    // Image i covers [x - xorig + i * w, x - xorig + (i + 1) * w).
    const double left = x - s->i_xorig;
    const double lo = std::floor(-left / w) - 1, hi = std::ceil((Room_Width() - left) / w);
    if (lo > double(last) || hi < 0) return;
    if (lo > 0) first = int64_t(lo);
    if (hi < double(last)) last = int64_t(hi);
  } else if (last > 0) {
    last = 0;  // all images on one spot: one is enough
  }
  for (int64_t i = first; i <= last; ++i) s->DrawSimple(0, x + double(i) * w, y);
}

// --- shapes ----------------------------------------------------------------------------------

ZR_ROUTINE(FActionDrawRectangle) {
  const Offset o = Origin(self);
  const uint32_t c = Draw_Color_ARGB();
  Draw_Rectangle(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y, c, c, c, c,
                 ArgReal(a[4]) < 0.5);
}

// Filled rectangles whose colour runs from col1 to col2, left to right or
// top to bottom.
ZR_ROUTINE(FActionDrawGradientHor) {
  const Offset o = Origin(self);
  const uint32_t c1 = Draw_With_Alpha(ArgInt64(a[4])), c2 = Draw_With_Alpha(ArgInt64(a[5]));
  Draw_Rectangle(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y, c1, c2, c2, c1,
                 false);
}
ZR_ROUTINE(FActionDrawGradientVert) {
  const Offset o = Origin(self);
  const uint32_t c1 = Draw_With_Alpha(ArgInt64(a[4])), c2 = Draw_With_Alpha(ArgInt64(a[5]));
  Draw_Rectangle(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y, c1, c1, c2, c2,
                 false);
}

ZR_ROUTINE(FActionDrawEllipse) {
  const Offset o = Origin(self);
  const uint32_t c = Draw_Color_ARGB();
  Draw_Ellipse(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y, c, c,
               ArgReal(a[4]) < 0.5);
}

// A filled ellipse, col1 in the centre and col2 on the rim.
ZR_ROUTINE(FActionDrawEllipseGradient) {
  const Offset o = Origin(self);
  Draw_Ellipse(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y,
               Draw_With_Alpha(ArgInt64(a[4])), Draw_With_Alpha(ArgInt64(a[5])), false);
}

ZR_ROUTINE(FActionDrawLine) {
  const Offset o = Origin(self);
  const uint32_t c = Draw_Color_ARGB();
  Draw_Line(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y, c, c);
}

ZR_ROUTINE(FActionDrawArrow) {
  const Offset o = Origin(self);
  Draw_Arrow(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y, ArgReal(a[4]));
}

// The health bar: the back in backcolor with a black border, the bar in
// barcolor as long as the health is of 100.
ZR_ROUTINE(FActionDrawHealth) {
  const Offset o = Origin(self);
  const int64_t bar = ArgInt64(a[5]);
  Draw_Healthbar(ArgReal(a[0]) + o.x, ArgReal(a[1]) + o.y, ArgReal(a[2]) + o.x, ArgReal(a[3]) + o.y,
                 GameValues().health, ArgInt64(a[4]), bar, bar, 0, true, true);
}

// --- drawing state ---------------------------------------------------------------------------

ZR_ROUTINE(FActionColor) { Draw_Set_Color(ArgInt64(a[0])); }

ZR_ROUTINE(FActionFont) {
  Text_Set_Font(ArgInt(a[0]));
  Text_Set_Halign(ArgInt(a[1]));
}

// --- window, screen and cursor ---------------------------------------------------------------

ZR_ROUTINE(FActionFullscreen) {
  const int32_t mode = ArgInt(a[0]);
  if (mode == 1) Window_Set_Fullscreen(false);
  else if (mode == 2) Window_Set_Fullscreen(true);
  else Window_Set_Fullscreen(!WindowState().fullscreen);
}

// Saves the region as the screen shows it: a ".png" name as an opaque PNG
// file, any other name as a Windows bitmap file.
ZR_ROUTINE(FActionSnapshot) {
  const std::string fname(ArgText(a[0]));
  if (fname.empty()) {
    ReportFunctionError("Trying to save screen to empty image file name.");
    return;
  }
  if (SecureRefusesSave(fname, "screen")) return;
  int w, h;
  GR_D3D_Get_Region(w, h);
  TBitmap32 bm;
  if (!GR_D3D_Capture(0, 0, w, h, bm)) return;
  const std::string host = platform::ResolveGamePath(fname);
  if (LowerExtension(host) == ".png") {
    for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
    SavePngFile(bm, host);
  } else {
    SaveBitmapFile(bm, host);
  }
}

// The cursor sprite, and the system cursor shown (showwindows) or hidden.
ZR_ROUTINE(FActionSetCursor) {
  GameValues().cursor_sprite = ArgInt(a[0]);
  Window_Set_Cursor(ArgBool(a[1]) ? 0 : -1);
}

// --- replacing resources ---------------------------------------------------------------------

// A replace that fails leaves the resource empty (the import clears it
// first); a missing file says so.
ZR_ROUTINE(FActionReplaceSprite) {
  const int32_t ind = ArgInt(a[0]);
  CSprite* s = Sprite_Get(ind);
  if (!s) {
    ReportFunctionError("Trying to replace non-existing resource.");
    return;
  }
  const std::string fname = platform::ResolveGamePath(ArgText(a[1]));
  // The new images keep the origin of the old ones.
  const int xo = s->i_xorig, yo = s->i_yorig;
  const bool exists = FileExists(fname);
  Sprite_Replace(ind, fname, ArgInt(a[2]), false, false, xo, yo);
  Sprite_Refresh_Instances(ind);
  if (!exists) ReportFunctionError("File does not exist.");
}

ZR_ROUTINE(FActionReplaceBackground) {
  const int32_t ind = ArgInt(a[0]);
  if (!Background_Exists(ind)) {
    ReportFunctionError("Trying to replace non-existing resource.");
    return;
  }
  const std::string fname = platform::ResolveGamePath(ArgText(a[1]));
  const bool exists = FileExists(fname);
  Background_Replace(ind, fname, false, false);
  if (!exists) ReportFunctionError("File does not exist.");
}

}  // namespace

const RoutineEntry kDrawActionRoutines[] = {
    {"action_draw_sprite", FActionDrawSprite},
    {"action_draw_background", FActionDrawBackground},
    {"action_draw_text", FActionDrawText},
    {"action_draw_text_transformed", FActionDrawTextTransformed},
    {"action_draw_rectangle", FActionDrawRectangle},
    {"action_draw_gradient_hor", FActionDrawGradientHor},
    {"action_draw_gradient_vert", FActionDrawGradientVert},
    {"action_draw_ellipse", FActionDrawEllipse},
    {"action_draw_ellipse_gradient", FActionDrawEllipseGradient},
    {"action_draw_line", FActionDrawLine},
    {"action_draw_arrow", FActionDrawArrow},
    {"action_color", FActionColor},
    {"action_font", FActionFont},
    {"action_fullscreen", FActionFullscreen},
    {"action_snapshot", FActionSnapshot},
    {"action_set_cursor", FActionSetCursor},
    {"action_replace_sprite", FActionReplaceSprite},
    {"action_replace_background", FActionReplaceBackground},
    {"action_draw_variable", FActionDrawVariable},
    {"action_draw_score", FActionDrawScore},
    {"action_draw_life", FActionDrawLife},
    {"action_draw_life_images", FActionDrawLifeImages},
    {"action_draw_health", FActionDrawHealth},
};

void InstallDrawActionFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kDrawActionRoutines) install(e.name, e.routine);
}

}  // namespace zr
