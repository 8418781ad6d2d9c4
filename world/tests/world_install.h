// The running world for tests: builtin variables, the function table with the
// world's functions bound, and the world's hooks, installed once per program.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <memory>

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "runner/Game_Tables.h"
#include "runner/Run_Main.h"
#include "world/Action_Run.h"
#include "world/Object_Class.h"
#include "world/Room_Run.h"
#include "world/TimeLine_Class.h"
#include "world/Trigger_Class.h"
#include "world/World_Run.h"

namespace zr::testing {

inline void BindForTests(std::string_view name, TRoutine routine) { BindFunction(name, routine); }

// The error reports of the code under test, in order, a fatal one with
// "FATAL " in front: a test sets ErrorHooks().show_window to CaptureReport.
// A non-fatal report is ignored and the game goes on, as a player pressing
// Ignore would have it.
inline std::vector<std::string>& CapturedReports() {
  static std::vector<std::string> reports;
  return reports;
}
inline bool CaptureReport(std::string_view text, bool fatal) {
  CapturedReports().push_back((fatal ? "FATAL " : "") + std::string(text));
  return !fatal;
}
// Error reports are shown (to CaptureReport), neither written to a file nor
// ending the game by themselves; none is captured or recorded yet.
inline void CaptureErrorReports() {
  CurrentSettings().opt_displayerrors = true;
  CurrentSettings().opt_writeerrors = false;
  CurrentSettings().opt_aborterrors = false;
  ErrorHooks().show_window = &CaptureReport;
  CapturedReports().clear();
  ClearError();
  ResetErrorReporting();
}

inline void InstallWorldOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(&BindForTests);
  InstallWorldRun();
}

// An empty game for the next test: every per-game table emptied (no
// objects, rooms, time lines, triggers, scripts, globals ...), the loop reset, the random generator seeded with 5, instance
// ids counted on from `last_id`, and `library_code` run at game start.
inline void ResetWorld(int32_t last_id, const std::string& library_code) {
  ResetGameTables();
  RunOptions() = {};
  RunOptions().has_seed = true;
  RunOptions().seed = 5;
  LastInstanceId() = last_id;
  SetLibraryCode({library_code});
}

// Compiles and runs a program for self; a compile or run error fails the test.
inline RValue Eval(CInstance* self, const std::string& program) {
  CCode code(program, false);
  RValue r;
  EXPECT_TRUE(code.Compile()) << program << "\n" << ErrorText();
  EXPECT_TRUE(zr::Run(self, self, &code, r)) << program << "\n" << ErrorText();
  return r;
}
inline double Real(CInstance* self, const std::string& expr) { return Eval(self, "return " + expr + ";").val; }
inline void Exec(CInstance* self, const std::string& program) { Eval(self, program); }

// An event of a test object and its code.
struct EventCode {
  int32_t type, number;
  std::string code;
};
// Adds `object` under `name` with the given events, their code compiled (a
// failure fails the test), and returns its index.
inline int32_t AddObjectWithEvents(const std::string& name, std::unique_ptr<CObject> object,
                                   const std::vector<EventCode>& events) {
  const int32_t index = AddObject(name, std::move(object));
  for (const EventCode& e : events) {
    CAction* a = ObjectEventAdd(index, e.type, e.number, e.code);
    EXPECT_TRUE(a && CompileAction(*a)) << name << " " << e.code << "\n" << ErrorText();
  }
  RebuildEventTables();
  return index;
}

// A table of expressions and the reals they give for self; `when` names the
// moment in failure messages.
struct ExprReal {
  const char* expr;
  double want;
};
inline void ExpectReals(CInstance* self, std::initializer_list<ExprReal> cases, std::string_view when = {}) {
  for (const ExprReal& c : cases) EXPECT_EQ(Real(self, c.expr), c.want) << c.expr << " " << when;
}

}  // namespace zr::testing
