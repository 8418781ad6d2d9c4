/*
 * Draws a room each frame and keeps the state that drawing shares. Room_Draw_Room first moves
 * every visible view after the instance it follows and registers the view mappings, sorts
 * instances and tiles, and then calls DrawView once per visible view, or once for the whole room,
 * with that area's bounds. DrawView clears, draws the background layers, merges tiles, instances
 * and particle systems by decreasing depth, and then draws the foregrounds and the cursor.
 * g_view_current names the view being drawn and goes back to 0 afterwards. The particle hooks are
 * filled from outside through RoomParticleHooks.
 */
#include "Room_Draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Background_Class.h"
#include "Graphics_D3D.h"
#include "Graphics_Draw.h"
#include "Graphics_Window.h"
#include "Sprite_Class.h"
#include "platform/Window.h"
#include "runner/Run_Main.h"
#include "world/Event_Class.h"
#include "world/Event_Main.h"
#include "world/Object_Class.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"

namespace zr {

namespace {

// Index of the view being drawn, read through Room_View_Current; Room_Draw_Room sets it per view
// and resets it to 0 when it ends.
int32_t g_view_current = 0;
RRoomParticleHooks g_particles;

// floor(v) as a frame number; values beyond the int range stay in range
// (the sprite reduces the number by its frame count anyway).
int FrameOf(double v) {
  // Example: 2.7 gives 2 and -0.5 gives -1; NaN fails the self-comparison and gives frame 0.
  const double f = std::floor(v);
  if (!(f == f)) return 0;
  if (f >= 2147483647.0) return 2147483647;
  if (f <= -2147483648.0) return -2147483647 - 1;
  return int(f);
}

// Integer division that truncates toward zero (C++ does already; named for
// the reader).
inline int32_t Div2(int32_t v) { return v / 2; }

void SetDepth2D(double d) { GR_Set_2D_Depth(d); }

// Draws only the background layers whose foreground flag matches, each tiled over the rectangle
// being drawn; entries whose background is missing are skipped.
void DrawLayers(const CRoom& r, bool foreground, double left, double top, double right, double bottom) {
  for (const CBack& b : r.r_background) {
    if (!b.visible || b.foreground != foreground) continue;
    const CBackground* bg = Background_Get(b.index);
    if (!bg) continue;
    bg->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, left, top, right - left, bottom - top, b.blend,
                  b.alpha);
  }
}

// An object with a draw event draws itself through that event instead of its sprite. Otherwise the
// sprite is drawn, using the cheaper untransformed call when scale, angle, blend and alpha are all
// at their neutral values.
void DrawInstance(CInstance* inst) {
  // Depth is capped at 11000 so that nothing drawn here falls behind the background layers set at
  // 12000.
  SetDepth2D(std::min(inst->i_depth, 11000.0));
  if (FindObjectEvent(inst->i_objectindex, kEvDraw, 0) != nullptr) {
    Perform(inst, inst, kEvDraw, 0);
    return;
  }
  const CSprite* spr = Sprite_Get(inst->i_spriteindex);
  if (!spr || spr->i_numb <= 0) return;
  const int frame = FrameOf(inst->i_imageindex);
  if (inst->i_imagescalex == 1 && inst->i_imagescaley == 1 && inst->i_imageangle == 0 &&
      inst->i_imageblend == 0xFFFFFF && inst->i_imagealpha == 1)
    spr->DrawSimple(frame, inst->i_x, inst->i_y);
  else
    spr->Draw(frame, inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
              int64_t(inst->i_imageblend), inst->i_imagealpha);
}

// Tiles whose scaled rectangle does not touch the drawn area are skipped; min and max handle
// negative scales, which put the far edge before the tile's origin.
void DrawTile(const RTile& t, double left, double top, double right, double bottom) {
  SetDepth2D(std::min(t.depth, 11000.0));
  const double xa = t.x, xb = t.x + t.w * t.xscale;
  const double ya = t.y, yb = t.y + t.h * t.yscale;
  const double x1 = std::min(xa, xb), x2 = std::max(xa, xb);
  const double y1 = std::min(ya, yb), y2 = std::max(ya, yb);
  if (!(right >= x1 && bottom >= y1 && left <= x2 && top <= y2)) return;
  const CBackground* bg = Background_Get(t.index);
  if (!bg) return;
  bg->DrawPart(t.xo, t.yo, t.w, t.h, t.x, t.y, t.xscale, t.yscale, t.blend, t.alpha);
}

// Marks that no particle system is left; the merge loop treats any depth at or below -1e8 as none.
constexpr double kNoParticles = -1e9;

double HighestParticleDepth() {
  double d;
  if (g_particles.highest && g_particles.highest(d)) return d;
  return kNoParticles;
}

void DrawView(CLiveRoom& room, double left, double top, double right, double bottom) {
  CRoom& r = room.r;
  if (GR_3D_Mode()) GR_D3D_Clear_Depth();
  if (r.r_showcolor) GR_D3D_Clear(ColorToARGB(r.r_color, 1.0), false);
  SetDepth2D(12000);
  DrawLayers(r, false, left, top, right, bottom);

  // Tiles, instances and particle systems merged by decreasing depth. The
  // counts are read on every pass: draw events may create or destroy.
  size_t j = 0, i = 0;
  double p = HighestParticleDepth();
  while (j < r.r_tile.size() || i < room.r_instance.size() || p > -1e8) {
    const bool has_t = j < r.r_tile.size();
    const bool has_i = i < room.r_instance.size();
    RTile tile;
    // The tile is copied so that draw events that change the tile list leave the one in hand
    // intact.
    if (has_t) tile = r.r_tile[j];
    CInstance* inst = has_i ? room.r_instance[i] : nullptr;
    // Destroyed (marked) and invisible instances, and invisible tiles, are passed over before any
    // depths are compared.
    if (inst && (inst->i_marked || !inst->i_visible)) {
      ++i;
      continue;
    }
    if (has_t && !tile.visible) {
      ++j;
      continue;
    }
    // A particle system goes first when its depth is at least that of both the next instance and
    // the next tile, so on equal depth particles come before either; after drawing, the depth of
    // the next lower system is fetched.
    if ((!inst || p >= inst->i_depth) && (!has_t || p >= tile.depth) && p > -1e8) {
      SetDepth2D(std::min(p, 11000.0));
      if (g_particles.draw) g_particles.draw(p);
      double next;
      p = (g_particles.below && g_particles.below(p, next)) ? next : kNoParticles;
      continue;
    }
    // On equal depth the instance is drawn before the tile. Example: a tile at 100, an instance at
    // 50 and particles at 0 draw in the order tile, instance, particles.
    if (inst && (!has_t || tile.depth <= inst->i_depth)) {
      DrawInstance(inst);
      ++i;
    } else if (has_t) {
      DrawTile(tile, left, top, right, bottom);
      ++j;
    } else {
      break;  // only particle systems below the cut-off are left
    }
  }

  SetDepth2D(-12000);
  DrawLayers(r, true, left, top, right, bottom);

  SetDepth2D(-13000);
  // The cursor sprite is drawn last, at the mouse position and depth -13000, with its frame taken
  // modulo its frame count.
  const int32_t cursor = GameValues().cursor_sprite;
  if (const CSprite* spr = Sprite_Get(cursor); spr && spr->i_numb > 0) {
    int mx, my;
    Views_Mouse(mx, my);
    spr->Draw(CursorFrame % spr->i_numb, mx, my, 1, 1, 0, 0xFFFFFF, 1);
  }
}

// The caption text is kept between frames so that building it does not
// allocate once its capacity suffices.
std::string g_caption;

// Writes the decimal digits without a locale or a temporary string; 24 bytes hold any 64-bit value
// with its sign.
void AppendNumber(std::string& s, int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, res.ptr);
}

