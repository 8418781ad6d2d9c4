// Saved games: what a save holds comes back exactly, in the same run and in
// a new run of the same game; what it does not hold (data structures,
// surfaces) is left alone; a short, damaged or foreign file changes nothing;
// a failed save keeps the earlier file; the keys, the functions and actions.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Event_Main.h"
#include "Game_Save.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "Variable_BuiltIn.h"
#include "World_Retire.h"
#include "code/Byte_Reader.h"
#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "code/Variable_Instance.h"
#include "datastructs/Function_Data_Structures.h"
#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Collision.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/RecordingDevice.h"
#include "platform/tests/write_faults.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"
#include "world/tests/world_install.h"

using namespace zr;

namespace {

// The game id every test game is given. A save written under a different id is refused, and F5
// saves to "_save" plus this id, so here that is "_save4242.sav".
constexpr int32_t kGameId = 4242;

// Refers to the list of captured error reports. Tests clear it before a check and then compare it
// with an exact vector, so each failure must add exactly one message.
std::vector<std::string>& g_reports = zr::testing::CapturedReports();
using zr::testing::CaptureReport;
// Counts calls to the fit_window hook installed in SetUpTestSuite, and is reset in SetUp. A good
// load expects exactly one call and a refused load expects none.
int g_fits = 0;

// Builds game code that appends the running instance's id and a word to global.log. For instance
// 100001 and "step" it appends "100001:step ", so the log lists events in the order they ran.
std::string L(std::string_view word) { return "global.log += string(id) + \":" + std::string(word) + " \";"; }

// Reads the whole file as bytes. Byte comparisons of saves rest on this.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Truncates before writing, so a shorter cut fully replaces whatever an earlier iteration left
// under the same name.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Reads a native-order 32-bit integer at a byte offset. The offset plus four must lie inside the
// vector, so callers derive offsets from the format constants below.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
// Overwrites one 32-bit field in place and keeps the size, so a patched file differs from the good
// one in that field alone.
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// ---- Everything a saved game holds, as text (reals exactly) -----------------------------------

std::string Hex(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", d);
  return buf;
}
// Strings are quoted, so a string "1" and the real 1 never print alike.
std::string Value(const RValue& v) { return v.IsString() ? "'" + v.str + "'" : Hex(v.val); }

// Lists each variable's name and simple value, then each array row in brackets. A 1-D array shows
// as one row and a 2-D array as several, and an element's place in its row gives its index.
std::string Variables(const CVariableList& l) {
  std::string o;
  for (int32_t k = 0; k < l.Count(); ++k) {
    const RVariable& v = l.VarAt(k);
    o += " " + std::string(VariableName(v.ind)) + "=" + Value(v.simplevalue);
    for (const auto& row : v.value) {
      o += " [";
      for (const RValue& e : row) o += Value(e) + ",";
      o += "]";
    }
  }
  return o;
}

// Renders one instance: id, object, integer fields, reals in hex, flags, alarms, creation code and
// variables. If the object pointer does not match the pointer looked up from the object index, the
// mismatch is written into the text, so a load that restores only the index still shows a
// difference.
std::string Instance(const CInstance& i) {
  std::string o = "  inst " + std::to_string(i.i_id) + " obj " + std::to_string(i.i_objectindex);
  o += i.i_object == GetObject(i.i_objectindex) ? "" : " (object reference wrong)";
  for (int32_t v : {i.i_spriteindex, int32_t(i.i_imageblend), i.i_maskindex, i.i_bbox.left, i.i_bbox.right,
                    i.i_bbox.top, i.i_bbox.bottom, i.i_pathindex, i.i_pathend, i.i_timelineindex})
    o += " " + std::to_string(v);
  for (double v : {i.i_imageindex,
                   i.i_imagespeed,
                   i.i_imagescalex,
                   i.i_imagescaley,
                   i.i_imageangle,
                   i.i_imagealpha,
                   i.i_depth,
                   i.i_x,
                   i.i_y,
                   i.i_xstart,
                   i.i_ystart,
                   i.i_xprevious,
                   i.i_yprevious,
                   i.i_direction,
                   i.i_speed,
                   i.i_friction,
                   i.i_gravitydir,
                   i.i_gravity,
                   i.i_hspeed,
                   i.i_vspeed,
                   i.i_pathposition,
                   i.i_pathpositionprevious,
                   i.i_pathspeed,
                   i.i_pathscale,
                   i.i_pathorientation,
                   i.i_pathxstart,
                   i.i_pathystart,
                   i.i_timelineposition,
                   i.i_timelinespeed})
    o += " " + Hex(v);
  for (bool b :
       {i.i_visible, i.i_solid, i.i_persistent, i.i_marked, i.i_deactivated, i.i_timelinerunning, i.i_timelineloop})
    o += b ? " T" : " F";
  o += " alarms";
  for (int32_t t : i.i_timer) o += " " + std::to_string(t);
  o += " code '" + i.i_initcode + "' vars" + Variables(i.i_vars) + "\n";
  return o;
}

// Renders a live room as its settings, every layer, view and tile, then the active and deactivated
// instances in list order. Reordering instances therefore also changes the text.
std::string Room(const CLiveRoom& room) {
  const CRoom& r = room.r;
  std::string o = " room '" + r.r_caption + "' " + std::to_string(r.r_width) + "x" + std::to_string(r.r_height) +
                  " speed " + std::to_string(r.r_speed) + (r.r_persistent ? " persistent" : "") + " colour " +
                  std::to_string(r.r_color) + (r.r_showcolor ? " shown" : "") +
                  (r.r_clearViewBackground ? " clears" : "") + (r.r_enableviews ? " views" : "") + " code '" +
                  r.r_code + "'\n";
  for (const CBack& b : r.r_background) {
    o += "  layer " + std::to_string(b.visible) + std::to_string(b.foreground) + std::to_string(b.htiled) +
         std::to_string(b.vtiled) + " " + std::to_string(b.index) + " " + std::to_string(b.blend);
    for (double v : {b.x, b.y, b.xscale, b.yscale, b.hspeed, b.vspeed, b.alpha}) o += " " + Hex(v);
    o += "\n";
  }
  for (const CView& v : r.r_view) {
    o += "  view " + std::to_string(v.visible);
    for (int32_t x : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder, v.vborder,
                      v.hspeed, v.vspeed, v.index})
      o += " " + std::to_string(x);
    o += " " + Hex(v.angle) + "\n";
  }
  for (const RTile& t : r.r_tile) {
    o += "  tile " + std::to_string(t.id) + " " + std::to_string(t.index) + " " + std::to_string(t.blend) +
         (t.visible ? " visible" : "");
    for (int32_t x : {t.xo, t.yo, t.w, t.h}) o += " " + std::to_string(x);
    for (double v : {t.x, t.y, t.depth, t.xscale, t.yscale, t.alpha}) o += " " + Hex(v);
    o += "\n";
  }
  o += " active\n";
  for (const CInstance* i : room.r_instance) o += Instance(*i);
  o += " deactivated\n";
  for (const CInstance* i : room.r_instance_deact) o += Instance(*i);
  // The per-object indexes follow the active list.
  o += " by object";
  // Counts the per-object lists for every object, both the object's own list and the recursive
  // one. A load that refills the instance lists but not these indexes still differs. A missing
  // list counts as 0.
  for (int32_t obj = 0; obj < ObjectCount(); ++obj) {
    const auto* own = room.ObjectList(obj);
    const auto* all = room.ObjectListRecursive(obj);
    o += " " + std::to_string(own ? own->size() : 0) + "/" + std::to_string(all ? all->size() : 0);
  }
  return o + "\n";
}

