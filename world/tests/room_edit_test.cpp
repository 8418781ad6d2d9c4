// Game code that edits rooms as records and the tiles of the room being
// played: results and reports, what reaches a live room and what waits for
// the next fresh entry, and rooms built while the game runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Event_Class.h"
#include "Function_Room.h"
#include "Room_Run.h"
#include "World_Retire.h"
#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "code/Variable_Instance.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "world/tests/world_install.h"

using namespace zr;

namespace {

std::vector<std::string>& g_reports = zr::testing::CapturedReports();
using zr::testing::CaptureReport;

// Backgrounds 0, 1 and 2 exist.
bool ThreeBackgrounds(int32_t index) { return index >= 0 && index < 3; }

RTile Tile(double x, double y, int32_t w, int32_t h, double depth, int32_t back = 0) {
  RTile t;
  t.x = x;
  t.y = y;
  t.w = w;
  t.h = h;
  t.depth = depth;
  t.index = back;
  return t;
}

// Code that appends "<id>:<word> " to global.log.
std::string L(std::string_view word) { return "global.log += string(id) + \":" + std::string(word) + " \";"; }

class RoomEditing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zr::testing::InstallWorldOnce();
    InstallRoomFunctions(&zr::testing::BindForTests, &ThreeBackgrounds);
    InstallTileFunctions(&zr::testing::BindForTests, &ThreeBackgrounds);
  }

  void SetUp() override {
    saved_ = CurrentSettings();
    zr::testing::CaptureErrorReports();
    zr::testing::ResetWorld(100100, "global.log = \"\";");
    LastTileId() = 500;
  }

  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    ResetGameTables();
    ErrorHooks().show_window = nullptr;
    CurrentSettings() = saved_;
    ResetLoopState();
    RunOptions() = {};
    ClearError();
    ResetErrorReporting();
  }

  int32_t Object(const std::string& name, const std::vector<zr::testing::EventCode>& events = {}) {
    return zr::testing::AddObjectWithEvents(name, std::make_unique<CObject>(), events);
  }

  // A room in the order with one instance of `object` (id 100001 upward).
  int32_t Room(const std::string& name, int32_t object, const std::vector<RTile>& tiles = {}, bool persistent = false,
               const std::string& code = "") {
    auto r = std::make_unique<CRoom>();
    r->r_persistent = persistent;
    r->r_code = code;
    RRoomInstance s;
    s.object = object;
    s.id = 100001 + RoomCount();
    r->r_startinstance.push_back(s);
    for (const RTile& t : tiles) r->AddTile(t);
    const int32_t index = AddRoom(name, std::move(r));
    RoomOrder().push_back(index);
    return index;
  }

  static CInstance* First() {
    CLiveRoom* r = CurrentRoom();
    return r && !r->r_instance.empty() ? r->r_instance[0] : nullptr;
  }
  static double Real(const std::string& expr) { return zr::testing::Real(First(), expr); }
  static void Exec(const std::string& code) { zr::testing::Exec(First(), code); }
  // Runs `code` and carries out the room change it asks for.
  static void Go(const std::string& code) {
    Exec(code);
    ASSERT_TRUE(HandleRequest()) << code;
  }
  static std::string Log() {
    RValue v;
    if (!GlobalGet(FindVariableIndex("log"), 0, v)) return "<unset>";
    return std::string(TextOf(v));
  }
  // The reports since the last call, each cut to its last line (the message).
  static std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const std::string& r : g_reports) {
      const size_t nl = r.find_last_of('\n');
      out.push_back(nl == std::string::npos ? r : r.substr(nl + 1));
    }
    g_reports.clear();
    return out;
  }
  static std::vector<int32_t> LiveTileIds() {
    std::vector<int32_t> ids;
    for (const RTile& t : CurrentRoom()->r.r_tile) ids.push_back(t.id);
    return ids;
  }

 private:
  GameSettings saved_;
};

using Strings = std::vector<std::string>;
const Strings kNoTile = {"Tile does not exist."};
const Strings kNoBackground = {"Background does not exist."};

// ---- Tiles of the room being played -------------------------------------------------------

// Statements, then the expression whose value is wanted (after the last
// semicolon), and the reports the whole gives.
struct Call {
  std::string code;
  double want;
  Strings reports;
};