// The caption is the room caption followed by score, lives and health, in that order, each with
// its label after a space. Score appears only when it was explicitly shown or is above zero.
// Health is rounded to the nearest integer and becomes 0 when NaN or beyond the int64 range. The
// window is told only when the text changed.
void UpdateCaption(const CRoom& r) {
  const RGameValues& g = GameValues();
  g_caption.assign(r.r_caption);
  if (g.show_score && (g.show_score_set || g.score > 0)) {
    g_caption += ' ';
    g_caption += g.caption_score;
    AppendNumber(g_caption, g.score);
  }
  if (g.show_lives) {
    g_caption += ' ';
    g_caption += g.caption_lives;
    AppendNumber(g_caption, g.lives);
  }
  if (g.show_health) {
    g_caption += ' ';
    g_caption += g.caption_health;
    const double h = std::nearbyint(g.health);
    AppendNumber(g_caption, h == h && std::fabs(h) < 9e18 ? int64_t(h) : 0);
  }
  if (g_caption != WindowState().caption) Window_Set_Caption(g_caption);
}

// The instance a view follows, or null.
const CInstance* Followed(const CLiveRoom& room, int32_t index) {
  // Numbers above 99999 are instance ids, and the unmarked instance with that id is searched for;
  // smaller numbers are object indices, giving the first unmarked instance in the object's
  // recursive list.
  if (index > 99999) {
    for (const CInstance* inst : room.r_instance)
      if (!inst->i_marked && inst->i_id == index) return inst;
    return nullptr;
  }
  if (!ObjectExists(index)) return nullptr;
  if (const auto* list = room.ObjectListRecursive(index))
    for (const CInstance* inst : *list)
      if (!inst->i_marked) return inst;
  return nullptr;
}

