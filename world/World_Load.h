// Building the tables of triggers, time lines, objects and rooms from the
// resources of a loaded game file.
#pragma once

#include <cstdint>

namespace zr {

struct GameData;
struct RRoomLoad;

// Fills the trigger, time line, object and room tables, the room order and
// the instance and tile id counters. Action functions are resolved by name
// (scripts, extension functions, builtins); a name that is none of them is
// shown as "Failed to locate action function ..." and loading goes on.
// `rooms` tells the sizes of backgrounds (the graphics own them). False when
// a record cannot be read or the parent relation of the objects loops
// ("Error: Error in resource data.").
bool LoadWorld(const GameData& game, const RRoomLoad& rooms);

}  // namespace zr
