// The game information and the splash screens, headless through the OpenGL
// device: placement, the information's text and a video's frames drawn over
// the game, the splash settings set by the builtins, files that are missing,
// and how the player ends a splash.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "code/Code_Error.h"
#include "dialogs/Game_Info.h"
#include "dialogs/Splash.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/tests/test_util.h"
#include "platform/tests/video_maker.h"
#include "runner/GameSettings.h"
#include "tools/Runner_Setup.h"
#include "world/Event_Main.h"
#include "world/Input_State.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

using dialogs::CMediaSplash;
namespace fs = std::filesystem;

constexpr int kW = 160, kH = 120;

std::vector<std::string> g_reports;
bool KeepReport(std::string_view text, bool fatal) {
  g_reports.push_back(std::string(text));
  return !fatal;
}

// Every presented frame, captured whole.
std::vector<TBitmap32> g_frames;
void SeeFrame() {
  TBitmap32 bm;
  if (GR_D3D_Capture(0, 0, kW, kH, bm)) g_frames.push_back(std::move(bm));
}

uint32_t Rgb(const TBitmap32& bm, int x, int y) { return bm.s_data[size_t(y * bm.s_w + x)] & 0xFFFFFFu; }
bool Near(uint32_t a, uint32_t b, int tolerance = 28) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance) return false;
  return true;
}

class Splashes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::UseVirtualDisplay();
    InstallRunner({"test"});
    if (!GR_Device()) {
      ASSERT_TRUE(Init_Graphics());
    }
  }
  void SetUp() override {
    testing::ResetWorld(100000, "");
    testing::ResetGraphicsState();
    dialogs::ResetSplashSettings();
    dialogs::SetPlayerPresentForTests(0);
    ErrorHooks().show_window = &KeepReport;
    CurrentSettings().opt_displayerrors = true;
    CurrentSettings().opt_writeerrors = false;
    CurrentSettings().opt_aborterrors = false;
    g_reports.clear();
    g_frames.clear();
    GR_D3D_Set_Region(kW, kH);
    GR_D3D_Set_Viewport(0, 0, kW, kH);
    GR_D3D_Set_View(0, 0, kW, kH, 0);
    Draw_Clear(0x808080, 1);
    dir_ = fs::temp_directory_path() / ("zr_splash_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    GR_D3D_Set_Frame_Observer(nullptr);
    dialogs::SetPlayerPresentForTests(-1);
    ErrorHooks().show_window = nullptr;
    ClearError();
    fs::remove_all(dir_);
  }
  std::string Video(const char* name, bool sound = false) {
    const std::string file = (dir_ / name).string();
    testing::TestVideo v;
    v.colors = {0xFF0000, 0x00FF00, 0x0000FF};
    v.sound = sound;
    EXPECT_TRUE(testing::MakeTestVideo(file, v));
    return file;
  }
  // Lays the dialog out over the whole area, draws it, and reads it back.
  static TBitmap32 Drawn(dialogs::CDialog& d) {
    Draw_Clear(0x808080, 1);
    d.Layout(kW, kH);
    d.Draw();
    TBitmap32 bm;
    EXPECT_TRUE(GR_D3D_Capture(0, 0, kW, kH, bm));
    return bm;
  }
  fs::path dir_;
};

TEST(InfoPlacement, CutToTheAreaAndCentred) {
  struct Case {
    int left, top, width, height;
    bool in_window;
    dialogs::RInfoPlacement want;
  };
  const Case cases[] = {
      {-1, -1, 600, 400, true, {0, 0, 640, 480, false}},
      {-1, -1, 600, 400, false, {20, 40, 600, 400, true}},
      {-1, 10, 900, 400, false, {0, 10, 640, 400, true}},  // wider than the area: cut, at 0
      {30, 20, 100, 100, false, {30, 20, 100, 100, true}},
      {600, 450, 100, 100, false, {540, 380, 100, 100, true}},  // kept inside
  };
  for (const Case& c : cases) {
    GameInfo g;
    g.left = c.left;
    g.top = c.top;
    g.width = c.width;
    g.height = c.height;
    g.in_game_window = c.in_window;
    const dialogs::RInfoPlacement p = dialogs::InfoPlacement(g, 640, 480);
    EXPECT_EQ(p.x, c.want.x) << c.left;
    EXPECT_EQ(p.y, c.want.y) << c.left;
    EXPECT_EQ(p.w, c.want.w) << c.left;
    EXPECT_EQ(p.h, c.want.h) << c.left;
    EXPECT_EQ(p.caption, c.want.caption) << c.left;
  }
}