// View arithmetic is done in 64 bits and brought back into range: a game
// may set view sizes, borders and speeds anywhere in the integer range.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Handles one axis of following. With a border of at least half the view, the view centres on pos;
// otherwise it moves only as far as needed to keep pos border pixels inside each edge. Example:
// size 640, border 32, view 0: pos 630 gives 630 + 32 - 640 = 22, while pos 300 keeps 0.
int32_t Follow(int64_t pos, int64_t border, int64_t size, int64_t view) {
  if (2 * border >= size) return Clamp32(pos - size / 2);
  if (pos - border < view) return Clamp32(pos - border);
  if (pos + border > view + size) return Clamp32(pos + border - size);
  return Clamp32(view);
}

// Caps the move from view to n at speed pixels; a negative speed means no cap. Example: view 0, n
// 22, speed 5 gives 5.
int32_t Limit(int64_t n, int64_t view, int64_t speed) {
  if (speed < 0) return Clamp32(n);
  if (n < view && view - n > speed) return Clamp32(view - speed);
  if (n > view && n - view > speed) return Clamp32(view + speed);
  return Clamp32(n);
}

// Rounds in the current rounding mode (to nearest by default); NaN gives 0 and out-of-range values
// saturate.
int32_t RoundToInt(double v) {
  const double r = std::nearbyint(v);
  if (!(r == r)) return 0;
  return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

}  // namespace

RRoomParticleHooks& RoomParticleHooks() { return g_particles; }

// Room_Width and Room_Height fall back to the region size when no room is current.
int Room_Width() {
  if (const CLiveRoom* r = CurrentRoom()) return int(r->r.r_width);
  int w, h;
  GR_D3D_Get_Region(w, h);
  return w;
}

int Room_Height() {
  if (const CLiveRoom* r = CurrentRoom()) return int(r->r.r_height);
  int w, h;
  GR_D3D_Get_Region(w, h);
  return h;
}
int32_t Room_View_Current() { return g_view_current; }

void Room_Update_Views(CLiveRoom& room) {
  CRoom& r = room.r;
  // With views off, every mapping is removed, so mouse conversion uses none.
  if (!r.r_enableviews) {
    for (int v = 0; v < kRoomViews; ++v) GR_Window_Remove_Mapping(v);
    return;
  }
  for (CView& v : r.r_view) {
    if (!v.visible) continue;
    const CInstance* inst = Followed(room, v.index);
    if (!inst) continue;
    // The followed position is rounded first. The view is then kept inside the room, left and top
    // edges first, so a view larger than the room ends at room size minus view size, which is a
    // negative position.
    const int32_t rx = RoundToInt(inst->i_x), ry = RoundToInt(inst->i_y);
    int32_t nx = Follow(rx, v.hborder, v.wview, v.xview);
    int32_t ny = Follow(ry, v.vborder, v.hview, v.yview);
    if (nx < 0) nx = 0;
    if (int64_t(nx) + v.wview > r.r_width) nx = Clamp32(int64_t(r.r_width) - v.wview);
    if (ny < 0) ny = 0;
    if (int64_t(ny) + v.hview > r.r_height) ny = Clamp32(int64_t(r.r_height) - v.hview);
    // The speed cap applies after the room clamp, so a view may take several frames to reach its
    // target.
    v.xview = Limit(nx, v.xview, v.hspeed);
    v.yview = Limit(ny, v.yview, v.vspeed);
  }
  // Each mapping is removed before it is set, so a view that became hidden keeps none.
  for (int i = 0; i < kRoomViews; ++i) {
    GR_Window_Remove_Mapping(i);
    const CView& v = r.r_view[size_t(i)];
    if (!v.visible) continue;
    RViewMapping m;
    m.xview = v.xview;
    m.yview = v.yview;
    m.wview = v.wview;
    m.hview = v.hview;
    m.xport = v.xport;
    m.yport = v.yport;
    m.wport = v.wport;
    m.hport = v.hport;
    m.angle = v.angle;
    GR_Window_Set_Mapping(i, m);
  }
}

