// Straight-line motion toward a goal: one step, or a whole walk recorded as a
// path. The steppers work on a copy of the mover's place and direction and
// ask the caller whether a place is free, so they never touch the world.
#pragma once

#include <cstdint>
#include <functional>

namespace zr {

class CPath;

// The place and direction of the instance being moved.
struct RMover {
  double x = 0;
  double y = 0;
  double direction = 0;
};

// Whether the mover could stand at (x, y).
using TPlaceFree = std::function<bool(double x, double y)>;

// A walk stops (not reaching its goal) after this many recorded places.
inline constexpr int64_t kMaxWalkPoints = 1000000;

// The direction from one point to another in degrees, y pointing down.
double DirectionTo(double x1, double y1, double x2, double y2);
// The difference of two directions, 0..180.
double AngleDifference(double a, double b);

// One straight step of at most `stepsize` toward (gx, gy). True when the goal
// is reached (also when it is taken but not free). The mover moves and turns
// only when the target place is free.
bool LinearStep(RMover& m, double gx, double gy, double stepsize, const TPlaceFree& free);

// Records a straight walk from `start` into `path` (cleared, straight, open).
// False, leaving the path alone, when the step size is not above 0; else true
// when the walk reaches the goal.
bool LinearPath(CPath& path, RMover start, double gx, double gy, double stepsize, const TPlaceFree& free);

}  // namespace zr
