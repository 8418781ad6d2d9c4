/*
 * These tests load serialized object records into a CObject, save them back, and check how events
 * are looked up. ObjectRecord builds each record from ActionBytes. LoadFromStream must read every
 * field and SaveToStream must write back the same bytes. Damaged or cut-short records must fail
 * and leave the event lists empty. Events are looked up directly on one object and through the
 * parent chain, and FindObjectEvent's resolved tables must agree with the recursive walk. The
 * ObjectTable fixture empties the global object and trigger tables around each test. Tests that
 * use AddObject call RebuildEventTables before any lookup, while LoadObjects, ObjectSetParent and
 * ObjectDelete keep the tables current on their own.
 */
#include <gtest/gtest.h>

#include "Object_Class.h"
#include "Trigger_Class.h"
#include "runner/GameFile.h"
#include "world_fixture.h"

using namespace zr;
using namespace zr::testing;

namespace {

// Returns LoadFromStream's success flag so tests can assert on rejected records as well as
// accepted ones.
bool Load(CObject& o, const std::vector<uint8_t>& rec, const RObjectLoad& load = {}) {
  CStream s = CStream::View(rec.data(), rec.size());
  return o.LoadFromStream(s, load);
}

// Writes the whole object into a fresh stream so the result can be compared byte for byte with the
// record it was loaded from.
std::vector<uint8_t> Save(const CObject& o) {
  CStream s;
  o.SaveToStream(s);
  return s.Buffer();
}

// An object with one action in each listed (type, number).
std::unique_ptr<CObject> MakeObject(int32_t parent, std::initializer_list<std::pair<int32_t, int32_t>> events) {
  auto o = std::make_unique<CObject>();
  o->o_parent = parent;
  // Each listed event gets one code action, because an event with no actions counts as absent in
  // every lookup.
  for (auto [t, n] : events) o->CreateEvent(t, n)->AddCodeAction("x");
  return o;
}

// Clearing both tables before and after each test makes AddObject indices start at 0 and keeps
// objects from leaking into the next test.
class ObjectTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearObjects();
    ClearTriggers();
  }
  void TearDown() override {
    ClearObjects();
    ClearTriggers();
  }
};

}  // namespace

TEST(ObjectRecord, ReadsEveryFieldAndWritesTheSameBytes) {
  ActionBytes code;  // a code action
  ActionBytes call;
  call.kind = 0;
  call.libid = 1;
  call.id = 101;
  call.exetype = 1;
  call.function = "action_move";
  call.code = "";
  call.argumentcount = 2;
  call.argtypes = {3, 0, 0, 0, 0, 0, 0, 0};
  call.userelative = call.relative = call.isquestion = call.isnot = true;
  call.who = 4;
  call.args = {"101010101", "5", "", "", "", "", "", ""};
  // The record holds a code action in create, a call action then a code action in alarm 3, an
  // empty collision with object 1, and key 65. The header checks below read the values
  // ObjectRecord writes by default.
  const auto rec = ObjectRecord({{0, 0, {code}}, {2, 3, {call, code}}, {4, 1, {}}, {5, 65, {code}}});

  CObject o;
  ASSERT_TRUE(Load(o, rec));
  EXPECT_EQ(o.o_spriteindex, 3);
  EXPECT_TRUE(o.o_solid);
  EXPECT_FALSE(o.o_visible);
  EXPECT_EQ(o.o_depth, -7);
  EXPECT_TRUE(o.o_persistent);
  EXPECT_EQ(o.o_mask, 5);
  ASSERT_NE(o.GetEventDirect(2, 3), nullptr);
  const CAction* a = o.GetEventDirect(2, 3)->GetAction(0);
  EXPECT_EQ(a->act_id, 101);
  EXPECT_EQ(a->act_exetype, 1);
  EXPECT_EQ(a->act_functionname, "action_move");
  EXPECT_EQ(a->act_argumentcount, 2);
  EXPECT_EQ(a->act_argtype[0], 3);
  EXPECT_EQ(a->act_argstring[1], "5");
  EXPECT_EQ(a->act_who, 4);
  EXPECT_TRUE(a->act_relative && a->act_userelative && a->act_isquestion && a->act_isnot);
  // The alarm event holds two actions, so index 2 is past the end and gives null.
  EXPECT_EQ(o.GetEventDirect(2, 3)->GetAction(2), nullptr);
  // A default ActionBytes is a code action whose first argument is "x = 1".
  EXPECT_EQ(o.GetEventDirect(0, 0)->GetAction(0)->act_argstring[0], "x = 1");
  // The empty collision event is kept (it is in the record) but counts as absent.
  EXPECT_EQ(o.o_events[4].size(), 1u);
  EXPECT_EQ(o.GetEventDirect(4, 1), nullptr);
  EXPECT_FALSE(o.HasEventDirect(4));

  // The round trip only matches because the empty collision event is kept, as checked above.
  EXPECT_EQ(Save(o), rec);
}

