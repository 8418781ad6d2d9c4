/*
 * Makes, copies, changes and destroys instances, searches and counts them, turns them on and off,
 * and binds the event, room, time line and object functions. Instances are added through the
 * current live room and receive their create event through Perform. Destroying an instance only
 * marks it; every search made through ForEachMatching skips marked instances. Activation flips
 * i_deactivated on each instance and then calls UpdateActive once on the room. The functions that
 * compile new code swap in an error context for the compile and restore it afterwards. Changes to
 * parents rebuild the room's indexes.
 */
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
#include "code/Routine.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"

namespace zr {

CInstance* CreateInstance(double x, double y, int32_t obj) {
  // The object is checked before the room, so a bad index is reported even when no room is
  // running.
  if (!ObjectExists(obj)) {
    ReportFunctionError("Creating instance for non-existing object: " + std::to_string(obj));
    return nullptr;
  }
  CLiveRoom* room = CurrentRoom();
  if (!room) return nullptr;
  CInstance* inst = room->AddInstance(x, y, obj);
  // The create event runs after the instance is in the room, so searches made from that event find
  // it.
  Perform(inst, inst, kEvCreate, 0);
  return inst;
}

void DestroyInstance(CInstance* inst) {
  // i_destroying stops re-entry: instance_destroy called from the instance's own destroy event
  // returns here. An already marked instance is also left alone.
  if (!inst || inst->i_marked || inst->i_destroying) return;
  inst->i_destroying = true;
  Perform(inst, inst, kEvDestroy, 0);
  inst->i_destroying = false;
  // The mark comes after the event, so while its destroy event runs the instance is still found by
  // searches.
  inst->Mark();
}

void ChangeInstance(CInstance* inst, int32_t obj, bool perform) {
  // The object is checked before the instance and the room, so the report happens even when there
  // is nothing to change.
  if (!ObjectExists(obj)) {
    ReportFunctionError("Asking to change into non-existing object: " + std::to_string(obj));
    return;
  }
  CLiveRoom* room = CurrentRoom();
  if (!inst || !room || inst->i_marked) return;
  if (perform) Perform(inst, inst, kEvDestroy, 0);
  // The replacement keeps the old id and is given every value of the old instance by Assign; only
  // afterwards is it switched to `obj`. The old instance's destroy event therefore ran under its
  // old object.
  auto* made = new CInstance(inst->i_id, inst->i_objectindex, inst->i_x, inst->i_y);
  made->Assign(*inst);
  made->SetObjectIndex(obj);
  room->AddMade(made);
  inst->Mark();
  if (perform) Perform(made, made, kEvCreate, 0);
}

CInstance* CopyInstance(CInstance* inst, bool perform) {
  CLiveRoom* room = CurrentRoom();
  if (!inst || !room) return nullptr;
  // AddInstance hands out a fresh id. Assign copies everything, including id and mark, so the
  // fresh id is put back and the mark cleared; a copy of a marked instance is therefore live.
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
  // The capped value is about 24.8 days. d is in the units of StepClock, with ms times 1000, so
  // 2.5 ms gives 2500. NaN and non-positive values already returned above.
  const int64_t d = int64_t(std::min(ms, 2147483647.0) * 1000.0);
  // Tiny waits can round to zero, e.g. 0.0004 ms gives 0.
  if (d <= 0) return;
  const int64_t begin = StepClock();
  const int64_t end = begin + d;
  // The close button (or Escape, when the button stands for it) pressed
  // before or during the wait ends it, so a long wait never keeps the game
  // from closing.
  const RInputState& input = InputState();
  // Escape is read as it was when the sleep began. With opt_closeasesc set, only an Escape that
  // goes down during the wait ends it, so a key already held does not.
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
    // With 2000 or more left, it sleeps the remainder minus 1000, capped at 10000. For example,
    // 5000 left gives a 4000 sleep, while 1500 left only yields. The last stretch thus polls
    // instead of oversleeping.
    if (left >= 2000) std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(left - 1000, 10000)));
    else std::this_thread::yield();
  }
}

int32_t CountMatching(int32_t obj, CInstance* self, CInstance* other) {
  int32_t n = 0;
  // Returning false keeps the walk going, so every match is counted.
  ForEachMatching(obj, self, other, [&](CInstance*) {
    ++n;
    return false;
  });
  return n;
}