// Renders the whole game as one string: game values, cursor, transition, id counters, current
// room, globals, declared globals and every room slot. Tests take it before a save and compare it
// after a load, or compare it with the running state to show a refused load changed nothing.
std::string Game() {
  const RGameValues& v = GameValues();
  std::string o = "score " + std::to_string(v.score) + " lives " + std::to_string(v.lives) + " health " +
                  Hex(v.health) + " cursor " + std::to_string(v.cursor_sprite) + " frame " +
                  std::to_string(CursorFrame) + (AutoDraw ? " autodraw" : "") + " transition " +
                  std::to_string(TransitionKind()) + " ids " + std::to_string(LastInstanceId()) + " " +
                  std::to_string(LastTileId()) + " room " + std::to_string(CurrentRoomIndex()) + "\n";
  // The declared-global flags appear as their count plus the names of the set ones. A global
  // declared after the save therefore shows up unless the load clears its flag.
  o += "globals" + Variables(GlobalVariables()) + "\ndeclared " + std::to_string(g_global_flags.size);
  for (size_t f = 0; f < g_global_flags.size; ++f)
    if (g_global_flags.data[f]) o += " " + std::string(VariableName(kUserVariableBase + int32_t(f)));
  o += "\n";
  const auto& rooms = LiveRooms();
  for (size_t k = 0; k < rooms.size(); ++k) {
    o += "slot " + std::to_string(k) + (rooms[k] ? "\n" + Room(*rooms[k]) : " empty\n");
    // Marks the case where the slot at the current index is not the room that CurrentRoom returns,
    // so the two views of the current room must agree after a load.
    if (rooms[k] && rooms[k].get() != CurrentRoom() && int32_t(k) == CurrentRoomIndex()) o += "current is wrong\n";
  }
  return o;
}

// Every field a save holds, set to values that differ with `k`.
void Fill(CInstance& i, int k) {
  // Steps of 0.125 are exact in binary, so every k gives distinct values. Thirds and sevenths such
  // as 1.0 / 3 + k are not exact, so a save that rounds reals fails the hex comparison.
  const double d = k * 0.125;
  i.i_spriteindex = 3 + k;
  i.i_imageindex = 1.5 + d, i.i_imagespeed = 0.3 + d, i.i_imagescalex = -2 + d, i.i_imagescaley = 0.1 + d;
  i.i_imageangle = 33 + d, i.i_imagealpha = 0.7 - d;
  i.i_imageblend = 0x123456u + uint32_t(k);
  i.i_maskindex = 5 + k;
  i.i_depth = -10 - d, i.i_x = 1.0 / 3 + k, i.i_y = 2.0 / 7 + k, i.i_xstart = 4 + d, i.i_ystart = 5 + d;
  i.i_xprevious = 6 + d, i.i_yprevious = 7 + d, i.i_direction = 45 + d, i.i_speed = 1e-300 + d;
  i.i_friction = 0.01 + d, i.i_gravitydir = 200 + d, i.i_gravity = 0.2 + d, i.i_hspeed = -1.5 + d;
  i.i_vspeed = 2.5 + d;
  i.i_bbox = {-7 - k, -8 - k, 9 + k, 10 + k};
  i.i_visible = k % 2 == 0, i.i_solid = k % 2 == 1;
  // Each alarm gets a different value: for k = 1, alarm 0 is 0 and alarm 1 is 3.
  for (size_t a = 0; a < i.i_timer.size(); ++a) i.i_timer[a] = int32_t(a) * 3 + k - 1;
  i.i_pathindex = 2 + k, i.i_pathposition = 0.25 + d / 8, i.i_pathpositionprevious = 0.125 + d / 8;
  i.i_pathspeed = 3 + d, i.i_pathscale = 1.5 + d, i.i_pathorientation = 90 + d, i.i_pathend = 1 + k;
  i.i_pathxstart = 11 + d, i.i_pathystart = 12 + d;
  i.i_timelineindex = 1 + k, i.i_timelineposition = 17 + d, i.i_timelinespeed = 0.5 + d;
  i.i_timelinerunning = k % 2 == 0, i.i_timelineloop = k % 2 == 1;
  i.i_initcode = "x += " + std::to_string(k) + ";";
}