TEST(ObjectRecord, ResolvesFunctionNamesAndReportsTheMissingOnesOfCallActions) {
  ActionBytes known, unknown_call, unknown_code;
  known.exetype = 1;
  known.function = "action_kill_object";
  unknown_call.exetype = 1;
  unknown_call.function = "no_such_function";
  unknown_code.exetype = 2;
  unknown_code.function = "also_missing";  // not called, so not reported
  std::vector<std::string> reports;
  RObjectLoad load;
  // The looked-up id is stored as act_functionid; -1 marks a name that was not found.
  load.actions.find_function = [](std::string_view n) { return n == "action_kill_object" ? 42 : -1; };
  load.actions.report = [&](const std::string& m) { reports.push_back(m); };
  CObject o;
  ASSERT_TRUE(Load(o, ObjectRecord({{1, 0, {known, unknown_call, unknown_code}}}), load));
  const CEvent* e = o.GetEventDirect(1, 0);
  EXPECT_EQ(e->GetAction(0)->act_functionid, 42);
  EXPECT_EQ(e->GetAction(1)->act_functionid, -1);
  // Only the exetype 1 action with an unknown name is reported; the exetype 2 action's unknown
  // name is not.
  EXPECT_EQ(reports, std::vector<std::string>{"Failed to locate action function no_such_function"});
}

TEST(ObjectRecord, DamagedRecordsFailWithoutHangOrHugeAllocation) {
  ActionBytes ok;
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
  };
  auto with_action = [](auto change) {
    ActionBytes a;
    change(a);
    // Puts one altered action into a create event so each case damages a single field.
    return ObjectRecord({{0, 0, {a}}});
  };
  // Writes the header by hand, then a -1 end mark for each event type below type, then the event
  // number, the value 400 and the action count, with no action bytes after them. A huge count must
  // be refused rather than looped over or allocated.
  auto raw_event = [](int32_t type, int32_t number, int32_t action_count) {
    CStream s;
    for (int32_t v : {430, -1, 0, 1, 0, 0, -1, -1, type}) s.WriteInteger(v);
    for (int32_t t = 0; t < type; ++t) s.WriteInteger(-1);
    s.WriteInteger(number);
    s.WriteInteger(400);
    s.WriteInteger(action_count);
    return s.Buffer();
  };
  const std::vector<Case> cases = {
      {"object version", ObjectRecord({}, -1, 11, 431)},
      {"event type above 11", ObjectRecord({}, -1, 12)},
      {"negative event number other than the end mark", ObjectRecord({{3, -2, {ok}}})},
      {"huge alarm number", ObjectRecord({{2, 2000000000, {ok}}})},
      {"key number past the key codes", ObjectRecord({{5, 256, {ok}}})},
      {"collision with an object past the table", ObjectRecord({{4, 2, {ok}}})},
      {"trigger past the trigger table", ObjectRecord({{11, 1, {ok}}})},
      {"action count far beyond the data", raw_event(3, 0, 0x7FFFFFFF)},
      {"action version", with_action([](ActionBytes& a) { a.version = 439; })},
      {"nine argument kinds", with_action([](ActionBytes& a) { a.argtypes.push_back(0); })},
      {"nine argument strings", with_action([](ActionBytes& a) { a.args.push_back(""); })},
      {"negative argument string count", with_action([](ActionBytes& a) {
         // A count of -1 with no strings written, so the reader must reject the count itself.
         a.argcount = -1;
         a.args.clear();
       })},
      {"argument count above 8", with_action([](ActionBytes& a) { a.argumentcount = 9; })},
  };
  RObjectLoad load;
  // Two objects and one trigger set the bounds: collision 2 and trigger 1 are out of range.
  load.object_count = 2;
  load.trigger_count = 1;
  for (const auto& c : cases) {
    CObject o;
    EXPECT_FALSE(Load(o, c.record, load)) << c.what;
    // A failed load must keep none of the events it had read so far.
    EXPECT_TRUE(o.o_events[0].empty() && o.o_events[2].empty()) << c.what;
  }
  // The limits are exclusive bounds: the last allowed numbers load.
  CObject o;
  // Collision with object 1, key 255 and trigger 0 are each one below their bound, so they load.
  EXPECT_TRUE(Load(o, ObjectRecord({{4, 1, {ok}}, {5, 255, {ok}}, {11, 0, {ok}}}), load));
}

