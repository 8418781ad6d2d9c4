// Keyboard and mouse input: the state the window's messages change, the
// builtin variables and functions over it, the keyboard and mouse phases of a
// step, and scripted input (its text format and its delivery by step).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Collision.h"
#include "Event_Class.h"
#include "Event_Main.h"
#include "Action_Run.h"
#include "Function_Input.h"
#include "Input_Events.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "Variable_BuiltIn.h"
#include "World_Retire.h"
#include "World_Run.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Variable_Class.h"
#include "code/Variable_Instance.h"
#include "platform/Input.h"
#include "runner/GameSettings.h"
#include "world/Room_Class.h"
#include "runner/Run_Main.h"

#if __has_include(<SDL.h>)
#include <SDL.h>
#include "world/tests/world_install.h"
#define HAVE_SDL_HEADERS 1
#endif

using namespace zr;
using platform::InputKind;
using platform::InputMessage;

namespace {

// The whole input state back to a fresh start.
void FreshInput() {
  // Input_Clear is followed by a key-map reset and by the fields below. Every test therefore
  // starts with each code mapped to itself, no scripted mouse, no pending close, and the mouse and
  // its previous position at the origin.
  Input_Clear();
  ResetKeyMap();
  RInputState& s = InputState();
  s.mouse_scripted = false;
  s.close_pending = false;
  s.mouse_x = s.mouse_y = s.mouse_xprevious = s.mouse_yprevious = 0;
}

// Every helper that compiles or runs code comes through here first, so tests need not order their
// setup around the world install.
void Installed() {
  zr::testing::InstallWorldOnce();
}

// Compiles the program and runs it with one shared instance as both self and other. Failures are
// reported with ErrorText but are not fatal, so on a failed compile or run the returned RValue is
// just the default one.
RValue Eval(const std::string& program) {
  Installed();
  CCode code(program, false);
  RValue r;
  EXPECT_TRUE(code.Compile()) << program << "\n" << ErrorText();
  // Code runs for some instance; one outside any room serves.
  static CInstance self(99999, 0, 0, 0);
  // The instance is static, so it is built once and outlives every run that uses it.
  EXPECT_TRUE(zr::Run(&self, &self, &code, r)) << program << "\n" << ErrorText();
  return r;
}
// Real and Text wrap the expression in a return statement, so "keyboard_key" becomes "return
// keyboard_key;". Real reads the numeric field of the result and Text the string field.
double Real(const std::string& expr) { return Eval("return " + expr + ";").val; }
std::string Text(const std::string& expr) { return Eval("return " + expr + ";").str; }

class InputState_ : public ::testing::Test {
 protected:
  // Both SetUp and TearDown reset the input, so state left by a failing test cannot reach the next
  // one.
  void SetUp() override {
    Installed();
    FreshInput();
  }
  void TearDown() override { FreshInput(); }
};

}  // namespace

// ---- Keys ------------------------------------------------------------------------------

TEST_F(InputState_, KeyPressedAndReleasedInOneStepKeepsBothEdgesUntilTheStepEnds) {
  // A down and then an up before any Input_ForgetEdges is a key tapped within one step. The key
  // ends up not held, yet both its pressed and released edges stay set.
  Input_KeyDown(65);
  Input_KeyUp(65);
  const RInputState& s = InputState();
  EXPECT_FALSE(s.key_down[65]);
  EXPECT_TRUE(s.key_pressed[65]);
  EXPECT_TRUE(s.key_released[65]);
  EXPECT_EQ(Real("keyboard_check_pressed(65)"), 1);
  EXPECT_EQ(Real("keyboard_check_released(ord(\"A\"))"), 1);
  EXPECT_EQ(Real("keyboard_check(65)"), 0);
  EXPECT_EQ(Real("keyboard_lastkey"), 65);
  // Input_ForgetEdges stands for the end of a step: it drops the pressed and released flags, while
  // keyboard_lastkey keeps its value.
  Input_ForgetEdges();
  EXPECT_EQ(Real("keyboard_check_pressed(65) + keyboard_check_released(65)"), 0);
  EXPECT_EQ(Real("keyboard_lastkey"), 65);

  // A repeat of a held key is no new press.
  Input_KeyDown(66);
  // Forgetting the edges between the two downs clears the first press, so the checks below see
  // only what the second, repeated down did.
  Input_ForgetEdges();
  Input_KeyDown(66);
  EXPECT_FALSE(s.key_pressed[66]);
  EXPECT_TRUE(s.key_down[66]);
}

TEST_F(InputState_, KeyboardKeyFollowsTheLastKeyDownAndItsRelease) {
  struct Case {
    bool down;
    int32_t key;
    int32_t keyboard_key, lastkey;
  };
  // Rows run in order on shared state. keyboard_lastkey changes only on a down. Releasing the key
  // that keyboard_key holds sets it to 0 even while another key is held; releasing any other key
  // leaves it alone.
  const Case cases[] = {
      {true, 65, 65, 65},   // hold A
      {true, 66, 66, 66},   // then B
      {false, 65, 66, 66},  // letting A go leaves B
      {false, 66, 0, 66},   // letting B go: no key
      {true, 65, 65, 65},   // A again
      {true, 66, 66, 66},
      {false, 66, 0, 66},   // B up while A is still held: 0 all the same
  };
  for (const Case& c : cases) {
    c.down ? Input_KeyDown(c.key) : Input_KeyUp(c.key);
    EXPECT_EQ(Real("keyboard_key"), c.keyboard_key) << (c.down ? "down " : "up ") << c.key;
    EXPECT_EQ(Real("keyboard_lastkey"), c.lastkey) << (c.down ? "down " : "up ") << c.key;
  }
  // A is still held after the table, which keyboard_check shows although keyboard_key reads 0.
  EXPECT_EQ(Real("keyboard_check(65)"), 1);
}

TEST_F(InputState_, KeyChecksOfThePseudoKeysAndOfCodesOutOfRange) {
  struct Case {
    const char* expr;
    double nothing_down, a_down;
  };
  // vk_nokey is true only while nothing is down and vk_anykey only while something is. Codes
  // outside 0..255 read 0 rather than reaching into the tables. keyboard_check_released(vk_nokey)
  // reads 1 in both columns because no key went up in either.
  const Case cases[] = {
      {"keyboard_check(vk_nokey)", 1, 0},  {"keyboard_check(vk_anykey)", 0, 1},
      {"keyboard_check(65)", 0, 1},        {"keyboard_check(66)", 0, 0},
      {"keyboard_check(-1)", 0, 0},        {"keyboard_check(256)", 0, 0},
      {"keyboard_check(100000)", 0, 0},    {"keyboard_check_pressed(vk_anykey)", 0, 1},
      {"keyboard_check_released(vk_nokey)", 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.expr), c.nothing_down) << c.expr << " with nothing down";
  Input_KeyDown(65);
  for (const Case& c : cases) EXPECT_EQ(Real(c.expr), c.a_down) << c.expr << " with A down";
}

