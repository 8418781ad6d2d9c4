// Paths and motion planning on the world's instances: following paths in the
// step with their end actions, the path and movement functions, and the
// planners moving instances. The collision code is stood in for by simple
// place tests bound under the builtin names it will have.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Function_Motion.h"
#include "Function_Path.h"
#include "Motion_Grid.h"
#include "Motion_Potential.h"
#include "Motion_World.h"
#include "Path_Class.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Variable_Class.h"
#include "code/Variable_Instance.h"
#include "runner/GameFile.h"
#include "runner/GameSettings.h"
#include "world/Room_Class.h"
#include "runner/Run_Main.h"
#include "world/Action_Class.h"
#include "world/Event_Class.h"
#include "world/Event_Main.h"
#include "world/Action_Run.h"
#include "world/Object_Class.h"
#include "world/Room_Run.h"
#include "world/World_Retire.h"
#include "world/World_Run.h"
#include "world/tests/world_install.h"

using namespace zr;

namespace {

std::vector<std::string>& g_reports = zr::testing::CapturedReports();
using zr::testing::CaptureReport;

// Stand-ins for the collision code: a solid wall fills x >= 100; any
// instance counts as meeting object 7 at y >= 50.
void FakePlaceFree(CInstance*, CInstance*, int, RValue& r, RValue* a) { SetReal(r, RealOf(a[0]) < 100 ? 1 : 0); }
void FakePlaceEmpty(CInstance*, CInstance*, int, RValue& r, RValue* a) { SetReal(r, RealOf(a[0]) < 50 ? 1 : 0); }
void FakePlaceMeeting(CInstance*, CInstance*, int, RValue& r, RValue* a) {
  SetReal(r, RealOf(a[2]) == 7 && RealOf(a[1]) >= 50 ? 1 : 0);
}
// Precisely the instance covers only the cells whose left edge is below its x.
void FakeCollisionRectangle(CInstance*, CInstance*, int, RValue& r, RValue* a) {
  CInstance* inst = FindInstanceById(RoundToInt32(RealOf(a[4])));
  SetReal(r, inst && RealOf(a[0]) < inst->i_x ? inst->i_id : -4);
}

// Stand-ins for the drawing: every call is written down.
std::vector<std::string> g_drawn;
std::string Num(double v) {
  std::string t = std::to_string(v);
  t.erase(t.find_last_not_of('0') + 1);
  if (t.back() == '.') t.pop_back();
  return t;
}
void FakeBegin(CInstance*, CInstance*, int, RValue&, RValue* a) { g_drawn.push_back("begin " + Num(a[0].val)); }
void FakeVertex(CInstance*, CInstance*, int, RValue&, RValue* a) {
  g_drawn.push_back(Num(a[0].val) + "," + Num(a[1].val));
}
void FakeEnd(CInstance*, CInstance*, int, RValue&, RValue*) { g_drawn.push_back("end"); }
void FakeRectangle(CInstance*, CInstance*, int, RValue&, RValue* a) {
  std::string t = "rect";
  for (int i = 0; i < 9; ++i) t += " " + Num(a[i].val);
  g_drawn.push_back(t);
}

// Sprite 0: 16 x 16, origin at the top-left corner.
bool FakeSprite(int32_t sprite, RSpriteInfo& info) {
  if (sprite != 0) return false;
  info.frames = 1;
  info.width = info.height = 16;
  info.box = {0, 0, 15, 15};
  return true;
}

class MotionWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool done = false;
    if (done) return;
    done = true;
    InstallWorldVariables();
    RegisterBuiltinFunctions();
    auto bind = [](std::string_view name, TRoutine routine) { BindFunction(name, routine); };
    InstallWorldFunctions(bind);
    InstallPathFunctions(bind);
    InstallMotionFunctions(bind);
    InstallMotionWorldFunctions(bind);
    BindFunction("place_free", FakePlaceFree);
    BindFunction("place_empty", FakePlaceEmpty);
    BindFunction("place_meeting", FakePlaceMeeting);
    BindFunction("collision_rectangle", FakeCollisionRectangle);
    BindFunction("draw_primitive_begin", FakeBegin);
    BindFunction("draw_vertex", FakeVertex);
    BindFunction("draw_primitive_end", FakeEnd);
    BindFunction("draw_rectangle_color", FakeRectangle);
    InstallWorldRun();
    InstallMotionWorld();
  }

  void SetUp() override {
    saved_ = CurrentSettings();
    zr::testing::CaptureErrorReports();
    g_drawn.clear();
    zr::testing::ResetWorld(100100, "global.log = \"\";");
    ClearGrids();
    SetSpriteQuery(&FakeSprite);
    // Path 0: 100 pixels to the right. Path 1: a closed square.
    CPath line;
    line.SetClosed(false);
    line.SetPoints({{0, 0, 100}, {100, 0, 100}});
    CPath square;
    square.SetPoints({{0, 0, 100}, {40, 0, 100}, {40, 40, 100}, {0, 40, 100}});
    ASSERT_TRUE(LoadPaths({MakePathResource("pth_line", line), MakePathResource("pth_square", square)}));
  }

  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    ClearObjects();
    ClearRooms();
    RoomOrder().clear();
    ClearPaths();
    ClearGrids();
    RebuildEventTables();
    SetSpriteQuery(nullptr);
    SetPotentialSettings(30, 10, 3, true);
    ErrorHooks().show_window = nullptr;
    CurrentSettings() = saved_;
    ResetLoopState();
    RunOptions() = {};
    ClearError();
    ResetErrorReporting();
  }

  // An object whose End Of Path event logs "end@x ".
  int32_t Object(const std::string& name) {
    const int32_t index = AddObject(name, std::make_unique<CObject>());
    CAction* a = ObjectEventAdd(index, kEvOther, kOtherEndOfPath,
                                "global.log += \"end@\" + string(round(x * 1000) / 1000) + \" \";");
    EXPECT_TRUE(a && CompileAction(*a)) << ErrorText();
    RebuildEventTables();
    return index;
  }

  // A room of 640 x 480 with instances of object 0 at the given places.
  void Start(const std::vector<std::pair<double, double>>& places) {
    const int32_t obj = Object("obj_mover");
    auto r = std::make_unique<CRoom>();
    r->r_width = 640;
    r->r_height = 480;
    int32_t id = 100001;
    for (auto [x, y] : places) {
      RRoomInstance s;
      s.object = obj;
      s.x = x;
      s.y = y;
      s.id = id++;
      r->r_startinstance.push_back(s);
    }
    RoomOrder().push_back(AddRoom("rm", std::move(r)));
    GameStart();
  }

  // Ends the game and forgets the objects and rooms, for a fresh Start.
  static void Reset() {
    GameEnd();
    FreeRetiredNow();
    ClearObjects();
    ClearRooms();
    RoomOrder().clear();
  }

  static bool Step() {
    DoStep();
    FreeRetired();
    return HandleRequest();
  }

  static RValue Eval(CInstance* self, const std::string& program) { return zr::testing::Eval(self, program); }
  static double Real(CInstance* self, const std::string& expr) { return zr::testing::Real(self, expr); }
  static void Exec(CInstance* self, const std::string& program) { Eval(self, program); }

  static std::string Take() {
    RValue v;
    if (!GlobalGet(FindVariableIndex("log"), 0, v)) return "<unset>";
    std::string s(TextOf(v));
    RValue empty;
    SetString(empty, "");
    GlobalSet(FindVariableIndex("log"), 0, empty);
    return s;
  }

  static CInstance* ById(int32_t id) { return FindInstanceById(id); }

 private:
  GameSettings saved_;
};

}  // namespace

