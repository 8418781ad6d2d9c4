// Collision tests of instances (boxes and masks under scale, rotation and
// mirroring), the collision phase with its solid handling, the grid search
// against the plain search, and the functions that test places and move
// instances into contact with others.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Collision.h"
#include "Event_Class.h"
#include "Event_Main.h"
#include "Action_Run.h"
#include "Function_Instance.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "World_Retire.h"
#include "World_Run.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Variable_Class.h"
#include "code/Variable_Instance.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Collision.h"
#include "runner/GameSettings.h"
#include "world/Room_Class.h"
#include "runner/Run_Main.h"
#include "world/tests/world_install.h"

using namespace zr;

namespace {

bool IgnoreReport(std::string_view, bool fatal) { return !fatal; }

// Frames given as rows of '#' (opaque) and '.' (clear).
using Frame = std::vector<std::string>;

class Collide : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zr::testing::InstallWorldOnce();
    InstallSpriteQueries();
  }

  void SetUp() override {
    ASSERT_NE(MaskQuery(), nullptr);
    saved_ = CurrentSettings();
    CurrentSettings().opt_displayerrors = true;
    CurrentSettings().opt_writeerrors = false;
    CurrentSettings().opt_aborterrors = false;
    ErrorHooks().show_window = &IgnoreReport;
    ClearError();
    ResetErrorReporting();
    Clear();
  }

  void TearDown() override {
    Clear();
    ErrorHooks().show_window = nullptr;
    CurrentSettings() = saved_;
    SetBruteCollisions(false);
  }

  void Clear() {
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    zr::testing::ResetWorld(100000, "global.log = \"\"; global.trace = 0; global.meetings = 0;");
    RebuildEventTables();
    Sprite_FreeAll();
  }

  static int32_t Sprite(const std::vector<Frame>& frames, int xo = 0, int yo = 0, bool sep = false, int kind = 0) {
    const int32_t index = Sprite_Add_Empty();
    CSprite* s = Sprite_Get(index);
    for (const Frame& f : frames) {
      TBitmap32 bm(int(f[0].size()), int(f.size()));
      for (size_t y = 0; y < f.size(); ++y)
        for (size_t x = 0; x < f[y].size(); ++x)
          if (f[y][x] == '#') bm.s_data[y * f[0].size() + x] = 0xFF000000u;
      s->i_bitmap.push_back(std::move(bm));
    }
    s->i_numb = int(frames.size());
    s->i_xorig = xo;
    s->i_yorig = yo;
    s->i_tex.assign(frames.size(), -1);
    s->ComputeMask(sep, 0, TRect{}, kind, 0);
    s->ComputeBoundingBox();
    return index;
  }
  static Frame Filled(int w, int h) { return Frame(size_t(h), std::string(size_t(w), '#')); }

  using Ev = zr::testing::EventCode;
  static int32_t Object(const std::string& name, int32_t sprite, bool solid, const std::vector<Ev>& events,
                        int32_t parent = -1) {
    auto o = std::make_unique<CObject>();
    o->o_spriteindex = sprite;
    o->o_solid = solid;
    o->o_parent = parent;
    return zr::testing::AddObjectWithEvents(name, std::move(o), events);
  }

  // A code event added to an existing object.
  static void Event(int32_t obj, int32_t type, int32_t number, const std::string& code) {
    CAction* a = ObjectEventAdd(obj, type, number, code);
    EXPECT_TRUE(a && CompileAction(*a)) << code << "\n" << ErrorText();
  }

  struct Inst {
    int32_t object;
    double x, y;
    std::string code = "";
  };
  // A 640 x 480 room with the instances (ids from 100001 in order), started.
  static void Start(const std::vector<Inst>& instances) {
    auto r = std::make_unique<CRoom>();
    r->r_width = 640;
    r->r_height = 480;
    int32_t id = 100001;
    for (const Inst& i : instances) {
      RRoomInstance s;
      s.object = i.object;
      s.x = i.x;
      s.y = i.y;
      s.id = id++;
      s.code = i.code;
      r->r_startinstance.push_back(s);
    }
    RoomOrder().push_back(AddRoom("rm", std::move(r)));
    LastInstanceId() = id;
    GameStart();
  }

  static void Step(int n = 1) {
    for (int k = 0; k < n; ++k) {
      DoStep();
      FreeRetired();
      if (!HandleRequest()) return;
    }
  }

  static RValue Eval(CInstance* self, const std::string& program) { return zr::testing::Eval(self, program); }
  static double Real(CInstance* self, const std::string& expr) { return zr::testing::Real(self, expr); }

  static std::string Log() {
    RValue v;
    if (!GlobalGet(FindVariableIndex("log"), 0, v)) return "<unset>";
    return std::string(TextOf(v));
  }
  static double Global(const char* name) {
    RValue v;
    return GlobalGet(FindVariableIndex(name), 0, v) ? RealOf(v) : -1;
  }
  static CInstance* ById(int32_t id) { return FindInstanceById(id); }

 private:
  GameSettings saved_;
};

