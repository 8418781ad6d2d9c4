#include <gtest/gtest.h>

#include <array>

#include "Function_Motion.h"
#include "Motion_Grid.h"
#include "Path_Class.h"
#include "datastructs/tests/routine_fixture.h"
#include "runner/GameFile.h"

using namespace zr;

namespace {

using Points = std::vector<std::pair<double, double>>;

Points PointsOf(const CPath& p) {
  Points v;
  for (const RWayPoint& w : p.i_points) v.emplace_back(w.x, w.y);
  return v;
}

bool AllCellsSettled(const CGrid& g) {
  for (int32_t c : g.i_cells)
    if (c != 0 && c != CGrid::kForbidden) return false;
  return true;
}

// A grid of 10 x 10 cells of 10 pixels at the room's origin.
CGrid Grid10() { return CGrid(0, 0, 10, 10, 10, 10); }

}  // namespace

TEST(Grid, RouteWithoutDiagonalsFollowsTheTieOrder) {
  CGrid g = Grid10();
  CPath path;
  // Cell (1, 1) to cell (4, 3): walking back from the goal prefers left, then
  // up, so the route goes down first and then right.
  ASSERT_TRUE(g.FindPath(path, 15, 15, 45, 35, false));
  EXPECT_EQ(PointsOf(path), (Points{{15, 15}, {15, 25}, {15, 35}, {25, 35}, {35, 35}, {45, 35}}));
  EXPECT_EQ(path.i_kind, 0);
  EXPECT_FALSE(path.i_closed);
  for (const RWayPoint& w : path.i_points) EXPECT_EQ(w.speed, 100);
  EXPECT_TRUE(AllCellsSettled(g));

  // The end points are kept as given, not moved to their cell centres.
  ASSERT_TRUE(g.FindPath(path, 11, 12, 43, 18, false));
  EXPECT_EQ(PointsOf(path), (Points{{11, 12}, {25, 15}, {35, 15}, {43, 18}}));
}

TEST(Grid, RouteAroundAWall) {
  CGrid g = Grid10();
  for (int j = 0; j < 9; ++j) g.SetCell(5, j, CGrid::kForbidden);  // a wall with a gap at the bottom
  CPath path;
  ASSERT_TRUE(g.FindPath(path, 25, 5, 85, 5, true));
  const Points pts = PointsOf(path);
  ASSERT_GE(pts.size(), 3u);
  // Through the gap, one cell at a time, and no corner of the wall cut.
  bool through_gap = false;
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    const int ci = int(pts[i].first) / 10, cj = int(pts[i].second) / 10;
    EXPECT_NE(g.Cell(ci, cj), CGrid::kForbidden);
    through_gap |= ci == 5 && cj == 9;
    if (i > 1) {
      EXPECT_LE(std::abs(pts[i].first - pts[i - 1].first), 10);
      EXPECT_LE(std::abs(pts[i].second - pts[i - 1].second), 10);
    }
  }
  EXPECT_TRUE(through_gap);
  EXPECT_TRUE(AllCellsSettled(g));
}

TEST(Grid, DiagonalsOnlyPastFreeCorners) {
  CGrid g(0, 0, 3, 3, 10, 10);
  CPath path;
  ASSERT_TRUE(g.FindPath(path, 5, 5, 25, 25, true));
  EXPECT_EQ(PointsOf(path), (Points{{5, 5}, {15, 15}, {25, 25}}));
  // With the cell to the right forbidden the step from (0, 0) to (1, 1) would
  // cut its corner, so the route goes down first.
  g.SetCell(1, 0, CGrid::kForbidden);
  ASSERT_TRUE(g.FindPath(path, 5, 5, 15, 15, true));
  EXPECT_EQ(PointsOf(path), (Points{{5, 5}, {5, 15}, {15, 15}}));
}

