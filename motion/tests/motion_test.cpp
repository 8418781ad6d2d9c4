#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Function_Motion.h"
#include "Motion_Linear.h"
#include "Motion_Potential.h"
#include "Path_Class.h"
#include "datastructs/tests/routine_fixture.h"
#include "runner/GameFile.h"

using namespace zr;

namespace {

const TPlaceFree kOpen = [](double, double) { return true; };
const TPlaceFree kClosed = [](double, double) { return false; };

// A wall from x 20 to 24, y -30 to 30.
bool OutsideWall(double x, double y) { return !(x >= 20 && x <= 24 && y >= -30 && y <= 30); }

double Rad(double deg) { return deg * std::numbers::pi / 180; }

}  // namespace

TEST(Motion, DirectionsAndTheirDifferences) {
  struct D {
    double dx, dy, want;
  };
  for (const D& d : {D{0, 10, 270}, D{0, -10, 90}, D{0, 0, 0}, D{10, 0, 0}, D{10, -10, 45}, D{-10, 0, 180},
                     D{10, 10, 315}, D{-10, 10, 225}}) {
    EXPECT_NEAR(DirectionTo(5, 5, 5 + d.dx, 5 + d.dy), d.want, 1e-9) << d.dx << "," << d.dy;
  }
  struct A {
    double a, b, want;
  };
  for (const A& a : {A{10, 350, 20}, A{-30, 30, 60}, A{720, 0, 0}, A{0, 180, 180}, A{-90, 450, 180}})
    EXPECT_NEAR(AngleDifference(a.a, a.b), a.want, 1e-9) << a.a << "," << a.b;
}

TEST(Motion, LinearStep) {
  // Near the goal: onto it, facing it.
  RMover m{10, 10, 0};
  EXPECT_TRUE(LinearStep(m, 10, 7.5, 4, kOpen));
  EXPECT_EQ(m.x, 10);
  EXPECT_EQ(m.y, 7.5);
  EXPECT_EQ(m.direction, 90);
  // A solid on the goal: stays, and the goal still counts as reached.
  m = {10, 10, 0};
  EXPECT_TRUE(LinearStep(m, 10, 7.5, 4, kClosed));
  EXPECT_EQ(m.y, 10);
  EXPECT_EQ(m.direction, 0);
  // Far away: one step along the line.
  m = {0, 0, 0};
  EXPECT_FALSE(LinearStep(m, 30, 40, 5, kOpen));
  EXPECT_NEAR(m.x, 3, 1e-12);
  EXPECT_NEAR(m.y, 4, 1e-12);
  // Exactly there: nothing changes.
  m = {30, 40, 123};
  EXPECT_TRUE(LinearStep(m, 30, 40, 5, kClosed));
  EXPECT_EQ(m.direction, 123);
}

TEST(Motion, LinearPathRecordsTheWalkWithoutMoving) {
  CPath path;
  EXPECT_TRUE(LinearPath(path, {0, 0, 0}, 10, 0, 4, kOpen));
  EXPECT_FALSE(path.i_closed);
  EXPECT_EQ(path.i_kind, 0);
  std::vector<double> xs;
  for (const RWayPoint& p : path.i_points) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<double>{0, 0, 4, 8, 10}));
  EXPECT_DOUBLE_EQ(path.i_length, 10);

  // Blocked half way: the walk stops where the mover stood still.
  EXPECT_FALSE(LinearPath(path, {0, 0, 0}, 10, 0, 4, [](double x, double) { return x < 6; }));
  xs.clear();
  for (const RWayPoint& p : path.i_points) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<double>{0, 0, 4}));

  // A bad step size leaves the path alone.
  EXPECT_FALSE(LinearPath(path, {0, 0, 0}, 10, 0, 0, kOpen));
  EXPECT_EQ(path.i_count, 3);
  // A step too small to ever arrive ends at the size limit.
  EXPECT_FALSE(LinearPath(path, {0, 0, 0}, 1e9, 0, 1e-3, kOpen));
  EXPECT_EQ(path.i_count, kMaxWalkPoints);
}

