// Lays out a compiled tree as its program (see Code_Program.h): every
// expression in postfix order on the value stack, every statement as
// operations and jumps. The order in which things are evaluated, and the
// node each error is recorded at, are those of the tree.
#include <unordered_map>

#include "Builtin_Variables.h"
#include "Code_Exec.h"
#include "Code_Function.h"
#include "Code_Program.h"
#include "Code_Stack.h"

namespace zr {

namespace {

// Messages of kInsFail, by its a.
const char* const kFailTexts[] = {
    "(Sub-)expression expected.",
    "Statement expected.",
    "Case statement only allowed inside switch statement.",
    "Default statement only allowed inside switch statement.",
    "This is not a program.",
};
enum { kFailExpression, kFailStatement, kFailCase, kFailDefault, kFailProgram };

// N when `ind` is the builtin variable argumentN, else -1.
int32_t ArgumentNumber(int32_t ind) {
  static int32_t first = -1;
  if (first < 0) first = FindBuiltinVariable("argument0");  // the sixteen are registered in order
  if (first < 0 || ind < first || ind >= first + kMaxArguments) return -1;
  return ind - first;
}

class Emitter {
 public:
  explicit Emitter(CCode& code) : code_(code) {}

  bool Program() {
    const RToken& root = code_.i_token;
    if (code_.i_kind == CCode::kExpression) {
      Expr(root);
      Op(kInsReturn, root);
    } else if (root.kind == kNodeBlock) {
      Statement(root);
      Op(kInsEnd, root);
    } else if (root.kind == kNodeEmptyProgram) {
      Op(kInsEnd, root);
    } else {
      Op(kInsFail, root).a = kFailProgram;
    }
    if (!ok_) return false;
    for (const Patch& p : patches_) (p.w ? code_.i_ops[p.at].w : code_.i_ops[p.at].x) = labels_[size_t(p.label)];
    for (CCode::RCase& c : code_.i_cases) c.target = labels_[size_t(c.target)];
    // Room above the deepest point: a call's 16 argument slots and its result.
    code_.i_stack = max_ + kMaxArguments + 1;
    code_.i_withs = max_withs_;
    return true;
  }

 private:
  struct Patch {
    size_t at;
    int32_t label;
    bool w = false;  // the label goes to ROp::w rather than ROp::x
  };
  // Where break and continue go: labels, -1 where they end the run.
  struct Targets {
    int32_t brk = -1;
    int32_t cont = -1;
  };

  // --- Output ------------------------------------------------------------------

  ROp& Op(uint16_t code, const RToken& at) {
    ROp op;
    op.code = code;
    op.node = int32_t(code_.i_nodes.size());
    code_.i_nodes.push_back(&at);
    code_.i_ops.push_back(op);
    return code_.i_ops.back();
  }
  int32_t Label() {
    labels_.push_back(-1);
    return int32_t(labels_.size()) - 1;
  }
  void Bind(int32_t label) { labels_[size_t(label)] = int32_t(code_.i_ops.size()); }
  // An operation that goes on at `label`.
  ROp& JumpOp(uint16_t code, const RToken& at, int32_t label) {
    ROp& op = Op(code, at);
    patches_.push_back({code_.i_ops.size() - 1, label});
    return op;
  }
  void Push(int32_t n = 1) {
    depth_ += n;
    if (depth_ > max_) max_ = depth_;
  }
  void Pop(int32_t n = 1) { depth_ -= n; }
  bool Deep() {
    if (StackLow(kStackHardReserve)) ok_ = false;
    return !ok_;
  }
  int32_t Slot(int32_t ind) {
    auto [it, added] = slots_.emplace(ind, int32_t(code_.i_locals.size()));
    if (added) code_.i_locals.push_back(ind);
    return it->second;
  }
  uint8_t NoResult() const { return scratch_ ? kInsNoResult : 0; }

  // --- Expressions -------------------------------------------------------------

