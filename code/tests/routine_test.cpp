// What every builtin routine shares: the argument readers, the result helpers
// and the guard.
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "Routine.h"
#include "call_helpers.h"

namespace zr::testing {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each case gives a value and what the 32-bit, 64-bit and colour readers must return for it.
TEST(RoutineArguments, IntegersRoundHalvesToEvenAndSaturate) {
  struct Case {
    RValue v;
    int32_t i32;    // ArgInt
    int64_t i64;    // ArgInt64
    int64_t color;  // ArgColor
  } cases[] = {
      {R(0.5), 0, 0, 0},
      {R(1.5), 2, 2, 2},
      {R(2.5), 2, 2, 2},
      {R(-0.5), 0, 0, 0},
      {R(-1.5), -2, -2, -2},
      {R(-2.5), -2, -2, -2},
      {R(2.4999999999999996), 2, 2, 2},
      {R(-3.7), -4, -4, -4},
      {R(16777215.0), 16777215, 16777215, 16777215},
      {R(kNaN), 0, 0, 0},
      {R(kInf), INT32_MAX, INT64_MAX, INT64_MAX},
      {R(-kInf), INT32_MIN, INT64_MIN, INT64_MIN},
      // The 32-bit reader saturates where the 64-bit one still counts.
      {R(2147483647.5), INT32_MAX, 2147483648, 2147483648},
      {R(-2147483650.5), INT32_MIN, -2147483650, -2147483650},
      {R(1e19), INT32_MAX, INT64_MAX, INT64_MAX},
      // A colour is held at the ends of the range from 9.2e18 on.
      {R(9.21e18), INT32_MAX, 9210000000000000000, INT64_MAX},
      {R(-9.2e18), INT32_MIN, -9200000000000000000, INT64_MIN},
      {R(9.19e18), INT32_MAX, 9190000000000000000, 9190000000000000000},
      // A string where a real is expected reads as 0.
      {S("7"), 0, 0, 0},
      {S("2.5"), 0, 0, 0},
  };
  // A string is labelled with quotes in the failure output, so '7' cannot be confused with the
  // real 7.
  for (const Case& c : cases) {
    const std::string what = c.v.IsString() ? "'" + c.v.str + "'" : std::to_string(c.v.val);
    EXPECT_EQ(ArgInt(c.v), c.i32) << what;
    EXPECT_EQ(ArgInt64(c.v), c.i64) << what;
    EXPECT_EQ(ArgColor(c.v), c.color) << what;
  }
}

// The readers round inline in the common range and hand the rest to
// RoundToInt64/RoundToInt32: both ways must agree everywhere, at the edges of
// the inline range most of all.
TEST(RoutineArguments, IntegerReadersAgreeWithTheValueConversions) {
  // The integer readers are compared with RoundToInt64 and RoundToInt32 over values that cover
  // every rounding case.
  std::vector<double> xs;
  // Quarter steps from -10 to 10 include every .5 halfway case and the values on either side of
  // it.
  for (int k = -40; k <= 40; ++k) xs.push_back(k / 4.0);
  const double two52 = 4503599627370496.0, two31 = 2147483648.0;
  // These are the edges of the inline range, the int32 limits, the point where colours saturate,
  // and the largest int64 as a double, each taken with both signs.
  for (double edge : {two52, two31, two31 - 1, 9.2e18, 9.223372036854775807e18}) {
    for (double e : {edge, -edge}) {
      xs.push_back(e);
      // nextafter gives the neighbouring double on each side, one toward zero and one away from
      // it. The offsets add halves and whole steps around the edge.
      xs.push_back(std::nextafter(e, 0.0));
      xs.push_back(std::nextafter(e, e * 2));
      for (double off : {-1.5, -0.5, 0.5, 1.5}) xs.push_back(e + off);
    }
  }
  xs.push_back(0.49999999999999994);
  xs.push_back(-0.49999999999999994);
  // The smallest denormal must round to 0 both ways.
  xs.push_back(std::numeric_limits<double>::denorm_min());
  for (double x : xs) {
    EXPECT_EQ(ArgInt64(R(x)), RoundToInt64(x)) << std::hexfloat << x;
    EXPECT_EQ(ArgInt(R(x)), RoundToInt32(x)) << std::hexfloat << x;
  }
}

// Each reader looks only at its own kind. A string reads as the real 0 and the condition false,
// and a real reads as empty text.
TEST(RoutineArguments, RealsConditionsAndTextsReadTheirOwnKindOnly) {
  struct Case {
    RValue v;
    double real;
    bool cond;
    const char* text;
  } cases[] = {
      {R(0.5), 0.5, true, ""},
      {R(0.49999999999999994), 0.49999999999999994, false, ""},
      {R(-1), -1, false, ""},
      {R(kInf), kInf, true, ""},
      {R(-kInf), -kInf, false, ""},
      {S("1"), 0, false, "1"},
      {S(""), 0, false, ""},
      {S("words"), 0, false, "words"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArgReal(c.v), c.real) << c.text;
    // A condition holds from 0.5 upward, so 0.49999999999999994, -1, -inf and NaN are all false.
    EXPECT_EQ(ArgBool(c.v), c.cond) << c.real << " '" << c.text << "'";
    EXPECT_EQ(ArgText(c.v), c.text) << c.real;
  }
  EXPECT_TRUE(std::isnan(ArgReal(R(kNaN))));
  EXPECT_FALSE(ArgBool(R(kNaN)));
}

// A formatter passed as ArgShown's template argument. It is used for reals only.
std::string Marked(double x) { return "<" + std::to_string(int(x)) + ">"; }

TEST(RoutineArguments, ShownTextsWriteRealsAsNumbers) {
  EXPECT_EQ(ArgShown(S("3")), "3");
  EXPECT_EQ(ArgShown(R(3)), "3");
  // A real that is not whole is shown with two decimals.
  EXPECT_EQ(ArgShown(R(2.5)), "2.50");
  EXPECT_EQ(ArgShown(R(kNaN)), "ERROR");
  // With a formatter, reals go through it. Strings are still returned as they are.
  EXPECT_EQ(ArgShown<Marked>(R(42)), "<42>");
  EXPECT_EQ(ArgShown<Marked>(S("as is")), "as is");
}

// Each helper sets the kind and clears the other field, so no text or number from an earlier kind
// is left behind.
TEST(RoutineResults, HelpersSwitchTheKindOfTheResult) {
  RValue r = S("old text");
  ReturnReal(r, 2.5);
  EXPECT_TRUE(r.IsReal());
  EXPECT_EQ(r.val, 2.5);
  EXPECT_EQ(r.str, "");
  ReturnText(r, std::string("built"));
  EXPECT_TRUE(r.IsString());
  EXPECT_EQ(r.val, 0);
  EXPECT_EQ(r.str, "built");
  ReturnBool(r, true);
  EXPECT_TRUE(r.IsReal());
  EXPECT_EQ(r.val, 1);
  ReturnText(r, "literal");
  EXPECT_EQ(r.str, "literal");
  ReturnBool(r, false);
  EXPECT_TRUE(r.IsReal());
  EXPECT_EQ(r.val, 0);
}

// ---- The guard ----------------------------------------------------------------------------------

constexpr char kTestFamily[] = "a test function";

// ZR_ROUTINE supplies the routine's parameters, among them r, argc and a, which the bodies use.
ZR_ROUTINE(FRunsOutOfMemory) {
  ReturnText(r, "half done");
  // The result is changed before the throw, so the guard must overwrite it as well as catch the
  // exception.
  throw std::bad_alloc();
}
ZR_ROUTINE(FFailsInside) {
  ReturnReal(r, 5);
  throw std::runtime_error("broken");
}
ZR_ROUTINE(FThrowsAnything) {
  ReturnReal(r, 5);
  throw 7;
}
ZR_ROUTINE(FCountsArguments) { ReturnReal(r, argc + ArgReal(a[0])); }

class RoutineGuard : public ReportCatcher {};

// Guarded turns bad_alloc into an out-of-memory report and any other exception into an
// unexpected-error report. Either way the result becomes the real 0.
TEST_F(RoutineGuard, AnExceptionBecomesAReportAndTheRealZero) {
  struct Case {
    TRoutine routine;
    const char* message;
  } cases[] = {
      {Guarded<FRunsOutOfMemory, kTestFamily>, "Out of memory in a test function."},
      {Guarded<FFailsInside, kTestFamily>, "Unexpected error in a test function."},
      {Guarded<FThrowsAnything, kTestFamily>, "Unexpected error in a test function."},
  };
  for (const Case& c : cases) {
    RValue args[kMaxArguments];
    RValue r = S("unset");
    // Only a few slots are read, but the array is full-sized to match what CallFunction passes to
    // routines.
    c.routine(nullptr, nullptr, 0, r, args);
    EXPECT_TRUE(r.IsReal()) << c.message;
    EXPECT_EQ(r.val, 0) << c.message;
    EXPECT_EQ(r.str, "") << c.message;
    // The message is the report's last line, after the lines of its context.
    const std::string report = TakeReport();
    // With no newline, rfind returns npos, and npos + 1 wraps to 0, so the whole report is
    // compared.
    EXPECT_EQ(report.substr(report.rfind('\n') + 1), c.message);
  }
}

TEST_F(RoutineGuard, ARoutineThatReturnsPassesThrough) {
  RValue args[kMaxArguments];
  args[0] = R(10);
  RValue r;
  Guarded<FCountsArguments, kTestFamily>(nullptr, nullptr, 3, r, args);
  // With argc 3 and a[0] 10, the result is 3 + 10 = 13. It passes through the guard unchanged,
  // with no report.
  EXPECT_EQ(r.val, 13);
  EXPECT_EQ(TakeReport(), "");
}

}  // namespace
}  // namespace zr::testing
