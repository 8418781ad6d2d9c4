// Objects: the templates instances are made from, with their events; the
// object table; inheritance of events along the parent chain.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Event_Class.h"

namespace zr {

struct RawResource;

// Object indices lie below this (owner numbers from 100000 on are instance ids).
inline constexpr int32_t kMaxObjectIndex = 100000;
// Event numbers of the types other than collision and trigger lie below this
// (key codes are the largest of them).
inline constexpr int32_t kMaxPlainEventNumber = 256;
// The largest number + 1 an event of `type` can have (collision and trigger
// events are numbered by object and trigger index); 0 for a bad type.
int32_t EventNumberLimit(int32_t type);

struct RObjectLoad {
  RActionLoad actions;
  // Collision and trigger event numbers must lie below these counts (a
  // record names only objects and triggers of its own game).
  int32_t object_count = kMaxObjectIndex;
  int32_t trigger_count = kMaxObjectIndex;
};

// One event of an object, by number.
struct REventSlot {
  int32_t number = 0;
  std::unique_ptr<CEvent> event;
};

// The event that answers (type, number) for an object, found with
// inheritance, and the object of the chain that has it.
struct RResolvedEvent {
  int32_t number = 0;
  CEvent* event = nullptr;
  int32_t owner = -1;
};

class CObject {
 public:
  static constexpr int32_t kVersion = 430;

  CObject();
  ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // Default fields, all events freed.
  void Clear();
  // The event (type, number), made when missing; null for a type outside
  // 0..11 or a number outside 0 .. EventNumberLimit-1.
  CEvent* CreateEvent(int32_t type, int32_t number);
  // Clears, then reads the object record. False for another version, an
  // event type above 11, an event number that is not allowed, a bad event
  // record or a short record.
  bool LoadFromStream(CStream& s, const RObjectLoad& load = {});
  void SaveToStream(CStream& s) const;
  // The fields of the record before its events (Record_Fields.h). The
  // events follow in their own shapes: lists by type in the record, one
  // list of typed events in the project form (World_Forms.cpp).
  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    v.Int("sprite", o_spriteindex);
    v.Bool("solid", o_solid);
    v.Bool("visible", o_visible);
    v.Int("depth", o_depth);
    v.Bool("persistent", o_persistent);
    v.Int("parent", o_parent);
    v.Int("mask", o_mask);
  }

  // The event when it has at least one action, else null.
  CEvent* GetEventDirect(int32_t type, int32_t number) const;
  bool HasEventDirect(int32_t type) const;
  // The same along the parent chain; for collisions also with the ancestors
  // of the other object. Walks the chain each time (see also FindObjectEvent).
  CEvent* GetEventRecursive(int32_t type, int32_t number) const;
  bool HasEventRecursive(int32_t type) const;
  // True when `objind` is the parent, the parent's parent, ...; an object is
  // not its own descendant.
  bool IsDecendentOf(int32_t objind) const;

  int32_t o_spriteindex = -1;
  bool o_solid = false;
  bool o_visible = true;
  int32_t o_depth = 0;
  bool o_persistent = false;
  int32_t o_parent = -1;
  int32_t o_mask = -1;
  // The events of each type, ascending by number. Only events that were made
  // are held (memory follows the events a game has, not the size of their
  // numbers); a number without an entry counts as absent like an event
  // without actions.
  std::array<std::vector<REventSlot>, kEventTypeCount> o_events;
  // The events that answer each type with inheritance resolved, ascending by
  // number, only those with actions (RebuildEventTables).
  std::array<std::vector<RResolvedEvent>, kEventTypeCount> o_resolved;
};

// ---- The object table ---------------------------------------------------------

int32_t ObjectCount();
bool ObjectExists(int32_t index);
CObject* GetObject(int32_t index);
// The first valid index with exactly that name, or -1.
int32_t FindObject(std::string_view name);
// The name, or "<undefined>" for an index that is not valid.
std::string ObjectName(int32_t index);

void ClearObjects();
// Appends a slot (nullptr: empty); returns its index.
int32_t AddObject(std::string name, std::unique_ptr<CObject> object);

// Fills the table from the objects chunk, then checks the parent chains.
// False at the first record that cannot be read or when a parent chain loops.
bool LoadObjects(const std::vector<RawResource>& chunk, const RActionLoad& load, int32_t trigger_count);
// The stored record of one object (the packer's side).
RawResource MakeObjectResource(std::string name, const CObject& object);
// False when the parent chain of some object comes back to an object on it.
bool ParentChainsAreSound();

// Resolves, for every object, which event of its chain answers each (type,
// number), then rebuilds the dispatcher's lists (BuildEventLists). Call after
// events or parents change.
void RebuildEventTables();
// The event object `object` performs for (type, number), with the object of
// its chain that has it; uses the resolved tables.
CEvent* FindObjectEvent(int32_t object, int32_t type, int32_t number, int32_t* owner = nullptr);

// ---- Changes at run time ----------------------------------------------------------
// Each returns the message to report (not fatal), or "" when there is none.

// Appends an empty object named "__newobject" + index; returns the index.
int32_t ObjectAdd();
std::string ObjectDelete(int32_t index);
std::string ObjectSetParent(int32_t index, int32_t parent);
// Clears the actions of the object's own event (type, number).
void ObjectEventClear(int32_t index, int32_t type, int32_t number);
// Makes the event when needed and appends a code action; the new action (for
// compiling), or null when the object or event cannot be had.
CAction* ObjectEventAdd(int32_t index, int32_t type, int32_t number, std::string_view code);

}  // namespace zr
