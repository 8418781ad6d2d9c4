// The builtin functions of motion planning (the mp_ family). The grid
// functions stand alone; the steppers and walks move the calling instance and
// ask the world whether places are free, through the hooks below.
// mp_grid_add_instances and mp_grid_draw are left to the world and the
// drawing (see CGrid::ForbidBox and CGrid::ForEachCell).
#pragma once

#include <cstdint>
#include <string_view>

#include "Motion_Linear.h"
#include "code/Code_Function.h"

namespace zr {

struct RMotionHooks {
  // The instance's place and direction; false when there is no instance.
  bool (*get)(CInstance* self, RMover& m) = nullptr;
  // Sets the direction of motion (as the variable `direction` does).
  void (*set_direction)(CInstance* self, double direction) = nullptr;
  // Moves the instance (SetPosition).
  void (*set_position)(CInstance* self, double x, double y) = nullptr;
  // Whether `self` may stand at (x, y): for obj -3 (all) free of solids, or
  // empty when `checkall`; for any other obj, not meeting obj there.
  bool (*free)(CInstance* self, double x, double y, int32_t obj, bool checkall) = nullptr;
};
void SetMotionHooks(const RMotionHooks& hooks);

// Calls install(name, routine) for every builtin function of the family.
void InstallMotionFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