void Expect(const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    const size_t cut = c.code.rfind(';');
    const std::string program = cut == std::string::npos
                                    ? "return " + c.code + ";"
                                    : c.code.substr(0, cut + 1) + " return " + c.code.substr(cut + 1) + ";";
    EXPECT_EQ(zr::testing::Eval(CurrentRoom()->r_instance[0], program).val, c.want) << c.code;
    std::vector<std::string> got;
    for (const std::string& r : g_reports) got.push_back(r.substr(r.find_last_of('\n') + 1));
    g_reports.clear();
    EXPECT_EQ(got, c.reports) << c.code;
  }
}

TEST_F(RoomEditing, TileQueriesAndChangesByIdWithTheirResultsForMissingTiles) {
  // Tiles 501 and 502 come with the room.
  Room("rm", Object("obj"), {Tile(10, 20, 16, 8, 100, 1), Tile(0, 0, 4, 4, -5)});
  GameStart();
  Expect({
      {"tile_get_x(501)", 10, {}},
      {"tile_get_y(501)", 20, {}},
      {"tile_get_width(501)", 16, {}},
      {"tile_get_height(501)", 8, {}},
      {"tile_get_depth(501)", 100, {}},
      {"tile_get_background(501)", 1, {}},
      {"tile_get_visible(501)", 1, {}},
      {"tile_get_xscale(501)", 1, {}},
      {"tile_get_blend(501)", 0xFFFFFF, {}},
      {"tile_get_alpha(501)", 1, {}},
      {"tile_exists(502)", 1, {}},
      // The id is rounded, halves to even.
      {"tile_get_x(501.4)", 10, {}},
      {"tile_exists(500.5)", 0, {}},
      {"tile_get_x(501.5)", 0, {}},  // tile 502
      // Changes, read back.
      {"tile_set_position(501, 1.5, -2.25); tile_get_x(501) * 100 + tile_get_y(501)", 147.75, {}},
      {"tile_set_region(501, 2.5, 3.5, 7, 9); tile_get_left(501) * 100 + tile_get_top(501)", 204, {}},
      {"tile_get_width(501) * 100 + tile_get_height(501)", 709, {}},
      {"tile_set_scale(501, 2, -0.5); tile_get_xscale(501) + tile_get_yscale(501)", 1.5, {}},
      {"tile_set_blend(501, c_red); tile_get_blend(501)", 255, {}},
      {"tile_set_alpha(501, 3); tile_get_alpha(501)", 3, {}},  // not clamped
      {"tile_set_visible(501, 0.4); tile_get_visible(501)", 0, {}},
      {"tile_set_visible(501, 0.5); tile_get_visible(501)", 1, {}},
      {"tile_set_depth(501, -7.5); tile_get_depth(501)", -7.5, {}},
      {"tile_set_background(501, 2); tile_get_background(501)", 2, {}},
      {"tile_set_background(501, 3); tile_get_background(501)", 2, kNoBackground},
      // A missing tile: 0 (the background -1) and the report; changes do nothing.
      {"tile_get_x(999)", 0, kNoTile},
      {"tile_get_depth(999)", 0, kNoTile},
      {"tile_get_visible(999)", 0, kNoTile},
      {"tile_get_background(999)", -1, kNoTile},
      {"tile_exists(999)", 0, {}},
      {"tile_set_depth(999, 3)", 0, kNoTile},
      {"tile_set_background(999, 3)", 0, kNoTile},  // the tile is looked for first
      {"tile_delete(999)", 0, kNoTile},
  });
  // The changes were made in place, in the live room's list.
  const std::vector<RTile>& tiles = CurrentRoom()->r.r_tile;
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].id, 501);
  EXPECT_EQ(tiles[0].xo, 2);
  EXPECT_EQ(tiles[0].yo, 4);
  // The room's record keeps its tiles as they were.
  EXPECT_EQ(GetRoom(0)->r_tile[0].x, 10);
  EXPECT_EQ(GetRoom(0)->r_tile[0].depth, 100);
}

