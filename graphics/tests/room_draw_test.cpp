// Drawing a room without pixels: how views follow their instances, the region
// a room asks for, the caption, and the order of tiles among the instances.
// The pixels of rooms are checked by the game tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/Background_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "test_util.h"
#include "world/Function_Room.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

using testing::RecordingTest;

struct FollowCase {
  const char* what;
  int32_t room_w;
  int32_t xview, hborder, hspeed;
  double inst_x;
  int32_t want;
};

TEST(RoomViews, FollowTheirInstanceWithinBordersRoomAndSpeed) {
  const FollowCase cases[] = {
      {"left of the border, then kept in the room", 1000, 100, 32, -1, 20, 0},
      {"inside the borders: stays", 1000, 0, 32, -1, 300, 0},
      {"right of the border", 1000, 0, 32, -1, 700, 92},
      {"borders of half the width centre it", 1000, 0, 320, -1, 500, 180},
      {"centred, then kept in the room", 1000, 0, 400, -1, 900, 360},
      {"speed 0 freezes the view", 1000, 100, 32, 0, 0, 100},
      {"speed 5 moves at most 5", 1000, 100, 32, 5, 900, 105},
      {"a view wider than the room goes negative", 300, 0, 32, -1, 100, -340},
      {"the position rounds half to even (500)", 2000, 0, 320, -1, 500.5, 180},
      {"the position rounds half to even (502)", 2000, 0, 320, -1, 501.5, 182},
      // Values near the ends of the integer range are followed as numbers,
      // not wrapped.
      {"a speed near the end of the range", 1000, -2147483000, 32, 2147483000, 900, 0},
      {"a border near the end of the range", 1000, 0, -2147483000, -1, 100, 0},
  };
  for (const FollowCase& c : cases) {
    CLiveRoom room;
    room.r.r_width = c.room_w;
    room.r.r_height = 480;
    room.r.r_enableviews = true;
    CView& v = room.r.r_view[0];
    v.visible = true;
    v.xview = c.xview;
    v.wview = 640;
    v.hview = 480;
    v.hborder = c.hborder;
    v.hspeed = c.hspeed;
    CInstance* inst = room.AddMade(new CInstance(100123, -1, c.inst_x, 100));
    v.index = inst->i_id;
    Room_Update_Views(room);
    EXPECT_EQ(v.xview, c.want) << c.what;
    EXPECT_EQ(v.yview, 0) << c.what;
    EXPECT_TRUE(GR_Window_Mapping(0).active);
    EXPECT_EQ(GR_Window_Mapping(0).xview, c.want);
  }
}

TEST(RoomViews, ViewsWithoutAnInstanceToFollowStayAndMappingsFollowVisibility) {
  CLiveRoom room;
  room.r.r_width = 2000;
  room.r.r_enableviews = true;
  CView& v = room.r.r_view[0];
  v.visible = true;
  v.xview = 50;
  CInstance* inst = room.AddMade(new CInstance(100123, -1, 1500, 100));
  v.index = inst->i_id;
  inst->i_marked = true;  // being destroyed: not followed
  Room_Update_Views(room);
  EXPECT_EQ(v.xview, 50);
  v.index = 100999;  // no such instance
  Room_Update_Views(room);
  EXPECT_EQ(v.xview, 50);
  // An invisible view is neither moved nor mapped.
  inst->i_marked = false;
  v.index = inst->i_id;
  v.visible = false;
  Room_Update_Views(room);
  EXPECT_EQ(v.xview, 50);
  EXPECT_FALSE(GR_Window_Mapping(0).active);
  // Views off: every mapping goes.
  v.visible = true;
  Room_Update_Views(room);
  EXPECT_TRUE(GR_Window_Mapping(0).active);
  room.r.r_enableviews = false;
  Room_Update_Views(room);
  EXPECT_FALSE(GR_Window_Mapping(0).active);
}

class RoomRegion : public RecordingTest {};

