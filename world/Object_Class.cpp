/*
 * Keeps the object table and the events of each object, with inheritance along o_parent. Each
 * object holds, per event type, a list of events sorted by number. RebuildEventTables turns those
 * lists into per-object resolved tables, and FindObjectEvent reads only those tables.
 * GetEventRecursive and HasEventRecursive walk the parent chain on every call instead. WalkChain
 * bounds every chain walk by the table size. LoadObjects fills the shared static table and checks
 * the parent chains, and each run-time change rebuilds the resolved tables afterwards.
 */
#include "Object_Class.h"

#include <algorithm>

#include "Event_Main.h"
#include "World_Retire.h"
#include "runner/GameFile.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"

namespace zr {

int32_t EventNumberLimit(int32_t type) {
  // Collision and trigger events are numbered by object or trigger index, so their limit is
  // kMaxObjectIndex, and every other type gets kMaxPlainEventNumber. A bad type gives 0, so
  // CreateEvent refuses every number for it.
  if (type < 0 || type >= kEventTypeCount) return 0;
  return type == kEvCollision || type == kEvTrigger ? kMaxObjectIndex : kMaxPlainEventNumber;
}

CObject::CObject() = default;
CObject::~CObject() = default;

void CObject::Clear() {
  o_spriteindex = -1;
  o_solid = false;
  o_visible = true;
  o_depth = 0;
  o_persistent = false;
  o_parent = -1;
  o_mask = -1;
  // Freeing these events leaves other objects' o_resolved entries pointing at them until
  // RebuildEventTables runs again.
  for (auto& list : o_events) list.clear();
  for (auto& list : o_resolved) list.clear();
}

namespace {
// Binary search on the number field, used for both REventSlot and RResolvedEvent lists; the list
// must already be ascending by number.
template <class List>
auto LowerBound(List& list, int32_t number) {
  return std::lower_bound(list.begin(), list.end(), number,
                          [](const auto& slot, int32_t n) { return slot.number < n; });
}
}  // namespace

CEvent* CObject::CreateEvent(int32_t type, int32_t number) {
  if (number < 0 || number >= EventNumberLimit(type)) return nullptr;
  auto& list = o_events[size_t(type)];
  auto it = LowerBound(list, number);
  // A number already present returns its existing event. Otherwise the new slot goes in at the
  // lower bound, keeping the order: with numbers {3, 7}, creating 5 inserts before 7, giving {3,
  // 5, 7}.
  if (it == list.end() || it->number != number) it = list.insert(it, REventSlot{number, std::make_unique<CEvent>()});
  return it->event.get();
}

bool CObject::LoadFromStream(CStream& s, const RObjectLoad& load) {
  // Clearing first, and again on every failure, means a failed load leaves a default object with
  // no events, never a half-read one.
  Clear();
  try {
    fields::StreamReader fields(s);
    Fields(fields);
    const int32_t last = s.ReadInteger();
    // A negative count reads no event lists at all and still succeeds.
    if (last >= kEventTypeCount) {
      Clear();
      return false;
    }
    for (int32_t type = 0; type <= last; ++type) {
      int32_t limit = EventNumberLimit(type);
      // The object count and trigger count passed in tighten the limit. With a chunk of 10
      // objects, a collision number of 10 or more makes the record fail.
      if (type == kEvCollision) limit = std::min(limit, load.object_count);
      if (type == kEvTrigger) limit = std::min(limit, load.trigger_count);
      for (;;) {
        const int32_t number = s.ReadInteger();
        if (number == -1) break;
        // Any other negative number, or one past what the type can name,
        // is damage: the record fails instead of growing a list without end.
        CEvent* e = number < limit ? CreateEvent(type, number) : nullptr;
        if (!e || !e->LoadFromStream(s, load.actions)) {
          Clear();
          return false;
        }
      }
    }
    return true;
  } catch (const StreamError&) {
    Clear();
    return false;
  }
}

void CObject::SaveToStream(CStream& s) const {
  fields::WriteFields(s, *this);
  // Every type's list is written, even an empty one, each ending in -1, so LoadFromStream reads
  // types 0..kEventTypeCount-1. Events with no actions are written as well.
  s.WriteInteger(kEventTypeCount - 1);
  for (const auto& list : o_events) {
    for (const auto& slot : list) {
      s.WriteInteger(slot.number);
      slot.event->SaveToStream(s);
    }
    s.WriteInteger(-1);
  }
}

CEvent* CObject::GetEventDirect(int32_t type, int32_t number) const {
  if (type < 0 || type >= kEventTypeCount) return nullptr;
  const auto& list = o_events[size_t(type)];
  auto it = LowerBound(list, number);
  if (it == list.end() || it->number != number) return nullptr;
  // An entry whose e_number is 0 counts as absent, the same as a number with no entry.
  return it->event->e_number > 0 ? it->event.get() : nullptr;
}

bool CObject::HasEventDirect(int32_t type) const {
  if (type < 0 || type >= kEventTypeCount) return false;
  for (const auto& slot : o_events[size_t(type)])
    if (slot.event->e_number > 0) return true;
  return false;
}

namespace {

// Calls f(object, index) for `first` (index `first_index`, possibly -1 for an
// object outside the table) and then each valid ancestor, until f returns
// true. The walk is bounded by the table size, so even a chain made to loop
// by hand ends.
template <class F>
bool WalkChain(const CObject* first, int32_t first_index, F f) {
  const CObject* o = first;
  int32_t index = first_index;
  // At most ObjectCount()+1 objects are visited. A chain ends at the first index GetObject does
  // not give an object for, such as o_parent -1.
  for (int32_t steps = 0; o && steps <= ObjectCount(); ++steps) {
    if (f(*o, index)) return true;
    index = o->o_parent;
    o = GetObject(index);
  }
  return false;
}

}  // namespace

CEvent* CObject::GetEventRecursive(int32_t type, int32_t number) const {
  CEvent* found = nullptr;
  // Looks for number n on this object, then on each of its ancestors, nearest first; found keeps
  // the first hit.
  auto look = [&](int32_t n) {
    return WalkChain(this, -1,
                     [&](const CObject& o, int32_t) { return (found = o.GetEventDirect(type, n)) != nullptr; });
  };
  if (look(number)) return found;
  // Example: this object has no event for object 5, and 5's parent is 2. The walk then tries
  // number 2 along this object's chain, then 2's parent, and so on.
  if (type == kEvCollision && ObjectExists(number)) {
    const CObject* other = GetObject(number);
    bool first = true;
    WalkChain(other, number, [&](const CObject&, int32_t a) {
      if (first) {  // the other object itself was looked for above
        first = false;
        return false;
      }
      return look(a);
    });
  }
  return found;
}

bool CObject::HasEventRecursive(int32_t type) const {
  return WalkChain(this, -1, [&](const CObject& o, int32_t) { return o.HasEventDirect(type); });
}

bool CObject::IsDecendentOf(int32_t objind) const {
  // The first call of the walk is this object itself, so it is skipped and only real ancestors are
  // compared with objind.
  bool first = true;
  return WalkChain(this, -1, [&](const CObject&, int32_t index) {
    if (first) {
      first = false;
      return false;
    }
    return index == objind;
  });
}

// ---- The object table ---------------------------------------------------------

namespace {

ResourceTable<CObject>& Objects() {
  static ResourceTable<CObject> t("objects", ResetStage::Resources);
  return t;
}
const ResourceTable<CObject>& kObjectsTable = Objects();  // made, and so registered, at start-up


}  // namespace

int32_t ObjectCount() { return Objects().Count(); }
bool ObjectExists(int32_t index) { return Objects().Exists(index); }
CObject* GetObject(int32_t index) { return Objects().Get(index); }
int32_t FindObject(std::string_view name) { return Objects().Find(name); }
std::string ObjectName(int32_t index) { return Objects().Name(index); }
void ClearObjects() { Objects().Clear(); }

int32_t AddObject(std::string name, std::unique_ptr<CObject> object) {
  return Objects().Add(std::move(name), std::move(object));
}

bool ParentChainsAreSound() {
  // 0 not yet seen, 1 on the chain being walked, 2 known to end.
  const int32_t n = ObjectCount();
  std::vector<uint8_t> state(size_t(n), 0);
  std::vector<int32_t> path;
  for (int32_t start = 0; start < n; ++start) {
    path.clear();
    int32_t i = start;
    while (ObjectExists(i) && state[size_t(i)] == 0) {
      state[size_t(i)] = 1;
      path.push_back(i);
      i = GetObject(i)->o_parent;
    }
    // Reaching an object still marked 1 means the walk returned to its own chain. For 0→1→0: 0 and
    // 1 are marked 1, then i=0 is found at 1, so the check fails.
    if (ObjectExists(i) && state[size_t(i)] == 1) return false;
    // Chains that end are marked 2, so later walks stop as soon as they reach them.
    for (int32_t p : path) state[size_t(p)] = 2;
  }
  return true;
}

bool LoadObjects(const std::vector<RawResource>& chunk, const RActionLoad& load, int32_t trigger_count) {
  RObjectLoad ol;
  ol.actions = load;
  // Collision numbers in the records may name only objects of this chunk, capped at
  // kMaxObjectIndex.
  ol.object_count = int32_t(std::min<size_t>(chunk.size(), size_t(kMaxObjectIndex)));
  ol.trigger_count = trigger_count;
  if (!Objects().Load(chunk, kObjects, [&ol](CStream& s, CObject& o) { return o.LoadFromStream(s, ol); })) return false;
  // Parents are checked only after every record is in, since a parent may have a higher index. The
  // tables are rebuilt only for sound chains.
  if (!ParentChainsAreSound()) return false;
  RebuildEventTables();
  return true;
}

RawResource MakeObjectResource(std::string name, const CObject& object) {
  CStream s;
  object.SaveToStream(s);
  return RawResource::Make(kObjects, std::move(name), s.Buffer());
}

void RebuildEventTables() {
  for (int32_t i = 0; i < ObjectCount(); ++i) {
    CObject* o = GetObject(i);
    if (!o) continue;
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
      auto& table = o->o_resolved[size_t(type)];
      table.clear();
      // Walk the chain once, nearest object first: an event is taken for a
      // number that has none yet.
      WalkChain(o, i, [&](const CObject& a, int32_t index) {
        // Entries before had are sorted and come from nearer objects. A number found there is
        // already answered, so a farther ancestor's event for it is skipped.
        const ptrdiff_t had = ptrdiff_t(table.size());
        for (const auto& slot : a.o_events[size_t(type)]) {
          if (slot.event->e_number == 0) continue;
          // The search covers only the merged part. Numbers appended in this pass come from one
          // sorted list with unique numbers, so they cannot clash with each other.
          auto it = std::lower_bound(table.begin(), table.begin() + had, slot.number,
                                     [](const RResolvedEvent& r, int32_t n) { return r.number < n; });
          if (it == table.begin() + had || it->number != slot.number)
            table.push_back({slot.number, slot.event.get(), index});
        }
        // The appended run is ascending, because the ancestor's list is. Example: own {3, 7} and
        // parent {5, 7} give {3, 7} + {5}, merged into {3, 5, 7}, with 5 owned by the parent.
        std::inplace_merge(table.begin(), table.begin() + had, table.end(),
                           [](const RResolvedEvent& x, const RResolvedEvent& y) { return x.number < y.number; });
        return false;
      });
    }
  }
  // Runs after every object's table is rebuilt.
  BuildEventLists();
}

