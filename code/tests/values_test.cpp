/*
 * Tests the value layer: rounding reals to integers, binary and unary operators on reals and
 * strings, variable stores with their array elements, copying, streaming and pooled buffers,
 * global variable flags, the variable-name index, the built-in variable table, and access to
 * instances by owner and by id. Operator tests call ApplyBinary or ApplyUnary directly, while the
 * InstanceAccess fixture uses the CodeTest world of fake instances and its self instance. Tests
 * that change the game settings or the message sink restore them before they end, so later tests
 * see the defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Builtin_Variables.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"
#include "code_test_support.h"
#include "platform/MessageBox.h"
#include "runner/Support_Stream.h"

using namespace zr;
using namespace zr::test;

namespace {
// Short builders that keep the case tables readable: R makes a real value and S a string value.
RValue R(double v) { return RValue::Real(v); }
RValue S(std::string s) { return RValue::String(std::move(s)); }
// Expected results when a real lies beyond the int64 range and the conversion saturates instead of
// overflowing.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
}  // namespace

// Rounding goes half to even (2.5 to 2, 3.5 to 4, -2.5 to -2), while truncation drops the fraction
// toward zero (-7.7 to -7). The cases at 9223372036854775808.0, one past the int64 maximum, check
// that the edge itself saturates.
TEST(Values, RoundingIsHalfToEvenAndDefinedForEveryReal) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const struct {
    double in;
    int64_t round, trunc;
  } cases[] = {
      {2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {0.5, 0, 0}, {-0.5, 0, 0}, {1.4999, 1, 1},
      {2.51, 3, 2}, {-7.7, -8, -7}, {4503599627370497.0, 4503599627370497, 4503599627370497},
      // NaN reads 0; beyond the 64-bit range saturates.
      {nan, 0, 0}, {inf, kMax64, kMax64}, {-inf, kMin64, kMin64}, {1e300, kMax64, kMax64},
      {-1e300, kMin64, kMin64}, {9223372036854775808.0, kMax64, kMax64}, {-9223372036854775808.0, kMin64, kMin64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt64(c.in), c.round) << c.in;
    EXPECT_EQ(TruncToInt64(c.in), c.trunc) << c.in;
  }
  // The 32-bit variant saturates in the same way, and -3.5 also goes to the even neighbour, -4.
  EXPECT_EQ(RoundToInt32(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundToInt32(-1e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundToInt32(nan), 0);
  EXPECT_EQ(RoundToInt32(-3.5), -4);
}

// ApplyBinary writes its result into the left operand and returns nullptr on success. The table
// shows that a real times a string repeats the string after rounding the count (2.5 gives 2).
// Equality allows a small tolerance, so 0.1 + 0.2 equals 0.3 but 1 differs from 1 + 2e-13. String
// comparison puts "B" before "a". Integer division truncates toward zero and keeps the low 32
// bits, so 2147483648 div 1 wraps to -2147483648.
TEST(Values, BinaryOperators) {
  const struct {
    RValue l;
    int32_t op;
    RValue r;
    RValue want;
  } cases[] = {
      {R(3), kOpTimes, S("ab"), S("ababab")},
      {R(2.5), kOpTimes, S("ab"), S("abab")},
      {R(-1), kOpTimes, S("ab"), S("")},
      {S("ab"), kOpPlus, S("cd"), S("abcd")},
      {R(0.1 + 0.2), kOpEqual, R(0.3), R(1)},
      {R(1), kOpEqual, R(1 + 2e-13), R(0)},
      {S("B"), kOpLess, S("a"), R(1)},
      {S("abc"), kOpAssign, S("abc"), R(1)},
      {S("ab"), kOpGreaterEqual, S("abc"), R(0)},
      {S("\xEF\xBD\x9E"), kOpGreater, S("\xF0\x9F\x98\x80"), R(1)},  // U+FF5E after a surrogate pair
      {R(7), kOpDiv, R(-2), R(-3)},
      {R(-7), kOpDiv, R(2), R(-3)},
      {R(4294967296.0 + 5), kOpDiv, R(1), R(5)},  // the low 32 bits of the quotient
      {R(2147483648.0), kOpDiv, R(1), R(-2147483648.0)},
      {R(-7), kOpMod, R(2), R(-1)},
      {R(7.5), kOpMod, R(2), R(1.5)},
      {R(7), kOpMod, R(-2), R(1)},
      {R(-9007199254740991.0), kOpMod, R(10), R(-1)},  // the largest whole numbers held exactly
      {R(1e17 + 16), kOpMod, R(1e16), R(16)},           // beyond them: the floating-point way
      {R(1), kOpShiftLeft, R(64), R(0)},
      {R(1), kOpShiftLeft, R(256), R(1)},
      {R(1), kOpShiftLeft, R(-1), R(2147483648.0)},
      {R(1), kOpShiftLeft, R(40), R(1099511627776.0)},
      {R(-1), kOpShiftRight, R(60), R(15)},
      {R(6), kOpBitAnd, R(3.5), R(4)},  // 3.5 rounds to 4
      {R(5), kOpBitOr, R(2), R(7)},
      {R(5), kOpBitXor, R(1), R(4)},
      {R(0.5), kOpAnd, R(0.7), R(1)},
      {R(0.49), kOpOr, R(0), R(0)},
      {R(1), kOpXor, R(1), R(0)},
  };
  // Kind, number and text are all compared, so a result of the right value but the wrong kind
  // still fails.
  for (const auto& c : cases) {
    RValue l = c.l;
    ASSERT_EQ(ApplyBinary(c.op, l, c.r), nullptr) << c.op;
    EXPECT_EQ(l.kind, c.want.kind) << c.op;
    EXPECT_EQ(l.val, c.want.val) << c.op << " " << c.l.val << " " << c.r.val;
    EXPECT_EQ(l.str, c.want.str) << c.op;
  }
}

// On any error the operator returns a message and must leave the left operand exactly as it was.
// The opcode 999 stands for an opcode that no operator handles.
TEST(Values, FailingOperatorsLeaveTheLeftOperand) {
  const struct {
    RValue l;
    int32_t op;
    RValue r;
    const char* message;
  } cases[] = {
      {S("ab"), kOpTimes, R(3), "Wrong type of arguments to *."},
      {S("a"), kOpPlus, R(1), "Wrong type of arguments to +."},
      {R(5), kOpDivide, R(0), "Division by 0."},
      {R(5), kOpDiv, R(-0.0), "Division by 0."},
      {R(5), kOpMod, R(0), "Modulo by 0."},
      {S("a"), kOpMinus, S("b"), "Wrong type of arguments to -."},
      {R(1), kOpAnd, S("b"), "Wrong type of arguments for &&."},
      {R(1), kOpShiftRight, S("b"), "Wrong type of arguments for >>."},
      {R(1), kOpLess, S("1"), "Cannot compare arguments."},
      {R(1), 999, R(1), "Internal error: unknown binary operator."},
      {R(1e10), kOpTimes, S("abc"), "Resulting string is too long."},
  };
  for (const auto& c : cases) {
    RValue l = c.l;
    const char* e = ApplyBinary(c.op, l, c.r);
    ASSERT_NE(e, nullptr) << c.message;
    EXPECT_STREQ(e, c.message);
    EXPECT_EQ(l.kind, c.l.kind);
    EXPECT_EQ(l.val, c.l.val);
    EXPECT_EQ(l.str, c.l.str);
  }
}

// 0.4 counts as false, so not gives 1. The bitwise not first rounds 2.5 half to even to 2, giving
// ~2 = -3.
TEST(Values, UnaryOperators) {
  RValue v = R(0.4);
  EXPECT_EQ(ApplyUnary(kOpNot, v), nullptr);
  EXPECT_EQ(v.val, 1);
  v = R(2.5);
  EXPECT_EQ(ApplyUnary(kOpBitNot, v), nullptr);
  EXPECT_EQ(v.val, -3);  // ~2
  v = R(4);
  EXPECT_EQ(ApplyUnary(kOpMinus, v), nullptr);
  EXPECT_EQ(v.val, -4);
  v = S("a");
  EXPECT_STREQ(ApplyUnary(kOpNot, v), "Wrong type of arguments to unary operator.");
  EXPECT_EQ(v.str, "a");
  v = R(1);
  EXPECT_STREQ(ApplyUnary(kOpTimes, v), "Internal error: unknown unary operator.");
}

// Elements are addressed by one flat index, row * kArraySize + column, so a plain name, a[0] and
// a[0,0] are the same slot.
TEST(Values, ArrayElementsShareStorageWithThePlainValue) {
  CVariableList s;
  const int32_t a = FindVariableIndex("values_a");
  RValue v;
  s.SetVar(a, 0, R(3));
  ASSERT_TRUE(s.GetVar(a, 0, v));
  EXPECT_EQ(v.val, 3);  // a, a[0] and a[0,0] are all element 0
  s.SetVar(a, 0, R(5));
  ASSERT_TRUE(s.GetVar(a, 0, v));
  EXPECT_EQ(v.val, 5);

  // Writing element 5 makes elements 0 through 5 of that row readable as 0. Element 6 fails and
  // leaves the output value untouched, and a row that was never written does not exist.
  const int32_t b = FindVariableIndex("values_b");
  s.SetVar(b, 5, R(1));
  ASSERT_TRUE(s.GetVar(b, 2, v));
  EXPECT_EQ(v.val, 0);
  ASSERT_TRUE(s.GetVar(b, 0, v));
  EXPECT_EQ(v.val, 0);
  v = S("kept");
  EXPECT_FALSE(s.GetVar(b, 6, v));
  EXPECT_EQ(v.str, "kept");
  EXPECT_FALSE(s.GetVar(b, kArraySize + 5, v));  // row 1 does not exist
  EXPECT_FALSE(s.GetVar(b, -1, v));

  s.SetVar(b, 1 * kArraySize + 0, S("r1c0"));  // b[1,0] is element 32000
  ASSERT_TRUE(s.GetVar(b, kArraySize, v));
  EXPECT_EQ(v.str, "r1c0");
  EXPECT_FALSE(s.GetVar(FindVariableIndex("values_never"), 0, v));
}

// With opt_uninitzero set, reading a never-written variable succeeds and replaces whatever the
// output held with the real 0.
TEST(Values, UninitializedReadsAsZeroWhenTheGameSaysSo) {
  GameSettings saved = CurrentSettings();
  CurrentSettings().opt_uninitzero = true;
  CVariableList s;
  RValue v = S("x");
  EXPECT_TRUE(s.GetVar(FindVariableIndex("values_none"), 7, v));
  EXPECT_TRUE(v.IsReal());
  EXPECT_EQ(v.val, 0);
  CurrentSettings() = saved;
}

// Init adds a variable only when it is missing, which is why three variables are counted after
// loading.
TEST(Values, StoreCopiesClearsAndStreams) {
  const int32_t a = FindVariableIndex("values_s1"), b = FindVariableIndex("values_s2");
  CVariableList s;
  s.SetVar(a, 0, S("text"));
  s.SetVar(b, 2 * kArraySize + 3, R(7.25));
  s.Init(a);  // existing: unchanged
  s.Init(FindVariableIndex("values_s3"));

  CVariableList copy;
  copy.Assign(s);
  s.SetVar(b, 2 * kArraySize + 3, R(0));  // the copy is deep
  RValue v;
  ASSERT_TRUE(copy.GetVar(b, 2 * kArraySize + 3, v));
  EXPECT_EQ(v.val, 7.25);

  // Loading replaces the whole store: values_gone, set before the load, is gone afterwards.
  CStream st;
  copy.SaveToStream(st);
  st.SetPosition(0);
  CVariableList loaded;
  loaded.SetVar(FindVariableIndex("values_gone"), 0, R(1));
  loaded.LoadFromStream(st);
  EXPECT_EQ(loaded.Count(), 3);
  ASSERT_TRUE(loaded.GetVar(a, 0, v));
  EXPECT_EQ(v.str, "text");
  ASSERT_TRUE(loaded.GetVar(b, 2 * kArraySize + 3, v));
  EXPECT_EQ(v.val, 7.25);
  EXPECT_FALSE(loaded.GetVar(FindVariableIndex("values_gone"), 0, v));

  // A store read from a stream with an unknown version ends up empty. Compare the globals at 793,
  // which keep their state instead.
  CStream wrong;
  wrong.WriteInteger(441);
  wrong.SetPosition(0);
  loaded.LoadFromStream(wrong);
  EXPECT_EQ(loaded.Count(), 0);

  loaded.Assign(copy);
  loaded.Clear();
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_FALSE(loaded.GetVar(a, 0, v));
  // A slot reused after Clear starts with only row 0, so the old row 2 is not revived.
  loaded.SetVar(b, 0, R(2));  // a reused slot starts without rows
  EXPECT_FALSE(loaded.GetVar(b, 2 * kArraySize + 3, v));
}

// Stores take their variables from a pool of buffers reused by size: stores
// of every size, made, grown, copied, moved and destroyed in turn, each
// keep their own values (no two share a buffer).
TEST(Values, StoresOfEverySizeKeepTheirOwnVariables) {
  // Each store writes id * 1000 + k into its k-th variable, so any buffer shared between two
  // stores shows up as a wrong value.
  std::vector<int32_t> names;
  for (int k = 0; k < 100; ++k) names.push_back(FindVariableIndex("values_pool_" + std::to_string(k)));
  auto fill = [&](CVariableList& s, int id, int count) {
    for (int k = 0; k < count; ++k) s.SetVar(names[size_t(k)], 0, R(id * 1000 + k));
  };
  auto holds = [&](const CVariableList& s, int id, int count) {
    RValue v;
    if (s.Count() != count) return false;
    for (int k = 0; k < count; ++k)
      if (!s.GetVar(names[size_t(k)], 0, v) || v.val != id * 1000 + k) return false;
    return true;
  };
  // Sizes on both sides of the largest pooled buffer.
  auto size_of = [](int id) { return 1 + (id * 37) % int(kMaxPooledVariables + 30); };
  // Stores with id % 3 == 0 are emptied and return their buffers. The later stores take buffers
  // from the pool, stores with id % 3 == 1 become copies of them, and stores with id % 3 == 2 are
  // moved out and back.
  std::vector<CVariableList> stores(300);
  for (int id = 0; id < 300; ++id) fill(stores[size_t(id)], id, size_of(id));
  for (int id = 0; id < 300; id += 3) stores[size_t(id)] = CVariableList();  // buffers back to the pool
  std::vector<CVariableList> later(200);
  for (int id = 0; id < 200; ++id) fill(later[size_t(id)], 1000 + id, size_of(id + 1));
  for (int id = 1; id < 300; id += 3) stores[size_t(id)] = later[size_t(id % 200)];  // a copy
  for (int id = 2; id < 300; id += 3) {
    CVariableList moved = std::move(stores[size_t(id)]);
    stores[size_t(id)] = std::move(moved);
  }
  // Each of the three groups is checked against what it should hold. For example, store 4 should
  // hold the values of later[4], which has id 1004 and size_of(5).
  for (int id = 0; id < 300; ++id) {
    const CVariableList& s = stores[size_t(id)];
    const bool ok = id % 3 == 0   ? s.Count() == 0
                    : id % 3 == 1 ? holds(s, 1000 + id % 200, size_of(id % 200 + 1))
                                  : holds(s, id, size_of(id));
    EXPECT_TRUE(ok) << id;
  }
  for (int id = 0; id < 200; ++id) EXPECT_TRUE(holds(later[size_t(id)], 1000 + id, size_of(id + 1))) << id;
}

// ResetGlobals at the start and the end keeps flags from leaking between tests.
TEST(Values, GlobalFlagsGrowAndStream) {
  ResetGlobals();
  const int32_t early = FindVariableIndex("values_g_early");
  EXPECT_FALSE(IsGlobal(early));
  DeclareGlobal(early);
  EXPECT_TRUE(IsGlobal(early));
  RValue v;
  ASSERT_TRUE(GlobalGet(early, 0, v));
  EXPECT_EQ(v.val, 0);
  EXPECT_FALSE(IsGlobal(5));
  EXPECT_FALSE(IsGlobal(kUserVariableBase + 50000));
  // Declaring an index past the current flag array has to grow it rather than fail.
  DeclareGlobal(kUserVariableBase + 50000);  // beyond the 10000 initial flags
  EXPECT_TRUE(IsGlobal(kUserVariableBase + 50000));
  GlobalSet(early, 3, R(9));

  CStream st;
  SaveGlobalsToStream(st);
  ResetGlobals();
  EXPECT_FALSE(IsGlobal(early));
  st.SetPosition(0);
  LoadGlobalsFromStream(st);
  EXPECT_TRUE(IsGlobal(early));
  EXPECT_TRUE(IsGlobal(kUserVariableBase + 50000));
  ASSERT_TRUE(GlobalGet(early, 3, v));
  EXPECT_EQ(v.val, 9);

  // A stream whose version is unknown is ignored, and the flags and values already loaded stay in
  // place.
  CStream wrong;
  wrong.WriteInteger(701);
  wrong.SetPosition(0);
  LoadGlobalsFromStream(wrong);  // leaves everything as it was
  EXPECT_TRUE(IsGlobal(early));
  ResetGlobals();
}

// User names get indices at or above kUserVariableBase, and asking for the same name again gives
// the same index. Indices that have no name get placeholder texts.
TEST(Values, VariableNamesKeepTheirIndex) {
  const int32_t n = FindVariableIndex("values_name_x");
  EXPECT_GE(n, kUserVariableBase);
  EXPECT_EQ(FindVariableIndex("values_name_x"), n);
  EXPECT_EQ(FindUserVariable("values_name_x"), n);
  EXPECT_NE(FindVariableIndex("Values_name_x"), n);  // case matters
  EXPECT_EQ(VariableName(n), "values_name_x");
  EXPECT_EQ(VariableName(kUserVariableBase + 99999999), "<unknown variable>");
  EXPECT_EQ(VariableName(499), "<unknown built-in variable>");
  EXPECT_EQ(FindUserVariable("values_name_never_seen"), -1);
}

namespace {
std::vector<std::string> g_messages;
// Collects each message so the test can compare the exact texts posted.
void Capture(std::string_view m) { g_messages.emplace_back(m); }
// A read routine that returns 40 plus the element asked for.
bool ReadConst(CInstance*, int32_t element, RValue& out) {
  SetReal(out, 40 + element);
  return true;
}
}  // namespace

// Headless mode with the message sink sends the overflow message into g_messages.
TEST(Values, BuiltinTableHoldsFiveHundred) {
  platform::SetHeadless(true);
  platform::SetMessageSink(Capture);
  g_messages.clear();
  CBuiltinVariableTable t;
  for (int i = 0; i < CBuiltinVariableTable::kCapacity; ++i)
    ASSERT_EQ(t.Register("v" + std::to_string(i), ReadConst, nullptr), i);
  EXPECT_TRUE(g_messages.empty());
  // The registration after the 500th fails with -1 and posts exactly one message.
  EXPECT_EQ(t.Register("one_too_many", ReadConst, nullptr), -1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"INTERNAL ERROR: Adding too many variables"});
  EXPECT_EQ(t.Count(), 500);
  EXPECT_EQ(t.Find("v7"), 7);
  EXPECT_EQ(t.Find("V7"), -1);
  // A variable registered without a write routine is not writable.
  EXPECT_FALSE(t.At(7)->writable);
  EXPECT_EQ(t.Name(500), "<unknown built-in variable>");
  CBuiltinVariableTable u;
  // Names longer than 64 characters are cut to 64.
  u.Register(std::string(80, 'n'), ReadConst, nullptr);
  EXPECT_EQ(u.Name(0).size(), 64u);
  platform::SetMessageSink(nullptr);
}

class InstanceAccess : public CodeTest {};

TEST_F(InstanceAccess, OwnersReachTheLivingInstances) {
  FakeInstance* a1 = world.Add(3);
  FakeInstance* gone = world.Add(3);
  FakeInstance* a2 = world.Add(3);
  gone->destroyed = true;
  const int32_t v = FindVariableIndex("values_owner_v");
  RValue out;

  // An object index reaches every living instance of that object, and the destroyed one keeps its
  // value unset.
  EXPECT_TRUE(SetByOwner(3, v, 0, R(8)));  // every living instance of object 3
  EXPECT_EQ(Real("values_owner_v", a1), 8);
  EXPECT_EQ(Real("values_owner_v", a2), 8);
  EXPECT_EQ(Var("values_owner_v", 0, gone).str, "<unset>");

  a1->vars.SetVar(v, 0, R(1));
  ASSERT_TRUE(GetByOwner(3, v, 0, out));
  // Reading through an object index gives the value of the first living instance.
  EXPECT_EQ(out.val, 1);  // the first one
  ASSERT_TRUE(GetByOwner(a2->id, v, 0, out));
  EXPECT_EQ(out.val, 8);
  EXPECT_FALSE(GetByOwner(gone->id, v, 0, out));
  // Writing to a destroyed instance id or an empty object stores nothing and still reports
  // success. The noone owner and other negative owners fail.
  EXPECT_TRUE(SetByOwner(gone->id, v, 0, R(2)));  // no living instance: nothing stored, no error
  EXPECT_TRUE(SetByOwner(77, v, 0, R(2)));        // object without instances
  EXPECT_FALSE(GetByOwner(77, v, 0, out));
  EXPECT_FALSE(SetByOwner(kOwnerNoone, v, 0, R(2)));
  EXPECT_FALSE(SetByOwner(-8, v, 0, R(2)));
  EXPECT_FALSE(GetByOwner(kOwnerNoone, v, 0, out));

  // The all owner also reaches the fixture's self instance.
  EXPECT_TRUE(SetByOwner(kOwnerAll, v, 0, R(4)));  // self included
  EXPECT_EQ(Real("values_owner_v"), 4);
  ASSERT_TRUE(GetByOwner(kOwnerAll, v, 0, out));
  EXPECT_EQ(out.val, 4);
}

TEST_F(InstanceAccess, IdLookupFollowsTheRoomAsItChanges) {
  FakeInstance* a = world.Add(1);
  FakeInstance* b = world.Add(1);
  EXPECT_EQ(FindInstanceById(a->id), AsInstance(a));
  EXPECT_EQ(FindInstanceById(b->id), AsInstance(b));
  // Repeated lookups must still work after another id was looked up in between.
  EXPECT_EQ(FindInstanceById(a->id), AsInstance(a));  // the remembered position before the last
  // Moving instances around invalidates the remembered positions.
  const int32_t a_id = a->id;
  // The room is reordered under the lookup, so positions it remembered from before must not be
  // trusted.
  std::swap(world.room[0], world.room[2]);
  world.room.erase(world.room.begin() + 1);  // a
  EXPECT_EQ(FindInstanceById(b->id), AsInstance(b));
  EXPECT_EQ(FindInstanceById(a_id), nullptr);
  EXPECT_EQ(FindInstanceById(self->id), AsInstance(self));
  self->destroyed = true;
  // A destroyed instance is not found by its id.
  EXPECT_EQ(FindInstanceById(self->id), nullptr);
}

namespace {
double g_builtin_value = 0;
// The value read is the last value written plus the element.
bool ReadBuiltin(CInstance*, int32_t element, RValue& out) {
  SetReal(out, g_builtin_value + element);
  return true;
}
bool WriteBuiltin(CInstance*, int32_t, const RValue& v) {
  g_builtin_value = v.val;
  return v.val >= 0;  // refuses negative values
}
}  // namespace

TEST_F(InstanceAccess, BuiltinVariablesGoThroughTheirRoutines) {
  // Static locals register each name once per process, even when the test body runs more than
  // once.
  static const int32_t rw = RegisterBuiltinVariable("values_rw", ReadBuiltin, WriteBuiltin);
  static const int32_t ro = RegisterBuiltinVariable("values_ro", ReadBuiltin, nullptr);
  ASSERT_GE(rw, 0);
  EXPECT_EQ(FindVariableIndex("values_rw"), rw);
  RValue out;
  EXPECT_TRUE(InstanceSet(AsInstance(self), rw, 0, R(5)));
  // After 5 is written, element 3 reads as 5 + 3 = 8.
  ASSERT_TRUE(InstanceGet(AsInstance(self), rw, 3, out));
  EXPECT_EQ(out.val, 8);
  // A write fails when the routine refuses it or when the variable has no write routine. Index 498
  // has no registered built-in, so the read fails.
  EXPECT_FALSE(InstanceSet(AsInstance(self), rw, 0, R(-1)));
  EXPECT_FALSE(InstanceSet(AsInstance(self), ro, 0, R(1)));
  EXPECT_FALSE(InstanceGet(AsInstance(self), 498, 0, out));  // not registered
  // set-by-owner gives the result of the last instance written
  world.Add(9);
  // Setting through an owner returns the write result of the last instance, here one negative
  // value that the routine refuses.
  EXPECT_FALSE(SetByOwner(9, rw, 0, R(-3)));
}
