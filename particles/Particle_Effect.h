// Ready-made effects: twelve kinds in three sizes, made in one of two
// particle systems of their own (below everything, depth 100000, and above
// everything, depth -100000) from particle types of their own whose settings
// are written anew at every call.
#pragma once

#include <cstdint>

namespace zr {

enum : int32_t {
  kEfExplosion = 0,
  kEfRing,
  kEfEllipse,
  kEfFirework,
  kEfSmoke,
  kEfSmokeUp,
  kEfStar,
  kEfSpark,
  kEfFlare,
  kEfCloud,
  kEfRain,
  kEfSnow,
};

// Makes sure the two systems and the effect types exist, then makes the
// effect `kind` (0..11; others make nothing) of size 0 small, 2 large, any
// other medium, in colour `color`, at (x, y).
void EffectCreate(bool above, int32_t kind, double x, double y, int32_t size, int64_t color);
// Removes the particles of both effect systems.
void EffectClear();
// The systems (-1 before the first effect).
int32_t EffectSystem(bool above);
// The speed factor of the effects for the current room speed and frame rate.
double EffectSpeedFactor(int32_t room_speed, int32_t fps);
// Forgets the systems and types (a new game in the same process).
void EffectReset();

}  // namespace zr