  void Expr(const RToken& n) {
    if (Deep()) return;
    switch (n.kind) {
      case kNodeConstant:
        if (n.value.IsReal()) {
          Op(kInsReal, n).k = n.value.val;
        } else {
          Op(kInsConst, n).a = int32_t(code_.i_consts.size());
          code_.i_consts.push_back(n.value);
        }
        Push();
        return;
      case kNodeSimpleVariable: SimpleRead(n); return;
      case kNodeVariable: VariableRead(n); return;
      case kNodeUnary: {
        Expr(n.items[0]);
        const uint16_t code = n.ind == kOpNot ? kInsNot : n.ind == kOpMinus ? kInsNegate : kInsUnary;
        Op(code, n.items[0]).a = n.ind;
        return;
      }
      case kNodeBinary:
        Expr(n.items[0]);
        for (size_t i = 1; i < n.items.size(); ++i) {
          const RToken& rn = n.items[i];
          if (rn.kind == kNodeConstant && rn.value.IsReal()) {
            const uint16_t code = BinaryCode(rn.op);
            ROp& op = Op(code == kInsBinary ? uint16_t(kInsBinaryK) : uint16_t(kInsPlusK + (code - kInsPlus)), rn);
            op.a = rn.op;
            op.k = rn.value.val;
            continue;
          }
          if (rn.kind == kNodeSimpleVariable && rn.ind2 == kOwnerLocal) {
            // The local's errors and the operator's are both recorded at it.
            ROp& op = Op(kInsBinaryLocal, rn);
            op.a = rn.op;
            op.y = Slot(rn.ind);
            Push();
            Pop();
            continue;
          }
          Expr(rn);
          Op(BinaryCode(rn.op), rn).a = rn.op;
          Pop();
        }
        return;
      case kNodeCall: {
        for (const RToken& arg : n.items) Expr(arg);
        ROp& op = Op(kInsCall, n);
        op.a = n.ind;
        op.b = uint8_t(n.itemnumb);
        Pop(n.itemnumb);
        Push();
        return;
      }
    }
    Op(kInsFail, n).a = kFailExpression;
    Push();
  }

  static uint16_t BinaryCode(int32_t op) {
    switch (op) {
      case kOpPlus: return kInsPlus;
      case kOpMinus: return kInsMinus;
      case kOpTimes: return kInsTimes;
      case kOpMod: return kInsMod;
      case kOpLess: return kInsLess;
      case kOpLessEqual: return kInsLessEqual;
      case kOpEqual: return kInsEqual;
      case kOpNotEqual: return kInsNotEqual;
      case kOpGreaterEqual: return kInsGreaterEqual;
      case kOpGreater: return kInsGreater;
      case kOpAnd: return kInsAnd;
      case kOpOr: return kInsOr;
      case kOpDivide: return kInsDivide;
    }
    return kInsBinary;
  }

  void SimpleRead(const RToken& n) {
    const int32_t ind = n.ind;
    switch (n.ind2) {
      case kOwnerLocal: Op(kInsLocal, n).a = Slot(ind); break;
      case kOwnerSelf:
      case kOwnerImplicit:
        if (ind > kMaxBuiltinIndex) {
          ROp& op = Op(kInsOwn, n);
          op.a = ind;
          op.f = n.ind2 == kOwnerImplicit ? kInsImplicit : 0;
        } else if (ind < 0) {
          Owned(n);
        } else if (const int32_t slot = ArgumentNumber(ind); slot >= 0) {
          Op(kInsArgument, n).a = slot;
        } else if (const uint32_t field = BuiltinVariables().RealField(ind)) {
          Op(kInsField, n).a = int32_t(field - 1);
        } else if (BuiltinVariables().RealGetter(ind)) {
          Op(kInsRealGetter, n).a = ind;
        } else {
          Op(kInsBuiltin, n).a = ind;
        }
        break;
      case kOwnerGlobal: Op(kInsGlobal, n).a = ind; break;
      default: Owned(n); break;
    }
    Push();
  }

  void Owned(const RToken& n) {
    ROp& op = Op(kInsOwned, n);
    op.a = n.ind;
    op.x = n.ind2;
  }

  static bool IsLocalOwner(const RToken& owner) {
    return owner.kind == kNodeConstant && owner.value.IsReal() && owner.value.val == double(kOwnerLocal);
  }

  // An index of the form local + constant or local - constant.
  static bool IsShiftedLocal(const RToken& index) {
    return index.kind == kNodeBinary && index.items.size() == 2 && index.items[0].kind == kNodeSimpleVariable &&
           index.items[0].ind2 == kOwnerLocal && index.items[1].kind == kNodeConstant &&
           index.items[1].value.IsReal() && (index.items[1].op == kOpPlus || index.items[1].op == kOpMinus);
  }
  static double Shift(const RToken& index) {
    return index.items[1].op == kOpPlus ? index.items[1].value.val : -index.items[1].value.val;
  }

