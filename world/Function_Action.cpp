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
#include "code/Variable_Class.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"

namespace zr {

// ---- The action library -----------------------------------------------------------------

namespace {

#define ACTION(fn) \
  void fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, \
          [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

double D(const RValue& v) { return RealOf(v); }
int32_t I(const RValue& v) { return RoundToInt32(RealOf(v)); }
bool Rel() { return ArgumentRelative(); }
void Bool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }
bool Compare(double x, double y, int32_t op) {
  if (op == 1) return x < y;
  if (op == 2) return x > y;
  return x == y;
}

ACTION(ActMove) {
  if (!self) return;
  std::string_view dirs = TextOf(a[0]);
  if (dirs.size() != 9) {
    ReportFunctionError("Wrong argument to action_move().");
    return;
  }
  int ones = 0;
  for (char c : dirs) ones += c == '1';
  if (ones == 0) return;
  self->SetSpeed(Rel() ? self->i_speed + D(a[1]) : D(a[1]));
  static const double kDirs[9] = {225, 270, 315, 180, -1, 0, 135, 90, 45};
  int pos;
  do pos = int(RandomBelow(9));
  while (dirs[size_t(pos)] != '1');
  if (pos == 4) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kDirs[pos]);
  }
}
ACTION(ActSetMotion) {
  if (!self) return;
  if (Rel()) {
    self->AddTo_Speed(D(a[1]), D(a[0]));
  } else {
    self->SetDirection(D(a[0]));
    self->SetSpeed(D(a[1]));
  }
}
ACTION(ActSetHspeed) {
  if (self) self->SetHspeed(Rel() ? self->i_hspeed + D(a[0]) : D(a[0]));
}
ACTION(ActSetVspeed) {
  if (self) self->SetVspeed(Rel() ? self->i_vspeed + D(a[0]) : D(a[0]));
}
ACTION(ActSetGravity) {
  if (!self) return;
  if (Rel()) {
    self->i_gravitydir += D(a[0]);
    self->i_gravity += D(a[1]);
  } else {
    self->i_gravitydir = D(a[0]);
    self->i_gravity = D(a[1]);
  }
}
ACTION(ActSetFriction) {
  if (self) self->i_friction = Rel() ? self->i_friction + D(a[0]) : D(a[0]);
}
ACTION(ActMovePoint) {
  if (!self) return;
  double x = D(a[0]), y = D(a[1]);
  if (Rel()) x += self->i_x, y += self->i_y;
  self->SetHspeed(x - self->i_x);
  self->SetVspeed(y - self->i_y);
  self->SetSpeed(D(a[2]));
}
ACTION(ActMoveTo) {
  if (!self) return;
  if (Rel()) self->SetPosition(self->i_x + D(a[0]), self->i_y + D(a[1]));
  else self->SetPosition(D(a[0]), D(a[1]));
}
ACTION(ActMoveStart) {
  if (self) self->SetPosition(self->i_xstart, self->i_ystart);
}
ACTION(ActSnap) {
  if (!self) return;
  const double h = D(a[0]), v = D(a[1]);
  double x = self->i_x, y = self->i_y;
  if (h > 0) x = h * RoundHalfEven(x / h);
  if (v > 0) y = v * RoundHalfEven(y / v);
  self->SetPosition(x, y);
}
ACTION(ActWrap) {
  CLiveRoom* room = CurrentRoom();
  if (!self || !room) return;
  const int32_t dir = I(a[0]);
  RSpriteInfo s;
  const bool spr = QuerySprite(self->i_spriteindex, s);
  const double W = room->r.r_width, H = room->r.r_height;
  double x = self->i_x, y = self->i_y;
  if (dir == 0 || dir == 2) {
    const double m = spr ? s.width * self->i_imagescalex : 0;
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
ACTION(ActReverseX) {
  if (self) self->SetHspeed(-self->i_hspeed);
}
ACTION(ActReverseY) {
  if (self) self->SetVspeed(-self->i_vspeed);
}
ACTION(ActCreateObject) {
  double x = D(a[1]), y = D(a[2]);
  if (Rel() && self) x += self->i_x, y += self->i_y;
  CreateInstance(x, y, I(a[0]));
}
ACTION(ActCreateObjectMotion) {
  double x = D(a[1]), y = D(a[2]);
  if (Rel() && self) x += self->i_x, y += self->i_y;
  const int32_t obj = I(a[0]);
  CLiveRoom* room = CurrentRoom();
  if (!ObjectExists(obj)) {
    ReportFunctionError("Creating instance for non-existing object: " + std::to_string(obj));
    return;
  }
  if (!room) return;
  CInstance* inst = room->AddInstance(x, y, obj);
  inst->SetSpeed(D(a[3]));
  inst->SetDirection(D(a[4]));
  Perform(inst, inst, kEvCreate, 0);
}
ACTION(ActCreateObjectRandom) {
  int32_t objs[4] = {I(a[0]), I(a[1]), I(a[2]), I(a[3])};
  bool any = false;
  for (int32_t o : objs) any |= ObjectExists(o);
  if (!any) return;
  int32_t o;
  do o = objs[RandomBelow(4)];
  while (!ObjectExists(o));
  double x = D(a[4]), y = D(a[5]);
  if (Rel() && self) x += self->i_x, y += self->i_y;
  CreateInstance(x, y, o);
}
ACTION(ActChangeObject) {
  if (self) ChangeInstance(self, I(a[0]), I(a[1]) > 0.5);
}
ACTION(ActKillObject) {
  if (self) DestroyInstance(self);
}
ACTION(ActSetSprite) {
  const int32_t spr = I(a[0]);
  RSpriteInfo info;
  if (!QuerySprite(spr, info)) {
    ReportFunctionError("Setting instance to non-existing sprite: " + std::to_string(spr));
    return;
  }
  if (!self) return;
  self->SetSpriteIndex(spr);
  const double scale = D(a[1]);
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}
ACTION(ActSpriteSet) {
  if (!self) return;
  self->SetSpriteIndex(I(a[0]));
  if (D(a[1]) >= 0) self->i_imageindex = D(a[1]);
  self->i_imagespeed = D(a[2]);
}
ACTION(ActSpriteTransform) {
  if (!self) return;
  const int32_t mirror = I(a[3]);
  self->SetImageXScale((mirror == 1 || mirror == 3) ? -D(a[0]) : D(a[0]));
  self->SetImageYScale((mirror == 2 || mirror == 3) ? -D(a[1]) : D(a[1]));
  self->SetImageAngle(D(a[2]));
}
ACTION(ActSpriteColor) {
  if (!self) return;
  self->i_imageblend = uint32_t(RoundToInt64(D(a[0])));
  self->i_imagealpha = D(a[1]);
}
ACTION(ActPreviousRoom) { RequestPreviousRoom(I(a[0])); }
ACTION(ActNextRoom) { RequestNextRoom(I(a[0])); }
ACTION(ActCurrentRoom) { RequestRoom(CurrentRoomIndex(), I(a[0])); }
ACTION(ActAnotherRoom) { RequestRoom(I(a[0]), I(a[1])); }
ACTION(ActIfPreviousRoom) { Bool(r, RoomOrder().empty() || RoomOrder().front() != CurrentRoomIndex()); }
ACTION(ActIfNextRoom) { Bool(r, RoomOrder().empty() || RoomOrder().back() != CurrentRoomIndex()); }
ACTION(ActSetAlarm) {
  if (!self) return;
  const int32_t alarm = I(a[1]), steps = I(a[0]);
  if (Rel()) {
    const int32_t cur = self->GetAlarm(alarm);
    self->SetAlarm(alarm, cur >= 0 ? cur + steps : steps);
  } else {
    self->SetAlarm(alarm, steps);
  }
}
ACTION(ActSleep) {
  if (D(a[1]) >= 0.5) DrawRoom();
  SleepMilliseconds(RoundHalfEven(D(a[0])));
}
ACTION(ActSetTimeline) {
  if (!self) return;
  self->i_timelineindex = I(a[0]);
  self->i_timelineposition = RoundHalfEven(D(a[1]));
  self->i_timelinerunning = true;
}
ACTION(ActTimelineSet) {
  if (!self) return;
  self->i_timelineindex = I(a[0]);
  self->i_timelineposition = RoundHalfEven(D(a[1]));
  self->i_timelinerunning = I(a[2]) == 0;
  self->i_timelineloop = I(a[3]) == 1;
}
ACTION(ActTimelineStart) {
  if (self) self->i_timelinerunning = true;
}
ACTION(ActTimelinePause) {
  if (self) self->i_timelinerunning = false;
}
ACTION(ActTimelineStop) {
  if (!self) return;
  self->i_timelineposition = 0;
  self->i_timelinerunning = false;
}
ACTION(ActSetTimelinePosition) {
  if (self) self->i_timelineposition = RoundHalfEven(Rel() ? self->i_timelineposition + D(a[0]) : D(a[0]));
}
ACTION(ActSetTimelineSpeed) {
  if (self) self->i_timelinespeed = Rel() ? self->i_timelinespeed + D(a[0]) : D(a[0]);
}
ACTION(ActMessage) {
  platform::ShowMessage(a[0].IsString() ? std::string_view(a[0].str) : std::string_view());
}
ACTION(ActEndGame) { RoomRequest = kRequestEnd; }
ACTION(ActRestartGame) { RoomRequest = kRequestRestart; }
ACTION(ActIf) { Bool(r, a[0].IsReal() && a[0].val >= 0.5); }
ACTION(ActIfNumber) { Bool(r, Compare(CountMatching(I(a[0]), self, other), D(a[1]), I(a[2]))); }
ACTION(ActIfDice) {
  const double sides = D(a[0]);
  Bool(r, sides > 1 ? RandomBelow(RoundToInt64(sides * 1000)) < 1001 : true);
}
ACTION(ActIfMouse) {
  const RInputState& in = InputState();
  const int32_t b = I(a[0]);
  if (b >= 1 && b <= 3) Bool(r, in.button_down[b] || in.button_released[b]);
  else Bool(r, !in.button_down[1] && !in.button_down[2] && !in.button_down[3]);
}
ACTION(ActWebpage) {
  if (SecureMode) {
    ReportFunctionError("In secure mode you cannot open webpages.");
    return;
  }
  // Only web addresses go to the desktop (which picks the browser or mail
  // program); one that starts with "www." gets its scheme.
  std::string url(TextOf(a[0]));
  int pid = -1;
  if (platform::IsWebAddress(url)) {
    const bool www = url.size() >= 4 && (url[0] | 0x20) == 'w' && (url[1] | 0x20) == 'w' &&
                     (url[2] | 0x20) == 'w' && url[3] == '.';
    pid = platform::OpenWithDesktop(www ? "http://" + url : url);
  }
  if (pid < 0) ReportFunctionError("Failed to open the webpage.");
}
ACTION(ActIfAligned) {
  if (!self) return;
  const double h = D(a[0]), v = D(a[1]);
  bool ok = true;
  if (h > 0) ok &= std::fabs(self->i_x - h * RoundHalfEven(self->i_x / h)) < 0.001;
  if (v > 0) ok &= std::fabs(self->i_y - v * RoundHalfEven(self->i_y / v)) < 0.001;
  Bool(r, ok);
}
ACTION(ActExecuteScript) {
  RValue args[5];
  for (int i = 0; i < 5; ++i) CopyValue(args[i], a[i + 1]);
  if (!CallScript(I(a[0]), self, other, args, 5, r, false)) {
    ReportInContext(ErrorText(), false);
    ClearError();
  }
}
ACTION(ActInherited) {
  const RErrorContext c = ErrorContext();
  if (c.event_type == kTimeLineEventType) return;
  const CObject* o = GetObject(c.object_index);
  if (o && ObjectExists(o->o_parent)) PerformObject(self, other, o->o_parent, c.event_type, c.event_number);
}
ACTION(ActIfVariable) {
  const int32_t op = I(a[2]);
  if (a[0].kind != a[1].kind) {
    ReportFunctionError("Cannot compare arguments.");
    Bool(r, false);
    return;
  }
  if (a[0].IsString()) {
    const int c = CompareTexts(a[0].str, a[1].str);
    Bool(r, op == 1 ? c < 0 : op == 2 ? c > 0 : c == 0);
  } else {
    const double d = a[0].val - a[1].val;
    Bool(r, op == 1 ? d < 0 : op == 2 ? d > 0 : d == 0);
  }
}
ACTION(ActSetScore) {
  RGameValues& g = GameValues();
  g.score = Rel() ? g.score + RoundToInt64(D(a[0])) : RoundToInt64(D(a[0]));
}
ACTION(ActIfScore) { Bool(r, Compare(double(GameValues().score), D(a[0]), I(a[1]))); }
ACTION(ActSetLife) {
  const int64_t v = RoundToInt64(D(a[0]));
  SetLives(Rel() ? GameValues().lives + v : v);
}
ACTION(ActIfLife) { Bool(r, Compare(double(GameValues().lives), D(a[0]), I(a[1]))); }
ACTION(ActSetHealth) { SetHealth(Rel() ? GameValues().health + D(a[0]) : D(a[0])); }
ACTION(ActIfHealth) { Bool(r, Compare(GameValues().health, D(a[0]), I(a[1]))); }
ACTION(ActSetCaption) {
  RGameValues& g = GameValues();
  g.show_score = I(a[0]) >= 1;
  g.caption_score = std::string(TextOf(a[1]));
  g.show_lives = I(a[2]) >= 1;
  g.caption_lives = std::string(TextOf(a[3]));
  g.show_health = I(a[4]) >= 1;
  g.caption_health = std::string(TextOf(a[5]));
}

}  // namespace

void InstallActionFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("action_move", ActMove);
  install("action_set_motion", ActSetMotion);
  install("action_set_hspeed", ActSetHspeed);
  install("action_set_vspeed", ActSetVspeed);
  install("action_set_gravity", ActSetGravity);
  install("action_set_friction", ActSetFriction);
  install("action_move_point", ActMovePoint);
  install("action_move_to", ActMoveTo);
  install("action_move_start", ActMoveStart);
  install("action_snap", ActSnap);
  install("action_wrap", ActWrap);
  install("action_reverse_xdir", ActReverseX);
  install("action_reverse_ydir", ActReverseY);
  install("action_create_object", ActCreateObject);
  install("action_create_object_motion", ActCreateObjectMotion);
  install("action_create_object_random", ActCreateObjectRandom);
  install("action_change_object", ActChangeObject);
  install("action_kill_object", ActKillObject);
  install("action_set_sprite", ActSetSprite);
  install("action_sprite_set", ActSpriteSet);
  install("action_sprite_transform", ActSpriteTransform);
  install("action_sprite_color", ActSpriteColor);
  install("action_previous_room", ActPreviousRoom);
  install("action_next_room", ActNextRoom);
  install("action_current_room", ActCurrentRoom);
  install("action_another_room", ActAnotherRoom);
  install("action_if_previous_room", ActIfPreviousRoom);
  install("action_if_next_room", ActIfNextRoom);
  install("action_set_alarm", ActSetAlarm);
  install("action_sleep", ActSleep);
  install("action_set_timeline", ActSetTimeline);
  install("action_timeline_set", ActTimelineSet);
  install("action_timeline_start", ActTimelineStart);
  install("action_timeline_pause", ActTimelinePause);
  install("action_timeline_stop", ActTimelineStop);
  install("action_set_timeline_position", ActSetTimelinePosition);
  install("action_set_timeline_speed", ActSetTimelineSpeed);
  install("action_message", ActMessage);
  install("action_end_game", ActEndGame);
  install("action_restart_game", ActRestartGame);
  install("action_if", ActIf);
  install("action_if_number", ActIfNumber);
  install("action_if_dice", ActIfDice);
  install("action_if_mouse", ActIfMouse);
  install("action_webpage", ActWebpage);
  install("action_if_aligned", ActIfAligned);
  install("action_execute_script", ActExecuteScript);
  install("action_inherited", ActInherited);
  install("action_if_variable", ActIfVariable);
  install("action_set_score", ActSetScore);
  install("action_if_score", ActIfScore);
  install("action_set_life", ActSetLife);
  install("action_if_life", ActIfLife);
  install("action_set_health", ActSetHealth);
  install("action_if_health", ActIfHealth);
  install("action_set_caption", ActSetCaption);
}

}  // namespace zr
