// External functions: defining and calling functions of a shared library
// built beside the tests (native/test_native.c), the external_ builtins and
// their messages, and extension packages prepared and called.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Code_Constants.h"
#include "Extension_Package.h"
#include "Function_External.h"
#include "call_helpers.h"
#include "code_test_support.h"
#include "runner/GameFile.h"
#include "runner/TempFolder.h"

namespace zr::testing {
namespace {

namespace fs = std::filesystem;

// The library's own path, its folder, and the Windows-style name that finds it
// there as lib<stem>.so.
const std::string kLibrary = ZR_TEST_NATIVE_LIBRARY;
const std::string kFolder = fs::path(kLibrary).parent_path().string();
const std::string kDllName = "zr_test_native.dll";

// Where package functions run: one instance of a small world, also the
// temporary instance of initialization and finalization.
CInstance* g_self = nullptr;

// Each test gets a fresh world with one instance, the argument variables and builtins registered,
// the external builtins bound by name, no external definitions left from earlier tests, the
// library's folder as the search folder, and secure mode off. TearDown undoes the global settings
// so the next test starts from the same state.
class External : public ReportCatcher {
 protected:
  void SetUp() override {
    ReportCatcher::SetUp();
    // g_self must be set before the hooks are installed, because the acquire hook returns it on
    // every call.
    g_self = test::AsInstance(world_.Add(0));
    SetInstanceWorld(&world_);
    // The release hook does nothing, since the instance belongs to world_ and is not freed per
    // use.
    SetTemporaryInstanceHooks({[] { return g_self; }, [](CInstance*) {}});
    RegisterArgumentVariables();
    RegisterBuiltinFunctions();
    // Binding each external builtin under its name lets FindFunction and CallReal reach
    // external_define, external_call and the rest.
    InstallExternalFunctions([](std::string_view name, TRoutine r) { BindFunction(name, r); });
    // Ids from a definition made in an earlier test would otherwise still resolve here.
    ResetExternalFunctions();
    // This folder is where kDllName resolves to the built shared library.
    SetLibrarySearchFolders({kFolder});
    // Several tests turn secure mode on, and it is a global, so it is cleared both here and in
    // TearDown.
    SecureMode = false;
  }
  void TearDown() override {
    SecureMode = false;
    // Clearing the definitions and packages here keeps ids and package functions from one test out
    // of the next.
    ResetExternalFunctions();
    ResetExtensionPackages();
    SetTemporaryInstanceHooks({});
    SetInstanceWorld(nullptr);
    ReportCatcher::TearDown();
  }
  // The number of calls the library has seen (through a name of its own, so
  // freeing the other names keeps the library mapped).
  double Calls() {
    // Defined lazily, at most once per test, with no arguments and a real result. The tests
    // compare two readings for equality, so the count must not change between them unless
    // something else reached the library.
    if (calls_id_ < 0) calls_id_ = DefineExternal(kLibrary, "nat_calls", false, false, {});
    RValue r;
    const char* why = nullptr;
    // EXPECT rather than ASSERT because the method must still return a value; on failure the test
    // is marked failed and r.val is returned as is.
    EXPECT_TRUE(CallExternal(calls_id_, nullptr, 0, r, &why));
    return r.val;
  }

