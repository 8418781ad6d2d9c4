// Math functions: kinds of values, random numbers, rounding, arithmetic and
// trigonometry, functions over several values, and geometric helpers.
#include "Function_Math.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Code_Function.h"
#include "Function_String.h"
#include "Routine.h"
#include "Variable_Class.h"

namespace zr {

// ---- Integer conversion -----------------------------------------------------

double RoundHalfEven(double x) {
  // The default rounding mode (never changed by the runner) rounds halves to
  // even. A negative value that rounds to zero gives +0, as -0 stays -0.
  const double r = std::nearbyint(x);
  return r == 0 && x != 0 ? 0.0 : r;
}

namespace {
// floor and ceil give integral values, so cutting them is exact.
int64_t SaturateToInt64(double x) { return TruncToInt64(x); }
}  // namespace

// ---- Random generator ---------------------------------------------------------

namespace {
uint32_t g_seed = 0;

uint32_t NextSeed() {
  g_seed = g_seed * 134775813u + 1u;
  return g_seed;
}
}  // namespace

uint32_t RandomSeed() { return g_seed; }
void SetRandomSeed(uint32_t seed) { g_seed = seed; }

double RandomDraw() { return static_cast<double>(NextSeed()) * (1.0 / 4294967296.0); }

uint32_t RandomBelow(int64_t n) {
  uint64_t s = NextSeed();
  if (n <= 0) return 0;
  if (n > (int64_t{1} << 32)) n = int64_t{1} << 32;
  return static_cast<uint32_t>((s * static_cast<uint64_t>(n)) >> 32);
}

void Randomize() {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  g_seed = static_cast<uint32_t>(ticks);
}

namespace {

// ---- Helpers --------------------------------------------------------------------

// A computation is faulty when it produced NaN from numbers, or an infinity
// from finite numbers (overflow, a pole such as ln(0)).
bool Faulty(double result, double a, double b = 0.0) {
  if (std::isnan(result)) return !std::isnan(a) && !std::isnan(b);
  if (std::isinf(result)) return std::isfinite(a) && std::isfinite(b);
  return false;
}

// Applies fn to argument 0; on a fault reports "Error in function <name>()."
// and gives 0.
template <double (*Fn)(double)>
void Unary(RValue& result, const RValue* args, const char* name) {
  double x = ArgReal(args[0]);
  double v = Fn(x);
  if (Faulty(v, x)) {
    ReportFunctionError(std::string("Error in function ") + name + "().");
    v = 0.0;
  }
  ReturnReal(result, v);
}

double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log2(x); }
double Log10(double x) { return std::log10(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }

constexpr double kDegToRad = 0.017453292519943295769;
constexpr double kRadToDeg = 57.295779513082320877;
constexpr double kSignEpsilon = 1e-13;

// A value within 0.0001 of an integer becomes that integer.
double SnapToInteger(double v) {
  double r = std::round(v);
  return std::fabs(v - r) < 0.0001 ? r : v;
}

// ---- Kinds and random numbers -----------------------------------------------------

ZR_ROUTINE(FIsReal) { ReturnBool(r, a[0].IsReal()); }
ZR_ROUTINE(FIsString) { ReturnBool(r, a[0].IsString()); }

ZR_ROUTINE(FRandom) {
  ReturnReal(r, RandomDraw() * ArgReal(a[0]));
}

ZR_ROUTINE(FRandomRange) {
  double x = ArgReal(a[0]), y = ArgReal(a[1]);
  double lo = std::fmin(x, y), hi = std::fmax(x, y);
  ReturnReal(r, lo + RandomDraw() * (hi - lo));
}

// floor(x) as an integer, saturating.
int64_t FloorInt(double x) { return SaturateToInt64(std::floor(x)); }

// Number of values in lo..hi, capped to what a draw can cover.
int64_t RangeSize(int64_t lo, int64_t hi) {
  if (hi < lo) return 0;
  uint64_t n = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  if (n >= (uint64_t{1} << 32)) return int64_t{1} << 32;
  return static_cast<int64_t>(n) + 1;
}

ZR_ROUTINE(FIrandom) {
  // A draw below floor(x) + 1; below 0 (an empty range) the draw gives 0.
  int64_t f = FloorInt(ArgReal(a[0]));
  ReturnReal(r, static_cast<double>(RandomBelow(f < 0 ? 0 : RangeSize(0, f))));
}

ZR_ROUTINE(FIrandomRange) {
  int64_t x = FloorInt(ArgReal(a[0])), y = FloorInt(ArgReal(a[1]));
  int64_t lo = std::min(x, y), hi = std::max(x, y);
  ReturnReal(r, static_cast<double>(lo) + static_cast<double>(RandomBelow(RangeSize(lo, hi))));
}

ZR_ROUTINE(FRandomSetSeed) {
  SetRandomSeed(static_cast<uint32_t>(ArgInt64(a[0])));
}

ZR_ROUTINE(FRandomGetSeed) {
  ReturnReal(r, static_cast<double>(static_cast<int32_t>(RandomSeed())));
}

ZR_ROUTINE(FRandomize) { Randomize(); }

// ---- Rounding and arithmetic ----------------------------------------------------------

ZR_ROUTINE(FAbs) { ReturnReal(r, std::fabs(ArgReal(a[0]))); }
ZR_ROUTINE(FRound) { ReturnReal(r, RoundHalfEven(ArgReal(a[0]))); }

// floor and ceil are held as signed 32-bit integers.
double Low32(int64_t v) { return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v))); }
ZR_ROUTINE(FFloor) {
  ReturnReal(r, Low32(SaturateToInt64(std::floor(ArgReal(a[0])))));
}
ZR_ROUTINE(FCeil) {
  ReturnReal(r, Low32(SaturateToInt64(std::ceil(ArgReal(a[0])))));
}

