// Real expressions: nodes marked fast (constants, variables without owner or
// index expressions, and operators on them) evaluated straight into a double.
// Such an expression only reads and computes, so when it cannot give a real
// (a string, a missing variable, division by zero...) nothing has happened
// yet: EvalReal gives 0 and the caller evaluates the node in full, which
// reports what is wrong.
//
// The largest such expressions are compiled into a postfix program run on a
// small stack, which costs a few instructions per node instead of a call.
//
// A program's blocks, ifs, loops and assignments to simple variables are laid
// out the same way, as one statement program with the real expressions
// inline; every other statement is a single operation that runs its tree.
#include <algorithm>
#include <deque>

#include "Builtin_Variables.h"
#include "Code_Compile.h"
#include "Code_Exec.h"
#include "Code_Interp.h"
#include "platform/Signals.h"
#include "runner/GameSettings.h"

namespace zr {

namespace {

enum : int32_t {
  kRealEnd,
  kRealConst,
  kRealBuiltin,       // a: variable index
  kRealOwnSelf,       // a: variable index
  kRealOwnImplicit,   // a: variable index; global when declared so
  kRealLocal,         // a: variable index
  kRealGlobal,        // a: variable index
  kRealNot,
  kRealNegate,
  kRealUnary,         // a: operator
  kRealPlus,
  kRealMinus,
  kRealTimes,
  kRealDivide,
  kRealLess,
  kRealLessEqual,
  kRealEqual,
  kRealNotEqual,
  kRealGreaterEqual,
  kRealGreater,
  kRealAnd,
  kRealOr,
  kRealXor,
  kRealBinary,        // a: operator
  // A builtin variable that is a real field of the instance: a, its byte offset.
  kRealField,
  // The operators with a constant right operand in k.
  kRealPlusK,
  kRealMinusK,
  kRealTimesK,
  kRealLessK,
  kRealLessEqualK,
  kRealEqualK,
  kRealNotEqualK,
  kRealGreaterEqualK,
  kRealGreaterK,
  // A builtin variable with a routine that reads a real: a, its index.
  kRealGetter,
  // Statement programs (see StatementBuilder). a: a node's number in the
  // code's node table; k: an operation's position in the program. An
  // operation in a loop knows the loop, where a statement that it runs
  // through the tree may break or continue it.
  kStmtEnd,
  kStmtExec,       // runs node a through the tree
  kStmtGuard,      // what follows is assignment a's real expression; if it
                   // cannot be computed here, the assignment runs through the
                   // tree and the run goes on at k
  kStmtGuardCond,  // what follows is condition a as a real; if it cannot be
                   // computed here, it is evaluated in full and the run goes
                   // on at k with its truth
  kStmtGuardBool,  // the same, for the condition of a loop
  kStmtCond,       // condition a evaluated in full: its truth
  kStmtCondBool,   // the same, for the condition of a loop
  kStmtIfFalse,    // pops the condition; on false goes on at k
  kStmtJump,       // goes on at k
  kStmtStore,      // pops the value of assignment a and stores it
  kStmtStoreOwn,   // the same to a variable of the instance; k: the operator
                   // of a compound assignment, 0 for =
  kStmtScratch,    // what follows leaves its value in a scratch slot, not the
                   // run's result (the first and last parts of a for)
  kStmtResult,     // what follows leaves its value in the run's result
  kStmtRepeat,     // sets counter k to the count of repeat statement a
  kStmtRepeatNext, // counts counter a down, or goes on at k when it is used up
};

// --- Compiling -----------------------------------------------------------------

bool IsOperator(const RToken& n) { return n.fast == kFastUnary || n.fast == kFastBinary; }

// Stack depth the postfix program of `n` needs.
int32_t Depth(const RToken& n) {
  if (n.fast == kFastUnary) return Depth(n.items[0]);
  if (n.fast == kFastBinary) {
    int32_t d = Depth(n.items[0]);
    for (size_t i = 1; i < n.items.size(); ++i) d = std::max(d, 1 + Depth(n.items[i]));
    return d;
  }
  return 1;
}

int32_t BinaryCode(int32_t op) {
  switch (op) {
    case kOpPlus: return kRealPlus;
    case kOpMinus: return kRealMinus;
    case kOpTimes: return kRealTimes;
    case kOpDivide: return kRealDivide;
    case kOpLess: return kRealLess;
    case kOpLessEqual: return kRealLessEqual;
    case kOpAssign:
    case kOpEqual: return kRealEqual;
    case kOpNotEqual: return kRealNotEqual;
    case kOpGreaterEqual: return kRealGreaterEqual;
    case kOpGreater: return kRealGreater;
    case kOpAnd: return kRealAnd;
    case kOpOr: return kRealOr;
    case kOpXor: return kRealXor;
  }
  return kRealBinary;
}

// The form of an operator that takes its right operand from k.
int32_t WithConstant(int32_t code) {
  switch (code) {
    case kRealPlus: return kRealPlusK;
    case kRealMinus: return kRealMinusK;
    case kRealTimes: return kRealTimesK;
    case kRealLess: return kRealLessK;
    case kRealLessEqual: return kRealLessEqualK;
    case kRealEqual: return kRealEqualK;
    case kRealNotEqual: return kRealNotEqualK;
    case kRealGreaterEqual: return kRealGreaterEqualK;
    case kRealGreater: return kRealGreaterK;
  }
  return code;
}

void Emit(const RToken& n, std::vector<RRealOp>& prog) {
  RRealOp op;
  switch (n.fast) {
    case kFastConst: op.code = kRealConst; op.k = n.value.val; break;
    case kFastBuiltin:
      if (const uint32_t field = BuiltinVariables().RealField(n.ind)) {
        op.code = kRealField;
        op.a = int32_t(field - 1);
      } else if (BuiltinVariables().RealGetter(n.ind)) {
        op.code = kRealGetter;
        op.a = n.ind;
      } else {
        op.code = kRealBuiltin;
        op.a = n.ind;
        op.k = n.position;
      }
      break;
    case kFastOwn: op.code = n.ind2 == kOwnerSelf ? kRealOwnSelf : kRealOwnImplicit; op.a = n.ind; break;
    case kFastLocal: op.code = kRealLocal; op.a = n.ind; break;
    case kFastGlobal: op.code = kRealGlobal; op.a = n.ind; break;
    case kFastUnary:
      Emit(n.items[0], prog);
      if (n.ind == kOpPlus) return;
      op.code = n.ind == kOpNot ? kRealNot : n.ind == kOpMinus ? kRealNegate : kRealUnary;
      op.a = n.ind;
      break;
    case kFastBinary:
      // The first operand, then each further one followed by its operator.
      Emit(n.items[0], prog);
      for (size_t i = 1; i < n.items.size(); ++i) {
        const RToken& right = n.items[i];
        RRealOp o;
        o.code = BinaryCode(right.op);
        o.a = right.op;
        if (right.fast == kFastConst && o.code >= kRealPlus && o.code <= kRealGreater && o.code != kRealDivide) {
          o.code = WithConstant(o.code);
          o.k = right.value.val;
        } else {
          Emit(right, prog);
        }
        prog.push_back(o);
      }
      return;
  }
  prog.push_back(op);
}

void Roots(RToken& n, std::vector<RRealOp>& prog) {
  if (IsOperator(n) && Depth(n) <= kMaxRealStack) {
    n.realprog = int32_t(prog.size());
    Emit(n, prog);
    prog.push_back(RRealOp{});  // kRealEnd
    return;
  }
  for (RToken& c : n.items) Roots(c, prog);
}

// Repeat statements nested deeper than this run through the tree (each
// level has a counter of its own in the interpreter).
constexpr int32_t kMaxRepeatNesting = 16;

// Lays out the statements of a program (see kStmt*): blocks, ifs, while, do,
// repeat and for loops whose parts are assignments, assignments to simple
// variables, break and continue; every other statement runs through the tree.
class StatementBuilder {
 public:
  explicit StatementBuilder(CCode& code) : ops_(code.i_stmtprog), nodes_(code.i_stmtnodes), loops_(code.i_stmtloops) {}

