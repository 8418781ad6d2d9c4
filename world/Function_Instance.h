// Instances made, copied, changed, destroyed, found, counted, deactivated
// and activated; the event, room and time line functions of game code.
#pragma once

#include <cstdint>
#include <string_view>

#include "Instance_Class.h"
#include "code/Code_Function.h"

namespace zr {

// A new instance in the current room with its create event; null (after the
// report) when the object does not exist or no room is running.
CInstance* CreateInstance(double x, double y, int32_t obj);
// The destroy event, then the mark; a second destroy of the same instance
// (from its own destroy event) does nothing.
void DestroyInstance(CInstance* inst);
// Turns the instance into one of object `obj` (the id is kept).
void ChangeInstance(CInstance* inst, int32_t obj, bool perform);
CInstance* CopyInstance(CInstance* inst, bool perform);

// Calls fn(instance) for each living active instance that `obj` names (all,
// an object with its descendants, an id; -1 self and -2 other when `self`
// is given); stops when fn returns true.
template <class Fn>
void ForEachMatching(int32_t obj, CInstance* self, CInstance* other, Fn&& fn);

// The number of matching instances (instance_number).
int32_t CountMatching(int32_t obj, CInstance* self, CInstance* other);

void InstallInstanceFunctions(void (*install)(std::string_view name, TRoutine routine));
// The object functions: existence, names, the fields new instances take,
// parents, objects and events added and removed at run time.
void InstallObjectFunctions(void (*install)(std::string_view name, TRoutine routine));

// Waits `ms` milliseconds with the window's messages handled all the while
// (sleep and the sleep action). The wait ends early, or does not begin, when
// the close button has been pressed.
void SleepMilliseconds(double ms);

}  // namespace zr

#include "Room_Run.h"
#include "code/Variable_Instance.h"

namespace zr {

template <class Fn>
void ForEachMatching(int32_t obj, CInstance* self, CInstance* other, Fn&& fn) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  if (obj == -1 || obj == -2) {
    CInstance* i = obj == -1 ? self : other;
    if (i && !i->i_marked && !i->i_deactivated) fn(i);
    return;
  }
  if (obj >= 100000) {
    if (CInstance* i = FindInstanceById(obj)) fn(i);
    return;
  }
  const std::vector<CInstance*>* list = nullptr;
  if (obj == -3) list = &room->r_instance;
  else list = room->ObjectListRecursive(obj);
  if (!list) return;
  const size_t n = list->size();
  for (size_t k = 0; k < n; ++k) {
    list = obj == -3 ? &room->r_instance : room->ObjectListRecursive(obj);
    if (!list || k >= list->size()) break;
    CInstance* i = (*list)[k];
    if (!i->i_marked && fn(i)) return;
  }
}

}  // namespace zr
