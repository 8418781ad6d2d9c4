// Runs the one compiled form of code (Code_Program.h): a loop over the
// operations that jumps straight from each to the next, on a stack of
// values. Reals take the short way through every operation; anything else
// goes through the same operators, reads and writes as the tree.
//
// The stack keeps one rule: every slot above the top holds a real with an
// empty text, so pushing a real writes only the number, and the unpassed
// arguments of a call read as the real 0 once their numbers are cleared.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Builtin_Variables.h"
#include "Code_Error.h"
#include "Code_Exec.h"
#include "Code_Function.h"
#include "Code_Program.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"
#include "platform/Signals.h"
#include "runner/GameSettings.h"

namespace zr {

const char* FailText(int32_t a);  // Code_Emit.cpp

#if defined(__x86_64__) && !defined(__SSE4_1__)
const bool g_has_round_instruction = [] {
  __builtin_cpu_init();  // may not have run yet this early
  return __builtin_cpu_supports("sse4.1") != 0;
}();
#else
const bool g_has_round_instruction = true;
#endif

namespace {

// --- Frames --------------------------------------------------------------------

// Storage that runs take in stack order: each run takes one contiguous
// piece and gives it back when it ends. Pieces never move, and storage is
// kept for the next run, so a run allocates nothing once runs have nested
// as deep before.
template <class T>
class FrameStack {
 public:
  // The piece comes from the current block when it has room, which is the
  // case for every run once runs have nested as deep before.
  T* Take(size_t n) {
    if (n == 0) return nullptr;
    if (free_ >= n) {
      T* p = next_;
      next_ += n;
      free_ -= n;
      return p;
    }
    return TakeFurther(n);
  }
  // Gives back the piece of the last Take.
  void Give(size_t n) {
    if (n == 0) return;
    next_ -= n;
    free_ += n;
    if (next_ == start_ && current_ > 0) GiveBlock();
  }

 private:
  __attribute__((noinline)) T* TakeFurther(size_t n) {
    if (current_ < blocks_.size()) blocks_[current_].used = size_t(next_ - start_);
    if (!blocks_.empty()) ++current_;
    while (current_ < blocks_.size() && blocks_[current_].size - blocks_[current_].used < n) ++current_;
    if (current_ == blocks_.size()) {
      const size_t size = std::max(n, kBlock);
      blocks_.push_back(Block{std::make_unique<T[]>(size), size, 0});
      Fresh(blocks_.back().data.get(), size);
    }
    Enter(current_);
    return Take(n);
  }
  // The current block is empty again: back to the last one that is not.
  __attribute__((noinline)) void GiveBlock() {
    blocks_[current_].used = 0;
    while (current_ > 0 && blocks_[current_].used == 0) --current_;
    Enter(current_);
  }
  // Makes block i the current one, its pieces taken up to its `used`.
  void Enter(size_t i) {
    current_ = i;
    Block& b = blocks_[i];
    start_ = b.data.get();
    next_ = start_ + b.used;
    free_ = b.size - b.used;
  }

  static constexpr size_t kBlock = 4096;
  struct Block {
    std::unique_ptr<T[]> data;
    size_t size;
    size_t used;
  };
  static void Fresh(T* p, size_t n);
  std::vector<Block> blocks_;  // `used` of the current one is kept in next_ instead
  size_t current_ = 0;
  T* start_ = nullptr;  // the current block's storage
  T* next_ = nullptr;   // its first free element
  size_t free_ = 0;     // and how many are free
};

// A local slot that holds no value has this index.
constexpr int32_t kUnset = -1;

template <>
void FrameStack<RVariable>::Fresh(RVariable* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i].ind = kUnset;
}
template <>
void FrameStack<RValue>::Fresh(RValue*, size_t) {}

// The state of a with statement that is going round.
struct RWith {
  CInstance* self;
  CInstance* other;
  int32_t who;
  int32_t count;
  int32_t pos;
  bool single;
};
template <>
void FrameStack<RWith>::Fresh(RWith*, size_t) {}

FrameStack<RValue> g_values;
FrameStack<RVariable> g_locals;
FrameStack<RWith> g_withs;

// --- Values ----------------------------------------------------------------------

// Empties a slot that leaves the stack.
inline void Drop(RValue& v) {
  if (v.IsString()) {
    v.kind = ValueKind::Real;
    v.str.clear();
  }
}

// Moves a stack value into `dst`; the slot is left empty.
__attribute__((always_inline)) inline void MoveOut(RValue& dst, RValue& v) {
  if (v.IsReal()) {
    SetReal(dst, v.val);
    return;
  }
  dst.kind = ValueKind::String;
  dst.val = 0.0;
  dst.str.swap(v.str);
  Drop(v);
}

// Pushes a copy of a variable's value.
__attribute__((always_inline)) inline void PushCopy(RValue*& top, const RValue& v) {
  if (v.IsReal()) top->val = v.val;
  else *top = v;
  ++top;
}

// A read that found nothing: the real 0 into `out` (a free slot) when
// unset variables read as zero, else the error.
__attribute__((noinline)) bool MissingRead(RunContext& c, const RToken& at, int32_t ind, int32_t element,
                                           RValue& out) {
  if (CurrentSettings().opt_uninitzero) {
    out.val = 0.0;
    return true;
  }
  return UnknownVariable(c, at, ind, element);
}

inline int32_t Element(const RValue* indices, int n) {
  if (n == 0) return 0;
  if (n == 1) return int32_t(indices[0].val);
  return int32_t(indices[0].val) * kArraySize + int32_t(indices[1].val);
}

// A local named through an owner number computed at run time: its slot,
// or the run's store for a name that is no local of the code. nullptr when
// absent and not to be made.
RVariable* DynamicLocal(RunContext& c, RVariable* locals, int32_t ind, bool make) {
  const std::vector<int32_t>& names = c.code->i_locals;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != ind) continue;
    RVariable& v = locals[i];
    if (v.ind == kUnset) {
      if (!make) return nullptr;
      v.ind = ind;
    }
    return &v;
  }
  if (make) return &Locals(c).Ensure(ind);
  return c.locals ? c.locals->Find(ind) : nullptr;
}

