// Sprites changed while instances of the room show them: the instances'
// boxes, collisions and drawing follow at once, and nothing refers to the
// frames that went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Collision.h"
#include "code/Variable_Instance.h"
#include "test_util.h"
#include "world/World_Retire.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

namespace fs = std::filesystem;

// Evaluates each expression as game code run by `self` and compares the result exactly with the
// wanted number; the expression and the `when` label go into every failure message, so a failing
// case names its phase.
void Expect(CInstance* self, const std::vector<std::pair<std::string, double>>& cases, const char* when) {
  for (const auto& [expr, want] : cases) EXPECT_EQ(testing::Real(self, expr), want) << expr << " " << when;
}

// Each test starts from a reset world with no sprites and a temporary folder for the images it
// writes; TearDown ends a game still running, frees retired objects and then all sprites, and
// deletes the folder.
class LiveSprites : public testing::RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // The static flag runs the installation of the world and the function bindings once per
    // process, while ResetWorld below runs before every test.
    static bool installed = false;
    if (!installed) {
      installed = true;
      testing::InstallWorldOnce();
      InstallGraphicsFunctions(&testing::BindForTests);
      InstallSpriteQueries();
    }
    testing::ResetWorld(100000, "");
    Sprite_FreeAll();
    // The process id in the folder name keeps test processes run side by side from writing to the
    // same folder.
    dir_ = fs::path(::testing::TempDir()) / ("zr_live_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test that failed before Start has no current room, and GameEnd is then skipped.
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    Sprite_FreeAll();
    fs::remove_all(dir_);
    RecordingTest::TearDown();
  }
  std::string Png(const char* name, const TBitmap32& bm) {
    const std::string p = (dir_ / name).string();
    EXPECT_TRUE(SavePngFile(bm, p));
    return p;
  }
  // A 640 x 480 room with an instance of `obj` at each x (y 0), ids from 100001.
  static void Start(int32_t obj, std::initializer_list<double> xs) {
    auto r = std::make_unique<CRoom>();
    r->r_width = 640;
    r->r_height = 480;
    int32_t id = 100001;
    for (double x : xs) {
      RRoomInstance s;
      s.object = obj;
      s.x = x;
      s.id = id++;
      r->r_startinstance.push_back(s);
    }
    RoomOrder().push_back(AddRoom("rm", std::move(r)));
    // The next instance id is the one after the last one placed: 100003 after two instances.
    LastInstanceId() = id;
    GameStart();
  }
  // The quads drawn for the room: their textures and widths.
  std::vector<std::pair<platform::TextureHandle, float>> Drawn() {
    // Earlier records are forgotten so only the quads of this one room draw are returned; a quad's
    // width is the x distance from its first vertex to its second.
    rec_->Forget();
    Room_Draw_Room(*CurrentRoom());
    std::vector<std::pair<platform::TextureHandle, float>> out;
    for (const auto& d : rec_->draws) out.emplace_back(d.texture, d.vertices[1].x - d.vertices[0].x);
    return out;
  }
  fs::path dir_;
};