TEST(ObjectRecord, EveryTruncationFails) {
  ActionBytes a;
  const auto rec = ObjectRecord({{0, 0, {a}}, {3, 2, {a, a}}});
  // n stops short of rec.size(), so every prefix from zero bytes up to one byte short must be
  // rejected.
  for (size_t n = 0; n < rec.size(); ++n) {
    std::vector<uint8_t> cut(rec.begin(), rec.begin() + ptrdiff_t(n));
    CObject o;
    ASSERT_FALSE(Load(o, cut)) << n;
  }
}

TEST(ObjectRecord, NegativeLastTypeEndsTheRecord) {
  CStream s;
  // The ninth integer is the last event type; -1 means no event lists follow, so this nine-integer
  // header is a whole record with sprite index 1.
  for (int32_t v : {430, 1, 0, 1, 0, 0, -1, -1, -1}) s.WriteInteger(v);
  CObject o;
  EXPECT_TRUE(Load(o, s.Buffer()));
  EXPECT_EQ(o.o_spriteindex, 1);
}

TEST(ObjectEvents, CreatedEventsCountAsAbsentUntilTheyHaveActions) {
  CObject o;
  CEvent* e = o.CreateEvent(2, 5);
  ASSERT_NE(e, nullptr);
  // Creating an existing (type, number) returns the same event instead of a second one.
  EXPECT_EQ(o.CreateEvent(2, 5), e);
  // Numbers 0 to 5 all give null: 5 exists but is empty, and the rest were never created.
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(o.GetEventDirect(2, n), nullptr) << n;
  EXPECT_FALSE(o.HasEventDirect(2));
  e->AddCodeAction("a = 1");
  EXPECT_EQ(o.GetEventDirect(2, 5), e);
  EXPECT_TRUE(o.HasEventDirect(2));
  EXPECT_EQ(e->GetAction(0)->act_kind, kActionCode);
  EXPECT_EQ(e->GetAction(0)->act_exetype, kExeCode);
  EXPECT_EQ(e->GetAction(0)->act_argstring[0], "a = 1");
  for (auto [t, n] : {std::pair{-1, 0}, {12, 0}, {0, -1}, {5, 256}, {4, kMaxObjectIndex}})
    EXPECT_EQ(o.CreateEvent(t, n), nullptr) << t << "," << n;
  EXPECT_EQ(o.GetEventDirect(12, 0), nullptr);
  // An alarm number that was never created gives null, just like an invalid type.
  EXPECT_EQ(o.GetEventDirect(2, 99), nullptr);
}