  // a[i], a[i + k], a[i - k] of a local array and a local index: the slots
  // of the array and the index, and the shift; false for any other.
  bool LocalElement(const RToken& n, int32_t& array, int32_t& index, double& shift) {
    if (n.kind != kNodeVariable || n.itemnumb != 2 || !IsLocalOwner(n.items[0])) return false;
    const RToken& i = n.items[1];
    if (i.kind == kNodeSimpleVariable && i.ind2 == kOwnerLocal) {
      index = Slot(i.ind);
      shift = 0.0;
    } else if (IsShiftedLocal(i)) {
      index = Slot(i.items[0].ind);
      shift = Shift(i);
    } else {
      return false;
    }
    array = Slot(n.ind);
    return true;
  }

  // The owner (unless it is the constant local) and the indices of a
  // variable node, each checked as soon as it is evaluated.
  void Locate(const RToken& n, bool local) {
    if (!local) {
      Expr(n.items[0]);
      Op(kInsCheckOwner, n.items[0]);
    }
    for (size_t i = 1; i < n.items.size(); ++i) {
      const RToken& index = n.items[i];
      if (index.kind == kNodeSimpleVariable && index.ind2 == kOwnerLocal) {
        Op(kInsLocalIndex, index).a = Slot(index.ind);
        Push();
        continue;
      }
      // i + 1, i - 1 on a local: fused in front of the usual operations.
      const size_t fused = code_.i_ops.size();
      const bool shifted = IsShiftedLocal(index);
      if (shifted) {
        ROp& op = Op(kInsIndexK, index);
        op.a = Slot(index.items[0].ind);
        op.k = Shift(index);
      }
      Expr(index);
      Op(kInsCheckIndex, index);
      if (shifted) code_.i_ops[fused].w = int32_t(code_.i_ops.size());
    }
  }

  void VariableRead(const RToken& n) {
    const bool local = IsLocalOwner(n.items[0]);
    // a[i], a[i + 1], a[i - 1] of a local array and a local index: fused in
    // front of the rest.
    const size_t fused = code_.i_ops.size();
    int32_t array = 0, index = 0;
    double shift = 0.0;
    const bool at = LocalElement(n, array, index, shift);
    if (at) {
      ROp& op = Op(kInsElemAt, n);
      op.a = array;
      op.y = index;
      op.k = shift;
    }
    Locate(n, local);
    const int32_t indices = n.itemnumb - 1;
    ROp& op = Op(local ? kInsLocalElem : kInsVar, n);
    op.a = local ? Slot(n.ind) : n.ind;
    op.b = uint8_t(indices);
    Pop(indices + (local ? 0 : 1));
    Push();
    if (at) code_.i_ops[fused].w = int32_t(code_.i_ops.size());
  }

  // --- Statements --------------------------------------------------------------

  void Statement(const RToken& n) {
    if (Deep()) return;
    switch (n.kind) {
      case kNodeBlock:
        for (const RToken& s : n.items) Statement(s);
        return;
      case kNodeAssign: Assign(n); return;
      case kNodeCall:
        Expr(n);
        if (!scratch_) code_.i_ops.back().f = kInsStatement;
        Op(kInsPopResult, n).f = NoResult();
        Pop();
        return;
      case kNodeIf: If(n); return;
      case kNodeWhile: {
        const int32_t top = Label(), exit = Label();
        Bind(top);
        Condition(n.items[0], exit, true);
        Body(n.items[1], {exit, top});
        JumpOp(kInsLoop, n, top);
        Bind(exit);
        return;
      }
      case kNodeDo: {
        const int32_t top = Label(), next = Label(), exit = Label();
        Bind(top);
        Body(n.items[0], {exit, next});
        Bind(next);
        Expr(n.items[1]);
        JumpOp(kInsUntil, n.items[1], top);
        Pop();
        Bind(exit);
        return;
      }
      case kNodeFor: For(n); return;
      case kNodeRepeat: {
        const int32_t next = Label(), brk = Label(), done = Label();
        Expr(n.items[0]);
        Op(kInsRepeat, n.items[0]);
        Bind(next);
        JumpOp(kInsRepeatNext, n, done);
        Body(n.items[1], {brk, next});
        JumpOp(kInsLoop, n, next);
        Bind(brk);
        Op(kInsPop, n);
        Bind(done);
        Pop();
        return;
      }
      case kNodeExit: Op(kInsEnd, n); return;
      case kNodeBreak: Leave(n, targets_.brk); return;
      case kNodeContinue: Leave(n, targets_.cont); return;
      case kNodeReturn:
        Expr(n.items[0]);
        Op(kInsReturn, n).f = NoResult();
        Pop();
        return;
      case kNodeWith: With(n); return;
      case kNodeSwitch: Switch(n); return;
      case kNodeCase: Op(kInsFail, n).a = kFailCase; return;
      case kNodeDefault: Op(kInsFail, n).a = kFailDefault; return;
      case kNodeVar: return;
      case kNodeGlobalVar:
        for (const RToken& name : n.items) Op(kInsGlobalVar, name).a = name.ind;
        return;
    }
    Op(kInsFail, n).a = kFailStatement;
  }

