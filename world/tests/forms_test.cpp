/*
 * Tests the readable project form of objects, rooms, time lines and triggers: a binary record is
 * turned into a JSON entry plus code files, and then back. RoundTrip writes a record with the form
 * for its kind and passes the entry through JSON text. It reads the entry back unless the entry
 * holds "record", which means the bytes were stored unchanged. The tests check that the bytes come
 * back equal, how code files are named, that records the form cannot reproduce are stored raw, the
 * defaults and error texts for hand-written entries, and a whole project written and read again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "World_Forms.h"
#include "world/Room_Class.h"
#include "runner/tests/game_fixture.h"
#include "tools/Project.h"
#include "runner/Resource_Forms.h"
#include "world_fixture.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::testing;
using forms::Json;

namespace {

// Binary mode keeps "\r\n" in code files intact; a missing file reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Forms : public ::testing::Test {
 protected:
  // The forms must be registered before FindResourceForm can find them. The folder name carries
  // the process id and is removed first, so a folder left by an earlier run cannot affect the
  // test.
  void SetUp() override {
    RegisterWorldForms();
    root_ = fs::path(::testing::TempDir()) / ("zr_world_forms_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Record -> project entry and files -> record.
  std::vector<uint8_t> RoundTrip(int kind, const std::vector<uint8_t>& record, Json& entry,
                                 const std::string& base = "x/res") {
    const forms::ResourceForm* form = forms::FindResourceForm(kind);
    EXPECT_NE(form, nullptr);
    entry = Json::object();
    // An empty string means success; any other text is the form's error message.
    EXPECT_EQ(form->write(record, base, root_, entry), "");
    // The project keeps the JSON as text.
    entry = Json::parse(entry.dump(2));
    std::vector<uint8_t> back;
    // An entry with "record" points at a .record file holding the raw bytes; it has no readable
    // fields to read back.
    if (entry.contains("record")) {
      back.assign(record.begin(), record.end());  // kept as it is by the project reader
    } else {
      EXPECT_EQ(form->read(entry, root_, back), "");
    }
    return back;
  }

  fs::path root_;
};

// Builds an object with parent 2 and five events: a code action, a library action with its own
// code (exetype 2) and an argument, a function call (exetype 1) with argument types, an event with
// no actions, and a code action with empty text. The same code action is reused for event 9,
// number 32.
std::vector<uint8_t> ObjectWithCode() {
  ActionBytes code;  // kind 7: argument 0 is the code
  code.args[0] = "if (x > 3) {\r\n  instance_destroy();\r\n}";
  ActionBytes lib;  // a library action that runs code of its own
  lib.kind = 0;
  lib.exetype = 2;
  lib.code = "x += argument0;";
  lib.args = {"5", "", "", "", "", "", "", ""};
  ActionBytes call;
  call.kind = 0;
  call.exetype = 1;
  call.function = "action_set_alarm";
  call.args = {"30", "0", "", "", "", "", "", ""};
  call.argtypes = {0, 1, 0, 0, 0, 0, 0, 0};
  ActionBytes empty_code;
  empty_code.args[0] = "";
  return ObjectRecord({{0, 0, {code, lib}}, {2, 0, {call}}, {3, 2, {}}, {4, 3, {empty_code}}, {9, 32, {code}}}, 2);
}

}  // namespace

TEST_F(Forms, ObjectsKeepEveryFieldAndPutCodeInFiles) {
  const auto rec = ObjectWithCode();
  Json e;
  // Code files are named after the event type, the event number and the action position counted
  // from 1. A library action's own code gets the "_exec" suffix.
  EXPECT_EQ(RoundTrip(kObjects, rec, e, "objects/obj_player"), rec);
  ASSERT_FALSE(e.contains("record")) << e.dump(2);
  EXPECT_EQ(e["parent"], 2);
  ASSERT_EQ(e["events"].size(), 5u);
  EXPECT_EQ(e["events"][0]["type"], "create");
  EXPECT_EQ(e["events"][4]["type"], "keypress");
  EXPECT_EQ(e["events"][4]["number"], 32);
  const Json& create = e["events"][0]["actions"];
  EXPECT_EQ(create[0]["arguments"][0]["file"], "objects/obj_player/create0_action1.gml");
  EXPECT_EQ(Slurp(root_ / "objects/obj_player/create0_action1.gml"), "if (x > 3) {\r\n  instance_destroy();\r\n}");
  EXPECT_EQ(create[1]["codestring"]["file"], "objects/obj_player/create0_action2_exec.gml");
  EXPECT_EQ(Slurp(root_ / "objects/obj_player/create0_action2_exec.gml"), "x += argument0;");
  EXPECT_EQ(create[1]["arguments"][0], "5");
  EXPECT_EQ(e["events"][1]["actions"][0]["function"], "action_set_alarm");
  EXPECT_EQ(e["events"][2]["actions"].size(), 0u);  // the empty event stays
  // An action whose code is empty still gets its file.
  EXPECT_TRUE(fs::exists(root_ / "objects/obj_player/collision3_action1.gml"));

  // An edited code file shows in the record.
  std::ofstream(root_ / "objects/obj_player/keypress32_action1.gml", std::ios::binary) << "jump();";
  // Reads the same entry again; the argument text is taken from the file, so the edit made on disk
  // appears in the new record.
  std::vector<uint8_t> edited;
  ASSERT_EQ(forms::FindResourceForm(kObjects)->read(e, root_, edited), "");
  CObject o;
  CStream s = CStream::View(edited.data(), edited.size());
  ASSERT_TRUE(o.LoadFromStream(s));
  EXPECT_EQ(o.GetEventDirect(9, 32)->GetAction(0)->act_argstring[0], "jump();");
}

TEST_F(Forms, RoomsTimeLinesAndTriggersRoundTrip) {
  // A room of each version, with creation code for the room and an instance.
  for (int32_t version : {541, 810, 811}) {
    // One room for each accepted version. The check on "alpha" shows that instance alpha is
    // written only from version 810.
    CRoom r;
    r.r_version = version;
    r.r_caption = "Caption";
    r.r_code = "room_speed = 60;";
    r.r_showcolor = false;
    r.r_background[2].index = 3;
    r.r_background[2].stretch = true;
    r.r_background[2].hspeed = -4;
    r.r_view[7].visible = true;
    r.r_view[7].index = 12;
    // Ids 100001, 100002 and 100001: the repeated id gets a "_2" file. The code uses the list
    // position, so the first instance gets "hp = 0;" and the third "hp = 2;", while the middle one
    // has no code and its entry shows "".
    for (int32_t id : {100001, 100002, 100001}) {
      RRoomInstance n;
      n.x = -16;
      n.object = 4;
      n.id = id;
      n.code = id == 100001 ? "hp = " + std::to_string(r.r_startinstance.size()) + ";" : "";
      n.xscale = 0.1;
      n.alpha = 51 / 255.0;
      n.blend = 0x123456;
      n.angle = 12.75;
      r.r_startinstance.push_back(n);
    }
    RTile t;
    t.index = 2;
    t.depth = -100;
    t.id = 10000005;
    t.alpha = 0;
    r.r_tile.push_back(t);
    CStream s;
    r.SaveToStream(s);
    const std::vector<uint8_t> rec = s.Buffer();
    Json e;
    EXPECT_EQ(RoundTrip(kRooms, rec, e, "rooms/rm" + std::to_string(version)), rec) << version;
    ASSERT_FALSE(e.contains("record")) << version;
    const std::string dir = "rooms/rm" + std::to_string(version);
    EXPECT_EQ(e["code"]["file"], dir + "/creation.gml");
    EXPECT_EQ(Slurp(root_ / dir / "creation.gml"), "room_speed = 60;");
    // Two instances with one id get two files.
    EXPECT_EQ(Slurp(root_ / dir / "instance_100001.gml"), "hp = 0;");
    EXPECT_EQ(Slurp(root_ / dir / "instance_100001_2.gml"), "hp = 2;");
    EXPECT_EQ(e["instances"][1]["code"], "");
    EXPECT_EQ(e["instances"][0].contains("alpha"), version >= 810);
  }

  CTimeLine tl;
  // A negative step and a moment with no actions must also survive; the file name uses the step
  // number, for example step30_action1.gml.
  tl.AddMoment(-5)->AddCodeAction("a();");
  tl.AddMoment(0);
  tl.AddMoment(30)->AddCodeAction("b();");
  CStream ts;
  tl.SaveToStream(ts);
  Json e;
  EXPECT_EQ(RoundTrip(kTimeLines, ts.Buffer(), e, "timelines/tl"), ts.Buffer());
  EXPECT_EQ(e["moments"][0]["step"], -5);
  EXPECT_EQ(Slurp(root_ / "timelines/tl/step30_action1.gml"), "b();");

  CTrigger tr;
  tr.i_name = "low health";
  tr.i_condition = "return health < 10";
  tr.i_moment = 2;
  tr.i_constname = "trg_low";
  CStream trs;
  tr.SaveToStream(trs);
  // Passes the base "triggers/0", so the condition is written to triggers/0.gml next to it.
  EXPECT_EQ(RoundTrip(kTriggers, trs.Buffer(), e, "triggers/0"), trs.Buffer());
  EXPECT_EQ(e["name"], "low health");
  EXPECT_EQ(Slurp(root_ / "triggers/0.gml"), "return health < 10");
}

TEST_F(Forms, RecordsTheFormCannotCarryAreKeptAsTheyAre) {
  // Damaged records, and records whose bytes the readable form would not
  // reproduce (a boolean stored as 2, text that is not UTF-8, an event list
  // out of order, a room with fewer than eight layers).
  CStream out_of_order;
  for (int32_t v : {430, -1, 0, 1, 0, 0, -1, -1, 0}) out_of_order.WriteInteger(v);
  for (int32_t n : {1, 0}) {
    out_of_order.WriteInteger(n);
    out_of_order.WriteInteger(400);
    out_of_order.WriteInteger(0);
  }
  out_of_order.WriteInteger(-1);
  std::vector<uint8_t> two = ObjectWithCode();
  // A boolean stored as 2 would be written back as a different value, so the record must be kept
  // raw.
  two[8] = 2;  // o_solid
  ActionBytes latin;
  latin.args[1] = "caf\xE9";
  const std::vector<std::pair<int, std::vector<uint8_t>>> cases = {
      {kObjects, {1, 2, 3}},
      {kObjects, two},
      {kObjects, ObjectRecord({{0, 0, {latin}}})},
      {kObjects, out_of_order.Buffer()},
      {kRooms, {0x2B, 0x03, 0, 0}},
      {kTimeLines, {0xF4, 0x01, 0, 0, 1, 0}},
      {kTriggers, {1, 2, 3, 4}},
  };
  // Each case becomes an entry naming raw/r<i>.record, and that file holds exactly the original
  // bytes.
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [kind, rec] = cases[i];
    Json e;
    EXPECT_EQ(RoundTrip(kind, rec, e, "raw/r" + std::to_string(i)), rec) << i;
    ASSERT_TRUE(e.contains("record")) << i;
    EXPECT_EQ(e["record"], "raw/r" + std::to_string(i) + ".record");
    const std::string kept = Slurp(root_ / e["record"].get<std::string>());
    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), rec) << i;
  }
}

// Hand-written entries may give the event type by name or by number, and an argument inline or
// from a file. Fields left out get defaults, checked below: visible is true, parent is -1 and the
// action's act_who is -1.
TEST_F(Forms, HandWrittenEntriesUseDefaults) {
  fs::create_directories(root_ / "objects");
  std::ofstream(root_ / "objects/step.gml", std::ios::binary) << "x += 1;";
  const Json entry = Json::parse(R"({
    "name": "obj_mover", "sprite": 2,
    "events": [{"type": "step", "number": 0,
                "actions": [{"kind": 7, "exetype": 2, "arguments": [{"file": "objects/step.gml"}]}]},
               {"type": 7, "number": 10, "actions": [{"kind": 7, "exetype": 2, "arguments": ["y = 0;"]}]}]
  })");
  std::vector<uint8_t> rec;
  ASSERT_EQ(forms::FindResourceForm(kObjects)->read(entry, root_, rec), "");
  CObject o;
  CStream s = CStream::View(rec.data(), rec.size());
  ASSERT_TRUE(o.LoadFromStream(s));
  EXPECT_EQ(o.o_spriteindex, 2);
  EXPECT_TRUE(o.o_visible);
  EXPECT_EQ(o.o_parent, -1);
  EXPECT_EQ(o.GetEventDirect(3, 0)->GetAction(0)->act_argstring[0], "x += 1;");
  EXPECT_EQ(o.GetEventDirect(7, 10)->GetAction(0)->act_who, -1);

  // Each bad entry must fail with exactly this message, including unknown types, impossible event
  // numbers, paths that leave the project folder, unreadable files and wrongly typed fields.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"events": [{"type": "jump", "number": 0}]})", "unknown event type \"jump\""},
      {R"({"events": [{"type": "keyboard", "number": 300}]})", "event 5, 300 cannot exist"},
      {R"({"events": [{"type": 0, "actions": [{"arguments": [{"file": "../x.gml"}]}]}]})",
       "file name \"../x.gml\" leaves the project folder"},
      {R"({"events": [{"type": 0, "actions": [{"arguments": [{"file": "nope.gml"}]}]}]})", "cannot read nope.gml"},
      {R"({"depth": "deep"})", "\"depth\" has the wrong type"},
  };
  for (const auto& [text, message] : bad)
    EXPECT_EQ(forms::FindResourceForm(kObjects)->read(Json::parse(text), root_, rec), message) << text;
  std::vector<uint8_t> room;
  EXPECT_EQ(forms::FindResourceForm(kRooms)->read(Json::parse(R"({"version": 700})"), root_, room),
            "\"version\" must be 541, 810 or 811");
}

// The file built from the game is read, written as a project and read back. Building a file from
// the result must give the same bytes as building one from the data first read. The game includes
// an empty object slot, a trigger with no name and the fixture's room, which is stored as a raw
// record.
TEST_F(Forms, WholeProjectRoundTrip) {
  GameData g = SampleGame();
  g.resources[kObjects] = {RawResource::Make(kObjects, "obj_player", ObjectWithCode()), RawResource::Empty(),
                           RawResource::Make(kObjects, "obj_wall", ObjectRecord({}))};
  CRoom r;
  r.r_code = "x = 1;";
  CStream rs;
  r.SaveToStream(rs);
  g.resources[kRooms].push_back(RawResource::Make(kRooms, "rm_main", rs.Buffer()));
  CTrigger t;
  t.i_name = "tr";
  t.i_condition = "return 0";
  CStream ts;
  t.SaveToStream(ts);
  g.resources[kTriggers].push_back(RawResource::Make(kTriggers, "", ts.Buffer()));
  g.room_order = {0, 1};

  LoadHooks h;
  h.write_files = false;
  h.search_start = kTestSearchStart;
  GameData read;
  ASSERT_EQ(ReadGameData(BuildFile(g), read, h), LoadStatus::Ok);
  ASSERT_EQ(tools::WriteProject(read, root_.string()), "");
  EXPECT_TRUE(fs::exists(root_ / "objects/obj_player/create0_action1.gml"));
  EXPECT_TRUE(fs::exists(root_ / "rooms/rm_main/creation.gml"));
  EXPECT_TRUE(fs::exists(root_ / "rooms/room0.record"));  // the fixture's room record is not a room
  GameData back;
  ASSERT_EQ(tools::ReadProject(root_.string(), back), "");
  EXPECT_EQ(BuildFile(back), BuildFile(read));
}
