/*
 * Reaches instance variables through the installed CInstanceWorld: user indices go to the
 * instance's own variable list and lower indices to the builtin variable table. Owners are
 * resolved either by id, through a lookup that caches the room positions of the last two hits, or
 * by walking all room instances or one object's instances while skipping destroyed ones.
 * SetInstanceWorld must run before any lookup succeeds, and it clears the position cache.
 */
#include "Variable_Instance.h"

#include "Builtin_Variables.h"
#include "Variable_Class.h"

namespace zr {

CInstanceWorld* g_instance_world = nullptr;

namespace {
// A reference to g_instance_world, so the inline InstanceWorld() in the header sees the pointer
// installed here.
CInstanceWorld*& g_world = g_instance_world;
// Room positions of the last two instances found by id.
int32_t g_last_pos = -1;
int32_t g_prev_pos = -1;
}  // namespace

void SetInstanceWorld(CInstanceWorld* world) {
  g_world = world;
  // Cached positions belong to the previous world's room and could point at unrelated instances.
  g_last_pos = g_prev_pos = -1;
}


bool InstanceGet(CInstance* inst, int32_t ind, int32_t element, RValue& out) {
  if (!inst) return false;
  if (ind > kMaxBuiltinIndex) {
    CVariableList* vars = g_world ? g_world->Variables(inst) : nullptr;
    return vars && vars->GetVar(ind, element, out);
  }
  const RBuiltinVariable* b = BuiltinVariables().At(ind);
  return b && b->get && b->get(inst, element, out);
}

bool InstanceSet(CInstance* inst, int32_t ind, int32_t element, const RValue& value) {
  if (!inst) return false;
  if (ind > kMaxBuiltinIndex) {
    CVariableList* vars = g_world ? g_world->Variables(inst) : nullptr;
    if (!vars) return false;
    // The list's answer is not consulted, so a user-variable write succeeds whenever the store
    // exists.
    vars->SetVar(ind, element, value);
    return true;
  }
  const RBuiltinVariable* b = BuiltinVariables().At(ind);
  return b && b->set && b->set(inst, element, value);
}

CInstance* FindInstanceById(int32_t id) {
  if (!g_world) return nullptr;
  CInstanceWorld& w = *g_world;
  const int32_t n = w.RoomCount();
  auto holds = [&](int32_t pos) -> CInstance* {
    if (pos < 0 || pos >= n) return nullptr;
    CInstance* inst = w.RoomAt(pos);
    return inst && w.Id(inst) == id ? inst : nullptr;
  };
  CInstance* found = holds(g_last_pos);
  if (!found) {
    // A hit on the older position is swapped to the front so the next search tries it first.
    if ((found = holds(g_prev_pos))) {
      std::swap(g_last_pos, g_prev_pos);
    } else {
      // Scans from the room's end; a hit here becomes the last position and pushes the old one to
      // second.
      for (int32_t pos = n - 1; pos >= 0 && !found; --pos) {
        if ((found = holds(pos))) {
          g_prev_pos = g_last_pos;
          g_last_pos = pos;
        }
      }
    }
  }
  // A destroyed instance is still cached, but callers get nullptr for it.
  return found && !w.IsDestroyed(found) ? found : nullptr;
}

namespace {
// Calls fn(instance) for every living instance that `owner` (all or an
// object) names, looking each position up when its turn comes; stops early
// when fn returns true. False when the owner is neither.
template <class Fn>
bool ForEachOfOwner(int32_t owner, Fn&& fn) {
  if (!g_world) return true;
  CInstanceWorld& w = *g_world;
  if (owner == kOwnerAll) {
    const int32_t n = w.RoomCount();
    for (int32_t i = 0; i < n; ++i) {
      CInstance* inst = w.RoomAt(i);
      if (inst && !w.IsDestroyed(inst) && fn(inst)) break;
    }
    return true;
  }
  if (owner >= 0 && owner < kFirstInstanceId) {
    const int32_t n = w.ObjectCount(owner);
    for (int32_t i = 0; i < n; ++i) {
      CInstance* inst = w.ObjectAt(owner, i);
      if (inst && !w.IsDestroyed(inst) && fn(inst)) break;
    }
    return true;
  }
  return false;
}
}  // namespace

bool GetByOwner(int32_t owner, int32_t ind, int32_t element, RValue& out) {
  if (owner >= kFirstInstanceId) {
    CInstance* inst = FindInstanceById(owner);
    return inst && InstanceGet(inst, ind, element, out);
  }
  CInstance* first = nullptr;
  // Returning true from the callback stops the walk after the first living instance.
  if (!ForEachOfOwner(owner, [&](CInstance* inst) { first = inst; return true; })) return false;
  return first && InstanceGet(first, ind, element, out);
}

bool SetByOwner(int32_t owner, int32_t ind, int32_t element, const RValue& value) {
  if (owner >= kFirstInstanceId) {
    CInstance* inst = FindInstanceById(owner);
    // An id with no living instance counts as success, with nothing written.
    return !inst || InstanceSet(inst, ind, element, value);
  }
  bool ok = true;
  if (!ForEachOfOwner(owner, [&](CInstance* inst) { ok = InstanceSet(inst, ind, element, value); return false; }))
    return false;
  return ok;
}

}  // namespace zr