TEST(Grid, RoutesThatCannotBeFound) {
  CGrid g = Grid10();
  g.SetCell(4, 4, CGrid::kForbidden);
  for (int j = 0; j < 10; ++j) g.SetCell(7, j, CGrid::kForbidden);
  CPath path;
  path.AddPoint(1, 2, 3);
  struct Case {
    const char* name;
    double xs, ys, xg, yg;
  };
  const Case cases[] = {
      {"goal forbidden", 5, 5, 45, 45},
      {"start forbidden", 45, 45, 5, 5},
      {"goal outside", 5, 5, 100, 5},
      {"start left of the grid", -0.5, 5, 5, 5},
      {"no way through", 5, 5, 95, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(g.FindPath(path, c.xs, c.ys, c.xg, c.yg, true));
    EXPECT_EQ(path.i_count, 1);  // unchanged
    EXPECT_TRUE(AllCellsSettled(g));
  }
  // Start and goal in one cell: just the two end points.
  ASSERT_TRUE(g.FindPath(path, 1, 1, 8, 9, false));
  EXPECT_EQ(PointsOf(path), (Points{{1, 1}, {8, 9}}));
  EXPECT_TRUE(AllCellsSettled(g));
}

TEST(Grid, MarkingCellsRectanglesAndBoxes) {
  CGrid g(100, 50, 6, 4, 10, 10);
  auto forbidden = [&] {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < g.i_hcells; ++i)
      for (int j = 0; j < g.i_vcells; ++j)
        if (g.Cell(i, j) == CGrid::kForbidden) v.emplace_back(i, j);
    return v;
  };
  g.SetRectangle(140, 70, 100, 50, CGrid::kForbidden);  // corners in either order
  const auto a = forbidden();
  g.ClearAll();
  g.SetRectangle(100, 50, 140, 70, CGrid::kForbidden);
  EXPECT_EQ(forbidden(), a);
  EXPECT_EQ(a.size(), 15u);  // columns 0..4, rows 0..2: the far edges touch the next cells
  g.SetRectangle(110, 60, 300, 300, 0);
  EXPECT_EQ(forbidden().size(), 7u);  // column 0 and row 0 are left

  g.ClearAll();
  g.SetRectangle(80, 20, 99.5, 49, CGrid::kForbidden);  // wholly outside: nothing
  g.SetCell(-1, 0, CGrid::kForbidden);
  g.SetCell(6, 0, CGrid::kForbidden);
  EXPECT_TRUE(forbidden().empty());

  // An instance box; precisely, only where the instance really is.
  g.ForbidBox(112, 52, 131, 58);
  EXPECT_EQ(forbidden(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}}));
  g.ClearAll();
  std::vector<std::array<int32_t, 4>> asked;
  g.ForbidBox(112, 52, 131, 58, [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    asked.push_back({l, t, r, b});
    return l == 120;
  });
  EXPECT_EQ(forbidden(), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(asked.front(), (std::array<int32_t, 4>{110, 50, 119, 59}));
}

// ---- The mp_grid_ functions -----------------------------------------------------------------------

class GridFunctions : public zr::test::RoutineTest {
 protected:
  void SetUp() override {
    RoutineTest::SetUp();
    InstallMotionFunctions(zr::test::CollectRoutine);
    ClearGrids();
    ASSERT_TRUE(LoadPaths({MakePathResource("p", CPath())}));
  }
};

using zr::test::Real;

