// Potential-field motion: a stepper that turns away from blocked directions
// by at most a set rotation per step, and the walk recorded as a path.
#pragma once

#include "Motion_Linear.h"

namespace zr {

struct RPotentialSettings {
  double maxrot = 30;   // degrees the mover may turn in one step
  double rotstep = 10;  // degrees between the directions tried
  double ahead = 3;     // how many steps ahead must be free too
  bool onspot = true;   // turn on the spot when no direction leads on
};

// The global settings (mp_potential_settings).
RPotentialSettings& PotentialSettings();
// Sets them; the first three are raised to at least 1.
void SetPotentialSettings(double maxrot, double rotstep, double ahead, bool onspot);

// One step toward (gx, gy); true when the goal is reached.
bool PotentialStep(RMover& m, double gx, double gy, double stepsize, const TPlaceFree& free,
                   const RPotentialSettings& settings = PotentialSettings());

// Records a potential walk from `start` into `path` (cleared, straight,
// open). False, leaving the path alone, when the step size is not above 0 or
// the factor is below 1. The walk gives up when it grows longer than factor
// times the straight distance, and also when the mover can turn no more way
// that leads on (boxed in).
bool PotentialPath(CPath& path, RMover start, double gx, double gy, double stepsize, double factor,
                   const TPlaceFree& free, const RPotentialSettings& settings = PotentialSettings());

}  // namespace zr
