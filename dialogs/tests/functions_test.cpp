// The dialog functions as a game calls them, answered by an answers file
// and, without one, by their defaults.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/Dialog_Loop.h"
#include "dialogs/Dialog_Message.h"
#include "dialogs/Dialog_Splash.h"
#include "dialogs/Dialog_Standard.h"
#include "dialogs/Function_Dialogs.h"
#include "dialogs/Highscore.h"
#include "graphics/Font_Class.h"
#include "platform/Answers.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "runner/GameSettings.h"
#include "runner/TempFolder.h"
#include "world/Instance_Class.h"
#include "world/Variable_BuiltIn.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

// Code runs for one instance of no object.
CInstance* Self() {
  static CInstance self(100001, -1, 0, 0);
  return &self;
}
RValue Eval(CInstance*, const std::string& program) { return testing::Eval(Self(), program); }

class DialogFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::InstallWorldOnce();
    InstallDialogFunctions(&testing::BindForTests);
  }
  void SetUp() override {
    testing::CaptureErrorReports();
    dialogs::SetPlayerPresentForTests(0);
    dialogs::ResetMessageLook();
    dialogs::ResetHighscoreLook();
    platform::ClearAnswers();
    dir_ = std::filesystem::temp_directory_path() / ("zr_dialogs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    platform::SetRegistryPath((dir_ / "registry.sqlite3").string());
    SetGameId(4242);
  }
  void TearDown() override {
    platform::CloseRegistry();
    platform::ClearAnswers();
    dialogs::SetPlayerPresentForTests(-1);
    ErrorHooks().show_window = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static void Answers(const std::string& text) {
    std::vector<platform::Answer> a;
    std::string error;
    ASSERT_TRUE(platform::ParseAnswers(text, a, error)) << error;
    platform::SetAnswers(std::move(a));
  }
  // The value of `expr` as the test compares it: a text, or a real written
  // as the game's string() would.
  static std::string Value(const std::string& expr) {
    const RValue v = Eval(nullptr, "return " + expr + ";");
    return v.IsString() ? "\"" + v.str + "\"" : RealToString(v.val);
  }
  std::filesystem::path dir_;
};

TEST_F(DialogFunctions, EachAnswerKindGivesItsResult) {
  struct Case {
    const char* expr;
    const char* answer;
    const char* want;
  } cases[] = {
      {"show_question(\"q\")", "yes", "1"},
      {"show_question(\"q\")", "no", "0"},
      {"show_question(\"q\")", "ok", "1"},  // Enter takes the first button: Yes
      {"show_question(\"q\")", "cancel", "0"},
      {"show_question(\"q\")", "button 3", "0"},
      {"action_if_question(\"q\")", "yes", "1"},
      {"show_message_ext(\"m\", \"a\", \"\", \"c\")", "button 3", "3"},
      {"show_message_ext(\"m\", \"a\", \"\", \"c\")", "1", "1"},
      {"show_message_ext(\"m\", \"\", \"b\", \"c\")", "ok", "2"},
      {"show_message_ext(\"m\", \"a\", \"b\", \"c\")", "cancel", "0"},
      {"show_message_ext(\"m\", \"a\", \"\", \"c\")", "button 2", "0"},  // hidden: does not fit
      {"show_message_ext(\"m\", \"\", \"\", \"\")", "ok", "0"},          // no button to press
      {"get_integer(\"n\", 7.6)", "text 42", "42"},
      {"get_integer(\"n\", 7.6)", "-12", "-12"},
      {"get_integer(\"n\", 7.6)", "text  5 ", "5"},
      {"get_integer(\"n\", 7.6)", "text abc", "8"},
      {"get_integer(\"n\", 7.6)", "text 99999999999", "8"},
      {"get_integer(\"n\", 7.6)", "ok", "8"},
      {"get_integer(\"n\", 7.6)", "cancel", "8"},
      {"get_string(\"s\", \"def\")", "text two words", "\"two words\""},
      {"get_string(\"s\", \"def\")", "text", "\"\""},
      {"get_string(\"s\", \"def\")", "3.5", "\"3.5\""},
      {"get_string(\"s\", \"def\")", "ok", "\"def\""},
      {"get_string(\"s\", \"def\")", "cancel", "\"def\""},
      {"show_menu(\"a|-|b|c\", 9)", "menu 1", "1"},
      {"show_menu(\"a|-|b|c\", 9)", "2", "2"},
      {"show_menu(\"a|-|b|c\", 9)", "text c", "2"},
      {"show_menu(\"a|-|b|c\", 9)", "menu -1", "9"},
      {"show_menu(\"a|-|b|c\", 9)", "menu 3", "9"},  // no such item: does not fit
      {"show_menu_pos(10, 10, \"a|b\", 9)", "cancel", "9"},
      {"get_color(255)", "text 0, 255, 0", "65280"},
      {"get_color(255)", "text #0000FF", "16711680"},
      {"get_color(255)", "65535", "65535"},
      {"get_color(255)", "ok", "255"},
      {"get_color(255)", "cancel", "-1"},
      {"get_open_filename(\"Text|*.txt\", \"a.txt\")", "text /tmp/b.txt", "\"/tmp/b.txt\""},
      {"get_open_filename(\"Text|*.txt\", \"a.txt\")", "ok", "\"a.txt\""},
      {"get_save_filename(\"Text|*.txt\", \"a.txt\")", "cancel", "\"\""},
      {"get_directory(\"/tmp\")", "text /var", "\"/var\""},
      {"get_directory_alt(\"Where?\", \"/\")", "cancel", "\"\""},
  };
  for (const Case& c : cases) {
    Answers(std::string(c.answer) + "\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Value(c.expr), c.want) << c.expr << " answered " << c.answer;
    const std::string log = ::testing::internal::GetCapturedStderr();
    const bool fits = std::string(c.want) != "0" || log.empty();
    EXPECT_TRUE(fits || log.find("does not fit") != std::string::npos) << log;
  }
  // show_message takes an answer too, so the ones behind stay in order.
  Answers("ok\nyes\n");
  EXPECT_EQ(Value("show_message(\"hi\")"), "0");
  EXPECT_EQ(Value("show_question(\"q\")"), "1");
  EXPECT_TRUE(testing::CapturedReports().empty());
}

TEST_F(DialogFunctions, WithoutAnswersEachTakesItsDefaultAndSaysSo) {
  struct Case {
    const char* expr;
    const char* want;
    const char* line;
  } cases[] = {
      {"show_message(3.14159)", "0", "zandrel: show_message \"3.14\" (OK) -> 0 (no player)\n"},
      {"show_message(3)", "0", "zandrel: show_message \"3\" (OK) -> 0 (no player)\n"},
      {"show_question(\"Quit?#Sure\")", "0", "zandrel: show_question \"Quit?#Sure\" (Yes|No) -> 0 (no player)\n"},
      {"show_message_ext(\"m\", \"&Save\", \"\", \"Quit\")", "0",
       "zandrel: show_message_ext \"m\" (Save|Quit) -> 0 (no player)\n"},
      {"get_integer(\"n\", 2.5)", "2", "zandrel: get_integer \"n\" [2] (OK) -> \"2\" (no player)\n"},
      {"get_string(\"s\", \"me\")", "\"me\"", "zandrel: get_string \"s\" [me] (OK) -> \"me\" (no player)\n"},
      {"show_menu(\"a|b\", 5)", "5", "zandrel: show_menu \"a|b\" -> 5 (no player)\n"},
      {"get_color(255)", "-1",
       "zandrel: get_color \"Colour: red, green, blue (0 to 255 each), or #RRGGBB\" "
       "[255,0,0] (OK) -> \"255,0,0\" (no player)\n"},
      {"get_open_filename(\"\", \"x\")", "\"\"",
       "zandrel: get_open_filename \"Open file:\" [x] (OK) -> \"x\" (no player)\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Value(c.expr), c.want) << c.expr;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.expr;
  }
}

TEST_F(DialogFunctions, LookSettersReportMissingResourcesAndShowErrorReports) {
  Eval(nullptr, "message_background(3); message_button(-1); show_error(\"Bad\", false);");
  ASSERT_EQ(testing::CapturedReports().size(), 3u);
  EXPECT_NE(testing::CapturedReports()[0].find("Trying to set a non-existing message background"), std::string::npos);
  EXPECT_NE(testing::CapturedReports()[1].find("Trying to set a non-existing message button"), std::string::npos);
  EXPECT_NE(testing::CapturedReports()[2].find("\r\n\r\nBad"), std::string::npos);
  Eval(nullptr,
       "message_alpha(0.5); message_size(400, -1); message_position(-1, 20); "
       "message_text_font(\"\", -1, 255, 7); message_button_font(\"Serif\", 14, -1, 1);"
       "message_caption(0.5, \"Hi\"); message_mouse_color($00FF00);");
  const dialogs::RMessageLook& l = dialogs::MessageLook();
  EXPECT_EQ(l.alpha, 128);
  EXPECT_EQ(l.fixed_width, 400);
  EXPECT_EQ(l.fixed_height, -1);
  EXPECT_EQ(l.fixed_top, 20);
  EXPECT_EQ(l.text_font.Name(), "Arial");  // an empty name keeps it
  EXPECT_EQ(l.text_font.Color(), 255);
  EXPECT_EQ(l.text_font.Style(), 0);  // 7 is no style: kept
  EXPECT_EQ(l.button_font.Name(), "Serif");
  EXPECT_EQ(l.button_font.Size(), 14);
  EXPECT_EQ(l.button_font.Style(), 1);
  EXPECT_TRUE(l.caption_shown);
  EXPECT_EQ(l.caption, "Hi");
  EXPECT_EQ(l.mouse_color, 0x00FF00);
}

// message_text_charset: the font of the text, the buttons or the input line
// draws in the set's code page, so a text in that script shows as its own
// letters and not as question marks.
TEST_F(DialogFunctions, TheCharsetOfAMessageFontIsItsCodePage) {
  const dialogs::RMessageLook& l = dialogs::MessageLook();
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8";  // "При"
  EXPECT_EQ(l.text_font.Bytes(cyrillic), "???");
  Eval(nullptr,
       "message_text_charset(0, 204); message_text_charset(1, 161); message_text_charset(2, 238);"
       "message_text_charset(3, 128);");  // type 3: nothing
  EXPECT_EQ(l.text_font.Get().CodePage(), 1251);
  EXPECT_EQ(l.text_font.Bytes(cyrillic), "\xCF\xF0\xE8");
  EXPECT_EQ(l.button_font.Get().CodePage(), 1253);
  EXPECT_EQ(l.input_font.Get().CodePage(), 1250);
  // The glyphs are those of the set: byte 0xCF is a Cyrillic letter, not
  // the Western one of the same byte.
  dialogs::CDialogFont western("Arial", 10, 0xFFFFFF, 0);
  western.SetCharset(0);
  const CFont& w = western.Get();
  const CFont& c = l.text_font.Get();
  ASSERT_GT(c.s_w[0xCF], 0);
  std::vector<uint8_t> glyph_w, glyph_c;
  for (int y = 0; y < w.s_h[0xCF]; ++y)
    for (int x = 0; x < w.s_w[0xCF]; ++x)
      glyph_w.push_back(w.s_bytes[size_t((w.s_y[0xCF] + y) * w.s_bw + w.s_x[0xCF] + x)]);
  for (int y = 0; y < c.s_h[0xCF]; ++y)
    for (int x = 0; x < c.s_w[0xCF]; ++x)
      glyph_c.push_back(c.s_bytes[size_t((c.s_y[0xCF] + y) * c.s_bw + c.s_x[0xCF] + x)]);
  EXPECT_NE(glyph_w, glyph_c);
}

TEST_F(DialogFunctions, SplashSettingsRoundTheirArguments) {
  dialogs::ResetSplashSettings();
  const dialogs::RSplashSettings& s = dialogs::SplashSettings();
  Eval(nullptr,
       "splash_set_border(0.5); splash_set_adapt(1.5); splash_set_position(100, 50); "
       "splash_set_position(-1, 70); splash_set_scale(0.25); splash_set_stop_key(2);");
  EXPECT_FALSE(s.border);  // 0.5 rounds to 0
  EXPECT_TRUE(s.adapt);
  EXPECT_EQ(s.x, 100);  // -1 keeps the axis
  EXPECT_EQ(s.y, 70);
  EXPECT_EQ(s.scale, 0.25);
  EXPECT_TRUE(s.stop_key);
  Eval(nullptr, "action_splash_settings(\"Cap\", 1, 0, 1, 0);");
  EXPECT_EQ(s.caption, "Cap");
  EXPECT_FALSE(s.main);  // mode 1: a window of its own
  EXPECT_FALSE(s.fullscreen);
  EXPECT_TRUE(s.close_button);
  EXPECT_FALSE(s.stop_key);
  EXPECT_TRUE(s.stop_mouse);
  Eval(nullptr, "action_splash_settings(\"\", 2, 1, 0, 1);");
  EXPECT_TRUE(s.fullscreen);
  EXPECT_FALSE(s.close_button);
  EXPECT_FALSE(s.stop_mouse);
  // show_text: full for any whole number but 0, the colour taken and kept.
  Eval(nullptr, "show_text(\"no such file.txt\", -1, 255, 0);");
  EXPECT_TRUE(s.fullscreen);
  EXPECT_FALSE(s.main);
  EXPECT_EQ(s.color, 255);
  ASSERT_EQ(testing::CapturedReports().size(), 1u);
  EXPECT_NE(testing::CapturedReports()[0].find("Text file not found."), std::string::npos);
  // Secure mode refuses to open a page, without a player nothing is opened.
  SecureMode = true;
  Eval(nullptr, "action_splash_web(\"www.example.org\", 1);");
  SecureMode = false;
  ASSERT_EQ(testing::CapturedReports().size(), 2u);
  EXPECT_NE(testing::CapturedReports()[1].find("In secure mode you cannot open webpages."), std::string::npos);
  ::testing::internal::CaptureStderr();
  Eval(nullptr, "action_splash_web(\"www.example.org\", 1);");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zandrel: action_splash_web \"http://www.example.org\" (no player: not opened)\n");
  EXPECT_EQ(testing::CapturedReports().size(), 2u);
}

// Where a splash's window of its own goes on the (virtual) screen.
TEST_F(DialogFunctions, TheSplashWindowsPlaceOnTheScreen) {
  dialogs::ResetSplashSettings();
  int sw = 0, sh = 0;
  platform::ScreenSize(sw, sh);
  struct Case {
    const char* code;
    int pw, ph;  // the picture shown (0: none)
    int x, y, w, h;
    bool border;
  } cases[] = {
      {"splash_set_main(0); splash_set_size(200, 100);", 0, 0, (sw - 200) / 2, (sh - 100) / 2, 200, 100, true},
      {"splash_set_position(100, 50);", 0, 0, 100, 50, 200, 100, true},
      {"splash_set_position(-1, 70);", 0, 0, 100, 70, 200, 100, true},  // -1 keeps the axis where it was
      {"splash_set_scale(2);", 40, 30, 100, 70, 80, 60, true},          // adapt: the picture's size
      {"splash_set_adapt(0); splash_set_border(0);", 40, 30, 100, 70, 200, 100, false},
      {"splash_set_size(100000, 50);", 0, 0, 100, 70, sw, 50, false},  // cut to the screen
      {"splash_set_fullscreen(1); splash_set_border(1);", 0, 0, 0, 0, sw, sh, false},
  };
  for (const Case& c : cases) {
    Eval(nullptr, c.code);
    platform::DialogWindowSetup setup;
    ASSERT_TRUE(dialogs::SplashWindowSetup(dialogs::SplashSettings(), c.pw, c.ph, setup)) << c.code;
    EXPECT_EQ(setup.x, c.x) << c.code;
    EXPECT_EQ(setup.y, c.y) << c.code;
    EXPECT_EQ(setup.w, c.w) << c.code;
    EXPECT_EQ(setup.h, c.h) << c.code;
    EXPECT_EQ(setup.border, c.border) << c.code;
  }
  Eval(nullptr, "splash_set_main(1);");
  platform::DialogWindowSetup setup;
  EXPECT_FALSE(dialogs::SplashWindowSetup(dialogs::SplashSettings(), 0, 0, setup));  // in the game window
  dialogs::ResetSplashSettings();
}

TEST(DialogImages, ATransparentCornerKeysOutItsColour) {
  TBitmap32 bm(3, 2, 0xFF102030u);
  bm.SetPixel(1, 0, 0xFFFFFFFFu);
  bm.SetPixel(0, 1, 0x00102030u);  // the bottom-left pixel, alpha 0
  dialogs::CDialogImage keyed;
  keyed.Set(bm, true);
  EXPECT_EQ(keyed.Bitmap().GetPixel(2, 0), 0u);
  EXPECT_EQ(keyed.Bitmap().GetPixel(2, 1), 0u);
  EXPECT_EQ(keyed.Bitmap().GetPixel(1, 0), 0xFFFFFFFFu);
  // An opaque corner keys nothing.
  bm.SetPixel(0, 1, 0xFF102030u);
  keyed.Set(bm, true);
  EXPECT_EQ(keyed.Bitmap().GetPixel(2, 1), 0xFF102030u);
}

TEST(SplashText, LineEndsTabsAndTheCodePageOfOlderFiles) {
  EXPECT_EQ(dialogs::SplashPlainText("a\r\nb\rc\td\x01\n"), "a\nb\nc    d\n");
  EXPECT_EQ(dialogs::SplashPlainText("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");  // not UTF-8: code page 1252
  EXPECT_EQ(dialogs::SplashPlainText("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

// --- the highscore table --------------------------------------------------------------

TEST(HighscoreStorage, EncodingOfAPlace) {
  // Score 1 and the name "A" for game 0: the slots 1, 0, 0, 0, twelve 0s and
  // 65, each raised by its position from 1.
  EXPECT_EQ(dialogs::EncodeHighscore(1, "A", 0), "ACACADAEAFAGAHAIAJAKALAMANAOAPBAFC");
  struct Case {
    int32_t score;
    const char* name;
    int32_t game;
  } cases[] = {{0, "", 0}, {-5, "Zoë", 77}, {2147483647, "#1 player", -9}, {123456, "\xE4\xB8\x80", 999999}};
  for (const Case& c : cases) {
    const dialogs::RHighscoreEntry e =
        dialogs::DecodeHighscore(dialogs::EncodeHighscore(c.score, c.name, c.game), c.game);
    EXPECT_EQ(e.score, c.score) << c.name;
    // Characters above 255 keep their low byte only (U+4E00 becomes U+0000).
    EXPECT_EQ(e.name, std::string(c.name) == "\xE4\xB8\x80" ? std::string(1, '\0') : std::string(c.name)) << c.name;
  }
  // Damaged or foreign texts give some entry, never more than the storage holds.
  for (const char* bad : {"", "A", "zz", "ACACADAEAFAGAHAIAJAKALAMANAOAPBA~~", "\xFF\xFF\xFF\xFF"}) {
    const dialogs::RHighscoreEntry e = dialogs::DecodeHighscore(bad, 3);
    EXPECT_LE(e.name.size(), 2 * dialogs::kHighscoreNameMax);
  }
  EXPECT_LE(dialogs::DecodeHighscore(std::string(100000, 'B'), 1).name.size(), 2 * dialogs::kHighscoreNameMax);
}

TEST_F(DialogFunctions, HighscoreOrderPlacesAndStorageAcrossLoads) {
  Eval(nullptr, "highscore_clear();");
  Eval(nullptr, "highscore_set_strings(\"Best\", \"(none)\", \"Esc\");");
  EXPECT_EQ(Value("highscore_name(1)"), "\"<nobody>\"");  // stored by the clear
  for (int s : {50, 90, 70, 10, 30, 100, 60, 20, 80, 40})
    Eval(nullptr, "highscore_add(\"p" + std::to_string(s) + "\", " + std::to_string(s) + ");");
  // Equal to place 3 (80): goes below it, to place 4.
  Eval(nullptr, "highscore_add(\"tie\", 80);");
  // Not above the lowest of ten: nothing changes.
  Eval(nullptr, "highscore_add(\"low\", 20);");
  // Read again from a fresh connection to the database.
  platform::CloseRegistry();
  std::vector<std::string> rows;
  for (int i = 1; i <= 10; ++i)
    rows.push_back(Value("highscore_name(" + std::to_string(i) + ")") + " " +
                   Value("highscore_value(" + std::to_string(i) + ")"));
  EXPECT_EQ(rows, (std::vector<std::string>{"\"p100\" 100", "\"p90\" 90", "\"p80\" 80", "\"tie\" 80", "\"p70\" 70",
                                            "\"p60\" 60", "\"p50\" 50", "\"p40\" 40", "\"p30\" 30", "\"p20\" 20"}));
  EXPECT_EQ(Value("highscore_value(0)"), "0");
  EXPECT_EQ(Value("highscore_name(11)"), "\"\"");
  // The stored form of place 1.
  const auto stored =
      platform::RegReadString(platform::RegRoot::CurrentUser, "Software\\Zandrel\\Scores\\4242", "Rank1");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, dialogs::EncodeHighscore(100, "p100", 4242));
  // Another game keeps its own table; a never written place reads as nobody.
  SetGameId(7);
  EXPECT_EQ(Value("highscore_name(1)"), "\"(none)\"");
  EXPECT_EQ(Value("highscore_value(1)"), "0");
}

TEST_F(DialogFunctions, HighscoreAddCurrentAsksOnlyForAPlaceAndShowTypesTheName) {
  Eval(nullptr, "highscore_clear();");
  for (int i = 0; i < 10; ++i) Eval(nullptr, "highscore_add(\"x\", 100);");
  Answers("text Ann\ntext Bob\n");
  GameValues().score = 100;  // not above place 10
  Eval(nullptr, "highscore_add_current();");
  GameValues().score = 150;
  Eval(nullptr, "highscore_add_current();");  // takes "Ann"
  EXPECT_EQ(Value("highscore_name(1)"), "\"Ann\"");
  // The window: the new entry's name is the next answer.
  Eval(nullptr, "highscore_show(120);");
  EXPECT_EQ(Value("highscore_name(2)") + Value("highscore_value(2)"), "\"Bob\"120");
  EXPECT_EQ(Value("highscore_name(10)"), "\"x\"");
  // Without answers and without a player the name stays empty.
  platform::ClearAnswers();
  ::testing::internal::CaptureStderr();
  Eval(nullptr, "highscore_show(130);");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zandrel: highscore_show (new place 2) -> \"\" (no player)\n");
  EXPECT_EQ(Value("highscore_name(2)") + Value("highscore_value(2)"), "\"\"130");
  // The action takes the look and the current score.
  GameValues().score = 5;
  ::testing::internal::CaptureStderr();
  Eval(nullptr, "action_highscore_show(-1, 1, 255, 0, \"Arial,14,0,1,0,1,0\");");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zandrel: highscore_show (no new place) (no player)\n");
  EXPECT_TRUE(dialogs::HighscoreLook().border);
  EXPECT_EQ(dialogs::HighscoreLook().font.Size(), 14);
  EXPECT_EQ(dialogs::HighscoreLook().font.Style(), 1 | 4);
  Eval(nullptr, "action_highscore_clear();");
  EXPECT_EQ(Value("highscore_value(1)"), "0");
}

TEST(StandardDialogs, ProgramsAreRunWithAnArgumentVectorAndTheirOutputRead) {
  std::string out;
  // The argument reaches the program as it is: no shell sees it.
  EXPECT_EQ(platform::RunForOutput("printf", {"%s|", "a b; echo no $(id)"}, out, 100, nullptr), 0);
  EXPECT_EQ(out, "a b; echo no $(id)|");
  EXPECT_EQ(platform::RunForOutput("printf", {"0123456789"}, out, 4, nullptr), 0);
  EXPECT_EQ(out, "0123");  // the rest read and dropped
  EXPECT_EQ(platform::RunForOutput("false", {}, out, 10, nullptr), 1);
  EXPECT_EQ(platform::RunForOutput("zr-no-such-program", {}, out, 10, nullptr), -1);
  EXPECT_TRUE(platform::OnPath("printf"));
  EXPECT_FALSE(platform::OnPath("zr-no-such-program"));
  EXPECT_FALSE(platform::OnPath("/bin/sh"));  // a name, not a path
}

TEST(StandardDialogs, DesktopArgumentsAndTypedColours) {
  EXPECT_EQ(dialogs::ZenityColorArgs(0xFF8000),
            (std::vector<std::string>{"--color-selection", "--color=rgb(0,128,255)"}));
  EXPECT_EQ(dialogs::ZenityColorResult("rgb(0,128,255)"), 0xFF8000);
  EXPECT_EQ(dialogs::ZenityColorResult("rgba(1,2,3,0.5)"), 0x030201);
  EXPECT_EQ(dialogs::ZenityColorResult("#ff0000"), 0x0000FF);
  EXPECT_EQ(dialogs::ZenityColorResult("rgb(300,0,0)"), -1);
  EXPECT_EQ(dialogs::ParseTypedColor(" 10 , 20,30 "), 0x1E140A);
  EXPECT_EQ(dialogs::ParseTypedColor("#abc"), 0xCCBBAA);
  EXPECT_EQ(dialogs::ParseTypedColor("99999999"), -1);
  EXPECT_EQ(dialogs::ParseTypedColor("1,2"), -1);
  const std::vector<std::string> a = dialogs::ZenityFileArgs(true, "Text|*.txt;*.doc|All|*.*", "/tmp/a b.txt");
  EXPECT_EQ(a, (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--filename=/tmp/a b.txt",
                                         "--file-filter=Text | *.txt *.doc", "--file-filter=All | *.*"}));
}

}  // namespace
}  // namespace zr
