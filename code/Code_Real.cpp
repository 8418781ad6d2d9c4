// Real expressions: nodes marked fast (constants, variables without owner or
// index expressions, and operators on them) evaluated straight into a double.
// Such an expression only reads and computes, so when it cannot give a real
// (a string, a missing variable, division by zero...) nothing has happened
// yet: EvalReal returns false and the caller evaluates the node in full,
// which reports what is wrong.
//
// The largest such expressions are compiled into a postfix program run on a
// small stack, which costs a few instructions per node instead of a call.
//
// A program's blocks, ifs and assignments to simple variables are laid out
// the same way, as one statement program with the real expressions inline;
// every other statement is a single operation that runs its tree.
#include "Builtin_Variables.h"
#include "Code_Compile.h"
#include "Code_Exec.h"
#include "Code_Interp.h"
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
  // A builtin variable that is a real field of the instance: a byte offset.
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
  // code's node table; k: an operation's position in the program.
  kStmtEnd,
  kStmtExec,     // runs node a through the tree
  kStmtGuard,    // what follows is node a's real expression; if it cannot be
                 // computed here, node a runs through the tree and the run
                 // goes on at k
  kStmtIfFalse,  // pops the condition; on false goes on at k
  kStmtJump,     // goes on at k
  kStmtStore,    // pops the value of assignment a and stores it
  kStmtStoreOwn, // the same to a variable of the instance; k: the operator
                 // of a compound assignment, 0 for =
};

// --- Compiling -----------------------------------------------------------------

bool IsOperator(const RToken& n) { return n.fast == kFastUnary || n.fast == kFastBinary; }

// Stack depth the postfix program of `n` needs.
int32_t Depth(const RToken& n) {
  if (n.fast == kFastUnary) return Depth(n.items[0]);
  if (n.fast == kFastBinary) return std::max(Depth(n.items[0]), 1 + Depth(n.items[1]));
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
      Emit(n.items[0], prog);
      op.code = BinaryCode(n.ind);
      op.a = n.ind;
      if (n.items[1].fast == kFastConst && op.code >= kRealPlus && op.code <= kRealGreater && op.code != kRealDivide) {
        op.code = WithConstant(op.code);
        op.k = n.items[1].value.val;
      } else {
        Emit(n.items[1], prog);
      }
      break;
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

// Lays out the statements of a program (see kStmt*).
class StatementBuilder {
 public:
  StatementBuilder(std::vector<RRealOp>& ops, std::vector<const RToken*>& nodes) : ops_(ops), nodes_(nodes) {}

  void Statement(const RToken& s) {
    switch (s.kind) {
      case kNodeBlock:
        for (const RToken& item : s.items) Statement(item);
        return;
      case kNodeIf:
        if (Real(s.items[0])) {
          const size_t guard = Guard(s);
          Emit(s.items[0], ops_);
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
          Here(guard);
          return;
        }
        break;
      case kNodeAssign:
        if (s.items[0].kind == kNodeSimpleVariable && Real(s.items[1])) {
          const size_t guard = Guard(s);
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

 private:
  static bool Real(const RToken& e) { return e.fast != kFastNone && Depth(e) <= kMaxRealStack; }
  int32_t Node(const RToken& s) {
    nodes_.push_back(&s);
    return int32_t(nodes_.size()) - 1;
  }
  size_t Op(int32_t code, int32_t a) {
    ops_.push_back(RRealOp{code, a, 0.0});
    return ops_.size() - 1;
  }
  size_t Guard(const RToken& s) { return Op(kStmtGuard, Node(s)); }
  // The operation at `at` goes on at the next one to be laid out.
  void Here(size_t at) { ops_[at].k = double(ops_.size()); }

  std::vector<RRealOp>& ops_;
  std::vector<const RToken*>& nodes_;
};

// --- Running -------------------------------------------------------------------

// Scratch values: builtin read routines and the general operators write
// here. None of them runs script code, so one pair serves every nesting.
RValue g_read;
RValue g_right;

inline bool RealIn(CVariableList* vars, int32_t ind, double& out) {
  if (!vars) return false;
  const RVariable* v = vars->Find(ind);
  if (!v || v->simplevalue.kind != 0) return false;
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
  if (g_read.kind != 0) return 0;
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
      &&stmt_end, &&stmt_exec, &&stmt_guard, &&stmt_if_false, &&stmt_jump, &&stmt_store, &&stmt_store_own,
  };
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kStmtStoreOwn + 1);
  double stack[kMaxRealStack];
  double* top = stack;  // the next free slot
  const RToken* guarded = nullptr;  // the statement whose real expression runs
  int32_t resume = 0;
  if (!c.self) return 0;  // every variable read needs the instance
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
  if (const int32_t r = Exec(c, *code->i_stmtnodes[size_t(p->a)], *slot)) return r;
  ZR_NEXT;
stmt_guard:
  guarded = code->i_stmtnodes[size_t(p->a)];
  resume = int32_t(p->k);
  ZR_NEXT;
stmt_if_false:
  --top;
  if (top[0] >= 0.5) ZR_NEXT;
  p = code->i_stmtprog.data() + int32_t(p->k);
  goto* kLabels[p->code];
stmt_jump:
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
        } else if (cur.kind != 0 || !RealBinary(op, cur.val, top[-1])) {
          goto stmt_store;
        }
        --top;
        SetReal(*slot, cur.val);
        ZR_NEXT;
      }
    }
  }
}
stmt_store:
  --top;
  if (const int32_t r = AssignReal(c, *code->i_stmtnodes[size_t(p->a)], top[0], *slot)) return r;
  ZR_NEXT;

// A real expression that cannot be computed here: in a real program the
// caller evaluates it in full; in a statement program its statement runs
// through the tree, which evaluates it in full, and the run goes on after it.
fail:
  if (!slot) return 0;
  top = stack;
  if (const int32_t r = Exec(c, *guarded, *slot)) return r;
  p = code->i_stmtprog.data() + resume;
  goto* kLabels[p->code];
#undef ZR_REAL_BINARY
#undef ZR_NEXT
}


void BuildRealPrograms(RToken& root, std::vector<RRealOp>& prog) {
  prog.clear();
  Roots(root, prog);
  prog.shrink_to_fit();
}

void BuildStatementProgram(const RToken& root, std::vector<RRealOp>& ops, std::vector<const RToken*>& nodes) {
  ops.clear();
  nodes.clear();
  if (root.kind != kNodeBlock) return;
  StatementBuilder(ops, nodes).Statement(root);
  ops.push_back(RRealOp{kStmtEnd, 0, 0.0});
  ops.shrink_to_fit();
  nodes.shrink_to_fit();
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
