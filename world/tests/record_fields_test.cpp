// The world's record kinds through their field lists: each record comes back
// byte for byte through the stored reader and writer and through the project
// form; damaged records fail to read without asking for memory they do not hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "World_Forms.h"
#include "runner/GameFile.h"
#include "runner/tests/record_round_trip.h"
#include "world/Room_Class.h"
#include "world_fixture.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::testing;

namespace {

// Fixture for the record tests: each test registers the world forms and gets a scratch folder
// under the test temp directory, emptied before the test and removed after it, so project files
// written by round trips never meet files from another run.
class WorldRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWorldForms();
    // The process id keeps test processes that run side by side out of each other's folders, and
    // remove_all clears anything a stopped earlier run left behind.
    root_ = fs::path(::testing::TempDir()) / ("zr_world_records_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Lays out a stored trigger record: version 800 first, then name, condition, moment and constant
// name. The damage test overwrites the leading version with 801 to make the record unreadable.
std::vector<uint8_t> TriggerBytes(const std::string& name, const std::string& condition, int32_t moment,
                                  const std::string& constname) {
  CStream s;
  s.WriteInteger(800);
  s.WriteString(name);
  s.WriteString(condition);
  s.WriteInteger(moment);
  s.WriteString(constname);
  return s.Buffer();
}

// A function-call action that also carries a code string and only three argument kinds, so a round
// trip must keep fields a function action does not use and lists shorter than eight.
ActionBytes CallAction() {
  ActionBytes a;
  a.kind = 0;
  a.exetype = 1;
  a.function = "action_move";
  a.code = "x += 1;";  // a code string beside the function
  a.argumentcount = 3;
  a.argtypes = {0, 1, 4};  // fewer than 8 kinds and strings
  a.args = {"1", "0", "self"};
  a.who = -2;
  a.relative = true;
  a.isnot = true;
  return a;
}

// Lays out a time line record: version 500, the moment count, then each moment's step followed by
// its actions through WriteEvent. With no moments, the count sits at byte offset 4, which the
// damage tests overwrite.
std::vector<uint8_t> TimeLineBytes(const std::vector<std::pair<int32_t, std::vector<ActionBytes>>>& moments) {
  CStream s;
  s.WriteInteger(500);
  s.WriteInteger(int32_t(moments.size()));
  for (const auto& [step, actions] : moments) {
    s.WriteInteger(step);
    WriteEvent(s, actions);
  }
  return s.Buffer();
}

// A room of `version`; `full` sets every part away from its defaults.
std::vector<uint8_t> RoomBytes(int32_t version, bool full, int32_t instances = -1, int32_t layers = 8) {
  CStream s;
  s.WriteInteger(version);
  s.WriteString(full ? "Caption \xC3\xA9" : "");
  s.WriteInteger(full ? 1024 : 640);
  s.WriteInteger(full ? 768 : 480);
  s.WriteInteger(full ? 60 : 30);
  s.WriteBoolean(full);
  s.WriteInteger(full ? 0x102030 : 0xC0C0C0);
  s.WriteInteger(full ? 2 : 1);  // flags: show colour, keep the view background
  s.WriteString(full ? "room_speed = 60;\r\n" : "");
  // The layer count is written as given while the loop writes exactly that many layers, so 9 or -1
  // makes a record the reader must refuse. When full, layers 1, 4 and 7 are on (i % 3 == 1), and
  // only 4 and 7 also set the second flag.
  s.WriteInteger(layers);
  for (int i = 0; i < layers; ++i) {
    const bool on = full && i % 3 == 1;
    s.WriteBoolean(on);
    s.WriteBoolean(on && i > 3);
    s.WriteInteger(on ? i : -1);
    s.WriteInteger(on ? -16 * i : 0);
    s.WriteInteger(on ? 8 : 0);
    s.WriteBoolean(!on);
    s.WriteBoolean(true);
    s.WriteInteger(on ? -2 : 0);
    s.WriteInteger(on ? 3 : 0);
    s.WriteBoolean(on);
  }
  s.WriteBoolean(full);
  // Exactly eight views, each a flag and 13 integers shifted by the view index when full, e.g.
  // view 2 gets width 642.
  s.WriteInteger(8);
  for (int i = 0; i < 8; ++i) {
    s.WriteBoolean(full && i == 0);
    for (int32_t v : {0, 0, 640, 480, 0, 0, 640, 480, 32, 32, -1, -1, -1}) s.WriteInteger(full ? v + i : v);
  }
  // The count written can differ from the instances that follow, which are three when full and
  // none otherwise. A count of 0x7FFFFFFF over no instances asks for more than the bytes hold, and
  // -5 makes a record that still reads, with no instances.
  if (instances < 0) instances = full ? 3 : 0;
  s.WriteInteger(instances);
  for (int32_t i = 0; i < (full ? 3 : 0); ++i) {
    s.WriteInteger(32 * i);
    s.WriteInteger(-8);
    s.WriteInteger(i);
    s.WriteInteger(100001 + i);
    s.WriteString(i == 1 ? "" : "hp = " + std::to_string(i) + ";");
    // Fields are added only from versions 810 and 811, so the 541, 810 and 811 cases cover three
    // layouts.
    if (version >= 810) {
      s.WriteReal(0.1 * (i + 1));
      s.WriteReal(-2);
      // The cast keeps the top bit, so the stored integer is negative.
      s.WriteInteger(int32_t(0x80123456u + uint32_t(i)));
    }
    if (version >= 811) s.WriteReal(12.75 * i);
  }
  // Two tiles when full, none otherwise, each nine integers and then, from 810, two reals and a
  // colour.
  s.WriteInteger(full ? 2 : 0);
  for (int32_t i = 0; i < (full ? 2 : 0); ++i) {
    for (int32_t v : {16 * i, 0, 3, 4, 5, 16, 16, -100 + i, 10000001 + i}) s.WriteInteger(v);
    if (version >= 810) {
      s.WriteReal(1.5);
      s.WriteReal(1);
      s.WriteInteger(i == 0 ? 0x00FFFFFF : int32_t(0xFF000000u));
    }
  }
  return s.Buffer();
}

}  // namespace

TEST_F(WorldRecords, EveryKindComesBackByteForByte) {
  ActionBytes code;  // a code action: its code goes to a file of its own
  code.args[0] = "if (x > 3) {\r\n  instance_destroy();\r\n}";
  ActionBytes empty_code;
  empty_code.args[0] = "";

  struct Case {
    const char* what;
    int kind;
    std::vector<uint8_t> record;
  } cases[] = {
      {"trigger, empty", kTriggers, TriggerBytes("", "", 0, "")},
      {"trigger, full", kTriggers, TriggerBytes("trig \xC3\xA9", "return x > 3;\r\n", 2, "tr_x")},
      {"object without events", kObjects, ObjectRecord({})},
      {"object with events", kObjects,
       ObjectRecord({{0, 0, {code, CallAction()}}, {2, 11, {}}, {4, 3, {empty_code}}, {9, 32, {code, code}}}, 2)},
      {"time line without moments", kTimeLines, TimeLineBytes({})},
      {"time line", kTimeLines, TimeLineBytes({{0, {code}}, {5, {}}, {30, {CallAction(), empty_code}}})},
      {"room 541, defaults", kRooms, RoomBytes(541, false)},
      {"room 541, full", kRooms, RoomBytes(541, true)},
      {"room 810, defaults", kRooms, RoomBytes(810, false)},
      {"room 810, full", kRooms, RoomBytes(810, true)},
      {"room 811, defaults", kRooms, RoomBytes(811, false)},
      {"room 811, full", kRooms, RoomBytes(811, true)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own base name (k/r0, k/r1, ...), so the files one case writes are never
    // read by another.
    const std::string base = "k/r" + std::to_string(n++);
    switch (c.kind) {
      case kTriggers: ExpectRecordRoundTrips<CTrigger>(c.kind, c.record, root_, base); break;
      case kObjects: ExpectRecordRoundTrips<CObject>(c.kind, c.record, root_, base); break;
      case kTimeLines: ExpectRecordRoundTrips<CTimeLine>(c.kind, c.record, root_, base); break;
      case kRooms: ExpectRecordRoundTrips<CRoom>(c.kind, c.record, root_, base); break;
    }
  }
}

TEST_F(WorldRecords, DamagedRecordsFailAndNegativeCountsOfOldListsReadAsNone) {
  // Drops the last n bytes, so the reader runs out partway through a field.
  auto cut = [](std::vector<uint8_t> r, size_t n) {
    r.resize(r.size() - n);
    return r;
  };
  // Overwrites four bytes at `at`, least significant first: 801 (0x321) becomes 21 03 00 00.
  auto with_int = [](std::vector<uint8_t> r, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    return r;
  };
  ActionBytes too_many_kinds;
  // Nine argument kinds is one more than the eight an action holds.
  too_many_kinds.argtypes.assign(9, 0);
  ActionBytes too_many_in_use;
  too_many_in_use.argumentcount = 9;
  ActionBytes negative_in_use;
  negative_in_use.argumentcount = -1;

  struct Case {
    const char* what;
    int kind;
    std::vector<uint8_t> record;
    bool reads;
  } cases[] = {
      {"trigger cut short", kTriggers, cut(TriggerBytes("t", "c", 1, "k"), 1), false},
      {"trigger of another version", kTriggers, with_int(TriggerBytes("t", "c", 1, "k"), 0, 801), false},
      {"object cut short", kObjects, cut(ObjectRecord({{0, 0, {CallAction()}}}), 5), false},
      {"object of another version", kObjects, ObjectRecord({}, -1, 11, 431), false},
      {"action with 9 kinds", kObjects, ObjectRecord({{0, 0, {too_many_kinds}}}), false},
      {"action with 9 in use", kObjects, ObjectRecord({{0, 0, {too_many_in_use}}}), false},
      {"action with -1 in use", kObjects, ObjectRecord({{0, 0, {negative_in_use}}}), false},
      {"time line of more moments than bytes", kTimeLines, with_int(TimeLineBytes({}), 4, 0x7FFFFFFF), false},
      {"time line with a negative count", kTimeLines, with_int(TimeLineBytes({}), 4, -3), true},
      {"room with 9 layers", kRooms, RoomBytes(811, false, 0, 9), false},
      {"room with -1 layers", kRooms, RoomBytes(811, false, 0, -1), false},
      {"room of more instances than bytes", kRooms, RoomBytes(811, false, 0x7FFFFFFF, 0), false},
      {"room with a negative instance count", kRooms, RoomBytes(811, false, -5, 0), true},
      {"room of another version", kRooms, with_int(RoomBytes(811, false), 0, 800), false},
      {"room cut short", kRooms, cut(RoomBytes(810, true), 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reads the record bytes through a view into a new, default object, so nothing read
    // by an earlier case carries over.
    CStream s = CStream::View(c.record.data(), c.record.size());
    bool ok = false;
    switch (c.kind) {
      case kTriggers: ok = CTrigger().LoadFromStream(s); break;
      case kObjects: ok = CObject().LoadFromStream(s); break;
      case kTimeLines: ok = CTimeLine().LoadFromStream(s); break;
      case kRooms: ok = CRoom().LoadFromStream(s); break;
    }
    EXPECT_EQ(ok, c.reads);
  }
  // A room that reads after a negative count has no instances.
  const auto rec = RoomBytes(811, false, -5, 0);
  CStream s = CStream::View(rec.data(), rec.size());
  CRoom r;
  // ASSERT stops the test here if the room fails to read, so the emptiness check below never runs
  // on a failed load.
  ASSERT_TRUE(r.LoadFromStream(s));
  EXPECT_TRUE(r.r_startinstance.empty());
}
