// The modal loop every dialog uses: how it is answered by a player, by an
// answers file and by default, and the game's input around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/Dialog_Loop.h"
#include "platform/Answers.h"
#include "platform/Input.h"
#include "world/Input_State.h"

namespace zr::dialogs {
namespace {

using platform::InputKind;
using platform::InputMessage;

// Ends on Enter (answer 1) or Escape (answer 0); records what it was given.
class CProbe : public CDialog {
 public:
  // The stderr log line is built from Name, Shown and Returned in that order, as in "probe
  // \"probe\" -> -1".
  const char* Name() const override { return "probe"; }
  void Draw() override { ++draws; }
  // Every input is recorded before it is acted on, so seen holds exactly what the loop delivered;
  // Enter sets 1 and Escape sets 0 before Finish ends the loop.
  void Handle(const RDialogInput& in) override {
    seen.push_back(in);
    if (in.kind == InputKind::KeyDown && in.code == 13) answer = 1, Finish();
    if (in.kind == InputKind::KeyDown && in.code == 27) answer = 0, Finish();
  }
  // Only a Number answer fits; returning false makes RunDialog call Default and log that the
  // answer does not fit, as "yes" does below.
  bool Answer(const platform::Answer& a) override {
    if (a.kind != platform::AnswerKind::Number) return false;
    answer = int(a.number);
    return true;
  }
  void Default() override { answer = -1; }
  std::string Shown() const override { return "\"probe\""; }
  std::string Returned() const override { return std::to_string(answer); }
  // answer starts at -2, a value none of Handle, Answer or Default sets, so it shows the dialog
  // was never answered.
  int answer = -2, draws = 0;
  std::vector<RDialogInput> seen;
};

InputMessage Msg(InputKind k, int32_t code) {
  InputMessage m;
  m.kind = k;
  m.code = code;
  return m;
}

// SetUp routes platform input to Input_Message and clears the game's input state, so InputState
// reflects only the messages each test sends.
class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearAnswers();
    platform::SetInputSink(&Input_Message);
    Input_Clear();
  }
  void TearDown() override {
    SetPlayerPresentForTests(-1);
    platform::ClearAnswers();
  }
};

// With no player, each RunDialog takes the next parsed answer: 7 fits dialog a, "yes" is consumed
// by b but is no Number, so b takes its Default, and c finds none left.
TEST_F(Loop, AnswersAreTakenInOrderAndAMisfitFallsBackToTheDefault) {
  SetPlayerPresentForTests(0);
  std::vector<platform::Answer> answers;
  std::string error;
  ASSERT_TRUE(platform::ParseAnswers("7\nyes\n", answers, error)) << error;
  platform::SetAnswers(answers);
  CProbe a, b, c;
  EXPECT_EQ(RunDialog(a), DialogEnd::Answer);
  EXPECT_EQ(a.answer, 7);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunDialog(b), DialogEnd::Default);  // "yes" does not fit
  EXPECT_EQ(RunDialog(c), DialogEnd::Default);  // none left
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(b.answer, -1);
  EXPECT_EQ(c.answer, -1);
  EXPECT_EQ(log,
            "zandrel: probe \"probe\" -> -1 (answer 'yes' of line 2 does not fit; the default taken)\n"
            "zandrel: probe \"probe\" -> -1 (no answer left)\n");
  // All three count as done, so ending by an answer and ending by the default both finish the
  // dialog.
  EXPECT_TRUE(a.Done() && b.Done() && c.Done());
}

TEST_F(Loop, WithoutPlayerOrAnswersTheDefaultIsTakenAndWritten) {
  SetPlayerPresentForTests(0);
  CProbe d;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunDialog(d), DialogEnd::Default);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zandrel: probe \"probe\" -> -1 (no player)\n");
  EXPECT_EQ(d.answer, -1);
}

