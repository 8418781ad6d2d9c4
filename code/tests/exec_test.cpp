#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Builtin_Variables.h"
#include "Code_Function.h"
#include "Code_Program.h"
#include "Code_Stack.h"
#include "Script_Class.h"
#include "code_test_support.h"

// Counts allocations while a test asks for it, to show that running code
// reaches a steady state without allocating. Delete is replaced with new, so
// every block goes back the way it came (the address sanitizer checks that
// new and delete are a pair).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
}  // namespace
void* operator new(std::size_t n) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace zr;
using namespace zr::test;

namespace {

std::string g_log;
FakeWorld* g_world = nullptr;

std::string Show(const RValue& v) {
  if (v.IsString()) return "'" + v.str + "'";
  std::ostringstream o;
  o << v.val;
  return o.str();
}

// Test doubles bound to builtin names for the length of a test.
void LogValue(CInstance*, CInstance*, int, RValue&, RValue* args) {
  if (!g_log.empty()) g_log += ' ';
  g_log += Show(args[0]);
}
void DestroySelf(CInstance* self, CInstance*, int, RValue&, RValue*) { AsFake(self)->destroyed = true; }
void CreateInstance(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, g_world->Add(RoundToInt32(args[2].val))->id);
}

class Runs : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    ResetLanguage();
    g_world = &world;
    g_log.clear();
    Bind("show_debug_message", LogValue);
    Bind("instance_destroy", DestroySelf);
    Bind("instance_create", CreateInstance);
  }
  void TearDown() override {
    for (auto& [name, routine] : saved_) BindFunction(name, routine);
    ClearScripts();
    ResetGlobals();
    g_world = nullptr;
    CodeTest::TearDown();
  }
  void Bind(const char* name, TRoutine routine) {
    saved_.emplace_back(name, GetFunction(FindFunction(name))->f_routine);
    BindFunction(name, routine);
  }
  void Scripts(std::initializer_list<std::pair<const char*, const char*>> scripts) {
    for (auto [name, text] : scripts) {
      auto s = std::make_unique<CScript>();
      s->s_text = text;
      AddScript(name, std::move(s));
    }
    ASSERT_TRUE(CompileScripts()) << LastErrorText();
  }
  // Runs `text` and returns what it logged, or "error: " + the message.
  std::string Log(std::string_view text) {
    g_log.clear();
    if (!Exec(text)) return (g_log.empty() ? "" : g_log + " ") + "error: " + ErrorMessage();
    return g_log;
  }
  // A table of programs and what each logs; the globals are reset before each.
  struct TextLog {
    const char* text;
    const char* log;
  };
  void ExpectLogs(std::initializer_list<TextLog> cases) {
    for (const TextLog& c : cases) {
      ResetGlobals();
      EXPECT_EQ(Log(c.text), c.log) << c.text;
    }
  }

 private:
  std::vector<std::pair<std::string, TRoutine>> saved_;
};

#define show "show_debug_message"

TEST_F(Runs, Statements) {
  ExpectLogs({
      {"n = 0; repeat (2.5) n += 1; " show "(n)", "2"},
      {"n = 0; repeat (3.5) n += 1; " show "(n)", "4"},
      {"n = 0; repeat (-3) n += 1; " show "(n)", "0"},
      {"x = 1; switch (x) { case 1: a = 1; case 2: a = 2; break; default: a = 3 } " show "(a)", "2"},
      {"a = 0; switch (\"1\") { case 1: a = 1 } " show "(a)", "0"},
      {"switch (2) { default: " show "(9); case 2: " show "(2) }", "9 2"},  // default hides the case
      {"switch (1 + 0.00000000000001) { case 1: " show "(1); default: " show "(0) }", "0"},  // no tolerance
      {"switch (\"b\") { case \"a\": " show "(1); case \"b\": " show "(2) } " show "(3)", "2 3"},
      {"n = 0; for (i = 0; i < 3; i += 1) { if (i == 1) continue; n += 1 } " show "(n)", "2"},
      {"i = 0; while (i < 5) { i += 1; if (i == 3) break } " show "(i)", "3"},
      {"i = 0; while (i < 5) do i += 2 " show "(i)", "6"},
      {"i = 0; do { i += 1; if (i < 3) continue; " show "(i) } until i >= 4", "3 4"},
      {"for (i = 0; i < 9; i += 1) { switch (i) { case 2: continue; case 4: exit } " show "(i) }", "0 1 3"},
      {show "(1); exit; " show "(2)", "1"},
      {show "(1); break; " show "(2)", "1"},  // break at the top ends the run normally
      {"if 1 < 2 then " show "('a') else " show "('b')", "'a'"},
      {"if (0.49) " show "(1) else if (0.5) " show "(2) else " show "(3)", "2"},
      {"a = 1; b = a = 1; c = a == 2; " show "(b) " show "(c)", "1 0"},
      {"s = 'ab'; s += 'c'; s = 2 * s; " show "(s)", "'abcabc'"},
      {"x = 6; x /= 4; x *= 2; x -= 1; x |= 8; x &= 10; x ^= 1; " show "(x)", "11"},
      {"arr[2] = 5; arr[1, 3] = 7; " show "(arr[2]) " show "(arr[0, 2]) " show "(arr[1, 3]) " show "(arr)", "5 5 7 0"},
      {"globalvar g; g = 3; " show "(global.g)", "3"},
      {"global.h = 4; " show "(global.h)", "4"},
      {"other.o = 2; " show "(o)", "2"},  // self is other here
  });
}