TEST_F(LiveSprites, AReplacedSpriteIsDrawnAndCollidedAtOnceByTheInstancesShowingIt) {
  const std::string small = Png("small.png", TBitmap32(4, 4, 0xFFFFFFFFu));
  const std::string big = Png("big.png", TBitmap32(8, 8, 0xFFFF0000u));
  // SetUp freed every sprite, so the first one added takes index 0.
  const int32_t spr = Sprite_Add(small, 1, false, false, 0, 0);
  ASSERT_EQ(spr, 0);
  auto o = std::make_unique<CObject>();
  o->o_spriteindex = spr;
  const int32_t obj = testing::AddObjectWithEvents("obj", std::move(o), {});
  Start(obj, {0, 10});
  CInstance* a = FindInstanceById(100001);
  CInstance* b = FindInstanceById(100002);
  ASSERT_TRUE(a && b);
  const std::string o_s = std::to_string(obj);
  // With the 4 x 4 image, a spans x 0 to 3 and b spans x 10 to 13: (11, 1) hits b, (16, 1) hits
  // nothing and gives -4, and a moved to x 3 covers 3 to 6, short of b.
  Expect(a, {{"collision_point(11, 1, " + o_s + ", true, false)", 100002},
                           {"collision_point(16, 1, " + o_s + ", true, false)", -4},
                           {"place_meeting(3, 0, " + o_s + ")", 0}},
                       "before");
  const auto before = Drawn();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_FLOAT_EQ(before[0].second, 4);

  // Replaced from a script of the instance itself, without anyone moving.
  EXPECT_EQ(testing::Real(a, "sprite_replace(" + std::to_string(spr) + ", \"" + big + "\", 1, 0, 0, 0, 0)"), 1);
  // The 8 x 8 image gives b, still at x 10, a box right edge of 10 + 8 - 1 = 17 and a bottom of 7,
  // with no step or move in between.
  Expect(b, {{"bbox_right", 17}, {"bbox_bottom", 7}, {"sprite_width", 8}}, "after");
  // a moved to x 3 now covers 3 to 10 and touches b at column 10.
  Expect(a, {{"collision_point(16, 1, " + o_s + ", true, false)", 100002},
                           {"collision_point(16, 7, " + o_s + ", true, false)", 100002},
                           {"place_meeting(3, 0, " + o_s + ")", 1}},
                       "after");
  // Both quads must use the texture of the new frame 0 at the new width of 8.
  const CSprite* s = Sprite_Get(spr);
  const platform::TextureHandle tex = GR_Texture_Get(s->i_tex[0])->tex;
  const auto after = Drawn();
  ASSERT_EQ(after.size(), 2u);
  for (const auto& [t, w] : after) {
    EXPECT_EQ(t, tex);
    EXPECT_FLOAT_EQ(w, 8);
  }
  const auto* pixels = rec_->FindTexture(tex);
  ASSERT_NE(pixels, nullptr);
  // The texture the quads use holds the new image's pixels: byte 2 is full and byte 0 empty, where
  // the old white image would have both full.
  EXPECT_EQ(pixels->px[2], 0xFF) << "red";
  EXPECT_EQ(pixels->px[0], 0x00);

  // A merge into itself, then the collision mask made a rectangle of a given box.
  testing::Exec(a, "sprite_merge(" + std::to_string(spr) + ", " + std::to_string(spr) + ");"
                   "sprite_collision_mask(" + std::to_string(spr) + ", 0, 2, 2, 2, 3, 3, 1, 0);");
  // Merging the sprite into itself doubles its frames to 2; the mask box of columns 2 to 3, placed
  // at b's x of 10, gives a bbox from 12 to 13.
  Expect(b, {{"image_number", 2}, {"bbox_left", 12}, {"bbox_right", 13}}, "mask");
  // (11, 1) now lies left of b's box and hits nothing.
  Expect(a, {{"collision_point(11, 1, " + o_s + ", true, false)", -4},
                           {"collision_point(12, 3, " + o_s + ", true, false)", 100002}},
                       "mask");

  // Deleted: nothing is drawn or collided, and nothing reads the old frames.
  testing::Exec(a, "sprite_delete(" + std::to_string(spr) + ");");
  // After the delete the instances remain, but none of them collides with a point or a placement.
  Expect(a, {{"collision_point(12, 3, " + o_s + ", true, false)", -4},
                           {"place_meeting(3, 0, " + o_s + ")", 0}},
                       "deleted");
  EXPECT_TRUE(Drawn().empty());
}

}
// Sprite_Replace is called directly here, so the instances are refreshed by hand before the first
// room is entered again.
TEST_F(LiveSprites, InstancesOfAPersistentRoomLeftShowTheChangedSpriteWhenItIsEnteredAgain) {
  const std::string small = Png("small.png", TBitmap32(4, 4, 0xFFFFFFFFu));
  const std::string big = Png("big.png", TBitmap32(8, 8, 0xFFFF0000u));
  const int32_t spr = Sprite_Add(small, 1, false, false, 0, 0);
  auto o = std::make_unique<CObject>();
  o->o_spriteindex = spr;
  const int32_t obj = testing::AddObjectWithEvents("obj", std::move(o), {});
  Start(obj, {10});
  // Made persistent on the live room after the start, so the instance at x 10 keeps its id 100001
  // while the game is in the other room.
  CurrentRoom()->r.r_persistent = true;
  auto other = std::make_unique<CRoom>();
  other->r_width = 640;
  other->r_height = 480;
  const int32_t second = AddRoom("rm_other", std::move(other));
  RoomOrder().push_back(second);
  ChangeRoom(second);
  ASSERT_EQ(CurrentRoomIndex(), second);

  // Changed while its instance waits in the room that was left.
  ASSERT_TRUE(Sprite_Replace(spr, big, 1, false, false, 0, 0));
  Sprite_Refresh_Instances(spr);  // as every routine that changes a sprite does
  ChangeRoom(RoomOrder()[0]);
  CInstance* a = FindInstanceById(100001);
  ASSERT_NE(a, nullptr);
  // bbox_right is 10 + 8 - 1 = 17, and (17, 7) is the bottom-right pixel of the box, which the
  // query with all hits.
  Expect(a, {{"bbox_right", 17}, {"bbox_bottom", 7}, {"collision_point(17, 7, all, true, false)", 100001}},
         "entered again");
}
  // namespace
}  // namespace zr
