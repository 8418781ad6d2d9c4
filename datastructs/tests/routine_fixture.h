// Calls builtin routines by name, as the function table would, and collects
// the problems they report.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/RValue.h"

namespace zr::test {

// One map shared by every test in the process. std::less<> lets Call look names up by string_view
// without building a std::string.
inline std::map<std::string, TRoutine, std::less<>>& InstalledRoutines() {
  static std::map<std::string, TRoutine, std::less<>> m;
  return m;
}
// Installing under a name that is already present replaces the earlier routine.
inline void CollectRoutine(std::string_view name, TRoutine routine) { InstalledRoutines()[std::string(name)] = routine; }

// The show_window hook installed in SetUp appends to this list, one entry per reported problem, in
// the order they were reported.
inline std::vector<std::string>& ReportedMessages() {
  static std::vector<std::string> v;
  return v;
}

inline RValue Real(double v) { return RValue::Real(v); }
inline RValue Str(std::string s) { return RValue::String(std::move(s)); }

class RoutineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Error reporting is reset before the hook is installed, and messages left by an earlier test
    // are cleared after it.
    ResetErrorReporting();
    ErrorHooks().show_window = [](std::string_view text, bool) {
      ReportedMessages().emplace_back(text);
      return true;  // Ignore: the game goes on
    };
    ReportedMessages().clear();
  }
  void TearDown() override { ErrorHooks().show_window = nullptr; }

  // The routine is called with null self and other and the argument count taken from the list. An
  // unknown name records a test failure and returns a default RValue without running anything.
  static RValue Call(std::string_view name, std::initializer_list<RValue> args = {}) {
    auto it = InstalledRoutines().find(name);
    EXPECT_NE(it, InstalledRoutines().end()) << "no routine " << name;
    RValue slots[kMaxArguments];
    int n = 0;
    for (const RValue& a : args) slots[n++] = a;
    RValue result;
    if (it != InstalledRoutines().end()) it->second(nullptr, nullptr, n, result, slots);
    return result;
  }
  static double CallReal(std::string_view name, std::initializer_list<RValue> args = {}) {
    RValue r = Call(name, args);
    EXPECT_TRUE(r.IsReal()) << name;
    // The value is returned even when the type expectation failed, so the test goes on.
    return r.val;
  }
  static std::string CallText(std::string_view name, std::initializer_list<RValue> args = {}) {
    RValue r = Call(name, args);
    EXPECT_TRUE(r.IsString()) << name;
    return r.str;
  }
  // True when exactly one problem was reported since the last check and its
  // text ends with `message`; clears the list.
  static bool ReportedOnce(std::string_view message) {
    auto& m = ReportedMessages();
    // Example: with message "bad index", a single report "ERROR: bad index" passes, while two
    // matching reports fail.
    const bool ok = m.size() == 1 && m[0].size() >= message.size() &&
                    m[0].compare(m[0].size() - message.size(), message.size(), message) == 0;
    m.clear();
    return ok;
  }
  // Clears the list like ReportedOnce, so each check sees only problems reported since the
  // previous check.
  static bool NothingReported() {
    const bool ok = ReportedMessages().empty();
    ReportedMessages().clear();
    return ok;
  }
};

}  // namespace zr::test
