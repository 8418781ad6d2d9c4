// The interpreter's statements and its entry points.
#include "Code_Exec.h"

#include <memory>
#include <string>
#include <vector>

#include "Code_Error.h"
#include "Code_Interp.h"
#include "Code_Main.h"
#include "Code_Program.h"
#include "Code_Stack.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"
#include "platform/Signals.h"
#include "runner/Run_Main.h"

namespace zr {

namespace {

// Machine stack that one run may need at most without counting the runs it
// starts: its tree is at most kMaxTreeDepth deep (about 130 bytes a level),
// and a builtin it calls may compile text (at most kMaxParseNesting deep,
// about 400 bytes a level) and free it again. A run that starts with less
// moves to a fresh stack segment.
constexpr size_t kRunStackReserve = size_t(4) << 20;

int32_t g_run_depth = 0;

constexpr const char* kLoopCondition = "Boolean expression expected";
constexpr const char* kCondition = "Expression expected";

// Local stores of finished runs, cleared, for reuse.
std::vector<std::unique_ptr<CVariableList>> g_free_locals;

// 1 true, 0 false, -1 error; a string records `message` at the condition.
int Condition(RunContext& c, const RToken& n, const char* message) {
  RValue v;
  if (!Eval(c, n, v)) return -1;
  if (!v.IsReal()) return RunFail(c, n, message);
  return v.val >= 0.5 ? 1 : 0;
}

int32_t ExecIf(RunContext& c, const RToken& n, RValue& slot);

// The statements of a block, the commonest ones dispatched here.
int32_t ExecBlock(RunContext& c, const RToken& n, RValue& slot) {
  for (const RToken& s : n.items) {
    int32_t r;
    switch (s.kind) {
      case kNodeAssign: r = ExecAssign(c, s, slot); break;
      case kNodeIf:
        if (!StackLow(kStackHardReserve)) {
          r = ExecIf(c, s, slot);
          break;
        }
        [[fallthrough]];
      default: r = Exec(c, s, slot);
    }
    if (r) return r;
  }
  return 0;
}

// Follows a chain of `else if` in a loop rather than by recursion.
int32_t ExecIf(RunContext& c, const RToken& n, RValue& slot) {
  const RToken* node = &n;
  for (;;) {
    int t = Condition(c, node->items[0], kCondition);
    if (t < 0) return -1;
    if (t) return Exec(c, node->items[1], slot);
    if (node->itemnumb < 3) return 0;
    node = &node->items[2];
    if (node->kind != kNodeIf) return Exec(c, *node, slot);
  }
}

int32_t ExecWhile(RunContext& c, const RToken& n, RValue& slot) {
  for (;;) {
    if (platform::StopRequested()) return StopForSignal(c, n);
    int t = Condition(c, n.items[0], kLoopCondition);
    if (t <= 0) return t;
    int32_t r = Exec(c, n.items[1], slot);
    if (r == kResultBreak) return 0;
    if (r != 0 && r != kResultContinue) return r;
  }
}

int32_t ExecDo(RunContext& c, const RToken& n, RValue& slot) {
  for (;;) {
    if (platform::StopRequested()) return StopForSignal(c, n);
    int32_t r = Exec(c, n.items[0], slot);
    if (r == kResultBreak) return 0;
    if (r != 0 && r != kResultContinue) return r;
    int t = Condition(c, n.items[1], kLoopCondition);
    if (t < 0) return -1;
    if (t) return 0;
  }
}

int32_t ExecFor(RunContext& c, const RToken& n, RValue& slot) {
  RValue scratch;
  int32_t r = Exec(c, n.items[0], scratch);
  while (r == 0) {
    if (platform::StopRequested()) return StopForSignal(c, n);
    int t = Condition(c, n.items[1], kCondition);
    if (t <= 0) return t;
    int32_t b = Exec(c, n.items[3], slot);
    if (b == kResultBreak) return 0;
    if (b != 0 && b != kResultContinue) return b;
    r = Exec(c, n.items[2], scratch);
  }
  return r;
}

int32_t ExecRepeat(RunContext& c, const RToken& n, RValue& slot) {
  RValue v;
  if (!Eval(c, n.items[0], v)) return -1;
  if (!v.IsReal()) return RunFail(c, n.items[0], "Repeat count must be a number");
  const int64_t count = RoundToInt64(v.val);
  for (int64_t i = 0; i < count; ++i) {
    if (platform::StopRequested()) return StopForSignal(c, n);
    int32_t r = Exec(c, n.items[1], slot);
    if (r == kResultBreak) return 0;
    if (r != 0 && r != kResultContinue) return r;
  }
  return 0;
}

// Runs the body of a `with` for one instance.
int32_t WithBody(RunContext& c, const RToken& body, CInstance* inst, RValue& slot) {
  CInstance* self = c.self;
  CInstance* other = c.other;
  c.self = inst;
  c.other = self;
  int32_t r = Exec(c, body, slot);
  c.self = self;
  c.other = other;
  return r;
}

int32_t ExecWith(RunContext& c, const RToken& n, RValue& slot) {
  RValue v;
  if (!Eval(c, n.items[0], v)) return -1;
  if (!v.IsReal()) return RunFail(c, n.items[0], "Object id expected");
  const int32_t who = RoundToInt32(v.val);
  const RToken& body = n.items[1];
  const RWithTarget t = WithTarget(c, n.items[0], who);
  switch (t.kind) {
    case RWithTarget::kError: return -1;
    case RWithTarget::kNone: return 0;
    case RWithTarget::kOne: {
      const int32_t r = WithBody(c, body, t.one, slot);
      return r == kResultContinue ? 0 : r;
    }
    case RWithTarget::kMany: break;
  }
  for (int32_t i = 0; i < t.count; ++i) {
    CInstance* inst = WithCandidate(who, i);
    if (!inst) continue;
    int32_t r = WithBody(c, body, inst, slot);
    if (r == kResultBreak) return 0;
    if (r != 0 && r != kResultContinue) return r;
  }
  return 0;
}

int32_t ExecSwitch(RunContext& c, const RToken& n, RValue& slot) {
  RValue v;
  if (!Eval(c, n.items[0], v)) return -1;
  size_t start = n.items.size();
  RValue label;
  for (size_t i = 1; i < n.items.size(); ++i) {
    const RToken& s = n.items[i];
    if (s.kind == kNodeDefault) {
      start = i;
      break;
    }
    if (s.kind == kNodeCase) {
      if (!Eval(c, s.items[0], label)) return -1;
      if (CaseMatches(v, label)) {
        start = i;
        break;
      }
    }
  }
  for (size_t i = start + 1; i < n.items.size(); ++i) {
    const RToken& s = n.items[i];
    if (s.kind == kNodeCase || s.kind == kNodeDefault) continue;
    int32_t r = Exec(c, s, slot);
    if (r == kResultBreak) return 0;
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

bool CaseMatches(const RValue& a, const RValue& b) {
  if (a.kind != b.kind) return false;
  return a.IsReal() ? a.val == b.val : a.str == b.str;
}

RWithTarget WithTarget(RunContext& c, const RToken& at, int32_t who) {
  CInstanceWorld* w = InstanceWorld();
  CInstance* single = nullptr;
  switch (who) {
    case kOwnerLocal: RunError(c, at, "Cannot use local in with statement."); return {RWithTarget::kError};
    case kOwnerGlobal: RunError(c, at, "Cannot use global in with statement."); return {RWithTarget::kError};
    case kOwnerNoone: return {RWithTarget::kNone};
    case kOwnerOther: return {RWithTarget::kOne, c.other};
    case kOwnerSelf:
    case kOwnerImplicit: return {RWithTarget::kOne, c.self};
  }
  if (who < kOwnerLocal || !w) return {RWithTarget::kNone};
  if (who >= kFirstInstanceId) {
    const int32_t count = w->RoomCount();
    for (int32_t i = 0; i < count && !single; ++i) {
      CInstance* inst = w->RoomAt(i);
      if (inst && w->Id(inst) == who) single = inst;
    }
    if (!single || w->IsDestroyed(single)) return {RWithTarget::kNone};
    return {RWithTarget::kOne, single};
  }
  // All instances of the room, or of an object: the candidates are counted
  // first and each position is looked up when its turn comes.
  return {RWithTarget::kMany, nullptr, who == kOwnerAll ? w->RoomCount() : w->ObjectCount(who)};
}

CInstance* WithCandidate(int32_t who, int32_t pos) {
  CInstanceWorld* w = InstanceWorld();
  CInstance* inst = who == kOwnerAll ? w->RoomAt(pos) : w->ObjectAt(who, pos);
  return inst && !w->IsDestroyed(inst) ? inst : nullptr;
}

CVariableList& Locals(RunContext& c) {
  if (!c.locals) {
    if (g_free_locals.empty()) {
      c.locals = new CVariableList();
    } else {
      c.locals = g_free_locals.back().release();
      g_free_locals.pop_back();
    }
  }
  return *c.locals;
}

namespace {

// The value of `return`, or of an expression run, becomes the result only
// once it is complete: a failed one leaves the result as it was.
bool ReturnValue(RunContext& c, const RToken& e, RValue& slot) {
  RValue v;
  if (!Eval(c, e, v)) return false;
  slot = std::move(v);
  return true;
}

// The statements other than assignments and calls.
__attribute__((noinline)) int32_t ExecOther(RunContext& c, const RToken& n, RValue& slot) {
  // Assignments and calls recurse only through expressions, which check the
  // stack themselves; the statements below nest statements.
  if (StackLow(kStackHardReserve)) return RunFail(c, n, "Nesting limit reached: the machine stack is exhausted.");
  switch (n.kind) {
    case kNodeBlock: return ExecBlock(c, n, slot);
    case kNodeIf: return ExecIf(c, n, slot);
    case kNodeWhile: return ExecWhile(c, n, slot);
    case kNodeDo: return ExecDo(c, n, slot);
    case kNodeFor: return ExecFor(c, n, slot);
    case kNodeRepeat: return ExecRepeat(c, n, slot);
    case kNodeExit: return kResultExit;
    case kNodeBreak: return kResultBreak;
    case kNodeContinue: return kResultContinue;
    case kNodeReturn: return ReturnValue(c, n.items[0], slot) ? kResultExit : -1;
    case kNodeWith: return ExecWith(c, n, slot);
    case kNodeSwitch: return ExecSwitch(c, n, slot);
    case kNodeCase: return RunFail(c, n, "Case statement only allowed inside switch statement.");
    case kNodeDefault: return RunFail(c, n, "Default statement only allowed inside switch statement.");
    case kNodeVar: return 0;
    case kNodeGlobalVar:
      for (const RToken& name : n.items) DeclareGlobal(name.ind);
      return 0;
  }
  return RunFail(c, n, "Statement expected.");
}

}  // namespace

// A dispatcher only, so that an assignment, the commonest statement, passes
// through without a frame of its own.
int32_t Exec(RunContext& c, const RToken& n, RValue& slot) {
  switch (n.kind) {
    case kNodeAssign: return ExecAssign(c, n, slot);
    case kNodeCall: return EvalCall(c, n, slot) ? 0 : -1;
    case kNodeIf:
      if (StackLow(kStackHardReserve)) break;  // ExecOther reports it
      return ExecIf(c, n, slot);
  }
  return ExecOther(c, n, slot);
}

// --- Entry points ----------------------------------------------------------

namespace {

struct RunArgs {
  CInstance* self;
  CInstance* other;
  const CCode* code;
  RValue* result;
  bool ok;
};

// Runs the tree of a compiled program or expression.
__attribute__((always_inline)) inline bool RunBody(CInstance* self, CInstance* other, const CCode* code,
                                                   RValue& result) {
  RunContext c;
  c.self = self;
  c.other = other;
  c.code = code;
  const RToken& root = code->i_token;
  int32_t r = 0;
  ++g_run_depth;
  if (!code->i_ops.empty()) {
    r = RunProgram(c, result);
  } else if (code->i_kind == CCode::kExpression) {
    r = ReturnValue(c, root, result) ? 0 : -1;
  } else if (root.kind == kNodeBlock) {
    r = ExecBlock(c, root, result);
  } else if (root.kind != kNodeEmptyProgram) {
    r = RunFail(c, root, "This is not a program.");
  }
  --g_run_depth;
  if (c.locals) {
    c.locals->Clear();
    g_free_locals.emplace_back(c.locals);
  }
  return r != -1;
}

// RunBody on a fresh stack segment.
void RunTree(void* p) {
  RunArgs& a = *static_cast<RunArgs*>(p);
  a.ok = RunBody(a.self, a.other, a.code, *a.result);
}

}  // namespace

namespace {
// The game ends after this step, as when its window is closed, and reports
// nothing more.
void EndGameForSignal() {
  BeginStopping();
  RoomRequest = kRequestEnd;
}
}  // namespace

int32_t StopForSignal(RunContext& c, const RToken& node) {
  EndGameForSignal();
  return RunFail(c, node, kStoppedText);
}

int32_t RunDepth() { return g_run_depth; }

bool Run(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
  ClearError();
  if (platform::StopRequested()) {
    EndGameForSignal();
    SetErrorText(kStoppedText);
    return false;
  }
  if (!code || !code->i_compiled) {
    if (code) code->RecordError(1, "Internal Error: Executing non-compiled code.");
    else SetErrorText("Internal Error: Executing non-compiled code.");
    return false;
  }
  if (code->i_kind == CCode::kConstant) {
    CopyValue(result, code->i_value);
    return true;
  }
  if (!self || !other) {
    code->RecordError(1, "Internal Error: Executing code for nil instance.");
    return false;
  }
  if (g_run_depth >= kMaxRunDepth) {
    code->RecordError(1, "Nesting limit reached: more than " + std::to_string(kMaxRunDepth) +
                             " nested runs of scripts or code.");
    return false;
  }
  FindStackBounds();
  if (!StackLow(kRunStackReserve)) return RunBody(self, other, code, result);
  RunArgs a{self, other, code, &result, false};
  if (!RunOnFreshStack(RunTree, &a)) {
    code->RecordError(1, "Nesting limit reached: no machine stack left for nested code.");
    return false;
  }
  return a.ok;
}

void ReportRunFailure() {
  ReportInContext(ErrorText(), false);
  ClearError();
}

bool RunForValue(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
  if (Run(self, other, code, result)) return true;
  SetString(result, "ERROR");
  return false;
}

}  // namespace zr
