// External functions: defining and calling functions of a shared library
// built beside the tests (native/test_native.c), the external_ builtins and
// their messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Code_Constants.h"
#include "Function_External.h"
#include "call_helpers.h"
#include "code_test_support.h"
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

class External : public ReportCatcher {
 protected:
  void SetUp() override {
    ReportCatcher::SetUp();
    g_self = test::AsInstance(world_.Add(0));
    SetInstanceWorld(&world_);
    SetTemporaryInstanceHooks({[] { return g_self; }, [](CInstance*) {}});
    RegisterArgumentVariables();
    RegisterBuiltinFunctions();
    InstallExternalFunctions([](std::string_view name, TRoutine r) { BindFunction(name, r); });
    ResetExternalFunctions();
    SetLibrarySearchFolders({kFolder});
    SecureMode = false;
  }
  void TearDown() override {
    SecureMode = false;
    ResetExternalFunctions();
    SetTemporaryInstanceHooks({});
    SetInstanceWorld(nullptr);
    ReportCatcher::TearDown();
  }
  // The number of calls the library has seen (through a name of its own, so
  // freeing the other names keeps the library mapped).
  double Calls() {
    if (calls_id_ < 0) calls_id_ = DefineExternal(kLibrary, "nat_calls", false, false, {});
    RValue r;
    const char* why = nullptr;
    EXPECT_TRUE(CallExternal(calls_id_, nullptr, 0, r, &why));
    return r.val;
  }

 private:
  int32_t calls_id_ = -1;
  test::FakeWorld world_;
};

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
  for (const Case& c : cases) {
    const std::vector<bool> kinds = Kinds(c.kinds);
    bool k[16] = {};
    for (size_t i = 0; i < kinds.size(); ++i) k[i] = kinds[i];
    std::string why;
    const int32_t id = DefineExternal(kDllName, c.function, false, c.result_string, std::span(k, kinds.size()), &why);
    ASSERT_GE(id, 0) << c.function << ": " << why;
    RValue result = S("unset");
    const char* fail = nullptr;
    ASSERT_TRUE(CallExternal(id, c.args.data(), int(c.args.size()), result, &fail)) << c.function;
    EXPECT_EQ(result.kind, c.expected.kind) << c.function;
    EXPECT_EQ(result.val, c.expected.val) << c.function;
    EXPECT_EQ(result.str, c.expected.str) << c.function;
  }
}

TEST_F(External, StringArgumentsAreCopies) {
  bool s[1] = {true};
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
  const double join = CallReal("external_define2", {S(kDllName), S("nat_join"), R(1), R(1), R(1)});
  EXPECT_EQ(CallText("external_call2", {R(join), S("x"), S("y")}), "x+y");
  const double r8 = CallReal("external_define8", {S(kDllName), S("nat_r8"), R(0)});
  EXPECT_EQ(CallReal("external_call8", {R(r8), R(1), R(1), R(1), R(1), R(1), R(1), R(1), R(1)}), 255);
  const double zero = CallReal("external_define0", {S(kDllName), S("nat_zero"), R(0)});
  EXPECT_EQ(CallReal("external_call0", {R(zero)}), 42);
  EXPECT_EQ(TakeReport(), "");
  EXPECT_GT(CallReal("get_function_address", {S("external_call")}), 0);
  EXPECT_EQ(CallReal("get_function_address", {S("no_such_builtin")}), -1);
}

