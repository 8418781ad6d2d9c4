/*
 * Tests the data structure routines as games call them, by name through the fixture's Call,
 * CallReal and CallText, plus a few direct calls on CompareValues and CDS_Map. The routines are
 * installed once per suite and every table is emptied before each test, so handles start again
 * from 0 and the precision is back at its start value. Small helpers build the expected text form
 * piece by piece, so the exact-text tests compare whole strings. The tests cover exact and damaged
 * texts, handle reuse, tolerant comparison, and the list, map, priority queue and grid operations.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code/Function_Math.h"
#include "datastructs/Function_Data_Structures.h"
#include "datastructs/Support_Data_Structures.h"
#include "datastructs/tests/routine_fixture.h"

namespace zr::test {
namespace {

// Pieces of the text form: little-endian integers and reals as hexadecimal.
constexpr const char* kReal0 = "0000000000000000";
constexpr const char* kReal1 = "000000000000F03F";  // 1.0
constexpr const char* kReal2 = "0000000000000040";  // 2.0
constexpr const char* kReal3 = "0000000000000840";  // 3.0
constexpr const char* kReal05 = "000000000000E03F";  // 0.5

// Encodes a 32-bit integer as 8 hexadecimal digits, lowest byte first and the high digit of each
// byte first: 301 is 0x12D, so its bytes 2D 01 00 00 give "2D010000".
std::string Int(int32_t v) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    // The cast to uint32_t makes a negative value encode as its two's complement, which lets the
    // malformed-text cases write Int(-1).
    const uint8_t b = uint8_t(uint32_t(v) >> (8 * i));
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}
// One stored real as the text holds it: kind 0, the eight real bytes, then a string length of 0.
std::string RealValue(const char* real) { return Int(0) + real + Int(0); }
std::string StringValue(const std::string& hex_bytes) {
  // One stored string: kind 1, the real 0 that StoredValue gives strings, the byte count (two
  // digits per byte, so "6162" gives 2), then the bytes.
  return Int(1) + kReal0 + Int(int32_t(hex_bytes.size() / 2)) + hex_bytes;
}

class DataStructures : public RoutineTest {
 protected:
  // Installing once per suite is enough because the routines are looked up by name in every test.
  static void SetUpTestSuite() { InstallDataStructureFunctions(&CollectRoutine); }
  void SetUp() override {
    RoutineTest::SetUp();
    // Handles and the precision must not leak between tests: several tests expect handle 0 to
    // exist or handle 7 not to.
    ResetDataStructures();
  }
};

// ---- Text forms, byte for byte ----------------------------------------------------------

TEST_F(DataStructures, TextFormsAreExact) {
  // `kind` also builds the routine names "ds_<kind>_create", "_write" and "_read"; `fill` receives
  // the new handle.
  struct Case {
    const char* kind;
    void (*fill)(double id);
    std::string text;
  } cases[] = {
      {"list",
       [](double l) {
         // A list writes its kind number, its count, then each value in order.
         Call("ds_list_add", {Real(l), Real(1)});
         Call("ds_list_add", {Real(l), Str("ab")});
       },
       Int(301) + Int(2) + RealValue(kReal1) + StringValue("6162")},
      {"map",
       [](double m) {
         Call("ds_map_add", {Real(m), Str("k"), Real(3)});
         // Key 2 is added after "k" but is written first, since every real sorts before every
         // string.
         Call("ds_map_add", {Real(m), Real(2), Str("")});
       },
       // Keys in order (reals before strings), then the values.
       Int(401) + Int(2) + RealValue(kReal2) + StringValue("6B") + StringValue("") + RealValue(kReal3)},
      {"priority",
       [](double p) {
         Call("ds_priority_add", {Real(p), Str("a"), Real(2)});
         // Priorities keep insertion order because the priority queue stores its entries
         // unordered.
         Call("ds_priority_add", {Real(p), Real(1), Real(0.5)});
       },
       // Priorities first, in storage order, then the values.
       Int(501) + Int(2) + RealValue(kReal2) + RealValue(kReal05) + StringValue("61") + RealValue(kReal1)},
      {"grid",
       [](double g) {
         // Cell (1, 0) comes third in the text because cells are written column by column.
         Call("ds_grid_set", {Real(g), Real(1), Real(0), Str("x")});
         Call("ds_grid_set", {Real(g), Real(0), Real(1), Real(2)});
       },
       // 2 x 2, column by column: (0,0) (0,1) (1,0) (1,1).
       Int(601) + Int(2) + Int(2) + RealValue(kReal0) + RealValue(kReal2) + StringValue("78") + RealValue(kReal0)},
      {"stack",
       [](double s) {
         Call("ds_stack_push", {Real(s), Real(1)});
         Call("ds_stack_push", {Real(s), Real(2)});
       },
       Int(101) + Int(2) + RealValue(kReal1) + RealValue(kReal2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string k = c.kind;
    // Only a grid needs sizes on creation; every other kind is created without arguments.
    const double id = k == "grid" ? CallReal("ds_grid_create", {Real(2), Real(2)}) : CallReal("ds_" + k + "_create");
    c.fill(id);
    EXPECT_EQ(CallText("ds_" + k + "_write", {Real(id)}), c.text);
    // Reading the text into another container gives the same text back.
    const double other = k == "grid" ? CallReal("ds_grid_create", {Real(5), Real(1)}) : CallReal("ds_" + k + "_create");
    Call("ds_" + k + "_read", {Real(other), Str(c.text)});
    EXPECT_EQ(CallText("ds_" + k + "_write", {Real(other)}), c.text);
    EXPECT_TRUE(NothingReported());
  }
}

TEST_F(DataStructures, QueueWritesItsWholeArrayAfterCompaction) {
  const double q = CallReal("ds_queue_create");
  // 100 values grow the array 16 slots at a time to 112.
  for (int i = 0; i < 100; ++i) Call("ds_queue_enqueue", {Real(q), Real(i)});
  // Compaction runs once: at the 51st dequeue i_last is 51, more than 16 and more than half of
  // i_first (100 / 2 = 50), so 51 slots are dropped, leaving i_first 49 and i_last 0; nine more
  // dequeues make i_last 9.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(CallReal("ds_queue_dequeue", {Real(q)}), i);
  const std::string text = CallText("ds_queue_write", {Real(q)});
  // i_first 49, i_last 9, 112 slots (grown 16 at a time).
  EXPECT_EQ(text.substr(0, 32), Int(201) + Int(49) + Int(9) + Int(112));
  // A 32-digit header of four integers, then every one of the 112 slots at 32 digits each, removed
  // slots included.
  EXPECT_EQ(text.size(), 32 + 112 * 32u);
  EXPECT_EQ(CallReal("ds_queue_head", {Real(q)}), 60);
  EXPECT_EQ(CallReal("ds_queue_tail", {Real(q)}), 99);
  EXPECT_EQ(CallReal("ds_queue_size", {Real(q)}), 40);

  const double copy = CallReal("ds_queue_create");
  // Reading restores i_first and i_last as written, so the copy has the same head and the same
  // text.
  Call("ds_queue_read", {Real(copy), Str(text)});
  EXPECT_EQ(CallText("ds_queue_write", {Real(copy)}), text);
  EXPECT_EQ(CallReal("ds_queue_dequeue", {Real(copy)}), 60);
}

TEST_F(DataStructures, MalformedTextsLeaveTheContainerAlone) {
  const std::string list_text = Int(301) + Int(1) + RealValue(kReal1);
  // `reported` is false only for another kind's text, which is refused without an error message.
  struct Case {
    const char* what;
    std::string text;
    bool reported;
  } cases[] = {
      {"another kind's text", Int(401) + Int(0), false},
      {"empty", "", true},
      {"not hexadecimal", "2D01000G", true},
      {"shorter than it says", Int(301) + Int(2) + RealValue(kReal1), true},
      {"a count beyond the text", Int(301) + "FFFFFF7F", true},
      {"a negative count", Int(301) + Int(-1), true},
      {"a kind that is neither real nor string", Int(301) + Int(1) + Int(7) + kReal0 + Int(0), true},
      {"a string longer than the text", Int(301) + Int(1) + Int(1) + kReal0 + "FFFFFF7F" + "61", true},
  };
  const double l = CallReal("ds_list_create");
  // The list holds one string, so any change made by a refused read would show in the written
  // text.
  Call("ds_list_add", {Real(l), Str("keep")});
  const std::string before = CallText("ds_list_write", {Real(l)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call("ds_list_read", {Real(l), Str(c.text)});
    // Whatever the case, the list must still write the same text as before.
    EXPECT_EQ(CallText("ds_list_write", {Real(l)}), before);
    if (c.reported) EXPECT_TRUE(ReportedOnce("Error reading data structure from text."));
    else EXPECT_TRUE(NothingReported());
  }

  // Counts that would need far more memory than the text holds are refused
  // before anything is allocated.
  const double g = CallReal("ds_grid_create", {Real(1), Real(1)});
  const double q = CallReal("ds_queue_create");
  const double m = CallReal("ds_map_create");
  // The claimed cell count is far beyond kMaxCells, and the text holds no cells at all.
  Call("ds_grid_read", {Real(g), Str(Int(601) + Int(0x7FFFFFFF) + Int(0x7FFFFFFF))});
  EXPECT_TRUE(ReportedOnce("Error reading data structure from text."));
  // 65536 x 65536 is 2^32 cells, well over kMaxCells (2^22), while the text holds only one value.
  Call("ds_grid_read", {Real(g), Str(Int(601) + Int(65536) + Int(65536) + RealValue(kReal0))});
  EXPECT_TRUE(ReportedOnce("Error reading data structure from text."));
  EXPECT_EQ(CallReal("ds_grid_width", {Real(g)}), 1);
  // A grid of no cells still keeps to the sizes ds_grid_create allows.
  for (const std::string& sizes : {Int(0x75307530) + Int(0), Int(0) + Int(0x75307530)}) {
    Call("ds_grid_read", {Real(g), Str(Int(601) + sizes)});
    EXPECT_TRUE(ReportedOnce("Error reading data structure from text."));
  }
  EXPECT_EQ(CallReal("ds_grid_width", {Real(g)}), 1);
  // i_first 5 below i_last 6 would make the size negative, even with 16 slots claimed.
  Call("ds_queue_read", {Real(q), Str(Int(201) + Int(5) + Int(6) + Int(16))});  // head after tail
  EXPECT_TRUE(ReportedOnce("Error reading data structure from text."));
  // The count claims 0x40000000 entries with no entry bytes following; the map must stay empty.
  Call("ds_map_read", {Real(m), Str(Int(401) + Int(0x40000000))});
  EXPECT_TRUE(ReportedOnce("Error reading data structure from text."));
  EXPECT_EQ(CallReal("ds_map_size", {Real(m)}), 0);
}

TEST_F(DataStructures, DamagedTextsNeverCrash) {
  // Valid texts of every kind with bytes changed at random: each read either
  // succeeds or leaves the container as it was.
  const double l = CallReal("ds_list_create"), m = CallReal("ds_map_create"), p = CallReal("ds_priority_create");
  const double q = CallReal("ds_queue_create"), s = CallReal("ds_stack_create");
  const double g = CallReal("ds_grid_create", {Real(3), Real(2)});
  for (int i = 0; i < 20; ++i) {
    // Every third value is a string of i letters, starting with the empty string at i = 0; the
    // rest are reals.
    const RValue v = i % 3 ? Real(i * 1.5) : Str(std::string(size_t(i), 'a'));
    Call("ds_list_add", {Real(l), v});
    Call("ds_map_add", {Real(m), v, v});
    Call("ds_priority_add", {Real(p), v, Real(i)});
    Call("ds_queue_enqueue", {Real(q), v});
    Call("ds_stack_push", {Real(s), v});
  }
  Call("ds_grid_set", {Real(g), Real(2), Real(1), Str("cell")});
  // A fixed seed makes the damage the same on every run, so a failing round can be reproduced.
  SetRandomSeed(99);
  const char* hex = "0123456789ABCDEF";
  for (const char* kind : {"list", "map", "priority", "queue", "stack", "grid"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    const double id = k == "list" ? l : k == "map" ? m : k == "priority" ? p : k == "queue" ? q : k == "stack" ? s : g;
    const std::string good = CallText("ds_" + k + "_write", {Real(id)});
    for (int round = 0; round < 500; ++round) {
      std::string text = good;
      // Digits are replaced only by hexadecimal digits, so the damage gets past the digit check
      // and reaches counts, kinds and lengths.
      const int changes = 1 + int(RandomBelow(4));
      for (int c = 0; c < changes; ++c) text[RandomBelow(int64_t(text.size()))] = hex[RandomBelow(16)];
      // Every seventh round also cuts the text short.
      if (round % 7 == 0) text.resize(RandomBelow(int64_t(text.size())));
      const std::string before = CallText("ds_" + k + "_write", {Real(id)});
      Call("ds_" + k + "_read", {Real(id), Str(text)});
      // A read that reports nothing may change the container; only a reported failure must leave
      // it untouched.
      if (!ReportedMessages().empty()) {
        EXPECT_EQ(CallText("ds_" + k + "_write", {Real(id)}), before);
      }
      ReportedMessages().clear();
      // Reading the good text back makes every round start from the same contents.
      Call("ds_" + k + "_read", {Real(id), Str(good)});
    }
  }
}

// ---- Handles -----------------------------------------------------------------------------

TEST_F(DataStructures, HandlesAreReusedAndCheckedPerKind) {
  const double a = CallReal("ds_list_create");
  const double b = CallReal("ds_list_create");
  Call("ds_list_destroy", {Real(a)});
  // Destroying a empties the lowest slot, so the next create takes it again.
  EXPECT_EQ(CallReal("ds_list_create"), a);
  EXPECT_NE(a, b);
  EXPECT_TRUE(NothingReported());

  // Each kind has its own table: a list handle is no map.
  for (const char* name : {"ds_map_size", "ds_list_size", "ds_grid_width"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CallReal(name, {Real(7)}), 0);
    EXPECT_TRUE(ReportedOnce("Data structure with index does not exist."));
  }
  Call("ds_list_destroy", {Real(b)});
  // A destroyed handle is reported like one never created.
  EXPECT_EQ(CallReal("ds_list_size", {Real(b)}), 0);
  EXPECT_TRUE(ReportedOnce("Data structure with index does not exist."));
  // Handles are rounded halves to even: 0.5 is handle 0.
  EXPECT_EQ(CallReal("ds_list_size", {Real(0.5)}), 0);
  EXPECT_TRUE(NothingReported());
}

// ---- Comparison ------------------------------------------------------------------------------

TEST_F(DataStructures, ComparisonIsTolerantForReals) {
  struct Case {
    double precision;
    RValue a, b;
    int expected;
  } cases[] = {
      {1e-8, Real(0), Real(0.000000001), 0},
      {1e-8, Real(0), Real(0.0000001), -1},
      {0.5, Real(2), Real(1.6), 0},
      {0, Real(1), Real(1 + 1e-13), 0},
      {0, Real(1), Real(1 + 1e-11), -1},
      {0, Real(1e6), Real(1e6 + 1e-7), 0},  // relative: 1e-12 x 1e6
      {0, Real(0), Real(1e-13), 0},         // but at least 1e-12
      {0, Real(1e300), Real(std::nan("")), -1},  // NaN after every other real
      {1e-8, Real(std::nan("")), Str(""), -1},
      {1e-8, Real(5), Str(""), -1},         // reals before strings
      {1e-8, Str("a"), Real(5), 1},
      {1e-8, Str("B"), Str("a"), -1},
      // By UTF-16 code units: U+1F600 (D83D DE00) sorts before U+FF61.
      {1e-8, Str("\xF0\x9F\x98\x80"), Str("\xEF\xBD\xA1"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.precision << " " << c.a.val << c.a.str << " " << c.b.val << c.b.str);
    // Each case sets its own precision; passing it negated also checks that the sign is ignored.
    Call("ds_set_precision", {Real(-c.precision)});  // the sign is dropped
    EXPECT_EQ(CompareValues(c.a, c.b), c.expected);
    // Swapping the operands must negate the result, so every case checks both orders.
    EXPECT_EQ(CompareValues(c.b, c.a), -c.expected);
  }
  // A NaN is not equal even to itself: each side compares greater than the other.
  EXPECT_EQ(CompareValues(Real(std::nan("")), Real(std::nan(""))), 1);  // never equal
}

TEST_F(DataStructures, ListSearchAndSortUseTheComparison) {
  const double l = CallReal("ds_list_create");
  Call("ds_list_add", {Real(l), Str("s")});
  Call("ds_list_add", {Real(l), Real(0)});
  // 1e-9 lies within the start tolerance 1e-8 of the real 0, so it is found at position 1.
  EXPECT_EQ(CallReal("ds_list_find_index", {Real(l), Real(0.000000001)}), 1);
  // String comparison is by code units, so "S" does not match "s".
  EXPECT_EQ(CallReal("ds_list_find_index", {Real(l), Str("S")}), -1);

  // 1 and 1 + 1e-9 are equal: ascending keeps their order, descending reverses it.
  const double first = 1.0, second = 1.0 + 1e-9;
  auto fill = [&] {
    Call("ds_list_clear", {Real(l)});
    for (RValue v : {Str("z"), Real(first), Real(3), Real(second), Real(-1)}) Call("ds_list_add", {Real(l), v});
  };
  auto contents = [&] {
    std::vector<RValue> out;
    for (int i = 0; i < CallReal("ds_list_size", {Real(l)}); ++i) out.push_back(Call("ds_list_find_value", {Real(l), Real(i)}));
    return out;
  };
  fill();
  Call("ds_list_sort", {Real(l), Real(1)});
  auto asc = contents();
  EXPECT_EQ(asc[0].val, -1);
  EXPECT_EQ(asc[1].val, first);
  EXPECT_EQ(asc[2].val, second);
  EXPECT_EQ(asc[3].val, 3);
  EXPECT_EQ(asc[4].str, "z");
  fill();
  // 0.49 selects descending order.
  Call("ds_list_sort", {Real(l), Real(0.49)});
  auto desc = contents();
  EXPECT_EQ(desc[0].str, "z");
  EXPECT_EQ(desc[1].val, 3);
  EXPECT_EQ(desc[2].val, second);
  EXPECT_EQ(desc[3].val, first);
  EXPECT_EQ(desc[4].val, -1);

  // A NaN (read from a damaged text, say) sorts after every number.
  Call("ds_list_clear", {Real(l)});
  // A NaN sorts after every other real, so it ends last.
  for (RValue v : {Real(std::nan("")), Real(2), Real(1)}) Call("ds_list_add", {Real(l), v});
  Call("ds_list_sort", {Real(l), Real(1)});
  auto with_nan = contents();
  EXPECT_EQ(with_nan[0].val, 1);
  EXPECT_EQ(with_nan[1].val, 2);
  EXPECT_TRUE(std::isnan(with_nan[2].val));
  // Refills the list with five values, so positions 0 to 4 exist.
  fill();

  // Positions outside the list do nothing.
  Call("ds_list_insert", {Real(l), Real(6), Real(9)});
  Call("ds_list_replace", {Real(l), Real(5), Real(9)});
  Call("ds_list_delete", {Real(l), Real(-1)});
  EXPECT_EQ(CallReal("ds_list_size", {Real(l)}), 5);
  Call("ds_list_insert", {Real(l), Real(5), Real(9)});
  EXPECT_EQ(CallReal("ds_list_find_value", {Real(l), Real(5)}), 9);
  // Reading past the end gives 0 without reporting.
  EXPECT_EQ(CallReal("ds_list_find_value", {Real(l), Real(6)}), 0);
  EXPECT_TRUE(NothingReported());
}

// ---- Map ---------------------------------------------------------------------------------------

TEST_F(DataStructures, MapKeepsRepeatedKeysInOrder) {
  const double m = CallReal("ds_map_create");
  Call("ds_map_add", {Real(m), Real(2), Str("b")});
  Call("ds_map_add", {Real(m), Real(1), Str("a")});
  // The map is ordered by key, so its first key is 1 although key 2 was added first.
  EXPECT_EQ(CallReal("ds_map_find_first", {Real(m)}), 1);
  Call("ds_map_add", {Real(m), Real(1), Str("a2")});
  EXPECT_EQ(CallReal("ds_map_size", {Real(m)}), 3);
  // "a2" goes after the existing key 1, so the first entry found is still "a".
  EXPECT_EQ(CallText("ds_map_find_value", {Real(m), Real(1)}), "a");
  // The probe key need not be present: the next key greater than 1.5 is 2.
  EXPECT_EQ(CallReal("ds_map_find_next", {Real(m), Real(1.5)}), 2);
  // Both entries of key 1 are skipped.
  EXPECT_EQ(CallReal("ds_map_find_next", {Real(m), Real(1)}), 2);
  // No key is smaller than 1, which gives 0, as does the next key after the largest key below.
  EXPECT_EQ(CallReal("ds_map_find_previous", {Real(m), Real(1)}), 0);
  EXPECT_EQ(CallReal("ds_map_find_next", {Real(m), Real(2)}), 0);
  EXPECT_EQ(CallReal("ds_map_find_last", {Real(m)}), 2);
  // Replaces only the first entry of key 1, which the delete then removes.
  Call("ds_map_replace", {Real(m), Real(1), Str("A")});
  Call("ds_map_delete", {Real(m), Real(1)});  // the first entry of key 1
  EXPECT_EQ(CallText("ds_map_find_value", {Real(m), Real(1)}), "a2");
  EXPECT_EQ(CallReal("ds_map_exists", {Real(m), Real(1.000000001)}), 1);
  EXPECT_EQ(CallReal("ds_map_exists", {Real(m), Str("1")}), 0);
  // Replacing a missing key adds nothing, so the size stays 2.
  Call("ds_map_replace", {Real(m), Real(5), Str("none")});
  EXPECT_EQ(CallReal("ds_map_size", {Real(m)}), 2);
}

TEST_F(DataStructures, MapSearchAgreesWithALinearScanOnLargeMaps) {
  // Enough keys, with repeats, that the search halves before scanning.
  CDS_Map m;
  SetRandomSeed(12345);
  std::vector<double> keys;
  // 300 keys from 60 values repeat about five times each, more than the eight keys below which the
  // search only scans.
  for (int i = 0; i < 300; ++i) {
    const double k = double(RandomBelow(60));
    keys.push_back(k);
    m.Add(RValue::Real(k), RValue::Real(i));
  }
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(m.Size(), 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(m.i_key[size_t(i)].val, keys[size_t(i)]);
  // Values of one key stay in the order they were added.
  for (int i = 1; i < 300; ++i) {
    if (m.i_key[size_t(i)].val == m.i_key[size_t(i - 1)].val) {
      // Values are the insertion indices, so entries of one key must have increasing values.
      ASSERT_LT(m.i_val[size_t(i - 1)].val, m.i_val[size_t(i)].val);
    }
  }
  // Half steps probe between keys, on keys and past both ends.
  for (double probe = -1.5; probe < 62; probe += 0.5) {
    const auto lower = std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin();
    const auto upper = std::upper_bound(keys.begin(), keys.end(), probe) - keys.begin();
    EXPECT_EQ(m.FirstNotLess(RValue::Real(probe)), lower) << probe;
    // The last key not greater than the probe sits one before upper_bound.
    EXPECT_EQ(m.LastNotGreater(RValue::Real(probe)), upper - 1) << probe;
  }
}

// ---- Priority queue ---------------------------------------------------------------------------

TEST_F(DataStructures, PriorityQueueTakesTheFirstOfEqualPriorities) {
  const double p = CallReal("ds_priority_create");
  Call("ds_priority_add", {Real(p), Str("a"), Real(5)});
  Call("ds_priority_add", {Real(p), Str("b"), Real(1)});
  Call("ds_priority_add", {Real(p), Str("c"), Real(1)});
  Call("ds_priority_add", {Real(p), Str("d"), Real(9)});
  Call("ds_priority_add", {Real(p), Str("e"), Real(9)});
  // b and c share the smallest priority; the first position, b, wins.
  EXPECT_EQ(CallText("ds_priority_find_min", {Real(p)}), "b");
  EXPECT_EQ(CallText("ds_priority_find_max", {Real(p)}), "d");
  // Deleting b moves the last entry (e) into its place, ahead of c.
  EXPECT_EQ(CallText("ds_priority_delete_min", {Real(p)}), "b");
  // After the deletion e sits at b's old position, ahead of c, so with priority 1 it becomes the
  // minimum.
  Call("ds_priority_change_priority", {Real(p), Str("e"), Real(1)});
  EXPECT_EQ(CallText("ds_priority_find_min", {Real(p)}), "e");
  EXPECT_EQ(CallReal("ds_priority_find_priority", {Real(p), Str("a")}), 5);
  Call("ds_priority_delete_value", {Real(p), Str("a")});
  // A missing value gives priority 0.
  EXPECT_EQ(CallReal("ds_priority_find_priority", {Real(p), Str("a")}), 0);
  // Removing a moved the last entry, d, into its place, leaving d, e and c.
  EXPECT_EQ(CallReal("ds_priority_size", {Real(p)}), 3);
  EXPECT_EQ(CallText("ds_priority_delete_max", {Real(p)}), "d");
  Call("ds_priority_clear", {Real(p)});
  // An empty queue gives 0.
  EXPECT_EQ(CallReal("ds_priority_delete_max", {Real(p)}), 0);
  EXPECT_EQ(CallReal("ds_priority_empty", {Real(p)}), 1);
}

// ---- Grid ----------------------------------------------------------------------------------------

class Grid : public DataStructures {
 protected:
  double g = 0;
  // Cell (x, y) holds 10x + y, so every real value shows where it came from.
  void Make(int w, int h) {
    g = CallReal("ds_grid_create", {Real(w), Real(h)});
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) Call("ds_grid_set", {Real(g), Real(x), Real(y), Real(10 * x + y)});
  }
  double At(int x, int y) { return CallReal("ds_grid_get", {Real(g), Real(x), Real(y)}); }
};

TEST_F(Grid, CellOperationsFollowTheKinds) {
  Make(2, 1);
  // Adding a string to a real cell makes the cell that string.
  Call("ds_grid_add", {Real(g), Real(0), Real(0), Str("x")});
  EXPECT_EQ(CallText("ds_grid_get", {Real(g), Real(0), Real(0)}), "x");
  // Adding a string to a string cell appends it.
  Call("ds_grid_add", {Real(g), Real(0), Real(0), Str("y")});
  EXPECT_EQ(CallText("ds_grid_get", {Real(g), Real(0), Real(0)}), "xy");
  // Multiplying leaves a string cell as it is, and multiplying a real cell by a string leaves the
  // real.
  Call("ds_grid_multiply", {Real(g), Real(0), Real(0), Real(2)});
  EXPECT_EQ(CallText("ds_grid_get", {Real(g), Real(0), Real(0)}), "xy");
  Call("ds_grid_multiply", {Real(g), Real(1), Real(0), Str("2")});
  EXPECT_EQ(At(1, 0), 10);
  Call("ds_grid_add", {Real(g), Real(5), Real(0), Real(1)});  // outside: ignored
  EXPECT_EQ(CallReal("ds_grid_get", {Real(g), Real(5), Real(0)}), 0);
  // The region holds only the string cell, so no real cell is counted and the maximum and minimum
  // keep their start values.
  EXPECT_EQ(CallReal("ds_grid_get_max", {Real(g), Real(0), Real(0), Real(0), Real(0)}), -100000000);
  EXPECT_EQ(CallReal("ds_grid_get_min", {Real(g), Real(0), Real(0), Real(0), Real(0)}), 100000000);
  // The region (0, 0) to (1, 0) holds "xy" and 10; only the real cell counts, so the mean is 10.
  EXPECT_EQ(CallReal("ds_grid_get_mean", {Real(g), Real(1), Real(0), Real(0), Real(0)}), 10);
  EXPECT_TRUE(NothingReported());
}

TEST_F(Grid, RegionsAndDisks) {
  Make(4, 4);
  // Corners in any order, clipped to the grid.
  EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(g), Real(9), Real(1), Real(2), Real(-3)}), 20 + 21 + 30 + 31);
  // x 0 to 1 and y 0 to 1 after normalising, so (2, 1) keeps 21.
  Call("ds_grid_set_region", {Real(g), Real(1), Real(1), Real(-5), Real(0), Real(7)});
  EXPECT_EQ(At(0, 0), 7);
  EXPECT_EQ(At(1, 1), 7);
  EXPECT_EQ(At(2, 1), 21);
  // Around (1.5, 1.5) the nearest cells lie 0.707 away; around (1, 1) radius 1 holds five cells.
  EXPECT_EQ(CallReal("ds_grid_value_disk_exists", {Real(g), Real(1.5), Real(1.5), Real(0.71), Real(7)}), 1);
  // Radius 0.5 holds no cell, so the sum is 0.
  EXPECT_EQ(CallReal("ds_grid_get_disk_sum", {Real(g), Real(1.5), Real(1.5), Real(0.5), Real(0)}), 0);
  Call("ds_grid_set_region", {Real(g), Real(0), Real(0), Real(3), Real(3), Real(1)});
  // (1, 1) and its four neighbours lie within radius 1, so five cells gain 1.
  Call("ds_grid_add_disk", {Real(g), Real(1), Real(1), Real(1), Real(1)});
  EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(g), Real(0), Real(0), Real(3), Real(3)}), 16 + 5);
  EXPECT_EQ(At(0, 0), 1);
  EXPECT_EQ(At(1, 0), 2);
  // Value search runs x by x, then by y.
  Call("ds_grid_set", {Real(g), Real(2), Real(0), Str("v")});
  Call("ds_grid_set", {Real(g), Real(1), Real(3), Str("v")});
  // (1, 3) is found before (2, 0) because x is searched first.
  EXPECT_EQ(CallReal("ds_grid_value_x", {Real(g), Real(0), Real(0), Real(3), Real(3), Str("v")}), 1);
  EXPECT_EQ(CallReal("ds_grid_value_y", {Real(g), Real(0), Real(0), Real(3), Real(3), Str("v")}), 3);
  // A value not found gives 0.
  EXPECT_EQ(CallReal("ds_grid_value_x", {Real(g), Real(0), Real(0), Real(3), Real(3), Str("w")}), 0);
}

TEST_F(Grid, GridRegionCopiesAsFromASnapshot) {
  struct Case {
    int x1, y1, x2, y2, xpos, ypos;
  } cases[] = {
      {0, 0, 1, 1, 1, 1},    // down and right, overlapping
      {1, 1, 3, 3, 0, 0},    // up and left
      {0, 1, 2, 2, 1, 0},    // right and up
      {2, 0, 3, 2, 1, 1},    // left and down
      {0, 0, 3, 3, -2, 1},   // negative position cuts the region
      {3, 3, 0, 0, 2, 2},    // corners reversed, cut at the far edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " to " << c.xpos << "," << c.ypos);
    // Each case starts from a fresh grid.
    ResetDataStructures();
    Make(4, 4);
    // Reference: copy out of a snapshot of the grid.
    double before[4][4], expect[4][4];
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) before[x][y] = expect[x][y] = 10 * x + y;
    // The reference normalises the corners, moves the start past a negative target position and
    // drops cells past the far edge.
    int x1 = std::min(c.x1, c.x2), x2 = std::max(c.x1, c.x2), y1 = std::min(c.y1, c.y2), y2 = std::max(c.y1, c.y2);
    int xpos = c.xpos, ypos = c.ypos;
    if (xpos < 0) { x1 -= xpos; xpos = 0; }
    if (ypos < 0) { y1 -= ypos; ypos = 0; }
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y) {
        const int tx = xpos + x - x1, ty = ypos + y - y1;
        if (tx < 4 && ty < 4) expect[tx][ty] = before[x][y];
      }
    // Source and target are the same grid, so overlapping cases check the snapshot behaviour.
    Call("ds_grid_set_grid_region", {Real(g), Real(g), Real(c.x1), Real(c.y1), Real(c.x2), Real(c.y2), Real(c.xpos), Real(c.ypos)});
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) EXPECT_EQ(At(x, y), expect[x][y]) << x << "," << y;
  }
}

TEST_F(Grid, ResizeKeepsCellsAndRefusesHugeSizes) {
  Make(3, 3);
  Call("ds_grid_resize", {Real(g), Real(2), Real(5)});
  // Column 1 keeps its cells under the new height, so (1, 2) is still 12; the new cells are 0.
  EXPECT_EQ(At(1, 2), 12);
  EXPECT_EQ(At(1, 4), 0);
  EXPECT_EQ(CallReal("ds_grid_height", {Real(g)}), 5);
  // 1e9 x 1e9 is beyond kMaxCells, so the resize is refused and the width stays 2.
  Call("ds_grid_resize", {Real(g), Real(1e9), Real(1e9)});
  EXPECT_TRUE(ReportedOnce("Grid is too large."));
  EXPECT_EQ(CallReal("ds_grid_width", {Real(g)}), 2);
  // A refused create gives -1 instead of a handle.
  EXPECT_EQ(CallReal("ds_grid_create", {Real(1e6), Real(1e6)}), -1);
  EXPECT_TRUE(ReportedOnce("Grid is too large."));
  // A negative width counts as 0, giving a grid of no cells.
  const double empty = CallReal("ds_grid_create", {Real(-3), Real(2)});
  EXPECT_EQ(CallReal("ds_grid_width", {Real(empty)}), 0);
  // A region over a grid of no cells holds nothing, so the sum is 0 and shuffling reports nothing.
  EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(empty), Real(0), Real(0), Real(5), Real(5)}), 0);
  Call("ds_grid_shuffle", {Real(empty)});
  EXPECT_TRUE(NothingReported());
}

}  // namespace
}  // namespace zr::test