TEST(Motion, PotentialStepTurnsAtMostTheMaximumRotation) {
  const RPotentialSettings ps;  // 30, 10, 3, on the spot
  // The goal is straight up but the mover faces right: it may turn 30 degrees only.
  RMover m{0, 0, 0};
  EXPECT_FALSE(PotentialStep(m, 0, -100, 4, kOpen, ps));
  EXPECT_EQ(m.direction, 30);
  EXPECT_NEAR(m.x, 4 * std::cos(Rad(30)), 1e-12);
  EXPECT_NEAR(m.y, -4 * std::sin(Rad(30)), 1e-12);

  // Nowhere to go: it turns on the spot by exactly the maximum rotation...
  m = {0, 0, 350};
  EXPECT_FALSE(PotentialStep(m, 100, 0, 4, kClosed, ps));
  EXPECT_EQ(m.direction, 380);
  EXPECT_EQ(m.x, 0);
  // ...or not at all when that is switched off.
  RPotentialSettings still = ps;
  still.onspot = false;
  EXPECT_FALSE(PotentialStep(m, 100, 0, 4, kClosed, still));
  EXPECT_EQ(m.direction, 380);

  // The look-ahead place must be free as well as the step place.
  m = {0, 0, 0};
  int asked = 0;
  PotentialStep(
      m, 100, 0, 4,
      [&](double x, double) {
        ++asked;
        return x < 5;
      },
      ps);
  EXPECT_NE(m.direction, 0);  // 12 pixels ahead is blocked straight on
  EXPECT_GT(asked, 1);

  // Within one step: onto the goal when free; true either way.
  m = {0, 0, 0};
  EXPECT_TRUE(PotentialStep(m, 0, 3, 4, kClosed, ps));
  EXPECT_EQ(m.y, 0);
  EXPECT_TRUE(PotentialStep(m, 0, 3, 4, kOpen, ps));
  EXPECT_EQ(m.y, 3);
  EXPECT_EQ(m.direction, 270);
}

TEST(Motion, PotentialPathGoesAroundAWall) {
  CPath path;
  ASSERT_TRUE(PotentialPath(path, {0, 0, 0}, 50, 0, 2, 4, OutsideWall));
  EXPECT_EQ(path.i_points.front().x, 0);
  EXPECT_EQ(path.i_points.back().x, 50);
  EXPECT_EQ(path.i_points.back().y, 0);
  // Each step turns at most 30 degrees; a step that stays in place (a
  // repeated point) is a turn on the spot of 30 more, which the recorded
  // points do not show, so the allowance grows by 30 for each of them.
  double direction = 0;
  double allowance = 30;
  bool turned_on_the_spot = false;
  double past_the_wall = 0;
  for (size_t i = 1; i < path.i_points.size(); ++i) {
    const RWayPoint& a = path.i_points[i - 1];
    const RWayPoint& b = path.i_points[i];
    EXPECT_TRUE(OutsideWall(b.x, b.y)) << i;
    if (b.x >= 20 && b.x <= 24) past_the_wall = std::max(past_the_wall, std::fabs(b.y));
    if (i + 1 == path.i_points.size()) break;  // the goal point is added, not stepped to
    if (a.x == b.x && a.y == b.y) {
      allowance += 30;
      turned_on_the_spot = true;
      continue;
    }
    const double d = DirectionTo(a.x, a.y, b.x, b.y);
    EXPECT_LE(AngleDifference(d, direction), allowance + 1e-9) << i;
    direction = d;
    allowance = 30;
  }
  EXPECT_TRUE(turned_on_the_spot);  // the wall is met head on
  EXPECT_GT(past_the_wall, 30);     // and passed round its end
  // Too short an allowance gives up.
  EXPECT_FALSE(PotentialPath(path, {0, 0, 0}, 50, 0, 2, 1, OutsideWall));
  EXPECT_LE(path.i_length, 50 + 2);
}

TEST(Motion, PotentialPathEndsWhenBoxedIn) {
  // Free only within 3 pixels of the start: every look-ahead fails.
  const TPlaceFree box = [](double x, double y) { return std::hypot(x, y) < 3; };
  RPotentialSettings ps;
  for (bool onspot : {true, false}) {
    SCOPED_TRACE(onspot);
    ps.onspot = onspot;
    CPath path;
    EXPECT_FALSE(PotentialPath(path, {0, 0, 0}, 100, 0, 2, 1e6, box, ps));
    EXPECT_LE(path.i_count, 15);
  }
  // A potential walk that starts on its goal reports success at once.
  CPath path;
  EXPECT_TRUE(PotentialPath(path, {7, 8, 0}, 7, 8, 2, 1, kClosed));
  EXPECT_EQ(path.i_count, 2);
  // Bad arguments leave the path alone.
  EXPECT_FALSE(PotentialPath(path, {0, 0, 0}, 10, 0, 2, 0.5, kOpen));
  EXPECT_FALSE(PotentialPath(path, {0, 0, 0}, 10, 0, -1, 2, kOpen));
  EXPECT_EQ(path.i_count, 2);
}

// ---- The mp_ step and walk functions over the hooks --------------------------------------------