  // break or continue: a jump, or the end of the run outside any loop.
  void Leave(const RToken& n, int32_t label) {
    if (label < 0) Op(kInsEnd, n);
    else JumpOp(kInsLoop, n, label);
  }

  void Body(const RToken& body, Targets inner) {
    const Targets outer = targets_;
    targets_ = inner;
    Statement(body);
    targets_ = outer;
  }

  void Condition(const RToken& e, int32_t otherwise, bool loop) {
    const size_t fused = code_.i_ops.size();
    ROp cond;
    const bool has_fused = FuseCondition(e, cond) || FuseElementCondition(e, cond);
    if (has_fused && cond.code == kInsFuseIf && cond.a >= 0 && cond.z >= -1 && Comparison(cond.b + 200))
      cond.code = uint16_t(kInsIfLess + (cond.b + 200 - kOpLess));
    if (has_fused) {
      code_.i_ops.push_back(cond);
      patches_.push_back({fused, otherwise});
    }
    Expr(e);
    JumpOp(kInsIfFalse, e, otherwise).b = loop ? 1 : 0;
    Pop();
    if (has_fused) code_.i_ops[fused].w = int32_t(code_.i_ops.size());
  }

  // A plain local (its slot), a real constant (-1, its value in `k`) or
  // argumentN (-2 - N).
  bool LocalOperand(const RToken& n, int32_t& slot, double& k) {
    if (n.kind == kNodeSimpleVariable && n.ind2 == kOwnerLocal) {
      slot = Slot(n.ind);
      return true;
    }
    if (n.kind == kNodeSimpleVariable && (n.ind2 == kOwnerSelf || n.ind2 == kOwnerImplicit)) {
      const int32_t argument = ArgumentNumber(n.ind);
      if (argument < 0) return false;
      slot = -2 - argument;
      return true;
    }
    if (n.kind == kNodeConstant && n.value.IsReal()) {
      slot = -1;
      k = n.value.val;
      return true;
    }
    return false;
  }

  // Fused operations record no error (whatever could fail runs through the
  // operations behind them), so they name no node.

  // A condition of a local and a local or a constant, fused (kInsFuseIf
  // without its targets); false for any other.
  bool FuseCondition(const RToken& e, ROp& op) {
    int32_t slot = -1, other = -1;
    double k = 0.0;
    if (e.kind != kNodeBinary || e.items.size() != 2 || !LocalOperand(e.items[0], slot, k) || slot == -1 ||
        !LocalOperand(e.items[1], other, k))
      return false;
    op = ROp{};
    op.code = kInsFuseIf;
    op.a = slot;
    op.b = uint8_t(e.items[1].op - 200);
    op.z = other;
    op.k = k;
    return true;
  }