TEST_F(Loop, ThePlayersInputGoesToTheDialogAndNeverReachesTheGame) {
  SetPlayerPresentForTests(1);
  // A key held before the dialog opened is forgotten by the game.
  platform::SendInput(Msg(InputKind::KeyDown, 'A'));
  // The game has registered 'A' as held before RunDialog; the checks after it show the dialog
  // cleared that.
  ASSERT_TRUE(InputState().key_down['A']);
  QueueDialogInput(Msg(InputKind::Char, 'x'));
  QueueDialogInput(Msg(InputKind::ButtonDown, 1));
  QueueDialogInput(Msg(InputKind::KeyDown, 13));
  CProbe d;
  // The Char, ButtonDown and Enter queued above all reach Handle, and Enter ends the loop, so the
  // end is Player and the answer 1.
  EXPECT_EQ(RunDialog(d), DialogEnd::Player);
  EXPECT_EQ(d.answer, 1);
  ASSERT_EQ(d.seen.size(), 3u);
  EXPECT_EQ(d.seen[0].kind, InputKind::Char);
  const RInputState& s = InputState();
  EXPECT_FALSE(s.key_down['A']);
  EXPECT_FALSE(s.button_down[1]);
  EXPECT_TRUE(s.keyboard_string.empty());
  // The releases of Enter and of the button that were held when it closed
  // are swallowed; the game sees the next press and everything else.
  platform::SendInput(Msg(InputKind::KeyUp, 13));
  platform::SendInput(Msg(InputKind::ButtonUp, 1));
  EXPECT_FALSE(s.key_released[13]);
  EXPECT_FALSE(s.button_released[1]);
  platform::SendInput(Msg(InputKind::KeyDown, 13));
  EXPECT_TRUE(s.key_pressed[13]);
  // After the dialog closes, the game's sink is Input_Message again, so the next Enter press and
  // its release both reach the game.
  EXPECT_EQ(platform::InputSink(), &Input_Message);
  platform::SendInput(Msg(InputKind::KeyUp, 13));
  EXPECT_TRUE(s.key_released[13]);
}

TEST_F(Loop, AnswersFileSyntax) {
  struct Case {
    const char* text;
    const char* error;  // "" when it parses
  } cases[] = {
      {"# comment\n\n  ok  \r\nYES\nno\ncancel\n-2.5\nbutton 3\nmenu -1\ntext  two words \n", ""},
      {"ok\nmaybe\n", "2: expected ok, yes, no, cancel, a number, 'button N', 'menu N' or 'text TEXT', not 'maybe'"},
      {"button 4\n", "1: expected a button from 0 to 3 after 'button', not '4'"},
      {"menu 1.5\n", "1: expected a menu item (a whole number from -1) after 'menu', not '1.5'"},
      {"yes please\n", "1: nothing may follow 'yes'"},
      {"0x10\n", "1: expected ok, yes, no, cancel, a number, 'button N', 'menu N' or 'text TEXT', not '0x10'"},
      {"nan\n", "1: expected ok, yes, no, cancel, a number, 'button N', 'menu N' or 'text TEXT', not 'nan'"},
  };
  for (const Case& c : cases) {
    std::vector<platform::Answer> out;
    std::string error;
    const bool ok = platform::ParseAnswers(c.text, out, error);
    // An empty expected error means the text must parse; each error begins with the 1-based line
    // it was found on.
    EXPECT_EQ(ok, !*c.error) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<platform::Answer> out;
  std::string error;
  ASSERT_TRUE(platform::ParseAnswers(cases[0].text, out, error));
  std::vector<std::string> formatted;
  for (const auto& a : out) formatted.push_back(platform::FormatAnswer(a));
  // Formatting gives each answer in canonical form: "YES" becomes "yes" and the spaces around "
  // ok  " are dropped, but the text after "text " keeps its inner and trailing spaces.
  EXPECT_EQ(formatted,
            (std::vector<std::string>{"ok", "yes", "no", "cancel", "-2.5", "button 3", "menu -1", "text  two words "}));
  EXPECT_EQ(out[1].line, 4);
}

}  // namespace
}  // namespace zr::dialogs