TEST_F(Splashes, TheInformationTextDrawsOverTheGame) {
  GameInfo g;
  g.in_game_window = true;
  g.color = 0xE1FFFF;  // light yellow
  g.text = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\b\\fs48 INFO}";
  dialogs::SetGameInformation(g);
  GR_D3D_Set_Frame_Observer(&SeeFrame);
  StepHooks().show_info();  // F1: without a player one frame is shown
  ASSERT_EQ(g_frames.size(), 1u);
  const TBitmap32& bm = g_frames[0];
  // The background is the information's colour, the text red, in the top left.
  EXPECT_EQ(Rgb(bm, kW - 2, kH - 2), 0xFFFFE1u);
  int red = 0, red_outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = Rgb(bm, x, y);
      const bool is_red = (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) < 100;
      const bool in_text = x < 4 + 110 && y < 4 + 40;
      (in_text ? red : red_outside) += is_red;
    }
  EXPECT_GT(red, 60);
  EXPECT_EQ(red_outside, 0);

  // A window of its own: a caption bar on top, the text below it.
  g.in_game_window = false;
  g.width = 120;
  g.height = 80;
  dialogs::SetGameInformation(g);
  g_frames.clear();
  dialogs::ShowInfo();
  ASSERT_EQ(g_frames.size(), 1u);
  EXPECT_EQ(Rgb(g_frames[0], 1, 1), 0x808080u);               // the game around it
  EXPECT_EQ(Rgb(g_frames[0], 20 + 2, 20 + 2), 0x2A4A7Au);     // the caption bar
  EXPECT_EQ(Rgb(g_frames[0], 20 + 100, 20 + 76), 0xFFFFE1u);  // the text's background
}

TEST_F(Splashes, WithoutFreezeTheGameGoesOnUnderTheInformation) {
  GameInfo g;
  g.in_game_window = false;
  g.freeze = false;
  g.color = 0xE1FFFF;
  g.width = 120;
  g.height = 80;
  g.text = "{\\rtf1 info}";
  dialogs::SetGameInformation(g);
  GR_D3D_Set_Frame_Observer(&SeeFrame);
  dialogs::ShowInfo();
  EXPECT_TRUE(g_frames.empty());  // no frame of its own: the call returns at once
  ASSERT_TRUE(dialogs::InfoOverlayShown());
  // Every frame the game presents shows it on top.
  for (uint32_t colour : {0x0000FFu, 0x00FF00u}) {
    Draw_Clear(colour, 1);
    LoopHooks().end_frame();
  }
  ASSERT_EQ(g_frames.size(), 2u);
  EXPECT_EQ(Rgb(g_frames[0], 1, 1), 0xFF0000u);  // the game's picture around it
  EXPECT_EQ(Rgb(g_frames[1], 1, 1), 0x00FF00u);
  for (const TBitmap32& f : g_frames) {
    EXPECT_EQ(Rgb(f, 22, 22), 0x2A4A7Au);
    EXPECT_EQ(Rgb(f, 120, 96), 0xFFFFE1u);
  }
  // Esc closes it, and the game does not see that Esc.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  SDL_PushEvent(&e);
  LoopHooks().pump_messages();
  EXPECT_FALSE(dialogs::InfoOverlayShown());
  EXPECT_FALSE(InputState().key_down[27]);
  g_frames.clear();
  Draw_Clear(0x0000FF, 1);
  LoopHooks().end_frame();
  ASSERT_EQ(g_frames.size(), 1u);
  EXPECT_EQ(Rgb(g_frames[0], 22, 22), 0xFF0000u);
}

