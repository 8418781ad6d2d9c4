// The world at run time: instances, dispatch, actions, alarms, time lines,
// triggers, rooms and the main loop, driven through the same functions the
// runner uses, with game code that writes what happens into global.log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Action_Class.h"
#include "Event_Class.h"
#include "Event_Main.h"
#include "Action_Run.h"
#include "Function_Instance.h"
#include "Input_Events.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "Variable_BuiltIn.h"
#include "World_Retire.h"
#include "World_Run.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Variable_Class.h"
#include "code/Variable_Instance.h"
#include "runner/GameSettings.h"
#include "world/Room_Class.h"
#include "runner/Run_Main.h"
#include "runner/Run_Pacing.h"
#include "runner/TempFolder.h"
#include "world/tests/world_install.h"

using namespace zr;

namespace {

constexpr double noone() { return kOwnerNoone; }

std::vector<std::string>& g_reports = zr::testing::CapturedReports();
using zr::testing::CaptureReport;

using Ev = zr::testing::EventCode;

// Code that appends "<id>:<word> " to the log.
std::string L(std::string_view word) {
  return "global.log += string(id) + \":" + std::string(word) + " \";";
}

class RunWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zr::testing::InstallWorldOnce();
  }

  void SetUp() override {
    saved_ = CurrentSettings();
    zr::testing::CaptureErrorReports();
    zr::testing::ResetWorld(100100, "global.log = \"\";");
  }

  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    ClearObjects();
    ClearRooms();
    RoomOrder().clear();
    ClearTimeLines();
    ClearTriggers();
    RebuildEventTables();
    ErrorHooks().show_window = nullptr;
    CurrentSettings() = saved_;
    ResetLoopState();
    RunOptions() = {};
    ClearError();
    ResetErrorReporting();
  }

  // An object with code events; returns its index.
  int32_t Object(const std::string& name, const std::vector<Ev>& events, int32_t parent = -1,
                 bool persistent = false) {
    auto o = std::make_unique<CObject>();
    o->o_parent = parent;
    o->o_persistent = persistent;
    return zr::testing::AddObjectWithEvents(name, std::move(o), events);
  }

  struct Inst {
    Inst(int32_t o, double ix, double iy, int32_t iid, std::string c = "")
        : object(o), x(ix), y(iy), id(iid), code(std::move(c)) {}
    int32_t object;
    double x, y;
    int32_t id;
    std::string code;
  };
  int32_t Room(const std::string& name, const std::vector<Inst>& instances, const std::string& code = "",
               bool persistent = false) {
    auto r = std::make_unique<CRoom>();
    r->r_persistent = persistent;
    r->r_code = code;
    r->r_width = 640;
    r->r_height = 480;
    for (const Inst& i : instances) {
      RRoomInstance s;
      s.object = i.object;
      s.x = i.x;
      s.y = i.y;
      s.id = i.id;
      s.code = i.code;
      r->r_startinstance.push_back(s);
    }
    const int32_t index = AddRoom(name, std::move(r));
    RoomOrder().push_back(index);
    return index;
  }

  // One pass of the main loop without the timing: the step, freeing what
  // was retired, the request.
  bool Step(int n = 1) {
    for (int k = 0; k < n; ++k) {
      DoStep();
      FreeRetired();
      if (!HandleRequest()) return false;
    }
    return true;
  }

  static RValue Eval(CInstance* self, const std::string& program) { return zr::testing::Eval(self, program); }
  static double Real(CInstance* self, const std::string& expr) { return zr::testing::Real(self, expr); }
  static void Exec(CInstance* self, const std::string& program) { Eval(self, program); }

  static std::string Log() {
    RValue v;
    if (!GlobalGet(FindVariableIndex("log"), 0, v)) return "<unset>";
    return std::string(TextOf(v));
  }
  // The log so far, which is then emptied.
  static std::string Take() {
    std::string s = Log();
    RValue empty;
    SetString(empty, "");
    GlobalSet(FindVariableIndex("log"), 0, empty);
    return s;
  }

  static CInstance* ById(int32_t id) { return FindInstanceById(id); }
  // A room with one instance of a plain object (its index into `object`)
  // at (100, 50), the game started: that instance (id 100001).
  CInstance* OneInstanceAt100x50(int32_t* object = nullptr) {
    const int32_t a = Object("obj_a", {});
    if (object) *object = a;
    Room("rm", {{a, 100, 50, 100001}});
    GameStart();
    return ById(100001);
  }
  static CInstance* First() {
    CLiveRoom* r = CurrentRoom();
    return r && !r->r_instance.empty() ? r->r_instance[0] : nullptr;
  }

 private:
  GameSettings saved_;
};

// ---- Instance functions ---------------------------------------------------------------------

TEST_F(RunWorld, FindingCountingAndMeasuringInstances) {
  const int32_t a = Object("obj_a", {});
  Object("obj_b", {}, a);
  Object("obj_c", {});
  Room("rm", {{0, 0, 0, 100001}, {1, 10, 0, 100002}, {1, 50, 0, 100003}, {2, 100, 100, 100004}});
  GameStart();
  CInstance* self = ById(100001);
  ASSERT_NE(self, nullptr);
  auto check = [&](std::initializer_list<zr::testing::ExprReal> cases, const char* when) {
    zr::testing::ExpectReals(self, cases, when);
  };
  check({{"instance_number(obj_a)", 3},
         {"instance_number(obj_b)", 2},
         {"instance_number(all)", 4},
         {"instance_number(self)", 1},
         {"instance_number(99)", 0},
         {"instance_find(obj_a, 0)", 100001},
         {"instance_find(obj_a, 2)", 100003},
         {"instance_find(obj_a, 3)", noone()},
         {"instance_find(obj_a, -1)", noone()},
         {"instance_find(all, 3)", 100004},
         {"instance_find(100002, 0)", 100002},
         {"instance_exists(100003)", 1},
         {"instance_exists(100099)", 0},
         {"instance_exists(obj_c)", 1},
         {"instance_nearest(45, 0, obj_a)", 100003},
         {"instance_nearest(0, 0, obj_b)", 100002},
         {"instance_nearest(0, 0, all)", 100001},
         {"instance_furthest(0, 0, obj_a)", 100003},
         {"instance_furthest(0, 0, all)", 100004},
         {"instance_nearest(0, 0, 99)", noone()},
         {"instance_furthest(0, 0, obj_c)", 100004}},
        "at start");

  // Destroyed instances stay in the lists until the step ends but are never found.
  Exec(self, "with (100003) instance_destroy();");
  check({{"instance_number(obj_b)", 1},
         {"instance_number(all)", 3},
         {"instance_find(obj_a, 2)", noone()},
         {"instance_furthest(0, 0, obj_a)", 100002},
         {"instance_exists(100003)", 0}},
        "after a destroy");

  // Deactivated instances are not found either; activation puts them at the end.
  Exec(self, "instance_deactivate_object(obj_c); instance_deactivate_object(self);");
  check({{"instance_number(all)", 1}, {"instance_exists(obj_c)", 0}, {"instance_find(all, 0)", 100002}}, "deactivated");
  Exec(self, "instance_activate_object(100001);");
  check({{"instance_find(all, 0)", 100002}, {"instance_find(all, 1)", 100001}}, "one back");
  Exec(self, "instance_activate_all();");
  check({{"instance_number(all)", 3}, {"instance_find(all, 2)", 100004}}, "all back");
  Exec(self, "instance_deactivate_all(true);");
  check({{"instance_number(all)", 1}}, "all but me");
  Exec(self, "instance_activate_region(0, 0, 20, 20, true);");
  check({{"instance_number(all)", 2}, {"instance_exists(100002)", 1}}, "region");
}

