// Shared by the tests of values, the compiler, the interpreter and errors: a
// fake room of instances, settings that restore themselves, and helpers that
// compile and run text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Code_Error.h"
#include "Code_Exec.h"
#include "Code_Function.h"
#include "Code_Main.h"
#include "Script_Class.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"
#include "runner/GameSettings.h"

namespace zr::test {

struct FakeInstance {
  int32_t id = 0;
  int32_t object = 0;
  bool destroyed = false;
  CVariableList vars;
};

inline CInstance* AsInstance(FakeInstance* f) { return reinterpret_cast<CInstance*>(f); }
inline FakeInstance* AsFake(CInstance* i) { return reinterpret_cast<FakeInstance*>(i); }

// The room: instances in room order; an object's instances are those of
// that object, in room order.
class FakeWorld : public CInstanceWorld {
 public:
  FakeInstance* Add(int32_t object) {
    auto inst = std::make_unique<FakeInstance>();
    inst->id = next_id_++;
    inst->object = object;
    room.push_back(std::move(inst));
    return room.back().get();
  }
  CVariableList* Variables(CInstance* i) override { return &AsFake(i)->vars; }
  int32_t Id(CInstance* i) override { return AsFake(i)->id; }
  bool IsDestroyed(CInstance* i) override { return AsFake(i)->destroyed; }
  int32_t RoomCount() override { return int32_t(room.size()); }
  CInstance* RoomAt(int32_t pos) override {
    return pos >= 0 && pos < int32_t(room.size()) ? AsInstance(room[size_t(pos)].get()) : nullptr;
  }
  int32_t ObjectCount(int32_t obj) override {
    int32_t n = 0;
    for (auto& i : room) n += i->object == obj;
    return n;
  }
  CInstance* ObjectAt(int32_t obj, int32_t pos) override {
    for (auto& i : room)
      if (i->object == obj && pos-- == 0) return AsInstance(i.get());
    return nullptr;
  }

  std::vector<std::unique_ptr<FakeInstance>> room;

 private:
  int32_t next_id_ = kFirstInstanceId;
};

// Installs a fresh world and restores the game settings and error state on
// the way out.
class CodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings_ = CurrentSettings();
    CurrentSettings().opt_displayerrors = false;  // no window listing on stderr
    CurrentSettings().opt_writeerrors = false;
    SetInstanceWorld(&world);
    self = world.Add(0);
    ClearError();
    ResetErrorReporting();
  }
  void TearDown() override {
    SetInstanceWorld(nullptr);
    CurrentSettings() = saved_settings_;
    ClearError();
    ResetErrorReporting();
  }

  // An empty script language: argument variables and the language's own
  // functions bound, no scripts, argument slots and globals as at start.
  void ResetLanguage() {
    RegisterArgumentVariables();
    BindCodeFunctions();
    ClearScripts();
    ResetArguments();
    ResetGlobals();
  }

  // Compiles text as a program; fails the test when it does not compile.
  std::unique_ptr<CCode> Program(std::string_view text) {
    auto code = std::make_unique<CCode>(text, false);
    EXPECT_TRUE(code->Compile()) << text << "\n" << ErrorText();
    return code;
  }
  // Runs a program with self as self and other; returns the run's success.
  bool Exec(std::string_view text, RValue* result = nullptr, FakeInstance* other = nullptr) {
    auto code = Program(text);
    RValue slot;
    bool ok = zr::Run(AsInstance(self), AsInstance(other ? other : self), code.get(), slot);
    if (result) *result = slot;
    return ok;
  }
  // The last line of the recorded error text: "at position c: message".
  static std::string ErrorMessage() {
    const std::string& t = ErrorText();
    size_t p = t.find(": ", t.rfind('\r') == std::string::npos ? 0 : t.rfind('\r'));
    return p == std::string::npos ? t : t.substr(p + 2);
  }
  // A user variable of self, or the string "<unset>".
  RValue Var(std::string_view name, int32_t element = 0, FakeInstance* inst = nullptr) {
    RValue v;
    if (!(inst ? inst : self)->vars.GetVar(FindVariableIndex(name), element, v)) SetString(v, "<unset>");
    return v;
  }
  double Real(std::string_view name, FakeInstance* inst = nullptr) { return Var(name, 0, inst).val; }

  FakeWorld world;
  FakeInstance* self = nullptr;

 private:
  GameSettings saved_settings_;
};

}  // namespace zr::test
