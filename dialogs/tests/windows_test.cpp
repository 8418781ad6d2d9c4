// Dialogs in windows of their own, on a virtual X display (on_screen.sh):
// the window each opens (size, caption, on top), its picture as the display
// shows it, the game's picture left as it was, and a splash shown
// while the game goes on stepping.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "dialogs/Dialog_Error.h"
#include "dialogs/Dialog_Loop.h"
#include "dialogs/Dialog_Message.h"
#include "dialogs/Dialog_Splash.h"
#include "dialogs/Game_Info.h"
#include "dialogs/Highscore.h"
#include "dialogs/tests/window_pixels.h"
#include "graphics/Graphics_Run.h"
#include "graphics/tests/test_util.h"
#include "platform/Registry.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "tools/Runner_Setup.h"
#include "world/Instance_Class.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

bool OnScreen() { return std::getenv("ZR_ON_SCREEN") != nullptr; }

// What a test saw of the dialog windows: every frame shown, with the
// window's caption, size, flags and a picture read from the window.
struct RSeenFrame {
  std::string caption;
  int w = 0, h = 0;
  uint32_t flags = 0;
  float opacity = 1;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  uint32_t At(int x, int y) const { return pixels.empty() ? 0xFFFFFFFFu : pixels[size_t(y * w + x)]; }
};
std::vector<RSeenFrame> g_seen;

// The window as the display shows it.
void SeeWindow(SDL_Window* w) {
  RSeenFrame f;
  f.caption = SDL_GetWindowTitle(w);
  SDL_GetWindowSize(w, &f.w, &f.h);
  f.flags = SDL_GetWindowFlags(w);
  SDL_GetWindowOpacity(w, &f.opacity);
  if (!testing::ReadWindowPixels(w, f.w, f.h, f.pixels)) f.pixels.clear();
  g_seen.push_back(std::move(f));
}

bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
  return true;
}

TBitmap32 Solid(int w, int h, uint32_t argb) {
  TBitmap32 bm(w, h);
  for (uint32_t& p : bm.s_data) p = argb;
  return bm;
}

int N() {
  static CInstance self(100001, -1, 0, 0);
  return int(testing::Real(&self, "global.n"));
}

class DialogWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnScreen()) return;
    InstallRunner({"test"});
    if (!GR_Device()) {
      ASSERT_TRUE(Init_Graphics());
    }
  }
  void SetUp() override {
    if (!OnScreen()) GTEST_SKIP() << "needs a display (on_screen.sh)";
    ASSERT_TRUE(platform::DialogWindowsAvailable());
    testing::ResetWorld(100000, "");
    testing::ResetGraphicsState();
    dialogs::ResetMessageLook();
    dialogs::ResetSplashSettings();
    dialogs::SetPlayerPresentForTests(1);
    dialogs::SetDialogWindowsForTests(1);
    dialogs::SetWindowFrameObserverForTests(&SeeWindow);
    platform::ClearAnswers();
    g_seen.clear();
    GR_D3D_Set_Region(kW, kH);
    GR_D3D_Set_Viewport(0, 0, kW, kH);
    GR_D3D_Set_View(0, 0, kW, kH, 0);
  }
  void TearDown() override {
    dialogs::CloseModeless("splash");
    dialogs::SetWindowFrameObserverForTests(nullptr);
    dialogs::SetDialogWindowsForTests(0);
    dialogs::SetPlayerPresentForTests(-1);
    ErrorHooks().show_window = nullptr;
    ClearError();
  }
  static void Queue(platform::InputKind kind, int code, int x = 0, int y = 0) {
    platform::InputMessage m;
    m.kind = kind;
    m.code = code;
    m.x = x;
    m.y = y;
    dialogs::QueueDialogInput(m);
  }
  // The game's picture: a known colour, read back before and after.
  static TBitmap32 GamePicture() {
    TBitmap32 bm;
    EXPECT_TRUE(GR_D3D_Capture(0, 0, kW, kH, bm));
    return bm;
  }
  static constexpr int kW = 200, kH = 150;
};