CEvent* FindObjectEvent(int32_t object, int32_t type, int32_t number, int32_t* owner) {
  const CObject* o = GetObject(object);
  // owner is -1 whenever no event is found.
  if (owner) *owner = -1;
  if (!o || type < 0 || type >= kEventTypeCount) return nullptr;
  const auto& table = o->o_resolved[size_t(type)];
  auto at = [&](int32_t n) -> CEvent* {
    auto it = LowerBound(table, n);
    if (it == table.end() || it->number != n) return nullptr;
    if (owner) *owner = it->owner;
    return it->event;
  };
  if (CEvent* e = at(number)) return e;
  // An empty table has no collision events, so the ancestor walk is skipped.
  if (type != kEvCollision || table.empty()) return nullptr;
  // A collision event with an ancestor of the other object applies as well.
  CEvent* found = nullptr;
  bool first = true;
  // Each try is one binary search in this object's resolved table, which already holds the
  // inherited events. The first call is the other object itself, already tried above, so it is
  // skipped.
  WalkChain(GetObject(number), number, [&](const CObject&, int32_t a) {
    if (first) {
      first = false;
      return false;
    }
    return (found = at(a)) != nullptr;
  });
  return found;
}

// ---- Changes at run time ----------------------------------------------------------

int32_t ObjectAdd() {
  return Objects().AddNamed("__newobject", std::make_unique<CObject>());
}

