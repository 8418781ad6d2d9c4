// The interpreter: runs compiled code for an instance by walking its tree.
// Statements return a result code; errors are recorded (Code_Error.h) and
// end the run at once.
#pragma once

#include <cstdint>

#include "RValue.h"

namespace zr {

class CCode;
class CInstance;

// Result codes of statements.
enum : int32_t { kResultNormal = 0, kResultError = -1, kResultExit = -2, kResultBreak = -3, kResultContinue = -4 };

// Limit on nested runs (script calls, execute_string, events performed from
// code); past it a run fails with an error that names the limit.
inline constexpr int32_t kMaxRunDepth = 20000;

// Runs `code` with the given self and other; `result` is the run's result
// slot. Clears the error state first; false when the run recorded an error.
bool Run(CInstance* self, CInstance* other, const CCode* code, RValue& result);
// Run; a failure is reported (not fatal, with the action context) and the
// error state cleared. For event code, action code and action arguments.
// Reports the recorded error (not fatal, with the action context) and clears it.
void ReportRunFailure();
inline bool RunAndReport(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
  if (Run(self, other, code, result)) return true;
  ReportRunFailure();
  return false;
}
// Run; a failure turns the result into the string "ERROR" and is left
// recorded for the caller. For script calls and constant values.
bool RunForValue(CInstance* self, CInstance* other, const CCode* code, RValue& result);

// Current nesting of runs (0 outside any).
int32_t RunDepth();

// Binds the builtin routines of this part in the builtin table:
// execute_string and execute_file, and the variable functions by name.
void BindCodeFunctions();

}  // namespace zr
