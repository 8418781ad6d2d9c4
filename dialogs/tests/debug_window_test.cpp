// The debug window: value texts, the commands on a running game (pause,
// step, run, restart, stop), watches, code run from it, the information
// texts; and the window itself on a display (run under a virtual X display
// by on_screen.sh).
#include "dialogs/Debug_Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "graphics/Graphics_Run.h"
#include "graphics/tests/test_util.h"
#include "platform/MessageBox.h"
#include "runner/GameSettings.h"
#include "tools/Runner_Setup.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

bool OnScreen() { return std::getenv("ZR_ON_SCREEN") != nullptr; }

bool KeepReport(std::string_view, bool fatal) { return !fatal; }

TEST(DebugValues, TextsOfValues) {
  struct Case {
    RValue v;
    const char* text;
  };
  const Case cases[] = {
      {RValue::Real(3.0), "3"},
      {RValue::Real(-2.0), "-2"},
      {RValue::Real(0.5), "0.50"},
      {RValue::Real(-1.25), "-1.25"},
      {RValue::Real(0.125), "0.1250"},
      {RValue::Real(1e-6), "0.000001"},
      {RValue::Real(1.0 / 3.0), "0.3333333333"},
      {RValue::Real(2.0 + 1e-13), "2"},
      {RValue::Real(-1e-14), "0"},
      {RValue::String("text 1.5"), "text 1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugValueText(c.v), c.text) << c.v.val;
  EXPECT_EQ(DebugVariableLine("x", RValue::Real(5)), "x:                  5\r\n");
  EXPECT_EQ(DebugVariableLine("a_name_longer_than_twenty", RValue::String(std::string("a\0b", 3))),
            "a_name_longer_than_twenty:ab\r\n");
}

class DebugGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnScreen()) testing::UseVirtualDisplay();
    InstallRunner({"test"});
    InstallDebugMode(false);
    if (!GR_Device()) {
      ASSERT_TRUE(Init_Graphics());
    }
  }
  void SetUp() override {
    ErrorHooks().show_window = &KeepReport;
    ClearError();
    testing::ResetWorld(100000, "");
    ResetDebugState();
    // An object that counts the steps, in a room that makes one of it.
    testing::AddObjectWithEvents("counter", std::make_unique<CObject>(), {{3, 0, "global.n += 1;"}});
    auto r = std::make_unique<CRoom>();
    r->r_width = 64;
    r->r_height = 48;
    r->r_speed = 30;
    r->r_code = "global.n = 0; instance_create(8, 8, counter);";
    RoomOrder().push_back(AddRoom("first", std::move(r)));
    GameRunning = true;
    GamePaused = false;
    GameStart();
  }
  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    ClearRooms();
    RoomOrder().clear();
    ResetLoopState();
    ErrorHooks().show_window = nullptr;
    ClearError();
  }
  static std::string Watch(size_t i) { return DebugWatches().at(i).value; }
};

TEST_F(DebugGame, PauseStepRunAndWatches) {
  if (OnScreen()) GTEST_SKIP() << "run without a display";
  DebugAddWatch("global.n");
  DebugAddWatch("global.n * 0.5");
  DebugAddWatch("1 +");
  DebugAddWatch("");  // nothing added
  ASSERT_EQ(DebugWatches().size(), 3u);
  EXPECT_EQ(Watch(0), "0");
  EXPECT_EQ(Watch(2), "COMPILE ERROR");

  EXPECT_TRUE(DebugCanPause());
  EXPECT_FALSE(DebugCanStep());
  DebugStep();  // not paused: nothing
  EXPECT_EQ(Watch(0), "0");
  DebugPause();
  EXPECT_TRUE(GamePaused);
  EXPECT_TRUE(DebugCanRun() && DebugCanStep() && !DebugCanPause());
  for (int i = 0; i < 3; ++i) DebugStep();
  EXPECT_EQ(Watch(0), "3");
  EXPECT_EQ(Watch(1), "1.50");
  EXPECT_EQ(Watch(2), "COMPILE ERROR");  // every step until changed
  DebugChangeWatch(2, "global.n + 1");
  EXPECT_EQ(Watch(2), "4");
  DebugChangeWatch(7, "room_speed");  // the empty last row: a new watch
  ASSERT_EQ(DebugWatches().size(), 4u);
  EXPECT_EQ(Watch(3), "30");
  DebugDeleteWatch(1);
  ASSERT_EQ(DebugWatches().size(), 3u);
  EXPECT_EQ(DebugWatches()[1].expression, "global.n + 1");

  DebugRun();
  EXPECT_FALSE(GamePaused);
  EXPECT_TRUE(DebugCanPause());

  // Watches survive a save and a load.
  const std::string file = (std::filesystem::temp_directory_path() / "zr_watches.txt").string();
  ASSERT_TRUE(DebugSaveWatches(file));
  DebugClearWatches();
  EXPECT_TRUE(DebugWatches().empty());
  ASSERT_TRUE(DebugLoadWatches(file));
  ASSERT_EQ(DebugWatches().size(), 3u);
  EXPECT_EQ(DebugWatches()[2].expression, "room_speed");
  std::filesystem::remove(file);
  EXPECT_FALSE(DebugLoadWatches(file));
}

