// The interpreter's expressions: values, variables, operators and calls.
#include <array>
#include <deque>

#include "Code_Error.h"
#include "Code_Function.h"
#include "Code_Interp.h"
#include "Code_Stack.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"
#include "runner/GameSettings.h"

namespace zr {

bool RunError(RunContext& c, const RToken& node, std::string_view message) {
  c.code->RecordError(node.position, message);
  return false;
}

namespace {

// --- Variables -------------------------------------------------------------

struct VarRef {
  int32_t owner = kOwnerSelf;
  int32_t element = 0;
};

bool IndexValue(RunContext& c, const RToken& n, int32_t& out) {
  RValue v;
  if (!Eval(c, n, v)) return false;
  if (v.kind != 0) return RunError(c, n, "Wrong type of array index");
  int64_t i = RoundToInt64(v.val);
  if (i < 0) return RunError(c, n, "Negative array index");
  if (i >= kArraySize) return RunError(c, n, "Array index >= 32000");
  out = int32_t(i);
  return true;
}

// Evaluates the owner and the indices of a variable node.
bool Locate(RunContext& c, const RToken& n, VarRef& ref) {
  if (n.kind == kNodeSimpleVariable) {
    ref.owner = n.ind2;
    ref.element = 0;
    return true;
  }
  RValue owner;
  if (!Eval(c, n.items[0], owner)) return false;
  if (owner.kind != 0) return RunError(c, n.items[0], "Wrong type of variable index");
  ref.owner = RoundToInt32(owner.val);
  ref.element = 0;
  if (n.itemnumb >= 2 && !IndexValue(c, n.items[1], ref.element)) return false;
  if (n.itemnumb >= 3) {
    int32_t second;
    if (!IndexValue(c, n.items[2], second)) return false;
    ref.element = ref.element * kArraySize + second;
  }
  return true;
}

bool ReadRef(RunContext& c, int32_t ind, const VarRef& r, RValue& out) {
  switch (r.owner) {
    case kOwnerLocal: return c.locals && c.locals->GetVar(ind, r.element, out);
    case kOwnerImplicit:
      if (IsGlobal(ind)) return GlobalGet(ind, r.element, out);
      return InstanceGet(c.self, ind, r.element, out);
    case kOwnerGlobal: return GlobalGet(ind, r.element, out);
    case kOwnerNoone: return false;
    case kOwnerOther: return InstanceGet(c.other, ind, r.element, out);
    case kOwnerSelf: return InstanceGet(c.self, ind, r.element, out);
    default: return GetByOwner(r.owner, ind, r.element, out);
  }
}

bool WriteRef(RunContext& c, int32_t ind, const VarRef& r, const RValue& v) {
  switch (r.owner) {
    case kOwnerLocal: Locals(c).SetVar(ind, r.element, v); return true;
    case kOwnerImplicit:
      if (IsGlobal(ind)) {
        GlobalSet(ind, r.element, v);
        return true;
      }
      return InstanceSet(c.self, ind, r.element, v);
    case kOwnerGlobal: GlobalSet(ind, r.element, v); return true;
    case kOwnerNoone: return false;
    case kOwnerOther: return InstanceSet(c.other, ind, r.element, v);
    case kOwnerSelf: return InstanceSet(c.self, ind, r.element, v);
    default: return SetByOwner(r.owner, ind, r.element, v);
  }
}

bool UnknownVariable(RunContext& c, const RToken& at, int32_t ind, int32_t element) {
  std::string m = "Unknown variable ";
  m += VariableName(ind);
  if (element != 0) m += " or array index out of bounds";
  return RunError(c, at, m);
}

int32_t RunFailUnknown(RunContext& c, const RToken& at, int32_t ind, int32_t element) {
  UnknownVariable(c, at, ind, element);
  return -1;
}

bool ReadVariable(RunContext& c, const RToken& n, RValue& out) {
  VarRef ref;
  if (n.kind == kNodeSimpleVariable) ref.owner = n.ind2;  // nothing to evaluate
  else if (!Locate(c, n, ref)) return false;
  if (ReadRef(c, n.ind, ref, out)) return true;
  if (CurrentSettings().opt_uninitzero) {
    SetReal(out, 0.0);
    return true;
  }
  return UnknownVariable(c, n, n.ind, ref.element);
}

// --- Argument frames -------------------------------------------------------

// The arguments of calls in progress live in frames of 16 values that never
// move while in use (a deque keeps its elements in place as it grows) and
// are reused, so a call allocates nothing once the deepest nesting was met.
// Free frames hold the real 0 in every slot.
using Frame = std::array<RValue, kMaxArguments>;
std::deque<Frame> g_frames;
size_t g_frames_used = 0;

class ArgFrame {
 public:
  ArgFrame() {
    if (g_frames_used == g_frames.size()) g_frames.emplace_back();
    slots_ = g_frames[g_frames_used++].data();
  }
  ~ArgFrame() {
    for (int i = 0; i < kMaxArguments; ++i) SetReal(slots_[i], 0.0);
    --g_frames_used;
  }
  ArgFrame(const ArgFrame&) = delete;
  ArgFrame& operator=(const ArgFrame&) = delete;
  RValue* slots() { return slots_; }