namespace {

// A null instance gives kOwnerNoone.
void Id(RValue& r, const CInstance* i) { ReturnReal(r, i ? double(i->i_id) : double(kOwnerNoone)); }

ZR_ROUTINE(FInstanceCreate) {
  CInstance* i = CreateInstance(ArgReal(a[0]), ArgReal(a[1]), ArgInt(a[2]));
  ReturnReal(r, i ? double(i->i_id) : double(kOwnerNoone));
}
ZR_ROUTINE(FInstanceCopy) { Id(r, CopyInstance(self, ArgBool(a[0]))); }
ZR_ROUTINE(FInstanceDestroy) { DestroyInstance(self); }
ZR_ROUTINE(FInstanceChange) { ChangeInstance(self, ArgInt(a[0]), ArgBool(a[1])); }
ZR_ROUTINE(FInstanceFind) {
  const int32_t obj = ArgInt(a[0]), n = ArgInt(a[1]);
  CInstance* found = nullptr;
  int32_t k = 0;
  // An instance id can only be the 0th match. Any other n gives noone without a walk. A negative n
  // matches nothing and also gives noone.
  if (obj >= kFirstInstanceId && n != 0) {
    Id(r, nullptr);
    return;
  }
  // Self and other are null here, so -1 and -2 find nothing. n counts matches from 0.
  ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
    if (k++ == n) {
      found = i;
      return true;
    }
    return false;
  });
  Id(r, found);
}
ZR_ROUTINE(FInstanceExists) { ReturnBool(r, CountMatching(ArgInt(a[0]), self, other) > 0); }
ZR_ROUTINE(FInstanceNumber) { ReturnReal(r, CountMatching(ArgInt(a[0]), self, other)); }
ZR_ROUTINE(FInstanceNearest) {
  const double x = ArgReal(a[0]), y = ArgReal(a[1]);
  const int32_t obj = ArgInt(a[2]);
  CInstance* best = nullptr;
  // Squared distances are compared, so no root is taken. Since the start value is 1e10, an
  // instance more than 1e5 pixels away is never chosen. Ties keep the first found, and instance
  // ids give noone.
  double bd = 1e10;
  if (obj < kFirstInstanceId)
    ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
      const double d = (i->i_x - x) * (i->i_x - x) + (i->i_y - y) * (i->i_y - y);
      if (d < bd) bd = d, best = i;
      return false;
    });
  Id(r, best);
}
ZR_ROUTINE(FInstanceFurthest) {
  const double x = ArgReal(a[0]), y = ArgReal(a[1]);
  const int32_t obj = ArgInt(a[2]);
  CInstance* best = nullptr;
  // Starting at -1 lets an instance at distance 0 be chosen when it is the only match.
  double bd = -1;
  if (obj < kFirstInstanceId)
    ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
      const double d = (i->i_x - x) * (i->i_x - x) + (i->i_y - y) * (i->i_y - y);
      if (d > bd) bd = d, best = i;
      return false;
    });
  Id(r, best);
}

ZR_ROUTINE(FInstanceSprite) {
  const int32_t spr = ArgInt(a[0]);
  RSpriteInfo info;
  // The sprite is checked before self, so a bad sprite is reported even without a calling
  // instance.
  if (!QuerySprite(spr, info)) {
    ReportFunctionError("Setting instance to non-existing sprite: " + std::to_string(spr));
    return;
  }
  if (self) self->SetSpriteIndex(spr);
}
ZR_ROUTINE(FSleep) { SleepMilliseconds(ArgReal(a[0])); }

// Deactivation and activation.
void SetActive(CInstance* i, bool active) { i->i_deactivated = !active; }