// Sets every layer and view and replaces the tiles with three new ones, all varying with k, so a
// room filled with another k renders differently.
void FillRoom(CLiveRoom& room, int k) {
  CRoom& r = room.r;
  r.r_caption = "caption " + std::to_string(k);
  r.r_speed = 40 + k, r.r_color = 0x102030 + k, r.r_showcolor = k % 2 == 0, r.r_clearViewBackground = k % 2 == 1;
  r.r_enableviews = k % 2 == 0;
  r.r_code = "room code " + std::to_string(k);
  for (int n = 0; n < kRoomLayers; ++n) {
    CBack& b = r.r_background[size_t(n)];
    const double d = n + k * 0.5;
    b.visible = (n + k) % 2 == 0, b.foreground = (n + k) % 3 == 0, b.htiled = n % 2 == 0, b.vtiled = k % 2 == 0;
    b.index = n + k, b.blend = 0xABCDEF - k, b.x = 1.5 + d, b.y = -2.5 + d, b.xscale = 2 + d, b.yscale = 3 + d;
    b.hspeed = 0.25 + d, b.vspeed = -0.75 + d, b.alpha = 0.5 + d / 100;
  }
  for (int n = 0; n < kRoomViews; ++n) {
    CView& v = r.r_view[size_t(n)];
    v.visible = (n + k) % 2 == 1;
    v.xview = n + k, v.yview = 2 * n + k, v.wview = 300 + k, v.hview = 200 + n, v.xport = 3 * n, v.yport = k;
    v.wport = 320 + n, v.hport = 240 + k, v.hborder = 10 + k, v.vborder = 11 + n, v.hspeed = k, v.vspeed = n;
    v.index = 100001 + k, v.angle = 12.5 + k;
  }
  r.r_tile.clear();
  for (int n = 0; n < 3; ++n) {
    RTile t;
    t.x = 16.5 * n + k, t.y = 8.25 * n, t.index = n, t.xo = n, t.yo = k, t.w = 16 + n, t.h = 8 + k;
    // Tile ids are 10000001 + n + 10 * k; for k = 1 that is 10000011 to 10000013. These sit below
    // the 10000100 + k that MakeEverythingDistinct stores as the last tile id.
    t.depth = 1000 - n - k, t.id = 10000001 + n + 10 * k, t.xscale = 1.5 + k, t.yscale = 0.5 + n;
    t.blend = 0x00FF00 + n, t.alpha = 0.25 * n, t.visible = (n + k) % 2 == 0;
    r.r_tile.push_back(t);
  }
}

// The bytes the global variables take in a saved game.
size_t GlobalsBytes() {
  // Serialises the current globals and measures them. The offsets computed from it hold only while
  // the globals have the shape they had when the file was saved, which is why callers call it just
  // after the save.
  CStream s;
  SaveGlobalsToStream(s);
  return s.Size();
}

// Offsets in a saved game, from the record tables of the format: the header
// before the global variables, and within a room record the instance count.
constexpr size_t kHeaderBytes = 44;        // 9 integers and booleans and one real
// Within a room record the layer count is the last integer of these fixed bytes, at 36; the
// caption's and code's lengths must be added to every later offset.
constexpr size_t kRoomFixedBytes = 40;     // version .. layer count, without the caption's and code's text
constexpr size_t kLayerBytes = 80;         // per layer
constexpr size_t kViewBytes = 64;          // per view
constexpr size_t kInstanceObjectAt = 204;  // object index within an instance record
// Evaluates to 40 + 640 + 8 + 512 = 1200, the instance count's offset from the start of a room
// record before its texts are added.
constexpr size_t kInstanceCountAt = kRoomFixedBytes + 8 * kLayerBytes + 8 + 8 * kViewBytes;

class SavedGames : public ::testing::Test {
 protected:
  // Runs once for the suite: it installs the world and the function sets and replaces the window
  // fit with a counter. It then brings up the recording device headless at 640x480, so
  // surface_create works without a display.
  static void SetUpTestSuite() {
    zr::testing::InstallWorldOnce();
    InstallDataStructureFunctions(&zr::testing::BindForTests);
    InstallGraphicsFunctions(&zr::testing::BindForTests);
    InstallSaveGameFunctions(&zr::testing::BindForTests);
    InstallSavedGames();
    InstallSpriteQueries();
    SaveGameHooks().fit_window = [] { ++g_fits; };
    // Surfaces need a device: the recording one, without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::SetHeadless(true);
    ASSERT_TRUE(GR_D3D_Init_With(std::make_unique<platform::RecordingDevice>(), 640, 480, 0));
  }
  static void TearDownTestSuite() { GR_D3D_Release(); }

  // Each test works in a fresh temporary folder made current, so relative save names land there
  // and vanish with it.
  void SetUp() override {
    saved_settings_ = CurrentSettings();
    zr::testing::CaptureErrorReports();
    g_fits = 0;
    old_dir_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/zr_saves_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
  }

  // Ends a running game first, then frees what it retired and resets tables, sprites, settings and
  // hooks. It restores the working folder before deleting the temporary one.
  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    FreeRetiredNow();
    ResetGameTables();
    Sprite_FreeAll();
    ErrorHooks().show_window = nullptr;
    CurrentSettings() = saved_settings_;
    SecureMode = false;
    ResetLoopState();
    RunOptions() = {};
    ClearError();
    ResetErrorReporting();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  // The game of these tests, made as a new run makes it: objects that log
  // their events, three rooms (the second persistent), the game started in
  // the first.
  void StartGame() {
    // Every game starts with global.log empty, so logs compare against exact strings.
    zr::testing::ResetWorld(100100, "global.log = \"\";");
    SetGameId(kGameId);
    // Each object logs create, normal step, room start, room end and game start through L.
    auto object = [](const std::string& name, int32_t parent) {
      auto o = std::make_unique<CObject>();
      o->o_parent = parent;
      return zr::testing::AddObjectWithEvents(name, std::move(o),
                                              {{kEvCreate, 0, L("create")},
                                               {kEvStep, kStepNormal, L("step")},
                                               {kEvOther, kOtherRoomStart, L("start")},
                                               {kEvOther, kOtherRoomEnd, L("end")},
                                               {kEvOther, kOtherGameStart, L("gamestart")}});
    };
    a_ = object("obj_a", -1);
    // obj_b takes obj_a as its parent.
    b_ = object("obj_b", a_);
    // Each room's creation code appends the room's name to the log. Its instances stand at y 5 and
    // x = id % 100, so 100003 stands at x 3.
    auto room = [](const std::string& name, std::vector<std::pair<int32_t, int32_t>> insts, bool persistent) {
      auto r = std::make_unique<CRoom>();
      r->r_persistent = persistent;
      r->r_code = "global.log += \"" + name + " \";";
      for (auto [obj, id] : insts) {
        RRoomInstance s;
        s.object = obj, s.id = id, s.x = id % 100, s.y = 5;
        r->r_startinstance.push_back(s);
      }
      const int32_t index = AddRoom(name, std::move(r));
      RoomOrder().push_back(index);
      return index;
    };
    room("rm_one", {{a_, 100001}, {a_, 100002}, {b_, 100003}, {b_, 100004}, {a_, 100005}}, false);
    room("rm_two", {{b_, 100010}}, true);
    room("rm_three", {{a_, 100020}}, false);
    GameStart();
  }