TEST_F(RoomEditing, AddedTilesGetNewIdsThatStayWhileOthersGo) {
  Room("rm", Object("obj"));
  GameStart();
  Expect({
      {"tile_add(3, 0, 0, 8, 8, 0, 0, 0)", -1, kNoBackground},
      {"tile_add(-1, 0, 0, 8, 8, 0, 0, 0)", -1, kNoBackground},
      {"a = tile_add(1, 2, 3, 8, 9, 40.5, 50, 10); a", 501, {}},
      {"b = tile_add(0, 0, 0, 4, 4, 0, 0, -3); b", 502, {}},
      {"tile_get_left(a) + tile_get_top(a) + tile_get_x(a)", 45.5, {}},
      {"tile_get_xscale(a) + tile_get_yscale(a) + tile_get_alpha(a) + tile_get_visible(a)", 4, {}},
      {"tile_get_blend(a)", 16777215, {}},
      {"tile_delete(a); tile_exists(a)", 0, {}},
      {"tile_exists(b) * b", 502, {}},
      {"tile_get_depth(b)", -3, {}},
      {"tile_add(0, 0, 0, 1, 1, 0, 0, 0)", 503, {}},
  });
  EXPECT_EQ(LastTileId(), 503);
  EXPECT_EQ(LiveTileIds(), (std::vector<int32_t>{502, 503}));
}

TEST_F(RoomEditing, TileLayersAndPositionsMatchExactDepthsAndTheirEdges) {
  // 501: 10x10 at (0,0) depth 0; 502: at (20,0) depth -5; 503: at (40,0)
  // depth 100; 504: at (40,0) depth 100.5.
  Room("rm", Object("obj"),
       {Tile(0, 0, 10, 10, 0), Tile(20, 0, 10, 10, -5), Tile(40, 0, 10, 10, 100), Tile(40, 0, 10, 10, 100.5)});
  GameStart();
  Expect({
      // tile_find: depth 0 is a background tile; the right edge is outside;
      // the position is rounded.
      {"tile_find(9, 9, false)", 501, {}},
      {"tile_find(9.5, 5, false)", -1, {}},
      {"tile_find(10, 5, false)", -1, {}},
      {"tile_find(25, 5, true)", 502, {}},
      {"tile_find(25, 5, false)", -1, {}},
      {"tile_find(5, 5, true)", -1, {}},
      // tile_layer_find: reals and exact depths.
      {"tile_layer_find(100, 49.9, 0)", 503, {}},
      {"tile_layer_find(100, 50, 0)", -1, {}},
      {"tile_layer_find(100.5, 45, 5)", 504, {}},
      {"tile_layer_find(100.4, 45, 5)", -1, {}},
      // Hiding and showing a layer.
      {"tile_layer_hide(-5); tile_get_visible(502)", 0, {}},
      {"tile_layer_hide(77); tile_get_visible(501)", 1, {}},
      {"tile_layer_show(-5); tile_get_visible(502)", 1, {}},
      // Shifting a layer moves its tiles only.
      {"tile_layer_shift(100, 5, -1); tile_get_x(503) * 1000 + tile_get_y(503)", 44999, {}},
      {"tile_get_x(504)", 40, {}},
      // A new depth for a layer.
      {"tile_layer_depth(100.5, 7); tile_get_depth(504)", 7, {}},
      // Deleting at a point of a layer: the right edge is outside.
      {"tile_layer_delete_at(7, 50, 5); tile_exists(504)", 1, {}},
      {"tile_layer_delete_at(7, 49, 5); tile_exists(504)", 0, {}},
      // tile_delete_at: the right edge counts, and depth 0 goes for the
      // foreground too.
      {"tile_delete_at(10, 10, true); tile_exists(501)", 0, {}},
      {"tile_delete_at(30, 0, false); tile_exists(502)", 1, {}},
      {"tile_delete_at(30, 0, true); tile_exists(502)", 0, {}},
      {"tile_layer_delete(100); tile_exists(503)", 0, {}},
  });
  EXPECT_TRUE(CurrentRoom()->r.r_tile.empty());
}

TEST_F(RoomEditing, TileChangesStayWithTheLiveRoomOnly) {
  const int32_t obj = Object("obj");
  Room("rm_a", obj, {Tile(0, 0, 8, 8, 10)});
  Room("rm_p", obj, {Tile(0, 0, 8, 8, 10)}, true);  // persistent: its tile is 502
  GameStart();
  Exec("tile_set_position(501, 30, 30); tile_add(0, 0, 0, 1, 1, 0, 0, 0);");
  Go("room_goto(rm_p);");
  Exec("tile_delete(502); global.t = tile_add(0, 0, 0, 1, 1, 0, 0, 0);");
  Go("room_goto(rm_a);");
  // rm_a is made afresh from its record.
  EXPECT_EQ(LiveTileIds(), std::vector<int32_t>{501});
  EXPECT_EQ(Real("tile_get_x(501)"), 0);
  Go("room_goto(rm_p);");
  // rm_p was left with its state.
  EXPECT_EQ(LiveTileIds(), std::vector<int32_t>{int32_t(Real("global.t"))});
  EXPECT_TRUE(Reports().empty());
}