ZR_ROUTINE(FInstanceDeactivateAll) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const bool notme = ArgBool(a[0]);
  // SetActive only sets the flag, so the list being walked is unchanged until UpdateActive runs
  // after the loop.
  for (CInstance* i : room->r_instance)
    if (!(notme && i == self)) SetActive(i, false);
  room->UpdateActive();
}
ZR_ROUTINE(FInstanceActivateAll) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  // Only the deactivated list is walked; UpdateActive afterwards moves the instances back.
  for (CInstance* i : room->r_instance_deact) SetActive(i, true);
  room->UpdateActive();
}
ZR_ROUTINE(FInstanceDeactivateObject) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const int32_t obj = ArgInt(a[0]);
  if (obj == -1 || obj == -2) {
    // Self and other are taken as given here, without the marked check that ForEachMatching makes.
    if (CInstance* i = obj == -1 ? self : other) SetActive(i, false);
  } else {
    ForEachMatching(obj, self, other, [&](CInstance* i) {
      SetActive(i, false);
      return false;
    });
  }
  room->UpdateActive();
}
ZR_ROUTINE(FInstanceActivateObject) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const int32_t obj = ArgInt(a[0]);
  // ForEachMatching skips deactivated instances, so the deactivated list is matched by hand: -3
  // all, -1 self, -2 other, an instance id, or an object with its descendants. Any other negative
  // value matches nothing.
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
  // An instance without a box is tested as a point. A box counts when it overlaps the region,
  // edges included: with l=0 and w=10, a box whose left is 10 is inside.
  if (!i->HasBox()) return i->i_x >= l && i->i_x <= r && i->i_y >= t && i->i_y <= b;
  const RBox& x = i->i_bbox;
  return !(x.right < l || x.left > r || x.bottom < t || x.top > b);
}
ZR_ROUTINE(FInstanceDeactivateRegion) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const bool inside = ArgBool(a[4]), notme = ArgBool(a[5]);
  for (CInstance* i : room->r_instance) {
    if (notme && i == self) continue;
    // With `inside` true, instances touching the region are deactivated; with it false, those
    // wholly outside are.
    if (InRegion(i, ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3])) == inside) SetActive(i, false);
  }
  room->UpdateActive();
}
ZR_ROUTINE(FInstanceActivateRegion) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const bool inside = ArgBool(a[4]);
  for (CInstance* i : room->r_instance_deact)
    if (InRegion(i, ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3])) == inside) SetActive(i, true);
  room->UpdateActive();
}

// Events.
ZR_ROUTINE(FEventPerform) { Perform(self, other, ArgInt(a[0]), ArgInt(a[1])); }
ZR_ROUTINE(FEventPerformObject) { PerformObject(self, other, ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2])); }
// event_user(n) performs other event kOtherUser0 + n.
ZR_ROUTINE(FEventUser) { Perform(self, other, kEvOther, kOtherUser0 + ArgInt(a[0])); }
ZR_ROUTINE(FEventInherited) {
  const RErrorContext c = ErrorContext();
  // The running event comes from the error context. A time line moment has no parent, so nothing
  // is run for it.
  if (c.event_type == kTimeLineEventType) return;
  const CObject* o = GetObject(c.object_index);
  // Runs the parent's handler for the same event type and number, only when the parent object
  // exists.
  if (o && ObjectExists(o->o_parent)) PerformObject(self, other, o->o_parent, c.event_type, c.event_number);
}

// Rooms and the game.
ZR_ROUTINE(FRoomGoto) { RequestRoom(ArgInt(a[0]), TransitionKind()); }
ZR_ROUTINE(FRoomGotoPrevious) { RequestPreviousRoom(TransitionKind()); }
ZR_ROUTINE(FRoomGotoNext) { RequestNextRoom(TransitionKind()); }
ZR_ROUTINE(FRoomRestart) { RequestRoom(CurrentRoomIndex(), TransitionKind()); }
ZR_ROUTINE(FRoomPrevious) { ReturnReal(r, RoomPrevious(ArgInt(a[0]))); }
ZR_ROUTINE(FRoomNext) { ReturnReal(r, RoomNext(ArgInt(a[0]))); }
ZR_ROUTINE(FRoomExists) { ReturnBool(r, RoomExists(ArgInt(a[0]))); }
ZR_ROUTINE(FRoomGetName) { ReturnText(r, RoomName(ArgInt(a[0]))); }
// The request is read elsewhere; WaitFor in the input functions also ends on it.
ZR_ROUTINE(FGameEnd) { RoomRequest = kRequestEnd; }
ZR_ROUTINE(FGameRestart) { RoomRequest = kRequestRestart; }

