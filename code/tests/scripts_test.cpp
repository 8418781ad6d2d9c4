// Script calls: argument slots, the argument-count check, error texts of
// failing scripts, script_execute and the other functions on scripts.
#include "Code_Function.h"
#include "Script_Class.h"
#include "code_test_support.h"

namespace zr::test {
namespace {

class ScriptTest : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    RegisterArgumentVariables();
    ClearScripts();
    ResetArguments();
    CurrentSettings().opt_checkargs = true;
  }
  void TearDown() override {
    ClearScripts();
    CodeTest::TearDown();
  }
  // Adds the scripts (name, text) and compiles them all.
  void Scripts(std::initializer_list<std::pair<const char*, const char*>> scripts) {
    for (auto [name, text] : scripts) {
      auto s = std::make_unique<CScript>();
      s->s_text = text;
      AddScript(name, std::move(s));
    }
    ASSERT_TRUE(CompileScripts()) << LastErrorText();
  }
  // Runs `text` and returns the global r.
  RValue Result(std::string_view text) {
    EXPECT_TRUE(Exec(text)) << text << "\n" << ErrorText();
    RValue v;
    GlobalGet(FindVariableIndex("r"), 0, v);
    return v;
  }
};

TEST_F(ScriptTest, ArgumentsAreSlotsOfTheirOwnCall) {
  Scripts({{"inner", "return argument0 * argument1"},
           {"outer", "return argument0 * 1000 + inner(argument1, 3) + argument1 + argument_count / 10"},
           {"last", "x = 7"},
           {"nothing", "var a;"}});
  EXPECT_EQ(Result("global.r = outer(2, 5)").val, 2000 + 15 + 5 + 0.2);
  // A script without return gives what its last statement left.
  EXPECT_EQ(Result("global.r = last()").val, 7);
  EXPECT_EQ(Result("global.r = nothing()").val, 0);
  // What a call writes into its slots, also past its arguments, stays in its
  // own run; strings pass through deep recursion; execute_string has slots
  // of its own and leaves the script's.
  Scripts({{"writer", "argument[1] = 'x'; argument[0] = 99; return 0"},
           {"caller", "writer(1); return string(argument0) + string(argument1) + string(argument_count)"},
           {"rec", "if (argument0 <= 0) return argument1; return rec(argument0 - 1, argument1 + 'a') + string(argument0)"},
           {"exec", "v = execute_string('return argument0 * 10', 7); return string(v) + string(argument0)"}});
  EXPECT_EQ(Result("global.r = caller(4, 6)").str, "462");
  EXPECT_EQ(Result("global.r = rec(3, '')").str, "aaa123");
  EXPECT_EQ(Result("global.r = exec(2)").str, "702");
  // Outside any script the slots and the count are those of the top level.
  EXPECT_EQ(ArgumentCount(), 0);
  EXPECT_EQ(CurrentScriptName(), "<unknown>");
  EXPECT_EQ(ArgumentSlots()[0].val, 0);
}

TEST_F(ScriptTest, ArgumentCountCheckFollowsTheScriptRun) {
  Scripts({{"two", "global.ran += 1; return argument0 + argument1"},
           {"some", "return argument1 + argument[0]"},
           {"any", "return argument_count + argument[0] * 0"},
           {"none", "return argument_count"}});
  ASSERT_TRUE(Exec("global.ran = 0"));
  EXPECT_FALSE(Exec("y = two(1, 2, 3)"));
  EXPECT_EQ(ErrorText(),
            "Illegal argument count calling script \"two\".\rScript requires 2 arguments, 3 have been supplied.");
  RValue ran;
  GlobalGet(FindVariableIndex("ran"), 0, ran);
  EXPECT_EQ(ran.val, 1);  // the check comes after the run

  EXPECT_FALSE(Exec("y = some(1)"));
  EXPECT_EQ(ErrorText(),
            "Illegal argument count calling script \"some\".\rScript requires at least 2 arguments, 1 have been "
            "supplied.");
  EXPECT_EQ(Result("global.r = some(1, 2, 3, 4)").val, 3);
  EXPECT_EQ(Result("global.r = any(1, 2, 3)").val, 3);  // the array takes any number
  // Without argument or argumentN a script takes no arguments at all.
  EXPECT_FALSE(Exec("y = none(1)"));
  EXPECT_EQ(Result("global.r = none()").val, 0);

  CurrentSettings().opt_checkargs = false;
  EXPECT_EQ(Result("global.r = two(1, 2, 3)").val, 3);  // the third is ignored
  EXPECT_EQ(Result("global.r = two(1)").val, 1);
}