// An 8 x 8 frame: the left column and the bottom row are opaque.
Frame LShape() {
  Frame f(8, "#.......");
  f[7] = "########";
  return f;
}

// ---- Instance tests ---------------------------------------------------------------------------

TEST_F(Collide, BoxesFollowScaleMirrorAndRotation) {
  const int32_t full = Sprite({Filled(8, 8)});
  const int32_t centred = Sprite({Filled(8, 8)}, 4, 4);
  const int32_t half = Sprite({Frame(8, "####....")});  // box columns 0..3
  const int32_t obj = Object("o", full, false, {});
  Start({{obj, 100, 100}});
  CInstance* i = ById(100001);
  ASSERT_NE(i, nullptr);
  struct Case {
    int32_t sprite;
    double xs, ys, angle;
    RBox want;
  } cases[] = {
      {full, 1, 1, 0, {100, 100, 107, 107}},
      {full, 2, 1, 0, {100, 100, 115, 107}},
      {full, -1, 1, 0, {91, 100, 100, 107}},   // mirrored: the image extends to the left
      {full, 1, -1, 0, {100, 91, 107, 100}},   // flipped
      {half, 1, 1, 90, {100, 97, 107, 100}},   // a quarter turn counter-clockwise
      {half, 1, 1, 180, {97, 93, 100, 100}},   // half a turn
      {centred, 1, 1, 45, {94, 95, 104, 105}},
  };
  for (const Case& c : cases) {
    i->SetSpriteIndex(c.sprite);
    i->SetImageXScale(c.xs);
    i->SetImageYScale(c.ys);
    i->SetImageAngle(c.angle);
    const RBox& b = i->i_bbox;
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}),
              (std::vector<int32_t>{c.want.left, c.want.top, c.want.right, c.want.bottom}))
        << "sprite " << c.sprite << " scale " << c.xs << "," << c.ys << " angle " << c.angle;
  }
}

TEST_F(Collide, PointsAgainstBoxesAndMasksUnderTransforms) {
  const int32_t l = Sprite({LShape()});
  const int32_t half = Sprite({Frame(8, "####....")});
  const int32_t obj = Object("o", l, false, {});
  Start({{obj, 100, 100}});
  CInstance* i = ById(100001);
  struct Case {
    int32_t sprite;
    double xs, ys, angle, px, py;
    bool box, precise;
  } cases[] = {
      // Plain: the box is 100..107 both ways.
      {l, 1, 1, 0, 100, 103, true, true},
      {l, 1, 1, 0, 104, 103, true, false},  // inside the box, off the mask
      {l, 1, 1, 0, 104, 107, true, true},
      {l, 1, 1, 0, 107, 107, true, true},     // the box's right column counts
      {l, 1, 1, 0, 107.9, 107, true, false},  // in the box, but rounds to 108 for the mask
      {l, 1, 1, 0, 108, 107, false, false},   // Right + 1 does not
      {l, 1, 1, 0, 99.9, 103, false, false},
      // Mirrored: the column is at 100 and the row runs left to 93.
      {l, -1, 1, 0, 100, 103, true, true},
      {l, -1, 1, 0, 93, 107, true, true},
      {l, -1, 1, 0, 93, 103, true, false},
      // Twice as wide: column 0 covers 100 and 101.
      {l, 2, 1, 0, 101, 103, true, true},
      {l, 2, 1, 0, 102, 103, true, false},
      {l, 2, 1, 0, 114, 107, true, true},
      // A quarter turn: the opaque left half lies on rows 97..100.
      {half, 1, 1, 90, 104, 98, true, true},
      {half, 1, 1, 90, 104, 96, false, false},
      {half, 1, 1, 90, 107, 100, true, true},
  };
  for (const Case& c : cases) {
    i->SetSpriteIndex(c.sprite);
    i->SetImageXScale(c.xs);
    i->SetImageYScale(c.ys);
    i->SetImageAngle(c.angle);
    EXPECT_EQ(Collision_Point(i, false, c.px, c.py), c.box) << c.xs << " " << c.angle << " " << c.px << "," << c.py;
    EXPECT_EQ(Collision_Point(i, true, c.px, c.py), c.precise)
        << c.xs << " " << c.angle << " " << c.px << "," << c.py;
  }
  // Precise needs a mask: no sprite at all, or a sprite without frames, never collides precisely.
  i->SetImageXScale(1);
  i->SetImageAngle(0);
  i->SetSpriteIndex(l);
  i->SetMaskIndex(Sprite({}));
  EXPECT_FALSE(Collision_Point(i, true, 100, 100));
  i->i_marked = true;
  i->SetMaskIndex(-1);
  EXPECT_FALSE(Collision_Point(i, false, 100, 100));
  i->i_marked = false;
}

