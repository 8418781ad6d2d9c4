// Math functions of the script language and the runner's one random
// generator.
#pragma once

#include <cmath>
#include <cstdint>

namespace zr {

// x rounded to the nearest integer, halves to even, as a real. NaN and
// infinities come back unchanged.
double RoundHalfEven(double x);
// The integer conversions (RoundToInt64 and the others) are those of
// Variable_Class.h: NaN gives 0, values beyond the range saturate.

// The direction of the vector (dx, dy) in degrees, in [0, 360), counted
// counter-clockwise with y growing downwards (point_direction); 0 for the
// null vector.
inline double VectorDirection(double dx, double dy) {
  if (dx == 0) return dy > 0 ? 270.0 : (dy < 0 ? 90.0 : 0.0);
  const double a = std::atan2(dy, dx) * 57.295779513082320877;
  return a > 0 ? 360.0 - a : -a;
}

// The random generator: one 32-bit seed; each draw first sets
// seed := seed * 134775813 + 1 (mod 2^32).
uint32_t RandomSeed();
void SetRandomSeed(uint32_t seed);
// A real draw in [0, 1): seed * 2^-32.
double RandomDraw();
// An integer draw below n (1 <= n <= 2^32): (seed * n) div 2^32. A draw
// below n <= 0 still advances the seed and gives 0.
uint32_t RandomBelow(int64_t n);
// Seeds from the high-resolution clock.
void Randomize();

// Binds the routines of the math functions into the builtin table.
void BindMathFunctions();

}  // namespace zr
