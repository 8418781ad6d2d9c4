// Game controllers: a controller (SDL's virtual one, fed axis by axis) read
// as the games' joystick, the slots devices take, the pad map's text format,
// and the keys a pad map presses for a game that only reads the keyboard.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Event_Class.h"
#include "Event_Main.h"
#include "Input_State.h"
#include "World_Retire.h"
#include "platform/Input.h"
#include "platform/PadMap.h"
#include "runner/GameSettings.h"
#include "world/tests/world_install.h"

using namespace zr;
using platform::JoystickState;
using platform::PadMap;

namespace {

// A virtual game controller: SDL's layout of 15 buttons (a, b, x, y, back,
// guide, start, the stick clicks, the shoulders, the d-pad) and 6 axes
// (the sticks, then the triggers, which rest at -32768 on the raw axis).
class VirtualPad {
 public:
  VirtualPad() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    joy_ = SDL_JoystickOpen(index);
    EXPECT_NE(joy_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joy_);
    Axis(4, -32768);
    Axis(5, -32768);
  }
  ~VirtualPad() {
    SDL_JoystickClose(joy_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy_, b, down ? 1 : 0); }
  void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joy_, axis, value); }

 private:
  SDL_Joystick* joy_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class Pads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    platform::SetJoystickQuery(nullptr);
    platform::SetRawJoysticks(false);
  }
  void TearDown() override { platform::SetRawJoysticks(false); }
};

JoystickState Query(int32_t id) {
  JoystickState js;
  EXPECT_TRUE(platform::QueryJoystick(id, js)) << "joystick " << id;
  return js;
}

}  // namespace

TEST_F(Pads, AControllerIsReadInTheGamesJoystickLayout) {
  VirtualPad pad;
  JoystickState js = Query(1);
  EXPECT_EQ(js.axes, 6);
  EXPECT_EQ(js.button_count, 11);
  EXPECT_TRUE(js.has_pov);
  EXPECT_EQ(js.pov, -1);
  EXPECT_EQ(js.buttons, 0u);
  for (int a = 0; a < 6; ++a) EXPECT_EQ(js.axis[a], 32768) << "axis " << a;  // sticks centred, triggers let go
  EXPECT_EQ(platform::JoystickName(1), "Virtual Controller");

  // Buttons by the games' numbers (bit b - 1 for button b).
  struct ButtonCase {
    SDL_GameControllerButton button;
    uint32_t bit;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, 1u << 0},           {SDL_CONTROLLER_BUTTON_B, 1u << 1},
      {SDL_CONTROLLER_BUTTON_X, 1u << 2},           {SDL_CONTROLLER_BUTTON_Y, 1u << 3},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1u << 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1u << 5},
      {SDL_CONTROLLER_BUTTON_BACK, 1u << 6},        {SDL_CONTROLLER_BUTTON_START, 1u << 7},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 1u << 8},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1u << 9},
      {SDL_CONTROLLER_BUTTON_GUIDE, 1u << 10},
  };
  for (const ButtonCase& c : buttons) {
    pad.Button(c.button, true);
    EXPECT_EQ(Query(1).buttons, c.bit) << "SDL button " << c.button;
    pad.Button(c.button, false);
  }

  // Axes: the sticks x, y, z, r; the triggers u, v, from the middle (let go)
  // to 65535 (pulled).
  struct AxisCase {
    int raw;
    int16_t value;
    int game_axis;
    int32_t want;
  };
  const AxisCase axes[] = {
      {0, -32768, 0, 0}, {1, 32767, 1, 65535}, {2, 32767, 2, 65535},
      {3, -32768, 3, 0}, {4, 32767, 4, 65535}, {5, 32767, 5, 65535},
  };
  for (const AxisCase& c : axes) {
    pad.Axis(c.raw, c.value);
    EXPECT_EQ(Query(1).axis[c.game_axis], c.want) << "raw axis " << c.raw;
    pad.Axis(c.raw, c.raw >= 4 ? -32768 : 0);
  }

  // The d-pad is the point of view, diagonals included.
  struct PovCase {
    std::vector<SDL_GameControllerButton> held;
    int32_t pov;
  };
  const PovCase povs[] = {
      {{SDL_CONTROLLER_BUTTON_DPAD_UP}, 0},
      {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 45},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN}, 180},
      {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 225},
      {{SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 270},
  };
  for (const PovCase& c : povs) {
    for (auto b : c.held) pad.Button(b, true);
    EXPECT_EQ(Query(1).pov, c.pov);
    for (auto b : c.held) pad.Button(b, false);
  }

  // Read raw, the device reports its own layout.
  platform::SetRawJoysticks(true);
  js = Query(1);
  EXPECT_EQ(js.button_count, 15);
  EXPECT_FALSE(js.has_pov);
}