TEST_F(DebugGame, CodeSpeedAndInformationTexts) {
  if (OnScreen()) GTEST_SKIP() << "run without a display";
  DebugAddWatch("global.n");
  EXPECT_TRUE(DebugExecuteCode("global.n = 41; global.name = \"box\"; show_debug_message(\"hello\");"));
  EXPECT_EQ(Watch(0), "41");
  EXPECT_FALSE(DebugExecuteCode("global.n = "));
  EXPECT_EQ(Watch(0), "41");
  EXPECT_EQ(DebugMessagesText(), "hello\r\n");

  EXPECT_TRUE(DebugSetSpeed(" 45 "));
  EXPECT_EQ(CurrentRoom()->r.r_speed, 45);
  EXPECT_FALSE(DebugSetSpeed("fast"));
  EXPECT_FALSE(DebugSetSpeed("4.5"));
  EXPECT_EQ(CurrentRoom()->r.r_speed, 45);

  const std::string globals = DebugGlobalsText();
  EXPECT_NE(globals.find("room_speed:         45\r\n"), std::string::npos) << globals;
  EXPECT_NE(globals.find("n:                  41\r\n"), std::string::npos) << globals;
  EXPECT_NE(globals.find("name:               box\r\n"), std::string::npos) << globals;
  EXPECT_NE(globals.find(std::string(32, '_') + "\r\n"), std::string::npos);

  const std::string all = DebugInstancesText();
  EXPECT_EQ(all.rfind("   Id     Object Name    Sprite Name\r\n" + std::string(36, '_') + "\r\n", 0), 0u);
  EXPECT_NE(all.find("100001        counter"), std::string::npos) << all;

  const std::string by_name = DebugLocalsText("counter");
  EXPECT_EQ(by_name.rfind("x:                  8\r\n", 0), 0u) << by_name;
  EXPECT_NE(by_name.find("id:                 100001\r\n"), std::string::npos) << by_name;
  EXPECT_EQ(DebugLocalsText("100001"), by_name);
  EXPECT_EQ(DebugLocalsText("100002"), "NO SUCH INSTANCE EXISTS");
  EXPECT_EQ(DebugLocalsText("count"), "NO SUCH INSTANCE EXISTS");

  DebugRefresh();
  EXPECT_EQ(DebugStatusTexts().instances, "1 inst");
  EXPECT_EQ(DebugStatusTexts().fps, "0 fps");
}

TEST_F(DebugGame, RestartAndStopWhilePaused) {
  if (OnScreen()) GTEST_SKIP() << "run without a display";
  DebugAddWatch("global.n");
  DebugPause();
  DebugStep();
  DebugStep();
  EXPECT_EQ(Watch(0), "2");
  DebugRestart();  // at once, and running again
  EXPECT_FALSE(GamePaused);
  DebugRefresh();
  EXPECT_EQ(Watch(0), "0");
  DebugPause();
  DebugStop();
  EXPECT_FALSE(GameRunning);
  EXPECT_FALSE(DebugCanRun() || DebugCanStep() || DebugCanPause() || DebugCanRestart());
}

TEST(DebugMessages, KeepTheNewestWithinABound) {
  ResetDebugState();
  const std::string line(1000, 'm');
  for (int i = 0; i < 3000; ++i) DebugAddMessage(line);
  DebugAddMessage("last");
  const std::string& text = DebugMessagesText();
  EXPECT_LE(text.size(), size_t(1) << 20);
  EXPECT_EQ(text.substr(text.size() - 6), "last\r\n");
  EXPECT_EQ(text.substr(0, 1000), line);  // whole lines only
  ResetDebugState();
}

TEST(DebugHeadless, NeverOpensTheWindow) {
  const bool was = platform::Headless();
  platform::SetHeadless(true);
  EXPECT_FALSE(OpenDebugWindow());
  EXPECT_FALSE(DebugWindowOpen());
  platform::SetHeadless(was);
}

// On a display: the window opens beside the game, draws, pauses and steps
// the game, evaluates a watch, and closing it while paused stops the game.
TEST_F(DebugGame, OnScreen) {
  if (!OnScreen()) GTEST_SKIP() << "needs a display (on_screen.sh)";
  ASSERT_TRUE(OpenDebugWindow()) << SDL_GetError();
  ASSERT_TRUE(DebugWindowOpen());
  SDL_Window* dbg = nullptr;
  for (uint32_t id = 1; id < 16 && !dbg; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && std::string(SDL_GetWindowTitle(w)) == "Debug Information") dbg = w;
  }
  ASSERT_NE(dbg, nullptr);
  DebugAddWatch("global.n * 2");
  for (int i = 0; i < 3; ++i) {
    LoopHooks().pump_messages();
    DrawDebugWindow();
  }
  // Ctrl+Alt+P in the debug window pauses the game.
  SDL_SetModState(SDL_Keymod(KMOD_LCTRL | KMOD_LALT));
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(dbg);
  key.key.keysym.scancode = SDL_SCANCODE_P;
  key.key.keysym.sym = SDLK_p;
  key.key.keysym.mod = KMOD_LCTRL | KMOD_LALT;
  SDL_PushEvent(&key);
  GR_Pump_Messages();  // the event reaches the window
  DrawDebugWindow();   // a frame sees the keys, the command runs after it
  SDL_SetModState(KMOD_NONE);
  EXPECT_TRUE(GamePaused);
  DebugStep();
  DebugStep();
  EXPECT_EQ(Watch(0), "4");
  // The game window still draws between the debug window's frames.
  LoopHooks().end_frame();

  // Events of the debug window are its own; closing it while paused stops the game.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(dbg);
  SDL_PushEvent(&e);
  LoopHooks().pump_messages();
  EXPECT_FALSE(DebugWindowOpen());
  EXPECT_FALSE(GameRunning);
}

}  // namespace
}  // namespace zr