TEST_F(DialogWindows, AMessageOnScreen) {
  Draw_Clear(0x804020, 1);
  const TBitmap32 before = GamePicture();
  dialogs::RMessageLook& l = dialogs::MessageLook();
  l.background.Set(Solid(300, 90, 0xFF00C000u), false);
  l.caption_shown = true;
  l.caption = "A question";
  l.alpha = 128;
  Queue(platform::InputKind::MouseMove, 0, 1, 1);
  Queue(platform::InputKind::MouseMove, 0, 2, 2);
  Queue(platform::InputKind::KeyDown, 'N');  // nothing: no shortcut without Control
  Queue(platform::InputKind::Char, 'n');     // the shortcut of "&No"
  EXPECT_EQ(dialogs::ShowMessageButtons("show_question", "Go on?", "&Yes", "", "&No"), 3);

  ASSERT_GE(g_seen.size(), 2u);
  const RSeenFrame& f = g_seen.back();
  EXPECT_EQ(f.caption, "A question");
  EXPECT_EQ(f.w, 300);  // the background's width
  EXPECT_GT(f.h, 24 + 48);
  EXPECT_NEAR(f.opacity, 128 / 255.f, 0.01);
  ASSERT_FALSE(f.pixels.empty());
  // The themed background fills the window from its top left corner (no
  // caption bar drawn: the window has one of its own), opaque.
  EXPECT_TRUE(Near(f.At(4, 4), 0x00C000)) << std::hex << f.At(4, 4);
  EXPECT_TRUE(Near(f.At(f.w - 4, f.h / 2 - 10), 0x00C000)) << std::hex << f.At(f.w - 4, f.h / 2 - 10);
  // The left button's face, 16 above the bottom.
  EXPECT_FALSE(Near(f.At(24 + 40, f.h - 16 - 12), 0x00C000));

  // The window is gone, and the game's picture is as it was.
  const TBitmap32 after = GamePicture();
  EXPECT_EQ(after.s_data, before.s_data);
  for (uint32_t id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w) {
      EXPECT_NE(std::string(SDL_GetWindowTitle(w)), "A question");
    }
  }
}

TEST_F(DialogWindows, TheErrorWindowOnScreen) {
  ErrorHooks().show_window = &dialogs::ShowErrorWindow;
  Queue(platform::InputKind::MouseMove, 0, 0, 0);
  Queue(platform::InputKind::KeyDown, 'I');
  EXPECT_TRUE(dialogs::ShowErrorWindow("Something failed", false));
  ASSERT_FALSE(g_seen.empty());
  const RSeenFrame& f = g_seen.back();
  EXPECT_EQ(f.caption, "Error Messages");
  EXPECT_EQ(f.w, 499);
  EXPECT_EQ(f.h, 361);
  ASSERT_FALSE(f.pixels.empty());
  EXPECT_TRUE(Near(f.At(3, 3), 0xD8D8D8)) << std::hex << f.At(3, 3);                  // the face, from the top left
  EXPECT_TRUE(Near(f.At(f.w / 2, 200), 0xFFFFFF)) << std::hex << f.At(f.w / 2, 200);  // the memo
  dialogs::ClearErrorWindow();
}