TEST_F(Collide, ShapesAgainstBoxesAndMasks) {
  const int32_t l = Sprite({LShape()});
  const int32_t obj = Object("o", l, false, {});
  Start({{obj, 100, 100}});
  CInstance* i = ById(100001);
  enum Shape { Rect, Ellipse, Line };
  struct Case {
    Shape shape;
    double x1, y1, x2, y2;
    bool box, precise;
  } cases[] = {
      {Rect, 103, 101, 106, 105, true, false},  // the empty inside of the L
      {Rect, 106, 105, 103, 108, true, true},   // corners in any order; reaches the bottom row
      {Rect, 108, 100, 120, 120, false, false}, // starts at Right + 1
      {Rect, 90, 90, 100, 100, true, true},     // shares one pixel with the box
      {Ellipse, 102, 100, 108, 106, true, false},
      {Ellipse, 96, 99, 104, 107, true, true},
      {Ellipse, 100, 100, 100, 103, true, true},   // flat: a rectangle test
      {Ellipse, 90, 90, 101, 101, false, false},   // the box corner lies outside the curve
      {Line, 103, 101, 106, 104, true, false},
      {Line, 110, 110, 98, 98, true, true},        // through the corner pixel (100, 100)
      {Line, 104, 90, 104, 120, true, true},       // vertical, crosses the bottom row
      {Line, 90, 103, 99, 103, false, false},      // ends before the box
      {Line, 96, 96, 112, 104, true, false},       // across the top, above the opaque pixels of the L
  };
  for (const Case& c : cases) {
    bool box = false, precise = false;
    switch (c.shape) {
      case Rect:
        box = Collision_Rectangle(i, false, c.x1, c.y1, c.x2, c.y2);
        precise = Collision_Rectangle(i, true, c.x1, c.y1, c.x2, c.y2);
        break;
      case Ellipse:
        box = Collision_Ellipse(i, false, c.x1, c.y1, c.x2, c.y2);
        precise = Collision_Ellipse(i, true, c.x1, c.y1, c.x2, c.y2);
        break;
      case Line:
        box = Collision_Line(i, false, c.x1, c.y1, c.x2, c.y2);
        precise = Collision_Line(i, true, c.x1, c.y1, c.x2, c.y2);
        break;
    }
    EXPECT_EQ(box, c.box) << c.shape << ": " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(precise, c.precise) << c.shape << ": " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(Collide, InstancesMeetByBoxOrByMask) {
  const int32_t l = Sprite({LShape()});
  const int32_t full = Sprite({Filled(8, 8)});
  const int32_t blank = Sprite({Frame(8, "........")});
  const int32_t obj = Object("o", l, false, {});
  Start({{obj, 100, 100}, {obj, 0, 0}});
  CInstance* a = ById(100001);
  CInstance* b = ById(100002);
  struct Case {
    int32_t sprite;
    double x, y, xs, angle;
    bool box, precise;
  } cases[] = {
      {l, 103, 103, 1, 0, true, true},    // b's column crosses a's bottom row
      {l, 102, 99, 1, 0, true, false},    // boxes overlap, the L shapes miss each other
      {l, 108, 100, 1, 0, false, false},  // side by side
      {full, 107, 107, 1, 0, true, true}, // one shared pixel: a's corner (107, 107)
      {full, 101, 93, 1, 0, true, false}, // covers rows 93..100 from column 101: a has nothing there
      {full, 98, 93, 0.5, 0, true, true}, // scaled to 4 wide, reaches a's column at 100
      {l, 107, 107, 1, 90, true, true},   // turned: b's column lies along row 107 from a's corner
      {l, 107, 106, 1, 90, true, false},  // one row higher it misses a's bottom row
  };
  for (const Case& c : cases) {
    b->SetSpriteIndex(c.sprite);
    b->SetImageXScale(c.xs);
    b->SetImageAngle(c.angle);
    b->SetPosition(c.x, c.y);
    EXPECT_EQ(Collision_Instance(a, b, false), c.box) << c.sprite << " at " << c.x << "," << c.y;
    EXPECT_EQ(Collision_Instance(a, b, true), c.precise) << c.sprite << " at " << c.x << "," << c.y;
    EXPECT_EQ(Collision_Instance(b, a, true), c.precise) << "reversed, " << c.sprite << " at " << c.x;
  }
  EXPECT_FALSE(Collision_Instance(a, a, false));
  // A fully transparent frame never meets anything precisely.
  b->SetSpriteIndex(blank);
  b->SetPosition(100, 100);
  EXPECT_FALSE(Collision_Instance(a, b, true));
  EXPECT_FALSE(Collision_Instance(b, a, true));
}

TEST_F(Collide, SeparateMasksFollowTheImageIndex) {
  const int32_t s = Sprite({Frame(4, "#..."), Frame(4, "...#")}, 0, 0, true);
  const int32_t obj = Object("o", s, false, {});
  Start({{obj, 0, 0}});
  CInstance* i = ById(100001);
  struct Case {
    double index;
    bool left, right;
  } cases[] = {{0, true, false}, {1, false, true}, {1.9, false, true}, {2.5, true, false}, {-1, false, true},
               {-0.5, false, true}, {1e300, true, false}};
  for (const Case& c : cases) {
    i->i_imageindex = c.index;
    EXPECT_EQ(Collision_Point(i, true, 0, 1), c.left) << c.index;
    EXPECT_EQ(Collision_Point(i, true, 3, 1), c.right) << c.index;
  }
}

// ---- The collision phase ----------------------------------------------------------------------

const std::string kMeet = "global.log += string(id) + \">\" + string(other.id) + \" \";";

TEST_F(Collide, EventsComeInPairOrderThenListOrder) {
  for (bool brute : {true, false}) {
    SCOPED_TRACE(brute ? "plain search" : "grid");
    Clear();
    SetBruteCollisions(brute);
    const int32_t spr = Sprite({Filled(8, 8)});
    // obj_a meets obj_b and obj_p (so also obj_p's child obj_c); obj_b meets itself.
    const int32_t a = Object("obj_a", spr, false, {});
    const int32_t b = Object("obj_b", spr, false, {{kEvCollision, 1, kMeet}});
    const int32_t p = Object("obj_p", spr, false, {});
    const int32_t c = Object("obj_c", spr, false, {}, p);
    Event(a, kEvCollision, b, kMeet);
    Event(a, kEvCollision, p, kMeet);
    RebuildEventTables();
    Start({{a, 0, 0},      // 100001
           {a, 100, 0},    // 100002
           {b, 4, 4},      // 100003: meets 100001
           {b, 104, 0},    // 100004: meets 100002
           {b, 6, 6},      // 100005: meets 100001 and 100003
           {c, 2, 0}});    // 100006: meets 100001 (through its parent)
    Step();
    EXPECT_EQ(Log(),
              "100001>100003 100001>100005 100002>100004 100001>100006 "
              "100003>100005 100005>100003 ");
  }
}

TEST_F(Collide, SolidInstancesAreMovedBackAroundTheEvents) {
  struct Case {
    const char* name;
    bool solid1, solid2;
    std::string event;  // run by both
    double x1, x2;      // where they end the step
    const char* log;
  } cases[] = {
      {"both solid", true, true, kMeet, 0, 12, "100001>100002 100002>100001 "},
      {"one solid", true, false, kMeet, 0, 12, "100001>100002 100002>100001 "},
      {"neither", false, false, kMeet, 4, 8, "100001>100002 100002>100001 "},
      // Made solid by the event: the second move still meets, so both go back.
      {"solid after the event", false, false, kMeet + "solid = true;", 0, 12, "100001>100002 100002>100001 "},
      // No longer solid after the event: back once, then no second move.
      {"not solid after the event", true, true, kMeet + "solid = false;", 0, 12, "100001>100002 100002>100001 "},
      // The event turns them around: the second move parts them.
      {"turned around", true, true, kMeet + "hspeed = -hspeed;", -4, 16, "100001>100002 100002>100001 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool brute : {true, false}) {
      Clear();
      SetBruteCollisions(brute);
      const int32_t spr = Sprite({Filled(8, 8)});
      const int32_t o1 = Object("o1", spr, c.solid1, {});
      const int32_t o2 = Object("o2", spr, c.solid2, {});
      Event(o1, kEvCollision, o2, c.event);
      Event(o2, kEvCollision, o1, c.event);
      RebuildEventTables();
      Start({{o1, 0, 0, "hspeed = 4;"}, {o2, 12, 0, "hspeed = -4;"}});
      Step();
      EXPECT_EQ(ById(100001)->i_x, c.x1);
      EXPECT_EQ(ById(100002)->i_x, c.x2);
      EXPECT_EQ(Log(), c.log);
    }
  }
}

// Random rooms with events that move, create and destroy instances: the
// grid and the plain search give the same events in the same order.
TEST_F(Collide, GridAndPlainSearchAgreeOnRandomRooms) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::string logs[2];
    for (int mode = 0; mode < 2; ++mode) {
      Clear();
      SetBruteCollisions(mode == 0);
      std::mt19937 rng(seed);
      const int32_t small = Sprite({Filled(6, 6)});
      const int32_t ring = Sprite({{"########", "#......#", "#......#", "#......#", "#......#", "#......#", "#......#",
                                    "########"}},
                                  4, 4);
      const int32_t big = Sprite({Filled(40, 24)});
      // A running hash of who met whom, in order (a text log would grow too long).
      const std::string meet =
          "global.trace = (global.trace * 131 + id * 3 + other.id) mod 1000000007; global.meetings += 1;";
      const std::string events[] = {
          meet,
          meet + "if (id mod 3 == 0) x += 5;",
          meet + "if (id mod 5 == 0) { instance_destroy(); }",
          meet + "if (id mod 7 == 0 && instance_number(all) < 120) instance_create(x + 3, y + 3, object_index);",
          meet + "if (id mod 4 == 0) { image_xscale = -image_xscale; image_angle += 30; }",
          // Moves an instance of the other object (not the one met) onto this one.
          meet + "with (instance_find(other.object_index, (id + global.meetings) mod 5)) { x = other.x + 2; y = other.y; }",
          // Jumps somewhere else in the room.
          meet + "if (id mod 2 == 0) { x = (id * 37 + global.meetings * 11) mod 160; y = (id * 53) mod 120; }",
          // Deactivating and activating again moves instances to the ends of the lists.
          meet + "if ((id + global.meetings) mod 3 == 0) { instance_deactivate_object(other.id); "
                 "instance_activate_object(other.object_index); }",
          meet + "if ((id + global.meetings) mod 4 == 0) instance_deactivate_object(id); "
                 "else if ((id + global.meetings) mod 4 == 1) instance_activate_all();",
          // Swaps a deactivated instance for the one met (the list keeps its length).
          meet + "instance_activate_object(other.object_index); instance_deactivate_object(other.id);",
      };
      int32_t objs[4];
      objs[0] = Object("o0", small, false, {});
      objs[1] = Object("o1", ring, (seed & 1) != 0, {});
      objs[2] = Object("o2", big, false, {});
      objs[3] = Object("o3", small, true, {});
      const std::pair<int, int> pairs[] = {{0, 1}, {1, 1}, {2, 3}, {0, 3}, {3, 2}};
      for (auto [x, y] : pairs) Event(objs[x], kEvCollision, objs[y], events[rng() % 10]);
      RebuildEventTables();
      std::vector<Inst> inst;
      for (int k = 0; k < 70; ++k) {
        const double x = rng() % 160, y = rng() % 120;
        const int sp = int(rng() % 13) - 6, vs = int(rng() % 13) - 6;
        inst.push_back({objs[rng() % 4], x, y,
                        "hspeed = " + std::to_string(sp) + "; vspeed = " + std::to_string(vs) + ";"});
      }
      Start(inst);
      Step(25);
      logs[mode] = std::to_string(Global("meetings")) + " meetings, trace " + std::to_string(Global("trace"));
    }
    EXPECT_NE(logs[0].substr(0, 2), "0.") << seed;
    EXPECT_NE(logs[0].substr(0, 3), "-1.") << seed;
    EXPECT_EQ(logs[0], logs[1]) << "seed " << seed;
  }
}