// Time lines.
ZR_ROUTINE(FTimelineExists) { ReturnBool(r, TimeLineExists(ArgInt(a[0]))); }
ZR_ROUTINE(FTimelineGetName) { ReturnText(r, TimeLineName(ArgInt(a[0]))); }
ZR_ROUTINE(FTimelineAdd) { ReturnReal(r, TimeLineAdd()); }
ZR_ROUTINE(FTimelineDelete) {
  const std::string msg = TimeLineDelete(ArgInt(a[0]));
  // TimeLineDelete gives an empty message on success.
  if (!msg.empty()) ReportFunctionError(msg);
}
ZR_ROUTINE(FTimelineClear) {
  CTimeLine* tl = GetTimeLine(ArgInt(a[0]));
  if (!tl) return;
  // Moments may be running: they are freed once the step is over.
  auto held = std::make_shared<std::vector<std::unique_ptr<CEvent>>>(std::move(tl->s_event));
  Retire(held);
  // Cleared explicitly, because a moved-from vector is valid but unspecified. All three fields
  // then describe an empty time line.
  tl->s_event.clear();
  tl->s_step.clear();
  tl->s_count = 0;
}
ZR_ROUTINE(FTimelineMomentClear) {
  CTimeLine* tl = GetTimeLine(ArgInt(a[0]));
  if (!tl) return;
  const int32_t m = tl->Find(ArgInt(a[1]));
  // Find gives the moment's position, negative when there is none.
  if (m < 0) return;
  Retire(std::shared_ptr<CEvent>(std::move(tl->s_event[size_t(m)])));
  // Both vectors are erased at the same position, keeping them in step, and s_count follows the
  // new size.
  tl->s_event.erase(tl->s_event.begin() + m);
  tl->s_step.erase(tl->s_step.begin() + m);
  tl->s_count = int32_t(tl->s_event.size());
}
ZR_ROUTINE(FTimelineMomentAdd) {
  CTimeLine* tl = GetTimeLine(ArgInt(a[0]));
  if (!tl) return;
  CEvent* e = tl->AddMoment(ArgInt(a[1]));
  if (!e) return;
  CAction& act = e->AddCodeAction(ArgText(a[2]));
  RErrorContext& c = ErrorContext();
  const RErrorContext saved = c;
  c.object_index = ArgInt(a[0]);
  c.event_type = kTimeLineEventType;
  c.event_number = ArgInt(a[1]);
  // The compile reports errors as coming from this time line, moment and new action. The caller's
  // context is restored afterwards, even after a failed compile.
  c.action_index = e->e_number - 1;
  CompileAction(act);
  c = saved;
}

// The fields of objects. A getter of an object that does not exist gives -1
// (its name "<undefined>"); a setter of one does nothing.
bool Flag(const RValue& v) { return ArgInt(v) >= 1; }
ZR_ROUTINE(FObjectExists) { ReturnBool(r, ObjectExists(ArgInt(a[0]))); }
ZR_ROUTINE(FObjectName) { ReturnText(r, ObjectName(ArgInt(a[0]))); }
#define OBJECT_FIELD(get, set, field, conv)                          \
  ZR_ROUTINE(get) {                                                  \
    const CObject* o = GetObject(ArgInt(a[0]));                      \
    ReturnReal(r, o ? double(o->field) : -1.0);                      \
  }                                                                  \
  ZR_ROUTINE(set) {                                                  \
    if (CObject* o = GetObject(ArgInt(a[0]))) o->field = conv(a[1]); \
  }
OBJECT_FIELD(FObjectGetSprite, FObjectSetSprite, o_spriteindex, ArgInt)
OBJECT_FIELD(FObjectGetSolid, FObjectSetSolid, o_solid, Flag)
OBJECT_FIELD(FObjectGetVisible, FObjectSetVisible, o_visible, Flag)
OBJECT_FIELD(FObjectGetDepth, FObjectSetDepth, o_depth, ArgInt)
OBJECT_FIELD(FObjectGetPersistent, FObjectSetPersistent, o_persistent, Flag)
OBJECT_FIELD(FObjectGetMask, FObjectSetMask, o_mask, ArgInt)
#undef OBJECT_FIELD
ZR_ROUTINE(FObjectGetParent) {
  const CObject* o = GetObject(ArgInt(a[0]));
  ReturnReal(r, o ? double(o->o_parent) : -1.0);
}
ZR_ROUTINE(FObjectIsAncestor) {
  const CObject* o = GetObject(ArgInt(a[0]));
  ReturnBool(r, o && o->IsDecendentOf(ArgInt(a[1])));
}