TEST_F(Runs, RuntimeErrors) {
  const struct {
    const char* text;
    const char* error;  // the last line of the error text
  } cases[] = {
      {"a = 0; if (a != 0 && 10 / a > 1) b = 1", "at position 27: Division by 0."},
      {"x = 1; x += \"a\"", "at position 13: Wrong type of arguments to +."},
      {"y = self.q", "at position 10: Unknown variable q"},
      {"a = 1; y = a[3]", "at position 12: Unknown variable a or array index out of bounds"},
      {"q += 1", "at position 1: Unknown variable q"},
      {"a[-1] = 1", "at position 3: Negative array index"},
      {"a[0, 32000] = 1", "at position 6: Array index >= 32000"},
      {"a['x'] = 1", "at position 3: Wrong type of array index"},
      {"s = 'a'; s.x = 1", "at position 10: Wrong type of variable index"},
      {"if ('a') x = 1", "at position 5: Expression expected"},
      {"while ('a') {}", "at position 8: Boolean expression expected"},
      {"do {} until 'a'", "at position 13: Boolean expression expected"},
      {"for (i = 0; 'a'; i += 1) {}", "at position 13: Expression expected"},
      {"repeat ('a') {}", "at position 9: Repeat count must be a number"},
      {"with ('a') {}", "at position 7: Object id expected"},
      {"with (local) {}", "at position 7: Cannot use local in with statement."},
      {"with (global) {}", "at position 7: Cannot use global in with statement."},
      {"case 1: x = 1", "at position 1: Case statement only allowed inside switch statement."},
      {"default: x = 1", "at position 1: Default statement only allowed inside switch statement."},
      {"{ ; x = 1 }", "at position 3: Statement expected."},
      {"if (1) ;", "at position 8: Statement expected."},
      {"for (; i < 3; i += 1) {}", "at position 6: Statement expected."},
      {"noone.x = 1", "at position 1: Cannot assign to the variable"},
      {"x = noone.y", "at position 11: Unknown variable y"},
      {"z = 0; x = 5 mod z", "at position 18: Modulo by 0."},
      {"s = 'a'; x = -s", "at position 15: Wrong type of arguments to unary operator."},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Exec(c.text)) << c.text;
    EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1), c.error) << c.text;
  }
  Exec("x = 1; x += 'a'");
  EXPECT_EQ(Real("x"), 1);  // a failed compound assignment stores nothing
}

TEST_F(Runs, ReadOnlyBuiltinsRefuseWrites) {
  static const int32_t ro = RegisterBuiltinVariable(
      "exec_readonly",
      [](CInstance*, int32_t, RValue& out) {
        SetReal(out, 12);
        return true;
      },
      nullptr);
  ASSERT_GE(ro, 0);
  EXPECT_EQ(Log(show "(exec_readonly[4] + 1)"), "13");
  EXPECT_EQ(Log("exec_readonly = 1"), "error: Cannot assign to the variable");
  EXPECT_EQ(Log("exec_readonly += 1"), "error: Cannot assign to the variable");
}

TEST_F(Runs, UnsetVariablesReadZeroWhenTheGameSaysSo) {
  CurrentSettings().opt_uninitzero = true;
  EXPECT_EQ(Log("y = self.q; q += 1; z = a[5] + noone.b + local.c; " show "(y) " show "(q) " show "(z)"), "0 1 0");
  EXPECT_EQ(Real("q"), 1);
}

TEST_F(Runs, ResultSlot) {
  RValue r;
  ASSERT_TRUE(Exec("x = 7", &r));
  EXPECT_EQ(r.val, 7);
  ASSERT_TRUE(Exec("x = 7; abs(-3)", &r));
  EXPECT_EQ(r.val, 3);  // a call statement leaves its result
  ASSERT_TRUE(Exec("for (i = 0; i < 3; i += 1) {}", &r));
  EXPECT_EQ(r.val, 0);  // the for's own statements use scratch values
  ASSERT_TRUE(Exec("return 'r'; x = 1", &r));
  EXPECT_EQ(r.str, "r");
  ASSERT_TRUE(Exec("", &r));
  EXPECT_EQ(r.val, 0);
  CCode expr("2 * x", true);
  ASSERT_TRUE(expr.Compile());
  self->vars.SetVar(FindVariableIndex("x"), 0, RValue::Real(4));
  ASSERT_TRUE(zr::Run(AsInstance(self), AsInstance(self), &expr, r));
  EXPECT_EQ(r.val, 8);
}

TEST_F(Runs, EntryChecks) {
  RValue r = RValue::String("kept");
  CCode uncompiled("x = 1", false);
  EXPECT_FALSE(zr::Run(AsInstance(self), AsInstance(self), &uncompiled, r));
  EXPECT_EQ(ErrorMessage(), "Internal Error: Executing non-compiled code.");
  auto code = Program("x = 1");
  EXPECT_FALSE(zr::Run(nullptr, AsInstance(self), code.get(), r));
  EXPECT_EQ(ErrorMessage(), "Internal Error: Executing code for nil instance.");
  CCode constant("1 + 2", true);
  ASSERT_TRUE(constant.Compile());
  EXPECT_TRUE(zr::Run(nullptr, nullptr, &constant, r));  // a constant needs no instance
  EXPECT_EQ(r.val, 3);
  code->i_token = RToken();
  code->i_token.kind = kNodeConstant;
  BuildProgram(*code);
  EXPECT_FALSE(zr::Run(AsInstance(self), AsInstance(self), code.get(), r));
  EXPECT_EQ(ErrorMessage(), "This is not a program.");
  // run-for-value leaves "ERROR"; run-and-report reports and clears.
  auto failing = Program("x = y_unset");
  EXPECT_FALSE(RunForValue(AsInstance(self), AsInstance(self), failing.get(), r));
  EXPECT_EQ(r.str, "ERROR");
  EXPECT_TRUE(ErrorRecorded());
  EXPECT_FALSE(RunAndReport(AsInstance(self), AsInstance(self), failing.get(), r));
  EXPECT_FALSE(ErrorRecorded());
  EXPECT_NE(LastErrorText().find("Unknown variable y_unset"), std::string::npos);
  EXPECT_TRUE(ErrorOccurred());
}

