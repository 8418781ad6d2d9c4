/*
 * Tests the loading, saving and editing of time lines and triggers, and their shared resource
 * tables. Each record is built by hand through the fixture writers and then loaded. Tests check
 * the order of steps, the joining of repeated steps and a byte-exact save. Every truncated prefix,
 * wrong version and impossible count must fail. LoadTimeLines and LoadTriggers fill tables that
 * persist between tests, so each table test ends by clearing its table.
 */
#include <gtest/gtest.h>

#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "runner/GameFile.h"
#include "world_fixture.h"

using namespace zr;
using namespace zr::testing;

namespace {

// Layout: version, moment count, then for each moment its step and an event record. Moments are
// written in the given order, so a test can feed unsorted or repeated steps.
std::vector<uint8_t> TimeLineRecord(const std::vector<std::pair<int32_t, std::vector<ActionBytes>>>& moments,
                                    int32_t version = 500) {
  CStream s;
  s.WriteInteger(version);
  s.WriteInteger(int32_t(moments.size()));
  for (const auto& [step, actions] : moments) {
    s.WriteInteger(step);
    WriteEvent(s, actions);
  }
  return s.Buffer();
}

bool Load(CTimeLine& t, const std::vector<uint8_t>& rec) {
  CStream s = CStream::View(rec.data(), rec.size());
  return t.LoadFromStream(s);
}

// Returns a copy of the step list, so tests can compare it with a whole vector.
std::vector<int32_t> Steps(const CTimeLine& t) { return t.s_step; }

// Only the first argument changes; the other defaults of ActionBytes stay.
ActionBytes Code(std::string text) {
  ActionBytes a;
  a.args[0] = std::move(text);
  return a;
}

}  // namespace

TEST(TimeLine, RecordRoundTripAndDamage) {
  const auto rec = TimeLineRecord({{0, {Code("a")}}, {5, {Code("b"), Code("c")}}, {10, {}}});
  CTimeLine t;
  ASSERT_TRUE(Load(t, rec));
  EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 10}));
  EXPECT_EQ(t.s_count, 3);
  EXPECT_EQ(t.s_event[1]->GetAction(1)->act_argstring[0], "c");
  CStream out;
  t.SaveToStream(out);
  EXPECT_EQ(out.Buffer(), rec);

  // Every proper prefix must fail, including the empty one at n = 0, and must leave no moments
  // behind.
  for (size_t n = 0; n < rec.size(); ++n) {
    CTimeLine cut;
    ASSERT_FALSE(Load(cut, std::vector<uint8_t>(rec.begin(), rec.begin() + ptrdiff_t(n)))) << n;
    EXPECT_EQ(cut.s_count, 0);
  }
  // Version 501 is refused even though the moment count of 0 is valid.
  EXPECT_FALSE(Load(t, TimeLineRecord({}, 501)));
  CStream huge;
  huge.WriteInteger(500);
  // A count of 2147483647 with no moment data after it must fail rather than load.
  huge.WriteInteger(0x7FFFFFFF);
  EXPECT_FALSE(Load(t, huge.Buffer()));
}

TEST(TimeLine, UnsortedAndRepeatedStepsAreOrderedAndJoined) {
  CTimeLine t;
  // The steps 7, -3, 7 and 2 give the sorted list -3, 2, 7. Both records for step 7 join into one
  // event, with action a before c in record order.
  ASSERT_TRUE(Load(t, TimeLineRecord({{7, {Code("a")}}, {-3, {Code("b")}}, {7, {Code("c")}}, {2, {}}})));
  EXPECT_EQ(Steps(t), (std::vector<int32_t>{-3, 2, 7}));
  ASSERT_EQ(t.s_event[2]->e_number, 2);
  EXPECT_EQ(t.s_event[2]->GetAction(0)->act_argstring[0], "a");
  EXPECT_EQ(t.s_event[2]->GetAction(1)->act_argstring[0], "c");
}