// Objects changed at run time.
ZR_ROUTINE(FObjectAdd) { ReturnReal(r, ObjectAdd()); }
ZR_ROUTINE(FObjectDelete) {
  const std::string msg = ObjectDelete(ArgInt(a[0]));
  if (!msg.empty()) {
    ReportFunctionError(msg);
    return;
  }
  // The chains of parents through it end: its ancestors no longer count the
  // instances of its descendants.
  if (CLiveRoom* room = CurrentRoom()) room->RebuildIndexes();
}
ZR_ROUTINE(FObjectSetParent) {
  const std::string msg = ObjectSetParent(ArgInt(a[0]), ArgInt(a[1]));
  if (!msg.empty()) {
    ReportFunctionError(msg);
    return;
  }
  // The room's lists of instances by object take in descendants: an
  // object's instances now count (or no longer count) for its ancestors.
  if (CLiveRoom* room = CurrentRoom()) room->RebuildIndexes();
}
ZR_ROUTINE(FObjectEventClear) { ObjectEventClear(ArgInt(a[0]), ArgInt(a[1]), ArgInt(a[2])); }
ZR_ROUTINE(FObjectEventAdd) {
  const int32_t obj = ArgInt(a[0]), type = ArgInt(a[1]), number = ArgInt(a[2]);
  CAction* act = ObjectEventAdd(obj, type, number, ArgText(a[3]));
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

// object_name and object_get_name are bound to the same routine.
const RoutineEntry kObjectRoutines[] = {
    {"object_name", FObjectName},
    {"object_exists", FObjectExists},
    {"object_get_name", FObjectName},
    {"object_get_sprite", FObjectGetSprite},
    {"object_get_solid", FObjectGetSolid},
    {"object_get_visible", FObjectGetVisible},
    {"object_get_depth", FObjectGetDepth},
    {"object_get_persistent", FObjectGetPersistent},
    {"object_get_mask", FObjectGetMask},
    {"object_get_parent", FObjectGetParent},
    {"object_is_ancestor", FObjectIsAncestor},
    {"object_set_sprite", FObjectSetSprite},
    {"object_set_solid", FObjectSetSolid},
    {"object_set_visible", FObjectSetVisible},
    {"object_set_depth", FObjectSetDepth},
    {"object_set_persistent", FObjectSetPersistent},
    {"object_set_mask", FObjectSetMask},
    {"object_add", FObjectAdd},
    {"object_delete", FObjectDelete},
    {"object_set_parent", FObjectSetParent},
    {"object_event_clear", FObjectEventClear},
    {"object_event_add", FObjectEventAdd},
};

void InstallObjectFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kObjectRoutines) install(e.name, e.routine);
}

// The names scripts call, each with its routine, including the room, event and time line
// functions.
const RoutineEntry kInstanceRoutines[] = {
    {"instance_create", FInstanceCreate},
    {"instance_copy", FInstanceCopy},
    {"instance_destroy", FInstanceDestroy},
    {"instance_change", FInstanceChange},
    {"instance_find", FInstanceFind},
    {"instance_exists", FInstanceExists},
    {"instance_number", FInstanceNumber},
    {"instance_nearest", FInstanceNearest},
    {"instance_furthest", FInstanceFurthest},
    {"instance_sprite", FInstanceSprite},
    {"sleep", FSleep},
    {"instance_deactivate_all", FInstanceDeactivateAll},
    {"instance_deactivate_object", FInstanceDeactivateObject},
    {"instance_deactivate_region", FInstanceDeactivateRegion},
    {"instance_activate_all", FInstanceActivateAll},
    {"instance_activate_object", FInstanceActivateObject},
    {"instance_activate_region", FInstanceActivateRegion},
    {"event_perform", FEventPerform},
    {"event_perform_object", FEventPerformObject},
    {"event_user", FEventUser},
    {"event_inherited", FEventInherited},
    {"room_goto", FRoomGoto},
    {"room_goto_previous", FRoomGotoPrevious},
    {"room_goto_next", FRoomGotoNext},
    {"room_restart", FRoomRestart},
    {"room_previous", FRoomPrevious},
    {"room_next", FRoomNext},
    {"room_exists", FRoomExists},
    {"room_get_name", FRoomGetName},
    {"game_end", FGameEnd},
    {"game_restart", FGameRestart},
    {"timeline_exists", FTimelineExists},
    {"timeline_get_name", FTimelineGetName},
    {"timeline_add", FTimelineAdd},
    {"timeline_delete", FTimelineDelete},
    {"timeline_clear", FTimelineClear},
    {"timeline_moment_clear", FTimelineMomentClear},
    {"timeline_moment_add", FTimelineMomentAdd},
};

void InstallInstanceFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kInstanceRoutines) install(e.name, e.routine);
}

}  // namespace zr