  // A condition of a local array's element (as kInsElemAt reads it) and a
  // local, or a constant when the element's index is not shifted, fused
  // (kInsElemIf without its targets); false for any other.
  bool FuseElementCondition(const RToken& e, ROp& op) {
    int32_t array = 0, index = 0, other = -1;
    double shift = 0.0, k = 0.0;
    if (e.kind != kNodeBinary || e.items.size() != 2 || !LocalElement(e.items[0], array, index, shift) ||
        !LocalOperand(e.items[1], other, k) || (other == -1 && shift != 0.0))
      return false;
    op = ROp{};
    op.code = kInsElemIf;
    op.a = array;
    op.y = index;
    op.b = uint8_t(e.items[1].op - 200);
    op.z = other;
    op.k = other == -1 ? k : shift;
    return true;
  }

  // The fused form of an assignment to a local of a local or a constant, or
  // of an operator on a local and a local or a constant (kInsFuseSet without
  // where it goes on); false for any other.
  bool FuseAssignment(const RToken& n, ROp& op) {
    if (n.kind != kNodeAssign) return false;
    const RToken& target = n.items[0];
    const RToken& value = n.items[1];
    if (target.kind != kNodeSimpleVariable || target.ind2 != kOwnerLocal) return false;
    op = ROp{};
    op.code = kInsFuseSet;
    op.a = Slot(target.ind);
    op.x = CompoundOperator(n.ind);
    op.f = NoResult();
    op.z = -1;
    if (value.kind == kNodeBinary) {
      if (value.items.size() != 2 || !LocalOperand(value.items[0], op.y, op.k) || op.y == -1 ||
          !LocalOperand(value.items[1], op.z, op.k))
        return false;
      op.b = uint8_t(value.items[1].op - 200);
    } else if (!LocalOperand(value, op.y, op.k)) {
      return false;
    }
    return true;
  }

  static bool Comparison(int32_t op) { return op >= kOpLess && op <= kOpGreater; }

  // A fused assignment of locals and constants with its operator in the
  // operation code, where it has such a form (no argument operand).
  static ROp Specialised(ROp op) {
    const bool operands = op.y >= -1 && op.z >= -1;
    if (!operands) return op;
    if (op.x == kOpMinus && op.b == 0 && op.y == -1) {
      // x -= k is x += -k, to the last bit.
      op.x = kOpPlus;
      op.k = -op.k;
    }
    if (op.x == 0 && op.b == 0) {
      op.code = kInsMoveLocal;
    } else if (op.x == kOpPlus && op.b == 0) {
      op.code = kInsAddLocal;
    } else if (op.x == 0 && op.y >= 0) {
      switch (op.b + 200) {
        case kOpPlus: op.code = kInsPlusLocal; break;
        case kOpMinus: op.code = kInsMinusLocal; break;
        case kOpTimes: op.code = kInsTimesLocal; break;
        case kOpMod: op.code = kInsModLocal; break;
      }
    }
    return op;
  }

  // A chain of else if, followed in a loop.
  void If(const RToken& first) {
    const int32_t end = Label();
    const RToken* n = &first;
    for (;;) {
      const int32_t otherwise = Label();
      Condition(n->items[0], otherwise, false);
      Statement(n->items[1]);
      if (n->itemnumb < 3) {
        Bind(otherwise);
        break;
      }
      JumpOp(kInsJump, *n, end);
      Bind(otherwise);
      n = &n->items[2];
      if (n->kind != kNodeIf) {
        Statement(*n);
        break;
      }
    }
    Bind(end);
  }

  // The first and last parts of a for leave their values aside, and a
  // break or continue in them is one of the loop around the for.
  void Aside(const RToken& s) {
    const bool outer = scratch_;
    scratch_ = true;
    Statement(s);
    scratch_ = outer;
  }

  // A step and condition of locals and constants (`i += 1`, `i < n`) go
  // round in one operation (kInsForStep with the condition after it) in
  // front of their usual operations.
  void For(const RToken& n) {
    const int32_t top = Label(), next = Label(), exit = Label(), body = Label(), usual = Label();
    Aside(n.items[0]);
    Bind(top);
    Condition(n.items[1], exit, false);
    Bind(body);
    Body(n.items[3], {exit, next});
    Bind(next);
    ROp step, cond;
    const bool outer = scratch_;
    scratch_ = true;  // the step's value is set aside
    const bool fused = FuseAssignment(n.items[2], step);
    scratch_ = outer;
    size_t cond_at = 0;
    if (fused && FuseCondition(n.items[1], cond)) {
      step.code = kInsForStep;
      if (const ROp add = Specialised(step);
          add.code == kInsAddLocal && cond.a == step.a && cond.z >= -1 && Comparison(cond.b + 200)) {
        step = add;
        step.code = uint16_t(kInsForAddLess + (cond.b + 200 - kOpLess));
      }
      code_.i_ops.push_back(step);
      patches_.push_back({code_.i_ops.size() - 1, usual, true});
      cond_at = code_.i_ops.size();
      code_.i_ops.push_back(cond);
      patches_.push_back({cond_at, exit});
      patches_.push_back({cond_at, body, true});
    }
    Bind(usual);
    Aside(n.items[2]);
    if (cond_at) code_.i_ops[cond_at].y = int32_t(code_.i_ops.size());
    JumpOp(kInsLoop, n, top);
    Bind(exit);
  }