TEST_F(ObjectTable, EventsAreInheritedAlongTheParentChain) {
  // 0 <- 1 <- 2 (2's parent is 1, 1's parent is 0); 3 <- 4; 5 has a missing parent.
  AddObject("base", MakeObject(-1, {{0, 0}, {3, 0}, {4, 3}, {7, 10}}));
  AddObject("mid", MakeObject(0, {{3, 0}, {4, 4}}));
  AddObject("leaf", MakeObject(1, {}));
  AddObject("other_base", MakeObject(-1, {}));
  AddObject("other", MakeObject(3, {}));
  AddObject("orphan", MakeObject(77, {{8, 0}}));
  // The leaf's own create event is empty, so it does not hide base's.
  GetObject(2)->CreateEvent(0, 0);  // present but empty: the parent's create event is used
  // Rebuilding after the AddObject calls makes the FindObjectEvent checks below see these objects.
  RebuildEventTables();

  CObject* leaf = GetObject(2);
  EXPECT_EQ(leaf->GetEventRecursive(0, 0), GetObject(0)->GetEventDirect(0, 0));
  // mid's own step event takes precedence over base's.
  EXPECT_EQ(leaf->GetEventRecursive(3, 0), GetObject(1)->GetEventDirect(3, 0));
  EXPECT_EQ(leaf->GetEventRecursive(7, 10), GetObject(0)->GetEventDirect(7, 10));
  EXPECT_EQ(leaf->GetEventRecursive(8, 0), nullptr);
  EXPECT_TRUE(leaf->HasEventRecursive(7));
  EXPECT_FALSE(leaf->HasEventRecursive(8));
  // A collision with object 4 uses the event for 4's parent, 3.
  EXPECT_EQ(leaf->GetEventRecursive(4, 4), GetObject(1)->GetEventDirect(4, 4));
  // mid has no collision with 3, so base's event is used.
  EXPECT_EQ(leaf->GetEventRecursive(4, 3), GetObject(0)->GetEventDirect(4, 3));
  // Base has no collision with 4, so it falls back to its event for 4's parent, 3.
  EXPECT_EQ(GetObject(0)->GetEventRecursive(4, 4), GetObject(0)->GetEventDirect(4, 3));
  // Object 5's parent 77 does not exist, so its chain ends there and no event is found.
  EXPECT_EQ(leaf->GetEventRecursive(4, 5), nullptr);

  EXPECT_TRUE(leaf->IsDecendentOf(1));
  EXPECT_TRUE(leaf->IsDecendentOf(0));
  EXPECT_FALSE(leaf->IsDecendentOf(2));
  EXPECT_FALSE(GetObject(0)->IsDecendentOf(2));
  EXPECT_FALSE(GetObject(5)->IsDecendentOf(77));  // a missing parent ends the chain
  // A missing parent does not hide the object's own events.
  EXPECT_NE(GetObject(5)->GetEventRecursive(8, 0), nullptr);

  // The resolved tables give the same events as the walk, with their owners.
  for (int32_t obj = 0; obj < ObjectCount(); ++obj)
    for (int32_t type = 0; type < kEventTypeCount; ++type)
      for (int32_t n = 0; n < 12; ++n) {
        // -2 is not a valid index, so an owner left unset fails ObjectExists.
        int32_t owner = -2;
        CEvent* e = FindObjectEvent(obj, type, n, &owner);
        EXPECT_EQ(e, GetObject(obj)->GetEventRecursive(type, n)) << obj << " " << type << " " << n;
        if (e) {  // the owner holds the event (for a collision, maybe the one with an ancestor of n)
          ASSERT_TRUE(ObjectExists(owner));
          bool held = false;
          // The owner must hold this exact event pointer in one of its slots of that type.
          for (const auto& slot : GetObject(owner)->o_events[size_t(type)]) held |= slot.event.get() == e;
          EXPECT_TRUE(held) << obj << " " << type << " " << n;
        }
      }
  int32_t owner = -2;
  EXPECT_EQ(FindObjectEvent(2, 4, 4, &owner), GetObject(1)->GetEventDirect(4, 4));
  // The owner is mid (1), the ancestor of the leaf that holds the event, not the leaf itself.
  EXPECT_EQ(owner, 1);
}