// Reads variable `ind` of an owner number computed at run time into `out`
// (a free slot).
__attribute__((noinline)) bool ReadAny(RunContext& c, RVariable* locals, const RToken& at, int32_t ind,
                                       int32_t owner, int32_t element, RValue& out) {
  if (owner == kOwnerLocal) {
    if (RVariable* v = DynamicLocal(c, locals, ind, false))
      if (const RValue* e = FindElement(*v, element)) {
        CopyValue(out, *e);
        return true;
      }
  } else if (ReadOwned(c, ind, owner, element, out)) {
    return true;
  }
  return MissingRead(c, at, ind, element, out);
}

// Combines `cur` with `value` by the operator of a compound assignment;
// an error is recorded at the assigned value.
// On failure `result` (unless null) holds the value read, as the tree
// leaves it.
inline bool Combine(RunContext& c, const RToken& n, int32_t op, RValue& cur, const RValue& value, RValue* result) {
  if (cur.IsReal() && value.IsReal() && RealBinary(op, cur.val, value.val)) return true;
  if (const char* e = ApplyBinary(op, cur, value)) {
    if (result) CopyValue(*result, cur);
    return RunError(c, n.items[1], e);
  }
  return true;
}

// Stores `value` by the assignment operator `op` (0 for =) into the
// element `cur`, or when that is absent (nullptr) into the one `make`
// makes, as the tree does: a compound assignment to an absent element
// combines with 0 when unset variables read as 0 and fails with the
// unknown-variable error otherwise. The element stored, or nullptr after an
// error. `value` is left empty.
template <class Make>
RValue* StoreInto(RunContext& c, const RToken& n, RValue* cur, Make make, int32_t ind, int32_t element, int32_t op,
                  RValue& value, RValue* result) {
  if (op == 0) {
    RValue& dst = cur ? *cur : make();
    MoveOut(dst, value);
    return &dst;
  }
  if (cur) {
    if (!Combine(c, n, op, *cur, value, result)) return nullptr;
  } else {
    if (!CurrentSettings().opt_uninitzero) {
      UnknownVariable(c, n, ind, element);
      return nullptr;
    }
    RValue zero;
    if (!Combine(c, n, op, zero, value, result)) return nullptr;
    cur = &make();
    *cur = std::move(zero);
  }
  Drop(value);
  return cur;
}

// An assignment to element `element` of a variable that lives in place
// (`var`, nullptr when absent; `make` makes it); the stored value becomes
// `result` unless that is null.
template <class MakeVariable>
bool AssignIn(RunContext& c, const RToken& n, RVariable* var, MakeVariable make, int32_t ind, int32_t element,
              int32_t op, RValue& value, RValue* result) {
  RValue* stored = StoreInto(
      c, n, var ? FindElement(*var, element) : nullptr, [&]() -> RValue& { return EnsureElement(make(), element); },
      ind, element, op, value, result);
  if (!stored) return false;
  if (result) CopyValue(*result, *stored);
  return true;
}

// The general assignment, as the tree makes it: the variable read (for a
// compound one), combined and written back through its owner.
__attribute__((noinline)) bool AssignAny(RunContext& c, RVariable* locals, const RToken& n, int32_t ind,
                                         int32_t owner, int32_t element, int32_t op, RValue& value,
                                         RValue* result) {
  if (owner == kOwnerLocal)
    return AssignIn(
        c, n, DynamicLocal(c, locals, ind, false), [&]() -> RVariable& { return *DynamicLocal(c, locals, ind, true); },
        ind, element, op, value, result);
  RValue slot;
  if (op == 0) {
    MoveOut(slot, value);
  } else {
    if (!ReadOwned(c, ind, owner, element, slot)) {
      if (!CurrentSettings().opt_uninitzero) return UnknownVariable(c, n, ind, element);
      SetReal(slot, 0.0);
    }
    if (!Combine(c, n, op, slot, value, result)) return false;
    Drop(value);
  }
  // The result holds the value even when it cannot be stored, as the tree
  // leaves it (execute_string gives it back).
  const bool written = WriteOwned(c, ind, owner, element, slot);
  if (result) *result = std::move(slot);
  if (!written) return RunError(c, n, "Cannot assign to the variable");
  return true;
}

// An index that stands as it is: a whole number in 0 .. 31999.
inline bool PlainIndex(double d) { return d >= 0.0 && d < double(kArraySize) && d == double(int32_t(d)); }

// Slot `slot` as a real when it holds one, or `k` for slot -1.
// An argument slot N is given as -2 - N.
__attribute__((always_inline)) inline bool LocalReal(const RVariable* locals, int32_t slot, double k, double& out) {
  if (slot < 0) {
    if (slot == -1) {
      out = k;
      return true;
    }
    const RValue& a = ArgumentSlot(-2 - slot);
    if (!a.IsReal()) return false;
    out = a.val;
    return true;
  }
  const RVariable& v = locals[slot];
  if (v.ind == kUnset || !v.simplevalue.IsReal()) return false;
  out = v.simplevalue.val;
  return true;
}