TEST_F(RunWorld, CreatingCopyingChangingAndDestroying) {
  const int32_t a = Object("obj_a", {{kEvCreate, 0, L("a_create") + "hp = 5;"}, {kEvDestroy, 0, L("a_destroy")}});
  Object("obj_b", {{kEvCreate, 0, L("b_create")}, {kEvDestroy, 0, L("b_destroy")}});
  // A destroy event that destroys its own instance again.
  Object("obj_k", {{kEvDestroy, 0, L("k_destroy") + "instance_destroy(); instance_destroy();"}});
  Room("rm", {{a, 5, 6, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(Take(), "100001:a_create ");

  // The create event runs inside instance_create, with the new id.
  Exec(self, "global.log += \"before \"; global.n = instance_create(1, 2, obj_b); global.log += \"after \";");
  EXPECT_EQ(Take(), "before 100101:b_create after ");
  EXPECT_EQ(Real(self, "global.n"), 100101);
  EXPECT_EQ(Real(self, "(100101).x + (100101).y * 10"), 21);

  // A copy has a new id and the same variables and alarms; false skips the create event.
  Exec(self, "hp = 9; alarm[3] = 7; timeline_position = 4; global.c = instance_copy(false);");
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Real(self, "global.c"), 100102);
  EXPECT_EQ(Real(self, "(global.c).hp * 100 + (global.c).alarm[3] * 10 + (global.c).timeline_position"), 974);
  Exec(self, "global.d = instance_copy(true);");
  EXPECT_EQ(Take(), "100103:a_create ");
  EXPECT_EQ(Real(self, "(global.d).hp"), 5);  // the create event ran on the copy

  // A change keeps the id and the variables, with the two events when asked.
  Exec(ById(100102), "instance_change(obj_b, true);");
  EXPECT_EQ(Take(), "100102:a_destroy 100102:b_create ");
  EXPECT_EQ(Real(self, "(100102).object_index"), 1);
  EXPECT_EQ(Real(self, "(100102).hp"), 9);
  EXPECT_EQ(Real(self, "instance_number(obj_b)"), 2);
  EXPECT_EQ(Real(self, "instance_number(obj_a)"), 2);
  Exec(ById(100102), "instance_change(obj_a, false);");
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Real(self, "(100102).object_index"), 0);

  // A destroy event that destroys its instance again runs once.
  Exec(self, "global.k = instance_create(0, 0, obj_k); with (global.k) instance_destroy();");
  EXPECT_EQ(Take(), "100104:k_destroy ");
  EXPECT_EQ(Real(self, "instance_exists(global.k)"), 0);

  // Objects that do not exist are reported and make nothing.
  EXPECT_EQ(Real(self, "instance_create(0, 0, 77)"), noone());
  Exec(self, "instance_change(78, true);");
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_NE(g_reports[0].find("Creating instance for non-existing object: 77"), std::string::npos) << g_reports[0];
  EXPECT_NE(g_reports[1].find("Asking to change into non-existing object: 78"), std::string::npos) << g_reports[1];
  EXPECT_EQ(Real(self, "object_index"), 0);

  // Everything marked goes at the end of the step.
  const size_t before = CurrentRoom()->r_instance.size();
  Step();
  EXPECT_EQ(CurrentRoom()->r_instance.size(), before - 3);  // two changed-from and the destroyed obj_k
}

// The end of a step frees every instance destroyed since the last one,
// after steps where nothing was destroyed too: destroyed by another
// instance's event, destroyed while deactivated and activated again, or
// destroyed in a persistent room that is left and entered again.
TEST_F(RunWorld, DestroyedInstancesGoAtTheEndOfTheStepWhereverTheyWereDestroyed) {
  const int32_t a = Object("obj_a", {{kEvOther, kOtherRoomEnd, "if (global.kill == id) instance_destroy();"}});
  const int32_t b =
      Object("obj_b", {{kEvStep, kStepNormal, "if (global.kill > 0) { with (global.kill) instance_destroy(); global.kill = 0; }"}});
  Room("rm_a", {{a, 0, 0, 100001}, {a, 0, 0, 100002}, {a, 0, 0, 100003}, {b, 0, 0, 100004}}, "global.kill = 0;", true);
  const int32_t other_room = Room("rm_b", {{b, 0, 0, 100010}});
  GameStart();
  auto count = [] { return CurrentRoom()->r_instance.size(); };
  Step(3);
  ASSERT_EQ(count(), 4u);
  Exec(ById(100004), "global.kill = 100001;");
  Step();
  EXPECT_EQ(count(), 3u);
  EXPECT_EQ(ById(100001), nullptr);

  // Destroyed and deactivated in one go, it comes back destroyed and goes.
  Exec(ById(100002), "instance_destroy(); instance_deactivate_object(self);");
  Step(2);
  EXPECT_EQ(count(), 2u);
  Exec(ById(100004), "instance_activate_all();");
  EXPECT_EQ(count(), 3u);
  Step();
  EXPECT_EQ(count(), 2u);

  // Destroyed by its room end event, it stays listed in the persistent room
  // while steps run elsewhere, and goes after the first step back.
  Exec(ById(100003), "global.kill = 100003; room_goto(" + std::to_string(other_room) + ");");
  ASSERT_TRUE(HandleRequest());
  Exec(ById(100010), "global.kill = 0;");
  Step(2);
  Exec(ById(100010), "room_goto_previous();");
  ASSERT_TRUE(HandleRequest());
  EXPECT_EQ(count(), 2u);
  Step();
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(ById(100003), nullptr);
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

// ---- Dispatch ---------------------------------------------------------------------------------

TEST_F(RunWorld, EventsComeThroughParentsAndInheritedContinuesUpTheChain) {
  const int32_t grand = Object("obj_grand", {{kEvStep, kStepNormal, L("grand_step") + "event_inherited();"},
                                             {kEvOther, kOtherUser0 + 3, L("grand_user3")},
                                             {kEvAlarm, 2, L("grand_alarm2")}});
  const int32_t parent = Object("obj_parent", {{kEvStep, kStepNormal, L("parent_step") + "event_inherited();"}}, grand);
  const int32_t child = Object("obj_child", {}, parent);
  const int32_t child2 =
      Object("obj_child2", {{kEvStep, kStepNormal, L("child2_step") + "event_inherited();"}}, parent);
  Room("rm", {{child2, 0, 0, 100001}, {child, 0, 0, 100002}, {child, 0, 0, 100003}, {grand, 0, 0, 100004}});
  GameStart();
  Step();
  // Objects in ascending index, each object's instances in list order.
  EXPECT_EQ(Take(),
            "100004:grand_step "
            "100002:parent_step 100002:grand_step 100003:parent_step 100003:grand_step "
            "100001:child2_step 100001:parent_step 100001:grand_step ");

  CInstance* c = ById(100002);
  struct Case {
    const char* code;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"event_user(3);", "100002:grand_user3 "},
      {"event_perform(ev_other, ev_user3);", "100002:grand_user3 "},
      {"event_perform(ev_alarm, 2);", "100002:grand_alarm2 "},
      {"event_perform_object(obj_grand, ev_step, ev_step_normal);", "100002:grand_step "},
      {"event_perform_object(obj_parent, ev_step, ev_step_normal);", "100002:parent_step 100002:grand_step "},
      {"event_inherited();", ""},  // outside any event of an object
      {"event_user(4); event_perform(ev_alarm, 3); event_perform(55, 0); event_perform(ev_alarm, -1);", ""},
      {"event_perform(ev_keyboard, 2000000000); event_perform_object(-5, ev_step, 0);", ""},
  };
  for (const Case& k : cases) {
    Exec(c, k.code);
    EXPECT_EQ(Take(), k.log) << k.code;
  }
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

TEST_F(RunWorld, WithSkipsInstancesDestroyedOnTheWay) {
  const int32_t a = Object("obj_a", {{kEvDestroy, 0, L("destroy")}});
  const int32_t ctrl = Object("obj_ctrl", {});
  Room("rm", {{ctrl, 0, 0, 100001}, {a, 0, 0, 100002}, {a, 0, 0, 100003}, {a, 0, 0, 100004}});
  GameStart();
  CInstance* self = ById(100001);
  // The first visited instance destroys them all: the others are not visited.
  Exec(self, "global.visits = 0; with (obj_a) { global.visits += 1; with (obj_a) instance_destroy(); }");
  EXPECT_EQ(Real(self, "global.visits"), 1);
  EXPECT_EQ(Take(), "100002:destroy 100003:destroy 100004:destroy ");
  Exec(self, "global.visits = 0; with (obj_a) global.visits += 1; with (all) global.visits += 10;");
  EXPECT_EQ(Real(self, "global.visits"), 10);
  // A destroyed instance is no longer named by its id either.
  Exec(self, "global.visits = 0; with (100003) global.visits += 1;");
  EXPECT_EQ(Real(self, "global.visits"), 0);
  Step();
  EXPECT_EQ(CurrentRoom()->r_instance.size(), 1u);
}

// ---- Alarms, time lines, triggers ----------------------------------------------------------------

TEST_F(RunWorld, AlarmsCountDownOnlyForObjectsThatAnswerThem) {
  const int32_t a = Object("obj_a", {{kEvCreate, 0, "alarm[0] = 1; alarm[1] = 0; alarm[2] = 3;"},
                                     {kEvAlarm, 0, L("a0")},
                                     {kEvAlarm, 1, L("a1")},
                                     {kEvAlarm, 2, L("a2") + "alarm[2] = 2;"}});
  const int32_t b = Object("obj_b", {{kEvCreate, 0, "alarm[0] = 1;"}});
  Room("rm", {{a, 0, 0, 100001}, {b, 0, 0, 100002}});
  GameStart();
  std::vector<std::string> logs;
  std::vector<double> alarm0;
  for (int s = 0; s < 6; ++s) {
    Step();
    logs.push_back(Take());
    alarm0.push_back(Real(ById(100001), "alarm[0]"));
  }
  EXPECT_EQ(logs, (std::vector<std::string>{"100001:a0 ", "", "100001:a2 ", "", "100001:a2 ", ""}));
  // An alarm that fired holds 0, then reads -1.
  EXPECT_EQ(alarm0, (std::vector<double>{0, -1, -1, -1, -1, -1}));
  EXPECT_EQ(Real(ById(100002), "alarm[0]"), 1);  // obj_b has no alarm 0 event
  EXPECT_EQ(Real(ById(100002), "alarm[12]"), 1);  // an index outside 0..11 means alarm 0
}

// Alarms set by another instance's code count down from the alarm phase
// that follows: an instance later in the list set during the same alarm
// phase counts down in it, one earlier from the next step on.
TEST_F(RunWorld, AlarmsSetByOtherInstancesFireInTheStepTheirCountReachesZero) {
  const int32_t a = Object("obj_a", {{kEvAlarm, 0, L("a0") + "if (global.chain != noone) global.chain.alarm[0] = 1;"},
                                     {kEvStep, kStepBegin, "if (global.at_begin != noone) { global.at_begin.alarm[0] = 1; global.at_begin = noone; }"},
                                     {kEvStep, kStepNormal, "if (global.at_step != noone) { global.at_step.alarm[0] = 1; global.at_step = noone; }"}});
  Room("rm", {{a, 0, 0, 100001}, {a, 0, 0, 100002}}, "global.chain = noone; global.at_begin = noone; global.at_step = noone;");
  GameStart();
  struct Case {
    const char* code;  // run by the first instance before the steps
    std::vector<std::string> want;  // the log of each step
  };
  const std::vector<Case> cases = {
      // Set in a begin step event: the alarm phase of that step counts it down.
      {"global.at_begin = 100002;", {"100002:a0 ", "", ""}},
      // Set in a step event, after the alarm phase: the next step fires it.
      {"global.at_step = 100001;", {"", "100001:a0 ", ""}},
      // The first instance's alarm sets the second's, which fires in the same phase.
      {"alarm[0] = 1; global.chain = 100002;", {"100001:a0 100002:a0 ", "100002:a0 ", "100002:a0 "}},
      // The second's sets the first's, which already counted: it fires in the next step.
      {"global.chain = noone; (100002).alarm[0] = 1; global.chain = 100001;", {"100002:a0 ", "100001:a0 ", "100001:a0 "}},
  };
  for (const Case& c : cases) {
    Exec(ById(100001), "alarm[0] = -1; (100002).alarm[0] = -1; global.chain = noone;");
    Exec(ById(100001), c.code);
    std::vector<std::string> got;
    for (size_t s = 0; s < c.want.size(); ++s) {
      Step();
      got.push_back(Take());
    }
    EXPECT_EQ(got, c.want) << c.code;
  }
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

TEST_F(RunWorld, TimeLinesPlayTheirMomentsInTheStepsTheyPass) {
  const int32_t tl = TimeLineAdd();
  for (int32_t step : {0, 4, 5, 10}) {
    CAction& act = GetTimeLine(tl)->AddMoment(step)->AddCodeAction(L("m" + std::to_string(step)));
    ASSERT_TRUE(CompileAction(act));
  }
  const int32_t a = Object("obj_a", {});
  Room("rm", {{a, 0, 0, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  struct Case {
    const char* start;
    int steps;
    std::vector<std::string> want;  // the moments of each step
  };
  const std::vector<Case> cases = {
      {"timeline_position = 0; timeline_speed = 1; timeline_loop = true;",
       12,
       {"m0", "", "", "", "m4", "m5", "", "", "", "", "m10", "m0"}},
      {"timeline_position = 4; timeline_speed = 2; timeline_loop = false;", 4, {"m4 m5", "", "", "m10"}},
      // A moment runs in the step whose advance starts at or before its step
      // and ends past it.
      {"timeline_position = 3; timeline_speed = 0.5; timeline_loop = false;", 6, {"", "", "m4", "", "m5", ""}},
      // Backward: a moment runs when the position drops below its step; at
      // 0 that is when the position goes negative, and looping jumps to 10.
      {"timeline_position = 5; timeline_speed = -1; timeline_loop = true;",
       7,
       {"m5", "m4", "", "", "", "m0", "m10"}},
      {"timeline_position = 0; timeline_speed = 0;", 3, {"", "", ""}},
  };
  for (const Case& c : cases) {
    Exec(self, std::string("timeline_index = ") + std::to_string(tl) + "; timeline_running = true; " + c.start);
    std::vector<std::string> got;
    for (int s = 0; s < c.steps; ++s) {
      Step();
      std::string log = Take(), words;
      std::istringstream in(log);
      for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w.substr(w.find(':') + 1);
      got.push_back(words);
    }
    EXPECT_EQ(got, c.want) << c.start;
  }
  // Stopped time lines do not move.
  Exec(self, "timeline_position = 0; timeline_speed = 1; timeline_running = false;");
  Step(3);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Real(self, "timeline_position"), 0);
}

// The time line phase does nothing while no time line runs; a time line
// started from anywhere (another instance's event, an instance coming back
// from deactivation or from a persistent room) advances from the next phase.
TEST_F(RunWorld, TimeLinesStartedAfterStepsWithoutAnyAdvanceFromTheNextPhase) {
  const int32_t tl = TimeLineAdd();
  for (int32_t step : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
    ASSERT_TRUE(CompileAction(GetTimeLine(tl)->AddMoment(step)->AddCodeAction(L("m" + std::to_string(step)))));
  const std::string start = "timeline_index = " + std::to_string(tl) + "; timeline_running = true;";
  const int32_t a = Object("obj_a", {});
  // obj_b comes after obj_a in the room; its begin step event runs before
  // the time line phase of the same step, its step event after it.
  const int32_t b = Object("obj_b", {{kEvStep, kStepBegin, "if (global.go == 1) with (obj_a) { " + start + " }"},
                                     {kEvStep, kStepNormal, "if (global.go == 2) with (obj_a) { " + start + " }"}});
  Room("rm_a", {{a, 0, 0, 100001}, {b, 0, 0, 100002}}, "global.go = 0;", true);
  const int32_t other_room = Room("rm_b", {{b, 0, 0, 100003}});
  GameStart();
  CInstance* first = ById(100001);
  Step(3);
  EXPECT_EQ(Take(), "");

  Exec(first, "global.go = 1;");
  Step();
  EXPECT_EQ(Take(), "100001:m0 ");  // started before the phase of this step
  Exec(first, "global.go = 0; timeline_running = false;");
  Step(2);
  EXPECT_EQ(Take(), "");
  Exec(first, "global.go = 2; timeline_position = 5;");
  Step();
  EXPECT_EQ(Take(), "");  // started after the phase: the next step plays it
  Exec(first, "global.go = 0;");
  Step();
  EXPECT_EQ(Take(), "100001:m5 ");

  // Deactivated, it keeps its running time line out of the steps; back, it goes on.
  Exec(first, "instance_deactivate_object(id);");
  Step(2);
  EXPECT_EQ(Take(), "");
  Exec(ById(100002), "instance_activate_all();");
  Step();
  EXPECT_EQ(Take(), "100001:m6 ");

  // Left in a persistent room while steps run elsewhere, it goes on when the room comes back.
  Exec(first, "room_goto(" + std::to_string(other_room) + ");");
  ASSERT_TRUE(HandleRequest());
  Step(2);
  EXPECT_EQ(Take(), "");
  Exec(ById(100003), "room_goto_previous();");
  ASSERT_TRUE(HandleRequest());
  Step();
  EXPECT_EQ(Take(), "100001:m7 ");
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(RunWorld, MomentsMayDeleteOrClearTheirOwnTimeLine) {
  // Each time line's first moment removes what is running; the moments of
  // the same advance still run from the list taken at its start.
  struct Case {
    const char* code;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"timeline_delete(timeline_index);", "m0 m1 "},
      {"timeline_clear(timeline_index);", "m0 m1 "},
      {"timeline_moment_clear(timeline_index, 0);", "m0 m1 "},
      {"timeline_moment_clear(timeline_index, 1);", "m0 m1 "},
      {"timeline_moment_add(timeline_index, 0, 'global.log += \"added \";');", "m0 added m1 "},
      {"timeline_index = -1;", "m0 m1 "},
  };
  const int32_t a = Object("obj_a", {});
  Room("rm", {{a, 0, 0, 100001}});
  for (const Case& c : cases) {
    ClearTimeLines();
    const int32_t tl = TimeLineAdd();
    CTimeLine* line = GetTimeLine(tl);
    ASSERT_TRUE(CompileAction(line->AddMoment(0)->AddCodeAction(std::string("global.log += \"m0 \";") + c.code)));
    ASSERT_TRUE(CompileAction(line->AddMoment(1)->AddCodeAction("global.log += \"m1 \";")));
    GameStart();
    Exec(ById(100001), "timeline_index = " + std::to_string(tl) +
                           "; timeline_position = 0; timeline_speed = 2; timeline_running = true;");
    Step(3);
    EXPECT_EQ(Take(), c.log) << c.code;
    EXPECT_TRUE(g_reports.empty()) << c.code << g_reports[0];
    GameEnd();
  }
}

TEST_F(RunWorld, TriggersFireEveryStepTheirConditionHoldsBeforeTheStepEvent) {
  auto trig = std::make_unique<CTrigger>();
  trig->i_name = "crowd";
  trig->i_condition = "return instance_number(obj_a) >= 3;";
  trig->i_moment = kTriggerStep;
  AddTrigger(std::move(trig));
  auto bad = std::make_unique<CTrigger>();
  bad->i_name = "broken";
  bad->i_condition = "return undefined_thing + 1;";
  bad->i_moment = kTriggerBeginStep;
  AddTrigger(std::move(bad));
  auto text = std::make_unique<CTrigger>();
  text->i_name = "text";
  text->i_condition = "return \"1\";";
  text->i_moment = kTriggerEndStep;
  AddTrigger(std::move(text));
  const int32_t a = Object("obj_a", {{kEvTrigger, 0, L("crowd")},
                                     {kEvTrigger, 1, L("broken")},
                                     {kEvTrigger, 2, L("text")},
                                     {kEvStep, kStepNormal, L("step")}});
  Room("rm", {{a, 0, 0, 100001}, {a, 0, 0, 100002}});
  ASSERT_TRUE(PrepareTriggers());  // after the objects, whose names the conditions use
  GameStart();
  Step();
  EXPECT_EQ(Take(), "100001:step 100002:step ");
  ASSERT_EQ(g_reports.size(), 2u);  // the broken condition, for each instance
  EXPECT_EQ(g_reports[0].rfind("ERROR in trigger broken\r\n", 0), 0u) << g_reports[0];
  Exec(ById(100001), "instance_create(0, 0, obj_a);");
  Take();
  for (int s = 0; s < 2; ++s) {
    Step();
    EXPECT_EQ(Take(), "100001:crowd 100002:crowd 100101:crowd 100001:step 100002:step 100101:step ");
  }
}

// ---- Actions --------------------------------------------------------------------------------------

// Builds an action list from words: A B C D log their letter, Qn asks
// global.qn, !Qn is its NOT, Rn repeats n times, { } else exit as named.
std::vector<CAction> Actions(const std::string& words) {
  std::vector<CAction> list;
  std::istringstream in(words);
  for (std::string w; in >> w;) {
    if (w == "{") {
      list.emplace_back(kActionBegin);
    } else if (w == "}") {
      list.emplace_back(kActionEnd);
    } else if (w == "else") {
      list.emplace_back(kActionElse);
    } else if (w == "exit") {
      list.emplace_back(kActionExit);
    } else if (w[0] == 'R') {
      CAction r(kActionRepeat);
      r.act_argumentcount = 1;
      r.act_argtype[0] = 0;
      r.act_argstring[0] = w.substr(1);
      list.push_back(std::move(r));
    } else {
      const bool question = w[0] == 'Q' || w[0] == '!';
      CAction a = CAction::CreateCode(question ? "return global.q" + w.substr(w.size() - 1) + ";"
                                               : "global.log += \"" + w + " \";");
      a.act_isquestion = question;
      a.act_isnot = w[0] == '!';
      list.push_back(std::move(a));
    }
  }
  return list;
}

TEST_F(RunWorld, ActionListsFollowBlocksQuestionsElseRepeatAndExit) {
  const int32_t a = Object("obj_a", {});
  Room("rm", {{a, 0, 0, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  struct Case {
    const char* list;
    const char* globals;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"A B C", "", "A B C "},
      {"Q1 A B", "global.q1 = 0;", "B "},
      {"Q1 A B", "global.q1 = 1;", "A B "},
      {"!Q1 A else B", "global.q1 = 1;", "B "},
      {"!Q1 A else B", "global.q1 = 0;", "A "},
      {"Q1 A else B C", "global.q1 = 0.5;", "A C "},
      {"Q1 A else B C", "global.q1 = 0.49;", "B C "},
      // The else after a skipped nested question belongs to the outer one.
      {"Q1 Q2 A else B", "global.q1 = 0; global.q2 = 1;", "B "},
      {"Q1 Q2 A else B", "global.q1 = 1; global.q2 = 1;", "A "},
      {"Q1 Q2 A else B", "global.q1 = 1; global.q2 = 0;", "B "},
      {"Q1 { A B } else { C } D", "global.q1 = 1;", "A B D "},
      {"Q1 { A B } else { C } D", "global.q1 = 0;", "C D "},
      {"R3 { A B } C", "", "A B A B A B C "},
      {"R2 A B", "", "A A B "},
      {"R0 A B", "", "B "},
      {"R-2 A B", "", "B "},
      {"R2.6 A", "", "A A A "},
      // After a repeat the list goes on past the repeated question alone, so
      // its else and the else branch follow once more.
      {"R2 Q1 A else B C", "global.q1 = 0;", "B B B C "},
      {"R3 { A exit } B", "", "A "},
      {"{ A { B exit } C } D", "", "A B "},
      {"A exit B", "", "A "},
      {"{ A B", "", "A B "},  // a block left open ends with the list
      {"A } B", "", "A B "},  // a stray end does nothing
      {"else A", "", "A "},
  };
  for (const Case& c : cases) {
    CEvent e;
    for (CAction& act : Actions(c.list)) e.AddAction(std::move(act));
    ASSERT_TRUE(CompileEvent(e)) << c.list;
    Exec(self, std::string("global.log = \"\";") + c.globals);
    PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
    EXPECT_EQ(Log(), c.log) << c.list << " with " << c.globals;
  }
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

CAction Call(const char* function, std::vector<std::string> args, bool relative = false, int32_t who = -1) {
  CAction a(kActionNormal);
  a.act_exetype = kExeFunction;
  a.act_functionname = function;
  a.act_functionid = FindFunction(function);
  a.act_userelative = true;
  a.act_relative = relative;
  a.act_useapplyto = true;
  a.act_who = who;
  a.act_argumentcount = int32_t(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    a.act_argtype[i] = 0;
    a.act_argstring[i] = args[i];
  }
  return a;
}

TEST_F(RunWorld, ActionsApplyToTheirInstancesWithRelativeAndVariableActions) {
  const int32_t a = Object("obj_a", {});
  const int32_t t = Object("obj_t", {});
  const int32_t sub = Object("obj_sub", {}, t);
  const int32_t none = Object("obj_none", {});
  Room("rm", {{a, 0, 0, 100001}, {t, 0, 0, 100002}, {sub, 0, 0, 100003}, {a, 0, 0, 100004}});
  GameStart();
  CInstance* self = ById(100001);
  CInstance* other = ById(100004);
  auto run = [&](std::vector<CAction> list) {
    CEvent e;
    for (CAction& act : list) e.AddAction(std::move(act));
    EXPECT_TRUE(CompileEvent(e));
    Exec(self, "global.log = \"\";");
    PerformEvent(self, other, &e, a, kEvOther, kOtherUser0);
    return Log();
  };
  auto who = [](int32_t w, bool question = false, bool isnot = false) {
    CAction act = CAction::CreateCode(question ? "global.log += \"?\" + string(id) + \" \"; return id != 100003;"
                                               : "global.log += string(id) + \"/\" + string(other.id) + \" \";");
    act.act_useapplyto = true;
    act.act_who = w;
    act.act_isquestion = question;
    act.act_isnot = isnot;
    return act;
  };
  auto list = [](auto&&... acts) {
    std::vector<CAction> v;
    (v.push_back(std::move(acts)), ...);
    return v;
  };
  auto word = [](const char* w) { return CAction::CreateCode(std::string("global.log += \"") + w + " \";"); };

  EXPECT_EQ(run(list(who(-1))), "100001/100004 ");
  EXPECT_EQ(run(list(who(-2))), "100004/100001 ");
  // An object and its descendants; the event's other stays the other.
  EXPECT_EQ(run(list(who(t))), "100002/100004 100003/100004 ");
  EXPECT_EQ(run(list(who(99))), "");
  // A question on an object is true when every instance says so; asking stops at the first no.
  EXPECT_EQ(run(list(who(t, true), word("yes"), word("else-no"))), "?100002 ?100003 else-no ");
  EXPECT_EQ(run(list(who(t, true, true), word("yes"), word("after"))), "?100002 after ");
  // No instances: true, with NOT as well.
  EXPECT_EQ(run(list(who(none, true), word("yes"))), "yes ");
  EXPECT_EQ(run(list(who(none, true, true), word("yes"))), "yes ");

  // Relative function actions add; a relative alarm starts from 0 when it is off.
  Exec(self, "hspeed = 2; alarm[0] = -1; alarm[1] = 5;");
  run(list(Call("action_set_hspeed", {"3"}, true), Call("action_set_alarm", {"10", "0"}, true),
           Call("action_set_alarm", {"10", "1"}, true)));
  EXPECT_EQ(Real(self, "hspeed * 10000 + alarm[0] * 100 + alarm[1]"), 5 * 10000 + 10 * 100 + 15);
  run(list(Call("action_set_hspeed", {"3"}, false), Call("action_set_alarm", {"7", "1"}, false)));
  EXPECT_EQ(Real(self, "hspeed * 100 + alarm[1]"), 307);
  // Applied to an object, each instance is changed.
  run(list(Call("action_set_vspeed", {"4"}, false, t)));
  EXPECT_EQ(Real(self, "(100002).vspeed + (100003).vspeed + vspeed"), 8);

  // Variable actions assign or add.
  auto variable = [](const char* name, const char* value, bool relative) {
    CAction v(kActionVariable);
    v.act_exetype = kExeCode;
    v.act_argumentcount = 2;
    v.act_argstring[0] = name;
    v.act_argstring[1] = value;
    v.act_userelative = true;
    v.act_relative = relative;
    return v;
  };
  run(list(variable("global.v", "4", false), variable("global.v", "3", true), variable("w", "global.v * 2", false)));
  EXPECT_EQ(Real(self, "global.v * 100 + w"), 714);

  // Code actions see their arguments and the relative flag, restored afterwards.
  CAction code = CAction::CreateCode("global.log += string(argument0) + string(argument_relative) + \" \";");
  code.act_kind = kActionNormal;
  code.act_codestring = code.act_argstring[0];
  code.act_argumentcount = 1;
  code.act_argtype[0] = 0;
  code.act_argstring[0] = "40 + 2";
  code.act_userelative = true;
  code.act_relative = true;
  EXPECT_EQ(run(list(std::move(code))), "421 ");
}

TEST_F(RunWorld, LibraryActionsChangeTheirInstanceAndTheGame) {
  const int32_t a = Object("obj_a", {});
  const int32_t b = Object("obj_b", {{kEvCreate, 0, "global.made_speed = speed; global.made_dir = direction;"}});
  Room("rm", {{a, 100, 50, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  struct Case {
    const char* setup;
    const char* function;
    std::vector<std::string> args;
    bool relative;
    const char* check;  // an expression
    double want;
  };
  const std::vector<Case> cases = {
      {"speed = 3;", "action_move", {"\"000010000\"", "5"}, false, "speed * 1000 + direction", 0},
      {"", "action_move", {"\"000001000\"", "4"}, false, "speed * 1000 + direction", 4000},
      {"speed = 1;", "action_move", {"\"000000010\"", "2"}, true, "speed * 1000 + direction", 3090},
      {"speed = 0;", "action_set_motion", {"90", "2"}, false, "round(vspeed)", -2},
      {"hspeed = 3; vspeed = 0;", "action_set_motion", {"90", "4"}, true, "speed", 5},
      {"x = 100; y = 50;", "action_move_to", {"5", "-5"}, true, "x * 1000 + y", 105045},
      {"x = 100; y = 50;", "action_move_to", {"5", "-5"}, false, "x * 1000 + y", 5000 - 5},
      {"x = 23; y = 46;", "action_snap", {"10", "0"}, false, "x * 1000 + y", 20046},
      {"x = 0; y = 0;", "action_move_point", {"3", "4", "10"}, false, "round(hspeed * 100) + round(vspeed)", 600 + 8},
      {"hspeed = 2; vspeed = -1;", "action_reverse_xdir", {}, false, "hspeed * 10 + vspeed", -21},
      {"friction = 1;", "action_set_friction", {"0.5"}, true, "friction", 1.5},
      {"", "action_set_gravity", {"270", "0.5"}, false, "gravity_direction + gravity", 270.5},
      {"score = 10;", "action_set_score", {"5"}, true, "score", 15},
      {"score = 10;", "action_set_score", {"5"}, false, "score", 5},
      {"", "action_set_timeline_speed", {"2"}, false, "timeline_speed", 2},
      {"timeline_position = 3;", "action_set_timeline_position", {"2.4"}, true, "timeline_position", 5},
      {"", "action_timeline_set", {"4", "7.6", "0", "1"}, false,
       "timeline_index * 1000 + timeline_position * 10 + timeline_running * 2 + timeline_loop", 4083},
      {"", "action_timeline_stop", {}, false, "timeline_position + timeline_running", 0},
      {"", "action_sprite_transform", {"2", "3", "45", "3"}, false, "image_xscale * 100 + image_yscale * 10 + image_angle",
       -200 - 30 + 45},
      {"", "action_sprite_color", {"255", "0.5"}, false, "image_blend + image_alpha", 255.5},
      {"", "action_create_object", {"obj_b", "1", "2"}, true, "(instance_find(obj_b, 0)).x", 101},
      {"", "action_create_object_motion", {"obj_b", "0", "0", "6", "90"}, false, "global.made_speed * 1000 + global.made_dir",
       6090},
  };
  for (const Case& c : cases) {
    Exec(self, "x = 100; y = 50; speed = 0; friction = 0; gravity = 0;");
    Exec(self, c.setup);
    CEvent e;
    e.AddAction(Call(c.function, c.args, c.relative));
    ASSERT_TRUE(CompileEvent(e)) << c.function;
    PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
    EXPECT_EQ(Real(self, c.check), c.want) << c.function << " " << c.setup;
  }
  (void)b;
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];

  // Questions of the library.
  struct Ask {
    const char* function;
    std::vector<std::string> args;
    bool want;
  };
  const std::vector<Ask> asks = {
      {"action_if_number", {"obj_b", "2", "0"}, true},  {"action_if_number", {"obj_b", "2", "1"}, false},
      {"action_if_number", {"obj_a", "0", "2"}, true},  {"action_if_variable", {"3", "3", "0"}, true},
      {"action_if_variable", {"\"b\"", "\"a\"", "2"}, true}, {"action_if_variable", {"1", "\"a\"", "0"}, false},
      {"action_if_score", {"5", "0"}, true},            {"action_if_dice", {"1"}, true},
      {"action_if_aligned", {"25", "50"}, true},        {"action_if_aligned", {"30", "0"}, false},
      {"action_if_previous_room", {}, false},           {"action_if_next_room", {}, false},
  };
  for (const Ask& q : asks) {
    CAction act = Call(q.function, q.args);
    act.act_isquestion = true;
    CEvent e;
    e.AddAction(std::move(act));
    e.AddAction(CAction::CreateCode("global.answer = 1;"));
    e.AddAction(CAction(kActionElse));
    e.AddAction(CAction::CreateCode("global.answer = 0;"));
    ASSERT_TRUE(CompileEvent(e));
    PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
    EXPECT_EQ(Real(self, "global.answer"), q.want ? 1 : 0) << q.function << " " << q.args[0];
  }
  // Values of different kinds cannot be compared.
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("Cannot compare arguments."), std::string::npos);
}

TEST_F(RunWorld, ARoomChangeStopsTheRunningListAndTheStep) {
  const int32_t a = Object("obj_a", {{kEvStep, kStepBegin, L("begin") + "room_goto(1); " + L("after_goto")},
                                     {kEvStep, kStepNormal, L("step")},
                                     {kEvAlarm, 0, L("alarm")},
                                     {kEvStep, kStepEnd, L("end")},
                                     {kEvOther, kOtherRoomEnd, L("room_end")},
                                     {kEvOther, kOtherAnimationEnd, L("animation_end")}});
  Room("rm_a", {{a, 0, 0, 100001}, {a, 0, 0, 100002}});
  Room("rm_b", {});
  GameStart();
  Exec(First(), "alarm[0] = 1;");
  DoStep();
  // The code of the event itself runs to its end; nothing else of the step runs.
  EXPECT_EQ(Take(), "100001:begin 100001:after_goto ");
  EXPECT_EQ(RoomRequest, 1);
  ASSERT_TRUE(HandleRequest());
  EXPECT_EQ(Take(), "100001:room_end 100002:room_end ");
  EXPECT_EQ(CurrentRoomIndex(), 1);
  EXPECT_EQ(RoomRequest, kRequestNone);
}

// ---- Rooms -----------------------------------------------------------------------------------------

std::vector<Ev> Watcher() {
  return {{kEvCreate, 0, L("create")},
          {kEvOther, kOtherGameStart, L("game_start")},
          {kEvOther, kOtherGameEnd, L("game_end")},
          {kEvOther, kOtherRoomStart, L("room_start") + "global.log += room_get_name(room) + \" \";"},
          {kEvOther, kOtherRoomEnd, L("room_end")}};
}

TEST_F(RunWorld, RoomStartRunsCreationCodeCreateAndRoomEventsInOrder) {
  for (bool createfirst : {false, true}) {
    CurrentSettings().opt_createfirst = createfirst;
    ClearObjects();
    ClearRooms();
    RoomOrder().clear();
    const int32_t w = Object("obj_w", Watcher());
    Room("rm_a", {{w, 0, 0, 100001, L("init") + "global.log += string(variable_local_exists(\"made\")) + \" \";"},
                  {w, 0, 0, 100002}},
         L("room_code"));
    ASSERT_TRUE(CompileAction(*ObjectEventAdd(w, kEvCreate, 0, "made = 1;")));
    GameStart();
    const std::string want_first = createfirst ? "100001:create 100001:init 1 " : "100001:init 0 100001:create ";
    EXPECT_EQ(Take(), want_first +
                          "100002:create 100001:game_start 100002:game_start 0:room_code "
                          "100001:room_start rm_a 100002:room_start rm_a ")
        << createfirst;
    Exec(First(), "game_end();");
    EXPECT_FALSE(HandleRequest());
    GameEnd();
    EXPECT_EQ(Take(), "100001:room_end 100002:room_end 100001:game_end 100002:game_end ");
  }
}

TEST_F(RunWorld, PersistentRoomsKeepTheirStateAndOthersStartAfresh) {
  const int32_t w = Object("obj_w", Watcher());
  const int32_t rm_a = Room("rm_a", {{w, 0, 0, 100001}}, L("code_a"));
  const int32_t rm_b = Room("rm_b", {{w, 0, 0, 100002}}, L("code_b"), true);
  GameStart();
  Take();
  auto go = [&](const std::string& code) {
    Exec(First(), code);
    EXPECT_TRUE(HandleRequest()) << code;
    return Take();
  };
  Exec(First(), "marker = 1;");
  EXPECT_EQ(go("room_goto_next();"), "100001:room_end 100002:create 0:code_b 100002:room_start rm_b ");
  Exec(First(), "marker = 2; instance_create(0, 0, obj_w);");
  Take();
  EXPECT_EQ(go("room_goto(0);"),
            "100002:room_end 100101:room_end 100001:create 0:code_a 100001:room_start rm_a ");
  EXPECT_EQ(Real(First(), "variable_local_exists(\"marker\")"), 0);  // rm_a was made again
  // rm_b comes back as it was left: no creation code, no create events.
  EXPECT_EQ(go("room_goto(1);"), "100001:room_end 100002:room_start rm_b 100101:room_start rm_b ");
  EXPECT_EQ(Real(First(), "marker"), 2);
  // Restarting a persistent room does not reset it.
  EXPECT_EQ(go("room_restart();"), "100002:room_end 100101:room_end 100002:room_start rm_b 100101:room_start rm_b ");
  EXPECT_EQ(Real(First(), "instance_number(obj_w)"), 2);
  EXPECT_EQ(go("room_goto_previous();"), "100002:room_end 100101:room_end 100001:create 0:code_a 100001:room_start rm_a ");
  (void)rm_a;
  (void)rm_b;

  // A restart ends the game and starts it again with every room fresh.
  GameRunning = true;
  Exec(First(), "game_restart();");
  EXPECT_TRUE(HandleRequest());
  EXPECT_EQ(Log(), "100001:create 100001:game_start 0:code_a 100001:room_start rm_a ");
  Exec(First(), "room_goto(1);");
  HandleRequest();
  EXPECT_EQ(Real(First(), "instance_number(obj_w)"), 1);
}

TEST_F(RunWorld, PersistentInstancesTravelAndReplaceTheirTemplateCopy) {
  const int32_t p = Object("obj_p", {{kEvCreate, 0, L("p_create")}, {kEvOther, kOtherRoomStart, L("p_room_start")}},
                           -1, true);
  const int32_t w = Object("obj_w", {{kEvCreate, 0, L("w_create")}});
  Room("rm_a", {{p, 1, 2, 100001}, {w, 0, 0, 100002}});
  // rm_b holds a copy of the same instance (same id) in its template.
  Room("rm_b", {{p, 7, 7, 100001}, {w, 0, 0, 100003}});
  GameStart();
  Take();
  Exec(ById(100001), "x = 33; hp = 4; room_goto(1);");
  ASSERT_TRUE(HandleRequest());
  // The template's copy is marked, so only the carried instance has events.
  EXPECT_EQ(Take(), "100003:w_create 100001:p_room_start ");
  EXPECT_EQ(Real(First(), "instance_number(obj_p)"), 1);
  CInstance* p1 = ById(100001);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(Real(p1, "x * 100 + hp"), 3304);
  // Each carried instance uses up an id.
  EXPECT_EQ(Real(p1, "instance_create(0, 0, obj_w)"), 100102);
  Take();
  Step();
  EXPECT_EQ(CurrentRoom()->r_instance.size(), 3u);  // the marked template copy went
}

TEST_F(RunWorld, AFatalErrorInARoomEndEventEndsTheGameWithoutEnteringTheNextRoom) {
  const int32_t w = Object("obj_w", {{kEvOther, kOtherRoomEnd, "room_goto(9);"}});
  const int32_t c = Object("obj_c", {{kEvCreate, 0, "global.entered = 1;"}});
  Room("rm_a", {{w, 0, 0, 100001}});
  Room("rm_b", {{c, 0, 0, 100002}});
  g_reports.clear();
  ResetErrorReporting();
  GameStart();
  Exec(First(), "global.entered = 0; room_goto(rm_b);");
  EXPECT_TRUE(HandleRequest());
  EXPECT_EQ(RoomRequest, kRequestEndError);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_NE(g_reports[0].find("Unexisting room number: 9"), std::string::npos) << g_reports[0];
  EXPECT_EQ(CurrentRoom(), nullptr) << "the next room is not entered";
  EXPECT_FALSE(HandleRequest()) << "the game ends";
  GameEnd();
  ResetLoopState();
}

TEST_F(RunWorld, BadRoomRequestsEndTheGameWithTheirMessages) {
  const int32_t w = Object("obj_w", {});
  Room("rm_a", {{w, 0, 0, 100001}});
  Room("rm_b", {});
  struct Case {
    const char* code;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{{"room_goto(9);", "Unexisting room number: 9"},
                                         {"room_goto_previous();", "Moving to previous room before the first room."},
                                         {"room_goto(-1);", "Unexisting room number: -1"}}) {
    g_reports.clear();
    ResetErrorReporting();
    GameStart();
    Exec(First(), c.code);
    EXPECT_EQ(RoomRequest, kRequestEndError) << c.code;
    ASSERT_FALSE(g_reports.empty()) << c.code;
    EXPECT_NE(g_reports[0].find(c.message), std::string::npos) << g_reports[0];
    EXPECT_FALSE(HandleRequest());
    GameEnd();
    ResetLoopState();
  }
  g_reports.clear();
  ResetErrorReporting();
  GameStart();
  Exec(First(), "room_goto_next();");
  ASSERT_TRUE(HandleRequest());
  CInstance* temp = MakeTemporaryInstance();  // the last room is empty
  Exec(temp, "room_goto_next();");
  FreeTemporaryInstance(temp);
  ASSERT_FALSE(g_reports.empty());
  EXPECT_NE(g_reports[0].find("Moving to next room after the last room."), std::string::npos);
}

TEST_F(RunWorld, AFatalErrorInTheStartUpCodeEndsTheGameBeforeItsFirstRoom) {
  const int32_t w = Object("obj_w", Watcher());
  Room("rm_a", {{w, 0, 0, 100001}});
  SetLibraryCode({"global.log = \"\";", "this is not code"});
  RunOptions().steps = 5;
  RunGame();
  EXPECT_FALSE(GameRunning);
  EXPECT_EQ(Log(), "");  // no room was entered, no event ran
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports[0].rfind("FATAL COMPILATION ERROR in library initialization code", 0), 0u) << g_reports[0];
}

TEST_F(RunWorld, BoundaryAndAnimationEventsWithoutASprite) {
  // Sprite and mask name sprites that do not exist: the instance is a point
  // without a box, and its image count is 0.
  const int32_t w = Object("obj_w", {{kEvOther, kOtherOutside, L("outside")},
                                     {kEvOther, kOtherBoundary, L("boundary")},
                                     {kEvOther, kOtherAnimationEnd, L("animation_end")}});
  GetObject(w)->o_spriteindex = 99;
  GetObject(w)->o_mask = 98;
  const int32_t quiet = Object("obj_quiet", {});
  Room("rm", {{w, 10, 10, 100001}, {quiet, 0, 0, 100002}});
  GameStart();
  CInstance* self = ById(100001);
  EXPECT_EQ(Real(self, "bbox_left * 1000 + bbox_bottom"), -100000 * 1000 - 100000);
  EXPECT_EQ(Real(self, "image_number"), 0);
  struct Case {
    double x, y;
    const char* log;
  };
  // The room is 640 by 480; its edges belong to it.
  const std::vector<Case> cases = {
      {10, 10, "100001:animation_end "},
      {0, 480, "100001:animation_end "},
      {-1, 10, "100001:outside 100001:boundary 100001:animation_end "},
      {10, 481, "100001:outside 100001:boundary 100001:animation_end "},
      {641, -5, "100001:outside 100001:boundary 100001:animation_end "},
  };
  for (const Case& c : cases) {
    self->SetPosition(c.x, c.y);
    Step();
    EXPECT_EQ(Take(), c.log) << c.x << "," << c.y;
  }
  // A negative image speed never wraps, so the event stops once the index is below 0.
  Exec(self, "x = 10; y = 10; image_speed = -1; image_index = 0;");
  Step();
  EXPECT_EQ(Take(), "");
}

TEST(StepClock, SlotsFollowTheRoomSpeed) {
  struct Case {
    int32_t speed;
    int64_t elapsed;
    int64_t wait;
    int32_t speed_after;
  };
  const std::vector<Case> cases = {
      {30, 0, 33333, 30},      {60, 0, 16666, 60},         {30, 10000, 23333, 30},
      {30, 50000, 0, 30},      {0, 0, 1000000, 1},         {-5, 200000, 800000, 1},
      {1, -5000000, 1000000, 1},  // a clock that went back never waits longer than a second
  };
  for (const Case& c : cases) {
    int32_t speed = c.speed;
    EXPECT_EQ(StepWait(speed, c.elapsed), c.wait) << c.speed << " " << c.elapsed;
    EXPECT_EQ(speed, c.speed_after);
  }
}

// ---- Builtin variables --------------------------------------------------------------------------

TEST_F(RunWorld, BuiltinVariablesReadAndWriteTheWorld) {
  const int32_t w = Object("obj_w", {{kEvOther, kOtherNoMoreLives, L("no_lives")},
                                     {kEvOther, kOtherNoMoreHealth, L("no_health")}});
  Room("rm_a", {{w, 3, 4, 100001}, {w, 0, 0, 100002}});
  Room("rm_b", {});
  GameStart();
  CInstance* self = ById(100001);
  struct Case {
    const char* code;  // a program that returns a value
    double want;
  };
  const std::vector<Case> cases = {
      {"return x * 10 + y;", 34},
      {"return id;", 100001},
      {"return object_index;", 0},
      {"hspeed = 0; vspeed = 3; return direction * 10 + speed;", 2703},
      {"hspeed = 0; vspeed = -3; return direction;", 90},
      {"direction = 450; return direction;", 90},
      {"direction = -90; return direction;", 270},
      {"hspeed = 3; vspeed = 4; return speed;", 5},
      {"speed = 0; return room * 10 + room_first * 100 + room_last;", 1},
      {"return instance_count;", 2},
      {"return instance_id[1];", 100002},
      {"return room_width * 1000 + room_height;", 640480},
      {"return score * 10 + lives;", -1},
      {"return health;", 100},
      {"alarm[5] = 8; return alarm[5];", 8},
      {"return event_type * 100 + event_number;", 0},
      {"return fps;", 0},
      {"return bbox_left;", -100000},
      {"return xstart * 10 + ystart;", 34},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(self, c.code).val, c.want) << c.code;

  // Variables that expressions of reals read in place, or through their real
  // read routine, give what their general read routine gives (a call's
  // argument reads through that one). Each is set apart from the others.
  Exec(self,
       "x = 7.5; y = -2; hspeed = 1.25; vspeed = -0.5; friction = 0.1; gravity = 0.2; gravity_direction = 45; "
       "depth = -3; image_index = 2.5; image_speed = 0.75; image_xscale = 1.5; image_yscale = -2; "
       "image_angle = 30; image_alpha = 0.25; score = 12; health = 42;");
  for (const char* name : {"x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction",
                           "speed", "friction", "gravity", "gravity_direction", "depth", "image_index",
                           "image_speed", "image_xscale", "image_yscale", "image_angle", "image_alpha", "room_width",
                           "room_height", "room_speed", "score", "lives", "health"}) {
    const std::string n = name;
    const std::string text = Eval(self, "a = " + n + " * 1; b = " + n + "; c = max(" + n +
                                            ", -1000000000); return string(a) + ' ' + string(b) + ' ' + string(c);")
                                 .str;
    const std::string first = text.substr(0, text.find(' '));
    EXPECT_EQ(text, first + " " + first + " " + first) << name;
  }

  // Lives and health broadcast their events when they fall to 0 or below.
  Take();
  Exec(self, "lives = 2; lives = 0; lives = -1; lives = 3; health = 50; health = 0; health = -5;");
  EXPECT_EQ(Take(), "100001:no_lives 100002:no_lives 100001:no_health 100002:no_health ");
  CurrentRoom()->r.r_speed = 0;  // as a damaged room record could give
  int32_t& speed = LoopHooks().room_speed();
  EXPECT_EQ(StepWait(speed, 0), 1000000);  // speed 0 runs one step a second
  EXPECT_EQ(speed, 1);
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

// ---- Changes made while events run ------------------------------------------------------------

TEST_F(RunWorld, DeletingObjectsAndEventsWhileTheyRunIsSafe) {
  const int32_t a = Object("obj_a", {{kEvStep, kStepNormal, "object_delete(object_index); " + L("after_delete")},
                                     {kEvStep, kStepEnd, L("end")}});
  const int32_t b = Object("obj_b", {{kEvStep, kStepNormal,
                                      "object_event_clear(object_index, ev_step, ev_step_normal); " +
                                          L("after_clear")}});
  const int32_t c = Object("obj_c", {{kEvStep, kStepNormal, L("c_step") + "instance_change(obj_b, true);"},
                                     {kEvDestroy, 0, L("c_destroy")}});
  Room("rm", {{a, 0, 0, 100001}, {a, 0, 0, 100002}, {b, 0, 0, 100003}, {b, 0, 0, 100004}, {c, 0, 0, 100005}});
  GameStart();
  Step();
  // The deleted object's event ran to its end for the running instance; the
  // other instances of it and of the cleared event are not reached.
  EXPECT_EQ(Take(), "100001:after_delete 100003:after_clear 100005:c_step 100005:c_destroy ");
  EXPECT_FALSE(ObjectExists(a));
  Step(2);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Real(ById(100003), "instance_number(all)"), 5);
}

// ---- The main loop ------------------------------------------------------------------------------

TEST_F(RunWorld, TheLoopRunsTheGivenStepsAndEndsTheGame) {
  const int32_t w = Object("obj_w", {{kEvStep, kStepNormal, L("step")}, {kEvOther, kOtherGameEnd, L("game_end")}});
  Room("rm", {{w, 0, 0, 100001}});
  RunOptions().steps = 3;
  RunOptions().unthrottled = true;
  RunGame();
  EXPECT_FALSE(GameRunning);
  EXPECT_EQ(Log(), "100001:step 100001:step 100001:step 100001:game_end ");
}

TEST_F(RunWorld, FastForwardTakesItsKeyAndTheSpeedFactorPacesOnly) {
  const int32_t w = Object("obj_w", {{kEvStep, kStepNormal,
                                      "global.rs = room_speed; if (keyboard_check(vk_f12)) " + L("f12") +
                                          "if (keyboard_check(vk_f11)) " + L("f11") + L("s")}});
  Room("rm", {{w, 0, 0, 100001}});
  const RPacingOptions saved_pacing = PacingOptions();
  const RLoopHooks saved = LoopHooks();
  struct Restore {
    RLoopHooks& h;
    RLoopHooks saved;
    RPacingOptions pacing;
    ~Restore() {
      h = saved;
      PacingOptions() = pacing;
      platform::SetScriptedInput({});
      platform::SetInputFilter(nullptr);
    }
  } restore{LoopHooks(), saved, saved_pacing};
  std::vector<bool> fast;
  LoopHooks().do_step = [&] {
    saved.do_step();
    fast.push_back(FastForwarding());
  };
  // F12 and F11 held through the first two steps of the run.
  auto run = [&] {
    const int64_t base = InputStepNumber();
    std::vector<platform::ScriptedInput> events;
    std::string error;
    const std::string b1 = std::to_string(base + 1), b3 = std::to_string(base + 3);
    ASSERT_TRUE(platform::ParseInputScript(b1 + " key down F12\n" + b1 + " key down F11\n" + b3 + " key up F12\n" +
                                               b3 + " key up F11\n",
                                           events, error))
        << error;
    platform::SetScriptedInput(events);
    fast.clear();
    ResetLoopState();
    RunOptions().steps = 4;
    RunOptions().unthrottled = true;
    RunGame();
  };
  PacingOptions().speed = 2.5;
  run();
  // The runner took F12: the game saw only F11.
  EXPECT_EQ(Log(), "100001:f11 100001:s 100001:f11 100001:s 100001:s 100001:s ");
  EXPECT_EQ(fast, std::vector<bool>({true, true, false, false}));
  // The steps were paced at 2.5 times the room speed; the game's speed is its own.
  RValue rs;
  ASSERT_TRUE(GlobalGet(FindVariableIndex("rs"), 0, rs));
  EXPECT_EQ(rs.val, 30);
  EXPECT_EQ(PacedStepRate(), 75);

  // Without fast-forward the game has its F12.
  PacingOptions().ff_key = 0;
  run();
  EXPECT_EQ(Log(), "100001:f12 100001:f11 100001:s 100001:f12 100001:f11 100001:s 100001:s 100001:s ");
  EXPECT_EQ(fast, std::vector<bool>({false, false, false, false}));
}

TEST_F(RunWorld, AFaultInEveryPassStillLetsTheGameEnd) {
  const int32_t w = Object("obj_w", {});
  Room("rm", {{w, 0, 0, 100001}});
  RLoopHooks saved = LoopHooks();
  struct Restore {
    RLoopHooks& h;
    RLoopHooks saved;
    ~Restore() { h = saved; }
  } restore{LoopHooks(), saved};
  int passes = 0, pumps = 0;
  LoopHooks().do_step = [&] {
    ++passes;
    throw std::runtime_error("broken step");
  };

  // By the step limit.
  RunOptions().steps = 4;
  RunOptions().unthrottled = true;
  RunGame();
  EXPECT_FALSE(GameRunning);
  EXPECT_EQ(passes, 4);

  // By a request made while the window's messages are handled (Esc, the close button).
  ResetLoopState();
  RunOptions().steps = -1;
  passes = 0;
  LoopHooks().pump_messages = [&] {
    if (++pumps == 5) RoomRequest = kRequestEnd;
  };
  RunGame();
  EXPECT_FALSE(GameRunning);
  EXPECT_GE(passes, 3);
  EXPECT_LE(passes, 6);

  // By the Escape key, read in the step before the fault.
  ResetLoopState();
  passes = 0;
  LoopHooks().pump_messages = nullptr;
  LoopHooks().do_step = [&] {
    if (++passes == 3) KeyboardKey() = 27;
    DoStep();
    throw std::runtime_error("broken step");
  };
  CurrentSettings().opt_escend = true;
  RunGame();
  EXPECT_FALSE(GameRunning);
  EXPECT_EQ(passes, 3);
}

TEST_F(RunWorld, BuiltInKeysFollowTheGameSettings) {
  const int32_t w = Object("obj_w", {{kEvStep, kStepNormal, L("step")}});
  Room("rm", {{w, 0, 0, 100001}});
  GameStart();
  std::vector<std::string> calls;
  static std::vector<std::string>* seen;
  seen = &calls;
  RStepHooks saved = StepHooks();
  StepHooks().show_info = [] { seen->push_back("info"); };
  StepHooks().toggle_fullscreen = [] { seen->push_back("fullscreen"); };
  StepHooks().save_game = [](const std::string& f) { seen->push_back("save " + f); };
  StepHooks().load_game = [](const std::string& f) { seen->push_back("load " + f); };
  StepHooks().screenshot = [](const std::string& f) { seen->push_back("shot " + f); };
  SetGameId(42);
  struct Case {
    int32_t key;
    bool on;
    const char* call;  // "" for none
    int32_t request;
  };
  const std::vector<Case> cases = {
      {27, true, "", kRequestEnd},          {27, false, "", kRequestNone},
      {112, true, "info", kRequestNone},    {112, false, "", kRequestNone},
      {115, true, "fullscreen", kRequestNone}, {116, true, "save _save42.sav", kRequestNone},
      {117, true, "load _save42.sav", kRequestNone}, {116, false, "", kRequestNone},
      {120, true, "shot screenshot100.png", kRequestNone}, {65, true, "", kRequestNone},
  };
  // Each key held at the step, then pressed and released again before it
  // (a quick tap between two steps must not be lost).
  for (const bool tapped : {false, true}) {
    for (const Case& c : cases) {
      GameSettings& s = CurrentSettings();
      s.opt_escend = s.opt_f1help = s.opt_f4fullscreen = s.opt_f5save = s.opt_f9screenshot = c.on;
      calls.clear();
      RoomRequest = kRequestNone;
      if (tapped) {
        Input_KeyDown(c.key);
        Input_KeyUp(c.key);
      } else {
        KeyboardKey() = c.key;
      }
      DoStep();
      EXPECT_EQ(calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{})
          << c.key << (tapped ? " tapped" : "");
      EXPECT_EQ(RoomRequest, c.request) << c.key << (tapped ? " tapped" : "");
      // A key that was acted on is consumed; a tap is over after its step.
      EXPECT_EQ(KeyboardKey(), c.call[0] || c.request != kRequestNone || tapped ? 0 : c.key) << c.key;
      Take();
    }
  }
  KeyboardKey() = 0;
  StepHooks() = saved;
  RoomRequest = kRequestNone;
}


// ---- Objects, sprites, the mouse question, web pages and sleeping -------------------------------

TEST_F(RunWorld, ObjectFieldsAndNamesAreReadAndWrittenByGameCode) {
  const int32_t a = Object("obj_a", {});
  const int32_t b = Object("obj_b", {}, a);
  Object("obj_c", {}, b);
  const int32_t d = Object("obj_d", {});
  CObject* oa = GetObject(a);
  oa->o_spriteindex = 3;
  oa->o_solid = true;
  oa->o_visible = false;
  oa->o_depth = -5;
  oa->o_persistent = true;
  oa->o_mask = 2;
  Room("rm", {{d, 0, 0, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  ASSERT_NE(self, nullptr);
  auto check = [&](std::initializer_list<zr::testing::ExprReal> cases, const char* when) {
    zr::testing::ExpectReals(self, cases, when);
  };
  auto text = [&](const std::string& expr) { return std::string(TextOf(Eval(self, "return " + expr + ";"))); };
  check({{"object_exists(obj_c)", 1},
         {"object_exists(99)", 0},
         {"object_exists(-1)", 0},
         {"object_get_sprite(obj_a)", 3},
         {"object_get_solid(obj_a)", 1},
         {"object_get_visible(obj_a)", 0},
         {"object_get_depth(obj_a)", -5},
         {"object_get_persistent(obj_a)", 1},
         {"object_get_mask(obj_a)", 2},
         {"object_get_parent(obj_a)", -1},
         {"object_get_parent(obj_c)", double(b)},
         // An object that does not exist reads -1 in every field.
         {"object_get_sprite(99)", -1},
         {"object_get_solid(99)", -1},
         {"object_get_visible(-4)", -1},
         {"object_get_depth(99)", -1},
         {"object_get_persistent(99)", -1},
         {"object_get_mask(99)", -1},
         {"object_get_parent(99)", -1},
         // Ancestors along the whole chain; an object is not its own ancestor.
         {"object_is_ancestor(obj_c, obj_a)", 1},
         {"object_is_ancestor(obj_c, obj_b)", 1},
         {"object_is_ancestor(obj_b, obj_a)", 1},
         {"object_is_ancestor(obj_a, obj_c)", 0},
         {"object_is_ancestor(obj_a, obj_a)", 0},
         {"object_is_ancestor(obj_d, obj_a)", 0},
         {"object_is_ancestor(99, obj_a)", 0},
         {"object_is_ancestor(obj_c, 99)", 0}},
        "at start");
  EXPECT_EQ(text("object_get_name(obj_c)"), "obj_c");
  EXPECT_EQ(text("object_name(obj_a)"), "obj_a");
  EXPECT_EQ(text("object_name(99)"), "<undefined>");
  EXPECT_EQ(text("object_get_name(-1)"), "<undefined>");

  // The setters change what new instances take; instances made before keep theirs.
  Exec(self,
       "object_set_sprite(obj_d, 7); object_set_solid(obj_d, true); object_set_visible(obj_d, false);"
       "object_set_depth(obj_d, 12.6); object_set_persistent(obj_d, 1); object_set_mask(obj_d, 4);"
       "global.made = instance_create(0, 0, obj_d);");
  check({{"object_get_sprite(obj_d)", 7},
         {"object_get_solid(obj_d)", 1},
         {"object_get_visible(obj_d)", 0},
         {"object_get_depth(obj_d)", 13},
         {"object_get_persistent(obj_d)", 1},
         {"object_get_mask(obj_d)", 4},
         {"(global.made).sprite_index", 7},
         {"(global.made).solid", 1},
         {"(global.made).visible", 0},
         {"(global.made).depth", 13},
         {"(global.made).persistent", 1},
         {"(global.made).mask_index", 4},
         {"depth + solid * 10 + visible * 100", 100}},
        "after the setters");
  Exec(self, "object_set_solid(obj_d, 0.4); object_set_visible(obj_d, 2);");
  check({{"object_get_solid(obj_d)", 0}, {"object_get_visible(obj_d)", 1}}, "flags");

  // Setters of objects that do not exist change nothing and say nothing.
  Exec(self, "object_set_depth(99, 5); object_set_solid(-1, 1); object_set_sprite(-3, 1);");
  check({{"object_get_depth(99)", -1}, {"object_exists(99)", 0}}, "missing objects");
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];

  // A deleted object is gone from the table (its name too) and ends the
  // chains through it, for its events and for the instances counted by its
  // ancestors.
  Exec(self, "instance_create(0, 0, obj_c);");
  EXPECT_EQ(Real(self, "instance_number(obj_a) * 10 + instance_number(obj_c)"), 11);
  Exec(self, "object_delete(obj_b);");
  const std::string nb = std::to_string(b);
  EXPECT_EQ(Real(self, "instance_number(obj_a) * 10 + instance_number(obj_c)"), 1);
  EXPECT_EQ(Real(self, "object_exists(" + nb + ")"), 0);
  EXPECT_EQ(Real(self, "object_get_depth(" + nb + ")"), -1);
  EXPECT_EQ(Real(self, "object_is_ancestor(obj_c, obj_a)"), 0);
  EXPECT_EQ(text("object_get_name(" + nb + ")"), "<undefined>");
  Exec(self, "object_delete(" + nb + ");");
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("Trying to delete non-existing object."), std::string::npos);
}

TEST_F(RunWorld, ParentChangesReachTheEventsAndTheInstanceListsOfTheRoom) {
  const int32_t k = Object("obj_k", {});
  const int32_t p = Object("obj_p", {{kEvStep, kStepNormal, L("p_step")}});
  const int32_t q = Object("obj_q", {}, p);
  Room("rm", {{k, 0, 0, 100001}, {p, 0, 0, 100002}, {q, 0, 0, 100003}});
  GameStart();
  CInstance* ki = ById(100001);
  Step();
  EXPECT_EQ(Take(), "100002:p_step 100003:p_step ");

  Exec(ki, "object_set_parent(obj_k, obj_p);");
  EXPECT_EQ(Real(ki, "object_get_parent(obj_k)"), p);
  // Searches by the parent find the new child's instances at once ...
  EXPECT_EQ(Real(ki, "instance_number(obj_p)"), 3);
  EXPECT_EQ(Real(ki, "instance_find(obj_p, 0)"), 100001);
  EXPECT_EQ(Real(ki, "object_is_ancestor(obj_k, obj_p)"), 1);
  // ... and it answers the parent's events.
  Step();
  EXPECT_EQ(Take(), "100001:p_step 100002:p_step 100003:p_step ");

  // Refused changes report and leave the parents as they were.
  struct Refused {
    const char* call;
    const char* message;  // "" for none
  };
  const std::vector<Refused> refused = {
      {"object_set_parent(obj_p, obj_p)", "Creating a cycle in the parent relation."},
      {"object_set_parent(obj_p, obj_k)", "Creating a cycle in the parent relation."},
      {"object_set_parent(obj_p, obj_q)", "Creating a cycle in the parent relation."},
      {"object_set_parent(obj_k, 99)", "Setting a non-existing parent."},
      {"object_set_parent(99, obj_p)", ""},
  };
  for (const Refused& r : refused) {
    g_reports.clear();
    Exec(ki, std::string(r.call) + ";");
    if (r.message[0]) {
      ASSERT_EQ(g_reports.size(), 1u) << r.call;
      EXPECT_NE(g_reports[0].find(r.message), std::string::npos) << r.call << ": " << g_reports[0];
    } else {
      EXPECT_TRUE(g_reports.empty()) << r.call;
    }
    EXPECT_EQ(GetObject(p)->o_parent, -1) << r.call;
    EXPECT_EQ(GetObject(k)->o_parent, p) << r.call;
    EXPECT_EQ(GetObject(q)->o_parent, p) << r.call;
  }
  EXPECT_FALSE(ObjectExists(99));

  // A negative parent clears it: the instance leaves the parent's lists and events.
  Exec(ki, "object_set_parent(obj_k, -1);");
  EXPECT_EQ(Real(ki, "object_get_parent(obj_k)"), -1);
  EXPECT_EQ(Real(ki, "instance_number(obj_p)"), 2);
  Step();
  EXPECT_EQ(Take(), "100002:p_step 100003:p_step ");
}

TEST_F(RunWorld, EventsAddedOrClearedWhileAStepRunsAreSeenInThatStepOrTheNext) {
  // obj_mid gives obj_first and obj_last their step events while the step
  // event runs: the objects after it answer in the same step (obj_child
  // through its parent obj_first), obj_first itself, already passed over,
  // from the next step on.
  const int32_t first = Object("obj_first", {});
  const int32_t mid = Object("obj_mid", {{kEvStep, kStepNormal,
                                          L("mid") +
                                              "if (!variable_global_exists(\"added\")) { global.added = 1;"
                                              "object_event_add(obj_first, ev_step, ev_step_normal, '" +
                                              L("first") +
                                              "');"
                                              "object_event_add(2, ev_step, ev_step_normal, '" +
                                              L("last") + "'); }"}});
  const int32_t last = Object("obj_last", {});
  ASSERT_EQ(last, 2);  // named by its index above, made after the code
  const int32_t child = Object("obj_child", {}, first);
  Room("rm", {{first, 0, 0, 100001}, {mid, 0, 0, 100002}, {last, 0, 0, 100003}, {child, 0, 0, 100004}});
  GameStart();
  Step();
  EXPECT_EQ(Take(), "100002:mid 100003:last 100004:first ");
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
  Step();
  EXPECT_EQ(Take(), "100001:first 100002:mid 100003:last 100004:first ");

  // A second code action appends to the event; clearing takes the whole event away.
  Exec(ById(100002), "object_event_add(obj_first, ev_step, ev_step_normal, 'global.log += \"+ \";');"
                     "object_event_clear(obj_last, ev_step, ev_step_normal);");
  Step();
  EXPECT_EQ(Take(), "100001:first + 100002:mid 100004:first + ");
  EXPECT_EQ(Real(ById(100002), "object_exists(obj_last)"), 1);
  // An event that the object does not have, or an object that does not
  // exist, is cleared without a word; a bad event type adds nothing.
  Exec(ById(100002), "object_event_clear(obj_last, ev_alarm, 3); object_event_clear(99, ev_step, 0);"
                     "object_event_add(99, ev_step, 0, 'x = 1'); object_event_add(obj_last, 12, 0, 'x = 1');");
  Step();
  EXPECT_EQ(Take(), "100001:first + 100002:mid 100004:first + ");
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

namespace {
// Sprite 0 has four frames, sprite 1 two; no other sprite exists.
bool TwoSprites(int32_t sprite, RSpriteInfo& info) {
  if (sprite != 0 && sprite != 1) return false;
  info.frames = sprite == 0 ? 4 : 2;
  info.width = info.height = 8;
  info.box.left = info.box.top = 0;
  info.box.right = info.box.bottom = 7;
  return true;
}
struct SpriteQueryScope {
  SpriteQueryScope() { SetSpriteQuery(&TwoSprites); }
  ~SpriteQueryScope() { SetSpriteQuery(nullptr); }
};
}  // namespace

TEST_F(RunWorld, SpritesAreSetOnlyWhenTheyExist) {
  SpriteQueryScope sprites;
  int32_t a;
  CInstance* self = OneInstanceAt100x50(&a);
  ASSERT_NE(self, nullptr);
  struct Case {
    const char* setup;
    const char* function;  // an action, or "" for the code in setup alone
    std::vector<std::string> args;
    const char* check;
    double want;
    const char* report;  // "" for none
  };
  const std::vector<Case> cases = {
      // A frame past the new sprite's frames starts the animation over.
      {"sprite_index = 0; image_index = 3; instance_sprite(1);", "", {}, "sprite_index * 10 + image_index", 10, ""},
      {"sprite_index = 0; image_index = 1.5; instance_sprite(1);", "", {}, "sprite_index * 10 + image_index", 11.5, ""},
      {"sprite_index = 1; instance_sprite(5);", "", {}, "sprite_index", 1,
       "Setting instance to non-existing sprite: 5"},
      {"sprite_index = 1; instance_sprite(-1);", "", {}, "sprite_index", 1,
       "Setting instance to non-existing sprite: -1"},
      {"image_xscale = 1; image_yscale = 1;", "action_set_sprite", {"0", "2"}, "sprite_index * 100 + image_xscale * 10 + image_yscale",
       22, ""},
      {"image_xscale = 3; image_yscale = 4;", "action_set_sprite", {"1", "0"}, "sprite_index * 100 + image_xscale * 10 + image_yscale",
       134, ""},
      {"sprite_index = 0; image_xscale = 3;", "action_set_sprite", {"9", "2"}, "sprite_index * 100 + image_xscale", 3,
       "Setting instance to non-existing sprite: 9"},
      {"image_speed = 1;", "action_sprite_set", {"0", "2", "0.5"}, "sprite_index * 100 + image_index * 10 + image_speed",
       20.5, ""},
      {"sprite_index = 0; image_index = 1.5;", "action_sprite_set", {"1", "-1", "0"},
       "sprite_index * 100 + image_index * 10 + image_speed", 115, ""},
  };
  for (const Case& c : cases) {
    g_reports.clear();
    Exec(self, "image_index = 0; image_speed = 1;");
    Exec(self, c.setup);
    if (c.function[0]) {
      CEvent e;
      e.AddAction(Call(c.function, c.args));
      ASSERT_TRUE(CompileEvent(e)) << c.function;
      PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
    }
    EXPECT_DOUBLE_EQ(Real(self, c.check), c.want) << c.setup << " " << c.function;
    if (c.report[0]) {
      ASSERT_EQ(g_reports.size(), 1u) << c.setup << " " << c.function;
      EXPECT_NE(g_reports[0].find(c.report), std::string::npos) << g_reports[0];
    } else {
      EXPECT_TRUE(g_reports.empty()) << c.setup << " " << c.function << ": " << g_reports[0];
    }
  }
}

// The box follows a moving instance while it has a sprite or a mask; without
// both it is the point box wherever the instance goes, and it is placed
// again where the instance is when a sprite or mask comes back.
TEST_F(RunWorld, BoxesFollowMovingInstancesOnlyWhileTheyHaveASpriteOrMask) {
  SpriteQueryScope sprites;
  CInstance* self = OneInstanceAt100x50();
  ASSERT_NE(self, nullptr);
  const char* box = "bbox_left * 1000000 + bbox_top * 1000 + bbox_right";
  struct Case {
    const char* code;  // run before the steps
    int steps;
    double x, box;
  };
  const std::vector<Case> cases = {
      {"sprite_index = 0; hspeed = 3;", 2, 106, 106050113},
      {"sprite_index = -1;", 2, 112, -100000.0 * 1000000 - 100000 * 1000 - 100000},
      {"mask_index = 1;", 1, 115, 115050122},
      {"mask_index = -1; x = 200;", 3, 209, -100000.0 * 1000000 - 100000 * 1000 - 100000},
      {"sprite_index = 0;", 0, 209, 209050216},
      {"sprite_index = 1; hspeed = 0; vspeed = 2;", 1, 209, 209052216},
  };
  for (const Case& c : cases) {
    Exec(self, c.code);
    Step(c.steps);
    EXPECT_EQ(Real(self, "x"), c.x) << c.code;
    EXPECT_EQ(Real(self, box), c.box) << c.code;
  }
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
}

TEST_F(RunWorld, TheMouseQuestionAsksForOneButtonOrForNone) {
  const int32_t a = Object("obj_a", {});
  Room("rm", {{a, 0, 0, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  struct Case {
    int32_t down, released;  // a button 1..3, or 0 for none
    int32_t asked;
    bool want;
  };
  const std::vector<Case> cases = {
      {0, 0, 1, false}, {0, 0, 0, true},  {0, 0, -1, true}, {0, 0, 4, true},
      {1, 0, 1, true},  {1, 0, 2, false}, {1, 0, 0, false}, {1, 0, 7, false},
      {0, 2, 2, true},  {0, 2, 1, false}, {0, 2, 0, true},  // released: no longer down
      {3, 0, 3, true},  {3, 0, 0, false}, {2, 1, 1, true},  {2, 1, 3, false},
  };
  for (const Case& c : cases) {
    Input_Clear();
    RInputState& in = InputState();
    if (c.down) in.button_down[c.down] = true;
    if (c.released) in.button_released[c.released] = true;
    CAction act = Call("action_if_mouse", {std::to_string(c.asked)});
    act.act_isquestion = true;
    CEvent e;
    e.AddAction(std::move(act));
    e.AddAction(CAction::CreateCode("global.answer = 1;"));
    e.AddAction(CAction(kActionElse));
    e.AddAction(CAction::CreateCode("global.answer = 0;"));
    ASSERT_TRUE(CompileEvent(e));
    PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
    EXPECT_EQ(Real(self, "global.answer"), c.want ? 1 : 0) << c.down << " " << c.released << " " << c.asked;
  }
  Input_Clear();
}

TEST_F(RunWorld, WebPagesGoToTheDesktopUnlessRefused) {
  const int32_t a = Object("obj_a", {});
  Room("rm", {{a, 0, 0, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  // A stand-in for the desktop's opener that writes its arguments, one a line.
  char tmpl[] = "/tmp/zr_webpage_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, out = dir + "/opened";
  {
    std::ofstream s(dir + "/xdg-open");
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " << out << ".part\nmv " << out << ".part "
      << out << "\n";
  }
  std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
  const char* env = std::getenv("PATH");
  const std::string old_path = env ? env : "";
  ::setenv("PATH", (dir + ":" + old_path).c_str(), 1);
  auto opened = [&] {
    for (int i = 0; i < 250 && !std::filesystem::exists(out); ++i) ::usleep(20000);
    std::ifstream s(out);
    std::stringstream ss;
    ss << s.rdbuf();
    std::filesystem::remove(out);
    return ss.str();
  };
  struct Case {
    const char* url;
    bool secure;
    const char* report;  // "" when the page is opened
    const char* opened;
  };
  const std::vector<Case> cases = {
      {"http://example.com/a b?c=1;rm x", false, "", "http://example.com/a b?c=1;rm x\n"},
      {"WWW.example.com", false, "", "http://WWW.example.com\n"},
      {"mailto:someone@example.com", false, "", "mailto:someone@example.com\n"},
      {"example.com", false, "Failed to open the webpage.", ""},
      {"-rf", false, "Failed to open the webpage.", ""},
      {"", false, "Failed to open the webpage.", ""},
      {"http://example.com", true, "In secure mode you cannot open webpages.", ""},
  };
  const bool saved_secure = SecureMode;
  for (const Case& c : cases) {
    g_reports.clear();
    SecureMode = c.secure;
    CEvent e;
    e.AddAction(Call("action_webpage", {"\"" + std::string(c.url) + "\""}));
    ASSERT_TRUE(CompileEvent(e));
    PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
    SecureMode = saved_secure;
    if (c.report[0]) {
      ASSERT_EQ(g_reports.size(), 1u) << c.url;
      EXPECT_NE(g_reports[0].find(c.report), std::string::npos) << c.url << ": " << g_reports[0];
    } else {
      EXPECT_TRUE(g_reports.empty()) << c.url << ": " << g_reports[0];
      EXPECT_EQ(opened(), c.opened) << c.url;
    }
  }
  // Nothing was started for the refused ones.
  ::usleep(100000);
  EXPECT_FALSE(std::filesystem::exists(out));
  ::setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(dir);
}

TEST_F(RunWorld, SleepingKeepsHandlingMessagesAndEndsWhenTheWindowCloses) {
  const int32_t a = Object("obj_a", {});
  Room("rm", {{a, 0, 0, 100001}});
  GameStart();
  CInstance* self = ById(100001);
  static int pumps;
  static int close_at;
  const std::function<void()> saved = LoopHooks().pump_messages;
  LoopHooks().pump_messages = [] {
    if (++pumps == close_at) Input_CloseButton();
  };
  Input_Clear();
  close_at = -1;
  for (const char* call : {"sleep(0);", "sleep(-20);", "sleep(\"100\");"}) {
    pumps = 0;
    Exec(self, call);
    EXPECT_EQ(pumps, 0) << call;
  }
  pumps = 0;
  Exec(self, "sleep(3);");
  EXPECT_GE(pumps, 1);

  // The close button ends a long wait at once, in either of its meanings,
  // for the function and for the sleep action alike.
  for (bool action : {false, true})
    for (bool as_escape : {false, true}) {
      CurrentSettings().opt_closeasesc = as_escape;
      Input_Clear();
      InputState().close_pending = false;
      pumps = 0;
      close_at = 3;
      if (action) {
        CEvent e;
        e.AddAction(Call("action_sleep", {"5000", "0"}));
        ASSERT_TRUE(CompileEvent(e));
        PerformEvent(self, self, &e, a, kEvOther, kOtherUser0);
      } else {
        Exec(self, "sleep(5000);");
      }
      EXPECT_EQ(pumps, 3) << action << as_escape;
      EXPECT_TRUE(as_escape ? InputState().key_down[27] : InputState().close_pending) << action << as_escape;
    }
  // A close still waiting for the next step does not let a wait begin.
  pumps = 0;
  close_at = -1;
  CurrentSettings().opt_closeasesc = false;
  Input_Clear();
  InputState().close_pending = true;
  Exec(self, "sleep(5000);");
  EXPECT_EQ(pumps, 1);
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
  LoopHooks().pump_messages = saved;
  Input_Clear();
  InputState().close_pending = false;
}

}  // namespace