  static CInstance* ById(int32_t id) { return FindInstanceById(id); }
  static CInstance* First() { return CurrentRoom()->r_instance[0]; }
  static void Exec(const std::string& code) { zr::testing::Exec(First(), code); }
  static double Real(const std::string& expr) { return zr::testing::Real(First(), expr); }
  static std::string Log() {
    RValue v;
    return GlobalGet(FindVariableIndex("log"), 0, v) ? std::string(TextOf(v)) : "<unset>";
  }
  // Runs one step, frees what it retired, and returns what HandleRequest gives for any room change
  // or load the step asked for.
  static bool Step() {
    DoStep();
    FreeRetired();
    return HandleRequest();
  }

  std::string dir_;
  int32_t a_ = -1, b_ = -1;

 private:
  std::filesystem::path old_dir_;
  GameSettings saved_settings_;
};

// Sets up everything a save holds in a way a plain restart would not give
// back: instances with every field set, variables with 1-D and 2-D arrays and
// texts, deactivated and destroyed instances, declared globals, layers,
// views and tiles, the game values and id counters.
void MakeEverythingDistinct(int k) {
  // Instances get consecutive k values from this call's k, so they differ from one another and
  // from a call with another k.
  CLiveRoom& room = *CurrentRoom();
  int n = k;
  for (CInstance* i : room.r_instance) Fill(*i, n++);
  FillRoom(room, k);
  CInstance* first = room.r_instance[0];
  // Declares a global with globalvar, sets a 2-D global array and a sparse 1-D one, and gives each
  // obj_a instance texts, a 1-D array and a 2-D array.
  zr::testing::Exec(first,
                    "globalvar gv_declared; gv_declared = \"declared\"; global.count = 3; global.table[2, 7] = 1.5;"
                    "global.names[4] = \"four\"; with (obj_a) { hp = id / 7; tag = \"t\" + string(id); "
                    "row[3] = id; grid[1, 2] = \"g\"; grid[0, 5] = -id; }");
  // At save time 100004 sits in the deactivated list and 100005 is destroyed but still listed
  // until the step ends.
  zr::testing::Exec(first, "instance_deactivate_object(100004); with (100005) instance_destroy();");
  RGameValues& v = GameValues();
  v.score = 1234 + k, v.lives = 3 + k, v.health = 55.5 + k, v.cursor_sprite = 7 + k;
  CursorFrame = 99 + k;
  AutoDraw = k % 2 == 1;
  TransitionKind() = 5 + k;
  LastTileId() = 10000100 + k;
  // The counters are set past every id in use, so a load that skips them shows in the text.
  LastInstanceId() = 100200 + k;
}

// ---- Round trips ------------------------------------------------------------------------------

TEST_F(SavedGames, LoadRestoresEverythingSavedAndLeavesDataStructuresAndSurfacesAlone) {
  StartGame();
  MakeEverythingDistinct(1);
  // Data structure and surface ids are stored in globals. The save keeps these numbers but not the
  // objects they name.
  Exec("global.list = ds_list_create(); ds_list_add(global.list, 1); global.surf = surface_create(32, 16);");
  const std::string saved = Game();
  ASSERT_TRUE(SaveGame("slot.sav")) << ::testing::PrintToString(g_reports);
  // The destroyed instance is the last active one and is still marked when saved, so the file
  // holds it with that mark.
  ASSERT_TRUE(CurrentRoom()->r_instance.back()->i_marked) << "a destroyed instance is saved before the step ends";

  // The game moves on: a step, new values everywhere, instances made and
  // destroyed, the deactivated one back, the lists and surfaces changed.
  ASSERT_TRUE(Step());
  MakeEverythingDistinct(2);
  Exec(
      "instance_activate_all(); instance_create(1, 2, obj_b); with (100002) instance_destroy();"
      "global.extra = 1; globalvar gv_later; ds_list_add(global.list, 2); global.keep = global.list;"
      "global.keep_surf = global.surf; global.surf2 = surface_create(8, 8);");
  ASSERT_TRUE(Step());
  ASSERT_NE(Game(), saved);
  // Ids are taken from globals before the load, because the load removes global.keep and the
  // others.
  const int32_t list = int32_t(Real("global.keep")), surf = int32_t(Real("global.keep_surf"));
  const int32_t surf2 = int32_t(Real("global.surf2"));

  g_fits = 0;
  g_reports.clear();
  ASSERT_TRUE(LoadGame("slot.sav")) << ::testing::PrintToString(g_reports);
  EXPECT_EQ(Game(), saved);
  EXPECT_TRUE(g_reports.empty()) << ::testing::PrintToString(g_reports);
  // One fit per successful load; g_fits was zeroed just before.
  EXPECT_EQ(g_fits, 1) << "the window is fitted to the room once";
  // Declared flags come from the file, so a global declared after the save is no longer declared.
  EXPECT_FALSE(IsGlobal(FindVariableIndex("gv_later")));
  EXPECT_TRUE(IsGlobal(FindVariableIndex("gv_declared")));

  // Loading again fills the variable stores the first load replaced: none
  // of what they held before comes back.
  MakeEverythingDistinct(4);
  Exec("with (all) { stale = 1; more[20] = \"old\"; grid[3, 3] = 3; }");
  ASSERT_TRUE(LoadGame("slot.sav"));
  EXPECT_EQ(Game(), saved);

  // Data structures and surfaces are neither saved nor touched.
  CInstance* self = First();
  // The list still has the two items it held after the save: size 2, value 2 at index 1. The load
  // therefore left it alone.
  EXPECT_EQ(zr::testing::Real(self, "ds_list_size(" + std::to_string(list) + ")"), 2);
  EXPECT_EQ(zr::testing::Real(self, "ds_list_find_value(" + std::to_string(list) + ", 1)"), 2);
  EXPECT_EQ(zr::testing::Real(self, "surface_exists(" + std::to_string(surf) + ")"), 1);
  EXPECT_EQ(zr::testing::Real(self, "surface_get_width(" + std::to_string(surf) + ")"), 32);
  EXPECT_EQ(zr::testing::Real(self, "surface_exists(" + std::to_string(surf2) + ")"), 1);

  // The game runs on from the loaded state: the destroyed instance goes at
  // the end of the first step, the deactivated one stays out of events.
  Exec("global.log = \"\";");
  // Only 100001 to 100003 step. 100005, marked at save, goes at the end of this step and 100004
  // stays deactivated, leaving three active and one deactivated.
  ASSERT_TRUE(Step());
  EXPECT_EQ(Log(), "100001:step 100002:step 100003:step ");
  EXPECT_EQ(ById(100005), nullptr);
  EXPECT_EQ(CurrentRoom()->r_instance.size(), 3u);
  EXPECT_EQ(CurrentRoom()->r_instance_deact.size(), 1u);
}