TEST_F(Runs, LocalsLiveForOneRun) {
  Scripts({{"exec_sees_a", "return a"}});
  auto code = Program("var a; a = 5; " show "(a); b = exec_sees_a()");
  RValue r;
  g_log.clear();
  EXPECT_FALSE(zr::Run(AsInstance(self), AsInstance(self), code.get(), r));  // the script has its own store
  EXPECT_EQ(g_log, "5");
  EXPECT_NE(ErrorText().find("Unknown variable a"), std::string::npos);
  EXPECT_EQ(Var("a").str, "<unset>");  // never an instance variable
  EXPECT_EQ(Log("var a; " show "(a)"), "error: Unknown variable a");  // a new run starts empty
  EXPECT_EQ(Log("a = 1; var a; a = 2; " show "(self.a)"), "1");
}

class With : public Runs {
 protected:
  FakeInstance* Instance(int32_t object, double v) {
    FakeInstance* f = world.Add(object);
    f->vars.SetVar(FindVariableIndex("v"), 0, RValue::Real(v));
    f->vars.SetVar(FindVariableIndex("me"), 0, RValue::Real(f->id));
    self->vars.SetVar(FindVariableIndex("me"), 0, RValue::Real(self->id));
    return f;
  }
};

TEST_F(With, VisitsTheInstancesThatExistedAtTheStart) {
  Instance(3, 1);
  Instance(3, 2);
  const size_t before = world.room.size();
  EXPECT_EQ(Log("with (all) { instance_create(0, 0, 3); instance_destroy() }"), "");
  ASSERT_EQ(world.room.size(), 2 * before);
  for (size_t i = 0; i < world.room.size(); ++i) EXPECT_EQ(world.room[i]->destroyed, i < before) << i;
}

TEST_F(With, BreakContinueAndExit) {
  Instance(3, 50);
  FakeInstance* stop = Instance(3, 150);
  Instance(3, 20);
  Instance(4, 99);
  EXPECT_EQ(Log("with (3) { if (v > 100) break; " show "(v) } " show "('after')"), "50 'after'");
  EXPECT_EQ(Log("with (3) { if (v > 100) continue; " show "(v) }"), "50 20");
  EXPECT_EQ(Log("with (all) { " show "(me) exit } " show "('never')"), std::to_string(self->id));
  EXPECT_EQ(Log("n = 0; while (true) { with (all) { break; } n += 1; if (n > 2) break } " show "(n)"), "3");
  EXPECT_EQ(Log("n = 0; while (true) { n += 1; with (other) { break; } } " show "(n)"), "1");
  EXPECT_EQ(Log("n = 0; while (n < 3) { n += 1; with (self) { continue; } " show "(n) }"), "1 2 3");
  EXPECT_EQ(Log("with (" + std::to_string(stop->id) + ") " show "(v)"), "150");
  stop->destroyed = true;
  EXPECT_EQ(Log("with (" + std::to_string(stop->id) + ") " show "(v)"), "");
  EXPECT_EQ(Log("with (3) " show "(v)"), "50 20");
  EXPECT_EQ(Log("with (-4) x = 1; with (noone) x = 2; with (-8) x = 3; with (123456) x = 4"), "");
  EXPECT_EQ(Var("x").str, "<unset>");
}

TEST_F(With, SelfAndOther) {
  FakeInstance* b = Instance(7, 0);
  auto code = Program("with (7) { mine = 1; other.theirs = me; with (other) " show "(me) }");
  RValue r;
  ASSERT_TRUE(zr::Run(AsInstance(self), AsInstance(b), code.get(), r)) << ErrorText();
  EXPECT_EQ(Real("mine", b), 1);
  EXPECT_EQ(Real("theirs"), b->id);
  EXPECT_EQ(g_log, std::to_string(self->id));
  // Afterwards self and other are as before.
  EXPECT_EQ(Log("with (7) {} other.back = 1; back2 = 2"), "");
  EXPECT_EQ(Real("back2"), 2);
}

TEST_F(Runs, ScriptsReturnTheirSlot) {
  Scripts({{"exec_last", "x = 7"}, {"exec_none", "if (0) x = 1"}, {"exec_twice", "return argument0 * 2"}});
  EXPECT_EQ(Log(show "(exec_last()) " show "(exec_none()) " show "(exec_twice(exec_twice(3)))"), "7 0 12");
}

TEST_F(Runs, ExecuteString) {
  EXPECT_EQ(Log(show "(execute_string('return argument0 * 2', 21))"), "42");
  // The slots are the caller's again afterwards, and argument_count is untouched.
  Scripts({{"exec_outer", "execute_string('argument0 = 5; " show "(argument1)', 1); return argument0"}});
  EXPECT_EQ(Log(show "(exec_outer(9))"), "0 9");
  // A compile error is reported without context lines; the caller goes on.
  EXPECT_EQ(Log("execute_string('x = ', 1); " show "('on')"), "'on'");
  EXPECT_EQ(LastErrorText(),
            "COMPILATION ERROR in string to be executed\rError in code at line 1:\r   x = \r     ^\r"
            "at position 4: Unexpected symbol in expression.");
  // A run-time error is reported in context; the caller goes on.
  EXPECT_EQ(Log("execute_string('x = nope'); " show "('on')"), "'on'");
  EXPECT_NE(LastErrorText().find("ERROR in\r\naction number 1\r\n"), std::string::npos);
  EXPECT_NE(LastErrorText().find("Unknown variable nope"), std::string::npos);
  EXPECT_EQ(Log("x = execute_string(); " show "(x)"), "0");
}