TEST_F(Pads, DevicesKeepTheirSlotInTheOrderTheyWereConnected) {
  // Which pad a slot holds: each pad holds its own button down.
  auto held = [](int32_t id) {
    JoystickState js;
    return platform::QueryJoystick(id, js) ? int(js.buttons) : -1;
  };
  auto first = std::make_unique<VirtualPad>();
  first->Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(held(1), 1);
  EXPECT_EQ(held(2), -1);
  auto second = std::make_unique<VirtualPad>();
  second->Button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(held(1), 1);
  EXPECT_EQ(held(2), 2);
  // The first unplugged: joystick 2 stays where it is; the next pad plugged
  // in becomes joystick 1.
  first.reset();
  EXPECT_EQ(held(1), -1);
  EXPECT_EQ(held(2), 2);
  auto third = std::make_unique<VirtualPad>();
  third->Button(SDL_CONTROLLER_BUTTON_X, true);
  EXPECT_EQ(held(1), 4);
  EXPECT_EQ(held(2), 2);
}

// ---- The pad map's text ----------------------------------------------------------

TEST(PadMapText, ParsesControlsAndKeysAndReadsBackAsWritten) {
  const std::string text =
      "# jump and run\n"
      "\n"
      "a space\n"
      "  A   Z   # case is ignored\r\n"
      "leftx- left\n"
      "righty+ vk_numpad2\n"
      "lefttrigger 17\n"
      "dpup up\n"
      "a enter\n";
  PadMap map;
  std::string error;
  ASSERT_TRUE(platform::ParsePadMap(text, map, error)) << error;
  EXPECT_EQ(platform::FormatPadMap(map),
            "a enter\na space\na Z\ndpup up\nleftx- left\nrighty+ numpad2\nlefttrigger control\n");
  PadMap back;
  ASSERT_TRUE(platform::ParsePadMap(platform::FormatPadMap(map), back, error)) << error;
  EXPECT_EQ(back, map);
  ASSERT_TRUE(platform::ParsePadMap(platform::FormatPadMap(platform::DefaultPadMap()), back, error)) << error;
  EXPECT_EQ(back, platform::DefaultPadMap());
  EXPECT_EQ(platform::FormatPadMap(platform::DefaultPadMap()),
            "a space\nb escape\nx control\ny shift\nstart enter\ndpup up\ndpdown down\ndpleft left\ndpright right\n"
            "leftx- left\nleftx+ right\nlefty- up\nlefty+ down\n");
}

