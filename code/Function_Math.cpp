// Math functions: kinds of values, random numbers, rounding, arithmetic and
// trigonometry, functions over several values, and geometric helpers.
#include "Function_Math.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Code_Function.h"
#include "Function_String.h"
#include "Variable_Class.h"

namespace zr {

// ---- Integer conversion -----------------------------------------------------

double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  double f = std::floor(x);
  double d = x - f;  // exact for every finite double
  if (d > 0.5) return f + 1.0;
  if (d < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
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
  double x = RealOf(args[0]);
  double v = Fn(x);
  if (Faulty(v, x)) {
    ReportFunctionError(std::string("Error in function ") + name + "().");
    v = 0.0;
  }
  SetReal(result, v);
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

void F_IsReal(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, args[0].IsReal() ? 1 : 0); }
void F_IsString(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, args[0].IsString() ? 1 : 0); }

void F_Random(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, RandomDraw() * RealOf(args[0]));
}

void F_RandomRange(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double a = RealOf(args[0]), b = RealOf(args[1]);
  double lo = std::fmin(a, b), hi = std::fmax(a, b);
  SetReal(result, lo + RandomDraw() * (hi - lo));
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

void F_IRandom(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  // A draw below floor(x) + 1; below 0 (an empty range) the draw gives 0.
  int64_t f = FloorInt(RealOf(args[0]));
  SetReal(result, static_cast<double>(RandomBelow(f < 0 ? 0 : RangeSize(0, f))));
}

void F_IRandomRange(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  int64_t a = FloorInt(RealOf(args[0])), b = FloorInt(RealOf(args[1]));
  int64_t lo = std::min(a, b), hi = std::max(a, b);
  SetReal(result, static_cast<double>(lo) + static_cast<double>(RandomBelow(RangeSize(lo, hi))));
}

void F_RandomSetSeed(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetRandomSeed(static_cast<uint32_t>(RoundToInt64(RealOf(args[0]))));
}

void F_RandomGetSeed(CInstance*, CInstance*, int, RValue& result, RValue*) {
  SetReal(result, static_cast<double>(static_cast<int32_t>(RandomSeed())));
}

void F_Randomize(CInstance*, CInstance*, int, RValue&, RValue*) { Randomize(); }

// ---- Rounding and arithmetic ----------------------------------------------------------

void F_Abs(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, std::fabs(RealOf(args[0]))); }
void F_Round(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, RoundHalfEven(RealOf(args[0]))); }

// floor and ceil are held as signed 32-bit integers.
double Low32(int64_t v) { return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v))); }
void F_Floor(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, Low32(SaturateToInt64(std::floor(RealOf(args[0])))));
}
void F_Ceil(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, Low32(SaturateToInt64(std::ceil(RealOf(args[0])))));
}

void F_Sign(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x = RealOf(args[0]);
  SetReal(result, x <= -kSignEpsilon ? -1.0 : (x < kSignEpsilon ? 0.0 : 1.0));
}

void F_Frac(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x = RealOf(args[0]);
  SetReal(result, x - std::trunc(x));
}

void F_Sqrt(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x = RealOf(args[0]);
  if (x < 0) {
    ReportFunctionError("Cannot apply sqrt to negative number.");
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, std::sqrt(x));
}

void F_Sqr(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x = RealOf(args[0]);
  SetReal(result, x * x);
}

void F_Exp(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Exp>(result, args, "exp"); }
void F_Ln(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Ln>(result, args, "ln"); }
void F_Log2(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Log2>(result, args, "log2"); }
void F_Log10(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Log10>(result, args, "log10"); }
void F_Sin(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, std::sin(RealOf(args[0]))); }
void F_Cos(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, std::cos(RealOf(args[0]))); }
void F_Tan(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, std::tan(RealOf(args[0]))); }
void F_ArcSin(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Asin>(result, args, "arcsin"); }
void F_ArcCos(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Acos>(result, args, "arccos"); }
void F_ArcTan(CInstance*, CInstance*, int, RValue& result, RValue* args) { Unary<Atan>(result, args, "arctan"); }