TEST(TimeLine, FindingAddingAndDeletingMoments) {
  CTimeLine t;
  EXPECT_EQ(t.FindLarger(0), -1);
  EXPECT_EQ(t.FindSmaller(0), -1);
  for (int32_t step : {10, 0, 5, 20}) t.AddMoment(step);
  CEvent* five = t.AddMoment(5);
  five->AddCodeAction("x");
  EXPECT_EQ(t.AddMoment(5), five);  // no second moment for a step
  EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 5, 10, 20}));

  // FindLarger gives the index of the first step at or above the position, and FindSmaller the
  // last step at or below it. With steps 0, 5, 10 and 20, the position 9.99 gives 2 and 1. Past
  // the ends they give 4 (the count) and -1.
  const struct {
    double position;
    int32_t larger, smaller;
  } cases[] = {{-1, 0, -1}, {0, 0, 0}, {0.5, 1, 0}, {5, 1, 1}, {9.99, 2, 1}, {20, 3, 3}, {21, 4, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(t.FindLarger(c.position), c.larger) << c.position;
    EXPECT_EQ(t.FindSmaller(c.position), c.smaller) << c.position;
  }
  EXPECT_EQ(t.Find(10), 2);
  EXPECT_EQ(t.Find(11), -1);

  // Removing step 0 shifts the rest down, while the event for step 5 keeps its pointer at index 0.
  t.DeleteMoment(0);
  t.DeleteMoment(3);  // not a moment: nothing
  EXPECT_EQ(Steps(t), (std::vector<int32_t>{5, 10, 20}));
  EXPECT_EQ(t.s_event[0].get(), five);
  EXPECT_EQ(t.s_count, 3);
}

TEST(TimeLine, TableKeepsIndicesAndNames) {
  std::vector<RawResource> chunk = {RawResource::Make(kTimeLines, "tl_intro", TimeLineRecord({{1, {Code("a")}}})),
                                    RawResource::Empty(), RawResource::Make(kTimeLines, "tl_boss", TimeLineRecord({}))};
  // The empty resource still takes slot 1, so later indices do not move.
  ASSERT_TRUE(LoadTimeLines(chunk, {}));
  EXPECT_EQ(TimeLineCount(), 3);
  EXPECT_EQ(TimeLineName(1), "<undefined>");
  EXPECT_EQ(TimeLineName(2), "tl_boss");
  EXPECT_EQ(FindTimeLine("tl_intro"), 0);
  EXPECT_EQ(GetTimeLine(0)->s_count, 1);
  // A new time line is appended and named after its index.
  EXPECT_EQ(TimeLineAdd(), 3);
  EXPECT_EQ(TimeLineName(3), "__newtimeline3");
  // Success returns an empty string; a second delete at the same index reports an error.
  EXPECT_EQ(TimeLineDelete(0), "");
  EXPECT_EQ(TimeLineDelete(0), "Trying to delete non-existing timeline.");
  EXPECT_EQ(FindTimeLine("tl_intro"), -1);

  // One record with version 400 makes the whole chunk load fail.
  chunk.push_back(RawResource::Make(kTimeLines, "bad", TimeLineRecord({}, 400)));
  EXPECT_FALSE(LoadTimeLines(chunk, {}));
  ClearTimeLines();
}

TEST(Trigger, RecordAndTable) {
  // Layout: version 800, name, condition, moment, constant name.
  CStream s;
  s.WriteInteger(800);
  s.WriteString("many enemies");
  s.WriteString("return instance_number(obj_enemy) > 3");
  s.WriteInteger(kTriggerEndStep);
  s.WriteString("trg_many");
  const std::vector<uint8_t> rec = s.Buffer();

  CTrigger t;
  CStream in = CStream::View(rec.data(), rec.size());
  ASSERT_TRUE(t.LoadFromStream(in));
  EXPECT_EQ(t.i_name, "many enemies");
  EXPECT_EQ(t.i_moment, kTriggerEndStep);
  EXPECT_EQ(t.i_constname, "trg_many");
  CStream out;
  t.SaveToStream(out);
  EXPECT_EQ(out.Buffer(), rec);
  for (size_t n = 0; n < rec.size(); ++n) {
    CStream cut = CStream::View(rec.data(), n);
    ASSERT_FALSE(t.LoadFromStream(cut)) << n;
  }
  EXPECT_EQ(t.i_moment, kTriggerBeginStep);  // cleared by the failed read

  // The table name comes from the record, not from the resource's empty name.
  std::vector<RawResource> chunk = {RawResource::Empty(), RawResource::Make(kTriggers, "", rec)};
  ASSERT_TRUE(LoadTriggers(chunk));
  EXPECT_EQ(TriggerCount(), 2);
  EXPECT_EQ(TriggerName(0), "<undefined>");
  EXPECT_EQ(TriggerName(1), "many enemies");
  EXPECT_EQ(GetTrigger(1)->i_condition, "return instance_number(obj_enemy) > 3");
  // Changing byte 0 turns 800 into 801, so integers are stored low byte first.
  std::vector<uint8_t> wrong = rec;
  wrong[0] = 0x21;  // version 801
  chunk.push_back(RawResource::Make(kTriggers, "", wrong));
  EXPECT_FALSE(LoadTriggers(chunk));
  ClearTriggers();
}
