// Dialogs in whole games packed and run headless by the runner: the frames
// they show (through --capture, drawn by the OpenGL device under Mesa), the
// highscore table kept across two runs, and a malformed answers file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/BM32_Bitmap.h"
#include "graphics/tests/game_project.h"

namespace zr {
namespace {

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

class Game : public testing::GameProject {
 public:
  explicit Game(const std::string& name) : GameProject("dialogs_" + name, 91) {
    std::filesystem::create_directories(Dir() / "frames");
    ::setenv("XDG_DATA_HOME", (Dir() / "xdg").c_str(), 1);
  }
  TBitmap32 Frame(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", n);
    TBitmap32 bm;
    EXPECT_TRUE(bm.LoadFromImageFile((Dir() / "frames" / name).string())) << "no frame " << n;
    return bm;
  }
  int Frames() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(Dir() / "frames")) n += e.is_regular_file();
    return n;
  }
  // Runs the packed game with these options; its status, and what it wrote.
  int Shell(const std::string& options, std::string& log) {
    const std::string d = Dir().string();
    const std::string cmd =
        "cd '" + d + "' && ZANDREL_OPTIONS='--headless --unthrottled " + options + "' ./game >log 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in((Dir() / "log").string());
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
};

TEST(GameDialogs, AThemedMessageIsDrawnOverTheGame) {
  Game g("message");
  g.Room()["width"] = 400;
  g.Room()["height"] = 300;
  g.Room()["color"] = 0x000000;
  const int back = g.AddBackground("panel", TBitmap32(200, 60, 0xFF00FF00u));  // green
  // The button: red, mouse over blue, pressed white; 40 x 20.
  const int button = g.AddSprite(
      "button", {TBitmap32(40, 20, 0xFFFF0000u), TBitmap32(40, 20, 0xFF0000FFu), TBitmap32(40, 20, 0xFFFFFFFFu)}, 0, 0);
  g.SetCapture("screen_save(\"out.png\"); message_background(" + std::to_string(back) + "); message_button(" +
               std::to_string(button) + "); show_message(\"hi\"); game_end();");
  g.PutFile("answers.txt", "ok\n");
  g.Run("out.png", "--steps 3 --capture frames --answers answers.txt");
  const TBitmap32 f = g.Frame(g.Frames());
  ASSERT_EQ(f.s_w, 400);
  // The window is centred: find its rows along a column right of the text.
  int top = -1, bottom = -1;
  for (int y = 0; y < 300; ++y)
    if (Rgb(f.GetPixel(290, y)) == 0x00FF00) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0) << "no message window";
  EXPECT_EQ(top, (300 - (bottom - top + 1)) / 2) << "not centred: rows " << top << " to " << bottom;
  EXPECT_EQ(Rgb(f.GetPixel(99, 150)), 0x000000u);  // left of the 200 wide window
  EXPECT_EQ(Rgb(f.GetPixel(100, 150)), 0x00FF00u);
  EXPECT_EQ(Rgb(f.GetPixel(299, 150)), 0x00FF00u);
  EXPECT_EQ(Rgb(f.GetPixel(300, 150)), 0x000000u);
  // The one button, in the middle, 16 pixels above the bottom, in its first image.
  const int btop = bottom - 16 - 19;
  EXPECT_EQ(Rgb(f.GetPixel(180, btop + 1)), 0xFF0000u);
  EXPECT_EQ(Rgb(f.GetPixel(219, bottom - 16)), 0xFF0000u);
  EXPECT_EQ(Rgb(f.GetPixel(179, btop + 1)), 0x00FF00u);
  EXPECT_EQ(Rgb(f.GetPixel(220, btop + 1)), 0x00FF00u);
  EXPECT_EQ(Rgb(f.GetPixel(200, bottom - 15)), 0x00FF00u);
}