  void Statement(const RToken& s) {
    switch (s.kind) {
      case kNodeBlock:
        for (const RToken& item : s.items) Statement(item);
        return;
      case kNodeIf: {
        Condition(s.items[0], false);
        const size_t branch = Op(kStmtIfFalse, 0);
        Statement(s.items[1]);
        if (s.itemnumb >= 3) {
          const size_t jump = Op(kStmtJump, 0);
          Here(branch);
          Statement(s.items[2]);
          Here(jump);
        } else {
          Here(branch);
        }
        return;
      }
      case kNodeWhile: {
        if (!CanLoop()) break;
        const int32_t top = Pc();
        Condition(s.items[0], true);
        const size_t branch = Op(kStmtIfFalse, 0);
        const int32_t loop = Enter(top);
        Statement(s.items[1]);
        Leave(loop);
        Op(kStmtJump, 0, top);
        Here(branch);
        loops_[size_t(loop - 1)].exit = Pc();
        return;
      }
      case kNodeDo: {
        if (!CanLoop()) break;
        const int32_t top = Pc();
        const int32_t loop = Enter(0);
        Statement(s.items[0]);
        Leave(loop);
        loops_[size_t(loop - 1)].next = Pc();
        Condition(s.items[1], true);
        Op(kStmtIfFalse, 0, top);
        loops_[size_t(loop - 1)].exit = Pc();
        return;
      }
      case kNodeFor: {
        if (!CanLoop() || s.itemnumb < 4 || s.items[0].kind != kNodeAssign || s.items[2].kind != kNodeAssign) break;
        Op(kStmtScratch, 0);
        Statement(s.items[0]);
        Op(kStmtResult, 0);
        const int32_t top = Pc();
        Condition(s.items[1], false);
        const size_t branch = Op(kStmtIfFalse, 0);
        const int32_t loop = Enter(0);
        Statement(s.items[3]);
        Leave(loop);
        loops_[size_t(loop - 1)].next = Pc();
        Op(kStmtScratch, 0);
        Statement(s.items[2]);
        Op(kStmtResult, 0);
        Op(kStmtJump, 0, top);
        Here(branch);
        loops_[size_t(loop - 1)].exit = Pc();
        return;
      }
      case kNodeRepeat: {
        if (!CanLoop() || repeats_ >= kMaxRepeatNesting) break;
        Op(kStmtRepeat, Node(s), repeats_);
        const int32_t next = Pc();
        const size_t count = Op(kStmtRepeatNext, repeats_);
        const int32_t loop = Enter(next);
        ++repeats_;
        Statement(s.items[1]);
        --repeats_;
        Leave(loop);
        Op(kStmtJump, 0, next);
        Here(count);
        loops_[size_t(loop - 1)].exit = Pc();
        return;
      }
      case kNodeBreak:
      case kNodeContinue:
        if (loop_ == 0) break;  // outside a loop of this program: a result code
        loop_jumps_.push_back({Op(kStmtJump, 0), loop_, s.kind == kNodeBreak});
        return;
      case kNodeAssign:
        if (s.items[0].kind == kNodeSimpleVariable && Real(s.items[1])) {
          const size_t guard = Op(kStmtGuard, Node(s));
          Emit(s.items[1], ops_);
          const RToken& target = s.items[0];
          if (target.ind >= kUserVariableBase && (target.ind2 == kOwnerSelf || target.ind2 == kOwnerImplicit)) {
            ops_[Op(kStmtStoreOwn, Node(s))].k = CompoundOperator(s.ind);
          } else {
            Op(kStmtStore, Node(s));
          }
          Here(guard);
          return;
        }
        break;
    }
    Op(kStmtExec, Node(s));
  }