TEST_F(Splashes, LoadInfoReplacesTheTextOnlyFromAFile) {
  GameInfo g;
  g.text = "old";
  dialogs::SetGameInformation(g);
  EXPECT_FALSE(dialogs::LoadInfo((dir_ / "missing.rtf").string()));
  EXPECT_FALSE(dialogs::LoadInfo(dir_.string()));  // a folder
  EXPECT_EQ(dialogs::GameInformation().text, "old");
  const std::string file = (dir_ / "info.rtf").string();
  std::ofstream(file) << "{\\rtf1 new text}";
  EXPECT_TRUE(dialogs::LoadInfo(file));
  EXPECT_EQ(dialogs::GameInformation().text, "{\\rtf1 new text}");
  ASSERT_EQ(dialogs::InfoPanel().View().Text().paragraphs.size(), 1u);
  EXPECT_EQ(dialogs::InfoPanel().View().Text().paragraphs[0].runs[0].text, "new text");
}

TEST_F(Splashes, AVideoFrameShowsInTheGameWindowInItsTime) {
  const std::string file = Video("colours.avi");
  CMediaSplash d(CMediaSplash::Kind::Video);
  ASSERT_TRUE(d.OpenVideo(file, false));
  TBitmap32 bm = Drawn(d);
  // 64 x 48 fitted into 160 x 120: scaled by 2.5, centred.
  EXPECT_EQ(d.VideoW(), 160);
  EXPECT_EQ(d.VideoH(), 120);
  EXPECT_TRUE(Near(Rgb(bm, 80, 60), 0xFF0000)) << std::hex << Rgb(bm, 80, 60);
  d.Tick(650);  // the second colour runs from 0.5 s to 1 s
  bm = Drawn(d);
  EXPECT_TRUE(Near(Rgb(bm, 80, 60), 0x00FF00)) << std::hex << Rgb(bm, 80, 60);
  EXPECT_FALSE(d.Done());
  d.Tick(1450);
  bm = Drawn(d);
  EXPECT_TRUE(Near(Rgb(bm, 80, 60), 0x0000FF)) << std::hex << Rgb(bm, 80, 60);
  d.Tick(3000);  // past its end: the splash ends
  EXPECT_TRUE(d.Done());

  // At a scale of its own, centred on the background colour.
  dialogs::SplashSettings().scale = 1;
  dialogs::SplashSettings().color = 0x00FFFF;  // yellow
  dialogs::SplashSettings().close_button = false;
  CMediaSplash s(CMediaSplash::Kind::Video);
  ASSERT_TRUE(s.OpenVideo(file, true));
  bm = Drawn(s);
  EXPECT_EQ(s.VideoX(), 48);
  EXPECT_EQ(s.VideoY(), 36);
  EXPECT_TRUE(Near(Rgb(bm, 80, 60), 0xFF0000));
  EXPECT_EQ(Rgb(bm, 10, 10), 0xFFFF00u);
  EXPECT_EQ(Rgb(bm, 47, 60), 0xFFFF00u);
  // Looping, it starts again instead of ending.
  s.Tick(3000);
  EXPECT_FALSE(s.Done());
  s.Tick(3100);
  bm = Drawn(s);
  EXPECT_TRUE(Near(Rgb(bm, 80, 60), 0xFF0000));
  EXPECT_GE(s.FramesShown(), 16);
}