// ---- Place, position and movement functions ----------------------------------------------------

TEST_F(Collide, PlaceAndSearchFunctionsFindTheFirstInListOrder) {
  const int32_t spr = Sprite({Filled(8, 8)});
  const int32_t l = Sprite({LShape()});
  const int32_t mover = Object("mover", spr, false, {});
  const int32_t wall = Object("wall", spr, true, {});
  const int32_t thing = Object("thing", l, false, {});
  Start({{mover, 0, 0},      // 100001
         {wall, 50, 0},      // 100002
         {wall, 46, 0},      // 100003
         {thing, 20, 20},    // 100004: an L from (20,20) to (27,27)
         {thing, 200, 200}}); // 100005
  CInstance* self = ById(100001);
  zr::testing::ExpectReals(self, {
      {"place_free(30, 0)", 1},
      {"place_free(38, 0)", 1},
      {"place_free(39, 0)", 0},  // its last column 46 touches 100003 at 46..53
      {"place_empty(20, 20)", 0},
      {"place_free(20, 20)", 1},  // the L is not solid
      {"place_meeting(43, 0, wall)", 1},
      {"place_meeting(43, 0, thing)", 0},
      {"place_meeting(43, 0, all)", 1},
      {"instance_place(43, 0, wall)", 100002},  // both walls meet it: the first listed
      {"instance_place(43, 0, all)", 100002},
      {"instance_place(43, 0, 100003)", 100003},
      {"instance_place(100, 100, all)", kOwnerNoone},
      {"instance_place(23, 21, thing)", 100004},  // the box is enough... the masks still meet at column 20
      {"instance_position(20, 24, thing)", 100004},
      {"instance_position(24, 24, thing)", kOwnerNoone},  // inside the box, off the mask
      {"position_empty(24, 24)", 1},
      {"position_empty(20, 24)", 0},
      {"position_meeting(51, 3, wall)", 1},
      {"position_meeting(3, 3, self)", 1},
      {"collision_point(51, 3, all, true, false)", 100002},
      {"collision_point(3, 3, all, true, true)", kOwnerNoone},
      {"collision_point(3, 3, all, true, false)", 100001},
      {"collision_rectangle(40, 0, 60, 2, wall, false, false)", 100002},
      {"collision_rectangle(22, 22, 26, 25, thing, false, false)", 100004},
      {"collision_rectangle(22, 22, 26, 25, thing, true, false)", kOwnerNoone},
      {"collision_circle(20, 25, 0, thing, true, false)", 100004},  // a radius of 0 is one point
      {"collision_circle(24, 24, 0, thing, true, false)", kOwnerNoone},
      {"collision_circle(24, 24, 3, thing, true, false)", 100004},  // reaches the bottom row at y = 27
      {"collision_ellipse(0, 0, 30, 30, all, false, true)", 100004},
      {"collision_line(0, 4, 60, 4, wall, true, false)", 100002},
      {"collision_line(0, 4, 60, 4, all, true, true)", 100002},  // the first wall in the list, not the nearer one
      {"collision_line(0, 30, 60, 30, all, true, false)", kOwnerNoone},
  });
  // Testing a place leaves the instance as it was.
  EXPECT_EQ(self->i_x, 0);
  EXPECT_EQ(self->i_bbox.right, 7);
}