TEST_F(Runs, ExecuteFile) {
  const std::string path = ::testing::TempDir() + "zr_exec_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream f(path, std::ios::binary);
    f << "a = argument0\r\n" << "// a comment to the end of the line\n" << "return a + 1";
  }
  EXPECT_EQ(Log(show "(execute_file('" + path + "', 4))"), "5");
  std::remove(path.c_str());
  EXPECT_EQ(Log("execute_file('" + path + "')"), "");
  EXPECT_NE(LastErrorText().find("Trying to execute non-existing file."), std::string::npos);
}

TEST_F(Runs, VariablesByName) {
  CurrentSettings().opt_uninitzero = false;
  EXPECT_EQ(Log(show "(variable_global_exists('exec_vg'))"), "0");
  EXPECT_EQ(Log("variable_global_set('exec_vg', 3); variable_global_array2_set('exec_vg', 1, 2, 'x'); "
                show "(variable_global_exists('exec_vg')) " show "(global.exec_vg) "
                show "(variable_global_array2_get('exec_vg', 1, 2)) " show "(variable_global_array_get('exec_vg', 9))"),
            "1 3 'x' 0");
  EXPECT_EQ(Log("variable_local_array_set('exec_vl', 2, 4); " show "(exec_vl[2]) "
                show "(variable_local_exists('exec_vl')) " show "(variable_local_get('exec_none'))"),
            "4 1 0");
  EXPECT_EQ(Log("variable_local_array_set('exec_vn', -1, 4); " show "(variable_local_exists('exec_vn'))"), "0");
  EXPECT_EQ(Log("variable_global_array_set('exec_big', 32000, 1)"), "");
  EXPECT_NE(LastErrorText().find("Array index >= 32000"), std::string::npos);
  CurrentSettings().opt_uninitzero = true;
  EXPECT_EQ(Log(show "(variable_local_exists('exec_anything'))"), "1");
}

TEST_F(Runs, DeepNestingEndsInAnErrorNotACrash) {
  // Script recursion: 10000 levels run; past the limit the run fails.
  Scripts({{"exec_rec", "if (argument0 <= 0) return 0; return exec_rec(argument0 - 1) + 1"}});
  EXPECT_EQ(Log(show "(exec_rec(10000))"), "10000");
  std::string deep = Log(show "(exec_rec(" + std::to_string(kMaxRunDepth + 100) + "))");
  EXPECT_EQ(deep, "error: Nesting limit reached: more than 20000 nested runs of scripts or code.");
  EXPECT_EQ(ErrorText().rfind("In script exec_rec:\rIn script exec_rec:\r", 0), 0u);
  // execute_string inside itself, without end: each level reports the limit and returns.
  EXPECT_EQ(Log("global.s = \"execute_string(global.s)\"; execute_string(global.s); " show "('survived')"), "'survived'");
  EXPECT_NE(LastErrorText().find("Nesting limit reached"), std::string::npos);
  // The deepest tree the compiler accepts runs: y.y.y... reads y of the
  // instance y names, which is self.
  std::string owners = "x = y";
  for (int i = 1; i < kMaxTreeDepth - 10; ++i) owners += ".y";
  EXPECT_TRUE(Exec("y = self; " + owners)) << ErrorText();
  EXPECT_EQ(Real("x"), kOwnerSelf);
}

// A chain of operators of one level, however long, is not deep: it compiles
// and runs, as a compiled program and through the tree alike, and an error in
// its middle is the one a short chain gives, at the operand that causes it.
TEST_F(Runs, LongChainsOfOneLevelRun) {
  constexpr int kLinks = 50000;  // each link two operators: 100,000 in all
  auto run = [&](const std::string& text, bool fast) {
    CompileFastPrograms() = fast;
    const bool ok = Exec(text);
    CompileFastPrograms() = true;
    return ok;
  };
  const struct {
    const char* start;
    const char* link;
    double value;  // of x, or the length of the text in x
  } cases[] = {
      {"y = 1; x = y", "+y+y", 100001},
      {"y = 1; x = y", "+y-0.5", 25001},
      {"y = -1; x = y", "*y*y", -1},
      {"y = 3; x = y", "*3/y", 3},
      {"y = 7; x = y", " div 1 mod 5", 2},
      {"y = 1; x = y", "<2==y", 1},
      {"y = 1; x = y", ">=2!=y", 1},  // 0, then 1
      {"y = 1; x = y", "&&y^^y", 1},  // 0 after every odd link
      {"y = 1; x = y", "||0^^y^^y", 1},
      {"y = 1; x = y", "|2&1", 1},
      {"y = 1; x = y", "<<3>>3", 1},
      {"y = 1; x = y", "+y*2", 100001},
      {"y = 1; x = -y", "-y*y+2*y", 49999},  // levels in turn
      {"t = ''; x = t", "+'a'+'b'", 2 * kLinks},
      {"x = ''", "+'a'+'b'", 2 * kLinks},  // folded while compiling
  };
  for (const auto& c : cases) {
    std::string text = c.start;
    for (int i = 0; i < kLinks; ++i) text += c.link;
    for (bool fast : {true, false}) {
      ASSERT_TRUE(run(text, fast)) << c.link << ": " << ErrorText();
      const RValue x = Var("x");
      EXPECT_EQ(x.IsString() ? double(x.str.size()) : x.val, c.value) << c.link << (fast ? "" : " through the tree");
    }
  }

  const struct {
    const char* setup;
    const char* link;
    const char* op;  // the operator and operand that fail, in the middle
    const char* operand;
    const char* message;
  } errors[] = {
      {"y = 1; s = 'a'; ", "+y", "+", "s", "Wrong type of arguments to +."},
      {"y = 1; s = 'a'; ", "-y", "-", "s", "Wrong type of arguments to -."},
      {"y = 1; s = 'a'; ", "*y", " div ", "s", "Wrong type of arguments to div."},
      {"y = 2; z = 0; ", "*y", "/", "z", "Division by 0."},
      {"y = 2; z = 0; ", "/y", " mod ", "z", "Modulo by 0."},
      {"y = 1; ", "<y", "<", "nothere", "Unknown variable nothere"},
      {"y = 1; s = 'a'; ", "==y", ">", "s", "Cannot compare arguments."},
      {"y = 1; s = 'a'; ", "&&y", "||", "s", "Wrong type of arguments for ||."},
      {"y = 1; s = 'a'; ", "+y", "+", "(y + -s)", "Wrong type of arguments to unary operator."},
  };
  for (const auto& e : errors) {
    for (int links : {0, kLinks}) {
      std::string text = std::string(e.setup) + "x = y";
      for (int i = 0; i < links; ++i) text += e.link;
      text += e.op;
      // The error is at the operand, or inside it at the s of -s.
      const size_t at = text.size() + 1 + (e.operand[0] == '(' ? 6 : 0);
      text += e.operand;
      for (int i = 0; i < links; ++i) text += e.link;
      for (bool fast : {true, false}) {
        EXPECT_FALSE(run(text, fast)) << e.message;
        EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1),
                  "at position " + std::to_string(at) + ": " + e.message)
            << links << " links" << (fast ? "" : " through the tree");
      }
    }
  }
}