// A splash in a window of its own without interrupt: the game steps on while
// it shows; closing its window ends it.
TEST_F(DialogWindows, ANonModalSplashOnScreen) {
  testing::AddObjectWithEvents("counter", std::make_unique<CObject>(), {{3, 0, "global.n += 1;"}});
  auto r = std::make_unique<CRoom>();
  r->r_width = kW;
  r->r_height = kH;
  r->r_code = "global.n = 0; instance_create(8, 8, counter);";
  RoomOrder().push_back(AddRoom("first", std::move(r)));
  GameStart();
  struct Case {
    bool top;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    g_seen.clear();
    dialogs::RSplashSettings& s = dialogs::SplashSettings();
    s.main = false;
    s.interrupt = false;
    s.top = c.top;
    s.caption = "Intro";
    s.w = 160;
    s.h = 120;
    s.adapt = false;
    s.close_button = false;
    s.color = 0x0000FF;                                       // red
    dialogs::SplashShowImage(Solid(40, 30, 0xFF0000FFu), 0);  // blue, fitted into the window
    ASSERT_NE(dialogs::ModelessSplash(), nullptr);
    const int n0 = N();
    for (int i = 0; i < 4; ++i) {
      LoopHooks().pump_messages();
      LoopHooks().do_step();
      LoopHooks().end_frame();
    }
    EXPECT_EQ(N(), n0 + 4);
    ASSERT_GE(g_seen.size(), 4u);
    const RSeenFrame& f = g_seen.back();
    EXPECT_EQ(f.caption, "Intro");
    EXPECT_EQ(f.w, 160);
    EXPECT_EQ(f.h, 120);
    EXPECT_EQ((f.flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0, c.top);
    ASSERT_FALSE(f.pixels.empty());
    EXPECT_TRUE(Near(f.At(80, 60), 0x0000FF)) << std::hex << f.At(80, 60);  // the image, scaled to fit
    // Closing the window ends the splash; the game goes on.
    uint32_t id = 0;
    for (uint32_t i = 1; i < 64 && !id; ++i) {
      SDL_Window* sw = SDL_GetWindowFromID(i);
      if (sw && std::string(SDL_GetWindowTitle(sw)) == "Intro") id = i;
    }
    ASSERT_NE(id, 0u);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = id;
    SDL_PushEvent(&e);
    LoopHooks().pump_messages();
    LoopHooks().do_step();
    LoopHooks().end_frame();
    EXPECT_EQ(dialogs::ModelessSplash(), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_EQ(N(), n0 + 5);
  }
  GameEnd();
  ClearRooms();
  RoomOrder().clear();
}

// The highscore table's window stays on top, centred on the screen, with its
// caption from the window manager; the name typed goes into the new place.
TEST_F(DialogWindows, TheHighscoreTableOnScreen) {
  const std::string registry = "/tmp/zr_dlgwin_scores_" + std::to_string(::getpid()) + ".sqlite3";
  platform::SetRegistryPath(registry);
  SetGameId(5151);
  dialogs::ResetHighscoreLook();
  dialogs::HighscoreClear();
  Queue(platform::InputKind::MouseMove, 0, 0, 0);
  Queue(platform::InputKind::Char, 'Z');
  Queue(platform::InputKind::KeyDown, 13);
  dialogs::HighscoreShow(700);
  ASSERT_FALSE(g_seen.empty());
  const RSeenFrame& f = g_seen.back();
  EXPECT_EQ(f.caption, "Top Ten Players");
  EXPECT_EQ(f.w, 360);
  EXPECT_EQ(f.h, 400);
  EXPECT_NE(f.flags & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
  ASSERT_FALSE(f.pixels.empty());
  EXPECT_TRUE(Near(f.At(2, 2), 0xFFFBF0)) << std::hex << f.At(2, 2);  // cream from the top left
  dialogs::RHighscoreEntry table[dialogs::kHighscorePlaces];
  dialogs::HighscoreRead(table);
  EXPECT_EQ(table[0].name, "Z");
  EXPECT_EQ(table[0].score, 700);
  platform::CloseRegistry();
  std::remove(registry.c_str());
}

// The information without freeze in a window of its own: the game steps on,
// Esc in its window closes it.
TEST_F(DialogWindows, TheInformationWithoutFreezeOnScreen) {
  GameInfo g;
  g.in_game_window = false;
  g.freeze = false;
  g.stay_on_top = true;
  g.caption = "Help";
  g.width = 300;
  g.height = 200;
  g.color = 0xE1FFFF;
  g.text = "{\\rtf1 info}";
  dialogs::SetGameInformation(g);
  dialogs::ShowInfo();
  ASSERT_TRUE(dialogs::InfoOverlayShown());
  for (int i = 0; i < 2; ++i) LoopHooks().end_frame();
  ASSERT_GE(g_seen.size(), 2u);
  const RSeenFrame& f = g_seen.back();
  EXPECT_EQ(f.caption, "Help");
  EXPECT_EQ(f.w, 300);
  EXPECT_EQ(f.h, 200);
  EXPECT_NE(f.flags & SDL_WINDOW_ALWAYS_ON_TOP, 0u);
  ASSERT_FALSE(f.pixels.empty());
  EXPECT_TRUE(Near(f.At(150, 190), 0xFFFFE1)) << std::hex << f.At(150, 190);
  uint32_t id = 0;
  for (uint32_t i = 1; i < 64 && !id; ++i) {
    SDL_Window* w = SDL_GetWindowFromID(i);
    if (w && std::string(SDL_GetWindowTitle(w)) == "Help") id = i;
  }
  ASSERT_NE(id, 0u);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_ESCAPE;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  SDL_PushEvent(&e);
  LoopHooks().pump_messages();
  LoopHooks().end_frame();
  EXPECT_FALSE(dialogs::InfoOverlayShown());
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

}  // namespace
}  // namespace zr