TEST_F(InputState_, KeyMapChangesTheRecordedCodeAndStaysInsideItsTables) {
  // Mapping 65 to 66 makes a press of A record as B: the down flag, the released flag and
  // keyboard_lastkey all land on 66, and 65 is never touched.
  Eval("keyboard_set_map(65, 66);");
  EXPECT_EQ(Real("keyboard_get_map(65)"), 66);
  Input_KeyDown(65);
  EXPECT_TRUE(InputState().key_down[66]);
  EXPECT_FALSE(InputState().key_down[65]);
  EXPECT_EQ(Real("keyboard_lastkey"), 66);
  Input_KeyUp(65);
  EXPECT_TRUE(InputState().key_released[66]);

  // Codes outside 0..255 on either side: nothing is written outside the
  // tables, and a key mapped out of range is ignored.
  const RInputState before = InputState();
  Eval("keyboard_set_map(-1, 5); keyboard_set_map(256, 5); keyboard_set_map(100000, 5);"
       "keyboard_set_map(-2147483648, 5); keyboard_set_map(1000000000000, 5);");
  for (int k = 0; k < kKeyCount; ++k) EXPECT_EQ(InputState().key_map[k], before.key_map[k]) << k;
  // For a code outside the table, keyboard_get_map returns the code itself, as -1 and 300 show.
  EXPECT_EQ(Real("keyboard_get_map(-1)"), -1);
  EXPECT_EQ(Real("keyboard_get_map(300)"), 300);
  // Keys 67 and 68 now map out of range, so their downs are dropped, as are the raw codes -7 and
  // 1000. keyboard_lastkey keeps 66 from the earlier mapped press. No key reads as down, because
  // 66 was already released.
  Eval("keyboard_set_map(67, 300); keyboard_set_map(68, -4);");
  Input_KeyDown(67);
  Input_KeyDown(68);
  Input_KeyDown(-7);
  Input_KeyDown(1000);
  EXPECT_EQ(Real("keyboard_lastkey"), 66);
  EXPECT_EQ(Real("keyboard_check(vk_anykey)"), 0);

  // keyboard_unset_map puts back the identity, each entry mapping to its own code.
  Eval("keyboard_unset_map();");
  for (int k = 0; k < kKeyCount; ++k) ASSERT_EQ(InputState().key_map[k], k);
}

TEST_F(InputState_, KeyboardClearAndIoClear) {
  // Keys, a character, a button and a wheel notch are all set up so that each partial clear below
  // can be checked against what it leaves.
  Input_KeyDown(65);
  Input_KeyDown(66);
  Input_Char('x');
  Input_ButtonDown(1);
  Input_Wheel(true);
  // The map from 70 to 71 is set here so that io_clear can later be shown to keep it.
  // keyboard_clear(65) removes both A's held and pressed flags while B stays held.
  Eval("keyboard_set_map(70, 71); keyboard_clear(65);");
  EXPECT_EQ(Real("keyboard_check(65) + keyboard_check_pressed(65)"), 0);
  EXPECT_EQ(Real("keyboard_check(66)"), 1);
  // mouse_clear(7) names no button and changes nothing the checks read.
  Eval("mouse_clear(1); mouse_clear(7);");
  EXPECT_EQ(Real("mouse_check_button(mb_any) + mouse_check_button_pressed(1)"), 0);
  EXPECT_EQ(Real("mouse_lastbutton"), 1);  // only the button's flags go

  // io_clear empties every kind of state in this sum (keys, key codes, buttons, wheel, typed text
  // and last character), so the whole sum must be 0.
  Eval("io_clear();");
  EXPECT_EQ(Real("keyboard_check(vk_anykey) + keyboard_key + keyboard_lastkey + mouse_button + mouse_lastbutton"
                  "+ mouse_wheel_up() + string_length(keyboard_string) + string_length(keyboard_lastchar)"),
            0);
  EXPECT_EQ(Real("keyboard_get_map(70)"), 71);  // the map is no input state
}

// ---- Characters ---------------------------------------------------------------------

TEST_F(InputState_, TypedTextIsCutToItsLast512CharactersOnceItPasses1024) {
  // Letters cycle through the alphabet so the content shows where the cut fell.
  std::string typed;
  for (int i = 0; i < 1100; ++i) {
    const char c = char('a' + i % 26);
    Input_Char(c);
    typed += c;
  }
  const std::string s = Text("keyboard_string");
  // Worked count for 1100 characters: the part kept after the cut is indexes 513..1024, which is
  // 512 characters. Indexes 1025..1099 come after it, which is 75 more, so 512 + 75 = 587.
  ASSERT_EQ(s.size(), 587u);
  // Characters 514..1025 survived the cut at the 1026th, then 75 more came.
  EXPECT_EQ(s, typed.substr(1025 - 512, 512) + typed.substr(1025));
  EXPECT_EQ(Real("string_length(keyboard_string)"), 587);

  // Characters, not bytes, are counted and cut.
  FreshInput();
  // 1025 two-byte characters followed by '!' give 513 characters and 1025 bytes. The cut therefore
  // kept 512 characters, not 512 bytes.
  for (int i = 0; i < 1025; ++i) Input_Char(0xE9);  // é, two bytes each
  Input_Char('!');
  EXPECT_EQ(Real("string_length(keyboard_string)"), 513);
  EXPECT_EQ(InputState().keyboard_string.size(), 512u * 2 + 1);
}