std::string ObjectDelete(int32_t index) {
  if (!ObjectExists(index)) return "Trying to delete non-existing object.";
  // The object leaves the table and goes to Retire. The rebuild then removes descendants' resolved
  // entries that point into its events.
  Retire(std::shared_ptr<CObject>(Objects().Take(index)));
  RebuildEventTables();
  return {};
}

std::string ObjectSetParent(int32_t index, int32_t parent) {
  CObject* o = GetObject(index);
  if (!o) return {};
  if (parent < 0) {
    o->o_parent = -1;
  } else {
    if (!ObjectExists(parent)) return "Setting a non-existing parent.";
    // Example: 1's parent is 2. Setting 2's parent to 1 is refused, because 1 has 2 as an
    // ancestor.
    if (parent == index || GetObject(parent)->IsDecendentOf(index)) return "Creating a cycle in the parent relation.";
    o->o_parent = parent;
  }
  RebuildEventTables();
  return {};
}

void ObjectEventClear(int32_t index, int32_t type, int32_t number) {
  CObject* o = GetObject(index);
  if (!o) return;
  if (CEvent* e = o->GetEventDirect(type, number)) {
    // The event may be running: its actions are freed once the step is over.
    auto held = std::make_shared<std::vector<std::unique_ptr<CAction>>>(std::move(e->e_actions));
    Retire(held);
    // The event slot stays in the list. With e_number cleared, it drops out of the resolved tables
    // in the rebuild below.
    e->Clear();
  }
  RebuildEventTables();
}

CAction* ObjectEventAdd(int32_t index, int32_t type, int32_t number, std::string_view code) {
  CObject* o = GetObject(index);
  CEvent* e = o ? o->CreateEvent(type, number) : nullptr;
  if (!e) return nullptr;
  CAction* a = &e->AddCodeAction(code);
  // The event may have had no actions before, so it joins the resolved tables of this object and
  // its descendants only now.
  RebuildEventTables();
  return a;
}

}  // namespace zr