TEST_F(ObjectTable, RunTimeChangesKeepTheParentRelationAcyclic) {
  AddObject("a", MakeObject(-1, {{3, 0}}));
  AddObject("b", MakeObject(0, {}));
  AddObject("c", MakeObject(1, {}));
  RebuildEventTables();
  const std::string cycle = "Creating a cycle in the parent relation.";
  // Both self-parenting and parenting to a descendant (2's chain reaches 0) are refused, and the
  // parent is left unchanged.
  EXPECT_EQ(ObjectSetParent(0, 0), cycle);
  EXPECT_EQ(ObjectSetParent(0, 2), cycle);
  EXPECT_EQ(GetObject(0)->o_parent, -1);
  EXPECT_EQ(ObjectSetParent(0, 9), "Setting a non-existing parent.");
  EXPECT_EQ(ObjectSetParent(9, 0), "");  // nothing for an object that does not exist
  // A negative parent is accepted and clears the parent to -1.
  EXPECT_EQ(ObjectSetParent(2, -5), "");
  EXPECT_EQ(GetObject(2)->o_parent, -1);
  EXPECT_EQ(FindObjectEvent(2, 3, 0), nullptr);
  EXPECT_EQ(ObjectSetParent(2, 0), "");
  // Re-parenting updates the resolved tables at once, with no rebuild call.
  EXPECT_NE(FindObjectEvent(2, 3, 0), nullptr);

  // Deleting the parent ends the chains through it; the tables hold nothing freed.
  EXPECT_EQ(ObjectDelete(0), "");
  EXPECT_EQ(ObjectDelete(0), "Trying to delete non-existing object.");
  // Both 1 and 2 reached the step event only through 0, so both lose it.
  EXPECT_EQ(FindObjectEvent(2, 3, 0), nullptr);
  EXPECT_EQ(FindObjectEvent(1, 3, 0), nullptr);
  EXPECT_EQ(ObjectName(0), "<undefined>");

  const int32_t n = ObjectAdd();
  // The new object is appended at index 3; the freed slot 0 is not reused.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(ObjectName(n), "__newobject3");
  ASSERT_NE(ObjectEventAdd(n, 7, 12, "y = 2"), nullptr);
  EXPECT_EQ(FindObjectEvent(n, 7, 12)->GetAction(0)->act_argstring[0], "y = 2");
  ObjectEventClear(n, 7, 12);
  EXPECT_EQ(FindObjectEvent(n, 7, 12), nullptr);
  // Type 12 is invalid and object 99 does not exist, so neither add succeeds.
  EXPECT_EQ(ObjectEventAdd(n, 12, 0, "z"), nullptr);
  EXPECT_EQ(ObjectEventAdd(99, 0, 0, "z"), nullptr);
}

