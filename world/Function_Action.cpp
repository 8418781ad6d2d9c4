/*
 * Implements the action library's routines, which scripts call by name. Each routine reads its
 * arguments through the Arg helpers. Most of them act on `self` and return at once when it is
 * null. The condition routines answer through ReturnBool, and those that return early leave `r` as
 * it was. In relative mode, chosen by the action's flag, the argument is added to the current
 * value instead of replacing it. The table at the end pairs each script name with its routine, and
 * InstallActionFunctions hands every pair to the installer.
 */
#include "Function_Action.h"

#include <cmath>

#include "Event_Main.h"
#include "Function_Instance.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "Variable_BuiltIn.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Function_Math.h"
#include "code/Routine.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"

namespace zr {

// ---- The action library -----------------------------------------------------------------

namespace {

// Whether the running action has its relative flag set.
bool Rel() { return ArgumentRelative(); }
// op 1 is "less than" and op 2 is "greater than"; any other value, 0 or 7 alike, tests equality.
bool Compare(double x, double y, int32_t op) {
  if (op == 1) return x < y;
  if (op == 2) return x > y;
  return x == y;
}

// a[0] is nine characters of '0'/'1', one for each direction and the centre; the first three give
// 225, 270 and 315 degrees, the middle one (index 4) means stop, and the last three give 135, 90
// and 45. Any other length is reported as an error and nothing changes.
ZR_ROUTINE(FActionMove) {
  if (!self) return;
  std::string_view dirs = ArgText(a[0]);
  if (dirs.size() != 9) {
    ReportFunctionError("Wrong argument to action_move().");
    return;
  }
  int ones = 0;
  for (char c : dirs) ones += c == '1';
  // Without any '1' the drawing loop below could never end, so nothing is done.
  if (ones == 0) return;
  // The speed is set before the direction is drawn; if the centre is drawn, the speed is then
  // reset to 0 anyway.
  self->SetSpeed(Rel() ? self->i_speed + ArgReal(a[1]) : ArgReal(a[1]));
  static const double kDirs[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};
  int pos;
  // Draws positions until one marked '1' comes up, so each marked direction is equally likely;
  // "000001000" always gives index 5, which is 0 degrees.
  do pos = int(RandomBelow(9));
  while (dirs[size_t(pos)] != '1');
  if (pos == 4) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kDirs[pos]);
  }
}
ZR_ROUTINE(FActionSetMotion) {
  if (!self) return;
  if (Rel()) {
    // In relative mode the direction a[0] and speed a[1] go to AddTo_Speed together rather than
    // replacing the motion.
    self->AddTo_Speed(ArgReal(a[1]), ArgReal(a[0]));
  } else {
    self->SetDirection(ArgReal(a[0]));
    self->SetSpeed(ArgReal(a[1]));
  }
}
ZR_ROUTINE(FActionSetHspeed) {
  if (self) self->SetHspeed(Rel() ? self->i_hspeed + ArgReal(a[0]) : ArgReal(a[0]));
}
ZR_ROUTINE(FActionSetVspeed) {
  if (self) self->SetVspeed(Rel() ? self->i_vspeed + ArgReal(a[0]) : ArgReal(a[0]));
}
ZR_ROUTINE(FActionSetGravity) {
  if (!self) return;
  if (Rel()) {
    // Gravity fields are written directly, with no setter; relative mode adds to both the
    // direction and the strength.
    self->i_gravitydir += ArgReal(a[0]);
    self->i_gravity += ArgReal(a[1]);
  } else {
    self->i_gravitydir = ArgReal(a[0]);
    self->i_gravity = ArgReal(a[1]);
  }
}
ZR_ROUTINE(FActionSetFriction) {
  if (self) self->i_friction = Rel() ? self->i_friction + ArgReal(a[0]) : ArgReal(a[0]);
}
ZR_ROUTINE(FActionMovePoint) {
  if (!self) return;
  double x = ArgReal(a[0]), y = ArgReal(a[1]);
  if (Rel()) x += self->i_x, y += self->i_y;
  // Setting the components to the offset towards the target points the motion at it; SetSpeed then
  // gives it the speed a[2].
  self->SetHspeed(x - self->i_x);
  self->SetVspeed(y - self->i_y);
  self->SetSpeed(ArgReal(a[2]));
}
ZR_ROUTINE(FActionMoveTo) {
  if (!self) return;
  if (Rel()) self->SetPosition(self->i_x + ArgReal(a[0]), self->i_y + ArgReal(a[1]));
  else self->SetPosition(ArgReal(a[0]), ArgReal(a[1]));
}
ZR_ROUTINE(FActionMoveStart) {
  if (self) self->SetPosition(self->i_xstart, self->i_ystart);
}
ZR_ROUTINE(FActionSnap) {
  if (!self) return;
  const double h = ArgReal(a[0]), v = ArgReal(a[1]);
  double x = self->i_x, y = self->i_y;
  // Rounds to the nearest multiple of the cell, with halves going to the even multiple: x=15, h=10
  // gives 1.5, which rounds to 2, so x becomes 20; x=25 gives 2.5, which also rounds to 2, so x
  // becomes 20. A cell of 0 or less leaves that axis alone.
  if (h > 0) x = h * RoundHalfEven(x / h);
  if (v > 0) y = v * RoundHalfEven(y / v);
  self->SetPosition(x, y);
}
ZR_ROUTINE(FActionWrap) {
  CLiveRoom* room = CurrentRoom();
  if (!self || !room) return;
  const int32_t dir = ArgInt(a[0]);
  RSpriteInfo s;
  const bool spr = QuerySprite(self->i_spriteindex, s);
  const double W = room->r.r_width, H = room->r.r_height;
  double x = self->i_x, y = self->i_y;
  // dir 0 wraps horizontally, 1 vertically and 2 both; a side is wrapped only while the instance
  // is moving out past it.
  if (dir == 0 || dir == 2) {
    const double m = spr ? s.width * self->i_imagescalex : 0;
    // The jump is the room size plus the scaled sprite size (0 without a sprite): W=640, width 32
    // and scale 1 turn x=-5 into -5+672=667.
    if (self->i_hspeed < 0 && x < 0) x += W + m;
    else if (self->i_hspeed > 0 && x >= W) x -= W + m;
  }
  if (dir == 1 || dir == 2) {
    const double m = spr ? s.height * self->i_imagescaley : 0;
    if (self->i_vspeed < 0 && y < 0) y += H + m;
    else if (self->i_vspeed > 0 && y >= H) y -= H + m;
  }
  self->SetPosition(x, y);
}
ZR_ROUTINE(FActionReverseXdir) {
  if (self) self->SetHspeed(-self->i_hspeed);
}
ZR_ROUTINE(FActionReverseYdir) {
  if (self) self->SetVspeed(-self->i_vspeed);
}
ZR_ROUTINE(FActionCreateObject) {
  double x = ArgReal(a[1]), y = ArgReal(a[2]);
  // The relative offset is applied only when there is a calling instance.
  if (Rel() && self) x += self->i_x, y += self->i_y;
  CreateInstance(x, y, ArgInt(a[0]));
}
ZR_ROUTINE(FActionCreateObjectMotion) {
  double x = ArgReal(a[1]), y = ArgReal(a[2]);
  if (Rel() && self) x += self->i_x, y += self->i_y;
  const int32_t obj = ArgInt(a[0]);
  CLiveRoom* room = CurrentRoom();
  // A missing object is reported even when there is no room; with no room, nothing is created.
  if (!ObjectExists(obj)) {
    ReportFunctionError("Creating instance for non-existing object: " + std::to_string(obj));
    return;
  }
  if (!room) return;
  CInstance* inst = room->AddInstance(x, y, obj);
  // Speed and direction are set before the create event runs, with the new instance as both self
  // and other.
  inst->SetSpeed(ArgReal(a[3]));
  inst->SetDirection(ArgReal(a[4]));
  Perform(inst, inst, kEvCreate, 0);
}
ZR_ROUTINE(FActionCreateObjectRandom) {
  int32_t objs[4] = {ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2]), ArgInt(a[3])};
  bool any = false;
  for (int32_t o : objs) any |= ObjectExists(o);
  // If none of the four objects exists, the draw loop below could never end, so nothing is
  // created.
  if (!any) return;
  int32_t o;
  // Each slot is equally likely, so a repeated object weighs more: with {3,3,7,x} and x missing,
  // object 3 comes up two times in three.
  do o = objs[RandomBelow(4)];
  while (!ObjectExists(o));
  double x = ArgReal(a[4]), y = ArgReal(a[5]);
  if (Rel() && self) x += self->i_x, y += self->i_y;
  CreateInstance(x, y, o);
}
ZR_ROUTINE(FActionChangeObject) {
  // a[1] above 0.5 asks ChangeInstance to perform events.
  if (self) ChangeInstance(self, ArgInt(a[0]), ArgInt(a[1]) > 0.5);
}
ZR_ROUTINE(FActionKillObject) {
  if (self) DestroyInstance(self);
}
ZR_ROUTINE(FActionSetSprite) {
  const int32_t spr = ArgInt(a[0]);
  RSpriteInfo info;
  // The sprite is checked before `self`, so a bad index is reported even without a calling
  // instance.
  if (!QuerySprite(spr, info)) {
    ReportFunctionError("Setting instance to non-existing sprite: " + std::to_string(spr));
    return;
  }
  if (!self) return;
  self->SetSpriteIndex(spr);
  const double scale = ArgReal(a[1]);
  // A scale of 0 or less keeps the current scale.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}
ZR_ROUTINE(FActionSpriteSet) {
  if (!self) return;
  self->SetSpriteIndex(ArgInt(a[0]));
  // A negative subimage keeps the current image index; the image speed is always set.
  if (ArgReal(a[1]) >= 0) self->i_imageindex = ArgReal(a[1]);
  self->i_imagespeed = ArgReal(a[2]);
}
ZR_ROUTINE(FActionSpriteTransform) {
  if (!self) return;
  const int32_t mirror = ArgInt(a[3]);
  // mirror 1 flips x, 2 flips y and 3 flips both, so mirror 3 with xscale 2 gives -2.
  self->SetImageXScale((mirror == 1 || mirror == 3) ? -ArgReal(a[0]) : ArgReal(a[0]));
  self->SetImageYScale((mirror == 2 || mirror == 3) ? -ArgReal(a[1]) : ArgReal(a[1]));
  self->SetImageAngle(ArgReal(a[2]));
}
ZR_ROUTINE(FActionSpriteColor) {
  if (!self) return;
  // The colour is taken as a 64-bit integer and cut to its low 32 bits.
  self->i_imageblend = uint32_t(ArgInt64(a[0]));
  self->i_imagealpha = ArgReal(a[1]);
}
ZR_ROUTINE(FActionPreviousRoom) { RequestPreviousRoom(ArgInt(a[0])); }
ZR_ROUTINE(FActionNextRoom) { RequestNextRoom(ArgInt(a[0])); }
// Requests the current room again, with a[0] passed on.
ZR_ROUTINE(FActionCurrentRoom) { RequestRoom(CurrentRoomIndex(), ArgInt(a[0])); }
ZR_ROUTINE(FActionAnotherRoom) { RequestRoom(ArgInt(a[0]), ArgInt(a[1])); }
// True unless the current room is first in the room order; an empty order counts as true. The next
// routine does the same against the last room.
ZR_ROUTINE(FActionIfPreviousRoom) { ReturnBool(r, RoomOrder().empty() || RoomOrder().front() != CurrentRoomIndex()); }
ZR_ROUTINE(FActionIfNextRoom) { ReturnBool(r, RoomOrder().empty() || RoomOrder().back() != CurrentRoomIndex()); }
ZR_ROUTINE(FActionSetAlarm) {
  if (!self) return;
  // a[0] is the step count and a[1] the alarm number.
  const int32_t alarm = ArgInt(a[1]), steps = ArgInt(a[0]);
  if (Rel()) {
    const int32_t cur = self->GetAlarm(alarm);
    // Relative mode adds only to a running alarm (0 or more): 10 plus 30 gives 40, but a stopped
    // alarm at -1 is set to 30.
    self->SetAlarm(alarm, cur >= 0 ? cur + steps : steps);
  } else {
    self->SetAlarm(alarm, steps);
  }
}
ZR_ROUTINE(FActionSleep) {
  // When a[1] is true the room is drawn first, so the screen shows the current state during the
  // pause.
  if (ArgBool(a[1])) DrawRoom();
  SleepMilliseconds(RoundHalfEven(ArgReal(a[0])));
}
ZR_ROUTINE(FActionSetTimeline) {
  if (!self) return;
  self->i_timelineindex = ArgInt(a[0]);
  self->i_timelineposition = RoundHalfEven(ArgReal(a[1]));
  self->SetTimeLineRunning(true);
}
ZR_ROUTINE(FActionTimelineSet) {
  if (!self) return;
  self->i_timelineindex = ArgInt(a[0]);
  self->i_timelineposition = RoundHalfEven(ArgReal(a[1]));
  // a[2] equal to 0 starts the time line, and any other value leaves it paused; only a[3] equal to
  // 1 turns looping on.
  self->SetTimeLineRunning(ArgInt(a[2]) == 0);
  self->i_timelineloop = ArgInt(a[3]) == 1;
}
ZR_ROUTINE(FActionTimelineStart) {
  if (self) self->SetTimeLineRunning(true);
}
ZR_ROUTINE(FActionTimelinePause) {
  if (self) self->SetTimeLineRunning(false);
}
ZR_ROUTINE(FActionTimelineStop) {
  if (!self) return;
  self->i_timelineposition = 0;
  self->SetTimeLineRunning(false);
}
ZR_ROUTINE(FActionSetTimelinePosition) {
  // The sum is rounded after adding, so positions stay whole numbers.
  if (self) self->i_timelineposition = RoundHalfEven(Rel() ? self->i_timelineposition + ArgReal(a[0]) : ArgReal(a[0]));
}
ZR_ROUTINE(FActionSetTimelineSpeed) {
  if (self) self->i_timelinespeed = Rel() ? self->i_timelinespeed + ArgReal(a[0]) : ArgReal(a[0]);
}
// These only record the request in RoomRequest; the game does not end or restart inside the
// routine.
ZR_ROUTINE(FActionEndGame) { RoomRequest = kRequestEnd; }
ZR_ROUTINE(FActionRestartGame) { RoomRequest = kRequestRestart; }
ZR_ROUTINE(FActionIf) { ReturnBool(r, ArgBool(a[0])); }
ZR_ROUTINE(FActionIfNumber) {
  // Counts the instances that a[0] matches, resolved against self and other, and compares the
  // count with a[1] using op a[2].
  ReturnBool(r, Compare(CountMatching(ArgInt(a[0]), self, other), ArgReal(a[1]), ArgInt(a[2])));
}
ZR_ROUTINE(FActionIfDice) {
  const double sides = ArgReal(a[0]);
  // For sides of 6, 1001 of the 6000 possible draws succeed, which is about one in six; a value of
  // 1 or less always succeeds.
  ReturnBool(r, sides > 1 ? RandomBelow(RoundToInt64(sides * 1000)) < 1001 : true);
}
ZR_ROUTINE(FActionIfMouse) {
  const RInputState& in = InputState();
  const int32_t b = ArgInt(a[0]);
  // Buttons 1 to 3 count as pressed while held or on the step they are released; any other value,
  // 0 for example, is true only when none of the three is held.
  if (b >= 1 && b <= 3) ReturnBool(r, in.button_down[b] || in.button_released[b]);
  else ReturnBool(r, !in.button_down[1] && !in.button_down[2] && !in.button_down[3]);
}
ZR_ROUTINE(FActionWebpage) {
  if (SecureMode) {
    ReportFunctionError("In secure mode you cannot open webpages.");
    return;
  }
  // Only web addresses go to the desktop (which picks the browser or mail
  // program); one that starts with "www." gets its scheme.
  std::string url(ArgText(a[0]));
  int pid = -1;
  // A text that is not a web address is never opened and ends in the failure report, because pid
  // stays -1.
  if (platform::IsWebAddress(url)) {
    const bool www = url.size() >= 4 && (url[0] | 0x20) == 'w' && (url[1] | 0x20) == 'w' &&
                     (url[2] | 0x20) == 'w' && url[3] == '.';
    pid = platform::OpenWithDesktop(www ? "http://" + url : url);
  }
  if (pid < 0) ReportFunctionError("Failed to open the webpage.");
}
ZR_ROUTINE(FActionIfAligned) {
  if (!self) return;
  const double h = ArgReal(a[0]), v = ArgReal(a[1]);
  bool ok = true;
  // Aligned means within 0.001 of the nearest multiple of the cell; an axis whose cell is 0 or
  // less always passes, so with both cells at 0 or less the answer is true.
  if (h > 0) ok &= std::fabs(self->i_x - h * RoundHalfEven(self->i_x / h)) < 0.001;
  if (v > 0) ok &= std::fabs(self->i_y - v * RoundHalfEven(self->i_y / v)) < 0.001;
  ReturnBool(r, ok);
}
ZR_ROUTINE(FActionExecuteScript) {
  RValue args[5];
  // a[0] names the script, and the next five arguments are copied as its arguments.
  for (int i = 0; i < 5; ++i) CopyValue(args[i], a[i + 1]);
  if (!CallScript(ArgInt(a[0]), self, other, args, 5, r, false)) {
    // A failing script is reported against the current action and the error is then cleared, so
    // the calling code goes on.
    ReportInContext(ErrorText(), false);
    ClearError();
  }
}
ZR_ROUTINE(FActionInherited) {
  const RErrorContext c = ErrorContext();
  // Does nothing inside time line events. Otherwise it runs the event of the same type and number
  // on the parent of the object whose event is running, with the same self and other; an object
  // with no existing parent does nothing.
  if (c.event_type == kTimeLineEventType) return;
  const CObject* o = GetObject(c.object_index);
  if (o && ObjectExists(o->o_parent)) PerformObject(self, other, o->o_parent, c.event_type, c.event_number);
}
ZR_ROUTINE(FActionIfVariable) {
  const int32_t op = ArgInt(a[2]);
  // Values of different kinds are reported as an error and the answer is false.
  if (a[0].kind != a[1].kind) {
    ReportFunctionError("Cannot compare arguments.");
    ReturnBool(r, false);
    return;
  }
  if (a[0].IsString()) {
    const int c = CompareTexts(a[0].str, a[1].str);
    // Texts are ordered by the sign of CompareTexts and numbers by the sign of their difference: 3
    // against 5 with op 1 gives -2, which is true.
    ReturnBool(r, op == 1 ? c < 0 : op == 2 ? c > 0 : c == 0);
  } else {
    const double d = a[0].val - a[1].val;
    ReturnBool(r, op == 1 ? d < 0 : op == 2 ? d > 0 : d == 0);
  }
}
ZR_ROUTINE(FActionSetScore) {
  RGameValues& g = GameValues();
  // The score is a 64-bit integer, so a fractional argument goes through ArgInt64.
  g.score = Rel() ? g.score + ArgInt64(a[0]) : ArgInt64(a[0]);
}
ZR_ROUTINE(FActionIfScore) { ReturnBool(r, Compare(double(GameValues().score), ArgReal(a[0]), ArgInt(a[1]))); }
ZR_ROUTINE(FActionSetLife) {
  const int64_t v = ArgInt64(a[0]);
  // Lives and health go through SetLives and SetHealth rather than being written directly, as the
  // score is.
  SetLives(Rel() ? GameValues().lives + v : v);
}
ZR_ROUTINE(FActionIfLife) { ReturnBool(r, Compare(double(GameValues().lives), ArgReal(a[0]), ArgInt(a[1]))); }
ZR_ROUTINE(FActionSetHealth) { SetHealth(Rel() ? GameValues().health + ArgReal(a[0]) : ArgReal(a[0])); }
ZR_ROUTINE(FActionIfHealth) { ReturnBool(r, Compare(GameValues().health, ArgReal(a[0]), ArgInt(a[1]))); }
ZR_ROUTINE(FActionSetCaption) {
  RGameValues& g = GameValues();
  // Each part of the caption is shown when its flag argument is 1 or more.
  g.show_score = ArgInt(a[0]) >= 1;
  g.caption_score = std::string(ArgText(a[1]));
  g.show_lives = ArgInt(a[2]) >= 1;
  g.caption_lives = std::string(ArgText(a[3]));
  g.show_health = ArgInt(a[4]) >= 1;
  g.caption_health = std::string(ArgText(a[5]));
}

}  // namespace

