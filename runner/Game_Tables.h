// The state of one game lives in tables spread over the subsystems:
// resources, rooms and instances, data structures, grids, files. Each table
// registers here how it is emptied, so one call brings the process back to
// "no game loaded" (a game restarted in the same process, every test).
//
// A table registers itself once, next to where it is defined:
//
//   const GameTable kGridsTable("grids", ResetStage::Values, ClearGrids);
//
// A resource table (Resource_Table.h) registers itself when it is made.
//
// ResetGameTables empties the tables stage by stage, in the order of
// ResetStage, so what refers to a resource is gone before the resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zr {

enum class ResetStage : uint8_t {
  Running,    // instances, rooms at run time, the main loop's requests
  Resources,  // objects, sprites, scripts, paths ... (what the game file holds)
  Values,     // globals, constants, data structures, open files
};

using TTableReset = void (*)();

// Registers a table; the object only lives to run the registration.
struct GameTable {
  GameTable(const char* name, ResetStage stage, TTableReset reset);
  // The same for a table object: `reset(table)` empties it.
  GameTable(const char* name, ResetStage stage, void (*reset)(void* table), void* table);
};

// Empties every registered table (stage by stage; within a stage in the
// order of registration).
void ResetGameTables();
// The names of the registered tables, in the order they are emptied.
std::vector<std::string> GameTableNames();

}  // namespace zr