TEST_F(ScriptTest, ArgumentArrayBeyondTheCountReportsThenFails) {
  Scripts({{"peek", "return argument[3]"}, {"poke", "argument[20] = 9; return argument0"}});
  EXPECT_FALSE(Exec("y = peek(1, 2)"));
  EXPECT_EQ(LastErrorText(),
            "Illegal array index in script \"peek\".\rtrying to access argument[3], but only 2 arguments have been "
            "supplied.");
  EXPECT_NE(ErrorText().find("Unknown variable argument"), std::string::npos) << ErrorText();
  // An index outside 0 .. 15 is slot 0.
  EXPECT_EQ(Result("global.r = poke(1)").val, 9);
  CurrentSettings().opt_checkargs = false;
  EXPECT_EQ(Result("global.r = peek(1, 2)").val, 0);
}

TEST_F(ScriptTest, FailingScriptsNameEveryLevel) {
  Scripts({{"fail", "a = 0; b = 1 / a"}, {"mid", "return fail()"}});
  EXPECT_FALSE(Exec("mid()"));
  const std::string& t = ErrorText();
  EXPECT_EQ(t.rfind("In script mid:\rIn script fail:\rError in code at line 1:", 0), 0u) << t;
  EXPECT_NE(t.find("Division by 0."), std::string::npos) << t;
  EXPECT_EQ(CurrentScriptName(), "<unknown>");
}

TEST_F(ScriptTest, ScriptExecute) {
  Scripts({{"add", "return argument0 + argument1"},
           {"keep", "script_execute(add, 100, 200); return argument0 * 10 + argument1"},
           {"fail", "a = 0; return 1 / a"},
           {"two", "return argument0 + argument1"}});
  EXPECT_EQ(Result("global.r = script_execute(add, 4, 5)").val, 9);
  // The caller's arguments are untouched.
  EXPECT_EQ(Result("global.r = keep(1, 2)").val, 12);

  EXPECT_EQ(Result("global.r = script_execute(99)").val, 0);
  EXPECT_NE(LastErrorText().find("Trying to execute non-existing script."), std::string::npos);
  ResetErrorReporting();

  // A failing script is reported and the calling code goes on.
  EXPECT_TRUE(Exec("script_execute(fail); global.after = 1"));
  EXPECT_NE(LastErrorText().find("In script fail:\r"), std::string::npos) << LastErrorText();
  ResetErrorReporting();
  EXPECT_TRUE(Exec("script_execute(two, 1, 2, 3)"));  // the argument-count check is asked for
  EXPECT_NE(LastErrorText().find("Script requires 2 arguments, 3 have been supplied."), std::string::npos);
  EXPECT_FALSE(ErrorRecorded());
}

TEST_F(ScriptTest, FunctionsOnScripts) {
  Scripts({{"first", "return 1"}});
  AddScript("", nullptr);  // an empty slot
  Scripts({{"third", "x = 1"}});
  EXPECT_EQ(Result("global.r = script_exists(first) + script_exists(1) * 10 + script_exists(2) * 100").val, 101);
  EXPECT_EQ(Result("global.r = script_get_name(2) + script_name(1) + script_name(-1)").str,
            "third<undefined><undefined>");
  EXPECT_EQ(Result("global.r = script_get_text(third) + '|' + script_get_text(5)").str, "x = 1|");
  EXPECT_EQ(FindScript("third"), 2);
  EXPECT_EQ(FindScript(""), -1);
  EXPECT_EQ(FindScript("Third"), -1);
}

TEST_F(ScriptTest, AScriptTakesOverABuiltinName) {
  Scripts({{"before", "return 0"}, {"abs", "return 42 + argument0 * 0"}});
  EXPECT_EQ(Result("global.r = abs(-3)").val, 42);
  EXPECT_EQ(Result("global.r = abs").val, 1);  // the bare name is the script's index
}

TEST_F(ScriptTest, ACompileErrorStopsPreparation) {
  auto ok = std::make_unique<CScript>();
  ok->s_text = "return 1";
  AddScript("fine", std::move(ok));
  auto bad = std::make_unique<CScript>();
  bad->s_text = "x = ;";
  AddScript("broken", std::move(bad));
  EXPECT_FALSE(CompileScripts());
  EXPECT_EQ(LastErrorText().rfind("COMPILATION ERROR in Script: broken\rError in code at line 1:", 0), 0u)
      << LastErrorText();
  EXPECT_TRUE(Terminating());
  EXPECT_TRUE(GetScript(0)->s_code && GetScript(0)->s_code->i_compiled);
}

}  // namespace
}  // namespace zr::test