void F_ArcTan2(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double y = RealOf(args[0]), x = RealOf(args[1]);
  double v = std::atan2(y, x);
  if (Faulty(v, y, x)) {
    ReportFunctionError("Error in function arctan2().");
    v = 0.0;
  }
  SetReal(result, v);
}

void F_DegToRad(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, RealOf(args[0]) * kDegToRad); }
void F_RadToDeg(CInstance*, CInstance*, int, RValue& result, RValue* args) { SetReal(result, RealOf(args[0]) * kRadToDeg); }

void F_Power(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x = RealOf(args[0]), n = RealOf(args[1]);
  double v = std::pow(x, n);
  if (Faulty(v, x, n)) {
    ReportFunctionError("Error in function power().");
    v = 0.0;
  }
  SetReal(result, v);
}

void F_LogN(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double n = RealOf(args[0]), x = RealOf(args[1]);
  double v = std::log(x) / std::log(n);
  // The logarithm of 0 or of a negative number, and base 1, are faults.
  if (Faulty(v, n, x) || x <= 0 || n <= 0) {
    ReportFunctionError("Error in function logn().");
    v = 0.0;
  }
  SetReal(result, v);
}

// ---- Several values -------------------------------------------------------------------

// The running result of min and max: replaced by an argument that is smaller
// (min) or larger (max), each compared in the kind of the running result.
void Extreme(int argc, RValue& result, const RValue* args, bool want_max) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  int best = 0;
  for (int i = 1; i < argc; ++i) {
    const RValue& cur = args[best];
    bool replace;
    if (cur.IsReal()) {
      double a = RealOf(args[i]);
      replace = want_max ? a > cur.val : a < cur.val;
    } else {
      int c = CompareTexts(TextOf(args[i]), cur.str);
      replace = want_max ? c > 0 : c < 0;
    }
    if (replace) best = i;
  }
  result = args[best];
}

void F_Min(CInstance*, CInstance*, int argc, RValue& result, RValue* args) { Extreme(argc, result, args, false); }
void F_Max(CInstance*, CInstance*, int argc, RValue& result, RValue* args) { Extreme(argc, result, args, true); }
void F_Min3(CInstance*, CInstance*, int, RValue& result, RValue* args) { Extreme(3, result, args, false); }
void F_Max3(CInstance*, CInstance*, int, RValue& result, RValue* args) { Extreme(3, result, args, true); }

void F_Mean(CInstance*, CInstance*, int argc, RValue& result, RValue* args) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += RealOf(args[i]);
  SetReal(result, sum / argc);
}

void F_Median(CInstance*, CInstance*, int argc, RValue& result, RValue* args) {
  // The first v with fewer than half of the values below it and at least
  // half at or below it: the lower middle value for an even count.
  SetReal(result, 0.0);
  for (int i = 0; i < argc; ++i) {
    double v = RealOf(args[i]);
    int below = 0, at_or_below = 0;
    for (int j = 0; j < argc; ++j) {
      double w = RealOf(args[j]);
      if (w < v) ++below;
      if (w <= v) ++at_or_below;
    }
    if (2 * below < argc && 2 * at_or_below >= argc) {
      SetReal(result, v);
      return;
    }
  }
}

void F_Choose(CInstance*, CInstance*, int argc, RValue& result, RValue* args) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  result = args[RandomBelow(argc)];
}

void F_Clamp(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x = RealOf(args[0]), lo = RealOf(args[1]), hi = RealOf(args[2]);
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  SetReal(result, x);
}

void F_Lerp(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double a = RealOf(args[0]), b = RealOf(args[1]), t = RealOf(args[2]);
  SetReal(result, a + (b - a) * t);
}

// ---- Geometry ---------------------------------------------------------------------------