TEST_F(Collide, MovingIntoContactOutOfInstancesAndBouncing) {
  const int32_t spr = Sprite({Filled(8, 8)});
  const int32_t block = Sprite({Filled(32, 32)});
  const int32_t mover = Object("mover", spr, false, {});
  const int32_t wall = Object("wall", spr, true, {});
  const int32_t rock = Object("rock", block, true, {});
  const int32_t ghost = Object("ghost", spr, false, {});
  Start({{mover, 0, 0}, {wall, 50, 0}, {rock, 0, 100}, {ghost, 30, 0}});
  CInstance* m = ById(100001);
  struct Case {
    const char* name;
    double x, y;
    std::string code;
    double wx, wy;
    double result;  // of the last statement, -1 when none
  } cases[] = {
      {"into contact with solids", 0, 0, "move_contact_solid(0, 0)", 42, 0, -1},
      {"at most three steps", 0, 0, "move_contact_solid(0, 3)", 3, 0, -1},
      {"into contact with anything", 0, 0, "move_contact_all(0, -1)", 22, 0, -1},
      {"not free: stays", 45, 0, "move_contact_solid(0, 0)", 45, 0, -1},
      {"move_contact moves out when inside", 45, 0, "move_contact(180)", 42, 0, -1},
      {"out of a solid in ten steps, still inside", 8, 112, "return move_outside_solid(90, 10)", 8, 102, 0},
      {"out of a solid", 8, 112, "return move_outside_solid(90, 0)", 8, 92, 1},
      {"already outside", 8, 60, "return move_outside_all(90, 5)", 8, 60, 1},
  };
  for (const Case& c : cases) {
    m->SetPosition(c.x, c.y);
    const RValue r = Eval(m, c.code + ";");
    EXPECT_NEAR(m->i_x, c.wx, 1e-9) << c.name;
    EXPECT_NEAR(m->i_y, c.wy, 1e-9) << c.name;
    if (c.result >= 0) {
      EXPECT_EQ(r.val, c.result) << c.name;
    }
  }
  // Bouncing off a vertical wall negates only the horizontal speed.
  struct Bounce {
    const char* name;
    double x, y, hs, vs;
    const char* code;
    double whs, wvs;
  } bounces[] = {
      {"vertical wall", 40, 0, 4, 1, "move_bounce_solid(false)", -4, 1},
      {"floor", 8, 90, 1, 4, "move_bounce_solid(false)", 1, -4},
      {"only the diagonal is blocked", 34, 90, -4, 4, "move_bounce_solid(false)", 4, -4},
      {"open space", 200, 200, 3, 3, "move_bounce_solid(false)", 3, 3},
      {"non-solid is ignored by solid bounce", 20, 0, 4, 0, "move_bounce_solid(false)", 4, 0},
      {"but not by the bounce against all", 20, 0, 4, 0, "move_bounce_all(false)", -4, 0},
  };
  for (const Bounce& b : bounces) {
    m->SetPosition(b.x, b.y);
    m->SetHspeed(b.hs);
    m->SetVspeed(b.vs);
    Eval(m, std::string(b.code) + ";");
    EXPECT_NEAR(m->i_hspeed, b.whs, 1e-9) << b.name;
    EXPECT_NEAR(m->i_vspeed, b.wvs, 1e-9) << b.name;
  }
  // The precise bounce off a vertical wall heading right turns it around.
  m->SetPosition(40, 0);
  m->SetHspeed(4);
  m->SetVspeed(0);
  Eval(m, "move_bounce_solid(true);");
  EXPECT_NEAR(m->i_direction, 180, 1e-9);
}

