// The interpreter's expressions: values, variables, operators and calls.
#include <array>
#include <deque>

#include "Builtin_Variables.h"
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
  if (!v.IsReal()) return RunError(c, n, "Wrong type of array index");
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
  if (!owner.IsReal()) return RunError(c, n.items[0], "Wrong type of variable index");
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

}  // namespace

bool UnknownVariable(RunContext& c, const RToken& at, int32_t ind, int32_t element) {
  std::string m = "Unknown variable ";
  m += VariableName(ind);
  if (element != 0) m += " or array index out of bounds";
  return RunError(c, at, m);
}

bool ReadOwned(RunContext& c, int32_t ind, int32_t owner, int32_t element, RValue& out) {
  return ReadRef(c, ind, VarRef{owner, element}, out);
}
bool WriteOwned(RunContext& c, int32_t ind, int32_t owner, int32_t element, const RValue& v) {
  return WriteRef(c, ind, VarRef{owner, element}, v);
}

namespace {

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

// A read that found nothing: the real 0 when uninitialised variables read as
// zero, the unknown-variable error otherwise.
bool ReadMissing(RunContext& c, const RToken& n, int32_t element, RValue& out) {
  if (CurrentSettings().opt_uninitzero) {
    SetReal(out, 0.0);
    return true;
  }
  return UnknownVariable(c, n, n.ind, element);
}


// The rest of ReadSimpleVariable: variables of other owners, the instance's
// own variables, and reads that found nothing (`missing`: the builtin read
// routine already refused).
__attribute__((noinline)) bool ReadSimpleRest(RunContext& c, const RToken& n, RValue& out, bool missing) {
  if (missing) return ReadMissing(c, n, 0, out);
  const int32_t owner = n.ind2;
  const int32_t ind = n.ind;
  if ((owner == kOwnerImplicit || owner == kOwnerSelf) && c.self) {
    if (ind <= kMaxBuiltinIndex) return ReadMissing(c, n, 0, out);  // no read routine
    if (owner == kOwnerSelf || !IsGlobal(ind)) {
      CVariableList* vars = StoreOf(c.self);
      if (vars) {
        if (const RVariable* v = vars->Find(ind)) {
          CopyValue(out, v->simplevalue);
          return true;
        }
        if (vars->GetVar(ind, 0, out)) return true;  // absent: zero when so set
      }
      return ReadMissing(c, n, 0, out);
    }
  }
  return ReadVariable(c, n, out);
}

// The read routine when `n` is a simple variable of the running instance
// that is builtin and readable; nullptr for any other node.
inline TGetVariable SelfBuiltinGetter(const RunContext& c, const RToken& n) {
  if (n.kind != kNodeSimpleVariable || (n.ind2 != kOwnerImplicit && n.ind2 != kOwnerSelf) || !c.self ||
      n.ind > kMaxBuiltinIndex)
    return nullptr;
  return BuiltinVariables().Getter(n.ind);
}

// A variable node without owner or index expressions: the commonest node of
// all. Variables of the running instance (builtin or its own, element 0) are
// read without the general owner dispatch; a builtin one straight through
// its read routine.
inline bool ReadSimpleVariable(RunContext& c, const RToken& n, RValue& out) {
  const int32_t owner = n.ind2;
  if ((owner == kOwnerImplicit || owner == kOwnerSelf) && c.self && n.ind <= kMaxBuiltinIndex) {
    if (const TGetVariable get = BuiltinVariables().Getter(n.ind)) {
      if (get(c.self, 0, out)) return true;
      return ReadSimpleRest(c, n, out, true);
    }
  }
  return ReadSimpleRest(c, n, out, false);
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

namespace {

// Combines `out` with the value of the chain operand `rn` by its operator.
inline bool ApplyOperand(RunContext& c, const RToken& rn, RValue& out, const RValue& right) {
  if (out.IsReal() && right.IsReal() && RealBinary(rn.op, out.val, right.val)) return true;
  if (const char* e = ApplyBinary(rn.op, out, right)) return RunError(c, rn, e);
  return true;
}

// A chain operand evaluated in full, then applied; `missing`: it is a
// builtin variable whose read routine already refused.
__attribute__((noinline)) bool OperandInFull(RunContext& c, const RToken& rn, RValue& out, bool missing) {
  RValue right;
  if (missing ? !ReadSimpleRest(c, rn, right, true) : !Eval(c, rn, right)) return false;
  return ApplyOperand(c, rn, out, right);
}

// Holds an operand read from a builtin variable. Nothing between the
// read and the operator runs code, so one value serves every nesting level.
RValue g_right_operand;

// A chain, left to right in a loop. Every operand is always evaluated: &&
// and || do not short-circuit. Kept out of Eval so that the leaves
// (constants, simple variables) run without the frame that an operand
// needs. An operand after the first that is a constant or a builtin
// variable of the instance is used without a copy or a temporary value.
__attribute__((noinline)) bool EvalBinaryFull(RunContext& c, const RToken& n, RValue& out) {
  if (StackLow(kStackHardReserve)) return RunError(c, n, "Nesting limit reached: the machine stack is exhausted.");
  const RToken& ln = n.items[0];
  if (const TGetVariable get = SelfBuiltinGetter(c, ln)) {
    if (!get(c.self, 0, out) && !ReadSimpleRest(c, ln, out, true)) return false;
  } else if (!Eval(c, ln, out)) {
    return false;
  }
  for (const RToken *rn = n.items.data() + 1, *end = n.items.data() + n.items.size(); rn != end; ++rn) {
    const RValue* right;
    if (rn->kind == kNodeConstant) {
      right = &rn->value;
    } else if (const TGetVariable get = SelfBuiltinGetter(c, *rn)) {
      if (!get(c.self, 0, g_right_operand)) {
        if (!OperandInFull(c, *rn, out, true)) return false;
        continue;
      }
      right = &g_right_operand;
    } else {
      if (!OperandInFull(c, *rn, out, false)) return false;
      continue;
    }
    if (!ApplyOperand(c, *rn, out, *right)) return false;
  }
  return true;
}

bool EvalUnaryFull(RunContext& c, const RToken& n, RValue& out);

__attribute__((noinline)) bool EvalOther(RunContext& c, const RToken& n, RValue& out) {
  // Only the nodes below recurse.
  if (StackLow(kStackHardReserve)) return RunError(c, n, "Nesting limit reached: the machine stack is exhausted.");
  switch (n.kind) {
    case kNodeVariable:
      return ReadVariable(c, n, out);
    case kNodeCall:
      return EvalCall(c, n, out);
    case kNodeUnary:
      return EvalUnaryFull(c, n, out);
  }
  return RunError(c, n, "(Sub-)expression expected.");
}

__attribute__((noinline)) bool EvalUnaryFull(RunContext& c, const RToken& n, RValue& out) {
  if (!Eval(c, n.items[0], out)) return false;
  if (const char* e = ApplyUnary(n.ind, out)) return RunError(c, n.items[0], e);
  return true;
}


__attribute__((noinline)) void CopyString(RValue& out, const RValue& v) { out = v; }

}  // namespace

// A dispatcher only: whatever needs registers or a frame lives in the
// functions it jumps to, so the commonest nodes cost no spills here.
bool Eval(RunContext& c, const RToken& n, RValue& out) {
  switch (n.kind) {
    case kNodeConstant:
      if (n.value.IsReal()) SetReal(out, n.value.val);
      else CopyString(out, n.value);
      return true;
    case kNodeSimpleVariable:
      return ReadSimpleVariable(c, n, out);
    case kNodeBinary:
      return EvalBinaryFull(c, n, out);
  }
  return EvalOther(c, n, out);
}


// --- Assignment --------------------------------------------------------------

namespace {


// Assignment to an existing variable of the running instance's own store
// (element 0): the value is combined in place, without reading it out and
// looking the variable up again to write it back. False, touching nothing,
// when the general path must do it.
__attribute__((always_inline)) inline bool AssignInPlace(RunContext& c, const RToken& n, double value, RValue& slot) {
  const RToken& target = n.items[0];
  const int32_t owner = target.ind2;
  const int32_t ind = target.ind;
  if (ind <= kMaxBuiltinIndex || !c.self) return false;
  if (owner != kOwnerSelf && (owner != kOwnerImplicit || IsGlobal(ind))) return false;
  CVariableList* vars = StoreOf(c.self);
  RVariable* v = vars ? vars->Find(ind) : nullptr;
  if (!v) return false;
  RValue& cur = v->simplevalue;
  if (n.ind == kOpAssign) {
    SetReal(cur, value);
  } else {
    if (!cur.IsReal() || !RealBinary(CompoundOperator(n.ind), cur.val, value)) return false;
  }
  SetReal(slot, cur.val);
  return true;
}

}  // namespace

// An assignment: the target located first, then the value evaluated, then
// stored.
int32_t ExecAssign(RunContext& c, const RToken& n, RValue& slot) {
  const RToken& target = n.items[0];
  VarRef ref;
  if (target.kind == kNodeSimpleVariable) ref.owner = target.ind2;
  else if (!Locate(c, target, ref)) return -1;
  RValue value;
  if (!Eval(c, n.items[1], value)) return -1;
  if (value.IsReal() && target.kind == kNodeSimpleVariable && AssignInPlace(c, n, value.val, slot)) return 0;
  if (n.ind == kOpAssign) {
    if (value.IsReal()) SetReal(slot, value.val);
    else slot = std::move(value);
  } else {
    if (!ReadRef(c, target.ind, ref, slot)) {
      if (!CurrentSettings().opt_uninitzero) return RunFailUnknown(c, n, target.ind, ref.element);
      SetReal(slot, 0.0);
    }
    const int32_t op = CompoundOperator(n.ind);
    const bool done = slot.IsReal() && value.IsReal() && RealBinary(op, slot.val, value.val);
    if (!done)
      if (const char* e = ApplyBinary(op, slot, value)) return RunFail(c, n.items[1], e);
  }
  if (!WriteRef(c, target.ind, ref, slot)) return RunFail(c, n, "Cannot assign to the variable");
  return 0;
}

}  // namespace zr
