// Internal to the interpreter: the context of one run and the evaluation
// functions shared by its statement and expression halves.
#pragma once

#include <cmath>
#include <cstdint>

#include "Code_Main.h"
#include "RValue.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"

namespace zr {

class CInstance;
class CVariableList;

struct RunContext {
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  // The tree's local store, made on the first write to a local; a program
  // keeps its locals in slots and uses this only for a local named through
  // an owner number computed at run time that has no slot.
  CVariableList* locals = nullptr;
  const CCode* code = nullptr;
};

// Records `message` at `node` and returns false.
bool RunError(RunContext& c, const RToken& node, std::string_view message);
// The same, returning the error result code.
inline int32_t RunFail(RunContext& c, const RToken& node, std::string_view message) {
  RunError(c, node, message);
  return -1;
}

// A stop signal (Ctrl-C, SIGTERM) came while code runs: the run fails with
// kStoppedText, the game ends after this step as when its window is closed,
// and no report is shown. Checked where loops go round and where runs start.
inline constexpr char kStoppedText[] = "The game was stopped (interrupt or terminate signal).";
int32_t StopForSignal(RunContext& c, const RToken& node);

// Variable `ind` of an owner number (kOwner*, an object or an instance id)
// read or written as the tree does (locals in the run's store); false when
// it cannot be read or written.
bool ReadOwned(RunContext& c, int32_t ind, int32_t owner, int32_t element, RValue& out);
bool WriteOwned(RunContext& c, int32_t ind, int32_t owner, int32_t element, const RValue& v);
// Records "Unknown variable NAME" (with "or array index out of bounds" for
// an element other than 0) at `at`; false.
bool UnknownVariable(RunContext& c, const RToken& at, int32_t ind, int32_t element);

// Expressions: true on success, false after recording an error.
bool Eval(RunContext& c, const RToken& n, RValue& out);
// A call node; the result goes to `out`.
bool EvalCall(RunContext& c, const RToken& n, RValue& out);
// An assignment statement; the stored value is left in `slot`.
int32_t ExecAssign(RunContext& c, const RToken& n, RValue& slot);
// Statements: a result code.
int32_t Exec(RunContext& c, const RToken& n, RValue& slot);

// Whether a case label matches a switch value: same kind, equal real or text.
bool CaseMatches(const RValue& a, const RValue& b);

// What the target `who` of a with statement names: nothing, one instance,
// or the `count` candidates of all instances or of an object (looked up by
// position when their turn comes, WithCandidate). Local and global record
// their error at `at`.
struct RWithTarget {
  enum Kind { kNone, kOne, kMany, kError } kind;
  CInstance* one = nullptr;
  int32_t count = 0;
};
RWithTarget WithTarget(RunContext& c, const RToken& at, int32_t who);
// Candidate `pos` of a with over many, or nullptr when that position holds
// no instance or one marked as destroyed.
CInstance* WithCandidate(int32_t who, int32_t pos);

// The run's local store, made when first needed.
CVariableList& Locals(RunContext& c);

// The variable store of an instance, or nullptr without a world.
inline CVariableList* StoreOf(CInstance* inst) {
  CInstanceWorld* w = InstanceWorld();
  if (!w) return nullptr;
  if (w->variables_offset >= 0)
    return reinterpret_cast<CVariableList*>(reinterpret_cast<char*>(inst) + w->variables_offset);
  return w->Variables(inst);
}

// std::trunc in one instruction where the processor has it (SSE4.1, every
// x86-64 of the last fifteen years): the baseline build otherwise truncates
// through integer conversions, which lengthens every chain of `mod`. The
// result is the same to the bit.
extern const bool g_has_round_instruction;
__attribute__((always_inline)) inline double TruncReal(double d) {
#if defined(__x86_64__) && !defined(__SSE4_1__)
  if (g_has_round_instruction) {
    double t;
    asm("roundsd $3, %1, %0" : "=x"(t) : "x"(d));  // mode 3: toward zero
    return t;
  }
#endif
  return std::trunc(d);
}

// The binary operators on two reals that the interpreter does inline:
// those of ApplyRealOperator, the logical ones, and division by a non-zero
// real. The results are those of ApplyBinary. False, touching nothing, for
// the rest.
__attribute__((always_inline)) inline bool RealBinary(int32_t op, double& l, double r) {
  constexpr double eps = kCompareEpsilon;
  switch (op) {
    case kOpPlus: l += r; return true;
    case kOpMinus: l -= r; return true;
    case kOpTimes: l *= r; return true;
    case kOpLess: l = l - r < -eps; return true;
    case kOpLessEqual: l = l - r <= eps; return true;
    case kOpEqual: l = l - r > -eps && l - r < eps; return true;
    case kOpNotEqual: l = l - r < -eps || l - r > eps; return true;
    case kOpGreaterEqual: l = l - r >= -eps; return true;
    case kOpGreater: l = l - r > eps; return true;
    case kOpAnd: l = (l >= 0.5 && r >= 0.5) ? 1.0 : 0.0; return true;
    case kOpOr: l = (l >= 0.5 || r >= 0.5) ? 1.0 : 0.0; return true;
    case kOpXor: l = ((l >= 0.5) != (r >= 0.5)) ? 1.0 : 0.0; return true;
    case kOpDivide:
      if (r == 0.0) return false;
      l /= r;
      return true;
  }
  return ApplyRealOperator(op, l, r);  // the rest: `=` as a comparison
}

// The operator of a compound assignment, 0 for none.
inline int32_t CompoundOperator(int32_t assign) {
  // By assignment operator - 101: =, +=, -=, *=, /= and, from 114, |=, &=, ^=.
  static constexpr int32_t kOperators[16] = {0, kOpPlus, kOpMinus, kOpTimes, kOpDivide, 0, 0, 0,
                                             0, 0,       0,        0,        0,         kOpBitOr, kOpBitAnd, kOpBitXor};
  const uint32_t i = uint32_t(assign - 101);
  return i < 16 ? kOperators[i] : 0;
}

// Below this much machine stack an expression or statement fails rather than
// recursing further. The nesting limits keep well clear of it.
inline constexpr size_t kStackHardReserve = size_t(64) << 10;

}  // namespace zr