// Builtin variables read directly through their read routines: a refusal is
// the unknown-variable error at that place (or 0 when unset variables read
// as zero), whichever side of an operator the variable stands on, and the
// routine is asked once per read.
int g_refusing_reads = 0;
TEST_F(Runs, BuiltinReadsOnEitherSideOfAnOperator) {
  static const int32_t refusing = RegisterBuiltinVariable(
      "exec_refusing", [](CInstance*, int32_t, RValue&) { return ++g_refusing_reads, false; }, nullptr);
  static const int32_t text = RegisterBuiltinVariable(
      "exec_text",
      [](CInstance*, int32_t, RValue& out) {
        SetString(out, "tx");
        return true;
      },
      nullptr);
  ASSERT_GE(refusing, 0);
  ASSERT_GE(text, 0);
  const struct {
    const char* text;
    const char* log;
  } cases[] = {
      {"y = exec_refusing", "error: Unknown variable exec_refusing"},
      {"y = 1 + exec_refusing", "error: Unknown variable exec_refusing"},
      {"y = exec_refusing + 1", "error: Unknown variable exec_refusing"},
      {show "('a' + exec_text) " show "(exec_text + 'b') " show "(exec_text == 'tx') " show "(2 * exec_text)",
       "'atx' 'txb' 1 'txtx'"},
      {"y = 1 + exec_text", "error: Wrong type of arguments to +."},
      {"y = exec_text - 1", "error: Wrong type of arguments to -."},
      {"y = 1 < exec_text", "error: Cannot compare arguments."},
  };
  for (const auto& c : cases) {
    g_refusing_reads = 0;
    EXPECT_EQ(Log(c.text), c.log) << c.text;
    EXPECT_LE(g_refusing_reads, 1) << c.text;
  }
  // The error points at the variable on the right.
  EXPECT_FALSE(Exec("y = 1 + exec_refusing"));
  EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1), "at position 9: Unknown variable exec_refusing");
  EXPECT_FALSE(Exec("y = 1 + exec_text"));
  EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1), "at position 9: Wrong type of arguments to +.");

  CurrentSettings().opt_uninitzero = true;
  g_refusing_reads = 0;
  EXPECT_EQ(Log(show "(exec_refusing) " show "(3 + exec_refusing) " show "(exec_refusing - 3)"), "0 3 -3");
  EXPECT_EQ(g_refusing_reads, 3);
}

// The operators on two reals, which run inline, give what the general
// operator code gives: the logical ones with their 0.5 threshold, division
// (by 0 an error), and comparisons within 1e-13.
TEST_F(Runs, RealOperatorTable) {
  const struct {
    const char* left;
    const char* op;
    const char* right;
    const char* log;
  } cases[] = {
      {"0.5", "&&", "0.5", "1"},    {"0.49", "&&", "1", "0"},   {"1", "&&", "0.49", "0"},
      {"0.49", "||", "0.5", "1"},   {"0.49", "||", "0.49", "0"}, {"0.5", "^^", "0.49", "1"},
      {"1", "^^", "2", "0"},        {"7", "/", "2", "3.5"},     {"-7", "/", "2", "-3.5"},
      {"1", "=", "1.00000000000001", "1"}, {"1", "==", "1.001", "0"}, {"1", "!=", "1.00000000000001", "0"},
      {"1", "<", "1.00000000000001", "0"}, {"1", "<=", "0.99999999999999", "1"}, {"2", ">", "1", "1"},
      {"1", ">=", "1.000000000001", "0"}, {"5", "-", "7", "-2"}, {"3", "*", "-2", "-6"},
      {"7", "mod", "4", "3"},       {"7", "div", "2", "3"},     {"6", "|", "1", "7"},
  };
  for (const auto& c : cases) {
    // Once with the right operand a constant, once a variable; the left one
    // is a variable, so nothing is folded at compile time.
    for (bool var : {false, true}) {
      std::string text = std::string("a = ") + c.left + "; b = " + c.right + "; r = a " + c.op + " " +
                         (var ? "b" : c.right) + "; " show "(r)";
      EXPECT_EQ(Log(text), c.log) << text;
    }
  }
  EXPECT_EQ(Log("z = 0; y = 1 / z"), "error: Division by 0.");
  EXPECT_EQ(Log("z = 0; y = 1; y /= z"), "error: Division by 0.");
  EXPECT_EQ(Real("y"), 1);  // a failed division stores nothing
}