ZR_ROUTINE(FSign) {
  double x = ArgReal(a[0]);
  ReturnReal(r, x <= -kSignEpsilon ? -1.0 : (x < kSignEpsilon ? 0.0 : 1.0));
}

ZR_ROUTINE(FFrac) {
  double x = ArgReal(a[0]);
  ReturnReal(r, x - std::trunc(x));
}

ZR_ROUTINE(FSqrt) {
  double x = ArgReal(a[0]);
  if (x < 0) {
    ReportFunctionError("Cannot apply sqrt to negative number.");
    ReturnReal(r, 0.0);
    return;
  }
  ReturnReal(r, std::sqrt(x));
}

ZR_ROUTINE(FSqr) {
  double x = ArgReal(a[0]);
  ReturnReal(r, x * x);
}

ZR_ROUTINE(FExp) { Unary<Exp>(r, a, "exp"); }
ZR_ROUTINE(FLn) { Unary<Ln>(r, a, "ln"); }
ZR_ROUTINE(FLog2) { Unary<Log2>(r, a, "log2"); }
ZR_ROUTINE(FLog10) { Unary<Log10>(r, a, "log10"); }
ZR_ROUTINE(FSin) { ReturnReal(r, std::sin(ArgReal(a[0]))); }
ZR_ROUTINE(FCos) { ReturnReal(r, std::cos(ArgReal(a[0]))); }
ZR_ROUTINE(FTan) { ReturnReal(r, std::tan(ArgReal(a[0]))); }
ZR_ROUTINE(FArcsin) { Unary<Asin>(r, a, "arcsin"); }
ZR_ROUTINE(FArccos) { Unary<Acos>(r, a, "arccos"); }
ZR_ROUTINE(FArctan) { Unary<Atan>(r, a, "arctan"); }

ZR_ROUTINE(FArctan2) {
  double y = ArgReal(a[0]), x = ArgReal(a[1]);
  double v = std::atan2(y, x);
  if (Faulty(v, y, x)) {
    ReportFunctionError("Error in function arctan2().");
    v = 0.0;
  }
  ReturnReal(r, v);
}

