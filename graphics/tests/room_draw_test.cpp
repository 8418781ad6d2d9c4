// Drawing a room without pixels: how views follow their instances, the region
// a room asks for and the caption. The pixels of rooms are checked by the
// game tests.
#include <gtest/gtest.h>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "test_util.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"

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

}  // namespace
}  // namespace zr