TEST_F(InputState_, BackspaceControlCharactersAndTheLastCharacter) {
  struct Case {
    int32_t c;
    const char* text;
    const char* lastchar;
  };
  // Rows run in order, each starting from the text the previous row left. Code 8 removes the last
  // whole character and also becomes the last character. Codes 13 and 31 only set the last
  // character. A negative code changes neither value.
  const Case cases[] = {
      {8, "", "\b"},            // backspace on nothing
      {'a', "a", "a"},          {0xE9, "a\xC3\xA9", "\xC3\xA9"},
      {8, "a", "\b"},           // removes the whole two-byte character
      {13, "a", "\r"},          // other control characters only set the last character
      {31, "a", "\x1F"},        {' ', "a ", " "},
      {0x1F600, "a \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {-5, "a \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // no character at all: nothing
  };
  for (const Case& c : cases) {
    Input_Char(c.c);
    EXPECT_EQ(InputState().keyboard_string, c.text) << c.c;
    EXPECT_EQ(InputState().keyboard_lastchar, c.lastchar) << c.c;
  }
}

// ---- Builtin variables ----------------------------------------------------------------

TEST_F(InputState_, WritingTheInputVariablesKeepsTheirRanges) {
  struct Case {
    const char* write;
    const char* read;
    double expected;
  };
  // Rows run in order, so a rejected write leaves the value from the row before. keyboard_key
  // takes 0 to 255 and keeps 40 when given 256 or -1. mouse_button keeps 2 when given 0 or 4.
  // keyboard_lastchar keeps only the first character of a longer text and ignores an empty one.
  const Case cases[] = {
      {"keyboard_key = 40;", "keyboard_key", 40},
      {"keyboard_key = 256;", "keyboard_key", 40},
      {"keyboard_key = -1;", "keyboard_key", 40},
      {"keyboard_key = 0;", "keyboard_key", 0},
      {"keyboard_lastkey = 255;", "keyboard_lastkey", 255},
      {"keyboard_lastkey = 1000;", "keyboard_lastkey", 255},
      {"mouse_button = 2;", "mouse_button", 2},
      {"mouse_button = 0;", "mouse_button", 2},
      {"mouse_button = 4;", "mouse_button", 2},
      {"mouse_lastbutton = 3;", "mouse_lastbutton", 3},
      {"mouse_lastbutton = -1;", "mouse_lastbutton", 3},
      {"keyboard_lastchar = \"xyz\";", "ord(keyboard_lastchar)", 'x'},
      {"keyboard_lastchar = \"\";", "ord(keyboard_lastchar)", 'x'},
      {"keyboard_lastchar = \"\xC3\xA9t\xC3\xA9\";", "string_byte_length(keyboard_lastchar)", 2},
  };
  for (const Case& c : cases) {
    Eval(c.write);
    EXPECT_EQ(Real(c.read), c.expected) << c.write;
  }
  // A written text counts toward the cut like a typed one.
  Eval("keyboard_string = string_repeat(\"\xC3\xA9\", 1025);");
  Input_Char('z');
  EXPECT_EQ(Real("string_length(keyboard_string)"), 513);
}

// ---- Mouse buttons and the close button -------------------------------------------------

TEST_F(InputState_, MouseButtonIsZeroAfterAnyButtonGoesUp) {
  // With left and right both held, releasing right sets mouse_button to 0 even though left is
  // still down. mouse_lastbutton keeps 2.
  Input_ButtonDown(1);
  Input_ButtonDown(2);
  EXPECT_EQ(Real("mouse_button"), 2);
  Input_ButtonUp(2);
  EXPECT_EQ(Real("mouse_button"), 0);
  EXPECT_EQ(Real("mouse_lastbutton"), 2);
  struct Case {
    const char* expr;
    double expected;
  };
  // These edges all belong to the current step: right is both pressed and released, left is held,
  // and codes 4 and -2 read as no button.
  const Case cases[] = {
      {"mouse_check_button(mb_left)", 1},           {"mouse_check_button(mb_right)", 0},
      {"mouse_check_button(mb_any)", 1},            {"mouse_check_button(mb_none)", 0},
      {"mouse_check_button(4)", 0},                 {"mouse_check_button(-2)", 0},
      {"mouse_check_button_pressed(mb_right)", 1},  {"mouse_check_button_released(mb_right)", 1},
      {"mouse_check_button_released(mb_left)", 0},  {"mouse_check_button_pressed(mb_any)", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.expr), c.expected) << c.expr;
  // Codes 0 and 4 are not buttons, so neither changes mouse_lastbutton.
  Input_ButtonDown(0);
  Input_ButtonDown(4);
  EXPECT_EQ(Real("mouse_lastbutton"), 2);
  Input_ForgetEdges();
  EXPECT_EQ(Real("mouse_check_button_pressed(mb_any) + mouse_check_button_released(mb_any)"), 0);
  // A wheel notch is an edge like a press. It reads only until the next Input_ForgetEdges; down
  // counts 10 and up 1 in the check, so 10 means down only.
  Input_Wheel(false);
  EXPECT_EQ(Real("mouse_wheel_down() * 10 + mouse_wheel_up()"), 10);
  Input_ForgetEdges();
  EXPECT_EQ(Real("mouse_wheel_down()"), 0);
}

TEST_F(InputState_, CloseButtonIsEscapeWhenTheSettingSaysSo) {
  // Settings are global, so they are copied here and restored when the test ends.
  const GameSettings saved = CurrentSettings();
  CurrentSettings().opt_closeasesc = false;
  // With the setting off, the close button leaves the key state untouched.
  Input_CloseButton();
  EXPECT_EQ(Real("keyboard_check(vk_escape) + keyboard_key"), 0);

  CurrentSettings().opt_closeasesc = true;
  Input_CloseButton();
  EXPECT_EQ(Real("keyboard_check(vk_escape)"), 1);
  EXPECT_EQ(Real("keyboard_check_pressed(vk_escape)"), 1);
  EXPECT_EQ(Real("keyboard_key"), 27);
  EXPECT_EQ(Real("keyboard_lastkey"), 27);
  // No key-up follows from the window: after one step the key is let go.
  Input_ForgetEdges();
  EXPECT_EQ(Real("keyboard_check(vk_escape)"), 0);
  EXPECT_EQ(Real("keyboard_check_released(vk_escape)"), 1);
  EXPECT_EQ(Real("keyboard_key"), 0);
  Input_ForgetEdges();
  EXPECT_EQ(Real("keyboard_check_released(vk_escape)"), 0);
  CurrentSettings() = saved;
}

// ---- Joysticks without a joystick --------------------------------------------------------

TEST_F(InputState_, MissingJoysticksGiveTheFailedQueryResults) {
  platform::JoystickState js;
  // The failed-query results only hold with no stick present, so the test skips when joystick 1 or
  // 2 answers.
  if (platform::QueryJoystick(1, js) || platform::QueryJoystick(2, js)) GTEST_SKIP() << "a joystick is attached";
  struct Case {
    const char* expr;
    double expected;
  };
  // A missing stick reads as centred (101), as having no point-of-view hat (-1), and as zero or an
  // empty name otherwise. Joystick 7 gives the same centred result.
  const Case cases[] = {
      {"joystick_exists(1)", 0},       {"joystick_exists(2)", 0},         {"joystick_direction(1)", 101},
      {"joystick_direction(7)", 101},  {"joystick_xpos(1)", 0},           {"joystick_vpos(2)", 0},
      {"joystick_pov(1)", -1},         {"joystick_axes(2)", 0},           {"joystick_buttons(1)", 0},
      {"joystick_has_pov(1)", 0},      {"joystick_check_button(1, 1)", 0},
      {"string_length(joystick_name(1))", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Real(c.expr), c.expected) << c.expr;
}

TEST(Joystick, DirectionIsTheKeypadKeyOfTheStick) {
  struct Case {
    int32_t x, y, key;
  };
  // Axes run from 0 to 65535 with 32767 as the middle. An axis counts as pushed only below 20000
  // or above 44000, so 19999 and 44001 leave the centre while 20000 and 44000 stay in it. Results
  // follow the keypad layout: 103 104 105 on top, 100 101 102 in the middle, 97 98 99 at the
  // bottom. A small y is up, so (0, 0) gives 103.
  const Case cases[] = {
      {32767, 32767, 101}, {32767, 0, 104},     {32767, 19999, 104}, {32767, 20000, 101},
      {32767, 44000, 101}, {32767, 44001, 98},  {32767, 65535, 98},  {0, 32767, 100},
      {65535, 32767, 102}, {0, 0, 103},         {65535, 0, 105},     {0, 65535, 97},
      {65535, 65535, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(JoystickDirectionOf(c.x, c.y), c.key) << c.x << "," << c.y;
}

TEST_F(InputState_, InjectedKeysArriveWhenMessagesAreHandled) {
  // keyboard_key_press only queues a message. The key reads as down once io_handle has delivered
  // it, and the same holds for the release.
  Eval("keyboard_key_press(vk_left);");
  EXPECT_EQ(Real("keyboard_check(vk_left)"), 0);  // not yet
  Eval("io_handle();");
  EXPECT_EQ(Real("keyboard_check(vk_left)"), 1);
  Eval("keyboard_key_release(vk_left); io_handle();");
  EXPECT_EQ(Real("keyboard_check(vk_left)"), 0);
  EXPECT_EQ(Real("keyboard_check_released(vk_left)"), 1);
}

// ---- The phases of a step ---------------------------------------------------------------

namespace {

// One sprite, 16 by 16 at the origin, whose mask holds only its left half.
bool SpriteQuery16(int32_t sprite, RSpriteInfo& info) {
  // Only sprite 0 exists. Its box spans 0 to 15 on both axes, which matches its 16 by 16 size.
  if (sprite != 0) return false;
  info.frames = 1;
  info.width = info.height = 16;
  info.xorigin = info.yorigin = 0;
  info.box.left = info.box.top = 0;
  info.box.right = info.box.bottom = 15;
  return true;
}
// g_mask is indexed x * 16 + y, column by column, and columns 0 to 7 are set. The view holds a
// pointer into it, so it lives at file scope and is refilled on every query.
uint8_t g_mask[16 * 16];
bool MaskQuery16(int32_t sprite, double, RMaskView& m) {
  if (sprite != 0) return false;
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y) g_mask[x * 16 + y] = x < 8;
  m.w = m.h = 16;
  m.bits = g_mask;
  m.xorigin = m.yorigin = 0;
  return true;
}

struct Ev {
  int32_t type, number;
  std::string word;  // appended to the log when the event runs
};

class InputWorld : public ::testing::Test {
 protected:
  // Objects, rooms and the room order are emptied. The library code starts global.log empty, and
  // every event appends to it. The sprite and mask queries answer with the 16 by 16 sprite above.
  void SetUp() override {
    Installed();
    saved_ = CurrentSettings();
    ClearError();
    ClearObjects();
    ClearRooms();
    RoomOrder().clear();
    ResetLoopState();
    SetLibraryCode({"global.log = \"\";"});
    SetSpriteQuery(&SpriteQuery16);
    SetMaskQuery(&MaskQuery16);
    FreshInput();
  }
  void TearDown() override {
    // Undoes SetUp and also clears the joystick query and the scripted input that some tests
    // install, so neither reaches a later test.
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    ClearObjects();
    ClearRooms();
    RoomOrder().clear();
    RebuildEventTables();
    SetSpriteQuery(nullptr);
    SetMaskQuery(nullptr);
    platform::SetJoystickQuery(nullptr);
    CurrentSettings() = saved_;
    ResetLoopState();
    platform::SetScriptedInput({});
    FreshInput();
  }

  // An object whose events log "<id>:<word> "; returns its index.
  int32_t Object(const std::vector<Ev>& events) {
    std::vector<zr::testing::EventCode> coded;
    for (const Ev& e : events) coded.push_back({e.type, e.number, "global.log += string(id) + \":" + e.word + " \";"});
    // The counter gives each object a distinct name: obj1, obj2 and so on.
    return zr::testing::AddObjectWithEvents("obj" + std::to_string(++objects_), std::make_unique<CObject>(), coded);
  }
  // A room with instances (object, x, y) given ids from 100001 on, started.
  void Start(const std::vector<std::array<int32_t, 3>>& instances) {
    // The room is 640 by 480. Instance ids count up from 100001, the ids the expected logs use.
    auto r = std::make_unique<CRoom>();
    r->r_width = 640;
    r->r_height = 480;
    int32_t id = 100001;
    for (const auto& i : instances) {
      RRoomInstance s;
      s.object = i[0];
      s.x = i[1];
      s.y = i[2];
      s.id = id++;
      r->r_startinstance.push_back(s);
    }
    RoomOrder().push_back(AddRoom("rm", std::move(r)));
    GameStart();
    // Every instance gets sprite 0, so mouse checks go through the half-filled mask above.
    for (CInstance* inst : CurrentRoom()->r_instance) inst->SetSpriteIndex(0);
    FreshInput();  // the room start cleared it; the map too for the tests
    // Take discards whatever the room start logged, so the first Step returns only its own events.
    Take();
  }
  // Returns global.log, or an empty string if it cannot be read, and then sets the log back to
  // empty for the next step.
  static std::string Take() {
    RValue v;
    std::string s;
    if (GlobalGet(FindVariableIndex("log"), 0, v)) s = std::string(TextOf(v));
    RValue empty;
    SetString(empty, "");
    GlobalSet(FindVariableIndex("log"), 0, empty);
    return s;
  }
  // Runs one step the way the main loop does, and returns what it logged.
  static std::string Step() {
    // do_step is the loop's step hook. Calling FreeRetired after it frees instances retired during
    // the step before the next one runs.
    LoopHooks().do_step();
    FreeRetired();
    return Take();
  }
  // The move goes through Input_Message, the same path window messages take, rather than writing
  // the state directly.
  static void Mouse(int32_t x, int32_t y) {
    InputMessage m;
    m.kind = InputKind::MouseMove;
    m.x = x;
    m.y = y;
    Input_Message(m);
  }

 private:
  GameSettings saved_;
  int objects_ = 0;
};

}  // namespace

TEST_F(InputWorld, KeyEventsOfAStepComeInPassOrder) {
  const int32_t o = Object({{kEvKeyboard, 0, "none"},
                            {kEvKeyboard, 1, "any"},
                            {kEvKeyboard, 65, "A"},
                            {kEvKeyboard, 66, "B"},
                            {kEvKeyPress, 1, "pany"},
                            {kEvKeyPress, 65, "pA"},
                            {kEvKeyPress, 66, "pB"},
                            {kEvKeyRelease, 0, "rnone"},
                            {kEvKeyRelease, 65, "rA"},
                            {kEvKeyRelease, 66, "rB"}});
  Start({{o, 0, 0}});
  struct Case {
    std::vector<std::pair<bool, int32_t>> input;  // (down, key) before the step
    const char* log;
  };
  // Within a step every keyboard event comes first, then every key-press event, then every
  // key-release event. In each group, a key's own event runs before the any-key event. "none" runs
  // when no key is down and "rnone" when no key went up.
  const Case cases[] = {
      {{}, "100001:none 100001:rnone "},
      // Pressed and released within the step: keyboard, press and release.
      {{{true, 65}, {false, 65}}, "100001:A 100001:any 100001:pA 100001:pany 100001:rA "},
      // Held: the keyboard event only.
      {{{true, 66}}, "100001:B 100001:any 100001:pB 100001:pany 100001:rnone "},
      {{}, "100001:B 100001:any 100001:rnone "},
      {{{false, 66}}, "100001:none 100001:rB "},
      // Keys above 128 have no events of their own but count as keys.
      {{{true, 200}}, "100001:any 100001:pany 100001:rnone "},
      {{{false, 200}}, "100001:none "},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A case's inputs are applied in order before its step. The step's end forgets the edges, so
    // the next case starts with only the held keys.
    for (auto [down, key] : c.input) down ? Input_KeyDown(key) : Input_KeyUp(key);
    EXPECT_EQ(Step(), c.log) << "step " << n++;
  }
}

TEST_F(InputWorld, MappedKeyRaisesTheEventOfItsTarget) {
  const int32_t o = Object({{kEvKeyboard, 65, "A"}, {kEvKeyboard, 66, "B"}, {kEvKeyPress, 66, "pB"}});
  Start({{o, 0, 0}});
  // With A mapped to B, holding A raises B's keyboard and press events and never A's.
  Eval("keyboard_set_map(65, 66);");
  Input_KeyDown(65);
  EXPECT_EQ(Step(), "100001:B 100001:pB ");
}

TEST_F(InputWorld, MousePhaseOrderUnderTheMouseAndForAll) {
  const int32_t o = Object({{kEvMouse, 0, "left"},
                            {kEvMouse, 1, "right"},
                            {kEvMouse, 3, "nobutton"},
                            {kEvMouse, 4, "lpress"},
                            {kEvMouse, 5, "rpress"},
                            {kEvMouse, 8, "rrelease"},
                            {kEvMouse, 12, "gpress"},
                            {kEvMouse, 13, "grelease"},
                            {kEvMouse, 50, "gleft"},
                            {kEvMouse, 51, "gright"},
                            {kEvMouse, 53, "glpress"},
                            {kEvMouse, 54, "grpress"},
                            {kEvMouse, 57, "grrelease"},
                            {kEvMouse, 60, "wheelup"},
                            {kEvMouse, 61, "wheeldown"}});
  // One instance at the origin, one far away: only the first is under (4, 4).
  Start({{o, 0, 0}, {o, 100, 100}});
  Mouse(4, 4);
  Input_ButtonDown(1);
  Input_ButtonDown(2);
  // For each held button, the under-the-mouse event runs for 100001, then the global one runs for
  // both instances. Next come the presses: for each, the under-the-mouse press, event 12 for both
  // instances, then that button's global press for both. Two buttons were pressed, so event 12
  // appears twice.
  EXPECT_EQ(Step(),
            "100001:left 100001:gleft 100002:gleft 100001:right 100001:gright 100002:gright "
            "100001:lpress 100001:gpress 100002:gpress 100001:glpress 100002:glpress "
            "100001:rpress 100001:gpress 100002:gpress 100001:grpress 100002:grpress ");
  Input_ButtonUp(2);
  Input_Wheel(true);
  Input_Wheel(false);
  // Left is still held. Right's release raises event 8 for the instance under the mouse, 13 for
  // both instances and 57 for both. The wheel events then go to both instances regardless of
  // position, up before down.
  EXPECT_EQ(Step(),
            "100001:left 100001:gleft 100002:gleft 100001:rrelease 100001:grelease 100002:grelease "
            "100001:grrelease 100002:grrelease 100001:wheelup 100002:wheelup 100001:wheeldown 100002:wheeldown ");
  Input_ButtonUp(1);
  // This step handles left's release and is left unchecked, so the step after it has no button at
  // all.
  Step();
  // No button: the No Button event for the instances under the mouse.
  EXPECT_EQ(Step(), "100001:nobutton ");
  // Away from both instances, the step raises nothing, not even No Button.
  Mouse(300, 300);
  EXPECT_EQ(Step(), "");
}

TEST_F(InputWorld, UnderTheMouseMeansInsideThePreciseMask) {
  const int32_t o = Object({{kEvMouse, 3, "over"}, {kEvMouse, 10, "enter"}, {kEvMouse, 11, "leave"}});
  Start({{o, 0, 0}});
  struct Case {
    int32_t x, y;
    const char* log;
  };
  Mouse(50, 50);
  // Starting at (50, 50) and stepping once puts the instance's last state outside, so the first
  // row raises no leave.
  Step();
  // Enter and leave fire only on a change, so (6, 10) right after (4, 4) gives only the over
  // event. (12, 4) lies inside the 0 to 15 box but in columns 8 to 15, which the mask leaves
  // empty, so it counts as outside. (16, 15) lies just past the box.
  const Case cases[] = {
      {50, 50, ""},
      {4, 4, "100001:over 100001:enter "},  // in the mask's left half
      {6, 10, "100001:over "},
      {12, 4, "100001:leave "},             // in the box, outside the mask
      {40, 4, ""},
      {7, 15, "100001:over 100001:enter "},
      {16, 15, "100001:leave "},            // just outside the box
  };
  for (const Case& c : cases) {
    Mouse(c.x, c.y);
    // Reading the position between steps leaves the phase's previous one alone.
    EXPECT_EQ(Real("mouse_x"), c.x);
    EXPECT_EQ(Real("mouse_y"), c.y);
    EXPECT_EQ(Step(), c.log) << c.x << "," << c.y;
  }
}

TEST_F(InputWorld, CloseButtonRaisesItsEventOnceOrEndsTheGameAsEscape) {
  const int32_t o = Object({{kEvOther, kOtherCloseButton, "close"}, {kEvKeyPress, 27, "pEsc"}});
  Start({{o, 0, 0}});
  CurrentSettings().opt_closeasesc = false;
  InputMessage close;
  close.kind = InputKind::Close;
  Input_Message(close);
  // With opt_closeasesc off, the close message raises the close-button event in the next step only
  // and requests nothing of the room.
  EXPECT_EQ(Step(), "100001:close ");
  EXPECT_EQ(Step(), "");
  EXPECT_EQ(RoomRequest, kRequestNone);

  // As Escape it is pressed; with Escape ending the game the step stops at
  // the built-in keys, before any event.
  CurrentSettings().opt_closeasesc = true;
  CurrentSettings().opt_escend = false;
  Input_Message(close);
  // With close acting as Escape but opt_escend off, the step raises the Escape press event.
  EXPECT_EQ(Step(), "100001:pEsc ");
  CurrentSettings().opt_escend = true;
  Input_Message(close);
  // With opt_escend on, the step logs nothing and leaves an end request.
  EXPECT_EQ(Step(), "");
  EXPECT_EQ(RoomRequest, kRequestEnd);
  // RoomRequest is global. Setting it back keeps the pending end from acting in later steps or
  // tests.
  RoomRequest = kRequestNone;
}

namespace {
// Joystick 1 pushed up and left with buttons 1 and 8 held; joystick 2 pushed
// down and right with button 3; either may be unplugged.
bool g_joy_plugged[3] = {false, true, true};
// Joystick 1 has x 0 and y 10000, both below 20000, so it points up-left (103). Joystick 2 has x
// 65535 and y 50000, both above 44000, so it points down-right (99). Bit n-1 of buttons is button
// n: 1u << 2 is button 3, and 1u | 1u << 7 are buttons 1 and 8.
bool FakeJoysticks(int32_t id, platform::JoystickState& js) {
  if (!g_joy_plugged[id == 2 ? 2 : 1]) return false;
  js = platform::JoystickState{};
  js.axes = 3;
  js.button_count = 8;
  if (id == 2) {
    js.axis[0] = 65535;
    js.axis[1] = 50000;
    js.axis[2] = 0;
    js.buttons = 1u << 2;
  } else {
    js.axis[0] = 0;
    js.axis[1] = 10000;
    js.buttons = 1u | 1u << 7;
    js.has_pov = true;
    js.pov = 90;
  }
  return true;
}
}  // namespace

TEST_F(InputWorld, JoystickEventsAndFunctionsThroughTheQuery) {
  std::vector<Ev> events;
  const char* const names[] = {"left", "right", "up", "down"};
  for (int j = 0; j < 2; ++j) {
    // Joystick 1's events start at 16 and joystick 2's at 31. Left, right, up and down are base to
    // base+3, and button b is base+4+b, so joystick 2's button 3 is event 38.
    const int32_t base = 16 + 15 * j;
    const std::string p = "j" + std::to_string(j + 1);
    for (int d = 0; d < 4; ++d) events.push_back({kEvMouse, base + d, p + names[d]});
    for (int b = 1; b <= 8; ++b) events.push_back({kEvMouse, base + 4 + b, p + "b" + std::to_string(b)});
  }
  const int32_t o = Object(events);
  Start({{o, 0, 0}});
  platform::SetJoystickQuery(&FakeJoysticks);
  g_joy_plugged[1] = g_joy_plugged[2] = true;
  // Within a step, joystick 1's events come before joystick 2's, and each stick's directions come
  // before its buttons.
  EXPECT_EQ(Step(), "100001:j1left 100001:j1up 100001:j1b1 100001:j1b8 100001:j2right 100001:j2down 100001:j2b3 ");
  struct Case {
    const char* expr;
    double expected;
  };
  // xpos is axis / 32767 - 1, so 0 gives -1 and 65535 gives a little over 1. joystick_direction(0)
  // reads 103 because FakeJoysticks answers id 0 as joystick 1. Button 33 lies past the 32-bit
  // button set and reads 0.
  const Case cases[] = {
      {"joystick_exists(1)", 1},          {"joystick_direction(1)", 103},   {"joystick_direction(2)", 99},
      {"joystick_direction(0)", 103},     {"joystick_xpos(1)", -1},         {"joystick_xpos(2)", 65535 / 32767.0 - 1},
      {"joystick_zpos(2)", -1},           {"joystick_ypos(2)", 50000 / 32767.0 - 1},
      {"joystick_pov(1)", 90},            {"joystick_has_pov(2)", 0},       {"joystick_axes(1)", 3},
      {"joystick_buttons(2)", 8},         {"joystick_check_button(1, 8)", 1}, {"joystick_check_button(1, 2)", 0},
      {"joystick_check_button(2, 3)", 1}, {"joystick_check_button(2, 33)", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Real(c.expr), c.expected) << c.expr;
  // An unplugged joystick raises nothing and gives the failed query's results.
  g_joy_plugged[1] = false;
  EXPECT_EQ(Step(), "100001:j2right 100001:j2down 100001:j2b3 ");
  // The unplugged joystick 1 reads as centred (101) and absent (0), so 101 * 10 + 0 = 1010.
  EXPECT_EQ(Real("joystick_direction(1) * 10 + joystick_exists(1)"), 1010);
  EXPECT_EQ(Real("joystick_pov(1)"), -1);
  platform::SetJoystickQuery(nullptr);
}

TEST_F(InputWorld, EdgesLastOneStepAndAnInactiveWindowWouldClearThem) {
  const int32_t o = Object({{kEvKeyPress, 65, "pA"}, {kEvKeyboard, 65, "A"}});
  Start({{o, 0, 0}});
  // A stays held through two steps. The press event runs only in the first, while the keyboard
  // event runs in both.
  Input_KeyDown(65);
  EXPECT_EQ(Step(), "100001:A 100001:pA ");
  EXPECT_EQ(Real("keyboard_check_pressed(65)"), 0);  // forgotten at the step's end
  EXPECT_EQ(Step(), "100001:A ");
  // A new room clears the state.
  GameEnd();
  FreeRetiredNow();
  GameStart();
  EXPECT_EQ(Real("keyboard_check(65)"), 0);
}

// ---- Scripted input ----------------------------------------------------------------------

TEST(ScriptedInput, LinesAndTheMessagesTheyGive) {
  struct Case {
    const char* line;
    std::vector<InputMessage> messages;
  };
  using K = InputKind;
  // A single character names that key in either case, so "7" is 55 and "0" is 48. Two or more
  // digits give a raw code, so "07" is 7 and "00" is 0. Words may be split by runs of spaces or
  // tabs, and a middle button is 3. After "text", only the one separator is dropped, so a second
  // space and '#' are typed.
  const Case cases[] = {
      {"3 key down A", {{K::KeyDown, 65}}},
      {"3 key up a", {{K::KeyUp, 65}}},
      {"3 KEY DOWN vk_left", {{K::KeyDown, 37}}},
      {"3 key down 200", {{K::KeyDown, 200}}},
      {"3 key down F12", {{K::KeyDown, 123}}},
      {"3 key down numpad8", {{K::KeyDown, 104}}},
      {"3 key down 7", {{K::KeyDown, 55}}},
      {"3 key down 07", {{K::KeyDown, 7}}},
      {"3 key down 0", {{K::KeyDown, 48}}},
      {"3 key down 00", {{K::KeyDown, 0}}},
      {"3 tap space", {{K::KeyDown, 32}, {K::KeyUp, 32}}},
      {"3\tbutton  down\tmiddle", {{K::ButtonDown, 3}}},
      {"3 button up 2", {{K::ButtonUp, 2}}},
      {"3 wheel down", {{K::WheelDown}}},
      {"3 mouse -5 700", {{K::MouseMove, 0, -5, 700}}},
      {"3 close", {{K::Close}}},
      {"3 text a b", {{K::Char, 'a'}, {K::Char, ' '}, {K::Char, 'b'}}},
      {"3 text  #", {{K::Char, ' '}, {K::Char, '#'}}},
      {"3 text \\b\\r\\s\\\\\\x41\\u{e9}", {{K::Char, 8}, {K::Char, 13}, {K::Char, 32}, {K::Char, '\\'},
                                            {K::Char, 'A'}, {K::Char, 0xE9}}},
      {"3 text \xC3\xA9", {{K::Char, 0xE9}}},
      {"3 text \xF4\x8F\xBF\xBF", {{K::Char, 0x10FFFF}}},
      // Bytes that are no UTF-8 character each type the replacement character.
      {"3 text \xF4\x90\x80\x80", {{K::Char, 0xFFFD}, {K::Char, 0xFFFD}, {K::Char, 0xFFFD}, {K::Char, 0xFFFD}}},
      {"3 text \xF7\xBF\xBF\xBF" "a", {{K::Char, 0xFFFD}, {K::Char, 0xFFFD}, {K::Char, 0xFFFD}, {K::Char, 0xFFFD}, {K::Char, 'a'}}},
      {"3 text \xFF\xC3", {{K::Char, 0xFFFD}, {K::Char, 0xFFFD}}},
  };
  for (const Case& c : cases) {
    std::vector<platform::ScriptedInput> out;
    std::string error;
    ASSERT_TRUE(platform::ParseInputScript(c.line, out, error)) << c.line << ": " << error;
    ASSERT_EQ(out.size(), c.messages.size()) << c.line;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].step, 3) << c.line;
      EXPECT_EQ(out[i].message.kind, c.messages[i].kind) << c.line << " #" << i;
      EXPECT_EQ(out[i].message.code, c.messages[i].code) << c.line << " #" << i;
      EXPECT_EQ(out[i].message.x, c.messages[i].x) << c.line;
      EXPECT_EQ(out[i].message.y, c.messages[i].y) << c.line;
      // What the recorder writes reads back as the same message.
      std::vector<platform::ScriptedInput> again;
      const std::string line = platform::FormatInputLine(3, out[i].message);
      ASSERT_TRUE(platform::ParseInputScript(line, again, error)) << line << ": " << error;
      ASSERT_EQ(again.size(), 1u) << line;
      EXPECT_EQ(again[0].message.kind, out[i].message.kind) << line;
      EXPECT_EQ(again[0].message.code, out[i].message.code) << line;
    }
  }
}

TEST(ScriptedInput, MalformedLinesAreReportedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error_start;
  };
  // The error text starts with the line number, counted over every line including comments and
  // blank ones, then ": " and a message. Steps below 1 are refused, as are missing or extra words,
  // codes over 255, "-01", unknown names, button 0, an empty text, a bad escape and a step that
  // overflows. On any failure, out stays empty even if earlier lines parsed.
  const Case cases[] = {
      {"1 key down A\n0 key down A\n", "2: "},
      {"# comment\n\n   \n-3 wheel up\n", "4: "},
      {"1 key down\n", "1: "},
      {"1 key down A B\n", "1: "},
      {"1 key press A\n", "1: "},
      {"1 key down 256\n", "1: "},
      {"1 key down -01\n", "1: "},
      {"1 key down nosuchkey\n", "1: "},
      {"1 button down 0\n", "1: "},
      {"1 mouse 1\n", "1: "},
      {"1 mouse 1 y\n", "1: "},
      {"1 mouse 99999999999 1\n", "1: "},
      {"1 wheel sideways\n", "1: "},
      {"1 text\n", "1: "},
      {"1 text abc\\\n", "1: "},
      {"1 text \\x4\n", "1: "},
      {"1 text \\u{110000}\n", "1: "},
      {"1 text \\u{}\n", "1: "},
      {"1\n", "1: "},
      {"99999999999999999999 close\n", "1: "},
      {"1 close now\r\n", "1: "},
      {"1 dance\n", "1: "},
  };
  for (const Case& c : cases) {
    std::vector<platform::ScriptedInput> out;
    std::string error;
    EXPECT_FALSE(platform::ParseInputScript(c.text, out, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.text << " -> " << error;
    EXPECT_GT(error.size(), std::string(c.error_start).size()) << c.text;
    EXPECT_TRUE(out.empty()) << c.text;
  }
  // Windows line ends, comments and blank lines are fine; steps may come in any order.
  std::vector<platform::ScriptedInput> out;
  std::string error;
  // Carriage returns, comments and blank lines are accepted. The result is ordered by step, so
  // step 2's wheel comes first, and here step 5's messages keep their written order.
  ASSERT_TRUE(platform::ParseInputScript("# x\r\n5 tap A\r\n\r\n2 wheel up\r\n  # y\n5 close", out, error)) << error;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].step, 2);
  EXPECT_EQ(out[1].message.kind, InputKind::KeyDown);
  EXPECT_EQ(out[2].message.kind, InputKind::KeyUp);
  EXPECT_EQ(out[3].message.kind, InputKind::Close);
}