TEST_F(Splashes, ThePlayerEndsASplash) {
  const std::string file = Video("loop.avi", true);
  dialogs::SetPlayerPresentForTests(1);
  // A looping video ends by Esc.
  dialogs::QueueDialogInput({platform::InputKind::KeyDown, 27});
  EXPECT_TRUE(dialogs::SplashShowVideo(file, true));
  EXPECT_TRUE(g_reports.empty());
  // A click ends it unless stop mouse is off; then only the close box does.
  CMediaSplash d(CMediaSplash::Kind::Video);
  ASSERT_TRUE(d.OpenVideo(file, true));
  d.Layout(kW, kH);
  dialogs::RDialogInput click;
  click.kind = platform::InputKind::ButtonDown;
  click.code = 1;
  click.x = 20;
  click.y = 20;
  dialogs::SplashSettings().stop_mouse = false;
  dialogs::SplashSettings().stop_key = false;
  CMediaSplash kept(CMediaSplash::Kind::Video);
  ASSERT_TRUE(kept.OpenVideo(file, true));
  kept.Layout(kW, kH);
  kept.Handle(click);
  dialogs::RDialogInput esc;
  esc.kind = platform::InputKind::KeyDown;
  esc.code = 27;
  kept.Handle(esc);
  EXPECT_FALSE(kept.Done());
  click.x = kW - 10;
  click.y = 10;
  kept.Handle(click);  // the close box
  EXPECT_TRUE(kept.Done());
  click.x = 20;
  click.y = 20;
  d.Handle(click);
  EXPECT_TRUE(d.Done());
}

TEST_F(Splashes, SettingsFromTheBuiltinsAndMissingFiles) {
  TemporaryInstance tmp;
  testing::Exec(tmp.get(),
                "splash_set_position(100, 50); splash_set_border(0.5); splash_set_size(300, 200);"
                "splash_set_caption(\"Intro\"); splash_set_scale(1.5); splash_set_stop_key(1.5);"
                "splash_set_adapt(0); splash_set_color(255);");
  const dialogs::RSplashSettings& s = dialogs::SplashSettings();
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 50);
  EXPECT_FALSE(s.border);  // 0.5 rounds to 0
  EXPECT_EQ(s.w, 300);
  EXPECT_EQ(s.caption, "Intro");
  EXPECT_EQ(s.scale, 1.5);
  EXPECT_TRUE(s.stop_key);  // 1.5 rounds to 2
  EXPECT_FALSE(s.adapt);
  EXPECT_EQ(s.color, 255);
  testing::Exec(tmp.get(), "action_splash_settings(\"Cap\", 1, 0, 1, 0);");
  EXPECT_EQ(s.caption, "Cap");
  EXPECT_FALSE(s.main);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_TRUE(s.close_button);
  EXPECT_FALSE(s.stop_key);
  EXPECT_TRUE(s.stop_mouse);

  // Placement of a splash of its own: at its position, cut to the area.
  dialogs::RSplashPlacement p = dialogs::SplashPlacement(s, 640, 480);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.w, 300);

  const std::string long_name(127, 'v');
  testing::Exec(tmp.get(), "show_video(\"missing.avi\", -1, 0);");
  EXPECT_TRUE(s.fullscreen);  // -1 counts as true, and stays
  EXPECT_FALSE(s.main);
  testing::Exec(tmp.get(), "splash_show_video(\"" + long_name + "\", 0);");
  testing::Exec(tmp.get(), "action_splash_text(\"missing.rtf\"); show_image(\"missing.png\", 0, 0);");
  ASSERT_EQ(g_reports.size(), 4u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_NE(g_reports[i].find("Video file not found (or name too long)."), std::string::npos);
  EXPECT_NE(g_reports[2].find("Text file not found."), std::string::npos);
  EXPECT_NE(g_reports[3].find("Image file not found."), std::string::npos);

  // A text splash shows its rich text on the chosen colour.
  const std::string text = (dir_ / "intro.rtf").string();
  std::ofstream(text) << "{\\rtf1 hello}";
  dialogs::ResetSplashSettings();
  GR_D3D_Set_Frame_Observer(&SeeFrame);
  testing::Exec(tmp.get(), "show_text(\"" + text + "\", 0, 16711680, 0);");
  ASSERT_EQ(g_frames.size(), 1u);
  EXPECT_EQ(Rgb(g_frames[0], 100, 100), 0x0000FFu);
  EXPECT_EQ(g_reports.size(), 4u);
}

}  // namespace
}  // namespace zr