// ---- Following paths in the step ----------------------------------------------------------------

TEST_F(MotionWorld, EndActionsInTheStep) {
  struct Case {
    const char* name;
    int endaction;
    std::vector<double> xs;  // x after each of 5 steps at path speed 30
    double direction_after;  // after the last step
    int32_t index_after;
  };
  const Case cases[] = {
      {"stop", 0, {30, 60, 90, 100, 100}, 0, -1},
      {"restart", 1, {30, 60, 90, 20, 50}, 0, 0},
      {"continue", 2, {30, 60, 90, 120, 150}, 0, 0},
      {"reverse", 3, {30, 60, 90, 80, 50}, 180, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({{0, 0}});
    CInstance* self = ById(100001);
    ASSERT_NE(self, nullptr);
    Exec(self, "path_start(pth_line, 30, " + std::to_string(c.endaction) + ", false);");
    std::vector<double> xs;
    for (int k = 0; k < 5; ++k) {
      ASSERT_TRUE(Step());
      xs.push_back(std::round(self->i_x * 1e9) / 1e9);
      // The End Of Path event comes in the fourth step, after the move.
      const std::string want = k == 3 ? "end@" + std::to_string(int(xs.back())) + " " : "";
      EXPECT_EQ(Take(), want) << "step " << k;
    }
    EXPECT_EQ(xs, c.xs);
    EXPECT_EQ(Real(self, "path_index"), c.index_after);
    // While following, speed reads 0 and direction points along the path.
    EXPECT_EQ(Real(self, "speed"), 0);
    EXPECT_EQ(Real(self, "direction"), c.direction_after);
    Reset();
  }
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(MotionWorld, ClosedPathFollowedAbsoluteOrRelative) {
  Start({{300, 200}, {300, 200}});
  CInstance* abs = ById(100001);
  CInstance* rel = ById(100002);
  // Absolute: placed on the path's first point. Relative: the path is moved
  // to the instance.
  Exec(abs, "path_start(pth_square, 20, 1, true);");
  Exec(rel, "path_start(pth_square, 20, 1, false);");
  EXPECT_EQ(abs->i_x, 0);
  EXPECT_EQ(abs->i_y, 0);
  EXPECT_EQ(rel->i_x, 300);
  EXPECT_EQ(Real(rel, "path_positionprevious"), 0);
  // Around the 160 pixel square at 20 a step; the closed path returns to its
  // start after 8 steps and starts over without a jump.
  const double want[][2] = {{20, 0}, {40, 0}, {40, 20}, {40, 40}, {20, 40}, {0, 40}, {0, 20}, {0, 0}, {20, 0}};
  for (const auto& w : want) {
    ASSERT_TRUE(Step());
    EXPECT_NEAR(abs->i_x, w[0], 1e-9);
    EXPECT_NEAR(abs->i_y, w[1], 1e-9);
    EXPECT_NEAR(rel->i_x, w[0] + 300, 1e-9);
    EXPECT_NEAR(rel->i_y, w[1] + 200, 1e-9);
  }
  EXPECT_EQ(Take(), "end@0 end@300 ");
  EXPECT_NEAR(Real(abs, "path_position"), 0.125, 1e-12);
  EXPECT_EQ(Real(abs, "path_positionprevious"), 0);  // where the restart left it

  // Ending, and paths that cannot be followed, leave the instance where it is.
  Exec(abs, "path_end();");
  ASSERT_TRUE(Step());
  EXPECT_NEAR(abs->i_x, 20, 1e-9);
  const double x = rel->i_x, y = rel->i_y;
  Exec(rel, "path_start(99, 4, 0, true);");
  EXPECT_EQ(Real(rel, "path_index"), -1);
  ASSERT_TRUE(Step());
  EXPECT_EQ(rel->i_x, x);
  EXPECT_EQ(rel->i_y, y);
}

TEST_F(MotionWorld, PathActionsSetOrAdd) {
  Start({{10, 10}});
  CInstance* self = ById(100001);
  Exec(self, "action_path(pth_line, 10, 0, 1);");
  EXPECT_EQ(self->i_x, 0);
  EXPECT_EQ(Real(self, "path_index"), 0);
  struct Case {
    const char* code;
    bool relative;
    const char* var;
    double want;
  };
  const Case cases[] = {
      {"action_path_position(0.25)", false, "path_position", 0.25},
      {"action_path_position(0.5)", true, "path_position", 0.75},
      {"action_path_position(2)", false, "path_position", 1},
      {"action_path_speed(3)", false, "path_speed", 3},
      {"action_path_speed(-5)", true, "path_speed", -2},
  };
  for (const Case& c : cases) {
    SetArgumentRelative(c.relative);
    Exec(self, std::string(c.code) + ";");
    SetArgumentRelative(false);
    EXPECT_EQ(Real(self, c.var), c.want) << c.code;
  }
  Exec(self, "action_path_end();");
  EXPECT_EQ(Real(self, "path_index"), -1);
}

// ---- Movement without collisions ------------------------------------------------------------------

TEST_F(MotionWorld, MovementFunctions) {
  Start({{0, 0}});
  CInstance* self = ById(100001);
  struct Case {
    const char* code;
    double x, y, hspeed, vspeed;  // afterwards
  };
  const Case cases[] = {
      {"x = 10; y = 20; motion_set(90, 3);", 10, 20, 0, -3},
      {"motion_add(0, 4);", 10, 20, 4, -3},
      {"move_towards_point(13, 24, 10);", 10, 20, 6, 8},
      {"x = 17; y = -24.4; move_snap(8, 10);", 16, -20, 6, 8},
      {"x = 12; y = 35; move_snap(8, 10);", 16, 40, 6, 8},  // halves to even
      {"x = 13; y = 13; move_snap(0, -1);", 13, 13, 6, 8},
      {"x = -1; y = 5; move_wrap(true, false, 0);", 639, 5, 6, 8},
      {"x = 650; y = -30; move_wrap(true, true, 10);", 650, 470, 6, 8},
      {"x = 651; y = 500; move_wrap(1, 1, 10);", -9, 0, 6, 8},
      {"x = -5; y = 700; move_wrap(false, false, 0);", -5, 700, 6, 8},
  };
  for (const Case& c : cases) {
    Exec(self, c.code);
    EXPECT_NEAR(self->i_x, c.x, 1e-9) << c.code;
    EXPECT_NEAR(self->i_y, c.y, 1e-9) << c.code;
    EXPECT_NEAR(self->i_hspeed, c.hspeed, 1e-9) << c.code;
    EXPECT_NEAR(self->i_vspeed, c.vspeed, 1e-9) << c.code;
  }
  struct Query {
    const char* expr;
    double want;
  };
  const Query queries[] = {
      {"place_snapped(8, 10) ", 0},
      {"x = 16.0005; y = 40; place_snapped(8, 10)", 1},
      {"x = 16.01; place_snapped(8, 10)", 0},
      {"x = 16.01; place_snapped(0, 10)", 1},
  };
  for (const Query& q : queries) {
    const std::string e = q.expr;
    const size_t cut = e.rfind(';');
    if (cut != std::string::npos) Exec(self, e.substr(0, cut + 1));
    EXPECT_EQ(Real(self, cut == std::string::npos ? e : e.substr(cut + 1)), q.want) << q.expr;
  }
}

TEST_F(MotionWorld, DistancesBetweenBoxes) {
  // Boxes: self 0..15 x 0..15; others at (40, 0), (20, 30) and a third far away.
  Start({{0, 0}, {40, 0}, {20, 30}, {5000, 5000}});
  for (int32_t id = 100001; id <= 100004; ++id) ById(id)->SetSpriteIndex(0);
  CInstance* self = ById(100001);
  const struct {
    const char* expr;
    double want;
  } cases[] = {
      {"distance_to_point(10, 10)", 0},
      {"distance_to_point(15, 15)", 0},
      {"distance_to_point(18, 19)", 5},
      {"distance_to_point(-3, 0)", 3},
      {"distance_to_object(100002)", 25},
      {"distance_to_object(100003)", std::hypot(5, 15)},
      {"distance_to_object(obj_mover)", std::hypot(5, 15)},
      {"distance_to_object(all)", std::hypot(5, 15)},
      {"distance_to_object(self)", 1000000},
      {"distance_to_object(100004)", std::hypot(4985, 4985)},
      {"distance_to_object(12)", 1000000},
      {"distance_to_object(noone)", 1000000},
  };
  for (const auto& c : cases) EXPECT_NEAR(Real(self, c.expr), c.want, 1e-9) << c.expr;
  // A destroyed instance no longer counts.
  Exec(ById(100003), "instance_destroy();");
  EXPECT_NEAR(Real(self, "distance_to_object(obj_mover)"), 25, 1e-9);
}

// ---- Planners moving instances ---------------------------------------------------------------------

TEST_F(MotionWorld, StepsMoveInstancesAgainstTheirPlaceTests) {
  Start({{90, 0}});
  CInstance* self = ById(100001);
  // Free of solids below x 100: one step of 4, then stuck before the wall.
  EXPECT_EQ(Real(self, "mp_linear_step(200, 0, 4, false)"), 0);
  EXPECT_EQ(self->i_x, 94);
  EXPECT_EQ(Real(self, "mp_linear_step(200, 0, 8, false)"), 0);
  EXPECT_EQ(self->i_x, 94);
  // Checking all instances: empty only below x 50.
  EXPECT_EQ(Real(self, "mp_linear_step(0, 0, 4, true)"), 0);
  EXPECT_EQ(self->i_x, 94);
  // Against an object: meeting object 7 at y >= 50.
  Exec(self, "x = 0; y = 46;");
  EXPECT_EQ(Real(self, "mp_linear_step_object(0, 100, 3, 7)"), 0);
  EXPECT_EQ(self->i_y, 49);
  EXPECT_EQ(Real(self, "mp_linear_step_object(0, 100, 3, 7)"), 0);
  EXPECT_EQ(self->i_y, 49);
  EXPECT_EQ(Real(self, "direction"), 270);
  // The step actions go the same way, relative to the instance when asked.
  Exec(self, "x = 0; y = 0;");
  SetArgumentRelative(true);
  Exec(self, "action_linear_step(10, 0, 4, false);");
  SetArgumentRelative(false);
  EXPECT_EQ(self->i_x, 4);
  Exec(self, "action_potential_step(4, 30, 4, false);");
  // The goal is straight down but the instance faces right: it turns by the
  // most it may, 30 degrees.
  EXPECT_EQ(Real(self, "direction"), 330);
  EXPECT_NEAR(self->i_x, 4 + 4 * std::cos(std::numbers::pi / 6), 1e-9);
  EXPECT_NEAR(self->i_y, 2, 1e-9);
  // Walks leave the instance where it was.
  Exec(self, "x = 0; y = 0; direction = 0;");
  EXPECT_EQ(Real(self, "mp_potential_path(pth_line, 200, 0, 4, 3, false)"), 0);
  EXPECT_EQ(self->i_x, 0);
  EXPECT_EQ(Real(self, "path_get_number(pth_line)") > 2, true);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(MotionWorld, GridMarksInstancesByBoxOrPrecisely) {
  Start({{25, 5}, {200, 200}});
  ById(100001)->SetSpriteIndex(0);  // box 25..40 x 5..20
  CInstance* self = ById(100002);
  const int32_t id = int32_t(Real(self, "mp_grid_create(0, 0, 6, 4, 10, 10)"));
  ASSERT_EQ(id, 0);
  auto forbidden = [&] {
    std::string s;
    const CGrid* g = GetGrid(id);
    for (int32_t j = 0; j < g->i_vcells; ++j) {
      for (int32_t i = 0; i < g->i_hcells; ++i) s += g->Cell(i, j) == CGrid::kForbidden ? '#' : '.';
      s += '/';
    }
    return s;
  };
  // The other instance (200, 200) has no sprite and lies outside the grid.
  Exec(self, "mp_grid_add_instances(0, all, false);");
  EXPECT_EQ(forbidden(), "..###./..###./..###./....../");
  Exec(self, "mp_grid_clear_all(0); mp_grid_add_instances(0, obj_mover, true);");
  EXPECT_EQ(forbidden(), "..#.../..#.../..#.../....../");
  Exec(self, "mp_grid_clear_all(0); mp_grid_add_instances(0, self, false);");
  EXPECT_EQ(forbidden(), "....../....../....../....../");
  // A route under the instance: down first, since walking back from the goal
  // prefers left, then down over up.
  Exec(self, "mp_grid_add_instances(0, 100001, false);");
  EXPECT_EQ(Real(self, "mp_grid_path(0, pth_line, 5, 5, 55, 5, false)"), 1);
  std::vector<std::pair<double, double>> route;
  for (int k = 0; k < int(Real(self, "path_get_number(pth_line)")); ++k)
    route.emplace_back(Real(self, "path_get_point_x(pth_line, " + std::to_string(k) + ")"),
                       Real(self, "path_get_point_y(pth_line, " + std::to_string(k) + ")"));
  EXPECT_EQ(route, (std::vector<std::pair<double, double>>{{5, 5},
                                                           {5, 15},
                                                           {5, 25},
                                                           {5, 35},
                                                           {15, 35},
                                                           {25, 35},
                                                           {35, 35},
                                                           {45, 35},
                                                           {55, 35},
                                                           {55, 25},
                                                           {55, 15},
                                                           {55, 5}}));
  EXPECT_TRUE(g_reports.empty());
}

// ---- Drawing paths and grids ------------------------------------------------------------------------

TEST_F(MotionWorld, DrawingPathsAndGrids) {
  Start({{0, 0}});
  CInstance* self = ById(100001);
  // pth_line is 100 long: 26 points, 4 pixels apart; moved to (10, 20) or
  // where it is.
  Exec(self, "draw_path(pth_line, 10, 20, false);");
  ASSERT_EQ(g_drawn.size(), 28u);
  EXPECT_EQ(g_drawn.front(), "begin 3");
  EXPECT_EQ(g_drawn[1], "10,20");
  EXPECT_EQ(g_drawn[2], "14,20");
  EXPECT_EQ(g_drawn[26], "110,20");
  EXPECT_EQ(g_drawn.back(), "end");
  g_drawn.clear();
  Exec(self, "draw_path(pth_line, 10, 20, true);");
  EXPECT_EQ(g_drawn[1], "0,0");

  // A long path comes in strips of 500 points, each starting where the
  // last one ended.
  g_drawn.clear();
  Exec(self,
       "p = path_add(); path_add_point(p, 0, 0, 100); path_add_point(p, 4000, 0, 100);"
       "path_set_closed(p, false); draw_path(p, 0, 0, true);");
  std::vector<size_t> begins;
  for (size_t i = 0; i < g_drawn.size(); ++i)
    if (g_drawn[i] == "begin 3") begins.push_back(i);
  ASSERT_EQ(begins.size(), 3u);  // 1001 points: 500, 1 + 499, 1 + 2
  EXPECT_EQ(begins[1], 502u);
  EXPECT_EQ(g_drawn[begins[1] - 2], "1996,0");
  EXPECT_EQ(g_drawn[begins[1] + 1], "1996,0");
  EXPECT_EQ(g_drawn[begins[1] + 2], "2000,0");
  EXPECT_EQ(g_drawn[g_drawn.size() - 2], "4000,0");
  size_t vertices = 0;
  for (const std::string& d : g_drawn) vertices += d.find(',') != std::string::npos;
  EXPECT_EQ(vertices, 1001u + 2u);

  g_drawn.clear();
  Exec(self, "draw_path(77, 0, 0, true);");
  EXPECT_TRUE(g_drawn.empty());
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("Trying to drawn non-existing path."), std::string::npos);

  // Grid cells: forbidden ones red, free ones green, column by column.
  Exec(self, "g = mp_grid_create(100, 50, 2, 1, 10, 8); mp_grid_add_cell(g, 1, 0); mp_grid_draw(g);");
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"rect 100 50 109 57 32768 32768 32768 32768 0",
                                               "rect 110 50 119 57 255 255 255 255 0"}));
}