// Expressions of reals run as compiled programs; whatever they cannot do
// (a string met on the way, a missing variable, division by zero, a tree
// deeper than the program's stack) falls back to the full evaluation, which
// gives the same result or the same error at the same place.
TEST_F(Runs, RealExpressionsAgreeWithTheFullEvaluation) {
  std::string deep = "1";
  for (int i = 0; i < 40; ++i) deep = "1 + (" + deep + ")";  // needs a stack of 41
  ExpectLogs({
      {"a = 2; b = 3; " show "(-a * b + (a < b) - !(b > a) + ~a)", "-8"},
      {"var i; i = 4; global.g = 0.5; " show "(i / 2 + global.g * (i mod 3) - i div 3)", "1.5"},
      {"a = 1; self.b = 2; globalvar c; c = 3; " show "(a + self.b * c)", "7"},
      {"a = 1; s = 'x'; " show "((a + 1) * 2 + (s == 'x'))", "5"},
      {"a = 1; s = 'x'; " show "(s + 'y')", "'xy'"},
      {"a = 1; s = 'x'; y = a + (s + 1)", "error: Wrong type of arguments to +."},
      {"a = 1; y = a + nothere * 2", "error: Unknown variable nothere"},
      {"a = 1; z = 0; y = (a + 1) / (z * 2)", "error: Division by 0."},
      {"a = 1; z = 0; y = (a + 1) mod z", "error: Modulo by 0."},
      {"a = 3; if (a > 2 && a < 4) " show "('in') else " show "('out')", "'in'"},
      {"a = 1; while (a < 100) a = a * 2 + 1; " show "(a)", "127"},
      {"a = 0; " show "(a == 0.00000000000001) " show "(a << 2 | 1) " show "(a ^^ 1)", "1 1 1"},
  });
  EXPECT_EQ(Log("a = 1; " show "(" + deep + ")"), "41");
  EXPECT_EQ(Log("a = 1; " show "(a + (" + deep + "))"), "42");
  // The error of a program points where the full evaluation points.
  EXPECT_FALSE(Exec("a = 1; y = a + (a + nothere)"));
  EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1), "at position 21: Unknown variable nothere");
  EXPECT_FALSE(Exec("a = 1; y = (a + 1) / (a - 1)"));
  EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1), "at position 23: Division by 0.");
}

// A program's ifs and assignments run laid out flat, their real expressions
// inline; a statement whose expression is not a real here runs through the
// tree as a whole, and the run goes on after it.
TEST_F(Runs, StatementsFallBackOneAtATime) {
  ExpectLogs({
      {"a = 2; if (a > 1) " show "('big') else if (a > 0) " show "('small') else " show "('none')", "'big'"},
      {"a = 0.5; if (a > 1) " show "('big') else if (a > 0) " show "('small') else " show "('none')", "'small'"},
      {"a = -1; if (a > 1) " show "('big') else if (a > 0) " show "('small') else " show "('none')", "'none'"},
      {"s = 'x'; if (s == 'x') " show "('str') else " show "('no'); " show "('after')", "'str' 'after'"},
      {"a = 1; s = 'y'; if (a) { if (s == 'x') " show "(1) else { b = s; " show "(b) } } " show "(a)", "'y' 1"},
      {"s = 'x'; b = s; c = b + 'z'; " show "(c)", "'xz'"},
      {"n = 1; n += 2; n *= n; x = n; " show "(x) " show "(n)", "9 9"},
      {"a = 1; if (a) { b = 2; if (b == 2) exit; } " show "('not here')", ""},
      {"globalvar g; g = 4; g += 1; " show "(global.g)", "5"},
      {"a = 1; s = 'x'; if (s > 1) " show "(1)", "error: Cannot compare arguments."},
      {"a = 1; if (a + nothere) " show "(1)", "error: Unknown variable nothere"},
      {"a = 3; while (a > 0) { if (a == 2) { a -= 1; continue } " show "(a); a -= 1 }", "3 1"},
  });
  // The value a script gives without `return` is that of its last assignment.
  Scripts({{"exec_last_assignment", "a = 1; if (a) b = a + 6"}});
  EXPECT_EQ(Log(show "(exec_last_assignment())"), "7");
  EXPECT_FALSE(Exec("a = 1; if (a) { s = 'q'; y = s - 1 }"));
  EXPECT_EQ(ErrorText().substr(ErrorText().rfind('\r') + 1), "at position 34: Wrong type of arguments to -.");
}

// Conditions on an element of a local array indexed by a local (the
// commonest test of list code) give what the tree gives, also where the
// element, the index or the other side is not a plain real.
TEST_F(Runs, LocalArrayElementConditions) {
  const struct {
    const char* code;
    const char* log;
  } kCases[] = {
      {"var a, k, t; a[0] = 5; a[1] = 7; a[2] = 9; t = 7; for (k = 0; k < 3; k += 1) if (a[k] == t) break; " show "(k)", "1"},
      {"var a, k, t; a[0] = 5; a[1] = 7; t = 8; for (k = 0; k < 2; k += 1) if (a[k] == t) break; " show "(k)", "2"},
      {"var a, k, t; a[0] = 1; a[1] = 3; a[2] = 2; k = 2; t = 2; while (k > 0) { if (a[k - 1] <= t) break; k -= 1 } " show "(k)", "1"},
      {"var a, k; a[0] = 4; a[1] = 3; k = 1; if (a[k - 1] > 3) " show "('yes') else " show "('no')", "'yes'"},
      {"var a, k; a[0] = 4; a[1] = 3; k = 1; if (a[k] == 3) " show "('three')", "'three'"},
      {"var a, k; a[0] = 4; a[1] = 3; k = 0; if (a[k] != 4) " show "('other') else " show "('four')", "'four'"},
      {"var a, k, t; a[0] = 'x'; k = 0; t = 'x'; if (a[k] == t) " show "('same')", "'same'"},
      {"var a, k, t; a[0] = 'x'; k = 0; t = 1; if (a[k] < t) " show "(1)", "error: Cannot compare arguments."},
      {"var a, k, t; a[0] = 2; k = 0.6; t = 2; if (a[k] == t) " show "('rounded')", "error: Unknown variable a or array index out of bounds"},
      {"var a, k, t; a[0] = 2; k = 'i'; t = 2; if (a[k] == t) " show "(1)", "error: Wrong type of array index"},
      {"var a, k, t; a[0] = 2; k = 5; t = 2; if (a[k] == t) " show "(1)", "error: Unknown variable a or array index out of bounds"},
      {"var a, k, t; a[0] = 2; k = -1; t = 2; if (a[k + 1] == t) " show "('shifted')", "'shifted'"},
      {"var a, k, t; a[0] = 2; k = 0; if (a[k] == t) " show "(1)", "error: Unknown variable t"},
  };
  for (const auto& c : kCases) {
    for (bool fast : {false, true}) {
      CompileFastPrograms() = fast;
      ResetGlobals();
      const std::string got = Log(c.code);
      CompileFastPrograms() = true;
      EXPECT_EQ(got, c.log) << c.code << (fast ? " (compiled)" : " (tree)");
    }
  }
}