ZR_ROUTINE(FDegtorad) { ReturnReal(r, ArgReal(a[0]) * kDegToRad); }
ZR_ROUTINE(FRadtodeg) { ReturnReal(r, ArgReal(a[0]) * kRadToDeg); }

ZR_ROUTINE(FPower) {
  double x = ArgReal(a[0]), n = ArgReal(a[1]);
  double v = std::pow(x, n);
  if (Faulty(v, x, n)) {
    ReportFunctionError("Error in function power().");
    v = 0.0;
  }
  ReturnReal(r, v);
}

ZR_ROUTINE(FLogn) {
  double n = ArgReal(a[0]), x = ArgReal(a[1]);
  double v = std::log(x) / std::log(n);
  // The logarithm of 0 or of a negative number, and base 1, are faults.
  if (Faulty(v, n, x) || x <= 0 || n <= 0) {
    ReportFunctionError("Error in function logn().");
    v = 0.0;
  }
  ReturnReal(r, v);
}

// ---- Several values -------------------------------------------------------------------

// The running result of min and max: replaced by an argument that is smaller
// (min) or larger (max), each compared in the kind of the running result.
void Extreme(int argc, RValue& result, const RValue* args, bool want_max) {
  if (argc <= 0) {
    ReturnReal(result, 0.0);
    return;
  }
  int best = 0;
  for (int i = 1; i < argc; ++i) {
    const RValue& cur = args[best];
    bool replace;
    if (cur.IsReal()) {
      double a = ArgReal(args[i]);
      replace = want_max ? a > cur.val : a < cur.val;
    } else {
      int c = CompareTexts(TextOf(args[i]), cur.str);
      replace = want_max ? c > 0 : c < 0;
    }
    if (replace) best = i;
  }
  result = args[best];
}

ZR_ROUTINE(FMin) { Extreme(argc, r, a, false); }
ZR_ROUTINE(FMax) { Extreme(argc, r, a, true); }
ZR_ROUTINE(FMin3) { Extreme(3, r, a, false); }
ZR_ROUTINE(FMax3) { Extreme(3, r, a, true); }

ZR_ROUTINE(FMean) {
  if (argc <= 0) {
    ReturnReal(r, 0.0);
    return;
  }
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += ArgReal(a[i]);
  ReturnReal(r, sum / argc);
}

ZR_ROUTINE(FMedian) {
  // The first v with fewer than half of the values below it and at least
  // half at or below it: the lower middle value for an even count.
  ReturnReal(r, 0.0);
  for (int i = 0; i < argc; ++i) {
    double v = ArgReal(a[i]);
    int below = 0, at_or_below = 0;
    for (int j = 0; j < argc; ++j) {
      double w = ArgReal(a[j]);
      if (w < v) ++below;
      if (w <= v) ++at_or_below;
    }
    if (2 * below < argc && 2 * at_or_below >= argc) {
      ReturnReal(r, v);
      return;
    }
  }
}

ZR_ROUTINE(FChoose) {
  if (argc <= 0) {
    ReturnReal(r, 0.0);
    return;
  }
  r = a[RandomBelow(argc)];
}

ZR_ROUTINE(FClamp) {
  double x = ArgReal(a[0]), lo = ArgReal(a[1]), hi = ArgReal(a[2]);
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  ReturnReal(r, x);
}

ZR_ROUTINE(FLerp) {
  double from = ArgReal(a[0]), to = ArgReal(a[1]), t = ArgReal(a[2]);
  ReturnReal(r, from + (to - from) * t);
}

// ---- Geometry ---------------------------------------------------------------------------

ZR_ROUTINE(FPointDistance) {
  double dx = ArgReal(a[2]) - ArgReal(a[0]), dy = ArgReal(a[3]) - ArgReal(a[1]);
  ReturnReal(r, std::sqrt(dx * dx + dy * dy));
}

