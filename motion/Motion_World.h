// Paths and motion planning applied to the world's instances: starting and
// following paths, the hooks that let the steppers and walks move instances
// and ask whether places are free, and the builtin functions that need
// instances (path_start, the path actions, mp_grid_add_instances,
// mp_grid_draw, draw_path and the movement functions that test no
// collisions).
#pragma once

#include <cstdint>
#include <string_view>

#include "code/Code_Function.h"

namespace zr {

class CInstance;

// Starts following `path` (a negative index stops following). With
// `relative` false the instance is first placed on the path's start.
void AssignPath(CInstance* inst, int32_t path, bool relative, int32_t endaction, double orientation, double scale,
                double speed);
// One step along the path: the position advances, the end action applies,
// and the instance moves with hspeed and vspeed giving the direction and
// speed left at 0. True when the end of the path was reached in this step.
bool AdaptPath(CInstance* inst);

// Sets the step hook of path following and the motion planning hooks.
void InstallMotionWorld();

// path_start, path_end, the path and step actions, mp_grid_add_instances,
// mp_grid_draw and draw_path.
void InstallMotionWorldFunctions(void (*install)(std::string_view name, TRoutine routine));

// motion_set, motion_add, move_towards_point, move_snap, move_wrap,
// place_snapped, distance_to_point and distance_to_object.
void InstallMoveFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