TEST_F(Collide, RandomPlacesAreFreeAndInsideTheRoom) {
  const int32_t spr = Sprite({Filled(8, 8)});
  const int32_t block = Sprite({Filled(600, 400)});
  const int32_t mover = Object("mover", spr, false, {});
  const int32_t rock = Object("rock", block, true, {});
  Start({{mover, 0, 0}, {rock, 0, 0}});
  CInstance* m = ById(100001);
  for (int k = 0; k < 20; ++k) {
    Eval(m, "move_random(8, 4);");
    EXPECT_TRUE(m->i_x >= 0 && m->i_x + 8 <= 640 && m->i_y >= 0 && m->i_y + 8 <= 480) << m->i_x << "," << m->i_y;
    EXPECT_EQ(std::fmod(m->i_x, 8), 0);
    EXPECT_EQ(std::fmod(m->i_y, 4), 0);
    EXPECT_EQ(Real(m, "place_free(x, y)"), 1);
  }
}

TEST_F(Collide, PositionDestroyAndChangeTakeEveryInstanceAtThePoint) {
  const int32_t spr = Sprite({Filled(8, 8)});
  const int32_t a = Object("a", spr, false, {{kEvDestroy, 0, "global.log += string(id) + \" \";"}});
  const int32_t b = Object("b", spr, false, {});
  Start({{a, 0, 0}, {a, 4, 4}, {a, 100, 0}, {b, 2, 2}});
  CInstance* self = ById(100003);
  Eval(self, "position_change(5, 5, a, false); position_destroy(5, 5);");
  EXPECT_EQ(Log(), "100001 100002 100004 ");
  EXPECT_EQ(Real(self, "instance_number(a)"), 1);
  EXPECT_EQ(Real(self, "instance_number(b)"), 0);
}

}  // namespace
