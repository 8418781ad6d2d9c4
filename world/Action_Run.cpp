/*
 * Runs the action lists of events and compiles them beforehand. RunActions walks an event with
 * Statement, which returns the index of the next action to run or kStop; Skip finds the same index
 * without running anything, so questions, else, blocks and repeat can pass over statements. Apply
 * picks the instances an action targets, and ExecuteOne runs it on each, either by calling a
 * built-in function or by running compiled code with the argument slots and relative flag saved
 * and put back. A pending room request stops the walk at the next check. CompileAction must run on
 * each action before it runs: it turns variable and code actions into compiled code, and arguments
 * into stored values or compiled code.
 */
#include "Action_Run.h"

#include <cmath>

#include "Event_Main.h"
#include "Function_Instance.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "Variable_BuiltIn.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Function_Math.h"
#include "code/Variable_Class.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "runner/Run_Main.h"
#include "runner/TempFolder.h"

namespace zr {

namespace {

// Returned by Statement and Skip to end the walk; it is larger than any action index, so every `>=
// kStop` test catches it.
constexpr int32_t kStop = 10000000;

// True while RoomRequest holds anything but kRequestNone; each running step checks it and stops.
bool Pending() { return RoomRequest != kRequestNone; }

int32_t Count(const CEvent* e) { return e->e_number; }
const CAction* At(const CEvent* e, int32_t i) { return e->GetAction(i); }

// Index just past the statement at `a`, without running it. A block goes up to and including its
// end, and a question or repeat takes the statement after it (an else is left for the caller).
// kStop when `a` is past the end. Example: begin at 3, one action at 4 and end at 5 give 6.
int32_t Skip(CEvent* e, int32_t a) {
  const int32_t n = Count(e);
  if (a >= n) return kStop;
  const CAction* act = At(e, a);
  if (act->act_kind == kActionBegin) {
    int32_t i = a + 1;
    while (i < Count(e) && At(e, i)->act_kind != kActionEnd) {
      i = Skip(e, i);
      if (i >= kStop) return kStop;
    }
    return i + 1;
  }
  if (act->act_isquestion || act->act_kind == kActionRepeat) return Skip(e, a + 1);
  return a + 1;
}

// Evaluates the arguments of `act` into args; false when an evaluation failed
// (the failure was reported).
void EvaluateArguments(CInstance* self, CInstance* other, const CAction& act, RValue* args) {
  // Stops at kMaxActionArguments even when the count is larger. Arguments with compiled code are
  // evaluated for self and other; the rest copy the value stored at compile time.
  for (int32_t i = 0; i < act.act_argumentcount && i < kMaxActionArguments; ++i) {
    if (act.act_argcode[size_t(i)]) {
      RunAndReport(self, other, act.act_argcode[size_t(i)].get(), args[i]);
    } else {
      CopyValue(args[i], act.act_argvalue[size_t(i)]);
    }
  }
}

// Runs one normal or question action on one instance; `result` gets its value.
void ExecuteOne(CInstance* self, CInstance* other, const CAction& act, RValue& result) {
  // A negative function id or missing compiled code leaves the result at 0.
  SetReal(result, 0.0);
  const bool relative = act.act_userelative ? act.act_relative : false;
  if (act.act_exetype == kExeFunction) {
    if (act.act_functionid < 0) return;
    RValue args[kMaxArguments];
    SetArgumentRelative(relative);
    EvaluateArguments(self, other, act, args);
    // Argument code may itself set the flag, so it is set again before the call.
    SetArgumentRelative(relative);
    // A failed call is reported with the current error context, and the error is cleared so the
    // next action starts without it.
    if (!CallFunction(act.act_functionid, self, other, args, act.act_argumentcount, result)) {
      ReportInContext(ErrorText(), false);
      ClearError();
    }
  } else if (act.act_exetype == kExeCode) {
    if (!act.act_codecode) return;
    if (act.act_argumentcount <= 0) {
      // Code actions have no arguments once compiled: only the relative flag
      // is set and put back (the common case, kept free of value copies).
      const bool saved_relative = ArgumentRelative();
      SetArgumentRelative(relative);
      RunAndReport(self, other, act.act_codecode.get(), result);
      SetArgumentRelative(saved_relative);
      return;
    }
    // Code with arguments reads them from the shared argument slots. The caller's values are
    // saved, replaced by the evaluated arguments and restored afterwards, so nested actions do not
    // clobber each other's arguments.
    RValue* slots = ArgumentSlots();
    const int32_t n = std::min<int32_t>(act.act_argumentcount, kMaxActionArguments);
    RValue saved[kMaxActionArguments];
    for (int32_t i = 0; i < n; ++i) CopyValue(saved[i], slots[i]);
    const bool saved_relative = ArgumentRelative();
    RValue args[kMaxActionArguments];
    EvaluateArguments(self, other, act, args);
    for (int32_t i = 0; i < n; ++i) CopyValue(slots[i], args[i]);
    SetArgumentRelative(relative);
    RunAndReport(self, other, act.act_codecode.get(), result);
    // Read again so the restore writes to whatever slots are current after the code ran.
    slots = ArgumentSlots();
    for (int32_t i = 0; i < n; ++i) CopyValue(slots[i], saved[i]);
    SetArgumentRelative(saved_relative);
  }
}

// A question's answer is true when the result is a real of at least 0.5, so a string result counts
// as false; act_isnot flips it. Example: 0.3 gives false, or true with act_isnot.
bool AskOne(CInstance* self, CInstance* other, const CAction& act) {
  RValue r;
  ExecuteOne(self, other, act, r);
  const bool yes = r.IsReal() && r.val >= 0.5;
  return act.act_isnot ? !yes : yes;
}

// Runs the action for the instances it applies to; for a question, the
// answer (true when every instance answers true).
bool Apply(CInstance* self, CInstance* other, const CAction& act, bool question) {
  // A who of -1 (or no apply-to) runs for self. A who of -2 runs for other, with self and other
  // swapped. Any other value names an object, and each instance in the list ObjectListRecursive
  // gives for it runs with other kept.
  const int32_t who = act.act_who;
  RValue r;
  if (!act.act_useapplyto || who == -1) {
    if (question) return AskOne(self, other, act);
    ExecuteOne(self, other, act, r);
    return true;
  }
  if (who == -2) {
    if (question) return AskOne(other, self, act);
    ExecuteOne(other, self, act, r);
    return true;
  }
  // An unknown object, no room or no list counts as done, and for a question it answers true.
  if (who < 0 || who >= ObjectCount()) return true;
  CLiveRoom* room = CurrentRoom();
  if (!room) return true;
  const auto* list = room->ObjectListRecursive(who);
  if (!list) return true;
  // The count is taken once, so instances added during the loop are not visited. The list is read
  // again each time because actions may change it.
  const size_t n = list->size();
  for (size_t k = 0; k < n; ++k) {
    list = room->ObjectListRecursive(who);
    if (!list || k >= list->size()) break;
    CInstance* inst = (*list)[k];
    if (inst->i_marked) continue;
    if (question) {
      // The first false answer ends the question without asking the remaining instances.
      if (!AskOne(inst, other, act)) return false;
    } else {
      ExecuteOne(inst, other, act, r);
    }
    // A room request stops the loop after the current instance.
    if (Pending()) break;
  }
  return true;
}

// Runs the statement at `a` and returns the index of the next one. It returns kStop when the walk
// must end: past the end, on exit, on a pending request, or when an inner statement returned
// kStop.
int32_t Statement(CInstance* self, CInstance* other, CEvent* e, int32_t a) {
  if (a >= Count(e) || Pending()) return kStop;
  const CAction& act = *At(e, a);
  if (act.act_kind == kActionBegin) {
    int32_t i = a + 1;
    while (i < Count(e) && At(e, i)->act_kind != kActionEnd) {
      i = Statement(self, other, e, i);
      if (i >= kStop) return kStop;
    }
    return i + 1;
  }
  if (act.act_kind == kActionRepeat) {
    RValue v;
    if (act.act_argcode[0]) RunAndReport(self, other, act.act_argcode[0].get(), v);
    else CopyValue(v, act.act_argvalue[0]);
    if (Pending()) return kStop;
    // The count is rounded, and zero or negative runs the body not at all. Example: 2.6 runs it 3
    // times, then Skip passes over it.
    const int64_t times = RoundToInt64(RealOf(v));
    for (int64_t t = 0; t < times; ++t)
      if (Statement(self, other, e, a + 1) >= kStop) return kStop;
    return Skip(e, a + 1);
  }
  if (act.act_isquestion) {
    ErrorContext().action_index = a;
    const bool yes = Apply(self, other, act, true);
    // Example: question at 0, action at 1, else at 2, action at 3. A true answer runs 1, finds the
    // else and skips 3, returning 4. A false answer skips 1 and runs 3.
    int32_t n = yes ? Statement(self, other, e, a + 1) : Skip(e, a + 1);
    if (n < Count(e) && At(e, n)->act_kind == kActionElse)
      n = yes ? Skip(e, n + 1) : Statement(self, other, e, n + 1);
    return Pending() ? kStop : n;
  }
  ErrorContext().action_index = a;
  // Exit ends the whole event, even inside a block or repeat, since kStop passes up through every
  // level.
  if (act.act_kind == kActionExit) return kStop;
  Apply(self, other, act, false);
  return Pending() ? kStop : a + 1;
}

}  // namespace

namespace {
// A code action without arguments that applies to self: what Statement,
// Apply and ExecuteOne do for it, without their general paths.
bool IsPlainCode(const CAction& act) {
  return act.act_kind == kActionNormal && !act.act_isquestion && act.act_exetype == kExeCode &&
         act.act_argumentcount <= 0 && (!act.act_useapplyto || act.act_who == -1);
}

void RunPlainCode(CInstance* self, CInstance* other, const CAction& act) {
  if (Pending()) return;
  // Index 0 because this path is taken only when the event holds this single action.
  ErrorContext().action_index = 0;
  if (!act.act_codecode) return;
  const bool saved_relative = ArgumentRelative();
  SetArgumentRelative(act.act_userelative ? act.act_relative : false);
  RValue result;
  RunAndReport(self, other, act.act_codecode.get(), result);
  SetArgumentRelative(saved_relative);
}
}  // namespace

void RunActions(CInstance* self, CInstance* other, CEvent* event) {
  // A null event runs nothing.
  if (!event) return;
  int32_t i = 0;
  // Most events hold one piece of code: it runs directly. Actions that it
  // adds to its own event run after it, as they would otherwise.
  if (Count(event) == 1 && IsPlainCode(*event->e_actions[0])) {
    RunPlainCode(self, other, *event->e_actions[0]);
    if (Pending()) return;
    i = 1;
  }
  while (i < Count(event)) i = Statement(self, other, event, i);
}

// ---- Compiling ------------------------------------------------------------------------

bool CompileAction(CAction& a) {
  // Variable actions become code built from the first two argument strings, with += when relative.
  // Example: "score" and "10", relative, give "score += 10". Zeroing the count leaves no arguments
  // for the loop below.
  if (a.act_kind == kActionVariable) {
    a.act_codestring = a.act_argstring[0] + (a.act_relative ? " += " : " = ") + a.act_argstring[1];
    a.act_kind = kActionNormal;
    a.act_argumentcount = 0;
  } else if (a.act_kind == kActionCode) {
    a.act_codestring = a.act_argstring[0];
    a.act_kind = kActionNormal;
    a.act_argumentcount = 0;
  }
  // Function actions are not compiled here, but their code string is still dropped.
  if (a.act_exetype == kExeCode) {
    auto code = std::make_unique<CCode>(a.act_codestring, false);
    ClearError();
    if (!code->Compile()) {
      // The report names the failing action through the error context, which the callers set
      // before each action.
      ReportInContext("COMPILATION ERROR in code action\r" + ErrorText(), true);
      ClearError();
      return false;
    }
    a.act_codecode = std::move(code);
  }
  a.act_codestring.clear();
  a.act_codestring.shrink_to_fit();
  // Kinds 1 and 15 are taken as literal text. Kind 2 is literal too unless its text starts with a
  // quote, in which case it is compiled like the other kinds.
  for (int32_t i = 0; i < a.act_argumentcount && i < kMaxActionArguments; ++i) {
    int32_t& kind = a.act_argtype[size_t(i)];
    std::string& text = a.act_argstring[size_t(i)];
    bool is_string = kind == 1 || kind == 15;
    if (kind == 2) is_string = text.empty() || (text[0] != '"' && text[0] != '\'');
    // Kind -1 with a stored value, or kind 0 with code, comes from an earlier pass, so compiling
    // again leaves those arguments as they are.
    if (kind == -1 || (kind == 0 && a.act_argcode[size_t(i)])) continue;  // compiled before
    if (is_string) {
      SetString(a.act_argvalue[size_t(i)], text);
      kind = -1;
    } else {
      auto code = std::make_unique<CCode>(text, true);
      ClearError();
      if (!code->Compile()) {
        ReportInContext("COMPILATION ERROR in argument " + std::to_string(i) + "\r" + ErrorText(), true);
        ClearError();
        return false;
      }
      // An expression that compiles to a constant is stored as a value, so running the action
      // evaluates nothing for it.
      if (code->i_kind == CCode::kConstant) {
        CopyValue(a.act_argvalue[size_t(i)], code->i_value);
        kind = -1;
      } else {
        a.act_argcode[size_t(i)] = std::move(code);
        kind = 0;
      }
    }
    // The source text is dropped once a value or code holds it.
    text.clear();
  }
  return true;
}

// Stops at the first action that fails, and action_index then names that action.
bool CompileEvent(CEvent& e) {
  for (int32_t i = 0; i < e.e_number; ++i) {
    ErrorContext().action_index = i;
    if (!CompileAction(*e.GetAction(i))) return false;
  }
  return true;
}

bool CompileObjects() {
  RErrorContext& c = ErrorContext();
  // The error context is saved and restored around the walk, so after the call it is as before,
  // whether compiling failed or not.
  const RErrorContext saved = c;
  bool ok = true;
  for (int32_t o = 0; o < ObjectCount() && ok; ++o) {
    CObject* obj = GetObject(o);
    if (!obj) continue;
    for (int32_t type = 0; type < kEventTypeCount && ok; ++type) {
      for (auto& slot : obj->o_events[size_t(type)]) {
        if (!slot.event) continue;
        c.object_index = o;
        c.event_type = type;
        c.event_number = slot.number;
        if (!CompileEvent(*slot.event)) {
          ok = false;
          break;
        }
      }
    }
  }
  c = saved;
  // Event tables are rebuilt only when every object compiled.
  if (ok) RebuildEventTables();
  return ok;
}

bool CompileTimeLines() {
  RErrorContext& c = ErrorContext();
  const RErrorContext saved = c;
  bool ok = true;
  for (int32_t t = 0; t < TimeLineCount() && ok; ++t) {
    CTimeLine* tl = GetTimeLine(t);
    if (!tl) continue;
    for (int32_t m = 0; m < int32_t(tl->s_event.size()); ++m) {
      // The time line index goes in object_index and the step in event_number. The first failure
      // stops all time lines.
      c.object_index = t;
      c.event_type = kTimeLineEventType;
      c.event_number = tl->s_step[size_t(m)];
      if (!CompileEvent(*tl->s_event[size_t(m)])) {
        ok = false;
        break;
      }
    }
  }
  c = saved;
  return ok;
}

bool PrepareTriggers() {
  for (int32_t t = 0; t < TriggerCount(); ++t) {
    CTrigger* trig = GetTrigger(t);
    // The first trigger whose Prepare fails stops the rest and gives false.
    if (trig && !trig->Prepare()) return false;
  }
  return true;
}

}  // namespace zr