// ---- Rooms as records --------------------------------------------------------------------

TEST_F(RoomEditing, RoomSettersChangeTheRecordAndSkipRoomsThatDoNotExist) {
  const int32_t obj = Object("obj");
  Room("rm", obj);
  Room("rm_other", obj);
  CRoom& other = *GetRoom(1);
  other.r_background[2].blend = 0x123456;
  other.r_background[2].xscale = 3;
  other.r_view[4].angle = 30;
  GameStart();
  Exec(
      "room_set_width(1, 800.5); room_set_height(1, 601.5); room_set_caption(1, \"Cave\");"
      "room_set_persistent(1, 0.5); room_set_code(1, \"x = 1;\");"
      "room_set_background_color(1, c_red, 0.4);"
      "room_set_background(1, 2, true, 1, 1.5, 2.5, -3, 0, 1, 0.25, -0.5, 0.75);"
      "room_set_view(1, 4, 1, 10, 20, 300, 200, 1, 2, 600, 400, 16, 17, -1, 5, obj);"
      "room_set_view_enabled(1, 1);");
  EXPECT_EQ(other.r_width, 800);  // halves to even
  EXPECT_EQ(other.r_height, 602);
  EXPECT_EQ(other.r_caption, "Cave");
  EXPECT_TRUE(other.r_persistent);
  EXPECT_EQ(other.r_code, "x = 1;");
  EXPECT_EQ(other.r_color, 255);
  EXPECT_FALSE(other.r_showcolor);
  const CBack& b = other.r_background[2];
  EXPECT_TRUE(b.visible);
  EXPECT_TRUE(b.foreground);
  EXPECT_EQ(b.index, 2);
  EXPECT_EQ(b.x, 2.5);
  EXPECT_EQ(b.y, -3);
  EXPECT_FALSE(b.htiled);
  EXPECT_TRUE(b.vtiled);
  EXPECT_EQ(b.hspeed, 0.25);
  EXPECT_EQ(b.vspeed, -0.5);
  EXPECT_DOUBLE_EQ(b.alpha, 0.75);
  EXPECT_EQ(b.xscale, 1);
  EXPECT_EQ(b.blend, 0x123456);  // kept
  const CView& v = other.r_view[4];
  EXPECT_TRUE(v.visible);
  const std::vector<int32_t> want = {10, 20, 300, 200, 1, 2, 600, 400, 16, 17, -1, 5, obj};
  EXPECT_EQ((std::vector<int32_t>{v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                                  v.vborder, v.hspeed, v.vspeed, v.index}),
            want);
  EXPECT_EQ(v.angle, 30);  // kept
  EXPECT_TRUE(other.r_enableviews);

  // Layers and views outside 0..7, and rooms that do not exist: nothing,
  // and no report.
  CRoom before;
  before.Assign(&other);
  Exec(
      "room_set_background(1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); room_set_background(1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
      "0);"
      "room_set_view(1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); room_set_width(2, 5); room_set_width(-1, 5);"
      "room_set_caption(99, \"x\"); room_set_background_color(10000000000, 0, 0); room_instance_clear(7); "
      "room_tile_clear(7);");
  EXPECT_EQ(other.r_background[7].visible, before.r_background[7].visible);
  EXPECT_EQ(other.r_background[0].alpha, before.r_background[0].alpha);
  EXPECT_EQ(other.r_background[2].index, 2);
  EXPECT_TRUE(other.r_view[4].visible);
  EXPECT_EQ(other.r_width, 800);
  EXPECT_EQ(RoomCount(), 2);
  EXPECT_TRUE(Reports().empty());

  // Sizes and indices beyond the integer range are held at its ends.
  Exec(
      "room_set_width(1, 1000000000000); room_set_height(1, -1000000000000);"
      "room_set_view(1, 0, 1, 100000000000000000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -100000000000000000000);");
  EXPECT_EQ(other.r_width, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(other.r_height, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(other.r_view[0].xview, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(other.r_view[0].index, std::numeric_limits<int32_t>::min());
}

TEST_F(RoomEditing, AddingInstancesAndTilesToRecordsWithTheirResultsAndReports) {
  Room("rm", Object("obj"));
  GameStart();
  const int32_t before = LastInstanceId();
  Expect({
      // Instances: a new id each, -1 for a room that does not exist.
      {"room_instance_add(0, 1.5, 2, obj)", double(before + 1), {}},
      {"room_instance_add(0, 0, 0, 999)", double(before + 2), {}},  // the object is not checked
      {"room_instance_add(5, 0, 0, obj)", -1, {}},
      // Tiles: the background first, even when the room is missing too; then
      // a missing room silently. The extended form fails with 0.
      {"room_tile_add(0, 1, 2, 3, 4, 5, 6.5, 7, 8)", 501, {}},
      {"room_tile_add(5, 1, 2, 3, 4, 5, 6, 7, 8)", -1, {}},
      {"room_tile_add(0, 3, 2, 3, 4, 5, 6, 7, 8)", -1, kNoBackground},
      {"room_tile_add(5, 3, 2, 3, 4, 5, 6, 7, 8)", -1, kNoBackground},
      {"room_tile_add_ext(0, 2, 0, 0, 4, 4, 0, 0, -1, 2, 0.5, 0.25)", 502, {}},
      {"room_tile_add_ext(5, 2, 0, 0, 4, 4, 0, 0, -1, 2, 0.5, 0.25)", 0, {}},
      {"room_tile_add_ext(5, 9, 0, 0, 4, 4, 0, 0, -1, 2, 0.5, 0.25)", 0, kNoBackground},
      // Huge parts are kept as given (held to the integer range).
      {"room_tile_add(0, 0, 0, 0, 1000000000000, 1000000000000, 0, 0, 0)", 503, {}},
  });
  const CRoom& rec = *GetRoom(0);
  ASSERT_EQ(rec.r_startinstance.size(), 3u);
  EXPECT_EQ(rec.r_startinstance[1].x, 1.5);
  EXPECT_EQ(rec.r_startinstance[1].object, 0);
  EXPECT_EQ(rec.r_startinstance[2].object, 999);
  ASSERT_EQ(rec.r_tile.size(), 3u);
  const RTile& t = rec.r_tile[0];
  EXPECT_EQ((std::vector<double>{double(t.index), double(t.xo), double(t.yo), double(t.w), double(t.h), t.x, t.y,
                                 t.depth, t.xscale, t.yscale, double(t.blend), t.alpha, double(t.visible)}),
            (std::vector<double>{1, 2, 3, 4, 5, 6.5, 7, 8, 1, 1, 0xFFFFFF, 1, 1}));
  EXPECT_EQ(rec.r_tile[1].xscale, 2);
  EXPECT_EQ(rec.r_tile[1].yscale, 0.5);
  EXPECT_EQ(rec.r_tile[1].alpha, 0.25);
  EXPECT_EQ(rec.r_tile[1].blend, 0xFFFFFF);
  EXPECT_EQ(rec.r_tile[2].w, std::numeric_limits<int32_t>::max());
  // None of it reached the room being played.
  EXPECT_EQ(CurrentRoom()->r_instance.size(), 1u);
  EXPECT_TRUE(CurrentRoom()->r.r_tile.empty());

  Exec("room_instance_clear(0); room_tile_clear(0);");
  EXPECT_TRUE(GetRoom(0)->r_startinstance.empty());
  EXPECT_TRUE(GetRoom(0)->r_tile.empty());
  EXPECT_EQ(CurrentRoom()->r_instance.size(), 1u);
}

TEST_F(RoomEditing, AddingDuplicatingAndAssigningRoomsWithTheirReports) {
  Room("rm", Object("obj"));
  GetRoom(0)->r_caption = "first";
  GameStart();
  Expect({
      {"room_add()", 1, {}},
      {"room_exists(1)", 1, {}},
      {"room_get_name(1) == \"__newroom1\"", 1, {}},
      {"room_duplicate(0)", 2, {}},
      {"room_duplicate(7)", 0, {"Trying to duplicate non-existing room."}},
      {"room_assign(1, 0)", 0, {}},
      {"room_assign(1, 3)", 0, {"Error assigning a room."}},
      {"room_assign(-1, 0)", 0, {"Error assigning a room."}},
  });
  EXPECT_EQ(RoomName(2), "__newroom2");
  EXPECT_EQ(GetRoom(2)->r_caption, "first");
  EXPECT_EQ(GetRoom(1)->r_caption, "first");
}

TEST_F(RoomEditing, TheRoomBeingPlayedKeepsItsSizeUntilItIsMadeAfresh) {
  const int32_t obj = Object("obj");
  Room("rm_a", obj);
  Room("rm_p", obj, {}, true);
  GameStart();
  Exec("room_set_width(rm_a, 333); room_set_caption(rm_a, \"A\"); room_set_persistent(rm_a, true);");
  EXPECT_EQ(Real("room_width"), 640);
  EXPECT_EQ(CurrentRoom()->r.r_caption, "");
  Go("room_goto(rm_p);");
  // rm_a was left while its live copy was not persistent: it is made afresh,
  // and is persistent from now on.
  Exec("room_set_width(rm_p, 111);");
  Go("room_goto(rm_a);");
  EXPECT_EQ(Real("room_width"), 333);
  EXPECT_EQ(CurrentRoom()->r.r_caption, "A");
  EXPECT_TRUE(CurrentRoom()->r.r_persistent);
  // rm_p was left live: it keeps its width until the game starts again.
  Go("room_goto(rm_p);");
  EXPECT_EQ(Real("room_width"), 640);
  GameEnd();
  GameStart();
  Go("room_goto(rm_p);");
  EXPECT_EQ(Real("room_width"), 111);
}

TEST_F(RoomEditing, ARoomBuiltWhileTheGameRunsIsEnteredWithItsInstancesTilesAndCode) {
  const int32_t made = Object("obj_made", {{kEvCreate, 0, L("create")}});
  Room("rm", Object("obj"));
  GameStart();
  Exec(
      "global.r = room_add();"
      "room_set_width(global.r, 320); room_set_height(global.r, 200);"
      "room_set_code(global.r, \"global.log += room_get_name(room) + string(instance_number(obj_made));\");"
      "global.i = room_instance_add(global.r, 40, 50, obj_made);"
      "global.t = room_tile_add(global.r, 1, 0, 0, 16, 16, 64, 32, 5);"
      "room_instance_add(global.r, 1, 1, 999);");
  const int32_t id = int32_t(Real("global.i"));
  const int32_t tile = int32_t(Real("global.t"));
  Go("room_goto(global.r);");
  EXPECT_EQ(CurrentRoomIndex(), 1);
  EXPECT_EQ(Log(), std::to_string(id) + ":create __newroom11");
  EXPECT_EQ(Real("room_width * 1000 + room_height"), 320200);
  CInstance* inst = FindInstanceById(id);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->i_objectindex, made);
  EXPECT_EQ(inst->i_x, 40);
  // The instance of an object that does not exist is there, with no events.
  ASSERT_EQ(CurrentRoom()->r_instance.size(), 2u);
  EXPECT_EQ(CurrentRoom()->r_instance[1]->i_objectindex, 999);
  EXPECT_EQ(Real("tile_get_x(" + std::to_string(tile) + ")"), 64);
  EXPECT_EQ(Real("tile_get_depth(" + std::to_string(tile) + ")"), 5);
  EXPECT_EQ(Real("instance_number(all)"), 2);
  Exec("room_goto(rm);");
  EXPECT_TRUE(HandleRequest());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RoomEditing, CreationCodeSetAtRunTimeIsCompiledWhenTheRoomIsEntered) {
  Room("rm", Object("obj"));
  GameStart();
  Exec("global.r = room_add(); room_set_code(global.r, \"global.log += 'ran'; x = (;\");");
  EXPECT_TRUE(g_reports.empty());  // nothing compiled yet
  Go("room_goto(global.r);");
  const std::vector<std::string> reports = g_reports;
  g_reports.clear();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("COMPILATION ERROR in creation code of room __newroom1\r", 0), 0u) << reports[0];
  EXPECT_EQ(Log(), "");  // nothing of it ran; the room was entered all the same
  EXPECT_EQ(CurrentRoomIndex(), 1);
  // Fixed code runs on the next fresh entry (the room has no instance: the
  // code runs on one made for it).
  CInstance* temp = MakeTemporaryInstance();
  zr::testing::Exec(temp, "room_set_code(room, \"global.log += 'ran';\"); room_goto(0);");
  FreeTemporaryInstance(temp);
  ASSERT_TRUE(HandleRequest());
  Go("room_goto(1);");
  EXPECT_EQ(Log(), "ran");
  EXPECT_TRUE(g_reports.empty());
}

}  // namespace
