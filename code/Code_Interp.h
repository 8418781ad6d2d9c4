// Internal to the interpreter: the context of one run and the evaluation
// functions shared by its statement and expression halves.
#pragma once

#include <cstdint>

#include "Code_Main.h"
#include "RValue.h"

namespace zr {

class CInstance;
class CVariableList;

struct RunContext {
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  CVariableList* locals = nullptr;  // made on the first write to a local
  const CCode* code = nullptr;
};

// Records `message` at `node` and returns false.
bool RunError(RunContext& c, const RToken& node, std::string_view message);
// The same, returning the error result code.
inline int32_t RunFail(RunContext& c, const RToken& node, std::string_view message) {
  RunError(c, node, message);
  return -1;
}

// Expressions: true on success, false after recording an error.
bool Eval(RunContext& c, const RToken& n, RValue& out);
// A call node; the result goes to `out`.
bool EvalCall(RunContext& c, const RToken& n, RValue& out);
// An assignment statement; the stored value is left in `slot`.
int32_t ExecAssign(RunContext& c, const RToken& n, RValue& slot);
// Statements: a result code.
int32_t Exec(RunContext& c, const RToken& n, RValue& slot);

// The run's local store, made when first needed.
CVariableList& Locals(RunContext& c);

// Below this much machine stack an expression or statement fails rather than
// recursing further. The nesting limits keep well clear of it.
inline constexpr size_t kStackHardReserve = size_t(64) << 10;

}  // namespace zr
