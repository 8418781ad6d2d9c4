/*
 * Registers the builtin variables as pairs of read and write callbacks, and holds the game values
 * behind them. Instance variables act on the instance i, and game variables on globals or the
 * current room. The RD and WR macros build capture-free lambdas that take the instance, the array
 * index e and the value, and a null writer makes a variable read-only. RegisterWorldVariables
 * registers instance, argument and game variables, then runs MarkRealReads. That step must come
 * last because it looks variables up by name and gives the interpreter direct field offsets and
 * real getters. SetLives and SetHealth broadcast an event when a value crosses from above zero to
 * zero or below.
 */
#include "Variable_BuiltIn.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "Event_Class.h"
#include "Event_Main.h"
#include "Input_State.h"
#include "Instance_Class.h"
#include "Room_Run.h"
#include "code/Builtin_Variables.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Variable_Class.h"
#include "runner/GameSettings.h"
#include "runner/Game_Tables.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"
#include "runner/Trace.h"

namespace zr {

namespace {
RGameValues g_values;
int32_t g_game_id = 0;
int32_t (*g_view_current_query)() = nullptr;

using In = CInstance*;
using V = const RValue&;

// Int rounds the real through RoundToInt64. Flag is true only when that integer is at least 1, so
// every negative value and zero is false.
inline double Real(V v) { return RealOf(v); }
inline int64_t Int(V v) { return RoundToInt64(RealOf(v)); }
inline bool Flag(V v) { return Int(v) >= 1; }
// Out and OutS always return true, so a reader can end with return Out(...).
inline bool Out(RValue& out, double d) {
  SetReal(out, d);
  return true;
}
inline bool OutS(RValue& out, std::string_view s) {
  SetString(out, s);
  return true;
}
// Slot maps an array index outside 0..n-1 to slot 0 instead of failing. For example, alarm[-3] and
// alarm[kAlarmCount] both use alarm 0.
inline int32_t Slot(int32_t e, int32_t n) { return e >= 0 && e < n ? e : 0; }

// Returns null when no room is current. Every room, layer and view variable checks this first.
CRoom* Room() {
  CLiveRoom* r = CurrentRoom();
  return r ? &r->r : nullptr;
}

// The (void) casts keep the unused parameters of each lambda from causing warnings. Each body must
// end by returning a bool.
#define RD(body) [](In i, int32_t e, RValue& out) -> bool { (void)i; (void)e; body }
#define WR(body) [](In i, int32_t e, V v) -> bool { (void)i; (void)e; body }

void RegisterInstanceVariables() {
  auto reg = RegisterBuiltinVariable;
  // Writing x or y goes through SetPosition with the other coordinate unchanged, rather than
  // assigning the field directly.
  reg("x", RD(return Out(out, i->i_x);), WR(i->SetPosition(Real(v), i->i_y); return true;));
  reg("y", RD(return Out(out, i->i_y);), WR(i->SetPosition(i->i_x, Real(v)); return true;));
  reg("xprevious", RD(return Out(out, i->i_xprevious);), WR(i->i_xprevious = Real(v); return true;));
  reg("yprevious", RD(return Out(out, i->i_yprevious);), WR(i->i_yprevious = Real(v); return true;));
  reg("xstart", RD(return Out(out, i->i_xstart);), WR(i->i_xstart = Real(v); return true;));
  reg("ystart", RD(return Out(out, i->i_ystart);), WR(i->i_ystart = Real(v); return true;));
  // hspeed, vspeed, direction and speed are written through the instance's setters, while friction
  // and the gravity fields are assigned in place.
  reg("hspeed", RD(return Out(out, i->i_hspeed);), WR(i->SetHspeed(Real(v)); return true;));
  reg("vspeed", RD(return Out(out, i->i_vspeed);), WR(i->SetVspeed(Real(v)); return true;));
  reg("direction", RD(return Out(out, i->i_direction);), WR(i->SetDirection(Real(v)); return true;));
  reg("speed", RD(return Out(out, i->i_speed);), WR(i->SetSpeed(Real(v)); return true;));
  reg("friction", RD(return Out(out, i->i_friction);), WR(i->i_friction = Real(v); return true;));
  reg("gravity", RD(return Out(out, i->i_gravity);), WR(i->i_gravity = Real(v); return true;));
  reg("gravity_direction", RD(return Out(out, i->i_gravitydir);), WR(i->i_gravitydir = Real(v); return true;));
  // A null writer registers the variable as read-only.
  reg("object_index", RD(return Out(out, i->i_objectindex);), nullptr);
  reg("id", RD(return Out(out, i->i_id);), nullptr);
  // The index is clamped by Slot, and the written value is rounded, then narrowed to int32_t.
  reg("alarm", RD(return Out(out, i->GetAlarm(Slot(e, kAlarmCount)));),
      WR(i->SetAlarm(Slot(e, kAlarmCount), int32_t(Int(v))); return true;));
  reg("solid", RD(return Out(out, i->i_solid);), WR(i->i_solid = Flag(v); return true;));
  reg("visible", RD(return Out(out, i->i_visible);), WR(i->i_visible = Flag(v); return true;));
  reg("persistent", RD(return Out(out, i->i_persistent);), WR(i->i_persistent = Flag(v); return true;));
  reg("depth", RD(return Out(out, i->i_depth);), WR(i->i_depth = Real(v); return true;));
  reg("bbox_left", RD(return Out(out, i->i_bbox.left);), nullptr);
  reg("bbox_right", RD(return Out(out, i->i_bbox.right);), nullptr);
  reg("bbox_top", RD(return Out(out, i->i_bbox.top);), nullptr);
  reg("bbox_bottom", RD(return Out(out, i->i_bbox.bottom);), nullptr);
  reg("sprite_index", RD(return Out(out, i->i_spriteindex);), WR(i->SetSpriteIndex(int32_t(Int(v))); return true;));
  reg("image_index", RD(return Out(out, i->i_imageindex);), WR(i->i_imageindex = Real(v); return true;));
  // Reads -1 while the image animates (a nonzero image_speed), and the current frame otherwise.
  // Writing 3 sets image_index to 3 and image_speed to 0, so reading it back gives 3. Any negative
  // value sets image_speed to 1 and leaves image_index unchanged.
  reg("image_single", RD(return Out(out, i->i_imagespeed != 0 ? -1 : i->i_imageindex);), WR({
        const double d = Real(v);
        if (d >= 0) {
          i->i_imageindex = d;
          i->i_imagespeed = 0;
        } else {
          i->i_imagespeed = 1;
        }
        return true;
      }));
  reg("image_number", RD(return Out(out, i->ImageNumber());), nullptr);
  // The sprite's size is scaled by the instance's scale. A 32-pixel-wide sprite at image_xscale 2
  // reads 64. When QuerySprite fails, the reader gives 0.
  reg("sprite_width", RD({
        RSpriteInfo s;
        return Out(out, QuerySprite(i->i_spriteindex, s) ? s.width * i->i_imagescalex : 0);
      }),
      nullptr);
  reg("sprite_height", RD({
        RSpriteInfo s;
        return Out(out, QuerySprite(i->i_spriteindex, s) ? s.height * i->i_imagescaley : 0);
      }),
      nullptr);
  reg("sprite_xoffset", RD({
        RSpriteInfo s;
        return Out(out, QuerySprite(i->i_spriteindex, s) ? s.xorigin * i->i_imagescalex : 0);
      }),
      nullptr);
  reg("sprite_yoffset", RD({
        RSpriteInfo s;
        return Out(out, QuerySprite(i->i_spriteindex, s) ? s.yorigin * i->i_imagescaley : 0);
      }),
      nullptr);
  reg("image_xscale", RD(return Out(out, i->i_imagescalex);), WR(i->SetImageXScale(Real(v)); return true;));
  reg("image_yscale", RD(return Out(out, i->i_imagescaley);), WR(i->SetImageYScale(Real(v)); return true;));
  reg("image_angle", RD(return Out(out, i->i_imageangle);), WR(i->SetImageAngle(Real(v)); return true;));
  reg("image_alpha", RD(return Out(out, i->i_imagealpha);), WR(i->i_imagealpha = Real(v); return true;));
  reg("image_blend", RD(return Out(out, i->i_imageblend);), WR(i->i_imageblend = uint32_t(Int(v)); return true;));
  reg("image_speed", RD(return Out(out, i->i_imagespeed);), WR(i->i_imagespeed = Real(v); return true;));
  reg("mask_index", RD(return Out(out, i->i_maskindex);), WR(i->SetMaskIndex(int32_t(Int(v))); return true;));
  reg("path_index", RD(return Out(out, i->i_pathindex);), nullptr);
  reg("path_position", RD(return Out(out, i->i_pathposition);), WR(i->SetPathPosition(Real(v)); return true;));
  reg("path_positionprevious", RD(return Out(out, i->i_pathpositionprevious);),
      WR(i->SetPathPositionPrevious(Real(v)); return true;));
  reg("path_speed", RD(return Out(out, i->i_pathspeed);), WR(i->i_pathspeed = Real(v); return true;));
  reg("path_scale", RD(return Out(out, i->i_pathscale);), WR(i->i_pathscale = Real(v); return true;));
  reg("path_orientation", RD(return Out(out, i->i_pathorientation);),
      WR(i->i_pathorientation = Real(v); return true;));
  reg("path_endaction", RD(return Out(out, i->i_pathend);), WR(i->i_pathend = int32_t(Int(v)); return true;));
  reg("timeline_index", RD(return Out(out, i->i_timelineindex);),
      WR(i->i_timelineindex = int32_t(Int(v)); return true;));
  reg("timeline_position", RD(return Out(out, i->i_timelineposition);),
      WR(i->i_timelineposition = Real(v); return true;));
  reg("timeline_speed", RD(return Out(out, i->i_timelinespeed);), WR(i->i_timelinespeed = Real(v); return true;));
  reg("timeline_running", RD(return Out(out, i->i_timelinerunning);),
      WR(i->SetTimeLineRunning(Flag(v)); return true;));
  reg("timeline_loop", RD(return Out(out, i->i_timelineloop);), WR(i->i_timelineloop = Flag(v); return true;));
}

// Layer and view variables: the current room's layer or view at the index.
#define LAYER(name, field, conv)                                                                   \
  reg(name, RD({                                                                                     \
        CRoom* r = Room();                                                                           \
        return r && Out(out, double(r->r_background[size_t(Slot(e, kRoomLayers))].field));         \
      }),                                                                                            \
      WR({                                                                                           \
        CRoom* r = Room();                                                                           \
        if (r) r->r_background[size_t(Slot(e, kRoomLayers))].field = conv(v);                      \
        return r != nullptr;                                                                         \
      }))
// In both macros, the reader returns false when no room is current, and the index is clamped to
// slot 0 when out of range. The writer converts the value with conv, and it reports failure when
// there is no room.
#define VIEW(name, field, conv)                                                             \
  reg(name, RD({                                                                              \
        CRoom* r = Room();                                                                    \
        return r && Out(out, double(r->r_view[size_t(Slot(e, kRoomViews))].field));         \
      }),                                                                                     \
      WR({                                                                                    \
        CRoom* r = Room();                                                                    \
        if (r) r->r_view[size_t(Slot(e, kRoomViews))].field = conv(v);                       \
        return r != nullptr;                                                                  \
      }))

// Rounds like Int, then narrows the 64-bit result to int32_t.
int32_t Int32(V v) { return int32_t(Int(v)); }

void RegisterGameVariables() {
  auto reg = RegisterBuiltinVariable;
  // Writing room calls RequestRoom with the current transition kind instead of changing the room
  // index directly.
  reg("room", RD(return Out(out, CurrentRoomIndex());), WR(RequestRoom(Int32(v), TransitionKind()); return true;));
  // room_first and room_last read -1 when the room order is empty.
  reg("room_first", RD(return Out(out, RoomOrder().empty() ? -1 : RoomOrder().front());), nullptr);
  reg("room_last", RD(return Out(out, RoomOrder().empty() ? -1 : RoomOrder().back());), nullptr);
  reg("transition_kind", RD(return Out(out, TransitionKind());), WR(TransitionKind() = Int32(v); return true;));
  // Fewer than one frame is stored as one.
  reg("transition_steps", RD(return Out(out, TransitionSteps());), WR({
        const int64_t n = Int(v);
        TransitionSteps() = n < 1 ? 1 : n > INT32_MAX ? INT32_MAX : int32_t(n);
        return true;
      }));
  // score is assigned directly, while lives and health go through SetLives and SetHealth so that
  // crossing zero broadcasts its event.
  reg("score", RD(return Out(out, double(g_values.score));), WR(g_values.score = Int(v); return true;));
  reg("lives", RD(return Out(out, double(g_values.lives));), WR(SetLives(Int(v)); return true;));
  reg("health", RD(return Out(out, g_values.health);), WR(SetHealth(Real(v)); return true;));
  reg("game_id", RD(return Out(out, g_game_id);), nullptr);
  // The error_code overload keeps a failed current_path from throwing; the reader then returns the
  // string of the path that call returns.
  reg("working_directory", RD({
        std::error_code ec;
        return OutS(out, std::filesystem::current_path(ec).string());
      }),
      nullptr);
  reg("temp_directory", RD(return OutS(out, TempFolder());), nullptr);
  reg("program_directory", RD(return OutS(out, std::filesystem::path(ExecutablePath()).parent_path().string());),
      nullptr);
  reg("instance_count", RD({
        CLiveRoom* r = CurrentRoom();
        return Out(out, r ? double(r->r_instance.size()) : 0);
      }),
      nullptr);
  // Reads kOwnerNoone when there is no room or e is outside the room's instance list. Otherwise it
  // gives the id of the e-th instance in list order.
  reg("instance_id", RD({
        CLiveRoom* r = CurrentRoom();
        if (!r || e < 0 || size_t(e) >= r->r_instance.size()) return Out(out, kOwnerNoone);
        return Out(out, r->r_instance[size_t(e)]->i_id);
      }),
      nullptr);
  reg("room_width", RD(CRoom* r = Room(); return Out(out, r ? r->r_width : 0);), nullptr);
  reg("room_height", RD(CRoom* r = Room(); return Out(out, r ? r->r_height : 0);), nullptr);
  reg("room_caption", RD(CRoom* r = Room(); return OutS(out, r ? r->r_caption : std::string());), WR({
        CRoom* r = Room();
        if (r) r->r_caption = std::string(TextOf(v));
        return r != nullptr;
      }));
  // A value whose rounded integer is 0 or less is reported and rejected before the room check, so
  // it fails even with no current room.
  reg("room_speed", RD(CRoom* r = Room(); return Out(out, r ? r->r_speed : 0);), WR({
        CRoom* r = Room();
        if (Int(v) <= 0) {
          Report("Trying to set the room speed to a value <= 0.", false);
          return false;
        }
        if (r) r->r_speed = Int32(v);
        return r != nullptr;
      }));
  // Boolean room fields read false when there is no room.
  reg("room_persistent", RD(CRoom* r = Room(); return Out(out, r && r->r_persistent);), WR({
        CRoom* r = Room();
        if (r) r->r_persistent = Flag(v);
        return r != nullptr;
      }));
  reg("background_color", RD(CRoom* r = Room(); return Out(out, r ? r->r_color : 0);), WR({
        CRoom* r = Room();
        if (r) r->r_color = Int32(v);
        return r != nullptr;
      }));
  reg("background_showcolor", RD(CRoom* r = Room(); return Out(out, r && r->r_showcolor);), WR({
        CRoom* r = Room();
        if (r) r->r_showcolor = Flag(v);
        return r != nullptr;
      }));
  LAYER("background_visible", visible, Flag);
  LAYER("background_foreground", foreground, Flag);
  LAYER("background_index", index, Int32);
  LAYER("background_x", x, Real);
  LAYER("background_y", y, Real);
  // The size of a layer's background resource comes with the graphics layer.
  reg("background_width", RD(return Out(out, 0);), nullptr);
  reg("background_height", RD(return Out(out, 0);), nullptr);
  LAYER("background_htiled", htiled, Flag);
  LAYER("background_vtiled", vtiled, Flag);
  LAYER("background_xscale", xscale, Real);
  LAYER("background_yscale", yscale, Real);
  LAYER("background_hspeed", hspeed, Real);
  LAYER("background_vspeed", vspeed, Real);
  LAYER("background_blend", blend, Int32);
  LAYER("background_alpha", alpha, Real);
  reg("view_enabled", RD(CRoom* r = Room(); return Out(out, r && r->r_enableviews);), WR({
        CRoom* r = Room();
        if (r) r->r_enableviews = Flag(v);
        return r != nullptr;
      }));
  reg("view_current", RD(return Out(out, g_view_current_query ? g_view_current_query() : 0);), nullptr);
  VIEW("view_visible", visible, Flag);
  VIEW("view_xview", xview, Int32);
  VIEW("view_yview", yview, Int32);
  VIEW("view_wview", wview, Int32);
  VIEW("view_hview", hview, Int32);
  VIEW("view_xport", xport, Int32);
  VIEW("view_yport", yport, Int32);
  VIEW("view_wport", wport, Int32);
  VIEW("view_hport", hport, Int32);
  VIEW("view_angle", angle, Real);
  VIEW("view_hborder", hborder, Int32);
  VIEW("view_vborder", vborder, Int32);
  VIEW("view_hspeed", hspeed, Int32);
  VIEW("view_vspeed", vspeed, Int32);
  VIEW("view_object", index, Int32);
  // Input variables are registered here, between the view variables and the cursor variable.
  RegisterInputVariables();
  reg("cursor_sprite", RD(return Out(out, g_values.cursor_sprite);),
      WR(g_values.cursor_sprite = Int32(v); return true;));
  // show_score_set records that the game assigned show_score itself, so code can tell that apart
  // from the default true.
  reg("show_score", RD(return Out(out, g_values.show_score);), WR({
        g_values.show_score = Flag(v);
        g_values.show_score_set = true;
        return true;
      }));
  reg("show_lives", RD(return Out(out, g_values.show_lives);), WR(g_values.show_lives = Flag(v); return true;));
  reg("show_health", RD(return Out(out, g_values.show_health);), WR(g_values.show_health = Flag(v); return true;));
  reg("caption_score", RD(return OutS(out, g_values.caption_score);),
      WR(g_values.caption_score = std::string(TextOf(v)); return true;));
  reg("caption_lives", RD(return OutS(out, g_values.caption_lives);),
      WR(g_values.caption_lives = std::string(TextOf(v)); return true;));
  reg("caption_health", RD(return OutS(out, g_values.caption_health);),
      WR(g_values.caption_health = std::string(TextOf(v)); return true;));
  reg("fps", RD(return Out(out, Fps);), nullptr);
  // Milliseconds on the steady clock since its own epoch. The clock only moves forward, so only
  // differences between readings mean anything.
  reg("current_time", RD({
        using namespace std::chrono;
        return Out(out, double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
      }),
      nullptr);
  // Every date variable calls now() on its own, so two reads take separate samples of local time.
  // Month and weekday are shifted from tm's 0-based fields: a Sunday has tm_wday 0 and reads 1.
  static auto now = []() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
  reg("current_year", RD(return Out(out, now().tm_year + 1900);), nullptr);
  reg("current_month", RD(return Out(out, now().tm_mon + 1);), nullptr);
  reg("current_day", RD(return Out(out, now().tm_mday);), nullptr);
  reg("current_weekday", RD(return Out(out, now().tm_wday + 1);), nullptr);
  reg("current_hour", RD(return Out(out, now().tm_hour);), nullptr);
  reg("current_minute", RD(return Out(out, now().tm_min);), nullptr);
  reg("current_second", RD(return Out(out, now().tm_sec);), nullptr);
  reg("event_type", RD(return Out(out, ErrorContext().event_type);), nullptr);
  reg("event_number", RD(return Out(out, ErrorContext().event_number);), nullptr);
  reg("event_object", RD(return Out(out, ErrorContext().object_index);), nullptr);
  reg("event_action", RD(return Out(out, ErrorContext().action_index);), nullptr);
  reg("secure_mode", RD(return Out(out, SecureMode);), nullptr);
  reg("debug_mode", RD(return Out(out, GameDebugMode() ? 1 : 0);), nullptr);
  // Any written value of 0.5 or more sets the flag; smaller values clear it.
  reg("error_occurred", RD(return Out(out, ErrorOccurred());), WR(ErrorOccurred() = Real(v) >= 0.5; return true;));
  reg("error_last", RD(return OutS(out, LastErrorText());), WR(LastErrorText() = std::string(TextOf(v)); return true;));
  reg("zandrel_version", RD(return Out(out, 810);), nullptr);
  reg("os_type", RD(return Out(out, 0);), nullptr);
  reg("os_device", RD(return Out(out, 0);), nullptr);
  reg("os_browser", RD(return Out(out, -1);), nullptr);
  reg("os_version", RD(return Out(out, -1);), nullptr);
  reg("browser_width", RD(return Out(out, -1);), nullptr);
  reg("browser_height", RD(return Out(out, -1);), nullptr);
  reg("display_aa", RD(return Out(out, 0);), nullptr);
  reg("async_load", RD(return Out(out, -1);), nullptr);
}

// The variables that are plain reals of the instance, read in place by the
// interpreter (their read routines return just the field).
void MarkRealReads() {
  // A default-built instance whose field addresses give byte offsets from the start of a
  // CInstance. The interpreter can then read the double at that offset in any instance without
  // calling the read routine.
  static const CInstance probe;
  const auto mark = [](const char* name, const double& field) {
    const size_t offset = size_t(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&probe));
    // FindBuiltinVariable must find each name, so these variables must already be registered.
    BuiltinVariables().SetRealField(FindBuiltinVariable(name), offset);
  };
  mark("x", probe.i_x);
  mark("y", probe.i_y);
  mark("xprevious", probe.i_xprevious);
  mark("yprevious", probe.i_yprevious);
  mark("xstart", probe.i_xstart);
  mark("ystart", probe.i_ystart);
  mark("hspeed", probe.i_hspeed);
  mark("vspeed", probe.i_vspeed);
  mark("direction", probe.i_direction);
  mark("speed", probe.i_speed);
  mark("friction", probe.i_friction);
  mark("gravity", probe.i_gravity);
  mark("gravity_direction", probe.i_gravitydir);
  mark("depth", probe.i_depth);
  mark("image_index", probe.i_imageindex);
  mark("image_speed", probe.i_imagespeed);
  mark("image_xscale", probe.i_imagescalex);
  mark("image_yscale", probe.i_imagescaley);
  mark("image_angle", probe.i_imageangle);
  mark("image_alpha", probe.i_imagealpha);
  // Game values that are always reals.
  const auto real = [](const char* name, TGetReal get) { BuiltinVariables().SetRealGetter(FindBuiltinVariable(name), get); };
  real("room_width", [](CInstance*) -> double { CRoom* r = Room(); return r ? r->r_width : 0; });
  real("room_height", [](CInstance*) -> double { CRoom* r = Room(); return r ? r->r_height : 0; });
  real("room_speed", [](CInstance*) -> double { CRoom* r = Room(); return r ? r->r_speed : 0; });
  real("score", [](CInstance*) -> double { return double(g_values.score); });
  real("lives", [](CInstance*) -> double { return double(g_values.lives); });
  real("health", [](CInstance*) -> double { return g_values.health; });
}

}  // namespace

RGameValues& GameValues() { return g_values; }
void SetGameId(int32_t id) { g_game_id = id; }
void SetViewCurrentQuery(int32_t (*query)()) { g_view_current_query = query; }
int32_t GameId() { return g_game_id; }
// A function-local static returned by reference, so callers read and write the key through it.
int32_t& KeyboardKey() {
  static int32_t key = 0;
  return key;
}

// The event fires only on a crossing from above zero to zero or below. 1 to 0 and 3 to -2 fire; 0
// to -1, and the starting -1 set to 0, do not.
void SetLives(int64_t v) {
  const int64_t old = g_values.lives;
  g_values.lives = v;
  if (old > 0 && v <= 0) Broadcast(kEvOther, kOtherNoMoreLives);
}

void SetHealth(double v) {
  const double old = g_values.health;
  g_values.health = v;
  // !(v > 0) also treats NaN as no health, which a plain v <= 0 would not.
  if (old > 0 && !(v > 0)) Broadcast(kEvOther, kOtherNoMoreHealth);
}

void ResetGameValues() {
  g_values.score = 0;
  g_values.lives = -1;
  g_values.cursor_sprite = -1;
}
// Ties ResetGameValues to the values reset stage.
const GameTable kGameValuesTable("game values", ResetStage::Values, ResetGameValues);

void RegisterWorldVariables() {
  // Later calls return at once, so registration happens only once per process.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterInstanceVariables();
  RegisterArgumentVariables();
  RegisterGameVariables();
  // Runs last because it looks up variables registered by the calls above.
  MarkRealReads();
}

}  // namespace zr
