#include "Function_Instance.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Action_Class.h"
#include "Event_Class.h"
#include "Event_Main.h"
#include "Action_Run.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "World_Retire.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Variable_Class.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"

namespace zr {

CInstance* CreateInstance(double x, double y, int32_t obj) {
  if (!ObjectExists(obj)) {
    ReportFunctionError("Creating instance for non-existing object: " + std::to_string(obj));
    return nullptr;
  }
  CLiveRoom* room = CurrentRoom();
  if (!room) return nullptr;
  CInstance* inst = room->AddInstance(x, y, obj);
  Perform(inst, inst, kEvCreate, 0);
  return inst;
}

void DestroyInstance(CInstance* inst) {
  if (!inst || inst->i_marked || inst->i_destroying) return;
  inst->i_destroying = true;
  Perform(inst, inst, kEvDestroy, 0);
  inst->i_destroying = false;
  inst->i_marked = true;
}

void ChangeInstance(CInstance* inst, int32_t obj, bool perform) {
  if (!ObjectExists(obj)) {
    ReportFunctionError("Asking to change into non-existing object: " + std::to_string(obj));
    return;
  }
  CLiveRoom* room = CurrentRoom();
  if (!inst || !room || inst->i_marked) return;
  if (perform) Perform(inst, inst, kEvDestroy, 0);
  auto* made = new CInstance(inst->i_id, inst->i_objectindex, inst->i_x, inst->i_y);
  made->Assign(*inst);
  made->SetObjectIndex(obj);
  room->AddMade(made);
  inst->i_marked = true;
  if (perform) Perform(made, made, kEvCreate, 0);
}

CInstance* CopyInstance(CInstance* inst, bool perform) {
  CLiveRoom* room = CurrentRoom();
  if (!inst || !room) return nullptr;
  CInstance* made = room->AddInstance(inst->i_x, inst->i_y, inst->i_objectindex);
  const int32_t id = made->i_id;
  made->Assign(*inst);
  made->i_id = id;
  made->i_marked = false;
  if (perform) Perform(made, made, kEvCreate, 0);
  return made;
}

void SleepMilliseconds(double ms) {
  // At most about 24 days, so the microseconds stay far inside 64 bits.
  if (!(ms > 0)) return;
  const int64_t d = int64_t(std::min(ms, 2147483647.0) * 1000.0);
  if (d <= 0) return;
  const int64_t begin = StepClock();
  const int64_t end = begin + d;
  // The close button (or Escape, when the button stands for it) pressed
  // before or during the wait ends it, so a long wait never keeps the game
  // from closing.
  const RInputState& input = InputState();
  const bool escape = input.key_down[27];
  auto closed = [&] {
    return input.close_pending || (CurrentSettings().opt_closeasesc && !escape && input.key_down[27]);
  };
  // Asleep in short slices down to the last millisecond, the messages
  // handled between them; the last millisecond is spent handling messages.
  for (int64_t now = StepClock(); now < end && now >= begin; now = StepClock()) {
    if (const auto& pump = LoopHooks().pump_messages) pump();
    if (closed()) return;
    const int64_t left = end - StepClock();
    if (left >= 2000) std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left - 1000, 10000)));
    else std::this_thread::yield();
  }
}

int32_t CountMatching(int32_t obj, CInstance* self, CInstance* other) {
  int32_t n = 0;
  ForEachMatching(obj, self, other, [&](CInstance*) {
    ++n;
    return false;
  });
  return n;
}

namespace {

#define ROUTINE(fn) \
  void fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, \
          [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

double D(const RValue& v) { return RealOf(v); }
int32_t I(const RValue& v) { return RoundToInt32(RealOf(v)); }
void Bool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }
void Id(RValue& r, const CInstance* i) { SetReal(r, i ? double(i->i_id) : double(kOwnerNoone)); }

ROUTINE(FInstanceCreate) {
  CInstance* i = CreateInstance(D(a[0]), D(a[1]), I(a[2]));
  SetReal(r, i ? double(i->i_id) : double(kOwnerNoone));
}
ROUTINE(FInstanceCopy) { Id(r, CopyInstance(self, D(a[0]) >= 0.5)); }
ROUTINE(FInstanceDestroy) { DestroyInstance(self); }
ROUTINE(FInstanceChange) { ChangeInstance(self, I(a[0]), D(a[1]) >= 0.5); }
ROUTINE(FInstanceFind) {
  const int32_t obj = I(a[0]), n = I(a[1]);
  CInstance* found = nullptr;
  int32_t k = 0;
  if (obj >= kFirstInstanceId && n != 0) {
    Id(r, nullptr);
    return;
  }
  ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
    if (k++ == n) {
      found = i;
      return true;
    }
    return false;
  });
  Id(r, found);
}
ROUTINE(FInstanceExists) { Bool(r, CountMatching(I(a[0]), self, other) > 0); }
ROUTINE(FInstanceNumber) { SetReal(r, CountMatching(I(a[0]), self, other)); }
ROUTINE(FInstanceNearest) {
  const double x = D(a[0]), y = D(a[1]);
  const int32_t obj = I(a[2]);
  CInstance* best = nullptr;
  double bd = 1e10;
  if (obj < kFirstInstanceId)
    ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
      const double d = (i->i_x - x) * (i->i_x - x) + (i->i_y - y) * (i->i_y - y);
      if (d < bd) bd = d, best = i;
      return false;
    });
  Id(r, best);
}
ROUTINE(FInstanceFurthest) {
  const double x = D(a[0]), y = D(a[1]);
  const int32_t obj = I(a[2]);
  CInstance* best = nullptr;
  double bd = -1;
  if (obj < kFirstInstanceId)
    ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
      const double d = (i->i_x - x) * (i->i_x - x) + (i->i_y - y) * (i->i_y - y);
      if (d > bd) bd = d, best = i;
      return false;
    });
  Id(r, best);
}

