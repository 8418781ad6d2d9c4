// Access to the variables of instances, and the hooks through which the
// script language sees the instances of the room. The world implements
// CInstanceWorld and installs it with SetInstanceWorld; until then there are
// no instances and every instance access fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RValue.h"

namespace zr {

class CInstance;
class CVariableList;

class CInstanceWorld {
 public:
  virtual ~CInstanceWorld() = default;
  // The instance's own variable store (its i_vars).
  virtual CVariableList* Variables(CInstance* inst) = 0;
  // When every instance keeps its store at the same byte offset: that
  // offset, so that the interpreter reaches it without a call; else -1.
  ptrdiff_t variables_offset = -1;
  virtual int32_t Id(CInstance* inst) = 0;
  // Marked as destroyed: still in the lists, but no longer visited.
  virtual bool IsDestroyed(CInstance* inst) = 0;
  // The instances of the room, in room order. At() may return nullptr for a
  // position that no longer holds an instance.
  virtual int32_t RoomCount() = 0;
  virtual CInstance* RoomAt(int32_t pos) = 0;
  // The instances of object `obj` with its descendants, in dispatch order.
  virtual int32_t ObjectCount(int32_t obj) = 0;
  virtual CInstance* ObjectAt(int32_t obj, int32_t pos) = 0;
};

void SetInstanceWorld(CInstanceWorld* world);  // nullptr: no instances
extern CInstanceWorld* g_instance_world;
inline CInstanceWorld* InstanceWorld() { return g_instance_world; }

// Variable `ind` of an instance: its store for user variables (ind > 9999),
// the builtin routine otherwise.
bool InstanceGet(CInstance* inst, int32_t ind, int32_t element, RValue& out);
// False when a builtin variable is read-only or refuses the value.
bool InstanceSet(CInstance* inst, int32_t ind, int32_t element, const RValue& value);

// Owners all (-3), an object (0 .. 99999) or an instance id (100000 ...).
// Reading takes the first instance not marked as destroyed; any other owner fails.
bool GetByOwner(int32_t owner, int32_t ind, int32_t element, RValue& out);
// Writes every instance that the owner names and returns the result of the
// last write; success when no instance was written. Other owners fail.
bool SetByOwner(int32_t owner, int32_t ind, int32_t element, const RValue& value);

// The room's instance with this id unless it is marked as destroyed. Remembers
// the positions of the last two instances found.
CInstance* FindInstanceById(int32_t id);

}  // namespace zr