TEST(ScriptedInput, ArbitraryTextIsParsedOrRefusedWithoutHarm) {
  // Pieces of valid lines mixed with stray bytes; each text either parses or
  // gives an error naming a line that exists.
  const char* const words[] = {"1",   "2",    "key",  "down", "up",     "tap",  "text", "\\",  "\\x", "\\u{",
                               "}",   "mouse", "-",   "999",  "button", "left", "wheel", "close", "#",    "\n",
                               "\r", "\t",   " ",   "\xC3", "\xFF", "A",    "F99",  "vk_",   "0",    "\xE2\x82"};
  // A fixed seed builds the same 3000 texts on every run. The multiplier and increment are the
  // common linear congruential constants, and dropping the low 8 bits skips the bits that repeat
  // soonest.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = int(next() % 24);
    for (int i = 0; i < n; ++i) {
      // One piece in five is a random byte and the rest are pieces of valid lines. Half of the
      // pieces get a space after them.
      if (next() % 5 == 0) text += char(next() & 0xFF);
      else text += words[next() % (sizeof words / sizeof *words)];
      if (next() % 2) text += ' ';
    }
    std::vector<platform::ScriptedInput> out;
    std::string error;
    if (platform::ParseInputScript(text, out, error)) {
      for (const auto& e : out) ASSERT_GE(e.step, 1) << text;
      continue;
    }
    // The line count is one more than the number of newlines. strtoul reads the number at the
    // start of the error, which must name a line between 1 and that count.
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    const size_t line = std::strtoul(error.c_str(), nullptr, 10);
    EXPECT_GE(line, 1u) << text << " -> " << error;
    EXPECT_LE(line, lines) << text << " -> " << error;
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(InputWorld, ScriptedInputArrivesBeforeTheInputPhasesOfItsStep) {
  const int32_t o = Object({{kEvStep, kStepBegin, "begin"},
                            {kEvKeyPress, 65, "pA"},
                            {kEvKeyRelease, 65, "rA"},
                            {kEvMouse, 53, "glpress"},
                            {kEvMouse, 56, "glrelease"},
                            {kEvMouse, 10, "enter"}});
  Start({{o, 20, 20}});
  // Steps are counted over the run; this script starts after the steps so far.
  const int64_t base = InputStepNumber();
  std::vector<platform::ScriptedInput> events;
  std::string error;
  // The instance at (20, 20) puts (23, 23) at its local (3, 3), inside the filled left half of the
  // mask. The move therefore raises enter, and the left press raises the global press, both on the
  // step the key goes up.
  const std::string script = std::to_string(base + 2) + " key down A\n" + std::to_string(base + 3) +
                             " key up A\n" + std::to_string(base + 3) + " mouse 23 23\n" +
                             std::to_string(base + 3) + " button down left\n" + std::to_string(base + 4) +
                             " button up left\n";
  ASSERT_TRUE(platform::ParseInputScript(script, events, error)) << error;
  platform::SetScriptedInput(events);
  const char* expected[] = {
      "100001:begin ",
      "100001:begin 100001:pA ",
      // The key's release and the mouse's arrival belong to the same step.
      "100001:begin 100001:rA 100001:glpress 100001:enter ",
      "100001:begin 100001:glrelease ",
      "100001:begin ",
  };
  // In every step the Begin Step event is logged before the input events that step delivers.
  for (const char* e : expected) EXPECT_EQ(Step(), e);
}

TEST_F(InputWorld, WaitingForAKeyTakesTheNextScriptedStepAndNeverHangs) {
  Start({});
  // Nothing can arrive (no display, no script): the wait gives up.
  Eval("keyboard_wait();");
  EXPECT_EQ(Real("keyboard_lastkey"), 0);
  std::vector<platform::ScriptedInput> events;
  std::string error;
  // The script's steps lie far past the current step. keyboard_wait reaches the key's step and
  // also delivers the right-button press from the step before.
  ASSERT_TRUE(platform::ParseInputScript("900000000 button down right\n900000001 key down Q\n", events, error));
  platform::SetScriptedInput(events);
  Eval("keyboard_wait();");
  EXPECT_EQ(Real("keyboard_lastkey"), 'Q');
  EXPECT_EQ(Real("mouse_lastbutton"), 2);  // the steps before it arrived too
  Eval("mouse_wait();");
  EXPECT_EQ(Real("mouse_lastbutton"), 0);  // the script is used up
}

// ---- Window events to input messages ---------------------------------------------------

#ifdef HAVE_SDL_HEADERS
namespace {
// Collects every message HandleInputEvent sends while Hear is the sink.
std::vector<InputMessage> g_heard;
void Hear(const InputMessage& m) { g_heard.push_back(m); }
}  // namespace

TEST(WindowInput, KeysOfTheKeyboardBecomeVirtualKeyCodes) {
  // VirtualKeyOf gives 0 for A when SDL support was left out, and the test is then skipped.
  if (!platform::VirtualKeyOf(SDLK_a, SDL_SCANCODE_A)) GTEST_SKIP() << "built without SDL";
  struct Case {
    int32_t keycode, scancode, vk;
  };
  const Case cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 65},           {SDLK_z, SDL_SCANCODE_Z, 90},
      {SDLK_0, SDL_SCANCODE_0, 48},           {SDLK_9, SDL_SCANCODE_9, 57},
      {SDLK_F1, SDL_SCANCODE_F1, 112},        {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},     {SDLK_UP, SDL_SCANCODE_UP, 38},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},   {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16}, {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},   {SDLK_RALT, SDL_SCANCODE_RALT, 18},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13}, {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27}, {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8}, {SDLK_TAB, SDL_SCANCODE_TAB, 9},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},     {SDLK_KP_8, SDL_SCANCODE_KP_8, 104},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106}, {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 46}, {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
      {SDLK_COMMA, SDL_SCANCODE_COMMA, 188},
      // A layout's own letter falls back on the key's place.
      {0xE9, SDL_SCANCODE_Q, 'Q'},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::VirtualKeyOf(c.keycode, c.scancode), c.vk) << c.keycode;
  // Names and codes of the script format go both ways.
  for (int32_t vk = 0; vk < 256; ++vk) EXPECT_EQ(platform::KeyFromName(platform::KeyName(vk)), vk) << vk;
}