ROUTINE(FInstanceSprite) {
  const int32_t spr = I(a[0]);
  RSpriteInfo info;
  if (!QuerySprite(spr, info)) {
    ReportFunctionError("Setting instance to non-existing sprite: " + std::to_string(spr));
    return;
  }
  if (self) self->SetSpriteIndex(spr);
}
ROUTINE(FSleep) { SleepMilliseconds(D(a[0])); }

// Deactivation and activation.
void SetActive(CInstance* i, bool active) { i->i_deactivated = !active; }

ROUTINE(FDeactivateAll) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const bool notme = D(a[0]) >= 0.5;
  for (CInstance* i : room->r_instance)
    if (!(notme && i == self)) SetActive(i, false);
  room->UpdateActive();
}
ROUTINE(FActivateAll) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  for (CInstance* i : room->r_instance_deact) SetActive(i, true);
  room->UpdateActive();
}
ROUTINE(FDeactivateObject) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const int32_t obj = I(a[0]);
  if (obj == -1 || obj == -2) {
    if (CInstance* i = obj == -1 ? self : other) SetActive(i, false);
  } else {
    ForEachMatching(obj, self, other, [&](CInstance* i) {
      SetActive(i, false);
      return false;
    });
  }
  room->UpdateActive();
}
ROUTINE(FActivateObject) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const int32_t obj = I(a[0]);
  for (CInstance* i : room->r_instance_deact) {
    bool match = false;
    if (obj == -3) match = true;
    else if (obj == -1) match = i == self;
    else if (obj == -2) match = i == other;
    else if (obj >= kFirstInstanceId) match = i->i_id == obj;
    else if (obj >= 0) {
      const CObject* o = GetObject(i->i_objectindex);
      match = i->i_objectindex == obj || (o && o->IsDecendentOf(obj));
    }
    if (match) SetActive(i, true);
  }
  room->UpdateActive();
}
bool InRegion(const CInstance* i, double l, double t, double w, double h) {
  const double r = l + w, b = t + h;
  if (!i->HasBox()) return i->i_x >= l && i->i_x <= r && i->i_y >= t && i->i_y <= b;
  const RBox& x = i->i_bbox;
  return !(x.right < l || x.left > r || x.bottom < t || x.top > b);
}
ROUTINE(FDeactivateRegion) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const bool inside = D(a[4]) >= 0.5, notme = D(a[5]) >= 0.5;
  for (CInstance* i : room->r_instance) {
    if (notme && i == self) continue;
    if (InRegion(i, D(a[0]), D(a[1]), D(a[2]), D(a[3])) == inside) SetActive(i, false);
  }
  room->UpdateActive();
}
ROUTINE(FActivateRegion) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const bool inside = D(a[4]) >= 0.5;
  for (CInstance* i : room->r_instance_deact)
    if (InRegion(i, D(a[0]), D(a[1]), D(a[2]), D(a[3])) == inside) SetActive(i, true);
  room->UpdateActive();
}