TEST_F(ObjectTable, LoadingKeepsIndicesAndNamesAndRejectsLoopingParents) {
  ActionBytes a;
  auto chunk = [&](std::vector<int32_t> parents) {
    std::vector<RawResource> c;
    for (size_t i = 0; i < parents.size(); ++i) {
      // -99 leaves an empty slot at that index, so later objects keep their indices.
      if (parents[i] == -99) {
        c.push_back(RawResource::Empty());
        continue;
      }
      c.push_back(RawResource::Make(kObjects, i == 3 ? "dup" : "obj" + std::to_string(i),
                                    ObjectRecord({{4, 0, {a}}}, parents[i])));
    }
    // A trailing resource with parent -1 and no events repeats the name "dup".
    c.push_back(RawResource::Make(kObjects, "dup", ObjectRecord({}, -1)));
    return c;
  };
  // Parent -99 marks an empty slot; parents 2 (empty slot) and 40 (outside) end the chain.
  ASSERT_TRUE(LoadObjects(chunk({-1, 0, -99, 2, 40}), {}, 0));
  // Five listed slots plus the trailing "dup" make six indices, the empty slot included.
  EXPECT_EQ(ObjectCount(), 6);
  EXPECT_FALSE(ObjectExists(2));
  EXPECT_EQ(ObjectName(2), "<undefined>");
  EXPECT_EQ(ObjectName(1), "obj1");
  EXPECT_EQ(ObjectName(-1), "<undefined>");
  // The duplicate name resolves to the earlier index. The lookup is case-sensitive, and an empty
  // slot's name is never found.
  EXPECT_EQ(FindObject("dup"), 3);
  EXPECT_EQ(FindObject("DUP"), -1);
  EXPECT_EQ(FindObject("obj2"), -1);
  EXPECT_NE(FindObjectEvent(1, 4, 0), nullptr);  // the tables are built by the load

  // Each parent list has a loop: 0 is its own parent; 0 and 1 point to each other; 1, 2 and 3 form
  // a ring; 2, 3 and 4 form a ring.
  for (auto parents : {std::vector<int32_t>{0}, {1, 0}, {-1, 2, 3, 1}, {-99, 2, 3, 4, 2}}) {
    EXPECT_FALSE(LoadObjects(chunk(parents), {}, 0)) << ::testing::PrintToString(parents);
  }
  // A bad record fails the chunk.
  std::vector<RawResource> bad = {RawResource::Make(kObjects, "x", std::vector<uint8_t>{1, 2, 3})};
  // Three bytes cannot hold a record, and one failing record fails the whole chunk.
  EXPECT_FALSE(LoadObjects(bad, {}, 0));
}

TEST_F(ObjectTable, EventNamesForMessages) {
  // As object 0, obj_wall names collision 0, while collision 1 has no object and reads as
  // undefined.
  AddObject("obj_wall", MakeObject(-1, {}));
  auto t = std::make_unique<CTrigger>();
  t->i_name = "many enemies";
  AddTrigger(std::move(t));
  // The null trigger in slot 1 is what makes trigger event 1 read as deleted.
  AddTrigger(nullptr);
  const struct {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 0, " Step Event"},
      {3, 1, "Begin Step Event"},
      {3, 2, "End Step Event"},
      {3, 3, "<unknown> Step Event"},
      {4, 0, "Collision Event with object obj_wall"},
      {4, 1, "Collision Event with object <undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 48, "Keyboard Event for 0-key Key"},
      {5, 32, "Keyboard Event for <Space> Key"},
      {5, 0, "Keyboard Event for <no key> Key"},
      {9, 97, "Key Press Event for Keypad 1 Key"},
      {9, 106, "Key Press Event for Keypad * Key"},
      {10, 113, "Key Release Event for F2 Key"},
      {10, 123, "Key Release Event for F12 Key"},
      {10, 200, "Key Release Event for <unknown> Key"},
      {6, 0, "Mouse Event for Left Button"},
      {6, 11, "Mouse Event for Mouse Leave"},
      {6, 12, "Mouse Event for <unknown>"},
      {6, 19, "Mouse Event for Joystick 1 Down"},
      {6, 21, "Mouse Event for Joystick 1 Button 1"},
      {6, 20, "Mouse Event for <unknown>"},
      {6, 31, "Mouse Event for Joystick 2 Left"},
      {6, 43, "Mouse Event for Joystick 2 Button 8"},
      {6, 58, "Mouse Event for Glob Middle Released"},
      {6, 61, "Mouse Event for Mouse Wheel Down"},
      {7, 1, "Other Event: Intersect Boundary"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 30, "Other Event: Close Button"},
      {7, 47, "Other Event: Outside View 7"},
      {7, 50, "Other Event: Boundary View 0"},
      {7, 26, "Other Event: <unknown>"},
      {8, 0, "Draw Event"},
      {11, 0, "Trigger Event: many enemies"},
      {11, 1, "Trigger Event: <Deleted>"},
      {12, 0, "<Unknown Event>"},
      {-1, 0, "<Unknown Event>"},
  };
  // The names must match exactly, including the leading space for step number 0 and the fallback
  // texts for numbers and types out of range.
  for (const auto& c : cases) EXPECT_EQ(EventName(c.type, c.number), c.name) << c.type << "," << c.number;
}
