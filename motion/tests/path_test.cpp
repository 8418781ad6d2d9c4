/*
 * Checks path geometry, the path table, path following and the script path functions, all against
 * a shared global table that the tests fill with LoadPaths and that the fixture clears. Make
 * builds a CPath by applying kind, closed and precision before the points. ExpectPoints then
 * compares the computed polyline, i_intpoints, not the way points in i_points. Record writes a raw
 * path record field by field so that malformed sizes can be fed to LoadPaths. Following builds an
 * RPathState that AdvancePath moves one step at a time, and StartPath fills the same state from a
 * table entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Function_Path.h"
#include "Path_Class.h"
#include "datastructs/tests/routine_fixture.h"
#include "runner/GameFile.h"
#include "runner/Support_Stream.h"

using namespace zr;

namespace {

// Kind, closed and precision are set before the points, so the polyline the tests read reflects
// all three. The defaults give an open straight path at precision 4.
CPath Make(std::initializer_list<RWayPoint> points, int kind = 0, bool closed = false, int precision = 4) {
  CPath p;
  p.SetKind(kind);
  p.SetClosed(closed);
  p.SetPrecision(precision);
  p.SetPoints(points);
  return p;
}

// Asserting the count first stops the test before the loop could index past the end of a polyline
// that is too short.
void ExpectPoints(const CPath& p, std::initializer_list<RWayPoint> want) {
  ASSERT_EQ(p.i_intcount, int32_t(want.size()));
  size_t i = 0;
  for (const RWayPoint& w : want) {
    EXPECT_DOUBLE_EQ(p.i_intpoints[i].x, w.x) << "point " << i;
    EXPECT_DOUBLE_EQ(p.i_intpoints[i].y, w.y) << "point " << i;
    EXPECT_DOUBLE_EQ(p.i_intpoints[i].speed, w.speed) << "point " << i;
    ++i;
  }
}

// Fields are written in the order the loader reads them, followed by three reals per point (x, y,
// speed). With count 2 the values hold six reals.
std::vector<uint8_t> Record(int32_t version, int32_t kind, bool closed, int32_t precision, int32_t count,
                            std::vector<double> values) {
  CStream s;
  s.WriteInteger(version);
  s.WriteInteger(kind);
  s.WriteBoolean(closed);
  s.WriteInteger(precision);
  s.WriteInteger(count);
  for (double v : values) s.WriteReal(v);
  return s.Buffer();
}

}  // namespace

// ---- The polyline ---------------------------------------------------------------------

TEST(Path, StraightClosedPathReturnsToItsStart) {
  // Closing appends the first point again. Length is 100 + 100 + sqrt(100² + 100²) ≈ 341.42, so
  // position 0.5 is 170.71 pixels in, which is 70.71 up the second stretch from (100, 0).
  CPath p = Make({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 0, true);
  ExpectPoints(p, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 0, 100}});
  EXPECT_NEAR(p.i_length, 200 + std::sqrt(20000.0), 1e-9);
  double x, y, s;
  p.GetPosition(0.5, x, y, s);
  EXPECT_DOUBLE_EQ(x, 100);
  EXPECT_NEAR(y, 70.7107, 1e-4);
}

// At depth 1 the corner point is A/4 + C/2 + B/4 = (12.5 + 50 + 25, 12.5) = (87.5, 12.5). Its
// speed is 75/4 + 50/2 + 25/4 = 50, where 75 and 25 are the speeds at the midpoints A and B. Depth
// 0 keeps only the ends.
TEST(Path, SmoothPathHalvesEachCornerToThePrecision) {
  // One corner: A = (50, 0), C = (100, 0), B = (100, 50); speeds 100, 50, 0.
  const std::initializer_list<RWayPoint> corner = {{0, 0, 100}, {100, 0, 50}, {100, 100, 0}};
  ExpectPoints(Make(corner, 1, false, 0), {{0, 0, 100}, {100, 100, 0}});
  // Depth 2 halves each side again, adding the quarter points. A corner gives 2^d − 1 points, so
  // three here.
  ExpectPoints(Make(corner, 1, false, 1), {{0, 0, 100}, {87.5, 12.5, 50}, {100, 100, 0}});
  ExpectPoints(Make(corner, 1, false, 2),
               {{0, 0, 100}, {71.875, 3.125, 62.5}, {87.5, 12.5, 50}, {96.875, 28.125, 37.5}, {100, 100, 0}});
  // A control point within 4 pixels of both ends is not halved further.
  ExpectPoints(Make({{0, 0, 100}, {4, 0, 100}, {4, 4, 100}}, 1, false, 8), {{0, 0, 100}, {3.5, 0.5, 100}, {4, 4, 100}});
  // Closed: one piece per way point, then the first point again; without
  // depth nothing at all.
  CPath closed = Make({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 1, true, 1);
  // Three way points give three corner pieces of one point each, plus the repeated first point,
  // for a total of four.
  ASSERT_EQ(closed.i_intcount, 4);
  EXPECT_DOUBLE_EQ(closed.i_intpoints[3].x, closed.i_intpoints[0].x);
  EXPECT_EQ(Make({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 1, true, 0).i_intcount, 0);
}

TEST(Path, ClosedSmoothPathPositions) {
  // A square smoothed at depth 1: one point cut from each corner, the first
  // again at the end; four stretches of 75 pixels. Speeds blend as the
  // places do.
  const CPath p = Make({{0, 0, 100}, {100, 0, 100}, {100, 100, 20}, {0, 100, 100}}, 1, true, 1);
  // The polyline begins at the corner of the second way point. At (100, 0) the speeds blend as
  // 100/4 + 100/2 + 60/4 = 90, and each side runs 75 pixels, from 12.5 to 87.5.
  ExpectPoints(p, {{87.5, 12.5, 90}, {87.5, 87.5, 40}, {12.5, 87.5, 90}, {12.5, 12.5, 100}, {87.5, 12.5, 90}});
  EXPECT_DOUBLE_EQ(p.i_length, 300);
  struct Case {
    double position, x, y, speed;
  };
  // 0.125 × 300 = 37.5 pixels, halfway down the first stretch, so y = 50 and speed = (90 + 40)/2 =
  // 65. Positions 1.5 and −1 land on the start rather than wrapping to 0.5, so out-of-range
  // positions are clamped.
  const Case cases[] = {
      {0, 87.5, 12.5, 90},   {0.125, 87.5, 50, 65}, {0.25, 87.5, 87.5, 40}, {0.5, 12.5, 87.5, 90},
      {0.875, 50, 12.5, 95}, {1, 87.5, 12.5, 90},   {1.5, 87.5, 12.5, 90},  {-1, 87.5, 12.5, 90},
  };
  for (const Case& c : cases) {
    double x, y, s;
    p.GetPosition(c.position, x, y, s);
    EXPECT_NEAR(x, c.x, 1e-9) << c.position;
    EXPECT_NEAR(y, c.y, 1e-9) << c.position;
    EXPECT_NEAR(s, c.speed, 1e-9) << c.position;
  }
}

TEST(Path, PositionLookup) {
  // A path without points reads as the origin with speed 100.
  CPath empty;
  double x, y, s;
  empty.GetPosition(0.3, x, y, s);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(s, 100);

  // A single point is returned for every position.
  CPath one = Make({{7, 8, 40}}, 0, false);
  EXPECT_EQ(one.XPosition(0.9), 7);
  EXPECT_EQ(one.Speed(0.9), 40);

  // A zero-length stretch in the middle does not disturb the lookup.
  CPath p = Make({{0, 0, 100}, {100, 0, 50}, {100, 0, 0}, {100, 100, 0}}, 0, false);
  EXPECT_EQ(p.XPosition(-3), 0);
  EXPECT_EQ(p.YPosition(7), 100);
  EXPECT_DOUBLE_EQ(p.XPosition(0.25), 50);
  EXPECT_DOUBLE_EQ(p.Speed(0.25), 75);
  EXPECT_DOUBLE_EQ(p.YPosition(0.75), 50);
  EXPECT_DOUBLE_EQ(p.Speed(0.75), 0);
  // NaN is read as the start of the path.
  EXPECT_EQ(p.XPosition(std::nan("")), 0);
}

TEST(Path, EditsKeepThePolylineCurrent) {
  CPath p = Make({{0, 0, 100}, {100, 0, 100}}, 0, false);
  // Inserting at index 1 puts (50, 50) between the two ends, making two stretches of sqrt(5000)
  // each.
  p.InsertPoint(1, 50, 50, 100);
  EXPECT_EQ(p.i_count, 3);
  EXPECT_NEAR(p.i_length, 2 * std::sqrt(5000.0), 1e-9);
  // Out-of-range indices change nothing.
  p.InsertPoint(4, 1, 1, 1);
  p.ChangePoint(3, 1, 1, 1);
  p.DeletePoint(-1);
  EXPECT_EQ(p.i_count, 3);
  // Deleting the inserted point restores the single 100-pixel stretch.
  p.DeletePoint(1);
  EXPECT_DOUBLE_EQ(p.i_length, 100);
  // AddPoint returns the new point's index, and the open path gains a second 100-pixel stretch.
  EXPECT_EQ(p.AddPoint(100, 100, 100), 2);
  EXPECT_DOUBLE_EQ(p.i_length, 200);
  // Appending the path to itself copies its three points, giving six.
  p.Append(p);
  EXPECT_EQ(p.i_count, 6);
  // A kind outside the accepted values is stored as 0, and precision is capped at 8.
  p.SetKind(7);
  EXPECT_EQ(p.i_kind, 0);
  p.SetPrecision(20);
  EXPECT_EQ(p.i_precision, 8);
}

TEST(Path, GeometryAboutTheCentre) {
  struct Case {
    const char* name;
    void (*edit)(CPath&);
    std::initializer_list<RWayPoint> want;
  };
  // Way points (0, 0), (100, 0), (100, 50): centre (50, 25).
  const Case cases[] = {
      {"reverse", [](CPath& p) { p.Reverse(); }, {{100, 50, 3}, {100, 0, 2}, {0, 0, 1}}},
      {"mirror", [](CPath& p) { p.Mirror(); }, {{100, 0, 1}, {0, 0, 2}, {0, 50, 3}}},
      {"flip", [](CPath& p) { p.Flip(); }, {{0, 50, 1}, {100, 50, 2}, {100, 0, 3}}},
      {"rotate", [](CPath& p) { p.Rotate(90); }, {{25, 75, 1}, {25, -25, 2}, {75, -25, 3}}},
      {"scale", [](CPath& p) { p.Scale(2, -1); }, {{-50, 50, 1}, {150, 50, 2}, {150, 0, 3}}},
      {"shift", [](CPath& p) { p.Shift(5, -5); }, {{5, -5, 1}, {105, -5, 2}, {105, 45, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPath p = Make({{0, 0, 1}, {100, 0, 2}, {100, 50, 3}});
    c.edit(p);
    ASSERT_EQ(p.i_count, 3);
    size_t i = 0;
    for (const RWayPoint& w : c.want) {
      EXPECT_NEAR(p.i_points[i].x, w.x, 1e-9);
      EXPECT_NEAR(p.i_points[i].y, w.y, 1e-9);
      EXPECT_EQ(p.i_points[i].speed, w.speed);
      ++i;
    }
    // The first polyline point follows the edited way point, which shows the polyline was
    // recomputed after the transform.
    EXPECT_DOUBLE_EQ(p.i_intpoints[0].x, p.i_points[0].x);  // rebuilt
  }
}

// The path is 40 pixels long and a point is drawn every 4 pixels, giving 1 + 40/4 = 11 points.
// With false, the points are offsets from the first way point, moved to (0, 100).
TEST(Path, DrawPointsAtEqualFractions) {
  CPath p = Make({{10, 10, 100}, {50, 10, 100}});
  std::vector<std::pair<double, double>> v;
  p.DrawPoints(false, 0, 100, [&](double x, double y) { v.emplace_back(x, y); });
  ASSERT_EQ(v.size(), 11u);  // 1 + 40 / 4
  EXPECT_EQ(v.front(), std::make_pair(0.0, 100.0));
  EXPECT_EQ(v[5], std::make_pair(20.0, 100.0));
  EXPECT_EQ(v.back(), std::make_pair(40.0, 100.0));
  v.clear();
  // With true, the path's own coordinates are used.
  p.DrawPoints(true, 0, 100, [&](double x, double y) { v.emplace_back(x, y); });
  EXPECT_EQ(v.front(), std::make_pair(10.0, 10.0));
}

// ---- Records and the table ------------------------------------------------------------------

TEST(PathRecord, RoundTripThroughTheTable) {
  // Slot 1 is left empty, so the table holds three slots but only two paths.
  CPath a = Make({{1.5, -2, 100}, {3, 4, 50}, {-7, 8.25, 0}}, 1, false, 6);
  std::vector<RawResource> chunk{MakePathResource("pth_a", a), RawResource::Empty(),
                                 MakePathResource("pth_b", Make({}, 0, true))};
  ASSERT_TRUE(LoadPaths(chunk));
  ASSERT_EQ(PathCount(), 3);
  EXPECT_FALSE(PathExists(1));
  // Both an empty slot and an index past the table read as "<undefined>".
  EXPECT_EQ(PathName(1), "<undefined>");
  EXPECT_EQ(PathName(7), "<undefined>");
  EXPECT_EQ(FindPath("pth_b"), 2);
  const CPath* back = GetPath(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->i_kind, 1);
  EXPECT_FALSE(back->i_closed);
  EXPECT_EQ(back->i_precision, 6);
  EXPECT_DOUBLE_EQ(back->i_length, a.i_length);
  // Byte-equal saves show that every field, including every point, survived the load.
  CStream s1, s2;
  a.SaveToStream(s1);
  back->SaveToStream(s2);
  EXPECT_EQ(s1.Buffer(), s2.Buffer());
}

// Each case changes one field from the good record. The loader has to reject the wrong version,
// counts that disagree with the data (including negative and huge counts), and bytes left over or
// missing.
TEST(PathRecord, SizesThatDoNotMatchTheDataFailTheLoad) {
  const std::vector<double> two = {0, 0, 100, 10, 0, 100};
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    bool ok;
  };
  // A single extra byte after a valid record is enough to count as left over.
  std::vector<uint8_t> trailing = Record(530, 0, true, 4, 2, two);
  trailing.push_back(0);
  const Case cases[] = {
      {"good", Record(530, 0, true, 4, 2, two), true},
      {"other version", Record(531, 0, true, 4, 2, two), false},
      {"count beyond the data", Record(530, 0, true, 4, 3, two), false},
      {"huge count", Record(530, 0, true, 4, 0x7fffffff, two), false},
      {"negative count", Record(530, 0, true, 4, -1, {}), false},
      {"bytes left over", trailing, false},
      {"cut short", std::vector<uint8_t>(trailing.begin(), trailing.begin() + 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadPaths({RawResource::Make(kPaths, "p", c.record)}), c.ok);
  }
}

// ---- Following ------------------------------------------------------------------------------

namespace {

// Index 0 is the table slot, which the one-argument AdvancePath reads. Scale 1 and orientation 0
// leave the path's offsets unchanged.
RPathState Following(double speed, int endaction, double scale = 1, double orientation = 0) {
  RPathState st;
  st.index = 0;
  st.speed = speed;
  st.scale = scale;
  st.orientation = orientation;
  st.endaction = endaction;
  return st;
}

}  // namespace

// The on-screen advance stays at the path speed for every scale tried. It is scaled only by the
// point speed as a percentage, so 4 × 50/100 = 2 pixels a step on the slow path.
TEST(PathFollow, PixelsPerStepFollowSpeedAndPointSpeedsWhateverTheScale) {
  const CPath path = Make({{0, 0, 100}, {100, 0, 100}});
  for (double scale : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(scale);
    RPathState st = Following(4, 0, scale);
    RPathStep a = AdvancePath(st, path);
    RPathStep b = AdvancePath(st, path);
    ASSERT_TRUE(a.moved && b.moved);
    EXPECT_NEAR(b.x - a.x, 4, 1e-9);
  }
  // The stretch of point speed 50 is covered at half the pace.
  const CPath slow = Make({{0, 0, 50}, {100, 0, 50}});
  RPathState st = Following(4, 0);
  RPathStep a = AdvancePath(st, slow);
  RPathStep b = AdvancePath(st, slow);
  EXPECT_NEAR(b.x - a.x, 2, 1e-9);
}

TEST(PathFollow, EndActions) {
  const CPath path = Make({{0, 0, 100}, {100, 0, 100}});  // length 100
  struct Case {
    const char* name;
    int endaction;
    double speed;
    double start;     // position before the step
    double position;  // after it
    int32_t index;    // after it
    double speed_after;
    double x;  // new place
    double xstart;
  };
  // Positions move by speed / length = 0.1 a step. Restart wraps 1.05 to 0.05. Continue also moves
  // xstart by the end-minus-start offset (100, 0), giving x = 105. Reverse reflects 1.2 to 0.8 and
  // −0.05 to 0.05 and negates the speed. Any unknown end action acts as stop and clears the index.
  const Case cases[] = {
      {"stop", 0, 10, 0.95, 1, -1, 10, 100, 0},
      {"stop backward", 0, -10, 0.05, 1, -1, -10, 100, 0},
      {"unknown means stop", 9, 10, 0.95, 1, -1, 10, 100, 0},
      {"restart", 1, 10, 0.95, 0.05, 0, 10, 5, 0},
      {"restart backward", 1, -10, 0.05, 0.95, 0, -10, 95, 0},
      {"continue", 2, 10, 0.95, 0.05, 0, 10, 105, 100},
      {"continue backward", 2, -10, 0.05, 0.95, 0, -10, -5, -100},
      {"reverse", 3, 10, 1.1, 0.8, 0, -10, 80, 0},
      {"reverse backward", 3, -10, 0.05, 0.05, 0, 10, 5, 0},
      {"no end", 3, 10, 0.5, 0.6, 0, 10, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RPathState st = Following(c.speed, c.endaction);
    st.position = c.start;
    RPathStep step = AdvancePath(st, path);
    EXPECT_TRUE(step.moved);
    // Every case except "no end" crosses an end of the path in its single step.
    EXPECT_EQ(step.ended, std::string(c.name) != "no end");
    EXPECT_NEAR(st.position, c.position, 1e-9);
    EXPECT_EQ(st.index, c.index);
    EXPECT_EQ(st.speed, c.speed_after);
    EXPECT_NEAR(step.x, c.x, 1e-9);
    EXPECT_NEAR(st.xstart, c.xstart, 1e-9);
  }
}

// At position 0.5 the offset from the path start is (50, 0). Orientation 90 turns it to (0, −50),
// and scale 2 doubles it to (0, −100), which is added to (300, 300).
TEST(PathFollow, OrientationAndScaleTurnTheOffset) {
  const CPath path = Make({{10, 10, 100}, {110, 10, 100}});
  RPathState st = Following(100, 0, 2, 90);
  st.xstart = 300;
  st.ystart = 300;
  RPathStep step = AdvancePath(st, path);
  // Half way along 100 pixels, turned a quarter counter-clockwise (up on
  // screen) and doubled.
  EXPECT_NEAR(step.x, 300, 1e-9);
  EXPECT_NEAR(step.y, 200, 1e-9);
  // Scale 0: the instance stays at the path's start and the ends still come.
  RPathState zero = Following(50, 1, 0);
  zero.xstart = 7;
  RPathStep z1 = AdvancePath(zero, path);
  RPathStep z2 = AdvancePath(zero, path);
  EXPECT_EQ(z1.x, 7);
  EXPECT_FALSE(z1.ended);
  EXPECT_TRUE(z2.ended);
  EXPECT_TRUE(std::isfinite(zero.position));
  // Nothing to do at speed 0 or without a path.
  RPathState still = Following(0, 0);
  EXPECT_FALSE(AdvancePath(still, path).moved);
}

TEST(PathFollow, StartingPlacesTheInstanceOrThePath) {
  // Slot 0 is followable. Slot 1 holds a single point and so has no length.
  ASSERT_TRUE(LoadPaths(
      {MakePathResource("p", Make({{20, 30, 100}, {120, 30, 100}})), MakePathResource("zero", Make({{5, 5, 100}}))}));
  RPathState st;
  double x = 500, y = 600;
  // Relative: the instance stays, the path moves there.
  EXPECT_FALSE(StartPath(st, 0, true, 3, 0, 1, 4, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(st.xstart, 500);
  EXPECT_EQ(st.ystart, 600);
  EXPECT_EQ(st.position, 0);
  EXPECT_EQ(st.endaction, 3);
  // The one-argument form reads the path from the table slot in st.index, here giving 4 pixels to
  // the right of 500.
  RPathStep step = AdvancePath(st);
  EXPECT_NEAR(step.x, 504, 1e-9);
  EXPECT_NEAR(step.y, 600, 1e-9);
  // Absolute with a negative speed: placed on the path's end.
  EXPECT_TRUE(StartPath(st, 0, false, 0, 0, 1, -4, x, y));
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(st.position, 1);
  EXPECT_EQ(st.positionprevious, 1);
  EXPECT_EQ(st.xstart, 120);
  // Paths that cannot be followed.
  for (int32_t bad : {1, 2, 99}) {
    st.index = 0;
    EXPECT_FALSE(StartPath(st, bad, false, 0, 0, 1, 4, x, y));
    EXPECT_EQ(st.index, -1);
  }
  // A negative value in the sixth argument is rejected before anything moves.
  EXPECT_FALSE(StartPath(st, 0, false, 0, 0, -1, 4, x, y));
  EXPECT_EQ(st.index, -1);
  EXPECT_EQ(x, 120);  // not moved
  EXPECT_FALSE(StartPath(st, -1, false, 0, 0, 1, 4, x, y));
  EXPECT_EQ(st.index, -1);
}

// ---- The path_ functions ----------------------------------------------------------------------

class PathFunctions : public zr::test::RoutineTest {
 protected:
  // The path functions are installed before the table is cleared, so every test starts with an
  // empty table.
  void SetUp() override {
    RoutineTest::SetUp();
    InstallPathFunctions(zr::test::CollectRoutine);
    ClearPaths();
  }
};

using zr::test::Real;

TEST_F(PathFunctions, TableChanges) {
  // New paths are closed by default: the two points (0, 0) and (30, 40) give 50 pixels there and
  // 50 back.
  EXPECT_EQ(CallReal("path_add"), 0);
  EXPECT_EQ(CallText("path_get_name", {Real(0)}), "__newpath0");
  Call("path_add_point", {Real(0), Real(0), Real(0), Real(100)});
  Call("path_add_point", {Real(0), Real(30), Real(40), Real(100)});
  EXPECT_EQ(CallReal("path_get_length", {Real(0)}), 100);  // closed: there and back

  // The duplicate's name comes from its own slot, not from the source path.
  EXPECT_EQ(CallReal("path_duplicate", {Real(0)}), 1);
  EXPECT_EQ(CallText("path_name", {Real(1)}), "__newpath1");
  EXPECT_EQ(CallReal("path_get_number", {Real(1)}), 2);

  Call("path_delete", {Real(0)});
  EXPECT_EQ(CallReal("path_exists", {Real(0)}), 0);
  EXPECT_EQ(CallText("path_get_name", {Real(0)}), "<undefined>");
  // Assigning into the empty slot makes a path there.
  Call("path_assign", {Real(0), Real(1)});
  EXPECT_TRUE(NothingReported());
  EXPECT_EQ(CallReal("path_get_number", {Real(0)}), 2);
  EXPECT_EQ(CallText("path_get_name", {Real(0)}), "__newpath0");

  // Appending a path to itself doubles its point count from 2 to 4.
  Call("path_append", {Real(0), Real(0)});
  EXPECT_EQ(CallReal("path_get_number", {Real(0)}), 4);

  struct Bad {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
  };
  const Bad bad[] = {
      {"path_duplicate", {Real(9)}, "Trying to duplicate non-existing path."},
      {"path_assign", {Real(2), Real(1)}, "Error assigning a path."},
      {"path_assign", {Real(0), Real(9)}, "Error assigning a path."},
      {"path_append", {Real(9), Real(0)}, "Appending to non-existing path."},
      {"path_append", {Real(0), Real(9)}, "Appending a non-existing path."},
      {"path_delete", {Real(9)}, "Trying to delete non-existing path."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.fn);
    // The routine is called directly with unused slots left default and no instances. Each failure
    // must report its message exactly once.
    RValue slots[kMaxArguments];
    for (size_t i = 0; i < b.args.size(); ++i) slots[i] = b.args[i];
    RValue r;
    zr::test::InstalledRoutines()[b.fn](nullptr, nullptr, int(b.args.size()), r, slots);
    EXPECT_TRUE(ReportedOnce(b.message));
  }
  // A failed duplicate returns −1 and does not grow the table.
  EXPECT_EQ(CallReal("path_duplicate", {Real(9)}), -1);
  EXPECT_EQ(PathCount(), 2);
}

TEST_F(PathFunctions, QueriesOfMissingPathsAndPoints) {
  // Every listed query of a missing path returns −1.
  for (const char* fn :
       {"path_get_length", "path_get_kind", "path_get_closed", "path_get_precision", "path_get_number"})
    EXPECT_EQ(CallReal(fn, {Real(3)}), -1) << fn;
  for (const char* fn : {"path_get_point_x", "path_get_x", "path_get_speed"})
    EXPECT_EQ(CallReal(fn, {Real(3), Real(0)}), -1) << fn;
  Call("path_rotate", {Real(3), Real(90)});  // edits of a missing path do nothing
  EXPECT_TRUE(NothingReported());

  Call("path_add");
  Call("path_add_point", {Real(0), Real(10), Real(20), Real(60)});
  EXPECT_EQ(CallReal("path_get_point_x", {Real(0), Real(0)}), 10);
  EXPECT_EQ(CallReal("path_get_point_speed", {Real(0), Real(0)}), 60);
  // Points out of range read as 0 for coordinates and 1 for speed.
  EXPECT_EQ(CallReal("path_get_point_x", {Real(0), Real(1)}), 0);
  EXPECT_EQ(CallReal("path_get_point_y", {Real(0), Real(-1)}), 0);
  EXPECT_EQ(CallReal("path_get_point_speed", {Real(0), Real(1)}), 1);

  // Kind 2 is stored as 0, closed 0.4 reads as false, and precision −3 becomes 0. The resulting
  // open path (10, 20, 60)–(30, 20, 100) gives x = 20 and speed 80 at position 0.5.
  Call("path_set_kind", {Real(0), Real(2)});
  Call("path_set_closed", {Real(0), Real(0.4)});
  Call("path_set_precision", {Real(0), Real(-3)});
  EXPECT_EQ(CallReal("path_get_kind", {Real(0)}), 0);
  EXPECT_EQ(CallReal("path_get_closed", {Real(0)}), 0);
  EXPECT_EQ(CallReal("path_get_precision", {Real(0)}), 0);
  Call("path_add_point", {Real(0), Real(30), Real(20), Real(100)});
  EXPECT_EQ(CallReal("path_get_x", {Real(0), Real(0.5)}), 20);
  EXPECT_EQ(CallReal("path_get_speed", {Real(0), Real(0.5)}), 80);
  Call("path_shift", {Real(0), Real(1), Real(2)});
  EXPECT_EQ(CallReal("path_get_y", {Real(0), Real(1)}), 22);
  Call("path_clear_points", {Real(0)});
  EXPECT_EQ(CallReal("path_get_number", {Real(0)}), 0);
}

// A path cannot be grown without bound, however it is edited or read.
TEST_F(PathFunctions, PathsStayWithinTheirLimits) {
  // Half the limit plus one, so doubling the path overshoots kMaxPoints by two.
  const int32_t half = CPath::kMaxPoints / 2 + 1;
  auto big = std::make_unique<CPath>();
  big->SetClosed(false);
  big->SetPoints(std::vector<RWayPoint>(size_t(half), RWayPoint{1, 2, 100}));
  ASSERT_EQ(AddPath("big", std::move(big)), 0);
  // Appending it to itself would go past the limit: refused, path unchanged.
  Call("path_append", {Real(0), Real(0)});
  EXPECT_TRUE(ReportedOnce("Too many points in a path."));
  EXPECT_EQ(CallReal("path_get_number", {Real(0)}), half);

  // Up to the limit with single points, then no further.
  CPath* p = GetPath(0);
  // One below the limit, so a single added point reaches it exactly and any later insert must be
  // refused.
  p->SetPoints(std::vector<RWayPoint>(size_t(CPath::kMaxPoints) - 1, RWayPoint{1, 2, 100}));
  Call("path_add_point", {Real(0), Real(5), Real(5), Real(100)});
  EXPECT_TRUE(NothingReported());
  Call("path_insert_point", {Real(0), Real(0), Real(5), Real(5), Real(100)});
  EXPECT_TRUE(ReportedOnce("Too many points in a path."));
  EXPECT_EQ(p->i_count, CPath::kMaxPoints);
}

TEST(Path, SmoothPathsOfManyFarPointsAreHalvedLessDeeply) {
  // 20000 corners at depth 8 would give about 5 million points (each corner
  // is wide enough to be halved all the way down).
  std::vector<RWayPoint> zigzag;
  // Every corner here is far wider than 4 pixels, so at depth 8 each would produce 2^8 − 1 = 255
  // points.
  for (int i = 0; i < 20000; ++i) zigzag.push_back({double(i) * 1e5, double(i % 2) * 1e5, 100});
  CPath p = Make({}, 1, true, 8);
  p.SetPoints(zigzag);
  EXPECT_LE(p.i_intcount, CPath::kMaxIntPoints + 1);
  // Depth is lowered by one for the polyline only, to 127 points per corner, plus the repeated
  // first point.
  EXPECT_EQ(p.i_intcount, 20000 * 127 + 1);  // still smoothed, one level less
  EXPECT_EQ(p.i_precision, 8);          // the setting itself is kept
  // Few points keep the full depth.
  CPath q = Make({}, 1, true, 8);
  q.SetPoints(std::vector<RWayPoint>(zigzag.begin(), zigzag.begin() + 100));
  // A hundred corners at full depth fit within the limit: 100 × 255 + 1.
  EXPECT_EQ(q.i_intcount, 100 * 255 + 1);
}