// The operators that reals combine with inline, mod among them; false,
// touching nothing, for the rest (and for division by 0).
__attribute__((always_inline)) inline bool FastReal(int32_t op, double& l, double r) {
  if (op == kOpMod) {
    if (r == 0.0) return false;
    l = l - TruncReal(l / r) * r;
    return true;
  }
  return RealBinary(op, l, r);
}

// The fused assignment `p` (kInsFuseSet, kInsForStep) on reals into its
// local, the stored real in `value`; false, having changed nothing, when it
// cannot be made here (the operations behind it then make it).
__attribute__((always_inline)) inline bool FusedStore(const ROp* p, RVariable* locals, const RValue* pending,
                                                      const CCode& code, double& value) {
  if (!LocalReal(locals, p->y, p->k, value)) return false;
  if (p->b) {
    double right;
    if (!LocalReal(locals, p->z, p->k, right) || !FastReal(p->b + 200, value, right)) return false;
  }
  RVariable& v = locals[p->a];
  if (pending == &v.simplevalue) return false;
  if (p->x == 0) {
    if (v.ind == kUnset) v.ind = code.i_locals[size_t(p->a)];
    SetReal(v.simplevalue, value);
    return true;
  }
  if (v.ind == kUnset || !v.simplevalue.IsReal() || !FastReal(p->x, v.simplevalue.val, value)) return false;
  value = v.simplevalue.val;
  return true;
}

// The fused condition `q` (kInsFuseIf) on reals: false when it cannot be
// taken here.
__attribute__((always_inline)) inline bool FusedTruth(const ROp* q, const RVariable* locals, bool& truth) {
  double left, right;
  if (!LocalReal(locals, q->a, 0.0, left) || !LocalReal(locals, q->z, q->k, right) ||
      !FastReal(q->b + 200, left, right))
    return false;
  truth = left >= 0.5;
  return true;
}

// Starts a with statement on target `who`: false after an error; `any`
// says whether there is an instance to visit first (then self and other are
// set for it).
bool StartWith(RunContext& c, const RToken& at, int32_t who, RWith& w, bool& any) {
  w = RWith{c.self, c.other, who, 0, -1, true};
  const RWithTarget t = WithTarget(c, at, who);
  any = t.kind == RWithTarget::kOne;
  if (t.kind == RWithTarget::kError) return false;
  if (t.kind == RWithTarget::kMany) {
    w.single = false;
    w.count = t.count;
  } else if (any) {
    c.other = c.self;
    c.self = t.one;
  }
  return true;
}

// The next instance of a with over instances: false when there is none.
bool NextOfWith(RunContext& c, RWith& w) {
  while (++w.pos < w.count) {
    CInstance* inst = WithCandidate(w.who, w.pos);
    if (!inst) continue;
    c.self = inst;
    c.other = w.self;
    return true;
  }
  return false;
}

// Holds the constant right operand of kInsBinaryK on the general path, which
// runs no script code.
RValue g_k;