TEST_F(SavedGames, ASaveLoadsInAnotherRunOfTheSameGame) {
  StartGame();
  MakeEverythingDistinct(3);
  Exec("room_goto(rm_two);");
  ASSERT_TRUE(Step());
  Exec("hp_two = 2; pos[1] = \"two\";");
  ASSERT_TRUE(SaveGame("run.sav"));
  const std::string saved = Game();

  // A new run: every table emptied, the game made again and started.
  GameEnd();
  FreeRetiredNow();
  ResetGameTables();
  ResetLoopState();
  StartGame();
  ASSERT_NE(Game(), saved);
  ASSERT_TRUE(LoadGame("run.sav")) << ::testing::PrintToString(g_reports);
  EXPECT_EQ(Game(), saved);
  EXPECT_EQ(CurrentRoomIndex(), 1);
  // hp_two is 2 and pos[1] is "two", whose length is 3, so the sum is 5 only if 100010's variables
  // came back.
  EXPECT_EQ(Real("hp_two + string_length(pos[1])"), 5);
}

namespace {
// A game installed where it cannot write: its data folder under the test's
// folder, for as long as the object lives.
struct InstalledReadOnly {
  // Points XDG_DATA_HOME at a folder inside the test folder and makes every folder report as not
  // writable, so saves must go to the data folder. The destructor undoes each change and restores
  // or unsets the old variable.
  explicit InstalledReadOnly(const std::string& data_home) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old, had_ = true;
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    platform::SetFolderWritableQuery([](const std::string&) { return false; });
    platform::SetGameDataName("/opt/catcher/catcher");
  }
  ~InstalledReadOnly() {
    platform::SetGameDataName("");
    platform::SetFolderWritableQuery(nullptr);
    if (had_) setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  std::string old_;
  bool had_ = false;
};
}  // namespace

TEST_F(SavedGames, AGameThatCannotWriteBesideItselfSavesIntoItsDataFolder) {
  InstalledReadOnly installed(dir_ + "/xdg");
  StartGame();
  MakeEverythingDistinct(3);
  ASSERT_TRUE(SaveGame("slot.sav")) << ::testing::PrintToString(g_reports);
  // The file lands under the data home in zandrel/catcher and nowhere beside the working folder,
  // yet LoadGame with the same plain name finds it there.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/xdg/zandrel/catcher/slot.sav"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/slot.sav"));
  const std::string saved = Game();
  GameEnd();
  FreeRetiredNow();
  ResetGameTables();
  ResetLoopState();
  StartGame();
  ASSERT_TRUE(LoadGame("slot.sav")) << ::testing::PrintToString(g_reports);
  EXPECT_EQ(Game(), saved);
}

TEST_F(SavedGames, LoadingAGameSavedInAnotherRoomSwitchesWithoutAnyEvent) {
  StartGame();
  ASSERT_TRUE(SaveGame("one.sav"));
  const std::string log_at_save = Log();
  // rm_two is persistent: it keeps a live copy once visited.
  Exec("room_goto(rm_two);");
  ASSERT_TRUE(Step());
  // Being persistent, rm_two keeps its live slot after the visit, which the load must then drop.
  ASSERT_NE(LiveRooms()[1], nullptr);
  ASSERT_EQ(CurrentRoomIndex(), 1);

  ASSERT_TRUE(LoadGame("one.sav"));
  EXPECT_EQ(CurrentRoomIndex(), 0);
  // The load swaps rooms directly: no end, start or create event and no room code adds to the log.
  EXPECT_EQ(Log(), log_at_save) << "no room end, room start, create event or creation code ran";
  // A room that was not live when saved has no live copy: entered afresh.
  EXPECT_EQ(LiveRooms()[1], nullptr);
  EXPECT_EQ(LiveRooms()[2], nullptr);

  Exec("global.log = \"\";");
  ASSERT_TRUE(Step());
  // The next step runs in rm_one with the loaded instances: obj_a's three first, then obj_b's two.
  EXPECT_EQ(Log(), "100001:step 100002:step 100005:step 100003:step 100004:step ") << "the next step runs there";
  Exec("global.log = \"\"; room_goto(rm_two);");
  ASSERT_TRUE(Step());
  // Leaving rm_one ends its five instances. rm_two, with no live copy, is entered afresh: 100010
  // is created, then the room code logs its name, then room start runs.
  EXPECT_EQ(Log(), "100001:end 100002:end 100003:end 100004:end 100005:end 100010:create rm_two 100010:start ");
}