 private:
  int32_t calls_id_ = -1;
  test::FakeWorld world_;
};

// Maps each kind letter to true for a string and false for anything else, so "rsrs" gives {false,
// true, false, true} and "" gives an empty vector.
std::vector<bool> Kinds(const char* k) {
  std::vector<bool> out;
  for (; *k; ++k) out.push_back(*k == 's');
  return out;
}

TEST_F(External, EveryArgumentKindAndCount) {
  struct Case {
    const char* function;
    const char* kinds;  // one letter per argument: r real, s string
    bool result_string;
    std::vector<RValue> args;
    RValue expected;
  };
  // The expected sums weight argument i (from 0) by 2^i, as the nat_r3 row shows: 1*1 + 2*2 + 3*4
  // = 17. For sixteen arguments the last term is 16 * 32768.
  std::vector<RValue> r15, r16;
  double w15 = 0, w16 = 0;
  for (int i = 0; i < 16; ++i) {
    if (i < 15) r15.push_back(R(i + 1)), w15 += (i + 1) * std::ldexp(1.0, i);
    r16.push_back(R(i + 1)), w16 += (i + 1) * std::ldexp(1.0, i);
  }
  const Case cases[] = {
      {"nat_zero", "", false, {}, R(42)},
      {"nat_add", "rr", false, {R(1.5), R(2.25)}, R(3.75)},
      {"nat_r1", "r", false, {R(-7)}, R(-7)},
      {"nat_r3", "rrr", false, {R(1), R(2), R(3)}, R(1 + 4 + 12)},
      {"nat_r4", "rrrr", false, {R(1), R(1), R(1), R(1)}, R(15)},
      {"nat_r5", "rrrrr", false, {R(0), R(0), R(0), R(0), R(1)}, R(16)},
      {"nat_r8", "rrrrrrrr", false, {R(1), R(0), R(0), R(0), R(0), R(0), R(0), R(2)}, R(1 + 256)},
      {"nat_r15", "rrrrrrrrrrrrrrr", false, r15, R(w15)},
      {"nat_r16", "rrrrrrrrrrrrrrrr", false, r16, R(w16)},
      {"nat_len", "s", false, {S("hello")}, R(5)},
      {"nat_len", "s", false, {S("")}, R(0)},
      {"nat_len", "s", false, {R(12)}, R(0)},  // a real where a string is defined passes ""
      {"nat_join", "ss", true, {S("ab"), S("\xc3\xa9")}, S("ab+\xc3\xa9")},
      {"nat_mix", "rsrs", false, {R(1), S("xy"), R(3), S("abcd")}, R(1 + 20 + 300 + 4000)},
      {"nat_mix", "rsrs", false, {S("9"), S("xy"), R(0), S("")}, R(20)},  // a string where a real is: 0
      {"nat_number", "r", true, {R(2.5)}, S("<2.5>")},
      {"nat_null", "", true, {}, S("")},  // a null string reads as the empty string
  };
  // Each row is defined afresh through the Windows-style name, so resolving it to the .so in the
  // search folder is exercised on every definition.
  for (const Case& c : cases) {
    const std::vector<bool> kinds = Kinds(c.kinds);
    // Sixteen slots is the most a definition takes, and the span passed on covers only as many as
    // the row has letters.
    bool k[16] = {};
    for (size_t i = 0; i < kinds.size(); ++i) k[i] = kinds[i];
    std::string why;
    const int32_t id = DefineExternal(kDllName, c.function, false, c.result_string, std::span(k, kinds.size()), &why);
    ASSERT_GE(id, 0) << c.function << ": " << why;
    // The result starts as a string, so a call that leaves it untouched fails the kind check for
    // every real-result row.
    RValue result = S("unset");
    const char* fail = nullptr;
    ASSERT_TRUE(CallExternal(id, c.args.data(), int(c.args.size()), result, &fail)) << c.function;
    // Kind, number and text are all compared, so no field left over from "unset" can pass
    // unnoticed.
    EXPECT_EQ(result.kind, c.expected.kind) << c.function;
    EXPECT_EQ(result.val, c.expected.val) << c.function;
    EXPECT_EQ(result.str, c.expected.str) << c.function;
  }
}

TEST_F(External, StringArgumentsAreCopies) {
  bool s[1] = {true};
  // The caller's argument is passed to nat_upper, whose returned text is the upper-case form. The
  // check below shows that the change never reaches the caller's RValue.
  const int32_t id = DefineExternal(kDllName, "nat_upper", false, true, s);
  ASSERT_GE(id, 0);
  RValue arg = S("quiet"), result;
  const char* why = nullptr;
  ASSERT_TRUE(CallExternal(id, &arg, 1, result, &why));
  EXPECT_EQ(result.str, "QUIET");
  EXPECT_EQ(arg.str, "quiet");  // the caller's text is untouched
}

TEST_F(External, BuiltinsThroughTheLanguage) {
  // external_define with its kinds, the numbered forms, and calls.
  const double add = CallReal("external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(2), R(0), R(0)});
  ASSERT_GE(add, 0) << TakeReport();
  EXPECT_EQ(CallReal("external_call", {R(add), R(2), R(3)}), 5);
  EXPECT_EQ(CallReal("external_call2", {R(add), R(10), R(0.5)}), 10.5);
  // In the numbered forms fewer values follow the name: three for define2 (here all 1, matching
  // nat_join's text arguments and result) and one each for define8 and define0.
  const double join = CallReal("external_define2", {S(kDllName), S("nat_join"), R(1), R(1), R(1)});
  EXPECT_EQ(CallText("external_call2", {R(join), S("x"), S("y")}), "x+y");
  const double r8 = CallReal("external_define8", {S(kDllName), S("nat_r8"), R(0)});
  // Eight ones weighted 1, 2, 4, ..., 128 give 255.
  EXPECT_EQ(CallReal("external_call8", {R(r8), R(1), R(1), R(1), R(1), R(1), R(1), R(1), R(1)}), 255);
  const double zero = CallReal("external_define0", {S(kDllName), S("nat_zero"), R(0)});
  EXPECT_EQ(CallReal("external_call0", {R(zero)}), 42);
  EXPECT_EQ(TakeReport(), "");
  // A registered builtin yields a positive number and an unknown name yields -1.
  EXPECT_GT(CallReal("get_function_address", {S("external_call")}), 0);
  EXPECT_EQ(CallReal("get_function_address", {S("no_such_builtin")}), -1);
}

TEST_F(External, FailuresAreReportedAndCallNothing) {
  const double add = CallReal("external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(2), R(0), R(0)});
  ASSERT_GE(add, 0);
  // The count is taken before the failures, so the final comparison shows that no case reached the
  // library.
  const double calls = Calls();
  struct Case {
    const char* what;
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  const Case cases[] = {
      {"fewer than five",
       "external_define",
       {S(kDllName), S("nat_add"), R(0), R(0)},
       "Wrong number of arguments to external_define()"},
      {"a total other than n + 5",
       "external_define",
       {S(kDllName), S("nat_add"), R(0), R(0), R(2), R(0)},
       "Wrong number of arguments to external_define()"},
      {"n above 16",
       "external_define",
       {S(kDllName), S("nat_add"), R(0), R(0), R(17)},
       "DLL functions can have at most 16 arguments"},
      {"n below 0",
       "external_define",
       {S(kDllName), S("nat_add"), R(0), R(0), R(-1)},
       "DLL functions can have at most 16 arguments"},
      {"a string as the fifth of five",
       "external_define",
       {S(kDllName), S("nat_r5"), R(0), R(0), R(5), R(0), R(0), R(0), R(0), R(1)},
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"a kind other than 0 among six",
       "external_define",
       {S(kDllName), S("nat_r8"), R(0), R(0), R(6), R(0), R(0), R(2), R(0), R(0), R(0)},
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"no such library",
       "external_define2",
       {S("missing.dll"), S("nat_add"), R(0), R(0), R(0)},
       "Error defining an external function.\rLoadLibrary on DLL missing.dll failed - error - no file named "
       "missing.dll, missing.so or libmissing.so was found"},
      {"no such function",
       "external_define2",
       {S(kDllName), S("nat_nothing"), R(0), R(0), R(0)},
       "GetProcAddress for nat_nothing on DLL zr_test_native.dll failed - error - "},
      {"fewer arguments than defined",
       "external_call",
       {R(add), R(1)},
       "Calling DLL function with wrong number of arguments."},
      {"more arguments than defined",
       "external_call3",
       {R(add), R(1), R(2), R(3)},
       "Calling DLL function with wrong number of arguments."},
      {"an unknown id", "external_call", {R(99)}, "Unable to find DLL function with id=99"},
  };
  // A copy is made per case because CallFunction takes a mutable argument pointer.
  for (const Case& c : cases) {
    std::vector<RValue> args = c.args;
    RValue result = S("unset");
    // Every failure here is a report, not an error: CallFunction still returns true, so the
    // calling code carries on.
    ASSERT_TRUE(CallFunction(FindFunction(c.name), nullptr, nullptr, args.data(), int(args.size()), result));
    const std::string report = TakeReport();
    // A substring match is used because some messages, such as the GetProcAddress one, end with
    // system error text that varies.
    EXPECT_NE(report.find(c.message), std::string::npos) << c.what << ": " << report;
    EXPECT_TRUE(result.IsReal()) << c.what;
    // A failed call returns 0 and a failed define returns -1, and both are real.
    EXPECT_LE(result.val, 0) << c.what;  // 0, or -1 from a define
  }
  EXPECT_EQ(Calls(), calls);  // nothing reached the library
}

TEST_F(External, WindowsLibraryAsksForALinuxBuild) {
  // The process id in the folder name keeps concurrent test runs from sharing the folder.
  const fs::path dir = fs::temp_directory_path() / ("zr_ext_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Writes a small file that starts with the bytes marking a Windows library, padded with zeros,
  // under the .dll name.
  std::ofstream(dir / "tool.dll", std::ios::binary) << "MZ\x90" << std::string(200, '\0');
  std::string why;
  EXPECT_EQ(DefineExternal((dir / "tool.dll").string(), "f", false, false, {}, &why), -1);
  EXPECT_NE(why.find("tool.dll is a Windows library; a Linux build of it is needed (tool.dll, tool.so or "
                     "libtool.so)"),
            std::string::npos)
      << why;
  // A Linux build beside it is taken instead.
  fs::copy_file(kLibrary, dir / "libtool.so");
  EXPECT_GE(DefineExternal((dir / "tool.dll").string(), "nat_zero", false, false, {}, &why), 0) << why;
  // The definition is released before the folder holding its library is removed.
  ResetExternalFunctions();
  fs::remove_all(dir);
}

TEST_F(External, FreedLibraryIsNeverCalledAgain) {
  // Two functions of one library (names differing in case) open it once.
  const bool rr[2] = {};
  const int32_t add = DefineExternal(kDllName, "nat_add", false, false, rr);
  ASSERT_GE(add, 0);
  // The upper-case spelling finds the same library as kDllName.
  const int32_t zero = DefineExternal("ZR_TEST_NATIVE.DLL", "nat_zero", false, false, {});
  ASSERT_GE(zero, 0);
  const double before = Calls();
  EXPECT_EQ(CallReal("external_call0", {R(zero)}), 42);
  // A third spelling of the name still frees the library that both definitions share.
  CallReal("external_free", {S("Zr_Test_Native.dll")});
  for (int32_t id : {add, zero}) {
    RValue args[2] = {R(1), R(2)};
    RValue result = S("unset");
    // add gets its two defined arguments and zero gets none, so the only reason for refusal is the
    // freed library, not a wrong count.
    ASSERT_TRUE(CallFunction(FindFunction("external_call"), nullptr, nullptr,
                             std::vector<RValue>{R(id), args[0], args[1]}.data(), id == add ? 3 : 1, result));
    EXPECT_TRUE(Reported("Calling DLL function - unable to load DLL"));
    EXPECT_TRUE(result.IsReal() && result.val == 0);
  }
  // Only the nat_zero call made before the free reached the library.
  EXPECT_EQ(Calls(), before + 1);
  // Defined again, the library is opened anew.
  const int32_t again = DefineExternal(kDllName, "nat_zero", false, false, {});
  RValue result;
  const char* why = nullptr;
  EXPECT_TRUE(CallExternal(again, nullptr, 0, result, &why));
  EXPECT_EQ(result.val, 42);
}

TEST_F(External, SecureModeRefusesEveryExternalFunction) {
  const double add = CallReal("external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(2), R(0), R(0)});
  const double calls = Calls();
  SecureMode = true;
  for (const char* name : {"external_define", "external_call", "external_free", "external_define0", "external_call2",
                           "get_function_address"}) {
    // One argument vector serves every builtin. The count passed is the builtin's own, but never
    // fewer than three, so every builtin receives at least an id, a name and one value.
    std::vector<RValue> args = {R(add), S("nat_add"), R(0), R(0), R(0), R(0), R(0)};
    RValue result = S("unset");
    ASSERT_TRUE(CallFunction(FindFunction(name), nullptr, nullptr, args.data(),
                             std::max<int>(FunctionArgCount(FindFunction(name)), 3), result));
    EXPECT_TRUE(Reported("In secure mode you cannot use DLLs")) << name;
    EXPECT_TRUE(result.IsReal() && result.val == 0) << name;
  }
  SecureMode = false;
  // Not one of the refused builtins reached the library.
  EXPECT_EQ(Calls(), calls);
}

// ---- Extension packages ---------------------------------------------------------------------------

CExtensionFunction Fn(std::string name, int32_t id, int32_t argcount, std::vector<int32_t> kinds = {},
                      int32_t result = 2) {
  // Name and external name start equal; callers replace s_extname when the library symbol differs.
  // Kind 12 is set as it stands.
  CExtensionFunction f;
  f.s_name = name;
  f.s_extname = name;
  f.s_kind = 12;
  f.s_id = id;
  f.s_argcount = argcount;
  // Every argument type starts at 2 and only the listed positions are overridden. As used here, 1
  // goes with text (nat_join) and 2 with reals (nat_add), and the same holds for the result.
  f.s_argtype.fill(2);
  for (size_t i = 0; i < kinds.size(); ++i) f.s_argtype[i] = kinds[i];
  f.s_returntype = result;
  return f;
}

GameData PackageGame(std::string script_text) {
  GameData g;
  // The game folder is the library's folder, so the package's kDllName resolves there.
  g.folder = kFolder;
  CExtensionPackage& p = g.extensions.emplace_back();
  p.s_name = "Tools";
  p.s_folder = "tools";
  CExtensionFile& lib = p.s_includes.emplace_back();
  lib.s_filename = kDllName;
  lib.s_kind = 1;
  // tools_missing points at nat_missing, a symbol the library lacks, which the tests expect to be
  // reported at call time.
  lib.s_functions = {Fn("tools_add", 3, 2), Fn("tools_join", 4, 2, {1, 1}, 1), Fn("tools_missing", 5, 0)};
  lib.s_functions[0].s_extname = "nat_add";
  lib.s_functions[1].s_extname = "nat_join";
  lib.s_functions[2].s_extname = "nat_missing";
  CExtensionFile& scripts = p.s_includes.emplace_back();
  scripts.s_filename = "tools.gml";
  scripts.s_kind = 2;
  scripts.s_init = "tools_init";
  // Script function ids start at 0; tools_twice is expected at kExtensionIdBase + 0. tools_init is
  // named as the initialization function above.
  scripts.s_functions = {Fn("tools_twice", 0, 1), Fn("tools_init", 1, 0), Fn("tools_fail", 2, 0)};
  // Constant values are expression text, so "40 + 2" is expected to read back as 42.
  scripts.s_constants = {{"TOOLS_LIMIT", "40 + 2"}, {"TOOLS_NAME", "\"tools\""}};
  scripts.s_data.assign(script_text.begin(), script_text.end());
  // Must run after s_data is filled, since the function bodies are cut from that text at its
  // #define lines.
  SplitScriptFile(scripts);
  return g;
}

// tools_twice encodes its argument count in the thousands, so 21 gives 42 + 1000 = 1042 and (1, 0,
// 0) gives 2 + 3000 = 3002. tools_fail called with no arguments divides by zero.
const char* kScripts =
    "#define tools_twice\n"
    "return argument0 * 2 + argument_count * 1000;\n"
    "#define tools_init\n"
    "global.tools_ready = TOOLS_NAME;\n"
    "#define tools_fail\n"
    "return 1 / argument_count;\n";

// Runs the named package function with g_self as both self and other. ok, when given, receives
// CallFunction's return, which is false only when the calling code is failed.
RValue CallNamed(const char* name, std::vector<RValue> args, bool* ok = nullptr) {
  RValue result = S("unset");
  const int32_t id = FindFunction(name);
  EXPECT_GE(id, kExtensionIdBase) << name;
  const bool done = CallFunction(id, g_self, g_self, args.data(), int(args.size()), result);
  if (ok) *ok = done;
  return result;
}

TEST_F(External, PackageFunctionsConstantsAndCalls) {
  GameData g = PackageGame(kScripts);
  // Preparation must come before initialization, which runs tools_init through the
  // temporary-instance hook.
  ASSERT_TRUE(PrepareExtensionPackages(g)) << TakeReport();
  EXPECT_EQ(FunctionArgCount(FindFunction("tools_join")), 2);
  EXPECT_EQ(FindFunction("tools_twice"), kExtensionIdBase + 0);
  EXPECT_TRUE(InitializeExtensionPackages()) << TakeReport();
  // Library functions and constants.
  EXPECT_EQ(CallNamed("tools_add", {R(2), R(5)}).val, 7);
  EXPECT_EQ(CallNamed("tools_join", {S("a"), S("b")}).str, "a+b");
  ASSERT_NE(FindConstant("TOOLS_LIMIT"), nullptr);
  EXPECT_EQ(FindConstant("TOOLS_LIMIT")->val, 42);
  // Script functions run as scripts do, without the count check.
  bool ok = true;
  EXPECT_EQ(CallNamed("tools_twice", {R(21)}, &ok).val, 1042);
  EXPECT_TRUE(ok) << ErrorText();
  // Three arguments to a one-argument script function are accepted, because script functions skip
  // the count check.
  EXPECT_EQ(CallNamed("tools_twice", {R(1), R(0), R(0)}).val, 3002);
  CallNamed("tools_fail", {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ErrorText().rfind("In extension function tools_fail:\r", 0), 0u) << ErrorText();
  // The error is cleared so that later checks of ok and ErrorText start fresh.
  ClearError();
  // A library function that was not found tells why at each call; one called
  // with fewer arguments than defined is not called.
  CallNamed("tools_missing", {}, &ok);
  // A missing symbol is only reported, so the call itself still succeeds.
  EXPECT_TRUE(ok);
  EXPECT_NE(TakeReport().find("GetProcAddress for nat_missing on DLL"), std::string::npos);
  const double calls = Calls();
  CallNamed("tools_add", {R(1)}, &ok);
  EXPECT_TRUE(Reported("Calling DLL function with wrong number of arguments."));
  EXPECT_EQ(Calls(), calls);
  // In secure mode a call fails the calling code.
  SecureMode = true;
  // Unlike the reports above, secure mode fails the calling code, so ok is false and the text is
  // found in ErrorText rather than in a report.
  CallNamed("tools_add", {R(1), R(2)}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ErrorText(), "In secure mode you cannot use extension packages.");
  ClearError();
}

TEST_F(External, PackageFailures) {
  {
    // Each block resets reporting first so that messages from an earlier block cannot satisfy its
    // checks.
    ResetErrorReporting();
    GameData g = PackageGame(std::string(kScripts) + "#define tools_broken\nx = = 1;\n");
    g.extensions[0].s_includes[1].s_functions.push_back(Fn("tools_broken", 6, 0));
    // The file is split again so that the added tools_broken section becomes a function to
    // compile.
    SplitScriptFile(g.extensions[0].s_includes[1]);
    EXPECT_FALSE(PrepareExtensionPackages(g));
    EXPECT_EQ(TakeReport().rfind("COMPILATION ERROR in extension package Tools\r", 0), 0u);
  }
  {
    ResetErrorReporting();
    GameData g = PackageGame(kScripts);
    // Preparation fails when a function's id exceeds any table size.
    g.extensions[0].s_includes[1].s_functions[0].s_id = 2000000000;  // no table that large
    EXPECT_FALSE(PrepareExtensionPackages(g));
  }
  {
    ResetErrorReporting();
    GameData g = PackageGame(kScripts);
    g.extensions[0].s_includes[1].s_init = "tools_nowhere";
    ASSERT_TRUE(PrepareExtensionPackages(g));
    EXPECT_FALSE(InitializeExtensionPackages());
    EXPECT_TRUE(Reported("Could not locate initialization function tools_nowhere"));
  }
  {
    ResetErrorReporting();
    GameData g = PackageGame(kScripts);
    g.extensions[0].s_includes[1].s_final = "tools_nowhere";
    ASSERT_TRUE(PrepareExtensionPackages(g));
    // A finalization function that cannot be found fails FinalizeExtensionPackages, just as a
    // missing initialization function fails initialization.
    EXPECT_FALSE(FinalizeExtensionPackages());
    EXPECT_TRUE(Reported("Could not locate finalization function tools_nowhere"));
  }
  {
    ResetErrorReporting();
    GameData g = PackageGame(kScripts);
    // The initialization function runs with no arguments, so tools_fail divides by zero and
    // initialization fails with the function named in the report.
    g.extensions[0].s_includes[1].s_init = "tools_fail";
    ASSERT_TRUE(PrepareExtensionPackages(g));
    EXPECT_FALSE(InitializeExtensionPackages());
    EXPECT_NE(TakeReport().find("In extension function tools_fail:"), std::string::npos);
  }
  {
    ResetErrorReporting();
    GameData g = PackageGame(kScripts);
    ASSERT_TRUE(PrepareExtensionPackages(g));
    SecureMode = true;
    EXPECT_FALSE(InitializeExtensionPackages());
    EXPECT_TRUE(Reported("In secure mode you cannot use extension packages."));
    SecureMode = false;
  }
  {
    // Prepared in secure mode, the package's library is never opened.
    ResetErrorReporting();
    GameData g = PackageGame(kScripts);
    SecureMode = true;
    ASSERT_TRUE(PrepareExtensionPackages(g));
    SecureMode = false;
    CallNamed("tools_add", {R(1), R(2)});
    // The library function was left with id -1, so the call reports that id instead of reaching
    // the library.
    EXPECT_TRUE(Reported("Unable to find DLL function with id=-1"));
  }
}

}  // namespace
}  // namespace zr::testing