TEST(PadMapText, AMalformedLineIsNamedByItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a space\nb\n", "2: expected 'CONTROL KEY'"},
      {"a space escape\n", "1: expected 'CONTROL KEY'"},
      {"# c\nz space\n", "2: unknown control 'z'"},
      {"leftx left\n", "1: say which half of the stick: 'leftx-' or 'leftx+'"},
      {"a nokey\n", "1: unknown key 'nokey'"},
      {"a 256\n", "1: unknown key '256'"},
      {"a 00\n", "1: unknown key '00'"},
      {"a 01\n", "1: unknown key '01'"},
      {"a -5\n", "1: unknown key '-5'"},
  };
  for (const Case& c : cases) {
    PadMap map;
    map.keys[0].set(65);
    std::string error;
    EXPECT_FALSE(platform::ParsePadMap(c.text, map, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    EXPECT_EQ(map, PadMap{}) << c.text;  // nothing half read is kept
  }
}

TEST(PadMapText, ControlsOfAJoystickState) {
  using platform::PadControlsOf;
  auto bit = [](int c) { return 1u << c; };
  struct Case {
    const char* what;
    JoystickState js;
    uint32_t want;
  };
  JoystickState rest;
  rest.axes = 6;
  rest.has_pov = true;
  auto with = [&](auto change) {
    JoystickState js = rest;
    change(js);
    return js;
  };
  const Case cases[] = {
      {"at rest", rest, 0},
      {"buttons 1, 8, 11", with([](JoystickState& j) { j.buttons = 1u | 1u << 7 | 1u << 10; }),
       bit(platform::kPadA) | bit(platform::kPadStart) | bit(platform::kPadGuide)},
      {"pov 45", with([](JoystickState& j) { j.pov = 45; }), bit(platform::kPadDpUp) | bit(platform::kPadDpRight)},
      {"pov 270", with([](JoystickState& j) { j.pov = 270; }), bit(platform::kPadDpLeft)},
      {"pov 315", with([](JoystickState& j) { j.pov = 315; }), bit(platform::kPadDpLeft) | bit(platform::kPadDpUp)},
      {"no pov", with([](JoystickState& j) { j.has_pov = false, j.pov = 0; }), 0},
      {"stick at the thresholds", with([](JoystickState& j) { j.axis[0] = 20000, j.axis[1] = 44000; }), 0},
      {"stick beyond them", with([](JoystickState& j) { j.axis[0] = 19999, j.axis[1] = 44001; }),
       bit(platform::kPadLeftXMinus) | bit(platform::kPadLeftYPlus)},
      {"right stick", with([](JoystickState& j) { j.axis[2] = 65535, j.axis[3] = 0; }),
       bit(platform::kPadRightXPlus) | bit(platform::kPadRightYMinus)},
      {"triggers", with([](JoystickState& j) { j.axis[4] = 65535, j.axis[5] = 40000; }),
       bit(platform::kPadLeftTrigger)},
      // Axes the device does not have count as at rest.
      {"two axes", with([](JoystickState& j) { j.axes = 2, j.axis[2] = 0, j.axis[4] = 65535; }), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PadControlsOf(c.js), c.want) << c.what;
}

// ---- Controllers reaching a game ---------------------------------------------------

namespace {

class PadGame : public Pads {
 protected:
  void SetUp() override {
    Pads::SetUp();
    zr::testing::InstallWorldOnce();
    zr::testing::ResetWorld(100000, "global.log = \"\";");
    platform::SetPadMap(&platform::DefaultPadMap());
  }
  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    platform::DeliverPadKeys(false);  // keys still held are let go
    ResetGameTables();
    RebuildEventTables();
    platform::SetPadMap(&platform::DefaultPadMap());
    Input_Clear();
    Pads::TearDown();
  }

  // An object whose events log "<word> "; the game started with one of it.
  void Start(const std::vector<zr::testing::EventCode>& events) {
    std::vector<zr::testing::EventCode> coded;
    for (const auto& e : events) coded.push_back({e.type, e.number, "global.log += \"" + e.code + " \";"});
    const int32_t o = zr::testing::AddObjectWithEvents("obj", std::make_unique<CObject>(), coded);
    auto r = std::make_unique<CRoom>();
    RRoomInstance s;
    s.object = o;
    s.id = 100001;
    r->r_startinstance.push_back(s);
    RoomOrder().push_back(AddRoom("rm", std::move(r)));
    GameStart();
    Take();
  }
  static std::string Take() {
    RValue v;
    std::string s;
    if (GlobalGet(FindVariableIndex("log"), 0, v)) s = std::string(TextOf(v));
    RValue empty;
    SetString(empty, "");
    GlobalSet(FindVariableIndex("log"), 0, empty);
    return s;
  }
  static std::string Step() {
    LoopHooks().do_step();
    FreeRetired();
    return Take();
  }
};

// Press and release events of Space, Left and Z.
const std::vector<zr::testing::EventCode> kKeyEvents = {
    {kEvKeyPress, 32, "pSpace"},  {kEvKeyRelease, 32, "rSpace"}, {kEvKeyPress, 37, "pLeft"},
    {kEvKeyRelease, 37, "rLeft"}, {kEvKeyPress, 90, "pZ"},       {kEvKeyRelease, 90, "rZ"},
};

}  // namespace

TEST_F(PadGame, ControllerRaisesTheJoystickEvents) {
  VirtualPad pad;
  Start({{kEvMouse, 16, "j1left"}, {kEvMouse, 19, "j1down"}, {kEvMouse, 21, "j1b1"}, {kEvMouse, 28, "j1b8"},
         {kEvKeyPress, 32, "pSpace"}});
  EXPECT_EQ(Step(), "");
  pad.Axis(0, -32768);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Button(SDL_CONTROLLER_BUTTON_START, true);
  // The game reads the joystick: A raises its button event, not Space.
  EXPECT_EQ(Step(), "j1left j1b1 j1b8 ");
  pad.Axis(0, 0);
  pad.Axis(1, 32767);
  pad.Button(SDL_CONTROLLER_BUTTON_START, false);
  EXPECT_EQ(Step(), "j1down j1b1 ");
}

TEST_F(PadGame, TheDefaultMapPressesKeysForAKeyboardGame) {
  VirtualPad pad;
  Start(kKeyEvents);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Step(), "pSpace ");
  EXPECT_EQ(Step(), "");  // held: pressed once
  EXPECT_EQ(Take(), "");
  // The stick and the d-pad both hold Left: it goes up when both let go.
  pad.Axis(0, -30000);
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(Step(), "pLeft rSpace ");
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pad.Axis(0, -10000);  // inside the dead zone
  EXPECT_EQ(Step(), "");
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_EQ(Step(), "rLeft ");
  EXPECT_EQ(InputState().key_down[37], false);
}