TEST_F(SavedGames, CollisionsSeeTheLoadedPositions) {
  zr::testing::ResetWorld(100100, "global.log = \"\";");
  SetGameId(kGameId);
  const int32_t sprite = Sprite_Add_Empty();
  CSprite* spr = Sprite_Get(sprite);
  // An 8x8 frame gives each instance an 8-wide mask at its x. Instances at 0 and 4 overlap;
  // instances at 0 and 100 do not.
  spr->i_bitmap.emplace_back(8, 8, 0xFF000000u);
  spr->i_numb = 1;
  spr->i_tex.assign(1, -1);
  spr->ComputeMask(false, 0, TRect{}, 0, 0);
  spr->ComputeBoundingBox();
  auto o = std::make_unique<CObject>();
  o->o_spriteindex = sprite;
  const int32_t obj = zr::testing::AddObjectWithEvents("obj_c", std::move(o), {{kEvCollision, 0, L("hit")}});
  auto r = std::make_unique<CRoom>();
  for (int32_t id : {100001, 100002}) {
    RRoomInstance i;
    i.object = obj, i.id = id, i.x = id == 100001 ? 0 : 100;
    r->r_startinstance.push_back(i);
  }
  RoomOrder().push_back(AddRoom("rm", std::move(r)));
  GameStart();
  ASSERT_TRUE(Step());
  // Saved while the two overlap; apart again for a step before the load.
  Exec("(100002).x = 4;");
  ASSERT_TRUE(SaveGame("c.sav"));
  Exec("(100002).x = 100; global.log = \"\";");
  ASSERT_TRUE(Step());
  // Apart again, the step logs no hit, so the hits after the load come only from the positions in
  // the file.
  ASSERT_EQ(Log(), "");
  ASSERT_TRUE(LoadGame("c.sav"));
  Exec("global.log = \"\";");
  ASSERT_TRUE(Step());
  // Both instances see the collision on the first step after the load.
  EXPECT_EQ(Log(), "100001:hit 100002:hit ");
}