TEST_F(GridFunctions, CreateRefusesBadLayoutsAndReusesSlots) {
  struct Bad {
    double left, top, hcells, vcells, cellw, cellh;
    const char* message;
  };
  const Bad bad[] = {
      {0, 0, 10, 10, 0, 10, "Cannot create a grid with cells of size zero or less."},
      {0, 0, 10, 10, 10, -3, "Cannot create a grid with cells of size zero or less."},
      {0, 0, 10, 10, 0.2, 10, "Cannot create a grid with cells of size zero or less."},
      {0, 0, -1, 10, 10, 10, "Cannot create a grid with a negative number of cells."},
      {0, 0, 1e6, 1e6, 10, 10, "Cannot create a grid that large."},
      {0, 0, 1e300, 1, 10, 10, "Cannot create a grid that large."},
      // Cells so large (or a grid so far out) that their edges leave the
      // room coordinates.
      {0, 0, 10, 10, 1e12, 10, "Cannot create a grid that large."},
      {0, 0, 2, 1, 2e9, 10, "Cannot create a grid that large."},
      {0, 2.1e9, 1, 1, 10, 1e8, "Cannot create a grid that large."},
      {-1e10, 0, 1, 1, 10, 10, "Cannot create a grid that large."},
      {-5, 0, 1, 1, 2147483652.0, 10, "Cannot create a grid that large."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    EXPECT_EQ(CallReal("mp_grid_create", {Real(b.left), Real(b.top), Real(b.hcells), Real(b.vcells), Real(b.cellw),
                                          Real(b.cellh)}),
              -1);
    EXPECT_TRUE(ReportedOnce(b.message));
  }
  // The largest cells that still fit make a grid whose far edge is the
  // largest coordinate.
  const double big = CallReal("mp_grid_create", {Real(-5), Real(0), Real(2), Real(1), Real(1073741826), Real(1)});
  ASSERT_GE(big, 0);
  std::vector<int32_t> edges;
  GetGrid(int64_t(big))->ForEachCell([&](int32_t l, int32_t, int32_t r, int32_t, bool) {
    edges.push_back(l);
    edges.push_back(r);
  });
  EXPECT_EQ(edges, (std::vector<int32_t>{-5, 1073741821, 1073741821, INT32_MAX}));
  Call("mp_grid_destroy", {Real(big)});
  EXPECT_EQ(CallReal("mp_grid_create", {Real(0), Real(0), Real(10), Real(10), Real(16), Real(16)}), 0);
  EXPECT_EQ(CallReal("mp_grid_create", {Real(0), Real(0), Real(0), Real(0), Real(16), Real(16)}), 1);
  Call("mp_grid_destroy", {Real(0)});
  EXPECT_EQ(GetGrid(0), nullptr);
  EXPECT_EQ(CallReal("mp_grid_create", {Real(5), Real(6), Real(2), Real(3), Real(7), Real(8)}), 0);
  const CGrid* g = GetGrid(0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->i_left, 5);
  EXPECT_EQ(g->i_cellh, 8);
  EXPECT_EQ(g->i_cells.size(), 6u);
  EXPECT_TRUE(NothingReported());
}

TEST_F(GridFunctions, RouteIntoAPath) {
  const double id = CallReal("mp_grid_create", {Real(0), Real(0), Real(10), Real(10), Real(10), Real(10)});
  Call("mp_grid_add_rectangle", {Real(id), Real(30), Real(0), Real(39), Real(99)});
  Call("mp_grid_add_cell", {Real(id), Real(0), Real(5)});
  Call("mp_grid_clear_cell", {Real(id), Real(3), Real(4)});
  EXPECT_EQ(CallReal("mp_grid_path", {Real(id), Real(0), Real(5), Real(45), Real(95), Real(45), Real(0)}), 1);
  const CPath* p = GetPath(0);
  EXPECT_EQ(p->i_points.front().x, 5);
  EXPECT_EQ(p->i_points.back().x, 95);
  bool via_gap = false;
  for (const RWayPoint& w : p->i_points) via_gap |= w.x == 35 && w.y == 45;
  EXPECT_TRUE(via_gap);

  Call("mp_grid_add_cell", {Real(id), Real(3), Real(4)});
  EXPECT_EQ(CallReal("mp_grid_path", {Real(id), Real(0), Real(5), Real(45), Real(95), Real(45), Real(1)}), 0);
  Call("mp_grid_clear_rectangle", {Real(id), Real(0), Real(0), Real(99), Real(99)});
  EXPECT_EQ(CallReal("mp_grid_path", {Real(id), Real(0), Real(5), Real(45), Real(95), Real(45), Real(1)}), 1);
  Call("mp_grid_add_rectangle", {Real(id), Real(0), Real(0), Real(99), Real(99)});
  Call("mp_grid_clear_all", {Real(id)});
  EXPECT_EQ(CallReal("mp_grid_path", {Real(id), Real(0), Real(5), Real(45), Real(95), Real(45), Real(1)}), 1);
  EXPECT_TRUE(NothingReported());

  EXPECT_EQ(CallReal("mp_grid_path", {Real(id), Real(3), Real(5), Real(45), Real(95), Real(45), Real(1)}), 0);
  EXPECT_TRUE(ReportedOnce("Trying to assign to a non-existing path."));
  // Grids that do not exist: nothing happens and nothing is reported.
  for (double bad : {-1.0, 7.0}) {
    Call("mp_grid_add_cell", {Real(bad), Real(0), Real(0)});
    Call("mp_grid_destroy", {Real(bad)});
    EXPECT_EQ(CallReal("mp_grid_path", {Real(bad), Real(0), Real(5), Real(5), Real(15), Real(5), Real(1)}), 0);
  }
  EXPECT_TRUE(NothingReported());
}
