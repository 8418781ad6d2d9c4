// The keys of the message window, its input line and the menu, as a player
// gives them (queued for the dialog loop).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/Dialog_Error.h"
#include "dialogs/Dialog_Loop.h"
#include "dialogs/Dialog_Message.h"
#include "platform/Answers.h"

namespace zr::dialogs {
namespace {

using platform::InputKind;

struct Key {
  InputKind kind;
  int32_t code;
};
constexpr Key Down(int32_t c) { return {InputKind::KeyDown, c}; }
constexpr Key Char(int32_t c) { return {InputKind::Char, c}; }

void Play(const std::vector<Key>& keys) {
  SetPlayerPresentForTests(1);
  for (const Key& k : keys) {
    platform::InputMessage m;
    m.kind = k.kind;
    m.code = k.code;
    QueueDialogInput(m);
  }
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearAnswers(); }
  void TearDown() override { SetPlayerPresentForTests(-1); }
};

TEST_F(Keys, ButtonsAnswerEnterSpaceEscapeAndShortcuts) {
  struct Case {
    const char* b1;
    const char* b2;
    const char* b3;
    std::vector<Key> keys;
    int want;
  } cases[] = {
      {"&Save", "", "&Quit", {Char('q')}, 3},
      {"&Save", "", "&Quit", {Char('S')}, 1},
      {"&Save", "", "&Quit", {Char('x'), Down(13)}, 1},
      {"", "OK", "", {Down(32)}, 2},
      {"Yes", "", "No", {Down(27)}, 0},
      {"", "", "", {Down(13), Down(32), Down(27)}, 0},   // no button: only Escape ends it
      {"&Save", "", "&Quit", {Down(17), Down('Q')}, 3},  // with Control: the upper-case code
      {"a", "b", "c", {{InputKind::Close, 0}}, 0},
  };
  for (const Case& c : cases) {
    Play(c.keys);
    EXPECT_EQ(ShowMessageButtons("show_message_ext", "m", c.b1, c.b2, c.b3), c.want) << c.b1 << c.b2 << c.b3;
  }
}

TEST_F(Keys, TheInputLineTakesTypedTextAndKeepsItOnEscape) {
  struct Case {
    std::vector<Key> keys;
    const char* want;
  } cases[] = {
      {{Char('a'), Char('b'), Down(13)}, "ab"},  // the default is selected: typing replaces it
      {{Down(13)}, "def"},
      {{Char(8), Char('x'), Down(27)}, "x"},  // Escape keeps what was typed
      {{Char('a'), Char(0x4E00), Char(8), Char(8), Char('z'), Down(13)}, "z"},
      {{Char('q'), Down(32), Down(13)}, "q"},  // Space types (the line is shown); no shortcut
  };
  for (const Case& c : cases) {
    Play(c.keys);
    EXPECT_EQ(AskText("get_string", "s", "def"), c.want);
  }
  // Closed with Escape: the tag is 0, the line what it held.
  Play({Char('w'), Down(27)});
  const RMessageResult r = AskLine("get_string", "s", "d");
  EXPECT_EQ(r.tag, 0);
  EXPECT_EQ(r.input, "w");
}

TEST_F(Keys, TheMenuMovesWithArrowsAndSkipsLines) {
  Play({Down(40), Down(40), Down(13)});
  EXPECT_EQ(ShowMenu("a|-|b|c", 0, 0, 9), 1);
  Play({Down(38), Down(13)});
  EXPECT_EQ(ShowMenu("a|-|b|c", 0, 0, 9), 2);
  Play({Down(13), Down(27)});
  EXPECT_EQ(ShowMenu("a|b", 0, 0, 9), 9);
}

}  // namespace
}  // namespace zr::dialogs

namespace zr::dialogs {
namespace {

TEST_F(Keys, TheErrorWindowListsEveryReportAndOnlyIgnoreGoesOn) {
  ClearErrorWindow();
  Play({Down('I')});
  EXPECT_TRUE(ShowErrorWindow("first\r\nproblem", false));
  Play({Down(13)});  // Enter is Abort
  EXPECT_FALSE(ShowErrorWindow("second", false));
  // A fatal report has no Ignore: the key does nothing, Escape aborts.
  Play({Down('I'), Down(27)});
  EXPECT_FALSE(ShowErrorWindow("third", true));
  const std::string rule(43, '_');
  EXPECT_EQ(ErrorWindowText(), "\n" + rule + "\nfirst\nproblem\n\n" + rule + "\nsecond\n\n" + rule + "\nthird\n");
  // Clear empties the list; the window stays until a choice is made.
  Play({Down('L'), Down('A')});
  EXPECT_FALSE(ShowErrorWindow("fourth", false));
  EXPECT_EQ(ErrorWindowText(), "");
}

}  // namespace
}  // namespace zr::dialogs

namespace zr::dialogs {
namespace {

platform::InputMessage Mouse(InputKind k, int32_t code, int x, int y) {
  platform::InputMessage m;
  m.kind = k;
  m.code = code;
  m.x = x;
  m.y = y;
  return m;
}

TEST_F(Keys, AClickIsAPressAndAReleaseOnTheSameButton) {
  ResetMessageLook();
  // The default window: 348 wide with 80 x 24 buttons, centred in the area.
  const RMessageLook& l = MessageLook();
  const int lines = int(l.text_font.Wrap("m ", 348 - 48).size());
  const int ch = lines * l.text_font.Height() + 24 + 48;
  const int left = (kTestAreaWidth - 348) / 2, top = (kTestAreaHeight - ch) / 2;
  const int by = top + ch - 16 - 24 + 5;
  const int bx[3] = {left + 24 + 5, left + (348 - 80) / 2 + 5, left + 348 - 24 - 80 + 5};
  // Pressed on the left button, released on the right one: nothing; Escape then.
  SetPlayerPresentForTests(1);
  QueueDialogInput(Mouse(InputKind::MouseMove, 0, bx[0], by));
  QueueDialogInput(Mouse(InputKind::ButtonDown, 1, bx[0], by));
  QueueDialogInput(Mouse(InputKind::MouseMove, 0, bx[2], by));
  QueueDialogInput(Mouse(InputKind::ButtonUp, 1, bx[2], by));
  QueueDialogInput(Mouse(InputKind::KeyDown, 27, bx[2], by));
  EXPECT_EQ(ShowMessageButtons("show_message_ext", "m", "a", "b", "c"), 0);
  for (int b = 0; b < 3; ++b) {
    SetPlayerPresentForTests(1);
    QueueDialogInput(Mouse(InputKind::MouseMove, 0, bx[b], by));
    QueueDialogInput(Mouse(InputKind::ButtonDown, 1, bx[b], by));
    QueueDialogInput(Mouse(InputKind::ButtonUp, 1, bx[b], by));
    EXPECT_EQ(ShowMessageButtons("show_message_ext", "m", "a", "b", "c"), b + 1);
  }
  // The right button of the mouse does not click.
  SetPlayerPresentForTests(1);
  QueueDialogInput(Mouse(InputKind::ButtonDown, 2, bx[1], by));
  QueueDialogInput(Mouse(InputKind::ButtonUp, 2, bx[1], by));
  EXPECT_EQ(ShowMessageButtons("show_message_ext", "m", "a", "b", "c"), 0);
}

}  // namespace
}  // namespace zr::dialogs