TEST(WindowInput, EventsBecomeMessages) {
  if (!platform::VirtualKeyOf(SDLK_a, SDL_SCANCODE_A)) GTEST_SKIP() << "built without SDL";
  // Messages are captured here instead of reaching the input state. Input_Message is put back as
  // the sink once the events are sent.
  platform::SetInputSink(&Hear);
  g_heard.clear();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_BACKSPACE;
  e.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  // An input event returns true. A backspace key-down sends both a KeyDown and a Char 8, as the
  // expected list shows.
  EXPECT_TRUE(platform::HandleInputEvent(e));
  e.type = SDL_KEYUP;
  platform::HandleInputEvent(e);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro sign
  platform::HandleInputEvent(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  platform::HandleInputEvent(e);
  // Button X1 sends no message.
  e.button.button = SDL_BUTTON_X1;  // no button of the games
  platform::HandleInputEvent(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  // A y of -2 sends a single WheelDown, and a flipped direction turns the same event into WheelUp.
  e.wheel.y = -2;
  platform::HandleInputEvent(e);
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  platform::HandleInputEvent(e);
  e = SDL_Event{};
  e.type = SDL_WINDOWEVENT;
  // A window event is not input, so HandleInputEvent returns false and sends nothing.
  EXPECT_FALSE(platform::HandleInputEvent(e));
  platform::SetInputSink(&Input_Message);

  const std::vector<std::pair<InputKind, int32_t>> expected = {
      {InputKind::KeyDown, 8}, {InputKind::Char, 8},         {InputKind::KeyUp, 8},
      {InputKind::Char, 'a'},  {InputKind::Char, 0xE9},       {InputKind::Char, 0x20AC},
      {InputKind::ButtonDown, 2}, {InputKind::WheelDown, 0},  {InputKind::WheelUp, 0},
  };
  ASSERT_EQ(g_heard.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_heard[i].kind, expected[i].first) << i;
    EXPECT_EQ(g_heard[i].code, expected[i].second) << i;
  }
}
#endif
