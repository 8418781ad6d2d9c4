#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runner/Game_Tables.h"
#include "runner/Resource_Table.h"

namespace zr {
namespace {

struct Thing {
  int value = 0;
};

std::unique_ptr<Thing> MakeThing(int v) {
  auto t = std::make_unique<Thing>();
  t->value = v;
  return t;
}

// Slots: 0 "a" (1), 1 empty (added empty), 2 "b" (3), 3 "a" again (4),
// 4 "" (5), 5 "c" deleted, 6 "d" taken.
void Fill(ResourceTable<Thing>& t) {
  t.Add("a", MakeThing(1));
  t.Add("ghost", nullptr);
  t.Add("b", MakeThing(3));
  t.Add("a", MakeThing(4));
  t.Add("", MakeThing(5));
  t.Add("c", MakeThing(6));
  t.Add("d", MakeThing(7));
  EXPECT_TRUE(t.Delete(5));
  EXPECT_EQ(t.Take(6)->value, 7);
}

TEST(ResourceTable, IndicesAndNamesAtTheEdges) {
  ResourceTable<Thing> t;
  Fill(t);
  ASSERT_EQ(t.Count(), 7);  // deleting leaves the slots

  struct Case {
    int32_t index;
    bool exists;
    int value;
    const char* name;
  } cases[] = {
      {-1, false, 0, "<undefined>"},   {INT32_MIN, false, 0, "<undefined>"}, {0, true, 1, "a"},
      {1, false, 0, "<undefined>"},    {2, true, 3, "b"},                    {3, true, 4, "a"},
      {4, true, 5, ""},                {5, false, 0, "<undefined>"},         {6, false, 0, "<undefined>"},
      {7, false, 0, "<undefined>"},    {INT32_MAX, false, 0, "<undefined>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(t.Exists(c.index), c.exists);
    EXPECT_EQ(t.Get(c.index) != nullptr, c.exists);
    if (c.exists) {
      EXPECT_EQ(t.Get(c.index)->value, c.value);
    }
    EXPECT_EQ(t.Name(c.index), c.name);
  }

  struct Lookup {
    const char* name;
    int32_t index;
  } lookups[] = {
      {"a", 0},       // the first of two
      {"b", 2},       {"", 4},  // an empty name finds only a resource named so, never an empty slot
      {"ghost", -1},  // an empty slot drops its name
      {"c", -1},      {"d", -1},  // deleted and taken
      {"A", -1},      {"a ", -1}, // exact names only
  };
  for (const Lookup& l : lookups) EXPECT_EQ(t.Find(l.name), l.index) << '"' << l.name << '"';

  // Deleting the first "a" makes the second one found; deleting twice fails.
  EXPECT_TRUE(t.Delete(0));
  EXPECT_FALSE(t.Delete(0));
  EXPECT_FALSE(t.Delete(-1));
  EXPECT_FALSE(t.Delete(99));
  EXPECT_EQ(t.Find("a"), 3);
  EXPECT_EQ(t.Take(1), nullptr);

  // Put fills an empty slot, replaces a full one and ignores indices outside.
  t.Put(5, "c2", MakeThing(60));
  t.Put(3, "z", MakeThing(40));
  t.Put(-1, "x", MakeThing(0));
  t.Put(7, "x", MakeThing(0));
  EXPECT_EQ(t.Count(), 7);
  EXPECT_EQ(t.Find("c2"), 5);
  EXPECT_EQ(t.Find("a"), -1);
  EXPECT_EQ(t.Find("z"), 3);
  EXPECT_EQ(t.Get(3)->value, 40);
  t.Put(3, "z", nullptr);  // putting nothing empties the slot and its name
  EXPECT_FALSE(t.Exists(3));
  EXPECT_EQ(t.Find("z"), -1);

  // GetOrMake gives a resource in an empty slot (nameless), never outside.
  EXPECT_EQ(t.GetOrMake(-1), nullptr);
  EXPECT_EQ(t.GetOrMake(7), nullptr);
  ASSERT_NE(t.GetOrMake(1), nullptr);
  EXPECT_EQ(t.Name(1), "");
  EXPECT_EQ(t.Find(""), 1);
  EXPECT_EQ(t.GetOrMake(2)->value, 3);

  // Resources made at run time are named after their index.
  EXPECT_EQ(t.AddNamed("__newthing", MakeThing(8)), 7);
  EXPECT_EQ(t.Name(7), "__newthing7");

  int seen = 0;
  t.ForEach([&](int32_t i, Thing& x) {
    EXPECT_TRUE(t.Exists(i));
    seen += x.value;
  });
  EXPECT_EQ(seen, 0 + 3 + 5 + 60 + 8);

  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Find("b"), -1);
  EXPECT_EQ(t.Add("b", MakeThing(1)), 0);
  EXPECT_EQ(t.Find("b"), 0);
}

// A chunk keeps its indices, empty ones too; a record that cannot be read
// stops the load with the resources before it in the table.
TEST(ResourceTable, LoadsAChunkUpToItsFirstBadRecord) {
  auto record = [](int32_t v) {
    CStream s;
    s.WriteInteger(v);
    return RawResource::Make(kPaths, "r" + std::to_string(v), s.Buffer());
  };
  auto read = [](CStream& s, Thing& t) {
    t.value = s.ReadInteger();
    return t.value >= 0;
  };
  ResourceTable<Thing> t;
  t.Add("old", MakeThing(1));
  ASSERT_TRUE(t.Load({record(4), RawResource::Empty(), record(6)}, kPaths, read));
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Get(0)->value, 4);
  EXPECT_FALSE(t.Exists(1));
  EXPECT_EQ(t.Find("r6"), 2);
  EXPECT_EQ(t.Find("old"), -1);

  EXPECT_FALSE(t.Load({record(7), RawResource::Empty(), record(-1), record(9)}, kPaths, read));
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Name(0), "r7");
}

int g_also = 0;

TEST(ResourceTable, RegisteredTableIsEmptiedWithTheGameTables) {
  static ResourceTable<Thing> table("test things", ResetStage::Resources, [] { ++g_also; });
  table.Add("a", MakeThing(1));
  const auto names = GameTableNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "test things"), names.end());
  g_also = 0;
  ResetGameTables();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Find("a"), -1);
  EXPECT_EQ(g_also, 1);
  table.Clear();  // a plain Clear does not run the reset's extra work
  EXPECT_EQ(g_also, 1);
}

}  // namespace
}  // namespace zr