namespace {

struct FakeInstance {
  RMover m;
  int moves = 0;
  int32_t last_obj = 0;
  bool last_checkall = false;
};

RMotionHooks FakeHooks() {
  RMotionHooks h;
  h.get = [](CInstance* self, RMover& m) {
    m = reinterpret_cast<FakeInstance*>(self)->m;
    return true;
  };
  h.set_direction = [](CInstance* self, double d) { reinterpret_cast<FakeInstance*>(self)->m.direction = d; };
  h.set_position = [](CInstance* self, double x, double y) {
    auto* f = reinterpret_cast<FakeInstance*>(self);
    f->m.x = x;
    f->m.y = y;
    ++f->moves;
  };
  h.free = [](CInstance* self, double x, double, int32_t obj, bool checkall) {
    auto* f = reinterpret_cast<FakeInstance*>(self);
    f->last_obj = obj;
    f->last_checkall = checkall;
    return x < 100;
  };
  return h;
}

class MotionFunctions : public zr::test::RoutineTest {
 protected:
  void SetUp() override {
    RoutineTest::SetUp();
    InstallMotionFunctions(zr::test::CollectRoutine);
    SetMotionHooks(FakeHooks());
    ASSERT_TRUE(LoadPaths({MakePathResource("p", CPath())}));
  }
  void TearDown() override {
    SetMotionHooks({});
    SetPotentialSettings(30, 10, 3, true);
    RoutineTest::TearDown();
  }
  RValue CallOn(FakeInstance& f, std::string_view name, std::initializer_list<RValue> args) {
    RValue slots[kMaxArguments];
    int n = 0;
    for (const RValue& a : args) slots[n++] = a;
    RValue r;
    zr::test::InstalledRoutines().at(std::string(name))(reinterpret_cast<CInstance*>(&f), nullptr, n, r, slots);
    return r;
  }
};

using zr::test::Real;

}  // namespace

TEST_F(MotionFunctions, StepsMoveTheInstanceAndWalksDoNot) {
  FakeInstance f{{0, 0, 0}};
  EXPECT_EQ(CallOn(f, "mp_linear_step", {Real(0), Real(10), Real(4), Real(1)}).val, 0);
  EXPECT_EQ(f.m.y, 4);
  EXPECT_EQ(f.m.direction, 270);
  EXPECT_EQ(f.last_obj, -3);
  EXPECT_TRUE(f.last_checkall);
  EXPECT_EQ(CallOn(f, "mp_potential_step_object", {Real(200), Real(4), Real(4), Real(12)}).val, 0);
  EXPECT_EQ(f.last_obj, 12);
  EXPECT_FALSE(f.last_checkall);
  const int moves = f.moves;

  f.m = {0, 0, 45};
  EXPECT_EQ(CallOn(f, "mp_linear_path", {Real(0), Real(50), Real(0), Real(10), Real(0)}).val, 1);
  EXPECT_EQ(CallOn(f, "mp_potential_path_object", {Real(0), Real(50), Real(0), Real(10), Real(2), Real(5)}).val, 1);
  EXPECT_EQ(f.last_obj, 5);
  EXPECT_EQ(f.moves, moves);
  EXPECT_EQ(f.m.direction, 45);
  EXPECT_EQ(GetPath(0)->i_points.back().x, 50);
  // The wall at x = 100 stops a straight walk.
  EXPECT_EQ(CallOn(f, "mp_linear_path_object", {Real(0), Real(150), Real(0), Real(10), Real(3)}).val, 0);
  EXPECT_LT(GetPath(0)->i_points.back().x, 100);
  EXPECT_TRUE(NothingReported());

  EXPECT_EQ(CallOn(f, "mp_linear_path", {Real(4), Real(50), Real(0), Real(10), Real(0)}).val, 0);
  EXPECT_TRUE(ReportedOnce("Trying to assign to a non-existing path."));
  SetMotionHooks({});
  CallOn(f, "mp_linear_step", {Real(0), Real(10), Real(4), Real(1)});
  EXPECT_FALSE(NothingReported());
}

TEST_F(MotionFunctions, PotentialSettingsAreRaisedToOne) {
  Call("mp_potential_settings", {Real(0), Real(-5), Real(0.5), Real(0)});
  EXPECT_EQ(PotentialSettings().maxrot, 1);
  EXPECT_EQ(PotentialSettings().rotstep, 1);
  EXPECT_EQ(PotentialSettings().ahead, 1);
  EXPECT_FALSE(PotentialSettings().onspot);
  Call("mp_potential_settings", {Real(45), Real(15), Real(2), Real(1)});
  EXPECT_EQ(PotentialSettings().maxrot, 45);
  EXPECT_TRUE(PotentialSettings().onspot);
}