void Room_Draw_Room(CLiveRoom& room) {
  CRoom& r = room.r;
  Room_Update_Views(room);
  // Sorting happens after the views move and before any view is drawn, which gives the depth merge
  // in DrawView its order.
  room.SortInstances();
  r.SortTiles();
  if (r.r_enableviews) {
    // The whole target is cleared once with the window colour before the views draw over it.
    if (r.r_clearViewBackground) GR_D3D_Clear(ColorToARGB(WindowState().color, 1.0), false);
    for (int v = 0; v < kRoomViews; ++v) {
      g_view_current = v;
      const CView& view = r.r_view[size_t(v)];
      if (!view.visible) continue;
      GR_D3D_Set_Viewport(view.xport, view.yport, view.wport, view.hport);
      GR_D3D_Set_View(view.xview, view.yview, view.wview, view.hview, view.angle);
      // A rotated view widens the drawn area by half the view's height horizontally and half its
      // width vertically, so the test in DrawTile keeps tiles that the rotation can bring into the
      // port.
      if (std::fabs(view.angle) < 0.01)
        DrawView(room, view.xview, view.yview, double(view.xview) + view.wview, double(view.yview) + view.hview);
      else
        DrawView(room, double(view.xview) - Div2(view.hview), double(view.yview) - Div2(view.wview),
                 double(view.xview) + view.wview + Div2(view.hview), double(view.yview) + view.hview + Div2(view.wview));
    }
    // Afterwards the viewport and view cover the whole region again for whatever is drawn next.
    int rw, rh;
    GR_D3D_Get_Region(rw, rh);
    GR_D3D_Set_Viewport(0, 0, rw, rh);
    GR_D3D_Set_View(0, 0, rw, rh, 0);
  } else {
    g_view_current = 0;
    GR_D3D_Set_Viewport(0, 0, r.r_width, r.r_height);
    GR_D3D_Set_View(0, 0, r.r_width, r.r_height, 0);
    DrawView(room, 0, 0, r.r_width, r.r_height);
  }
  UpdateCaption(r);
  g_view_current = 0;
}

void Room_Draw() {
  if (CLiveRoom* room = CurrentRoom()) Room_Draw_Room(*room);
}

void Room_Set_Region_For(const CLiveRoom& room) {
  const CRoom& r = room.r;
  // 64-bit sums: ports near the integer limits must not wrap around.
  int64_t w = 8, h = 8;
  if (r.r_enableviews) {
    for (const CView& v : r.r_view) {
      if (!v.visible) continue;
      w = std::max(w, int64_t(v.xport) + v.wport);
      h = std::max(h, int64_t(v.yport) + v.hport);
    }
  } else {
    w = r.r_width;
    h = r.r_height;
  }
  // Both sides are limited to the size of the current display mode.
  const auto m = platform::CurrentDisplayMode();
  // A room of no size still gets one pixel, so the frame has a target.
  w = std::clamp<int64_t>(w, 1, std::max(m.width, 1));
  h = std::clamp<int64_t>(h, 1, std::max(m.height, 1));
  int cw, ch;
  GR_D3D_Get_Region(cw, ch);
  // The window and the region are changed only when the size differs from the current region.
  if (w == cw && h == ch) return;
  Window_Set_Region_Size(int(w), int(h), true);
  Window_Default();
  GR_D3D_Set_Region(int(w), int(h));
}

void Room_Set_Region() {
  if (const CLiveRoom* room = CurrentRoom()) Room_Set_Region_For(*room);
}

}  // namespace zr
