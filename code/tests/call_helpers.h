// Helpers for the tests of builtin functions: calling by name, building
// values, and catching what the functions report.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Code_Error.h"
#include "Code_Function.h"
#include "Variable_Class.h"
#include "runner/GameSettings.h"

namespace zr::testing {

inline RValue R(double v) { return RValue::Real(v); }
inline RValue S(std::string s) { return RValue::String(std::move(s)); }

// Calls the builtin `name` with the given arguments and returns its result.
inline RValue Call(const char* name, std::initializer_list<RValue> args = {}) {
  int32_t id = FindFunction(name);
  EXPECT_GE(id, 0) << name;
  std::vector<RValue> a(args);
  RValue result = S("unset");
  EXPECT_TRUE(CallFunction(id, nullptr, nullptr, a.data(), int(a.size()), result)) << name;
  return result;
}

inline double CallReal(const char* name, std::initializer_list<RValue> args = {}) {
  RValue r = Call(name, args);
  EXPECT_TRUE(r.IsReal()) << name;
  return r.val;
}

inline std::string CallText(const char* name, std::initializer_list<RValue> args = {}) {
  RValue r = Call(name, args);
  EXPECT_TRUE(r.IsString()) << name;
  return r.str;
}

// Reports go nowhere visible and are read back through the last-error text.
class ReportCatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentSettings();
    CurrentSettings().opt_displayerrors = false;
    CurrentSettings().opt_writeerrors = false;
    CurrentSettings().opt_aborterrors = false;
    ResetErrorReporting();
    ClearError();
  }
  void TearDown() override {
    CurrentSettings() = saved_;
    ResetErrorReporting();
    ClearError();
  }
  // The text of the last report since the previous call, or "" when none.
  std::string TakeReport() {
    std::string t = ErrorOccurred() ? LastErrorText() : std::string();
    ErrorOccurred() = false;
    LastErrorText().clear();
    return t;
  }
  // True when the last report ends with `message` (context lines before it).
  bool Reported(const std::string& message) {
    std::string t = TakeReport();
    return t.size() >= message.size() && t.compare(t.size() - message.size(), message.size(), message) == 0;
  }

 private:
  GameSettings saved_;
};

}  // namespace zr::testing