// A file is read in pieces through a window as the load goes. A source of
// small, uneven pieces and a window of a few values make every kind of
// value straddle the window's end somewhere.
class Dribble final : public CByteSource {
 public:
  // Holds the vector by reference, so the vector must outlive the source. ends_at_ may be below
  // the vector's size to end the data early.
  Dribble(const std::vector<uint8_t>& bytes, size_t ends_at) : bytes_(bytes), ends_at_(ends_at) {}
  size_t Read(uint8_t* dst, size_t n) override {
    // Pieces of 1 + at_ % 7 bytes, never past ends_at_. From 0 the reads give 1, 2, 4, 1, 2 bytes,
    // landing at 1, 3, 7, 8, 10; once ends_at_ is reached every read returns 0.
    const size_t k = std::min({n, size_t(1 + at_ % 7), ends_at_ - at_});
    std::memcpy(dst, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t ends_at_, at_ = 0;
};

TEST_F(SavedGames, ASaveReadInSmallPiecesLoadsAsTheWholeFileDoes) {
  StartGame();
  MakeEverythingDistinct(1);
  ASSERT_TRUE(SaveGame("pieces.sav"));
  const std::string saved = Game();
  const std::vector<uint8_t> bytes = ReadBytes("pieces.sav");
  MakeEverythingDistinct(2);
  const std::string running = Game();
  ASSERT_NE(running, saved);

  // Cut short at several places, as a file that shrinks while it is read.
  for (size_t ends_at : {size_t(6), bytes.size() / 3, bytes.size() / 2 + 5, bytes.size() - 3}) {
    Dribble source(bytes, ends_at);
    // The reader is told the full file size while the source stops early, so the shortfall must
    // surface as damage.
    CByteReader r(source, bytes.size(), 24);
    // Each cut, from inside the header to three bytes before the end, must be refused as Damaged
    // and leave the running game exactly as it was.
    EXPECT_EQ(LoadSavedGame(r), LoadOutcome::Damaged) << ends_at;
    EXPECT_EQ(Game(), running) << ends_at;
  }
  Dribble source(bytes, bytes.size());
  CByteReader r(source, bytes.size(), 24);
  ASSERT_EQ(LoadSavedGame(r), LoadOutcome::Loaded);
  EXPECT_EQ(Game(), saved);
}

// ---- Files that are not sound ------------------------------------------------------------------

TEST_F(SavedGames, ATruncatedSaveIsRefusedAndTheGameGoesOnUntouched) {
  StartGame();
  MakeEverythingDistinct(1);
  ASSERT_TRUE(SaveGame("full.sav"));
  const std::vector<uint8_t> full = ReadBytes("full.sav");
  // Guarantees the file reaches well past the first room's instance count, so every cut below
  // falls inside it.
  ASSERT_GT(full.size(), kHeaderBytes + GlobalsBytes() + 8 + kInstanceCountAt + 400);
  MakeEverythingDistinct(2);
  const std::string running = Game();

  // Cuts start either at the globals or 100 bytes into the first room, past the room count and
  // live flag.
  const size_t globals = kHeaderBytes, rooms = kHeaderBytes + GlobalsBytes() + 8 + 100;
  struct Cut {
    const char* where;
    size_t size;
  };
  const Cut cuts[] = {
      {"empty", 0},
      {"inside the version", 3},
      {"after the version", 4},
      {"after the game id", 8},
      {"inside the header", 30},
      {"before the global variables", globals},
      {"inside the global variables", globals + 200},
      {"inside the declared flags", globals + 20000},
      {"inside the first room", rooms},
      {"inside the first instance", full.size() / 2},
      {"before the id counters", full.size() - 8},
      {"inside the last id", full.size() - 1},
  };
  // Each cut, an empty file included, must fail with exactly one report naming the file and must
  // change nothing in the game.
  for (const Cut& c : cuts) {
    WriteBytes("cut.sav", std::vector<uint8_t>(full.begin(), full.begin() + std::ptrdiff_t(c.size)));
    g_reports.clear();
    EXPECT_FALSE(LoadGame("cut.sav")) << c.where;
    EXPECT_EQ(g_reports, std::vector<std::string>{"Failed to load game from file cut.sav"}) << c.where;
    EXPECT_EQ(Game(), running) << c.where;
  }
  // Bytes after the end are damage too.
  std::vector<uint8_t> longer = full;
  // One extra zero byte past a complete save is refused as well, so a load must consume the file
  // exactly.
  longer.push_back(0);
  WriteBytes("long.sav", longer);
  g_reports.clear();
  EXPECT_FALSE(LoadGame("long.sav"));
  EXPECT_EQ(Game(), running);
  // No refused load fitted the window.
  EXPECT_EQ(g_fits, 0);
}

TEST_F(SavedGames, AForeignOrDamagedSaveIsRefusedWithItsMessage) {
  StartGame();
  // The first room's first instance is of obj_a; the room's caption and
  // creation code move what follows them.
  ASSERT_TRUE(SaveGame("good.sav"));
  // The caption's and code's lengths shift every offset after them in the room record, so they are
  // added below.
  const size_t texts = CurrentRoom()->r.r_caption.size() + CurrentRoom()->r.r_code.size();
  const std::vector<uint8_t> good = ReadBytes("good.sav");
  // The global variables end with their 10000 declared flags.
  const size_t room_count_at = kHeaderBytes + GlobalsBytes();
  // The flags form a count followed by 10000 four-byte entries ending right at the room count:
  // 40004 bytes back.
  const size_t flag_count_at = room_count_at - 4 * 10000 - 4;
  // The first room record follows the room count and the slot's live flag, 4 bytes each.
  const size_t room_at = room_count_at + 8;  // room count, live flag
  ASSERT_EQ(IntAt(good, flag_count_at), 10000);
  ASSERT_EQ(IntAt(good, 0), 540);
  ASSERT_EQ(IntAt(good, 4), kGameId);
  ASSERT_EQ(IntAt(good, room_at), 540) << "the first room's record starts here";
  // The layer count lies at 36 in the fixed part; the instance count lies 1200 in, and both are
  // shifted by the texts.
  const size_t layers_at = room_at + 36 + texts, instances_at = room_at + kInstanceCountAt + texts;
  ASSERT_EQ(IntAt(good, layers_at), 8) << "its layer count";
  ASSERT_EQ(IntAt(good, instances_at), 5) << "its instance count";
  const size_t object_at = instances_at + 4 + kInstanceObjectAt;
  ASSERT_EQ(IntAt(good, object_at), a_);
  // 156 bytes past the object index the instance's variable list begins with its own version
  // field.
  const size_t vars_at = object_at + 4 + 12 * 4 + 8 + 4 + 40 + 4 + 16 + 4 + 16 + 8 + 4;
  ASSERT_EQ(IntAt(good, vars_at), 440) << "its variable list";

  // The state is changed after the save, so a patched load that applied any part of the file would
  // show.
  Exec("x = 77; global.changed = 1;");
  const std::string running = Game();
  struct Patch {
    const char* what;
    size_t at;
    int32_t value;
    const char* message;
  };
  const char* const failed = "Failed to load game from file bad.sav";
  // Only a wrong version and a wrong game id have their own messages. Every other patch, whether a
  // bad index, a count out of range, one room too many, nine layers, or an unknown or negative
  // object, gives the generic failure.
  const Patch patches[] = {
      {"another version", 0, 541, "Cannot load game saved with other version."},
      {"another game", 4, kGameId + 1, "This is a save file for a different game!"},
      {"current room not live", 8, 2, failed},
      {"current room beyond the rooms", 8, 1000, failed},
      {"globals of another version", kHeaderBytes, 701, failed},
      {"a huge variable count", kHeaderBytes + 8, 0x7FFFFFFF, failed},
      {"a huge flag count", flag_count_at, 0x7FFFFFFF, failed},
      {"a huge room count", room_count_at, 0x7FFFFFFF, failed},
      {"a negative room count", room_count_at, -1, failed},
      {"one room more", room_count_at, 4, failed},
      {"a room of another version", room_at, 541, failed},
      {"nine layers", layers_at, 9, failed},
      {"a huge instance count", instances_at, 0x7FFFFFFF, failed},
      {"an unknown object", object_at, 57, failed},
      {"a negative object", object_at, -1, failed},
      {"a variable list of another version", vars_at, 441, failed},
  };
  // Each patch starts from an unchanged copy, so exactly one field is wrong per attempt.
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = good;
    PutInt(bad, p.at, p.value);
    WriteBytes("bad.sav", bad);
    g_reports.clear();
    EXPECT_FALSE(LoadGame("bad.sav")) << p.what;
    EXPECT_EQ(g_reports, std::vector<std::string>{p.message}) << p.what;
    EXPECT_EQ(Game(), running) << p.what;
  }
  // The unpatched file still loads.
  EXPECT_TRUE(LoadGame("good.sav"));
  // First() is 100001, placed at x = 100001 % 100 = 1, so the good load undoes x = 77.
  EXPECT_EQ(Real("x"), 1);
}

TEST_F(SavedGames, AMissingFileIsNoErrorAndAnUnreadableOneIs) {
  StartGame();
  const std::string running = Game();
  EXPECT_FALSE(LoadGame("none.sav"));
  std::filesystem::create_directory("folder.sav");
  EXPECT_FALSE(LoadGame("folder.sav"));
  // A missing file returns false without a report; a folder in its place gives exactly one report.
  EXPECT_EQ(g_reports, std::vector<std::string>{"Failed to load game from file folder.sav"});
  EXPECT_EQ(Game(), running);
}

// ---- Saving --------------------------------------------------------------------------------------

TEST_F(SavedGames, AFailedSaveKeepsTheEarlierFile) {
  StartGame();
  ASSERT_TRUE(SaveGame("keep.sav"));
  const std::vector<uint8_t> before = ReadBytes("keep.sav");
  ASSERT_GT(before.size(), 1000u);
  Exec("x = 5;");
  // Files may not grow beyond 1000 bytes for now: the write fails part way.
  struct rlimit old_limit;
  // The file size limit is cut to 1000 bytes, below the earlier save's size, so the write stops
  // part way.
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  // SIGXFSZ is ignored so that the oversized write fails with an error instead of ending the
  // process; both the limit and the handler are put back right after the save.
  auto old_signal = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = SaveGame("keep.sav");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_signal);
  EXPECT_FALSE(saved);
  EXPECT_EQ(g_reports, std::vector<std::string>{"Failed to save game to file keep.sav"});
  // The earlier file keeps every byte, and the folder holds only it, so no partial file is left
  // behind.
  EXPECT_EQ(ReadBytes("keep.sav"), before);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "nothing is left behind";

  g_reports.clear();
  // A name in a folder that does not exist fails with one report.
  EXPECT_FALSE(SaveGame("no_folder/x.sav"));
  EXPECT_EQ(g_reports, std::vector<std::string>{"Failed to save game to file no_folder/x.sav"});
}