TEST_F(External, FailuresAreReportedAndCallNothing) {
  const double add = CallReal("external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(2), R(0), R(0)});
  ASSERT_GE(add, 0);
  const double calls = Calls();
  struct Case {
    const char* what;
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  const Case cases[] = {
      {"fewer than five", "external_define", {S(kDllName), S("nat_add"), R(0), R(0)},
       "Wrong number of arguments to external_define()"},
      {"a total other than n + 5", "external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(2), R(0)},
       "Wrong number of arguments to external_define()"},
      {"n above 16", "external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(17)},
       "DLL functions can have at most 16 arguments"},
      {"n below 0", "external_define", {S(kDllName), S("nat_add"), R(0), R(0), R(-1)},
       "DLL functions can have at most 16 arguments"},
      {"a string as the fifth of five", "external_define",
       {S(kDllName), S("nat_r5"), R(0), R(0), R(5), R(0), R(0), R(0), R(0), R(1)},
       "DLL functions with more than 4 arguments cannot have string arguments"},
      {"no such library", "external_define2", {S("missing.dll"), S("nat_add"), R(0), R(0), R(0)},
       "Error defining an external function.\rLoadLibrary on DLL missing.dll failed - error - no file named "
       "missing.dll, missing.so or libmissing.so was found"},
      {"no such function", "external_define2", {S(kDllName), S("nat_nothing"), R(0), R(0), R(0)},
       "GetProcAddress for nat_nothing on DLL zr_test_native.dll failed - error - "},
      {"fewer arguments than defined", "external_call", {R(add), R(1)},
       "Calling DLL function with wrong number of arguments."},
      {"more arguments than defined", "external_call3", {R(add), R(1), R(2), R(3)},
       "Calling DLL function with wrong number of arguments."},
      {"an unknown id", "external_call", {R(99)}, "Unable to find DLL function with id=99"},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = c.args;
    RValue result = S("unset");
    ASSERT_TRUE(CallFunction(FindFunction(c.name), nullptr, nullptr, args.data(), int(args.size()), result));
    const std::string report = TakeReport();
    EXPECT_NE(report.find(c.message), std::string::npos) << c.what << ": " << report;
    EXPECT_TRUE(result.IsReal()) << c.what;
    EXPECT_LE(result.val, 0) << c.what;  // 0, or -1 from a define
  }
  EXPECT_EQ(Calls(), calls);  // nothing reached the library
}

TEST_F(External, WindowsLibraryAsksForALinuxBuild) {
  const fs::path dir = fs::temp_directory_path() / ("zr_ext_" + std::to_string(::getpid()));
  fs::create_directories(dir);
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
  ResetExternalFunctions();
  fs::remove_all(dir);
}

TEST_F(External, FreedLibraryIsNeverCalledAgain) {
  // Two functions of one library (names differing in case) open it once.
  const bool rr[2] = {};
  const int32_t add = DefineExternal(kDllName, "nat_add", false, false, rr);
  ASSERT_GE(add, 0);
  const int32_t zero = DefineExternal("ZR_TEST_NATIVE.DLL", "nat_zero", false, false, {});
  ASSERT_GE(zero, 0);
  const double before = Calls();
  EXPECT_EQ(CallReal("external_call0", {R(zero)}), 42);
  CallReal("external_free", {S("Zr_Test_Native.dll")});
  for (int32_t id : {add, zero}) {
    RValue args[2] = {R(1), R(2)};
    RValue result = S("unset");
    ASSERT_TRUE(CallFunction(FindFunction("external_call"), nullptr, nullptr,
                             std::vector<RValue>{R(id), args[0], args[1]}.data(), id == add ? 3 : 1, result));
    EXPECT_TRUE(Reported("Calling DLL function - unable to load DLL"));
    EXPECT_TRUE(result.IsReal() && result.val == 0);
  }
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
  for (const char* name : {"external_define", "external_call", "external_free", "external_define0",
                           "external_call2", "get_function_address"}) {
    std::vector<RValue> args = {R(add), S("nat_add"), R(0), R(0), R(0), R(0), R(0)};
    RValue result = S("unset");
    ASSERT_TRUE(CallFunction(FindFunction(name), nullptr, nullptr, args.data(),
                             std::max<int>(FunctionArgCount(FindFunction(name)), 3), result));
    EXPECT_TRUE(Reported("In secure mode you cannot use DLLs")) << name;
    EXPECT_TRUE(result.IsReal() && result.val == 0) << name;
  }
  SecureMode = false;
  EXPECT_EQ(Calls(), calls);
}

}  // namespace
}  // namespace zr::testing