  // Points the jumps of break and continue at their loops' ends.
  void Finish() {
    for (const LoopJump& j : loop_jumps_) {
      const RStmtLoop& l = loops_[size_t(j.loop - 1)];
      ops_[j.at].k = double(j.exit ? l.exit : l.next);
    }
  }

 private:
  struct LoopJump {
    size_t at;
    int32_t loop;
    bool exit;
  };
  static bool Real(const RToken& e) { return e.fast != kFastNone && Depth(e) <= kMaxRealStack; }
  int32_t Pc() const { return int32_t(ops_.size()); }
  int32_t Node(const RToken& s) {
    nodes_.push_back(&s);
    return int32_t(nodes_.size()) - 1;
  }
  size_t Op(int32_t code, int32_t a, int32_t at = 0) {
    ops_.push_back(RRealOp{int16_t(code), int16_t(loop_), a, double(at)});
    return ops_.size() - 1;
  }
  // The operation at `at` goes on at the next one to be laid out.
  void Here(size_t at) { ops_[at].k = double(ops_.size()); }
  // A condition leaves its truth on the stack: computed here as a real when
  // it is one, in full otherwise (the messages of loops and of the rest differ).
  void Condition(const RToken& e, bool loop) {
    if (Real(e)) {
      const size_t guard = Op(loop ? kStmtGuardBool : kStmtGuardCond, Node(e));
      Emit(e, ops_);
      Here(guard);
    } else {
      Op(loop ? kStmtCondBool : kStmtCond, Node(e));
    }
  }
  bool CanLoop() const { return loops_.size() < 32000; }
  int32_t Enter(int32_t next) {
    loops_.push_back(RStmtLoop{0, next});
    const int32_t outer = loop_;
    loop_ = int32_t(loops_.size());
    outer_.push_back(outer);
    return loop_;
  }
  void Leave(int32_t) {
    loop_ = outer_.back();
    outer_.pop_back();
  }