// Each write call of a save fails in turn, as on a full or read-only disk:
// the earlier file stays byte for byte, the failure is reported, nothing is
// left beside it, and the game saves and loads as before.
TEST_F(SavedGames, AFailureAtAnyWriteCallKeepsTheEarlierFile) {
  StartGame();
  Exec("x = 1;");
  ASSERT_TRUE(SaveGame("slot.sav"));
  const std::vector<uint8_t> before = ReadBytes("slot.sav");
  Exec("x = 2;");
  const std::string running = Game();
  // For each error code, ForEachWriteFault makes each write call of the save fail in turn and runs
  // the checks after each failure. The counts and the expectations that follow show that the final
  // run then goes through.
  for (const int error : zr::testing::kWriteErrors) {
    bool saved = false;
    const int points = zr::testing::ForEachWriteFault(
        error, [&] { saved = SaveGame("slot.sav"); },
        [&](uint32_t) {
          EXPECT_FALSE(saved);
          EXPECT_EQ(g_reports, std::vector<std::string>{"Failed to save game to file slot.sav"});
          g_reports.clear();
          EXPECT_EQ(ReadBytes("slot.sav"), before);
          EXPECT_EQ(zr::testing::FolderNames(dir_), std::vector<std::string>{"slot.sav"});
          EXPECT_EQ(Game(), running);
        });
    EXPECT_GE(points, 5);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(g_reports.empty());
    ASSERT_TRUE(LoadGame("slot.sav"));
    EXPECT_EQ(Game(), running);
    // Puts the earlier bytes back, so the next error code starts from the same file.
    WriteBytes("slot.sav", before);
  }
}

TEST_F(SavedGames, SecureModeRefusesNamesWithFolders) {
  StartGame();
  std::filesystem::create_directory("sub");
  SecureMode = true;
  struct Case {
    const char* name;
    const char* file;  // where it lands; "" when refused
  };
  // Names holding a slash, a backslash or a colon are refused in secure mode; a plain name is
  // saved as usual.
  const Case cases[] = {{"plain.sav", "plain.sav"}, {"sub/a.sav", ""}, {"sub\\b.sav", ""}, {"c:c.sav", ""}};
  for (const Case& c : cases) {
    g_reports.clear();
    EXPECT_EQ(SaveGame(c.name), c.file[0] != 0) << c.name;
    if (c.file[0]) {
      EXPECT_TRUE(g_reports.empty()) << c.name;
      EXPECT_TRUE(std::filesystem::exists(c.file)) << c.name;
    } else {
      EXPECT_EQ(g_reports,
                std::vector<std::string>{std::string("In secure mode you cannot save game to file ") + c.name});
    }
  }
  // The refused names left nothing in sub.
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
}

// ---- Keys, functions and actions ---------------------------------------------------------------

TEST_F(SavedGames, F5SavesAndF6LoadsAtOnceWhenTheSettingsAllow) {
  StartGame();
  const std::string file = "_save" + std::to_string(kGameId) + ".sav";
  CurrentSettings().opt_f5save = false;
  // Key 116 is F5; with opt_f5save off, the step writes no file.
  KeyboardKey() = 116;
  ASSERT_TRUE(Step());
  EXPECT_FALSE(std::filesystem::exists(file));

  // F6 without a file: nothing happens, nothing is said.
  CurrentSettings().opt_f5save = true;
  KeyboardKey() = 117;
  // F6 with no save file is consumed silently: the key is reset to 0 and nothing is reported.
  DoStep();
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(KeyboardKey(), 0);

  KeyboardKey() = 116;
  Exec("x = 10;");
  ASSERT_TRUE(Step());
  ASSERT_TRUE(std::filesystem::exists(file));
  Exec("x = 20; global.log = \"\";");
  Exec("room_goto(rm_three);");
  ASSERT_TRUE(Step());
  ASSERT_EQ(CurrentRoomIndex(), 2);
  // F6 loads in the step's built-in keys; the same step then runs in the
  // loaded room.
  Exec("global.log = \"\";");
  KeyboardKey() = 117;
  // F6 loads during the step's built-in key handling, so x returns to its saved 10 in room 0, and
  // the same step's step events then run there.
  ASSERT_TRUE(Step());
  EXPECT_EQ(CurrentRoomIndex(), 0);
  EXPECT_EQ(Real("x"), 10);
  EXPECT_NE(Log().find("100001:step"), std::string::npos) << Log();
  EXPECT_TRUE(g_reports.empty()) << ::testing::PrintToString(g_reports);
}

TEST_F(SavedGames, GameLoadWaitsForTheEndOfTheStep) {
  StartGame();
  Exec("x = 1; game_save(\"f.sav\"); x = 2;");
  // game_load in a step event: the rest of the step's events are skipped,
  // and the load happens between steps with the input cleared first.
  Exec("global.log = \"\";");
  auto o = std::make_unique<CObject>();
  const int32_t loader =
      zr::testing::AddObjectWithEvents("obj_loader", std::move(o), {{kEvStep, kStepBegin, "game_load(\"f.sav\");"}});
  // The loader's begin-step event asks for a load partway into the step.
  CurrentRoom()->AddInstance(0, 0, loader);
  // Key 65 is held down to show the load clears input before it applies the file.
  Input_KeyDown(65);
  DoStep();
  EXPECT_EQ(RoomRequest, kRequestLoad);
  EXPECT_EQ(LoadRequestFile, "f.sav");
  // Once the load is requested, no later event of the step runs, so nothing reaches the log and x
  // keeps the 2 set after the save.
  EXPECT_EQ(Log(), "") << "no further event of the step runs";
  EXPECT_EQ(Real("x"), 2);
  ASSERT_TRUE(InputState().key_down[65]);
  ASSERT_TRUE(HandleRequest());
  EXPECT_EQ(RoomRequest, kRequestNone);
  EXPECT_FALSE(InputState().key_down[65]) << "the keyboard state was cleared";
  EXPECT_EQ(Real("x"), 1);

  // The actions do the same.
  Exec("x = 3; action_save_game(\"g.sav\"); x = 4; action_load_game(\"g.sav\");");
  EXPECT_EQ(RoomRequest, kRequestLoad);
  ASSERT_TRUE(HandleRequest());
  EXPECT_EQ(Real("x"), 3);
  // A load of a file that is not there passes quietly.
  Exec("game_load(\"missing.sav\");");
  ASSERT_TRUE(HandleRequest());
  EXPECT_EQ(Real("x"), 3);
  EXPECT_TRUE(g_reports.empty()) << ::testing::PrintToString(g_reports);
}

}  // namespace
