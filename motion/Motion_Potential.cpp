#include "Motion_Potential.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Path_Class.h"

namespace zr {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;

// Moves the mover one step in direction t when the turn is small enough and
// both the look-ahead place and the step place are free.
bool TryDirection(RMover& m, double t, double stepsize, const TPlaceFree& free, const RPotentialSettings& ps) {
  if (AngleDifference(t, m.direction) > ps.maxrot) return false;
  const double c = std::cos(t * kDegToRad), s = std::sin(t * kDegToRad);
  if (!free(m.x + c * stepsize * ps.ahead, m.y - s * stepsize * ps.ahead)) return false;
  const double x = m.x + c * stepsize, y = m.y - s * stepsize;
  if (!free(x, y)) return false;
  m.direction = t;
  m.x = x;
  m.y = y;
  return true;
}
}  // namespace

RPotentialSettings& PotentialSettings() {
  static RPotentialSettings s;
  return s;
}

void SetPotentialSettings(double maxrot, double rotstep, double ahead, bool onspot) {
  RPotentialSettings& s = PotentialSettings();
  // Written so that NaN becomes 1 as well.
  s.maxrot = std::max(1.0, maxrot);
  s.rotstep = std::max(1.0, rotstep);
  s.ahead = std::max(1.0, ahead);
  s.onspot = onspot;
}

bool PotentialStep(RMover& m, double gx, double gy, double stepsize, const TPlaceFree& free,
                   const RPotentialSettings& ps) {
  if (m.x == gx && m.y == gy) return true;
  if (std::hypot(gx - m.x, gy - m.y) <= stepsize) {
    if (free(gx, gy)) {
      m.direction = DirectionTo(m.x, m.y, gx, gy);
      m.x = gx;
      m.y = gy;
    }
    return true;
  }
  const double e = DirectionTo(m.x, m.y, gx, gy);
  for (double s = 0; s < 180; s += ps.rotstep) {
    if (TryDirection(m, e - s, stepsize, free, ps) || TryDirection(m, e + s, stepsize, free, ps)) return false;
  }
  if (ps.onspot) m.direction += ps.maxrot;
  return false;
}

bool PotentialPath(CPath& path, RMover m, double gx, double gy, double stepsize, double factor,
                   const TPlaceFree& free, const RPotentialSettings& ps) {
  if (!(stepsize > 0) || !(factor >= 1)) return false;
  const double limit = factor * std::hypot(gx - m.x, gy - m.y);
  // While the mover stands still its candidate directions stay the same; once
  // it has turned through a whole circle without leaving its place (or at
  // once when it may not turn on the spot) no try can succeed any more.
  const int64_t stuck_limit = ps.onspot ? int64_t(std::ceil(360 / std::max(1.0, ps.maxrot))) + 1 : 1;
  int64_t stuck = 0;
  std::vector<RWayPoint> points{{m.x, m.y, 100}};
  double length = 0;
  bool reached = false;
  while (int64_t(points.size()) < kMaxWalkPoints) {
    const double x = m.x, y = m.y;
    if (PotentialStep(m, gx, gy, stepsize, free, ps)) {
      reached = true;
      break;
    }
    points.push_back({m.x, m.y, 100});
    length += std::hypot(m.x - x, m.y - y);
    if (length > limit) break;
    if (m.x == x && m.y == y) {
      if (++stuck >= stuck_limit) break;
    } else {
      stuck = 0;
    }
  }
  if (reached) points.push_back({gx, gy, 100});
  path.SetKind(0);
  path.SetClosed(false);
  path.SetPoints(std::move(points));
  return reached;
}

}  // namespace zr