TEST_F(RoomRegion, RoomsAskForTheirSizeOrTheUnionOfTheirPortsWithinTheScreen) {
  CLiveRoom room;
  room.r.r_width = 300;
  room.r.r_height = 200;
  Room_Set_Region_For(room);
  int w, h;
  GR_D3D_Get_Region(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(WindowState().region_w, 300);

  room.r.r_enableviews = true;
  room.r.r_view[0] = CView{};
  room.r.r_view[0].visible = true;
  room.r.r_view[0].xport = 10;
  room.r.r_view[0].wport = 100;
  room.r.r_view[0].hport = 50;
  room.r.r_view[2].visible = true;
  room.r.r_view[2].yport = 300;
  room.r.r_view[2].wport = 20;
  room.r.r_view[2].hport = 20;
  room.r.r_view[5].wport = 900;  // not visible: does not count
  Room_Set_Region_For(room);
  GR_D3D_Get_Region(w, h);
  EXPECT_EQ(w, 110);
  EXPECT_EQ(h, 320);

  // Larger than the (virtual 1920 x 1080) screen: cut to it.
  room.r.r_enableviews = false;
  room.r.r_width = 5000;
  room.r.r_height = 4000;
  Room_Set_Region_For(room);
  GR_D3D_Get_Region(w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
}

TEST_F(RoomRegion, CaptionShowsScoreLivesAndHealthAsAsked) {
  CLiveRoom room;
  room.r.r_width = 64;
  room.r.r_height = 64;
  room.r.r_caption = "Cave";
  RGameValues& g = GameValues();
  const RGameValues saved = g;
  struct Case {
    bool show_score, score_set;
    int64_t score;
    bool show_lives, show_health;
    const char* want;
  } cases[] = {
      {true, false, 0, false, false, "Cave"},
      {true, true, 0, false, false, "Cave Score: 0"},
      {true, false, 25, false, false, "Cave Score: 25"},
      {false, true, 25, true, true, "Cave Lives: 3 Health: 42"},
  };
  for (const Case& c : cases) {
    g.show_score = c.show_score;
    g.show_score_set = c.score_set;
    g.score = c.score;
    g.show_lives = c.show_lives;
    g.show_health = c.show_health;
    g.lives = 3;
    g.health = 41.5;  // rounds half to even
    Room_Draw_Room(room);
    EXPECT_EQ(WindowState().caption, c.want);
  }
  g = saved;
}

// Tiles changed by game code while a room runs, drawn with the room's
// instances: a game of one room with three tiles and two instances.
class RoomTilesDrawn : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    zr::testing::InstallWorldOnce();
    InstallTileFunctions(&zr::testing::BindForTests, [](int32_t i) { return Background_Exists(i); });
    zr::testing::ResetWorld(100100, "");
    LastTileId() = 500;
    const int bg = Background_Add_Empty();
    Background_Get(bg)->i_bitmap = TBitmap32(64, 64, 0xFF0000FF);
    Background_Get(bg)->InitTexture();
    const int spr = Sprite_Add_Empty();
    CSprite* sp = Sprite_Get(spr);
    sp->i_bitmap.assign(1, TBitmap32(8, 8, 0xFFFF0000));
    sp->i_numb = 1;
    sp->InitTexture();
    auto object = [&](const char* name, int32_t depth) {
      auto o = std::make_unique<CObject>();
      o->o_spriteindex = spr;
      o->o_depth = depth;
      return AddObject(name, std::move(o));
    };
    const int32_t high = object("obj_high", 5), low = object("obj_low", -5);
    auto room = std::make_unique<CRoom>();
    for (auto [x, depth] : {std::pair{0.0, 10.0}, {20.0, 0.0}, {40.0, -10.0}}) {
      RTile t;
      t.x = x;
      t.index = bg;
      t.w = t.h = 16;
      t.depth = depth;
      room->AddTile(t);  // ids 501, 502, 503
    }
    for (auto [x, obj, id] : {std::tuple{100.0, high, 100001}, {120.0, low, 100002}}) {
      RRoomInstance n;
      n.x = x;
      n.object = obj;
      n.id = id;
      room->r_startinstance.push_back(n);
    }
    RoomOrder().push_back(AddRoom("rm", std::move(room)));
    GameStart();
  }
  void TearDown() override {
    GameEnd();
    ResetGameTables();
    RecordingTest::TearDown();
  }

  // Runs game code, draws the room and gives the left edges of what was
  // drawn, in order: tiles at 0, 20 and 40, instances at 100 and 120 until moved.
  std::vector<int> DrawnAfter(const std::string& code) {
    if (!code.empty()) zr::testing::Exec(CurrentRoom()->r_instance[0], code);
    rec_->Forget();
    Room_Draw();
    std::vector<int> lefts;
    for (const auto& d : rec_->draws) {
      float left = d.vertices.at(0).x;
      for (const auto& v : d.vertices) left = std::min(left, v.x);
      lefts.push_back(int(std::floor(left + 0.5f)));  // the half-pixel offset
    }
    return lefts;
  }
};

TEST_F(RoomTilesDrawn, InDepthOrderWithTheInstancesAfterTheirDepthsAndPlacesChange) {
  using V = std::vector<int>;
  EXPECT_EQ(DrawnAfter(""), (V{0, 100, 20, 120, 40}));
  // A tile given a depth between others moves in the next frame.
  EXPECT_EQ(DrawnAfter("tile_set_depth(502, 20);"), (V{20, 0, 100, 120, 40}));
  EXPECT_EQ(DrawnAfter("tile_set_depth(502, -7);"), (V{0, 100, 120, 20, 40}));
  // A shifted layer is drawn where it went; other depths stay.
  EXPECT_EQ(DrawnAfter("tile_layer_shift(-10, 200, 0);"), (V{0, 100, 120, 20, 240}));
  // Layers moved to an instance's depth come after that instance; tiles of
  // equal depth keep their order in the list (that of the last frame).
  EXPECT_EQ(DrawnAfter("tile_layer_depth(-10, 5); tile_layer_depth(-7, 5);"), (V{0, 100, 20, 240, 120}));
  // Hidden, added and deleted tiles.
  EXPECT_EQ(DrawnAfter("tile_layer_hide(10); tile_add(0, 0, 0, 8, 8, 300, 0, 6);"), (V{300, 100, 20, 240, 120}));
  EXPECT_EQ(DrawnAfter("tile_layer_show(10); tile_delete(503);"), (V{0, 300, 100, 20, 120}));
}

}  // namespace
}  // namespace zr
