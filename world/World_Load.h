// Building the tables of triggers, time lines, objects and rooms from the
// resources of a loaded game file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zr {

struct GameData;

struct RWorldLoad {
  // Resolves action function names: scripts, then extension functions, then
  // builtins; -1 when none has the name.
  std::function<int32_t(std::string_view)> find_function;
  // Shows a message during loading ("Failed to locate action function ...").
  std::function<void(const std::string&)> report;
  // The size of a background resource; false when it does not exist.
  std::function<bool(int32_t index, int32_t& width, int32_t& height)> background_size;
};

// Fills the trigger, time line, object and room tables, the room order and
// the instance and tile id counters. False when a record cannot be read or
// the parent relation of the objects loops ("Error: Error in resource data.").
bool LoadWorld(const GameData& game, const RWorldLoad& load);

}  // namespace zr
