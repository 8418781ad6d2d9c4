// A packed game run headless with --capture (given through ZANDREL_OPTIONS):
// every frame it shows, the frames of a room transition included, is
// written to the folder as a numbered PNG of the region's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/tests/game_project.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(CaptureFrames, EveryFrameShownIsWrittenInOrder) {
  testing::GameProject g("capture_frames", 78);
  g.Room()["width"] = 40;
  g.Room()["height"] = 24;
  g.Room()["color"] = 0x0000FF;  // red, as scripts write it
  // The first step moves on with a blend over four frames.
  g.SetCapture("transition_kind = 20; transition_steps = 4; room_goto_next();");
  Json& second = g.AddRoom("second");
  second["width"] = 40;
  second["height"] = 24;
  second["color"] = 0xFF0000;  // blue
  fs::create_directories(g.Dir() / "frames");
  // The first room's first frame; the five frames of the transition (step
  // 1); step 2 in the second room; step 3 ends the game before drawing.
  const TBitmap32 mid = g.Run("frames/000004.png", "--steps 3 --capture frames");
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(g.Dir() / "frames"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"000001.png", "000002.png", "000003.png", "000004.png", "000005.png",
                                             "000006.png", "000007.png"}));
  const uint32_t want[] = {0xFF0000, 0xFF0000, 0, 0, 0, 0x0000FF, 0x0000FF};  // 0xRRGGBB; 0: a blend
  for (size_t i = 0; i < names.size() && i < 7; ++i) {
    TBitmap32 frame;
    ASSERT_TRUE(frame.LoadFromImageFile((g.Dir() / "frames" / names[i]).string())) << names[i];
    EXPECT_EQ(frame.s_w, 40) << names[i];
    EXPECT_EQ(frame.s_h, 24) << names[i];
    if (want[i]) {
      EXPECT_EQ(frame.GetPixel(20, 12), 0xFF000000u | want[i]) << names[i];
    }
  }
  // Halfway through the blend: as much red as blue.
  const uint32_t p = mid.GetPixel(20, 12);
  EXPECT_NEAR(double((p >> 16) & 255), 127.5, 2);
  EXPECT_NEAR(double(p & 255), 127.5, 2);
  EXPECT_EQ((p >> 8) & 255, 0u);
}

}  // namespace
}  // namespace zr