// The names must match those the action library calls; each entry is installed in table order.
const RoutineEntry kActionRoutines[] = {
    {"action_move", FActionMove},
    {"action_set_motion", FActionSetMotion},
    {"action_set_hspeed", FActionSetHspeed},
    {"action_set_vspeed", FActionSetVspeed},
    {"action_set_gravity", FActionSetGravity},
    {"action_set_friction", FActionSetFriction},
    {"action_move_point", FActionMovePoint},
    {"action_move_to", FActionMoveTo},
    {"action_move_start", FActionMoveStart},
    {"action_snap", FActionSnap},
    {"action_wrap", FActionWrap},
    {"action_reverse_xdir", FActionReverseXdir},
    {"action_reverse_ydir", FActionReverseYdir},
    {"action_create_object", FActionCreateObject},
    {"action_create_object_motion", FActionCreateObjectMotion},
    {"action_create_object_random", FActionCreateObjectRandom},
    {"action_change_object", FActionChangeObject},
    {"action_kill_object", FActionKillObject},
    {"action_set_sprite", FActionSetSprite},
    {"action_sprite_set", FActionSpriteSet},
    {"action_sprite_transform", FActionSpriteTransform},
    {"action_sprite_color", FActionSpriteColor},
    {"action_previous_room", FActionPreviousRoom},
    {"action_next_room", FActionNextRoom},
    {"action_current_room", FActionCurrentRoom},
    {"action_another_room", FActionAnotherRoom},
    {"action_if_previous_room", FActionIfPreviousRoom},
    {"action_if_next_room", FActionIfNextRoom},
    {"action_set_alarm", FActionSetAlarm},
    {"action_sleep", FActionSleep},
    {"action_set_timeline", FActionSetTimeline},
    {"action_timeline_set", FActionTimelineSet},
    {"action_timeline_start", FActionTimelineStart},
    {"action_timeline_pause", FActionTimelinePause},
    {"action_timeline_stop", FActionTimelineStop},
    {"action_set_timeline_position", FActionSetTimelinePosition},
    {"action_set_timeline_speed", FActionSetTimelineSpeed},
    {"action_end_game", FActionEndGame},
    {"action_restart_game", FActionRestartGame},
    {"action_if", FActionIf},
    {"action_if_number", FActionIfNumber},
    {"action_if_dice", FActionIfDice},
    {"action_if_mouse", FActionIfMouse},
    {"action_webpage", FActionWebpage},
    {"action_if_aligned", FActionIfAligned},
    {"action_execute_script", FActionExecuteScript},
    {"action_inherited", FActionInherited},
    {"action_if_variable", FActionIfVariable},
    {"action_set_score", FActionSetScore},
    {"action_if_score", FActionIfScore},
    {"action_set_life", FActionSetLife},
    {"action_if_life", FActionIfLife},
    {"action_set_health", FActionSetHealth},
    {"action_if_health", FActionIfHealth},
    {"action_set_caption", FActionSetCaption},
};

void InstallActionFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kActionRoutines) install(e.name, e.routine);
}

}  // namespace zr