  std::vector<RRealOp>& ops_;
  std::vector<const RToken*>& nodes_;
  std::vector<RStmtLoop>& loops_;
  std::vector<LoopJump> loop_jumps_;
  std::vector<int32_t> outer_;
  int32_t loop_ = 0;  // 1 + the innermost loop being laid out, 0 outside loops
  int32_t repeats_ = 0;  // repeat statements around the one being laid out
};

// --- Running -------------------------------------------------------------------

// Scratch values: builtin read routines and the general operators write
// here. None of them runs script code, so one pair serves every nesting.
RValue g_read;
RValue g_right;

inline bool RealIn(CVariableList* vars, int32_t ind, double& out) {
  if (!vars) return false;
  const RVariable* v = vars->Find(ind);
  if (!v || !v->simplevalue.IsReal()) return false;
  out = v->simplevalue.val;
  return true;
}

// A builtin read routine that refused: the real 0 when unset variables read
// as zero, else the unknown-variable error, as the full evaluation gives.
__attribute__((noinline)) int Refused(RunContext& c, int32_t ind, int32_t position, double& out) {
  if (CurrentSettings().opt_uninitzero) {
    out = 0.0;
    return 1;
  }
  std::string m = "Unknown variable ";
  m += VariableName(ind);
  c.code->RecordError(position, m);
  return -1;
}

// 1 read; 0 not a real here (evaluate in full); -1 refused with the error
// recorded (a read routine is asked once per evaluation).
inline int ReadBuiltin(RunContext& c, int32_t ind, int32_t position, double& out) {
  if (!c.self) return 0;
  if (const uint32_t field = BuiltinVariables().RealField(ind)) {
    out = *reinterpret_cast<const double*>(reinterpret_cast<const char*>(c.self) + (field - 1));
    return 1;
  }
  if (const TGetReal get = BuiltinVariables().RealGetter(ind)) {
    out = get(c.self);
    return 1;
  }
  const TGetVariable get = BuiltinVariables().Getter(ind);
  if (!get) return 0;
  if (!get(c.self, 0, g_read)) return Refused(c, ind, position, out);
  if (!g_read.IsReal()) return 0;
  out = g_read.val;
  return 1;
}

inline bool ReadOwn(RunContext& c, int32_t ind, bool implicit, double& out) {
  if (!c.self) return false;
  if (implicit && IsGlobal(ind)) return RealIn(&GlobalVariables(), ind, out);
  return RealIn(StoreOf(c.self), ind, out);
}

__attribute__((noinline)) bool GeneralUnary(int32_t op, double& v) {
  SetReal(g_read, v);
  if (ApplyUnary(op, g_read)) return false;
  v = g_read.val;
  return true;
}

__attribute__((noinline)) bool GeneralBinary(int32_t op, double& l, double r) {
  SetReal(g_read, l);
  SetReal(g_right, r);
  if (ApplyBinary(op, g_read, g_right)) return false;
  l = g_read.val;
  return true;
}

// Where the first and last parts of a for leave their values, one slot per
// nesting of runs (a deque keeps them in place as it grows). Nothing reads
// them.
std::deque<RValue> g_scratch;
RValue& ScratchSlot() {
  const size_t depth = size_t(std::max(0, RunDepth()));
  while (g_scratch.size() <= depth) g_scratch.emplace_back();
  return g_scratch[depth];
}

}  // namespace

// Threaded: every operation ends by jumping straight to the next one's label.
// A real program (`slot` null) gives 1 with its value in `out`, 0 when the
// expression must be evaluated in full, -1 after an error. A statement
// program (of `code`) gives the result code of its statements.
int RunOps(RunContext& c, const RRealOp* p, double& out, RValue* slot, const CCode* code) {
  static void* const kLabels[] = {
      &&end,     &&constant, &&builtin, &&own_self,      &&own_implicit, &&local, &&global,
      &&op_not,  &&negate,   &&unary,   &&plus,          &&minus,        &&times, &&divide,
      &&less,    &&less_equal, &&equal, &&not_equal,     &&greater_equal, &&greater, &&op_and,
      &&op_or,   &&op_xor,   &&binary,    &&field,
      &&plus_k,  &&minus_k,  &&times_k,   &&less_k,  &&less_equal_k, &&equal_k, &&not_equal_k,
      &&greater_equal_k, &&greater_k, &&getter,
      &&stmt_end, &&stmt_exec, &&stmt_guard, &&stmt_guard_cond, &&stmt_guard_bool, &&stmt_cond, &&stmt_cond_bool,
      &&stmt_if_false, &&stmt_jump, &&stmt_store, &&stmt_store_own, &&stmt_scratch, &&stmt_result,
      &&stmt_repeat, &&stmt_repeat_next,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kStmtRepeatNext + 1);
  double stack[kMaxRealStack];
  double* top = stack;  // the next free slot
  const RToken* guarded = nullptr;  // the statement or condition whose real expression runs
  const RRealOp* guard = nullptr;    // its guard
  RValue* into = slot;  // where statements leave their value
  int64_t repeats[kMaxRepeatNesting];  // the counters of repeat statements
  int32_t r;
  if (!c.self) return 0;  // every variable read needs the instance (runs always have one)
#define ZR_NEXT goto* kLabels[(++p)->code]
#define ZR_REAL_BINARY(opcode)         \
  --top;                               \
  RealBinary(opcode, top[-1], top[0]); \
  ZR_NEXT
  goto* kLabels[p->code];
end:
  out = top[-1];
  return 1;
constant:
  *top++ = p->k;
  ZR_NEXT;
builtin:
  if (const int r = ReadBuiltin(c, p->a, int32_t(p->k), *top); r <= 0) {
    if (r < 0) return -1;
    goto fail;
  }
  ++top;
  ZR_NEXT;
own_self:
  if (!ReadOwn(c, p->a, false, *top)) goto fail;
  ++top;
  ZR_NEXT;
own_implicit:
  if (!ReadOwn(c, p->a, true, *top)) goto fail;
  ++top;
  ZR_NEXT;
local:
  if (!RealIn(c.locals, p->a, *top)) goto fail;
  ++top;
  ZR_NEXT;
global:
  if (!RealIn(&GlobalVariables(), p->a, *top)) goto fail;
  ++top;
  ZR_NEXT;
op_not:
  top[-1] = top[-1] < 0.5 ? 1.0 : 0.0;
  ZR_NEXT;
negate:
  top[-1] = -top[-1];
  ZR_NEXT;
unary:
  if (!GeneralUnary(p->a, top[-1])) goto fail;
  ZR_NEXT;
plus:
  ZR_REAL_BINARY(kOpPlus);
minus:
  ZR_REAL_BINARY(kOpMinus);
times:
  ZR_REAL_BINARY(kOpTimes);
divide:
  --top;
  if (top[0] == 0.0) goto fail;  // the full evaluation reports it
  top[-1] /= top[0];
  ZR_NEXT;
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
op_xor:
  ZR_REAL_BINARY(kOpXor);
binary:
  --top;
  if (!GeneralBinary(p->a, top[-1], top[0])) goto fail;
  ZR_NEXT;
field:
  *top++ = *reinterpret_cast<const double*>(reinterpret_cast<const char*>(c.self) + p->a);
  ZR_NEXT;
#define ZR_REAL_BINARY_K(opcode)     \
  RealBinary(opcode, top[-1], p->k); \
  ZR_NEXT
plus_k:
  ZR_REAL_BINARY_K(kOpPlus);
minus_k:
  ZR_REAL_BINARY_K(kOpMinus);
times_k:
  ZR_REAL_BINARY_K(kOpTimes);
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
#undef ZR_REAL_BINARY_K
getter:
  *top++ = BuiltinVariables().RealGetter(p->a)(c.self);
  ZR_NEXT;

stmt_end:
  return kResultNormal;
stmt_exec:
  r = Exec(c, *code->i_stmtnodes[size_t(p->a)], *into);
  if (r == 0) ZR_NEXT;
  goto result;
stmt_guard:
stmt_guard_cond:
stmt_guard_bool:
  guarded = code->i_stmtnodes[size_t(p->a)];
  guard = p;
  ZR_NEXT;
stmt_cond:
stmt_cond_bool:
  r = TestCondition(c, *code->i_stmtnodes[size_t(p->a)], p->code == kStmtCondBool);
  if (r < 0) return r;
  *top++ = r;
  ZR_NEXT;
stmt_if_false:
  --top;
  if (top[0] >= 0.5) ZR_NEXT;
  goto stmt_jump;
stmt_jump:
  if (platform::StopRequested()) return StopForSignal(c, code->i_token);
  p = code->i_stmtprog.data() + int32_t(p->k);
  goto* kLabels[p->code];
stmt_store_own: {
  // Combined in place when the variable exists and holds a real (as =
  // replaces whatever it holds); anything else is stored in general.
  const RToken& target = code->i_stmtnodes[size_t(p->a)]->items[0];
  if (target.ind2 == kOwnerSelf || !IsGlobal(target.ind)) {
    if (CVariableList* vars = StoreOf(c.self)) {
      if (RVariable* v = vars->Find(target.ind)) {
        RValue& cur = v->simplevalue;
        const int32_t op = int32_t(p->k);
        if (op == 0) {
          SetReal(cur, top[-1]);
        } else if (!cur.IsReal() || !RealBinary(op, cur.val, top[-1])) {
          goto stmt_store;
        }
        --top;
        SetReal(*into, cur.val);
        ZR_NEXT;
      }
    }
  }
}
stmt_store:
  --top;
  r = AssignReal(c, *code->i_stmtnodes[size_t(p->a)], top[0], *into);
  if (r == 0) ZR_NEXT;
  goto result;
stmt_scratch:
  into = &ScratchSlot();
  ZR_NEXT;
stmt_result:
  into = slot;
  ZR_NEXT;
stmt_repeat:
  if (!RepeatCount(c, *code->i_stmtnodes[size_t(p->a)], repeats[int32_t(p->k)])) return kResultError;
  ZR_NEXT;
stmt_repeat_next:
  if (repeats[p->a] > 0) {
    --repeats[p->a];
    ZR_NEXT;
  }
  goto stmt_jump;

// A real expression that cannot be computed here: in a real program the
// caller evaluates it in full; in a statement program a condition is
// evaluated in full and an assignment runs through the tree, and the run
// goes on after the expression.
fail:
  if (!slot) return 0;
  top = stack;
  p = guard;
  if (p->code == kStmtGuard) {
    r = Exec(c, *guarded, *into);
    if (r != 0) goto result;
  } else {
    r = TestConditionInFull(c, *guarded, p->code == kStmtGuardBool);
    if (r < 0) return r;
    *top++ = r;
  }
  p = code->i_stmtprog.data() + int32_t(p->k);
  goto* kLabels[p->code];

// A statement run through the tree gave `r`: inside a loop of this program
// break and continue go to their places in it; the rest ends the run.
result:
  if (p->loop != 0) {
    if (r == kResultBreak) {
      p = code->i_stmtprog.data() + code->i_stmtloops[size_t(p->loop - 1)].exit;
      goto* kLabels[p->code];
    }
    if (r == kResultContinue) {
      p = code->i_stmtprog.data() + code->i_stmtloops[size_t(p->loop - 1)].next;
      goto* kLabels[p->code];
    }
  }
  return r;
#undef ZR_REAL_BINARY
#undef ZR_NEXT
}


void BuildRealPrograms(RToken& root, std::vector<RRealOp>& prog) {
  prog.clear();
  Roots(root, prog);
  prog.shrink_to_fit();
}

void BuildStatementProgram(CCode& code) {
  code.i_stmtprog.clear();
  code.i_stmtnodes.clear();
  code.i_stmtloops.clear();
  if (code.i_token.kind != kNodeBlock) return;
  StatementBuilder builder(code);
  builder.Statement(code.i_token);
  builder.Finish();
  code.i_stmtprog.push_back(RRealOp{kStmtEnd, 0, 0, 0.0});
  code.i_stmtprog.shrink_to_fit();
  code.i_stmtnodes.shrink_to_fit();
  code.i_stmtloops.shrink_to_fit();
}

int EvalRealLeaf(RunContext& c, const RToken& n, double& out) {
  switch (n.fast) {
    case kFastConst: out = n.value.val; return 1;
    case kFastBuiltin: return ReadBuiltin(c, n.ind, n.position, out);
    case kFastOwn: return ReadOwn(c, n.ind, n.ind2 == kOwnerImplicit, out);
    case kFastLocal: return RealIn(c.locals, n.ind, out);
    case kFastGlobal: return RealIn(&GlobalVariables(), n.ind, out);
  }
  // An operator inside a larger real expression has no program of its own:
  // it is reached only when that expression could not give a real.
  return 0;
}

}  // namespace zr