 private:
  RValue* slots_;
};

}  // namespace

// --- Expressions -----------------------------------------------------------

bool EvalCall(RunContext& c, const RToken& n, RValue& out) {
  ArgFrame frame;
  RValue* args = frame.slots();
  for (int32_t i = 0; i < n.itemnumb; ++i)
    if (!Eval(c, n.items[size_t(i)], args[i])) return false;
  SetReal(out, 0.0);
  if (CallFunction(n.ind, c.self, c.other, args, n.itemnumb, out)) return true;
  if (!ErrorRecorded()) RunError(c, n, "Unknown function or script: " + FunctionName(n.ind));
  return false;
}

bool Eval(RunContext& c, const RToken& n, RValue& out) {
  switch (n.kind) {
    case kNodeConstant:
      CopyValue(out, n.value);
      return true;
    case kNodeSimpleVariable:
      return ReadVariable(c, n, out);
  }
  // Only the nodes below recurse.
  if (StackLow(kStackHardReserve)) return RunError(c, n, "Nesting limit reached: the machine stack is exhausted.");
  switch (n.kind) {
    case kNodeVariable:
      return ReadVariable(c, n, out);
    case kNodeCall:
      return EvalCall(c, n, out);
    case kNodeUnary:
      if (!Eval(c, n.items[0], out)) return false;
      if (const char* e = ApplyUnary(n.ind, out)) return RunError(c, n.items[0], e);
      return true;
    case kNodeBinary: {
      // Both operands are always evaluated: && and || do not short-circuit.
      if (!Eval(c, n.items[0], out)) return false;
      RValue right;
      if (!Eval(c, n.items[1], right)) return false;
      if (out.kind == 0 && right.kind == 0 && ApplyRealOperator(n.ind, out.val, right.val)) return true;
      if (const char* e = ApplyBinary(n.ind, out, right)) return RunError(c, n.items[1], e);
      return true;
    }
  }
  return RunError(c, n, "(Sub-)expression expected.");
}

// --- Assignment --------------------------------------------------------------

int32_t ExecAssign(RunContext& c, const RToken& n, RValue& slot) {
  const RToken& target = n.items[0];
  VarRef ref;
  if (target.kind == kNodeSimpleVariable) ref.owner = target.ind2;
  else if (!Locate(c, target, ref)) return -1;
  RValue value;
  if (!Eval(c, n.items[1], value)) return -1;
  if (n.ind == kOpAssign) {
    slot = std::move(value);
  } else {
    if (!ReadRef(c, target.ind, ref, slot)) {
      if (!CurrentSettings().opt_uninitzero) return RunFailUnknown(c, n, target.ind, ref.element);
      SetReal(slot, 0.0);
    }
    int32_t op = 0;
    switch (n.ind) {
      case 102: op = kOpPlus; break;
      case 103: op = kOpMinus; break;
      case 104: op = kOpTimes; break;
      case 105: op = kOpDivide; break;
      case 114: op = kOpBitOr; break;
      case 115: op = kOpBitAnd; break;
      case 116: op = kOpBitXor; break;
    }
    if (const char* e = ApplyBinary(op, slot, value)) return RunFail(c, n.items[1], e);
  }
  if (!WriteRef(c, target.ind, ref, slot)) return RunFail(c, n, "Cannot assign to the variable");
  return 0;
}

}  // namespace zr
