/*
 * Straight-line motion: a direction in degrees with y pointing down, the gap between two
 * directions, one step toward a goal, and a walk that repeats that step and records each place
 * into a path.
 */
#include "Motion_Linear.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "Path_Class.h"

namespace zr {

double DirectionTo(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  // Vertical moves are answered directly: down (dy > 0) is 270, up is 90, and the same point gives
  // 0.
  if (dx == 0) return dy > 0 ? 270 : dy < 0 ? 90 : 0;
  const double d = std::atan2(dy, dx) * 180 / std::numbers::pi;
  // atan2 measures with y down, so its sign is flipped: dx 1, dy -1 gives -45, returned as 45; dx
  // 1, dy 1 gives 45, returned as 315.
  return d > 0 ? 360 - d : -d;
}

namespace {
double Normal(double a) {
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}
}  // namespace

double AngleDifference(double a, double b) {
  const double d = std::fabs(Normal(a) - Normal(b));
  return d > 180 ? 360 - d : d;
}

bool LinearStep(RMover& m, double gx, double gy, double stepsize, const TPlaceFree& free) {
  if (m.x == gx && m.y == gy) return true;
  const double dist = std::hypot(gx - m.x, gy - m.y);
  double tx = gx, ty = gy;
  bool reached = true;
  if (dist > stepsize) {
    tx = m.x + (gx - m.x) * stepsize / dist;
    ty = m.y + (gy - m.y) * stepsize / dist;
    reached = false;
  }
  if (free(tx, ty)) {
    m.direction = DirectionTo(m.x, m.y, tx, ty);
    m.x = tx;
    m.y = ty;
  }
  return reached;
}

bool LinearPath(CPath& path, RMover m, double gx, double gy, double stepsize, const TPlaceFree& free) {
  if (!(stepsize > 0)) return false;
  std::vector<RWayPoint> points{{m.x, m.y, 100}};
  bool reached = false;
  while (int64_t(points.size()) < kMaxWalkPoints) {
    points.push_back({m.x, m.y, 100});
    const double x = m.x, y = m.y;
    if (LinearStep(m, gx, gy, stepsize, free)) {
      reached = true;
      break;
    }
    if (m.x == x && m.y == y) break;
  }
  if (reached) points.push_back({gx, gy, 100});
  path.SetKind(0);
  path.SetClosed(false);
  path.SetPoints(std::move(points));
  return reached;
}

}  // namespace zr
