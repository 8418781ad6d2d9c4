// The constant table: builtin entries, precedence, and constants defined
// from value texts.
#include "Code_Constants.h"
#include "Code_Function.h"
#include "code_test_support.h"

namespace zr::test {
namespace {

// The creation hook adds a fresh instance of object 0 to the world. The destruction hook only
// marks the instance destroyed, so the room keeps it. The hooks are captureless lambdas, so they
// reach the fixture through the static current_.
class ConstantTest : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    current_ = this;
    SetTemporaryInstanceHooks({[]() { return AsInstance(current_->world.Add(0)); },
                               [](CInstance* i) { AsFake(i)->destroyed = true; }});
  }
  void TearDown() override {
    // The hooks are removed and the game constants cleared before the base TearDown uninstalls the
    // world.
    SetTemporaryInstanceHooks({});
    ClearGameConstants();
    CodeTest::TearDown();
  }
  RValue Constant(const char* name) {
    const RValue* v = FindConstant(name);
    return v ? *v : RValue::String("<none>");
  }
  static ConstantTest* current_;
};
ConstantTest* ConstantTest::current_ = nullptr;

TEST_F(ConstantTest, BuiltinConstants) {
  // ClearGameConstants leaves exactly the 331 builtin entries.
  EXPECT_EQ(BuiltinConstantCount(), 331);
  ClearGameConstants();
  EXPECT_EQ(ConstantCount(), 331);
  struct Case {
    const char* name;
    double value;
  } cases[] = {
      {"self", -1},          {"local", -7},          {"true", 1},
      {"pi", 3.141592653589793},                     {"c_orange", 4235519},
      {"c_silver", 12632256}, {"bm_src_alpha_sat", 11}, {"vk_enter", 13},
      {"vk_return", 13},     {"vk_ralt", 165},       {"ev_user15", 25},
      {"ev_close_button", 30}, {"cr_arrrow", -2},     {"cr_size_all", -22},
      {"os_linux", 6},       {"browser_opera", 6},   {"OEM_CHARSET", 255},
  };
  for (const Case& c : cases) {
    RValue v = Constant(c.name);
    EXPECT_TRUE(v.IsReal()) << c.name;
    EXPECT_EQ(v.val, c.value) << c.name;
  }
  EXPECT_EQ(FindConstant("C_RED"), nullptr);  // names are case-sensitive
  EXPECT_EQ(FindConstant("c_red")->val, 255);
}

TEST_F(ConstantTest, LaterDefinitionsWin) {
  std::string error;
  // A game constant may take the name of a builtin. It wins both in lookups and in compiled code,
  // and clearing brings the builtin value 255 back.
  ASSERT_TRUE(DefineConstant("c_red", "255 + 1", &error)) << error;
  EXPECT_EQ(Constant("c_red").val, 256);
  RValue r;
  ASSERT_TRUE(Exec("return c_red", &r));
  EXPECT_EQ(r.val, 256);
  ClearGameConstants();
  EXPECT_EQ(Constant("c_red").val, 255);
}

TEST_F(ConstantTest, ValuesAreEvaluatedOnceInOrder) {
  std::string error;
  // The definitions are evaluated in list order, so twice can use base. Calls such as abs need a
  // run, which the temporary-instance hooks make possible.
  ASSERT_TRUE(DefineGameConstants({{"base", "4"}, {"twice", "base * 2"}, {"name", "\"abc\""},
                                   {"called", "abs(-3) + string_length('ab')"}},
                                  &error))
      << error;
  EXPECT_EQ(Constant("twice").val, 8);
  EXPECT_TRUE(Constant("name").IsString());
  EXPECT_EQ(Constant("name").str, "abc");
  EXPECT_EQ(Constant("called").val, 5);

  // A name that is not yet a constant is a variable, which has no value.
  EXPECT_FALSE(DefineGameConstants({{"early", "later * 2"}, {"later", "1"}}, &error));
  EXPECT_EQ(error, "Value for constant early  is not valid.");
  EXPECT_EQ(FindConstant("later"), nullptr);  // the first failure stops the list
  // With opt_uninitzero an unset variable reads as 0, so later * 2 gives 0.
  CurrentSettings().opt_uninitzero = true;
  ASSERT_TRUE(DefineConstant("early", "later * 2", &error)) << error;
  EXPECT_EQ(Constant("early").val, 0);
}

TEST_F(ConstantTest, NamesAndValuesThatAreRejected) {
  struct Case {
    const char* name;
    const char* value;
    const char* error;
  } cases[] = {
      {"2fast", "1", "Constant name 2fast  is not valid."},
      {"", "1", "Constant name   is not valid."},
      {"a-b", "1", "Constant name a-b  is not valid."},
      {"\t x y ", "1", "Constant name x y  is not valid."},
      {"broken", "1 +", "Value for constant broken  is not valid."},
      {"div0", "1 / 0", "Value for constant div0  is not valid."},
      {"nofn", "no_such_function(1)", "Value for constant nofn  is not valid."},
  };
  for (const Case& c : cases) {
    std::string error;
    // Blanks around a name are trimmed before it is checked, so "\t x y " fails as "x y". The
    // message puts two spaces after the name.
    EXPECT_FALSE(DefineConstant(c.name, c.value, &error)) << c.name;
    EXPECT_EQ(error, c.error);
  }
  // Rejected definitions add nothing and leave no compile error recorded.
  EXPECT_EQ(ConstantCount(), BuiltinConstantCount());
  EXPECT_FALSE(ErrorRecorded());
  // Blanks and control characters around a name do not count.
  std::string error;
  ASSERT_TRUE(DefineConstant(" speed\r\n", "3", &error)) << error;
  EXPECT_EQ(Constant("speed").val, 3);
  EXPECT_TRUE(IsIdentifier("_a1"));
  EXPECT_FALSE(IsIdentifier("\u00E9t\u00E9"));
}

// Without the hooks only values that fold at compile time are accepted: 2 * pi folds, while
// abs(-2) would need a run.
TEST_F(ConstantTest, WithoutTemporaryInstancesOnlyConstantValuesDefine) {
  SetTemporaryInstanceHooks({});
  std::string error;
  EXPECT_TRUE(DefineConstant("folded", "2 * pi", &error)) << error;
  EXPECT_FALSE(DefineConstant("needs_run", "abs(-2)", &error));
}

}  // namespace
}  // namespace zr::test
