// Math functions: rounding, faults, several values, random numbers, geometry.
#include <cmath>
#include <limits>

#include "Function_Math.h"
#include "call_helpers.h"

namespace zr::testing {
namespace {

// The fixture gives each test Reported and TakeReport, so the fault messages raised by calls can
// be checked.
class MathTest : public ReportCatcher {};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST_F(MathTest, RoundingHalvesToEvenAndIntegerWidths) {
  struct Case {
    const char* fn;
    double x;
    double want;
  } cases[] = {
      {"round", 2.5, 2},     {"round", 3.5, 4},     {"round", -2.5, -2},  {"round", 1e20, 1e20},
      {"round", 0.49999999999999994, 0},            {"floor", -1.5, -2},  {"ceil", -1.5, -1},
      {"floor", 4294967296.0 + 5.5, 5},  // held as a 32-bit integer: the low 32 bits
      {"ceil", 2147483648.0, -2147483648.0},        {"floor", kNaN, 0},   {"frac", -2.75, -0.75},
      {"frac", 3.0, 0},      {"sign", 1e-14, 0},    {"sign", -1e-13, -1}, {"sign", 2e-13, 1},
      {"abs", -3, 3},        {"sqr", -3, 9},        {"degtorad", 180, M_PI},
      {"radtodeg", M_PI, 180},
  };
  // Each case calls one function by name with one real argument. The result is compared within a
  // few ULPs, and the output names the function and argument when a case fails.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CallReal(c.fn, {R(c.x)}), c.want) << c.fn << "(" << c.x << ")";
  // An infinite or NaN argument still gives a defined integer.
  EXPECT_TRUE(std::isfinite(CallReal("floor", {R(kInf)})));
  EXPECT_TRUE(std::isfinite(CallReal("ceil", {R(-kInf)})));
  // An empty report shows that none of the cases above raised a fault.
  EXPECT_EQ(TakeReport(), "");
}

// Rounding halves to even, the sign of a zero result included: only -0
// itself stays -0; a negative value that rounds to zero gives +0.
TEST_F(MathTest, RoundHalfEvenKeepsItsZerosAndHalves) {
  // negative_zero marks the one case where the result must carry its sign bit although it equals
  // 0.
  struct Case {
    double x, want;
    bool negative_zero;
  } cases[] = {
      {-0.0, 0, true},     {0.0, 0, false},   {-0.3, 0, false},  {-0.5, 0, false},   {0.5, 0, false},
      {-1.5, -2, false},   {1.5, 2, false},   {2.5, 2, false},   {-2.5, -2, false},  {0.7, 1, false},
      {4503599627370497.0, 4503599627370497.0, false},           {-4503599627370496.5, -4503599627370496.0, false},
  };
  for (const Case& c : cases) {
    const double r = RoundHalfEven(c.x);
    EXPECT_EQ(r, c.want) << c.x;
    // A negative want must come back negative, and so must -0.0. Every other zero must be +0, so
    // -0.3 rounding to 0 is not left as -0.
    EXPECT_EQ(std::signbit(r), c.want < 0 || c.negative_zero) << c.x;
  }
  // NaN and infinities pass through RoundHalfEven unchanged. The 64-bit conversion below gives
  // them defined integers instead.
  EXPECT_TRUE(std::isnan(RoundHalfEven(kNaN)));
  EXPECT_EQ(RoundHalfEven(kInf), kInf);
  // RoundToInt64 saturates at the ends of int64 and maps NaN to 0. 0.49999999999999994, the
  // largest double below 0.5, must give 0 and not the 1 that floor(x + 0.5) would.
  const struct {
    double x;
    int64_t want;
  } ints[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49999999999999994, 0}, {1e300, INT64_MAX},
              {-1e300, INT64_MIN}, {kNaN, 0}, {-kInf, INT64_MIN}};
  for (const auto& c : ints) EXPECT_EQ(RoundToInt64(c.x), c.want) << c.x;
}

// Each faulting call must return the real 0 and raise its own message.
TEST_F(MathTest, ArithmeticFaultsReportAndGiveZero) {
  struct Case {
    const char* fn;
    std::initializer_list<RValue> args;
    const char* message;
  } cases[] = {
      {"sqrt", {R(-1)}, "Cannot apply sqrt to negative number."},
      {"ln", {R(0)}, "Error in function ln()."},
      {"ln", {R(-1)}, "Error in function ln()."},
      {"log2", {R(-4)}, "Error in function log2()."},
      {"log10", {R(0)}, "Error in function log10()."},
      {"exp", {R(1000)}, "Error in function exp()."},
      {"arcsin", {R(2)}, "Error in function arcsin()."},
      {"arccos", {R(-1.5)}, "Error in function arccos()."},
      {"power", {R(0), R(-1)}, "Error in function power()."},
      {"power", {R(-8), R(1.0 / 3)}, "Error in function power()."},
      {"power", {R(10), R(400)}, "Error in function power()."},
      {"logn", {R(1), R(5)}, "Error in function logn()."},
      {"logn", {R(2), R(0)}, "Error in function logn()."},
      {"logn", {R(0), R(5)}, "Error in function logn()."},
  };
  // Reported checks that the message was raised by the call that was just made.
  for (const Case& c : cases) {
    EXPECT_EQ(CallReal(c.fn, c.args), 0) << c.fn;
    EXPECT_TRUE(Reported(c.message)) << c.fn;
  }
  // Results that are merely small, or exact, are no fault.
  EXPECT_EQ(CallReal("exp", {R(-1000)}), 0);
  // A negative base with a whole exponent has a real result: (-8)^3 = -512. A fractional exponent
  // such as 1/3 does not, and faults above.
  EXPECT_EQ(CallReal("power", {R(-8), R(3)}), -512);
  EXPECT_DOUBLE_EQ(CallReal("logn", {R(2), R(8)}), 3);
  EXPECT_DOUBLE_EQ(CallReal("arctan2", {R(1), R(0)}), M_PI / 2);
  // arctan2 of (0, 0) is defined as 0 and raises no report.
  EXPECT_EQ(CallReal("arctan2", {R(0), R(0)}), 0);
  EXPECT_DOUBLE_EQ(CallReal("sqrt", {R(2.25)}), 1.5);
  EXPECT_EQ(TakeReport(), "");
}

// min and max return the chosen argument itself, keeping its kind, rather than converting it.
TEST_F(MathTest, MinMaxKeepTheKindOfTheChosenArgument) {
  RValue r = Call("min", {S("b"), S("a")});
  EXPECT_TRUE(r.IsString());
  EXPECT_EQ(r.str, "a");
  // A string's real counts as 0, a real's text as empty.
  EXPECT_EQ(CallReal("max", {R(1), S("x")}), 1);
  EXPECT_EQ(CallText("min", {R(1), S("x")}), "x");
  EXPECT_EQ(CallReal("min", {S("x"), R(5)}), 5);
  EXPECT_EQ(CallText("max", {S("x"), R(5)}), "x");
  EXPECT_EQ(CallReal("max", {R(3), R(7), R(5)}), 7);
  // With no arguments, min gives the real 0.
  EXPECT_EQ(CallReal("min", {}), 0);
  EXPECT_EQ(CallReal("min3", {R(3), R(-7), R(5)}), -7);
  EXPECT_EQ(CallReal("max3", {R(3), R(-7), R(5)}), 5);
  // Ordinal order: upper case sorts before lower case.
  EXPECT_EQ(CallText("max", {S("a"), S("B")}), "a");
}

TEST_F(MathTest, MeanMedianChooseClampLerp) {
  EXPECT_EQ(CallReal("mean", {R(1), R(2), R(3), R(4)}), 2.5);
  EXPECT_EQ(CallReal("mean", {}), 0);
  // With an even count the lower middle value is taken, not the mean: sorted 1,2,3,4 gives 2, not
  // 2.5.
  EXPECT_EQ(CallReal("median", {R(3), R(1), R(2), R(4)}), 2);
  EXPECT_EQ(CallReal("median", {R(5), R(1), R(3)}), 3);
  // Sorted 1,2,2,9 gives the lower middle value, 2, and duplicates are counted.
  EXPECT_EQ(CallReal("median", {R(2), R(2), R(1), R(9)}), 2);
  EXPECT_EQ(CallReal("median", {}), 0);
  EXPECT_EQ(CallReal("clamp", {R(5), R(0), R(3)}), 3);
  EXPECT_EQ(CallReal("clamp", {R(-5), R(0), R(3)}), 0);
  EXPECT_EQ(CallReal("lerp", {R(10), R(20), R(0.25)}), 12.5);
  // choose with no arguments gives the real 0.
  EXPECT_EQ(CallReal("choose", {}), 0);
  // Twenty draws check that every result is one of the arguments and keeps its kind.
  for (int i = 0; i < 20; ++i) {
    RValue c = Call("choose", {R(1), S("two"), R(3)});
    EXPECT_TRUE((c.IsReal() && (c.val == 1 || c.val == 3)) || (c.IsString() && c.str == "two"));
  }
}

TEST_F(MathTest, RandomGeneratorIsExact) {
  Call("random_set_seed", {R(1)});
  // seed := seed * 134775813 + 1 (mod 2^32); a real draw is seed / 2^32.
  EXPECT_EQ(CallReal("random", {R(1)}), 134775814.0 / 4294967296.0);
  // random_get_seed returns the state after the draw, 1 * 134775813 + 1 = 134775814.
  EXPECT_EQ(CallReal("random_get_seed"), 134775814);
  // The next state is 134775814 * 134775813 + 1 mod 2^32 = 3698175007. random(10) scales the draw
  // by 10.
  EXPECT_EQ(CallReal("random", {R(10)}), 3698175007.0 / 4294967296.0 * 10);
  // The seed reads back as a signed 32-bit number.
  EXPECT_EQ(CallReal("random_get_seed"), double(int32_t(3698175007u)));
  // An integer draw below n is (seed * n) div 2^32.
  Call("random_set_seed", {R(12345)});
  // The state becomes 1655067934, and 1655067934 * 10 div 2^32 = 16550679340 div 4294967296 = 3.
  EXPECT_EQ(CallReal("irandom", {R(9.7)}), 3);  // below floor(9.7) + 1 = 10
  EXPECT_EQ(CallReal("random_get_seed"), 1655067934);
  // Seeds keep their low 32 bits.
  Call("random_set_seed", {R(-1)});
  // -1 is stored as the 32-bit pattern of -1 and reads back unchanged.
  EXPECT_EQ(CallReal("random_get_seed"), -1);
  // 2^32 + 5 keeps only its low 32 bits, which are 5.
  Call("random_set_seed", {R(4294967296.0 + 5)});
  EXPECT_EQ(CallReal("random_get_seed"), 5);
}

TEST_F(MathTest, RandomRangesStayInside) {
  Call("random_set_seed", {R(7)});
  for (int i = 0; i < 200; ++i) {
    // The bounds are given in reverse order, and the draw still falls in [2, 5).
    double a = CallReal("random_range", {R(5), R(2)});
    EXPECT_TRUE(a >= 2 && a < 5) << a;
    // Both bounds are floored first, 5.9 to 5 and 2.2 to 2, and then both ends are included.
    double b = CallReal("irandom_range", {R(5.9), R(2.2)});  // floored: 2 .. 5
    EXPECT_TRUE(b >= 2 && b <= 5 && b == std::floor(b)) << b;
    double c = CallReal("irandom", {R(3)});
    EXPECT_TRUE(c >= 0 && c <= 3 && c == std::floor(c)) << c;
  }
  // Empty and huge ranges are defined.
  EXPECT_EQ(CallReal("irandom", {R(-5)}), 0);
  // A span too wide for an integer must still give a finite result rather than overflowing.
  double h = CallReal("irandom_range", {R(-1e300), R(1e300)});
  EXPECT_TRUE(std::isfinite(h));
  EXPECT_TRUE(std::isfinite(CallReal("irandom", {R(kNaN)})));
}

// Directions are in degrees, counterclockwise, with y growing downward: (0, 10) lies at 270 and
// (10, -10) at 45.
TEST_F(MathTest, Geometry) {
  struct Case {
    const char* fn;
    std::initializer_list<RValue> args;
    double want;
  } cases[] = {
      {"point_direction", {R(0), R(0), R(0), R(10)}, 270},
      {"point_direction", {R(0), R(0), R(0), R(-10)}, 90},
      {"point_direction", {R(3), R(3), R(3), R(3)}, 0},
      {"point_direction", {R(0), R(0), R(10), R(-10)}, 45},
      {"point_direction", {R(0), R(0), R(-10), R(0)}, 180},
      {"point_direction", {R(0), R(0), R(10), R(10)}, 315},
      {"point_distance", {R(1), R(1), R(4), R(5)}, 5},
      {"point_distance_3d", {R(0), R(0), R(0), R(2), R(3), R(6)}, 7},
      {"lengthdir_x", {R(10), R(90)}, 0},
      {"lengthdir_y", {R(10), R(90)}, -10},
      {"lengthdir_x", {R(10), R(60)}, 5},
      {"lengthdir_y", {R(2), R(45)}, -std::sqrt(2.0)},
      {"dot_product", {R(1), R(0), R(0), R(1)}, 0},
      {"dot_product", {R(3), R(0), R(2), R(0)}, 1},
      {"dot_product", {R(0), R(0), R(2), R(0)}, 0},  // a vector of length 0
      {"dot_product_3d", {R(1), R(0), R(0), R(-2), R(0), R(0)}, -1},
  };
  // Compared within a few ULPs. The next check is exact.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CallReal(c.fn, c.args), c.want) << c.fn;
  // Snapped exactly, not merely close.
  EXPECT_EQ(CallReal("lengthdir_x", {R(10), R(90)}), 0.0);
}

TEST_F(MathTest, KindsAndArgumentsOfTheOtherKind) {
  EXPECT_EQ(CallReal("is_real", {R(1)}), 1);
  EXPECT_EQ(CallReal("is_real", {S("1")}), 0);
  EXPECT_EQ(CallReal("is_string", {S("")}), 1);
  // A string where a real is expected reads as 0.
  EXPECT_EQ(CallReal("abs", {S("-5")}), 0);
  // The string reads as 0, and cos(0) is 1.
  EXPECT_EQ(CallReal("cos", {S("x")}), 1);
}

}  // namespace
}  // namespace zr::testing