void F_PointDistance(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double dx = RealOf(args[2]) - RealOf(args[0]), dy = RealOf(args[3]) - RealOf(args[1]);
  SetReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3d(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double dx = RealOf(args[3]) - RealOf(args[0]), dy = RealOf(args[4]) - RealOf(args[1]),
         dz = RealOf(args[5]) - RealOf(args[2]);
  SetReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double dx = RealOf(args[2]) - RealOf(args[0]), dy = RealOf(args[3]) - RealOf(args[1]);
  double d;
  if (dx == 0) {
    d = dy > 0 ? 270.0 : (dy < 0 ? 90.0 : 0.0);
  } else {
    double a = std::atan2(dy, dx) * kRadToDeg;
    d = a > 0 ? 360.0 - a : -a;
  }
  SetReal(result, d);
}

void F_LengthDirX(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, SnapToInteger(RealOf(args[0]) * std::cos(RealOf(args[1]) * kDegToRad)));
}

void F_LengthDirY(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, SnapToInteger(-RealOf(args[0]) * std::sin(RealOf(args[1]) * kDegToRad)));
}

// The cosine of the angle between two vectors; 0 when either has length 0.
double Cosine(double dot, double len1, double len2) {
  double d = len1 * len2;
  return d == 0 ? 0.0 : dot / d;
}

void F_DotProduct(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x1 = RealOf(args[0]), y1 = RealOf(args[1]), x2 = RealOf(args[2]), y2 = RealOf(args[3]);
  SetReal(result, Cosine(x1 * x2 + y1 * y2, std::sqrt(x1 * x1 + y1 * y1), std::sqrt(x2 * x2 + y2 * y2)));
}

void F_DotProduct3d(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  double x1 = RealOf(args[0]), y1 = RealOf(args[1]), z1 = RealOf(args[2]);
  double x2 = RealOf(args[3]), y2 = RealOf(args[4]), z2 = RealOf(args[5]);
  SetReal(result, Cosine(x1 * x2 + y1 * y2 + z1 * z2, std::sqrt(x1 * x1 + y1 * y1 + z1 * z1),
                         std::sqrt(x2 * x2 + y2 * y2 + z2 * z2)));
}

}  // namespace

void BindMathFunctions() {
  struct Binding {
    const char* name;
    TRoutine routine;
  };
  static constexpr Binding kBindings[] = {
      {"is_real", F_IsReal},
      {"is_string", F_IsString},
      {"random", F_Random},
      {"random_range", F_RandomRange},
      {"irandom", F_IRandom},
      {"irandom_range", F_IRandomRange},
      {"random_set_seed", F_RandomSetSeed},
      {"random_get_seed", F_RandomGetSeed},
      {"randomize", F_Randomize},
      {"abs", F_Abs},
      {"round", F_Round},
      {"floor", F_Floor},
      {"ceil", F_Ceil},
      {"sign", F_Sign},
      {"frac", F_Frac},
      {"sqrt", F_Sqrt},
      {"sqr", F_Sqr},
      {"exp", F_Exp},
      {"ln", F_Ln},
      {"log2", F_Log2},
      {"log10", F_Log10},
      {"sin", F_Sin},
      {"cos", F_Cos},
      {"tan", F_Tan},
      {"arcsin", F_ArcSin},
      {"arccos", F_ArcCos},
      {"arctan", F_ArcTan},
      {"arctan2", F_ArcTan2},
      {"degtorad", F_DegToRad},
      {"radtodeg", F_RadToDeg},
      {"power", F_Power},
      {"logn", F_LogN},
      {"min", F_Min},
      {"max", F_Max},
      {"min3", F_Min3},
      {"max3", F_Max3},
      {"mean", F_Mean},
      {"median", F_Median},
      {"choose", F_Choose},
      {"clamp", F_Clamp},
      {"lerp", F_Lerp},
      {"dot_product", F_DotProduct},
      {"dot_product_3d", F_DotProduct3d},
      {"point_distance_3d", F_PointDistance3d},
      {"point_distance", F_PointDistance},
      {"point_direction", F_PointDirection},
      {"lengthdir_x", F_LengthDirX},
      {"lengthdir_y", F_LengthDirY},
  };
  for (const auto& b : kBindings) BindFunction(b.name, b.routine);
}

}  // namespace zr