// Events.
ROUTINE(FEventPerform) { Perform(self, other, I(a[0]), I(a[1])); }
ROUTINE(FEventPerformObject) { PerformObject(self, other, I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(FEventUser) { Perform(self, other, kEvOther, kOtherUser0 + I(a[0])); }
ROUTINE(FEventInherited) {
  const RErrorContext c = ErrorContext();
  if (c.event_type == kTimeLineEventType) return;
  const CObject* o = GetObject(c.object_index);
  if (o && ObjectExists(o->o_parent)) PerformObject(self, other, o->o_parent, c.event_type, c.event_number);
}

// Rooms and the game.
ROUTINE(FRoomGoto) { RequestRoom(I(a[0]), TransitionKind()); }
ROUTINE(FRoomGotoPrevious) { RequestPreviousRoom(TransitionKind()); }
ROUTINE(FRoomGotoNext) { RequestNextRoom(TransitionKind()); }
ROUTINE(FRoomRestart) { RequestRoom(CurrentRoomIndex(), TransitionKind()); }
ROUTINE(FRoomPrevious) { SetReal(r, RoomPrevious(I(a[0]))); }
ROUTINE(FRoomNext) { SetReal(r, RoomNext(I(a[0]))); }
ROUTINE(FRoomExists) { Bool(r, RoomExists(I(a[0]))); }
ROUTINE(FRoomName) { SetString(r, RoomName(I(a[0]))); }
ROUTINE(FGameEnd) { RoomRequest = kRequestEnd; }
ROUTINE(FGameRestart) { RoomRequest = kRequestRestart; }

// Time lines.
ROUTINE(FTimelineExists) { Bool(r, TimeLineExists(I(a[0]))); }
ROUTINE(FTimelineName) { SetString(r, TimeLineName(I(a[0]))); }
ROUTINE(FTimelineAdd) { SetReal(r, TimeLineAdd()); }
ROUTINE(FTimelineDelete) {
  const std::string msg = TimeLineDelete(I(a[0]));
  if (!msg.empty()) ReportFunctionError(msg);
}
ROUTINE(FTimelineClear) {
  CTimeLine* tl = GetTimeLine(I(a[0]));
  if (!tl) return;
  // Moments may be running: they are freed once the step is over.
  auto held = std::make_shared<std::vector<std::unique_ptr<CEvent>>>(std::move(tl->s_event));
  Retire(held);
  tl->s_event.clear();
  tl->s_step.clear();
  tl->s_count = 0;
}
ROUTINE(FTimelineMomentClear) {
  CTimeLine* tl = GetTimeLine(I(a[0]));
  if (!tl) return;
  const int32_t m = tl->Find(I(a[1]));
  if (m < 0) return;
  Retire(std::shared_ptr<CEvent>(std::move(tl->s_event[size_t(m)])));
  tl->s_event.erase(tl->s_event.begin() + m);
  tl->s_step.erase(tl->s_step.begin() + m);
  tl->s_count = int32_t(tl->s_event.size());
}
ROUTINE(FTimelineMomentAdd) {
  CTimeLine* tl = GetTimeLine(I(a[0]));
  if (!tl) return;
  CEvent* e = tl->AddMoment(I(a[1]));
  if (!e) return;
  CAction& act = e->AddCodeAction(TextOf(a[2]));
  RErrorContext& c = ErrorContext();
  const RErrorContext saved = c;
  c.object_index = I(a[0]);
  c.event_type = kTimeLineEventType;
  c.event_number = I(a[1]);
  c.action_index = e->e_number - 1;
  CompileAction(act);
  c = saved;
}

// The fields of objects. A getter of an object that does not exist gives -1
// (its name "<undefined>"); a setter of one does nothing.
bool Flag(const RValue& v) { return I(v) >= 1; }
ROUTINE(FObjectExists) { Bool(r, ObjectExists(I(a[0]))); }
ROUTINE(FObjectName) { SetString(r, ObjectName(I(a[0]))); }
#define OBJECT_FIELD(get, set, field, conv)                     \
  ROUTINE(get) {                                                \
    const CObject* o = GetObject(I(a[0]));                      \
    SetReal(r, o ? double(o->field) : -1.0);                    \
  }                                                             \
  ROUTINE(set) {                                                \
    if (CObject* o = GetObject(I(a[0]))) o->field = conv(a[1]); \
  }
OBJECT_FIELD(FObjectGetSprite, FObjectSetSprite, o_spriteindex, I)
OBJECT_FIELD(FObjectGetSolid, FObjectSetSolid, o_solid, Flag)
OBJECT_FIELD(FObjectGetVisible, FObjectSetVisible, o_visible, Flag)
OBJECT_FIELD(FObjectGetDepth, FObjectSetDepth, o_depth, I)
OBJECT_FIELD(FObjectGetPersistent, FObjectSetPersistent, o_persistent, Flag)
OBJECT_FIELD(FObjectGetMask, FObjectSetMask, o_mask, I)
#undef OBJECT_FIELD
ROUTINE(FObjectGetParent) {
  const CObject* o = GetObject(I(a[0]));
  SetReal(r, o ? double(o->o_parent) : -1.0);
}
ROUTINE(FObjectIsAncestor) {
  const CObject* o = GetObject(I(a[0]));
  Bool(r, o && o->IsDecendentOf(I(a[1])));
}

// Objects changed at run time.
ROUTINE(FObjectAdd) { SetReal(r, ObjectAdd()); }
ROUTINE(FObjectDelete) {
  const std::string msg = ObjectDelete(I(a[0]));
  if (!msg.empty()) {
    ReportFunctionError(msg);
    return;
  }
  // The chains of parents through it end: its ancestors no longer count the
  // instances of its descendants.
  if (CLiveRoom* room = CurrentRoom()) room->RebuildIndexes();
}
ROUTINE(FObjectSetParent) {
  const std::string msg = ObjectSetParent(I(a[0]), I(a[1]));
  if (!msg.empty()) {
    ReportFunctionError(msg);
    return;
  }
  // The room's lists of instances by object take in descendants: an
  // object's instances now count (or no longer count) for its ancestors.
  if (CLiveRoom* room = CurrentRoom()) room->RebuildIndexes();
}
ROUTINE(FObjectEventClear) { ObjectEventClear(I(a[0]), I(a[1]), I(a[2])); }
ROUTINE(FObjectEventAdd) {
  const int32_t obj = I(a[0]), type = I(a[1]), number = I(a[2]);
  CAction* act = ObjectEventAdd(obj, type, number, TextOf(a[3]));
  if (!act) return;
  RErrorContext& c = ErrorContext();
  const RErrorContext saved = c;
  c.object_index = obj;
  c.event_type = type;
  c.event_number = number;
  if (const CObject* o = GetObject(obj))
    if (const CEvent* e = o->GetEventDirect(type, number)) c.action_index = e->e_number - 1;
  CompileAction(*act);
  c = saved;
}

}  // namespace

void InstallObjectFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("object_name", FObjectName);
  install("object_exists", FObjectExists);
  install("object_get_name", FObjectName);
  install("object_get_sprite", FObjectGetSprite);
  install("object_get_solid", FObjectGetSolid);
  install("object_get_visible", FObjectGetVisible);
  install("object_get_depth", FObjectGetDepth);
  install("object_get_persistent", FObjectGetPersistent);
  install("object_get_mask", FObjectGetMask);
  install("object_get_parent", FObjectGetParent);
  install("object_is_ancestor", FObjectIsAncestor);
  install("object_set_sprite", FObjectSetSprite);
  install("object_set_solid", FObjectSetSolid);
  install("object_set_visible", FObjectSetVisible);
  install("object_set_depth", FObjectSetDepth);
  install("object_set_persistent", FObjectSetPersistent);
  install("object_set_mask", FObjectSetMask);
  install("object_add", FObjectAdd);
  install("object_delete", FObjectDelete);
  install("object_set_parent", FObjectSetParent);
  install("object_event_clear", FObjectEventClear);
  install("object_event_add", FObjectEventAdd);
}

void InstallInstanceFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("instance_create", FInstanceCreate);
  install("instance_copy", FInstanceCopy);
  install("instance_destroy", FInstanceDestroy);
  install("instance_change", FInstanceChange);
  install("instance_find", FInstanceFind);
  install("instance_exists", FInstanceExists);
  install("instance_number", FInstanceNumber);
  install("instance_nearest", FInstanceNearest);
  install("instance_furthest", FInstanceFurthest);
  install("instance_sprite", FInstanceSprite);
  install("sleep", FSleep);
  install("instance_deactivate_all", FDeactivateAll);
  install("instance_deactivate_object", FDeactivateObject);
  install("instance_deactivate_region", FDeactivateRegion);
  install("instance_activate_all", FActivateAll);
  install("instance_activate_object", FActivateObject);
  install("instance_activate_region", FActivateRegion);
  install("event_perform", FEventPerform);
  install("event_perform_object", FEventPerformObject);
  install("event_user", FEventUser);
  install("event_inherited", FEventInherited);
  install("room_goto", FRoomGoto);
  install("room_goto_previous", FRoomGotoPrevious);
  install("room_goto_next", FRoomGotoNext);
  install("room_restart", FRoomRestart);
  install("room_previous", FRoomPrevious);
  install("room_next", FRoomNext);
  install("room_exists", FRoomExists);
  install("room_get_name", FRoomName);
  install("game_end", FGameEnd);
  install("game_restart", FGameRestart);
  install("timeline_exists", FTimelineExists);
  install("timeline_get_name", FTimelineName);
  install("timeline_add", FTimelineAdd);
  install("timeline_delete", FTimelineDelete);
  install("timeline_clear", FTimelineClear);
  install("timeline_moment_clear", FTimelineMomentClear);
  install("timeline_moment_add", FTimelineMomentAdd);
}

}  // namespace zr