TEST_F(PadGame, AGivenMapReplacesTheDefaultAndNoneTurnsItOff) {
  VirtualPad pad;
  Start(kKeyEvents);
  PadMap map;
  std::string error;
  ASSERT_TRUE(platform::ParsePadMap("a Z\nrightx- left\n", map, error)) << error;
  platform::SetPadMap(&map);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Axis(2, -32768);
  EXPECT_EQ(Step(), "pLeft pZ ");
  // Turned off, the keys it held go up and nothing more is pressed.
  platform::SetPadMap(nullptr);
  EXPECT_EQ(Step(), "rLeft rZ ");
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  pad.Button(SDL_CONTROLLER_BUTTON_B, true);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Step(), "");
}

TEST_F(PadGame, AGameWaitingForAKeyGetsThePadsKey) {
  VirtualPad pad;
  Start(kKeyEvents);
  CInstance* self = CurrentRoom()->r_instance[0];
  pad.Button(SDL_CONTROLLER_BUTTON_B, true);
  zr::testing::Exec(self, "keyboard_wait();");
  EXPECT_EQ(zr::testing::Real(self, "keyboard_lastkey"), 27);
}

TEST_F(PadGame, AGameWhoseCodeCallsAJoystickFunctionGetsNoKeys) {
  VirtualPad pad;
  std::vector<zr::testing::EventCode> events = kKeyEvents;
  Start(events);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Step(), "pSpace ");
  // Code compiled later that reads the joystick (execute_string, a new
  // object): the keys are let go and the map steps aside.
  CCode code("if (joystick_exists(1)) { global.log += \"has \"; }", false);
  ASSERT_TRUE(code.Compile()) << ErrorText();
  EXPECT_EQ(Step(), "rSpace ");
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  pad.Axis(0, -32768);
  EXPECT_EQ(Step(), "");
}