  // The target is evaluated into a state of its own (RWith); break and
  // continue in the body belong to the with.
  void With(const RToken& n) {
    const int32_t body = Label(), next = Label(), brk = Label(), end = Label();
    Expr(n.items[0]);
    JumpOp(kInsWith, n.items[0], end);
    Pop();
    if (++withs_ > max_withs_) max_withs_ = withs_;
    Bind(body);
    Body(n.items[1], {brk, next});
    Bind(next);
    JumpOp(kInsWithNext, n, body);
    JumpOp(kInsJump, n, end);
    Bind(brk);
    // From a single instance, break leaves whatever is around the with.
    if (targets_.brk < 0) Op(kInsWithBreak, n).x = -1;
    else JumpOp(kInsWithBreak, n, targets_.brk);
    --withs_;
    Bind(end);
  }

  // The value stays on the stack while the labels are tried in order; the
  // first match or a default pops it and goes on at its place among the
  // statements.
  void Switch(const RToken& n) {
    const int32_t end = Label();
    Expr(n.items[0]);
    std::vector<int32_t> places(n.items.size(), -1);
    // Whether the search for the place to start is laid out: in one
    // operation when every label before a default is a real constant.
    bool dispatched = false;
    if (RealCases(n)) {
      ROp& op = JumpOp(kInsSwitchReal, n, end);  // no match and no default: the end
      op.a = int32_t(code_.i_cases.size());
      const size_t at = code_.i_ops.size() - 1;
      const size_t otherwise = patches_.size() - 1;
      for (size_t i = 1; i < n.items.size(); ++i) {
        const RToken& s = n.items[i];
        if (s.kind != kNodeCase && s.kind != kNodeDefault) continue;
        places[i] = Label();
        if (s.kind == kNodeDefault) {
          patches_[otherwise].label = places[i];
          break;
        }
        code_.i_cases.push_back({s.items[0].value.val, places[i]});
      }
      code_.i_ops[at].y = int32_t(code_.i_cases.size()) - code_.i_ops[at].a;
      dispatched = true;
    }
    bool defaulted = false;
    for (size_t i = 1; i < n.items.size() && !dispatched && !defaulted; ++i) {
      const RToken& s = n.items[i];
      if (s.kind == kNodeDefault) {
        places[i] = Label();
        Op(kInsPop, s);
        JumpOp(kInsJump, s, places[i]);
        defaulted = true;
      } else if (s.kind == kNodeCase) {
        places[i] = Label();
        Expr(s.items[0]);
        JumpOp(kInsCase, s, places[i]);
        Pop();
      }
    }
    if (!dispatched && !defaulted) {  // no label matched: the value goes, the switch ends
      Op(kInsPop, n);
      JumpOp(kInsJump, n, end);
    }
    Pop();
    bool started = false;
    const Targets outer = targets_;
    targets_.brk = end;
    for (size_t i = 1; i < n.items.size(); ++i) {
      const RToken& s = n.items[i];
      if (s.kind == kNodeCase || s.kind == kNodeDefault) {
        if (places[i] >= 0) Bind(places[i]);
        started = true;
      } else if (started) {
        Statement(s);
      }
    }
    targets_ = outer;
    Bind(end);
  }

  // Whether every case before the first default is a real constant.
  static bool RealCases(const RToken& n) {
    for (size_t i = 1; i < n.items.size(); ++i) {
      const RToken& s = n.items[i];
      if (s.kind == kNodeDefault) return true;
      if (s.kind == kNodeCase && (s.items[0].kind != kNodeConstant || !s.items[0].value.IsReal())) return false;
    }
    return true;
  }