// Random programs of reals and strings with ifs, loops, break, continue and
// exit print, give and fail alike whether they run as compiled programs or
// through the tree alone.
class ProgramMaker {
 public:
  explicit ProgramMaker(uint32_t seed) : rng_(seed) {}

  std::string Program() {
    std::string p = "a = 0; b = 1; c = 2.5; s = 'x'; global.g = 3; var l; l = 4; ";
    for (int i = Pick(1, 6); i > 0; --i) p += Statement(0, false);
    return p + show "(string(a) + ' ' + string(b) + ' ' + string(c) + ' ' + string(s) + ' ' + string(global.g));";
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <size_t N>
  const char* From(const char* const (&list)[N]) {
    return list[size_t(Pick(0, int(N) - 1))];
  }

  std::string Expr(int depth) {
    static const char* const kNumbers[] = {"0", "1", "2", "3", "0.5", "-1", "7", "0.25"};
    static const char* const kVars[] = {"a", "b", "c", "global.g", "l", "self.b", "b", "c"};
    static const char* const kOps[] = {"+", "-", "*", "/", "div", "mod", "<", "<=", "==", "!=", ">=", ">",
                                       "&&", "||", "^^", "|", "&", "^", "="};
    static const char* const kTexts[] = {"'x'", "'y'", "''"};
    switch (Pick(0, depth >= 3 ? 3 : 9)) {
      case 0: return From(kNumbers);
      case 1:
      case 2: return From(kVars);
      case 3:  // now and then a string, which no real expression can take
        return Pick(0, 12) == 0 ? From(kTexts) : Pick(0, 12) == 0 ? "s" : From(kNumbers);
      case 4: return std::string(Pick(0, 1) ? "-" : Pick(0, 1) ? "!" : "~") + Expr(depth + 1);
      case 5:
        if (Pick(0, 10) == 0) {  // deeply nested
          std::string e = "a";
          for (int i = 0; i < 40; ++i) e = "1 + (" + e + ")";
          return "(" + e + ")";
        }
        if (Pick(0, 5) == 0) return Chain(depth + 1);
        [[fallthrough]];
      default: {
        static const char* const kDivisors[] = {"2", "3", "0.5", "7", "c"};
        const std::string op = From(kOps);
        const bool divides = op == "/" || op == "div" || op == "mod";  // by 0 only now and then
        return "(" + Expr(depth + 1) + " " + op + " " + (divides && Pick(0, 5) ? From(kDivisors) : Expr(depth + 1)) +
               ")";
      }
    }
  }

  // Operators of one binding level, now and then hundreds of them.
  std::string Chain(int depth) {
    static const std::vector<std::vector<const char*>> kLevels = {{"+", "-"},
                                                                  {"*", "/", "div", "mod"},
                                                                  {"<", "<=", "==", "!=", ">=", ">", "="},
                                                                  {"&&", "||", "^^"},
                                                                  {"|", "&", "^"}};
    const std::vector<const char*>& ops = kLevels[size_t(Pick(0, int(kLevels.size()) - 1))];
    const bool long_chain = Pick(0, 3) == 0;
    std::string e = "(" + Expr(depth);
    for (int i = long_chain ? Pick(100, 2000) : Pick(1, 6); i > 0; --i) {
      const std::string op = ops[size_t(Pick(0, int(ops.size()) - 1))];
      const bool divides = op == "/" || op == "div" || op == "mod";
      e += " " + op + " " + (divides && Pick(0, 5) ? "2" : long_chain ? Expr(3) : Expr(depth + 1));
    }
    return e + ")";
  }

  std::string Block(int depth, bool loop) {
    std::string b = "{ ";
    for (int i = Pick(0, 3); i > 0; --i) b += Statement(depth, loop);
    return b + "} ";
  }

  std::string Statement(int depth, bool loop) {
    static const char* const kTargets[] = {"a", "b", "c", "global.g", "l", "self.c", "a", "b", "c", "s"};
    static const char* const kAssign[] = {"=", "=", "+=", "-=", "*=", "/="};
    const std::string k = std::to_string(depth);
    switch (Pick(0, depth >= 3 ? 3 : 13)) {
      case 0:
      case 1: return std::string(From(kTargets)) + " " + From(kAssign) + " " + Expr(0) + "; ";
      case 2: return show "(" + Expr(0) + "); ";
      case 3:
        if (loop && Pick(0, 2) == 0) return Pick(0, 1) ? "break; " : "continue; ";
        return Pick(0, 30) == 0 ? "exit; " : show "(" + Expr(1) + "); ";
      case 4:
      case 5: {
        std::string st = "if (" + Expr(0) + ") " + Block(depth + 1, loop);
        if (Pick(0, 1)) st += "else " + (Pick(0, 2) ? Block(depth + 1, loop) : Statement(depth + 1, loop));
        return st;
      }
      case 6:
        return "n" + k + " = 0; while (n" + k + " < 3 && " + Expr(1) + ") { n" + k + " += 1; " +
               Block(depth + 1, true) + "} ";
      case 7:
        return "for (i" + k + " = 0; i" + k + " < 3; i" + k + " += 1) " + Block(depth + 1, true);
      case 8: {
        static const char* const kCounts[] = {"0", "1", "2", "3", "2.5", "-1", "'x'", "b"};
        return std::string("repeat (") + From(kCounts) + ") " + Block(depth + 1, true);
      }
      case 9:
        return "n" + k + " = 0; do { n" + k + " += 1; " + Block(depth + 1, true) + "} until (n" + k + " >= 3 || " +
               Expr(1) + "); ";
      case 10:  // statements with bodies of their own, which take break and continue
        if (Pick(0, 1)) return "with (self) " + Block(depth + 1, true);
        return "switch (" + Expr(1) + ") { case 1: " + Statement(depth + 1, true) + "case 0: " +
               Statement(depth + 1, true) + "default: " + Statement(depth + 1, loop) + "} ";
      default: return Block(depth + 1, loop);
    }
  }

  std::mt19937 rng_;
};

TEST_F(Runs, RandomProgramsRunAlikeCompiledAndThroughTheTree) {
  struct Outcome {
    std::string log, error, result;
  };
  auto run = [&](const std::string& text, bool fast) {
    CompileFastPrograms() = fast;
    CCode code(text, false);
    const bool compiled = code.Compile();
    CompileFastPrograms() = true;
    Outcome o;
    if (!compiled) {  // an operator on constants of the wrong type
      o.error = ErrorText();
      return o;
    }
    self->vars.Clear();
    ResetGlobals();
    g_log.clear();
    ClearError();
    RValue slot;
    if (!zr::Run(AsInstance(self), AsInstance(self), &code, slot)) o.error = ErrorText();
    o.log = g_log;
    o.result = Show(slot);
    return o;
  };
  const char* seed = std::getenv("ZR_PROGRAM_SEED");  // to search further by hand
  ProgramMaker maker(seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : 20261213u);
  int failures = 0;
  for (int i = 0; i < 3000 && failures < 5; ++i) {
    const std::string text = maker.Program();
    const Outcome tree = run(text, false);
    const Outcome fast = run(text, true);
    const bool same = tree.log == fast.log && tree.error == fast.error && tree.result == fast.result;
    EXPECT_TRUE(same) << text << "\ntree: " << tree.log << " | " << tree.error << " | " << tree.result
                      << "\nfast: " << fast.log << " | " << fast.error << " | " << fast.result;
    failures += !same;
  }
}

// Assignments to the instance's own variables are combined in place; the
// cases the in-place path must leave to the general one still behave.
TEST_F(Runs, AssignmentsToOwnVariables) {
  ExpectLogs({
      {"n = 1; n += 2; n *= 4; n -= 1; n /= 2; " show "(n)", "5.5"},
      {"n = 1; n = 'text'; n += '!'; " show "(n)", "'text!'"},
      {"n = 'a'; n = 3; n += 1; " show "(n)", "4"},
      {"n = 5; n += 'a'", "error: Wrong type of arguments to +."},
      {"n = 5; n |= 2; n &= 6; n ^= 3; " show "(n)", "5"},
      {"n = 2; self.n += 1; " show "(n)", "3"},
      // A globalvar name is the global, even when self has one of that name.
      {"g = 10; globalvar g; g = 1; g += 1; " show "(global.g) " show "(self.g)", "2 10"},
  });
  RValue r;
  ASSERT_TRUE(Exec("n = 2; n += 5", &r));
  EXPECT_EQ(r.val, 7);  // the stored value is the statement's result
  ASSERT_TRUE(Exec("n = 'x'; n += 'y'", &r));
  EXPECT_EQ(r.str, "xy");
}

TEST_F(Runs, SteadyStateRunsWithoutAllocating) {
  Scripts({{"exec_add", "var t; t = argument0 + argument1; return t"}});
  world.Add(3)->vars.SetVar(FindVariableIndex("v"), 0, RValue::Real(1));
  auto code = Program(
      "var k, m; k = 0; s = 'short';"
      "for (i = 0; i < 200; i += 1) {"
      "  a[i mod 10] = i * 2; b = exec_add(i, 1) + abs(-i);"
      "  if (a[i mod 10] >= 0 && s == 'short') k += 1; s = 'sh' + 'ort';"
      "  with (3) v += 1; switch (i mod 3) { case 1: k -= 1; break; default: k += 2 }"
      "  m[i mod 5, i mod 7] = i; k += m[i mod 5, i mod 7] mod 3;"
      "  c = string_char_at(s, 2) + chr(65 + i mod 26); k += string_pos('or', s) + string_length(string_copy(s, 2, 3));"
      "  repeat (2) { k += 1 }"
      "} global.k = k");
  RValue r;
  t_allocations = 0;
  t_counting = true;
  ASSERT_TRUE(zr::Run(AsInstance(self), AsInstance(self), code.get(), r)) << ErrorText();
  t_counting = false;
  EXPECT_GT(t_allocations, 0);  // the first run grows arrays, frames and stores
  t_allocations = 0;
  t_counting = true;
  bool ok = zr::Run(AsInstance(self), AsInstance(self), code.get(), r);
  t_counting = false;
  EXPECT_TRUE(ok);
  EXPECT_EQ(t_allocations, 0);
}

}  // namespace