ZR_ROUTINE(FPointDistance3d) {
  double dx = ArgReal(a[3]) - ArgReal(a[0]), dy = ArgReal(a[4]) - ArgReal(a[1]),
         dz = ArgReal(a[5]) - ArgReal(a[2]);
  ReturnReal(r, std::sqrt(dx * dx + dy * dy + dz * dz));
}

ZR_ROUTINE(FPointDirection) {
  ReturnReal(r, VectorDirection(ArgReal(a[2]) - ArgReal(a[0]), ArgReal(a[3]) - ArgReal(a[1])));
}

ZR_ROUTINE(FLengthdirX) {
  ReturnReal(r, SnapToInteger(ArgReal(a[0]) * std::cos(ArgReal(a[1]) * kDegToRad)));
}

ZR_ROUTINE(FLengthdirY) {
  ReturnReal(r, SnapToInteger(-ArgReal(a[0]) * std::sin(ArgReal(a[1]) * kDegToRad)));
}

// The cosine of the angle between two vectors; 0 when either has length 0.
double Cosine(double dot, double len1, double len2) {
  double d = len1 * len2;
  return d == 0 ? 0.0 : dot / d;
}

ZR_ROUTINE(FDotProduct) {
  double x1 = ArgReal(a[0]), y1 = ArgReal(a[1]), x2 = ArgReal(a[2]), y2 = ArgReal(a[3]);
  ReturnReal(r, Cosine(x1 * x2 + y1 * y2, std::sqrt(x1 * x1 + y1 * y1), std::sqrt(x2 * x2 + y2 * y2)));
}

ZR_ROUTINE(FDotProduct3d) {
  double x1 = ArgReal(a[0]), y1 = ArgReal(a[1]), z1 = ArgReal(a[2]);
  double x2 = ArgReal(a[3]), y2 = ArgReal(a[4]), z2 = ArgReal(a[5]);
  ReturnReal(r, Cosine(x1 * x2 + y1 * y2 + z1 * z2, std::sqrt(x1 * x1 + y1 * y1 + z1 * z1),
                         std::sqrt(x2 * x2 + y2 * y2 + z2 * z2)));
}

}  // namespace

void BindMathFunctions() {
  static constexpr RoutineEntry kMathRoutines[] = {
      {"is_real", FIsReal},
      {"is_string", FIsString},
      {"random", FRandom},
      {"random_range", FRandomRange},
      {"irandom", FIrandom},
      {"irandom_range", FIrandomRange},
      {"random_set_seed", FRandomSetSeed},
      {"random_get_seed", FRandomGetSeed},
      {"randomize", FRandomize},
      {"abs", FAbs},
      {"round", FRound},
      {"floor", FFloor},
      {"ceil", FCeil},
      {"sign", FSign},
      {"frac", FFrac},
      {"sqrt", FSqrt},
      {"sqr", FSqr},
      {"exp", FExp},
      {"ln", FLn},
      {"log2", FLog2},
      {"log10", FLog10},
      {"sin", FSin},
      {"cos", FCos},
      {"tan", FTan},
      {"arcsin", FArcsin},
      {"arccos", FArccos},
      {"arctan", FArctan},
      {"arctan2", FArctan2},
      {"degtorad", FDegtorad},
      {"radtodeg", FRadtodeg},
      {"power", FPower},
      {"logn", FLogn},
      {"min", FMin},
      {"max", FMax},
      {"min3", FMin3},
      {"max3", FMax3},
      {"mean", FMean},
      {"median", FMedian},
      {"choose", FChoose},
      {"clamp", FClamp},
      {"lerp", FLerp},
      {"dot_product", FDotProduct},
      {"dot_product_3d", FDotProduct3d},
      {"point_distance_3d", FPointDistance3d},
      {"point_distance", FPointDistance},
      {"point_direction", FPointDirection},
      {"lengthdir_x", FLengthdirX},
      {"lengthdir_y", FLengthdirY},
  };
  for (const RoutineEntry& e : kMathRoutines) BindFunction(e.name, e.routine);
}

}  // namespace zr
