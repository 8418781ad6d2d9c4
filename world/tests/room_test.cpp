/*
 * Tests how rooms are read from and written to their byte records, how a room's tiles are found,
 * moved and deleted, how the global room table is used, and how LoadWorld fills the game tables.
 * RoomBytes writes a room record field by field, with the fields it writes chosen by its version.
 * Load parses that record through CRoom::LoadFromStream, and Save writes the room back so the
 * tests can compare the bytes. The tile, room-table and world-load tests change global state: the
 * id counters, the room table and its order, and the message sink. Each test sets that state first
 * or clears it at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "World_Load.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "runner/Game_Tables.h"
#include "world/Room_Class.h"
#include "world_fixture.h"

using namespace zr;
using namespace zr::testing;

namespace {

// Writes a record in the order the reader consumes it: header, creation code, layers, views, start
// instances, tiles. Fields from version 810 and 811 are written only when `version` reaches them,
// so the same builder gives records of older versions.
struct RoomBytes {
  int32_t version = 811;
  int32_t flags = 2;  // no colour fill, views not cleared
  int32_t layers = 8, views = 8;
  bool stretch_layer1 = true;

  std::vector<uint8_t> Build() const {
    CStream s;
    s.WriteInteger(version);
    s.WriteString("Level 1");
    s.WriteInteger(800);  // width
    s.WriteInteger(600);  // height
    s.WriteInteger(60);   // speed
    s.WriteBoolean(true);
    s.WriteInteger(0x112233);
    s.WriteInteger(flags);
    s.WriteString("global.level = 1;");
    s.WriteInteger(layers);
    // Writes at most nine layer records, whatever count was written. A count of 9 then comes with
    // a real ninth record, which the reader is expected to reject.
    for (int i = 0; i < std::min(layers, 9); ++i) {
      // Only layer 1 is visible and in the foreground, uses background 4, moves by (-2, 3) and may
      // stretch. Layer i sits at (i*10, -i), so layer 1 reads back at (10, -1).
      s.WriteBoolean(i == 1);
      s.WriteBoolean(i == 1);
      s.WriteInteger(i == 1 ? 4 : -1);
      s.WriteInteger(i * 10);
      s.WriteInteger(-i);
      s.WriteBoolean(true);
      s.WriteBoolean(false);
      s.WriteInteger(i == 1 ? -2 : 0);
      s.WriteInteger(i == 1 ? 3 : 0);
      s.WriteBoolean(i == 1 && stretch_layer1);
    }
    s.WriteBoolean(true);
    s.WriteInteger(views);
    for (int i = 0; i < std::min(views, 8); ++i) {  // a count past 8 is a lie
      s.WriteBoolean(i == 0);
      // Thirteen integers for each view. The third and sixth are read back as wview 320 and yport
      // 4, and only view 0 follows object 5.
      for (int32_t v : {1, 2, 320, 240, 3, 4, 640, 480, 32, 32, -1, -1, i == 0 ? 5 : -1}) s.WriteInteger(v);
    }
    // Two start instances at (16*i, -32) of object i, with ids 100001 and 100002. Only the first
    // has creation code.
    s.WriteInteger(2);
    for (int i = 0; i < 2; ++i) {
      s.WriteInteger(16 * i);
      s.WriteInteger(-32);
      s.WriteInteger(i);
      s.WriteInteger(100001 + i);
      s.WriteString(i == 0 ? "speed = 3;" : "");
      if (version >= 810) {
        s.WriteReal(2.5);
        s.WriteReal(-1);
        // The reader splits this value: 0x80 in the top byte becomes alpha 128/255, and the low 24
        // bits become blend 0xFF0000.
        s.WriteInteger(int32_t(0x80FF0000u));  // blue, alpha 128
      }
      if (version >= 811) s.WriteReal(45);
    }
    s.WriteInteger(1);
    // One tile, read back as background 4, width 16, depth 1000 and id 10000001.
    for (int32_t v : {8, 16, 4, 0, 32, 16, 16, 1000, 10000001}) s.WriteInteger(v);
    if (version >= 810) {
      s.WriteReal(1);
      s.WriteReal(2);
      // The top byte 0xFF gives alpha 1.0, and the low 24 bits give blend 0x00FF00.
      s.WriteInteger(int32_t(0xFF00FF00u));
    }
    return s.Buffer();
  }
};

// The stream only views `rec`, so the vector must outlive the call. A default RRoomLoad has no
// background_size callback.
bool Load(CRoom& r, const std::vector<uint8_t>& rec, const RRoomLoad& load = {}) {
  CStream s = CStream::View(rec.data(), rec.size());
  return r.LoadFromStream(s, load);
}

std::vector<uint8_t> Save(const CRoom& r) {
  CStream s;
  r.SaveToStream(s);
  return s.Buffer();
}

RTile Tile(double x, double y, int32_t w, int32_t h, double depth) {
  RTile t;
  t.x = x;
  t.y = y;
  t.w = w;
  t.h = h;
  t.depth = depth;
  return t;
}

}  // namespace

// Checks every field parsed from a version 811 record, then checks that writing the room back
// gives the same bytes.
TEST(RoomRecord, ReadsVersion811AndWritesTheSameBytes) {
  const auto rec = RoomBytes{}.Build();
  RRoomLoad load;
  // The reader asks this callback for the size of a stretched layer's background. The room is 800
  // wide and background 4 is 200 wide, so layer 1 gets xscale 800 / 200 = 4.0.
  load.background_size = [](int32_t index, int32_t& w, int32_t& h) {
    if (index != 4) return false;
    w = 200;
    h = 0;  // a dimension of 0 leaves that scale at 1
    return true;
  };
  CRoom r;
  ASSERT_TRUE(Load(r, rec, load));
  EXPECT_EQ(r.r_caption, "Level 1");
  EXPECT_EQ(r.r_width, 800);
  EXPECT_EQ(r.r_height, 600);
  EXPECT_EQ(r.r_speed, 60);
  EXPECT_TRUE(r.r_persistent);
  EXPECT_EQ(r.r_color, 0x112233);
  EXPECT_FALSE(r.r_showcolor);
  EXPECT_FALSE(r.r_clearViewBackground);
  EXPECT_EQ(r.r_code, "global.level = 1;");
  const CBack& b = r.r_background[1];
  EXPECT_TRUE(b.visible && b.foreground && b.htiled && b.stretch);
  EXPECT_FALSE(b.vtiled);
  EXPECT_EQ(b.index, 4);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.y, -1);
  EXPECT_EQ(b.hspeed, -2);
  EXPECT_EQ(b.vspeed, 3);
  EXPECT_DOUBLE_EQ(b.xscale, 4.0);
  EXPECT_DOUBLE_EQ(b.yscale, 1.0);
  // Layer records carry no blend or alpha, so the defaults stay.
  EXPECT_EQ(b.blend, 0xFFFFFF);
  EXPECT_EQ(b.alpha, 1.0);
  EXPECT_TRUE(r.r_enableviews);
  EXPECT_TRUE(r.r_view[0].visible);
  EXPECT_EQ(r.r_view[0].wview, 320);
  EXPECT_EQ(r.r_view[0].yport, 4);
  EXPECT_EQ(r.r_view[0].index, 5);
  EXPECT_EQ(r.r_view[0].angle, 0);
  ASSERT_EQ(r.r_startinstance.size(), 2u);
  const RRoomInstance& n = r.r_startinstance[0];
  EXPECT_EQ(n.id, 100001);
  EXPECT_EQ(n.code, "speed = 3;");
  EXPECT_EQ(n.xscale, 2.5);
  EXPECT_EQ(n.yscale, -1);
  EXPECT_EQ(n.blend, 0xFF0000);
  EXPECT_DOUBLE_EQ(n.alpha, 128.0 / 255.0);
  EXPECT_EQ(n.angle, 45);
  ASSERT_EQ(r.r_tile.size(), 1u);
  const RTile& t = r.r_tile[0];
  EXPECT_EQ(t.index, 4);
  EXPECT_EQ(t.w, 16);
  EXPECT_EQ(t.depth, 1000);
  EXPECT_EQ(t.id, 10000001);
  EXPECT_EQ(t.yscale, 2);
  EXPECT_EQ(t.blend, 0x00FF00);
  EXPECT_EQ(t.alpha, 1.0);
  EXPECT_TRUE(t.visible);

  // The derived xscale of 4.0 must not reach the written bytes, or they would differ from `rec`.
  EXPECT_EQ(Save(r), rec);
  // Without the background the stretched layer keeps scale 1.
  ASSERT_TRUE(Load(r, rec));
  EXPECT_EQ(r.r_background[1].xscale, 1.0);
}

TEST(RoomRecord, OlderVersionsGiveDefaultsAndAreWrittenBackInTheirVersion) {
  // Version 541 has none of the 810 fields, and version 810 has no angle. Each must load with
  // defaults and save back in its own layout.
  for (int32_t version : {541, 810}) {
    RoomBytes b;
    b.version = version;
    const auto rec = b.Build();
    CRoom r;
    ASSERT_TRUE(Load(r, rec)) << version;
    const RRoomInstance& n = r.r_startinstance[0];
    if (version == 541) {
      EXPECT_EQ(n.xscale, 1);
      EXPECT_EQ(n.blend, 0xFFFFFF);
      EXPECT_EQ(n.alpha, 1);
      EXPECT_EQ(r.r_tile[0].yscale, 1);
    } else {
      EXPECT_EQ(n.xscale, 2.5);
    }
    EXPECT_EQ(n.angle, 0);
    EXPECT_EQ(Save(r), rec) << version;
  }
}

TEST(RoomRecord, DamagedRecordsFail) {
  auto with = [](auto change) {
    RoomBytes b;
    change(b);
    return b.Build();
  };
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"version 812", with([](RoomBytes& b) { b.version = 812; })},
      {"nine layers", with([](RoomBytes& b) { b.layers = 9; })},
      {"negative view count", with([](RoomBytes& b) { b.views = -1; })},
      {"view count far past 8", with([](RoomBytes& b) { b.views = 0x7FFFFFFF; })},
  };
  // A rejected record must also leave no start instances behind.
  for (const auto& [what, rec] : cases) {
    CRoom r;
    EXPECT_FALSE(Load(r, rec)) << what;
    EXPECT_TRUE(r.r_startinstance.empty()) << what;
  }
  const auto rec = RoomBytes{}.Build();
  // Every shorter prefix of a valid record, from zero bytes up to one byte short, must fail to
  // load.
  for (size_t n = 0; n < rec.size(); ++n) {
    CRoom r;
    ASSERT_FALSE(Load(r, std::vector<uint8_t>(rec.begin(), rec.begin() + ptrdiff_t(n)))) << n;
  }
  // Fewer than eight layers and views: the rest keep their defaults.
  CRoom r;
  ASSERT_TRUE(Load(r, with([](RoomBytes& b) {
                     b.layers = 2;
                     b.views = 0;
                   })));
  EXPECT_EQ(r.r_background[2].index, -1);
  EXPECT_EQ(r.r_view[0].wview, 640);
}

TEST(RoomTiles, FindingAndDeletingByPositionAndDepth) {
  // AddTile gives the next tile id after this counter and returns the tile's index, so the tiles
  // get ids 501, 502 and 503.
  LastTileId() = 500;
  CRoom r;
  const int32_t a = r.AddTile(Tile(0, 0, 10, 10, 0));    // depth 0 counts as background for finding
  const int32_t b = r.AddTile(Tile(20, 0, 10, 10, -5));  // foreground
  const int32_t c = r.AddTile(Tile(40, 0, 10, 10, 100));
  EXPECT_EQ(r.r_tile[size_t(a)].id, 501);
  EXPECT_EQ(r.r_tile[size_t(c)].id, 503);
  EXPECT_EQ(LastTileId(), 503);
  EXPECT_EQ(r.FindTile(502), b);
  EXPECT_EQ(r.FindTile(999), -1);

  // The right edge: FindTileAt misses it, DeleteTilesAt counts it.
  EXPECT_EQ(r.FindTileAt(9, 9, false), a);
  // x = 10 is the right edge of tile a, which spans 0 to 10.
  EXPECT_EQ(r.FindTileAt(10, 5, false), -1);
  // Tile b has depth -5, so it is found only when foreground tiles are asked for.
  EXPECT_EQ(r.FindTileAt(25, 5, false), -1);
  EXPECT_EQ(r.FindTileAt(25, 5, true), b);
  EXPECT_EQ(r.FindTileAtDepth(100, 45, 5), c);
  // Tile c spans 40 to 50, so 50 is its excluded right edge.
  EXPECT_EQ(r.FindTileAtDepth(100, 50, 5), -1);
  // Removes only tile a, on its right edge. Tiles 502 and 503 stay, and 503 moves to index 1.
  r.DeleteTilesAt(10, 5, true);  // depth 0 is removed for foreground too
  ASSERT_EQ(r.r_tile.size(), 2u);
  EXPECT_EQ(r.r_tile[0].id, 502);
  EXPECT_EQ(r.FindTile(503), 1);

  // Moves the depth-100 tile c from x 40 to x 45.
  r.ShiftTilesDepth(100, 5, -1);
  EXPECT_EQ(r.r_tile[1].x, 45);
  r.HideTilesDepth(-5);
  EXPECT_FALSE(r.r_tile[0].visible);
  r.ShowTilesDepth(-5);
  EXPECT_TRUE(r.r_tile[0].visible);
  // Tiles 502 and 503 are now both at depth 100. With 504 at depth 200 and 505 at depth 100, the
  // stable sort gives 504, 502, 503, 505.
  r.ChangeTilesDepth(-5, 100);
  r.AddTile(Tile(0, 0, 1, 1, 200));
  r.AddTile(Tile(0, 0, 1, 1, 100));
  r.SortTiles();  // decreasing depth, equal depths in their order
  std::vector<int32_t> ids;
  for (const RTile& t : r.r_tile) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<int32_t>{504, 502, 503, 505}));
  // Tile 503 now spans 45 to 55, so the point (46, 0) hits it.
  r.DeleteTilesAtDepth(100, 46, 0);
  EXPECT_EQ(r.FindTile(503), -1);
  r.DeleteTilesDepth(100);
  ASSERT_EQ(r.r_tile.size(), 1u);
  // Only tile 504 is left, so index 5 is past the end, and index 0 removes the last tile.
  r.DeleteTile(5);
  r.DeleteTile(0);
  EXPECT_TRUE(r.r_tile.empty());

  // A counter a game file starts at the largest id wraps around.
  LastTileId() = INT32_MAX;
  LastInstanceId() = INT32_MAX;
  // The counter one past INT32_MAX wraps to INT32_MIN, for tiles and for instances alike.
  EXPECT_EQ(r.r_tile[size_t(r.AddTile(Tile(0, 0, 1, 1, 0)))].id, INT32_MIN);
  EXPECT_EQ(r.AddInstance(0, 0, 0), INT32_MIN);
  EXPECT_EQ(r.FindTile(INT32_MIN), 0);
}

TEST(RoomTable, DuplicateAssignAndTheOrder) {
  ClearRooms();
  auto room = std::make_unique<CRoom>();
  room->r_caption = "first";
  room->r_background[3].index = 7;
  room->AddTile(Tile(1, 2, 3, 4, 5));
  AddRoom("rm_a", std::move(room));
  // Slot 1 is left empty, so the room at index 1 does not exist.
  AddRoom("", nullptr);
  AddRoom("rm_c", std::make_unique<CRoom>());

  std::string message;
  // The copy is appended at index 3 and named after that index. It takes the caption, layers and
  // tiles, but r_lasttile starts at -1.
  const int32_t d = RoomDuplicate(0, message);
  EXPECT_EQ(message, "");
  EXPECT_EQ(d, 3);
  EXPECT_EQ(RoomName(3), "__newroom3");
  EXPECT_EQ(GetRoom(3)->r_caption, "first");
  EXPECT_EQ(GetRoom(3)->r_background[3].index, 7);
  EXPECT_EQ(GetRoom(3)->r_tile.size(), 1u);
  EXPECT_EQ(GetRoom(3)->r_lasttile, -1);
  EXPECT_EQ(RoomDuplicate(1, message), 0);
  EXPECT_EQ(message, "Trying to duplicate non-existing room.");

  EXPECT_EQ(RoomAssign(1, 0), "");  // fills the empty slot
  EXPECT_EQ(GetRoom(1)->r_caption, "first");
  EXPECT_EQ(RoomAssign(0, 0), "");
  EXPECT_EQ(GetRoom(0)->r_caption, "first");
  GetRoom(0)->Assign(GetRoom(0));  // a room assigned from itself keeps what it has
  EXPECT_EQ(GetRoom(0)->r_caption, "first");
  EXPECT_EQ(GetRoom(0)->r_tile.size(), 1u);
  // Both the source and the target must name existing slots, and index 4 is not made until RoomAdd
  // below.
  EXPECT_EQ(RoomAssign(0, 4), "Error assigning a room.");
  EXPECT_EQ(RoomAssign(-1, 0), "Error assigning a room.");
  EXPECT_EQ(RoomAdd(), 4);
  EXPECT_EQ(FindRoom("__newroom4"), 4);
  EXPECT_EQ(RoomName(9), "<undefined>");

  // Previous and next follow this order, not the table. The ends give -1, and so does a room that
  // is absent from the order.
  RoomOrder() = {2, 0, 3};
  EXPECT_EQ(RoomPrevious(2), -1);
  EXPECT_EQ(RoomPrevious(0), 2);
  EXPECT_EQ(RoomNext(0), 3);
  EXPECT_EQ(RoomNext(3), -1);
  EXPECT_EQ(RoomNext(1), -1);  // in the table, not in the order
  EXPECT_EQ(RoomPrevious(9), -1);
  // The table and the order are global, so they are emptied for the tests that follow.
  ClearRooms();
  RoomOrder().clear();
}

// The resource tables are emptied with the resources, after what runs and
// before the game's values; the rooms' reset takes the room order along,
// which emptying the rooms alone leaves.
TEST(RoomTable, TheGameTablesResetEmptiesTheRoomsAndTheirOrder) {
  AddRoom("rm", std::make_unique<CRoom>());
  AddObject("obj", std::make_unique<CObject>());
  RoomOrder() = {0};
  // ClearRooms alone leaves the order as it was.
  ClearRooms();
  EXPECT_EQ(RoomOrder(), std::vector<int32_t>{0});
  AddRoom("rm", std::make_unique<CRoom>());
  ResetGameTables();
  EXPECT_EQ(RoomCount(), 0);
  EXPECT_EQ(ObjectCount(), 0);
  EXPECT_TRUE(RoomOrder().empty());

  const std::vector<std::string> names = GameTableNames();
  // Gives the position of a name, or names.size() when it is missing, so the first loop checks
  // each name is present.
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  for (const char* kind : {"main loop", "scripts", "objects", "time lines", "triggers", "rooms", "global variables"})
    ASSERT_LT(at(kind), std::ptrdiff_t(names.size())) << kind;
  for (const char* kind : {"scripts", "objects", "time lines", "triggers", "rooms"}) {
    EXPECT_GT(at(kind), at("main loop")) << kind;
    EXPECT_LT(at(kind), at("global variables")) << kind;
  }
}

TEST(WorldLoad, FillsEveryTableFromTheGameData) {
  GameData g;
  CStream trig;
  trig.WriteInteger(800);
  trig.WriteString("t");
  trig.WriteString("return 1");
  trig.WriteInteger(0);
  trig.WriteString("");
  g.resources[kTriggers] = {RawResource::Make(kTriggers, "", trig.Buffer())};
  CStream tl;
  tl.WriteInteger(500);
  tl.WriteInteger(0);
  g.resources[kTimeLines] = {RawResource::Make(kTimeLines, "tl", tl.Buffer())};
  ActionBytes call;
  call.exetype = 1;
  call.function = "missing_fn";
  // The object's action calls a function that does not exist. Loading still succeeds but reports
  // it, as `reports` shows below.
  g.resources[kObjects] = {RawResource::Make(kObjects, "o", ObjectRecord({{11, 0, {call}}}))};
  // The room sits in slot 1 after an empty slot 0, which is why RoomName(1) is "rm" and
  // RoomExists(0) is false.
  g.resources[kRooms] = {RawResource::Empty(), RawResource::Make(kRooms, "rm", RoomBytes{}.Build())};
  g.room_order = {1};
  g.last_instance_id = 100500;
  g.last_tile_id = 10000900;

  // The sink lambda has no captures, so the vector it fills must be static.
  static std::vector<std::string> reports;
  reports.clear();
  platform::SetMessageSink([](std::string_view m) { reports.emplace_back(m); });
  const RRoomLoad load;
  ASSERT_TRUE(LoadWorld(g, load));
  EXPECT_EQ(TriggerName(0), "t");
  EXPECT_EQ(TimeLineName(0), "tl");
  EXPECT_EQ(ObjectName(0), "o");
  EXPECT_EQ(RoomName(1), "rm");
  EXPECT_FALSE(RoomExists(0));
  EXPECT_EQ(RoomOrder(), std::vector<int32_t>{1});
  EXPECT_EQ(LastInstanceId(), 100500);
  EXPECT_EQ(LastTileId(), 10000900);
  EXPECT_EQ(reports, std::vector<std::string>{"Failed to locate action function missing_fn"});

  // A trigger event for a trigger the game does not have fails the objects.
  g.resources[kTriggers].clear();
  EXPECT_FALSE(LoadWorld(g, load));
  // Removes the sink and clears the tables this load filled, since all of them are global.
  platform::SetMessageSink(nullptr);
  ClearObjects();
  ClearRooms();
  ClearTimeLines();
  ClearTriggers();
}