TEST(GameDialogs, ASplashImageFillsTheGameWindow) {
  Game g("splash");
  TBitmap32 pic(2, 2);
  pic.SetPixel(0, 0, 0xFFFF0000u);
  pic.SetPixel(1, 0, 0xFF00FF00u);
  pic.SetPixel(0, 1, 0xFF0000FFu);
  pic.SetPixel(1, 1, 0xFFFFFFFFu);
  g.PutImage("pic.png", pic);
  g.SetCapture(
      "screen_save(\"out.png\"); splash_set_close_button(false); splash_show_image(\"pic.png\", 0); "
      "splash_show_image(\"missing.png\", 0); game_end();");
  std::string log;
  g.Run("out.png", "--steps 3 --capture frames", &log);
  EXPECT_NE(log.find("Image file not found."), std::string::npos) << log;
  const TBitmap32 f = g.Frame(g.Frames());
  ASSERT_EQ(f.s_w, 64);
  // Scaled up to fit the 64 x 64 room: 32 x 32 for each pixel.
  EXPECT_EQ(Rgb(f.GetPixel(2, 2)), 0xFF0000u);
  EXPECT_EQ(Rgb(f.GetPixel(61, 2)), 0x00FF00u);
  EXPECT_EQ(Rgb(f.GetPixel(2, 61)), 0x0000FFu);
  EXPECT_EQ(Rgb(f.GetPixel(61, 61)), 0xFFFFFFu);
}

TEST(GameDialogs, TheHighscoreTableIsKeptBetweenRuns) {
  Game g("scores");
  g.SetCapture(
      "screen_save(\"out.png\"); if (highscore_value(1) == 0) { highscore_clear(); "
      "highscore_add(\"first\", 10); highscore_add(\"second\", 30); } else { score = 20; "
      "highscore_add_current(); } s = \"\"; for (i = 1; i <= 10; i += 1) "
      "s += highscore_name(i) + \"=\" + string(highscore_value(i)) + \";\"; show_message(s); game_end();");
  std::string log;
  g.Run("out.png", "--steps 3", &log);
  EXPECT_NE(log.find("\"second=30;first=10;<nobody>=0;<nobody>=0;"), std::string::npos) << log;
  // The second run: its name from the answers, the message answered too.
  g.PutFile("answers.txt", "text Zoe\nok\n");
  ASSERT_EQ(g.Shell("--steps 3 --answers answers.txt", log), 0) << log;
  EXPECT_EQ(log, "") << "the answers were not taken";
  // The third: an equal score goes below the one stored; the message is not answered.
  g.PutFile("answers.txt", "text Ann\n");
  ASSERT_EQ(g.Shell("--steps 3 --answers answers.txt", log), 0) << log;
  EXPECT_NE(log.find("zandrel: show_message \"second=30;Zoe=20;Ann=20;first=10;<nobody>=0;"), std::string::npos) << log;
  EXPECT_NE(log.find("(no answer left)"), std::string::npos) << log;
}

TEST(GameDialogs, AMalformedAnswersFileStopsTheRunBeforeTheGame) {
  Game g("badanswers");
  g.Run();  // packs the game
  g.PutFile("bad.txt", "# fine\nyes\nmaybe\n");
  std::string log;
  EXPECT_EQ(g.Shell("--answers bad.txt", log), 2);
  EXPECT_EQ(log,
            "zandrel: ZANDREL_OPTIONS: bad.txt:3: expected ok, yes, no, cancel, a number, 'button N', "
            "'menu N' or 'text TEXT', not 'maybe'\n");
  const std::string cmd =
      "cd '" + g.Dir().string() + "' && '" + ZANDREL_EXE + "' --headless --answers bad.txt game >log 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
  std::ifstream in((g.Dir() / "log").string());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "zandrel: bad.txt:3: expected ok, yes, no, cancel, a number, 'button N', 'menu N' or "
            "'text TEXT', not 'maybe'\n");
  EXPECT_EQ(g.Shell("--answers nothing-here.txt", log), 2);
  EXPECT_EQ(log, "zandrel: ZANDREL_OPTIONS: cannot read the answers file 'nothing-here.txt'\n");
}

TEST(GameDialogs, DebugModeSaysWhetherTheGameWasMadeInDebugMode) {
  for (const bool debug : {false, true}) {
    Game g(debug ? "debug_on" : "debug_off");
    g.Root()["debug"] = debug;
    g.SetCapture(
        "var f; f = file_text_open_write(\"mode.txt\"); file_text_write_string(f, string(debug_mode)); "
        "file_text_close(f); screen_save(\"out.png\"); game_end();");
    std::string log;
    g.Run("out.png", "--steps 3", &log);
    std::ifstream in((g.Dir() / "mode.txt").string());
    std::string mode;
    std::getline(in, mode);
    EXPECT_EQ(mode, debug ? "1" : "0") << log;
  }
}

}  // namespace
}  // namespace zr