// The loop itself. `stack` has room for the code's i_stack values, `locals`
// for its local slots, `withs` for its with statements. Nothing here may take
// the address of `p`, `top` or the other variables of the loop (a lambda
// capturing by reference does): they would leave their registers for the
// whole loop.
int32_t Loop(RunContext& c, RValue& result, RValue* stack, RVariable* locals, RWith* withs, RValue*& top_out) {
  // In the order of the operation codes (Code_Program.h).
  static void* const kLabels[] = {
      &&end,          &&op_return,     &&constant,     &&real,         &&local,        &&field,
      &&real_getter,  &&builtin,       &&own,          &&global,       &&owned,        &&check_owner,
      &&check_index,  &&var,           &&local_elem,   &&argument,     &&unary,        &&op_not,
      &&negate,       &&binary,        &&plus,         &&minus,        &&times,        &&mod,
      &&less,         &&less_equal,    &&equal,        &&not_equal,    &&greater_equal, &&greater,
      &&op_and,       &&op_or,         &&divide,       &&binary_local, &&binary_k,     &&call,
      &&set_local,    &&set_own,       &&set_global,   &&set_var,      &&set_local_elem, &&pop_result,
      &&pop,          &&jump,          &&loop,         &&if_false,     &&until,        &&repeat,
      &&repeat_next,  &&with,          &&with_next,    &&with_break,   &&op_case,      &&global_var,
      &&fail_op,      &&check_local,   &&append_local, &&fuse_set,     &&fuse_if,      &&local_index,
      &&for_step,     &&index_k,       &&elem_at,      &&switch_real,  &&elem_if,      &&move_local,
      &&add_local,    &&plus_local,    &&minus_local,  &&times_local,  &&mod_local,    &&for_add_less,
      &&for_add_less_equal, &&for_add_equal, &&for_add_not_equal, &&for_add_greater_equal, &&for_add_greater,
      &&if_less,      &&if_less_equal, &&if_equal,     &&if_not_equal, &&if_greater_equal, &&if_greater,
      &&plus_k,       &&minus_k,       &&times_k,      &&mod_k,        &&less_k,       &&less_equal_k,
      &&equal_k,      &&not_equal_k,   &&greater_equal_k, &&greater_k, &&and_k,        &&or_k,
      &&divide_k,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kInsCount);
  const CCode& code = *c.code;
  const ROp* const ops = code.i_ops.data();
  const RToken* const* const nodes = code.i_nodes.data();
  const ROp* p = ops;
  RValue* top = stack;
  RWith* with = withs;  // the next free with state
  CVariableList* store;  // the store a variable is read from
  int32_t r = kResultNormal;
  // A text stored into a local is the run's result without a copy of it:
  // `pending` points at the local until something else becomes the result,
  // the local is about to change another way, or the run ends. Building a
  // long text piece by piece in a local then costs no copy per piece.
  RValue* pending = nullptr;
  // A real that is the run's result waits here the same way (pending then
  // points at it), so a loop of assignments to reals writes no result.
  RValue real_result;
#define ZR_SETTLE                     \
  if (pending) {                      \
    CopyValue(result, *pending);      \
    pending = nullptr;                \
  }
// Something else is to become the result. A waiting real is written first:
// the operation may fail before it writes its own, and the result is then
// the last one made.
#define ZR_DROP_PENDING                                               \
  do {                                                                \
    if (pending == &real_result) SetReal(result, real_result.val); \
    pending = nullptr;                                                \
  } while (0)
#define ZR_RESULT_REPLACED \
  if (!(p->f & kInsNoResult)) ZR_DROP_PENDING
#define ZR_NODE (*nodes[p->node])
#define ZR_NEXT goto* kLabels[(++p)->code]
#define ZR_GO(target)       \
  do {                      \
    p = ops + (target);     \
    goto* kLabels[p->code]; \
  } while (0)
#define ZR_REAL_BINARY(opcode)                                                                \
  if (top[-2].IsReal() && top[-1].IsReal() && RealBinary(opcode, top[-2].val, top[-1].val)) { \
    --top;                                                                                    \
    ZR_NEXT;                                                                                  \
  }                                                                                           \
  goto general_binary
  goto* kLabels[p->code];

end:
  r = kResultNormal;
  goto done;
op_return:
  ZR_RESULT_REPLACED;
  --top;
  if (p->f & kInsNoResult) Drop(*top);
  else MoveOut(result, *top);
  r = kResultExit;
  goto done;
constant:
  *top++ = code.i_consts[size_t(p->a)];
  ZR_NEXT;
real:
  (top++)->val = p->k;
  ZR_NEXT;
local: {
  const RVariable& v = locals[p->a];
  if (v.ind != kUnset) {
    PushCopy(top, v.simplevalue);
    ZR_NEXT;
  }
  if (!MissingRead(c, ZR_NODE, code.i_locals[size_t(p->a)], 0, *top)) goto fail;
  ++top;
  ZR_NEXT;
}
field:
  (top++)->val = *reinterpret_cast<const double*>(reinterpret_cast<const char*>(c.self) + p->a);
  ZR_NEXT;
real_getter:
  (top++)->val = BuiltinVariables().RealGetter(p->a)(c.self);
  ZR_NEXT;
builtin:
  if (const TGetVariable get = BuiltinVariables().Getter(p->a); get && get(c.self, 0, *top)) {
    ++top;
    ZR_NEXT;
  }
  if (!MissingRead(c, ZR_NODE, p->a, 0, *top)) goto fail;
  ++top;
  ZR_NEXT;
own:
  store = (p->f & kInsImplicit) && IsGlobal(p->a) ? &GlobalVariables() : StoreOf(c.self);
  goto read_store;
global:
  store = &GlobalVariables();
read_store:
  if (const RVariable* v = store ? store->Find(p->a) : nullptr) {
    PushCopy(top, v->simplevalue);
    ZR_NEXT;
  }
  if (!MissingRead(c, ZR_NODE, p->a, 0, *top)) goto fail;
  ++top;
  ZR_NEXT;
owned:
  if (!ReadAny(c, locals, ZR_NODE, p->a, p->x, 0, *top)) goto fail;
  ++top;
  ZR_NEXT;
check_owner:
  if (!top[-1].IsReal()) {
    RunError(c, ZR_NODE, "Wrong type of variable index");
    goto fail;
  }
  top[-1].val = double(RoundToInt32(top[-1].val));
  ZR_NEXT;
local_index: {
  const RVariable& v = locals[p->a];
  if (v.ind == kUnset) {
    if (!MissingRead(c, ZR_NODE, code.i_locals[size_t(p->a)], 0, *top)) goto fail;
    ++top;
    goto check_index;
  }
  if (v.simplevalue.IsReal() && PlainIndex(v.simplevalue.val)) {
    (top++)->val = v.simplevalue.val;
    ZR_NEXT;
  }
  PushCopy(top, v.simplevalue);
  goto check_index;
}
check_index: {
  if (!top[-1].IsReal()) {
    RunError(c, ZR_NODE, "Wrong type of array index");
    goto fail;
  }
  const int64_t i = RoundToInt64(top[-1].val);
  if (i < 0) {
    RunError(c, ZR_NODE, "Negative array index");
    goto fail;
  }
  if (i >= kArraySize) {
    RunError(c, ZR_NODE, "Array index >= 32000");
    goto fail;
  }
  top[-1].val = double(i);
  ZR_NEXT;
}
var: {
  top -= p->b + 1;
  const int32_t owner = int32_t(top[0].val);
  const int32_t element = Element(top + 1, p->b);
  if (!ReadAny(c, locals, ZR_NODE, p->a, owner, element, *top)) goto fail;
  ++top;
  ZR_NEXT;
}
local_elem: {
  top -= p->b;
  const int32_t element = Element(top, p->b);
  RVariable& v = locals[p->a];
  if (v.ind != kUnset)
    if (const RValue* e = FindElement(v, element)) {
      PushCopy(top, *e);
      ZR_NEXT;
    }
  if (!MissingRead(c, ZR_NODE, code.i_locals[size_t(p->a)], element, *top)) goto fail;
  ++top;
  ZR_NEXT;
}
argument:
  PushCopy(top, ArgumentSlot(p->a));
  ZR_NEXT;
unary:
  if (const char* e = ApplyUnary(p->a, top[-1])) {
    RunError(c, ZR_NODE, e);
    goto fail;
  }
  ZR_NEXT;
op_not:
  if (!top[-1].IsReal()) goto unary;
  top[-1].val = top[-1].val < 0.5 ? 1.0 : 0.0;
  ZR_NEXT;
negate:
  if (!top[-1].IsReal()) goto unary;
  top[-1].val = -top[-1].val;
  ZR_NEXT;
binary:
  ZR_REAL_BINARY(p->a);
plus:
  ZR_REAL_BINARY(kOpPlus);
minus:
  ZR_REAL_BINARY(kOpMinus);
times:
  ZR_REAL_BINARY(kOpTimes);
mod:
  if (top[-2].IsReal() && top[-1].IsReal() && FastReal(kOpMod, top[-2].val, top[-1].val)) {
    --top;
    ZR_NEXT;
  }
  goto general_binary;
less:
  ZR_REAL_BINARY(kOpLess);
less_equal:
  ZR_REAL_BINARY(kOpLessEqual);
equal:
  ZR_REAL_BINARY(kOpEqual);
not_equal:
  ZR_REAL_BINARY(kOpNotEqual);
greater_equal:
  ZR_REAL_BINARY(kOpGreaterEqual);
greater:
  ZR_REAL_BINARY(kOpGreater);
op_and:
  ZR_REAL_BINARY(kOpAnd);
op_or:
  ZR_REAL_BINARY(kOpOr);
divide:
  ZR_REAL_BINARY(kOpDivide);
general_binary:
  if (const char* e = ApplyBinary(p->a, top[-2], top[-1])) {
    RunError(c, ZR_NODE, e);
    goto fail;
  }
  Drop(top[-1]);
  --top;
  ZR_NEXT;
binary_local: {
  const RVariable& v = locals[p->y];
  if (v.ind != kUnset) {
    if (v.simplevalue.IsReal() && top[-1].IsReal() && FastReal(p->a, top[-1].val, v.simplevalue.val)) ZR_NEXT;
    PushCopy(top, v.simplevalue);
  } else {
    if (!MissingRead(c, ZR_NODE, code.i_locals[size_t(p->y)], 0, *top)) goto fail;
    ++top;
  }
  goto general_binary;
}
#define ZR_REAL_BINARY_K(opcode)                                    \
  if (top[-1].IsReal() && FastReal(opcode, top[-1].val, p->k)) ZR_NEXT; \
  goto general_binary_k
plus_k:
  ZR_REAL_BINARY_K(kOpPlus);
minus_k:
  ZR_REAL_BINARY_K(kOpMinus);
times_k:
  ZR_REAL_BINARY_K(kOpTimes);
mod_k:
  ZR_REAL_BINARY_K(kOpMod);
less_k:
  ZR_REAL_BINARY_K(kOpLess);
less_equal_k:
  ZR_REAL_BINARY_K(kOpLessEqual);
equal_k:
  ZR_REAL_BINARY_K(kOpEqual);
not_equal_k:
  ZR_REAL_BINARY_K(kOpNotEqual);
greater_equal_k:
  ZR_REAL_BINARY_K(kOpGreaterEqual);
greater_k:
  ZR_REAL_BINARY_K(kOpGreater);
and_k:
  ZR_REAL_BINARY_K(kOpAnd);
or_k:
  ZR_REAL_BINARY_K(kOpOr);
divide_k:
  ZR_REAL_BINARY_K(kOpDivide);
#undef ZR_REAL_BINARY_K
binary_k:
  if (top[-1].IsReal() && FastReal(p->a, top[-1].val, p->k)) ZR_NEXT;
general_binary_k:
  SetReal(g_k, p->k);
  if (const char* e = ApplyBinary(p->a, top[-1], g_k)) {
    RunError(c, ZR_NODE, e);
    goto fail;
  }
  ZR_NEXT;
call: {
  const int argc = p->b;
  RValue* args = top - argc;
  RValue& res = args[kMaxArguments];
  const int32_t id = p->a;
  const RFunction* f = id < kScriptIdBase ? GetFunction(id) : nullptr;
  if (f && f->f_routine) {
    if (f->f_argnumb < 0)
      for (int i = argc; i < kMaxArguments; ++i) args[i].val = 0.0;
    res.val = 0.0;
    f->f_routine(c.self, c.other, argc, res, args);
  } else {
    res.val = 0.0;
    const bool ok = id >= kScriptIdBase && id < kExtensionIdBase
                        ? CallScript(id - kScriptIdBase, c.self, c.other, args, argc, res, true)
                        : CallFunction(id, c.self, c.other, args, argc, res);
    if (!ok) {
      if (!ErrorRecorded()) RunError(c, ZR_NODE, "Unknown function or script: " + FunctionName(id));
      if (p->f & kInsStatement) {
        pending = nullptr;
        MoveOut(result, res);
      }
      goto fail;
    }
  }
  // No routine writes to its arguments: only the passed ones need emptying.
  MoveOut(args[0], res);
  for (int i = 1; i < argc; ++i) Drop(args[i]);
  top = args + 1;
  ZR_NEXT;
}
set_local: {
  RVariable& v = locals[p->a];
  RValue* into = p->f & kInsNoResult ? nullptr : &result;
  if (into) {
    ZR_DROP_PENDING;
  } else if (pending == &v.simplevalue) {
    ZR_SETTLE;
  }
  const int32_t ind = code.i_locals[size_t(p->a)];
  RValue* stored = StoreInto(
      c, ZR_NODE, v.ind != kUnset ? &v.simplevalue : nullptr,
      [&v, ind]() -> RValue& {
        v.ind = ind;
        return v.simplevalue;
      },
      ind, 0, p->x, top[-1], into);
  if (!stored) goto fail;
  if (into) {
    if (stored->IsReal()) {
      real_result.val = stored->val;
      pending = &real_result;
    } else {
      pending = stored;
    }
  }
  --top;
  ZR_NEXT;
}
set_own: {
  ZR_RESULT_REPLACED;
  CVariableList* store = (p->f & kInsImplicit) && IsGlobal(p->a) ? &GlobalVariables() : StoreOf(c.self);
  RValue* into = p->f & kInsNoResult ? nullptr : &result;
  --top;
  if (!store) {
    if (!AssignAny(c, locals, ZR_NODE, p->a, p->f & kInsImplicit ? kOwnerImplicit : kOwnerSelf, 0, p->x, *top, into))
      goto fail;
    ZR_NEXT;
  }
  RVariable* v = store->Find(p->a);
  if (v && top->IsReal() && v->simplevalue.IsReal()) {  // the commonest case, in place
    RValue& cur = v->simplevalue;
    if (p->x == 0) cur.val = top->val;
    else if (!RealBinary(p->x, cur.val, top->val)) goto set_own_general;
    if (into) SetReal(*into, cur.val);
    ZR_NEXT;
  }
set_own_general:
  if (!AssignIn(
          c, ZR_NODE, v, [store, a = p->a]() -> RVariable& { return store->Ensure(a); }, p->a, 0, p->x, *top, into))
    goto fail;
  ZR_NEXT;
}
set_global: {
  ZR_RESULT_REPLACED;
  CVariableList& globals = GlobalVariables();
  --top;
  if (!AssignIn(
          c, ZR_NODE, globals.Find(p->a), [&globals, a = p->a]() -> RVariable& { return globals.Ensure(a); }, p->a, 0, p->x,
          *top, p->f & kInsNoResult ? nullptr : &result))
    goto fail;
  ZR_NEXT;
}
set_var: {
  RValue& value = top[-1];
  RValue* base = top - 2 - p->b;
  const int32_t owner = int32_t(base[0].val);
  if (owner == kOwnerLocal) ZR_SETTLE;
  ZR_RESULT_REPLACED;
  const int32_t element = Element(base + 1, p->b);
  if (!AssignAny(c, locals, ZR_NODE, p->a, owner, element, p->x, value, p->f & kInsNoResult ? nullptr : &result))
    goto fail;
  Drop(value);
  top = base;
  ZR_NEXT;
}
set_local_elem: {
  RValue* base = top - 1 - p->b;
  const int32_t element = Element(base, p->b);
  RVariable& v = locals[p->a];
  if (pending == &v.simplevalue) ZR_SETTLE;
  ZR_RESULT_REPLACED;
  // A real stored by = into an element that exists: in place.
  if (p->x == 0 && top[-1].IsReal() && v.ind != kUnset)
    if (RValue* e = FindElement(v, element)) {
      SetReal(*e, top[-1].val);
      if (!(p->f & kInsNoResult)) {
        real_result.val = top[-1].val;
        pending = &real_result;
      }
      top = base;
      ZR_NEXT;
    }
  const int32_t ind = code.i_locals[size_t(p->a)];
  if (!AssignIn(
          c, ZR_NODE, v.ind != kUnset ? &v : nullptr,
          [&v, ind]() -> RVariable& {
            v.ind = ind;
            return v;
          },
          ind, element, p->x, top[-1], p->f & kInsNoResult ? nullptr : &result))
    goto fail;
  top = base;
  ZR_NEXT;
}
pop_result:
  ZR_RESULT_REPLACED;
  --top;
  if (p->f & kInsNoResult) Drop(*top);
  else MoveOut(result, *top);
  ZR_NEXT;
pop:
  Drop(*--top);
  ZR_NEXT;
jump:
  ZR_GO(p->x);
loop:
  if (platform::StopRequested()) {
    r = StopForSignal(c, ZR_NODE);
    goto done;
  }
  ZR_GO(p->x);
if_false:
  --top;
  if (!top->IsReal()) {
    RunError(c, ZR_NODE, p->b ? "Boolean expression expected" : "Expression expected");
    ++top;
    goto fail;
  }
  if (top->val >= 0.5) ZR_NEXT;
  ZR_GO(p->x);
until:
  --top;
  if (!top->IsReal()) {
    RunError(c, ZR_NODE, "Boolean expression expected");
    ++top;
    goto fail;
  }
  if (top->val >= 0.5) ZR_NEXT;
  goto loop;
repeat:
  if (!top[-1].IsReal()) {
    RunError(c, ZR_NODE, "Repeat count must be a number");
    goto fail;
  }
  top[-1].val = double(RoundToInt64(top[-1].val));
  ZR_NEXT;
repeat_next:
  if (top[-1].val > 0.0) {
    top[-1].val -= 1.0;
    ZR_NEXT;
  }
  --top;
  ZR_GO(p->x);
with: {
  --top;
  if (!top->IsReal()) {
    RunError(c, ZR_NODE, "Object id expected");
    ++top;
    goto fail;
  }
  bool any;
  if (!StartWith(c, ZR_NODE, RoundToInt32(top->val), *with, any)) goto fail;
  if (!any && (with->single || !NextOfWith(c, *with))) ZR_GO(p->x);
  ++with;
  ZR_NEXT;
}
with_next: {
  RWith& w = with[-1];
  if (!w.single && NextOfWith(c, w)) ZR_GO(p->x);
  c.self = w.self;
  c.other = w.other;
  --with;
  ZR_NEXT;
}
with_break: {
  RWith& w = *--with;
  c.self = w.self;
  c.other = w.other;
  if (!w.single) ZR_NEXT;
  if (p->x < 0) goto end;
  ZR_GO(p->x);
}
op_case:
  --top;
  if (CaseMatches(top[-1], top[0])) {
    Drop(top[0]);
    Drop(*--top);
    ZR_GO(p->x);
  }
  Drop(top[0]);
  ZR_NEXT;
global_var:
  DeclareGlobal(p->a);
  ZR_NEXT;
fail_op:
  RunError(c, ZR_NODE, FailText(p->a));
  goto fail;

check_local: {
  RVariable& v = locals[p->a];
  if (v.ind == kUnset) {
    const int32_t ind = code.i_locals[size_t(p->a)];
    if (!CurrentSettings().opt_uninitzero) {
      UnknownVariable(c, ZR_NODE, ind, 0);
      goto fail;
    }
    v.ind = ind;
    SetReal(v.simplevalue, 0.0);
  }
  ZR_NEXT;
}
append_local: {
  RValue& cur = locals[p->a].simplevalue;
  const RToken& chain = ZR_NODE;
  RValue* operands = top - p->b;
  if (pending == &cur && (p->f & kInsNoResult)) ZR_SETTLE;
  // Kept to put the local back as it was when an operator fails.
  const bool text = cur.IsString();
  const size_t length = cur.str.size();
  const double real = cur.val;
  for (int i = 0; i < p->b; ++i) {
    const RToken& rn = chain.items[size_t(i) + 1];
    RValue& operand = operands[i];
    if (cur.IsReal() && operand.IsReal() && RealBinary(rn.op, cur.val, operand.val)) continue;
    if (const char* e = ApplyBinary(rn.op, cur, operand)) {
      if (text) cur.str.resize(length);
      else cur.val = real;
      RunError(c, rn, e);
      goto fail;
    }
  }
  for (int i = 0; i < p->b; ++i) Drop(operands[i]);
  top = operands;
  if (!(p->f & kInsNoResult)) {
    if (cur.IsReal()) {
      real_result.val = cur.val;
      pending = &real_result;
    } else {
      pending = &cur;
    }
  }
  ZR_NEXT;
}

fuse_set: {
  double value;
  if (!FusedStore(p, locals, pending, code, value)) ZR_NEXT;
  if (!(p->f & kInsNoResult)) {
    real_result.val = value;
    pending = &real_result;
  }
  ZR_GO(p->w);
}
fuse_if: {
  bool truth;
  if (!FusedTruth(p, locals, truth)) ZR_NEXT;
  ZR_GO(truth ? p->w : p->x);
}
for_step: {
  // The step (always set aside), then the condition from the operation
  // after this one.
  double value;
  if (!FusedStore(p, locals, pending, code, value)) ZR_GO(p->w);
  const ROp* q = p + 1;
  bool truth;
  if (platform::StopRequested() || !FusedTruth(q, locals, truth)) ZR_GO(q->y);
  ZR_GO(truth ? q->w : q->x);
}
index_k: {
  double d;
  if (!LocalReal(locals, p->a, 0.0, d)) ZR_NEXT;
  d += p->k;
  if (!PlainIndex(d)) ZR_NEXT;
  (top++)->val = d;
  ZR_GO(p->w);
}
elem_at: {
  double d;
  if (!LocalReal(locals, p->y, 0.0, d)) ZR_NEXT;
  d += p->k;
  if (!PlainIndex(d)) ZR_NEXT;
  RVariable& v = locals[p->a];
  if (v.ind == kUnset) ZR_NEXT;
  const RValue* e = FindElement(v, int32_t(d));
  if (!e) ZR_NEXT;
  PushCopy(top, *e);
  ZR_GO(p->w);
}
elem_if: {
  double d;
  if (!LocalReal(locals, p->y, 0.0, d)) ZR_NEXT;
  if (p->z != -1) d += p->k;
  if (!PlainIndex(d)) ZR_NEXT;
  RVariable& v = locals[p->a];
  if (v.ind == kUnset) ZR_NEXT;
  const RValue* e = FindElement(v, int32_t(d));
  if (!e || !e->IsReal()) ZR_NEXT;
  double left = e->val, right;
  if (!LocalReal(locals, p->z, p->k, right) || !FastReal(p->b + 200, left, right)) ZR_NEXT;
  ZR_GO(left >= 0.5 ? p->w : p->x);
}
// The specialised fused assignments: `left` and `right` the operands as
// reals (or the operations behind run), `target` the local's real.
#define ZR_OPERAND_OR(name, op, slot, otherwise)              \
  double name = (op)->k;                                      \
  if ((op)->slot >= 0) {                                      \
    const RVariable& s = locals[(op)->slot];                  \
    if (s.ind == kUnset || !s.simplevalue.IsReal()) otherwise; \
    name = s.simplevalue.val;                                 \
  }
#define ZR_OPERAND(name, slot) ZR_OPERAND_OR(name, p, slot, ZR_NEXT)
#define ZR_STORE_LOCAL(value)                                                   \
  RVariable& v = locals[p->a];                                                  \
  if (v.ind == kUnset || !v.simplevalue.IsReal() || pending == &v.simplevalue) \
    ZR_NEXT;                                                                    \
  double& target = v.simplevalue.val;                                           \
  target = (value);                                                             \
  if (!(p->f & kInsNoResult)) {                                                 \
    real_result.val = target;                                                   \
    pending = &real_result;                                                     \
  }                                                                             \
  ZR_GO(p->w)
#define ZR_ARITH_LOCAL(label, expression) \
  label: {                                \
    ZR_OPERAND(left, y)                \
    ZR_OPERAND(right, z)               \
    ZR_STORE_LOCAL(expression);           \
  }
move_local: {
  ZR_OPERAND(value, y)
  ZR_STORE_LOCAL(value);
}
add_local: {
  ZR_OPERAND(value, y)
  ZR_STORE_LOCAL(target + value);
}
ZR_ARITH_LOCAL(plus_local, left + right)
ZR_ARITH_LOCAL(minus_local, left - right)
ZR_ARITH_LOCAL(times_local, left * right)
mod_local: {
  ZR_OPERAND(left, y)
  ZR_OPERAND(right, z)
  if (right == 0.0) ZR_NEXT;
  ZR_STORE_LOCAL(left - TruncReal(left / right) * right);
}
// M(label, operator) for each comparison, the labels named prefix + the
// operator's name.
#define ZR_EACH_COMPARISON(M, prefix)                                                                     \
  M(prefix##less, kOpLess) M(prefix##less_equal, kOpLessEqual) M(prefix##equal, kOpEqual)                 \
  M(prefix##not_equal, kOpNotEqual) M(prefix##greater_equal, kOpGreaterEqual) M(prefix##greater, kOpGreater)
// kInsForStep's work when the step adds to the local the condition
// compares: nothing is changed before all of it can be done here.
#define ZR_FOR_ADD(label, compare)                                                 \
  label: {                                                                         \
    const ROp* q = p + 1;                                                          \
    ZR_OPERAND_OR(step, p, y, ZR_GO(p->w))                                         \
    ZR_OPERAND_OR(bound, q, z, ZR_GO(p->w))                                        \
    RVariable& v = locals[p->a];                                                   \
    if (v.ind == kUnset || !v.simplevalue.IsReal() || pending == &v.simplevalue)  \
      ZR_GO(p->w);                                                                 \
    double i = v.simplevalue.val += step;                                          \
    if (platform::StopRequested()) ZR_GO(q->y);                                    \
    RealBinary(compare, i, bound);                                                 \
    ZR_GO(i >= 0.5 ? q->w : q->x);                                                 \
  }
ZR_EACH_COMPARISON(ZR_FOR_ADD, for_add_)
#undef ZR_FOR_ADD
// kInsFuseIf's work with the comparison in the code.
#define ZR_IF(label, compare)                  \
  label: {                                     \
    ZR_OPERAND(left, a)                        \
    ZR_OPERAND(right, z)                       \
    RealBinary(compare, left, right);          \
    ZR_GO(left >= 0.5 ? p->w : p->x);          \
  }
ZR_EACH_COMPARISON(ZR_IF, if_)
#undef ZR_IF
#undef ZR_EACH_COMPARISON
#undef ZR_ARITH_LOCAL
#undef ZR_STORE_LOCAL
#undef ZR_OPERAND
#undef ZR_OPERAND_OR
switch_real: {
  --top;
  if (top->IsReal()) {
    const double v = top->val;
    for (const CCode::RCase *k = code.i_cases.data() + p->a, *e = k + p->y; k != e; ++k)
      if (k->value == v) ZR_GO(k->target);
  } else {
    Drop(*top);
  }
  ZR_GO(p->x);
}

fail:
  r = kResultError;
done:
  ZR_SETTLE;
  top_out = top;
  return r;
#undef ZR_REAL_BINARY
#undef ZR_GO
#undef ZR_NEXT
#undef ZR_NODE
#undef ZR_RESULT_REPLACED
#undef ZR_DROP_PENDING
#undef ZR_SETTLE
}

}  // namespace

// Elements of a local array whose storage the next run may reuse.
constexpr size_t kKeptElements = 65536;

int32_t RunProgram(RunContext& c, RValue& result) {
  const CCode& code = *c.code;
  const size_t nstack = size_t(code.i_stack);
  const size_t nlocals = code.i_locals.size();
  const size_t nwiths = size_t(code.i_withs);
  RValue* stack = g_values.Take(nstack);
  RVariable* locals = g_locals.Take(nlocals);
  RWith* withs = g_withs.Take(nwiths);
  RValue* top = stack;
  const int32_t r = Loop(c, result, stack, locals, withs, top);
  // What an error or exit left on the stack, and the locals, are emptied
  // for the next run. An error may leave a text just above the top.
  if (r == kResultError) top = stack + nstack;
  for (RValue* v = stack; v < top; ++v) Drop(*v);
  for (size_t i = 0; i < nlocals; ++i) {
    RVariable& v = locals[i];
    if (v.ind == kUnset) continue;
    v.ind = kUnset;
    SetReal(v.simplevalue, 0.0);
    // Rows are emptied, not freed, so that a script that fills a local
    // array each time it runs reaches a steady state; very large arrays
    // give their storage back.
    size_t kept = 0;
    for (std::vector<RValue>& row : v.value) {
      kept += row.capacity();
      row.clear();
    }
    if (kept > kKeptElements) v.value = {};
  }
  g_withs.Give(nwiths);
  g_locals.Give(nlocals);
  g_values.Give(nstack);
  return r;
}

}  // namespace zr