  // An assignment that has a fused form gets it in front of the rest.
  void Assign(const RToken& n) {
    ROp fused;
    const size_t at = code_.i_ops.size();
    const bool has_fused = FuseAssignment(n, fused);
    if (has_fused) code_.i_ops.push_back(Specialised(fused));
    AssignUnfused(n);
    if (has_fused) code_.i_ops[at].w = int32_t(code_.i_ops.size());
  }

  void AssignUnfused(const RToken& n) {
    const RToken& target = n.items[0];
    const int32_t op = CompoundOperator(n.ind);
    const uint8_t flags = NoResult();
    if (target.kind == kNodeSimpleVariable) {
      if (AppendToLocal(n)) return;
      const int32_t ind = target.ind;
      const int32_t owner = target.ind2;
      uint16_t code = kInsSetVar;
      int32_t a = ind;
      uint8_t f = flags;
      if (owner == kOwnerLocal) {
        code = kInsSetLocal;
        a = Slot(ind);
      } else if (ind > kMaxBuiltinIndex && (owner == kOwnerSelf || owner == kOwnerImplicit)) {
        code = kInsSetOwn;
        if (owner == kOwnerImplicit) f |= kInsImplicit;
      } else if (ind > kMaxBuiltinIndex && owner == kOwnerGlobal) {
        code = kInsSetGlobal;
      } else {
        Op(kInsReal, target).k = double(owner);
        Push();
      }
      Expr(n.items[1]);
      ROp& o = Op(code, n);
      o.a = a;
      o.x = op;
      o.f = f;
      Pop(code == kInsSetVar ? 2 : 1);
      return;
    }
    if (target.kind != kNodeVariable) {  // the parser makes none
      ok_ = false;
      return;
    }
    const bool local = IsLocalOwner(target.items[0]);
    Locate(target, local);
    Expr(n.items[1]);
    const int32_t indices = target.itemnumb - 1;
    ROp& o = Op(local ? kInsSetLocalElem : kInsSetVar, n);
    o.a = local ? Slot(target.ind) : target.ind;
    o.b = uint8_t(indices);
    o.x = op;
    o.f = flags;
    Pop(1 + indices + (local ? 0 : 1));
  }

  // `x = x + a - b ...` on a local: the operands are evaluated first, then
  // combined into the local in place, so a text that grows piece by piece
  // is not copied each time. Nothing an operand does can change a local of
  // this run, so the value and the errors are those of the expression.
  bool AppendToLocal(const RToken& n) {
    const RToken& target = n.items[0];
    const RToken& value = n.items[1];
    if (n.ind != kOpAssign || target.ind2 != kOwnerLocal || value.kind != kNodeBinary) return false;
    const size_t count = value.items.size() - 1;
    if (count < 1 || count > kMaxArguments) return false;
    const RToken& first = value.items[0];
    if (first.kind != kNodeSimpleVariable || first.ind2 != kOwnerLocal || first.ind != target.ind) return false;
    for (size_t i = 1; i < value.items.size(); ++i)
      if (value.items[i].op != kOpPlus && value.items[i].op != kOpMinus) return false;
    const int32_t slot = Slot(target.ind);
    Op(kInsCheckLocal, first).a = slot;
    for (size_t i = 1; i < value.items.size(); ++i) Expr(value.items[i]);
    ROp& op = Op(kInsAppendLocal, value);
    op.a = slot;
    op.b = uint8_t(count);
    op.f = NoResult();
    Pop(int32_t(count));
    return true;
  }

  CCode& code_;
  std::vector<int32_t> labels_;
  std::vector<Patch> patches_;
  std::unordered_map<int32_t, int32_t> slots_;
  Targets targets_;
  int32_t depth_ = 0, max_ = 0;
  int32_t withs_ = 0, max_withs_ = 0;
  bool scratch_ = false;
  bool ok_ = true;
};

}  // namespace

const char* FailText(int32_t a) { return kFailTexts[a]; }

bool BuildProgram(CCode& code) {
  code.ClearProgram();
  if (!Emitter(code).Program()) {
    code.ClearProgram();
    return false;
  }
  code.i_ops.shrink_to_fit();
  code.i_nodes.shrink_to_fit();
  return true;
}

}  // namespace zr
