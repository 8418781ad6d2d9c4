// Random programs with scripts, builtin calls, arrays, strings, with,
// switch, locals and every way out of a loop or a run: each is compiled and
// run once through the tree alone and once as a compiled program, and both
// runs must print, fail, give and leave behind exactly the same. A program
// whose runs differ is shown again with as many statements dropped as keep
// the difference.
//
// ZR_PROGRAM_COUNT sets how many programs run, ZR_PROGRAM_SEED where the
// generator starts, and ZR_PROGRAM_STATS=1 prints which node kinds the
// programs contain and how their runs ended; with it, ZR_PROGRAM_SHOW=text
// prints the programs whose error contains that text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Code_Exec.h"
#include "Code_Function.h"
#include "Script_Class.h"
#include "code_test_support.h"

using namespace zr;
using namespace zr::test;

namespace {

std::string g_printed;

std::string Shown(const RValue& v) {
  if (v.IsString()) return "'" + v.str + "'";
  std::ostringstream o;
  o.precision(17);
  o << v.val;
  return o.str();
}

void Print(CInstance*, CInstance*, int, RValue&, RValue* args) {
  if (!g_printed.empty()) g_printed += ' ';
  g_printed += Shown(args[0]);
}

// Every instance starts with the same names, so that code in a with
// body finds them, but with values of its own; `n` is its place in the room.
void SetUpInstance(FakeInstance& inst, int n) {
  CVariableList& vars = inst.vars;
  auto set = [&](const char* name, int32_t element, RValue v) { vars.SetVar(FindVariableIndex(name), element, v); };
  set("a", 0, RValue::Real(n));
  set("b", 0, RValue::Real(1));
  set("c", 0, RValue::Real(2.5));
  set("s", 0, RValue::String("x" + std::to_string(n)));
  set("t", 0, RValue::String("yz"));
  set("v", 0, RValue::Real(10 * n));
  set("arr", 0, RValue::Real(1));
  set("arr", 1, RValue::Real(2.5));
  set("arr", 2, RValue::Real(-1));
  set("arr", 3, RValue::Real(4));
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t col = 0; col < 4; ++col) set("m", r * kArraySize + col, RValue::Real(10 * r + col));
  set("sa", 0, RValue::String("s0"));
  set("sa", 1, RValue::String("s1"));
  set("sa", 2, RValue::String(""));
}

// instance_create and instance_destroy on the test's room; a room that
// has grown to kMostInstances creates no more (noone).
FakeWorld* g_room = nullptr;
constexpr size_t kMostInstances = 40;
void CreateInstance(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  if (g_room->room.size() >= kMostInstances) {
    SetReal(result, kOwnerNoone);
    return;
  }
  FakeInstance* inst = g_room->Add(RoundToInt32(RealOf(args[2])));
  SetUpInstance(*inst, int(g_room->room.size()) - 1);
  SetReal(result, inst->id);
}
void DestroyInstance(CInstance* self, CInstance*, int, RValue&, RValue*) { AsFake(self)->destroyed = true; }

#define show "show_debug_message"

// Calls of scripts per run: every script first takes one from
// global.budget and returns at once when none is left.
constexpr int kScriptBudget = 40;

// Writes a program and the scripts it calls. The instances they meet are
// the running one (object 0, id 100000), two of object 3 (100001, 100002)
// and the one that runs as `other` (object 4, 100003); object 5 has none.
//
// Every run ends: each while, do and for loop counts on a variable of its
// own that nothing else writes, repeat counts are small, and recursion and
// scripts called in loops stop when the budget of calls is spent.
//
// Strings must not grow without bound however often a loop or a recursion
// stores them, so expressions come in three widths. A short one is a string
// of bounded length whatever it reads (a literal, chr, string_copy with a
// literal count, any real); a narrow one is a short one, a variable, or a
// narrow one + a short one (`+=` takes only short ones), so every stored
// string is at most a short one longer than some string before it. Only a
// wide one, which nothing stores (what is shown, compared or measured),
// joins two strings of any length, and a real repeats a string (`*`) only
// there and only a few times: elsewhere the right operand of `*` is a real.
class WideProgramMaker {
 public:
  struct Output {
    std::vector<std::string> scripts;  // scr0, scr1, ...
    std::string program;
    // The texts of the scripts and then of the program with each statement
    // between kBegin and kEnd, for dropping statements (Shrink).
    std::vector<std::string> marked;
  };
  static constexpr char kBegin = '\x01', kEnd = '\x02';

  // The texts of marked scripts and a marked program.
  static Output FromMarked(std::vector<std::string> marked) {
    Output out;
    for (size_t k = 0; k + 1 < marked.size(); ++k) out.scripts.push_back(Plain(marked[k]));
    out.program = Plain(marked.back());
    out.marked = std::move(marked);
    return out;
  }
  static std::string Plain(std::string text) {
    std::erase_if(text, [](char c) { return c == kBegin || c == kEnd; });
    return text;
  }

  explicit WideProgramMaker(uint32_t seed) : rng_(seed) {}

  Output Make() {
    std::vector<std::string> marked;
    scripts_.clear();
    next_name_ = 0;  // names are new within a program; programs share them
    declared_gv_ = false;
    for (int k = 0; k < kScripts; ++k) {
      ScriptShape shape;
      const int n = k == 0 ? 2 : Pick(0, 4);
      for (int i = 0; i < n; ++i) shape.params.push_back(k == 0 && i == 0 ? kReal : Any());
      shape.result = k == 0 ? kReal : Flavor(Pick(0, 2));  // kNone: gives its last assignment's value
      scripts_.push_back(shape);
    }
    for (int k = 0; k < kScripts; ++k) marked.push_back(Script(k));
    Begin(-1);
    std::string p = "var l, ls, la; l = 4; ls = 'L'; la[0] = 0; la[1] = 1; la[2] = 2; ";
    locals_ = {{"l", kReal}, {"ls", kText}};
    for (int i = Pick(2, 9); i > 0; --i) p += Statement(0);
    // The result of a run is what the last statement that gives one left.
    p += show "(l); " show "(ls); ";
    if (OneIn(2)) p += OneIn(2) ? Unit(Assignment(0)) : Statement(0);
    marked.push_back(p);
    return FromMarked(std::move(marked));
  }

 private:
  static constexpr int kScripts = 3;
  enum Flavor { kReal, kText, kNone };  // what an expression is meant to give
  enum Width { kShort, kNarrow, kWide };
  struct ScriptShape {
    std::vector<Flavor> params;
    Flavor result = kNone;
  };

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool OneIn(int n) { return Pick(1, n) == 1; }
  // A choice that makes the run fail (or may): rare enough that most
  // programs run to their end, or close to it.
  bool Mischief() { return OneIn(200); }
  Flavor Any() { return Pick(0, 1) ? kReal : kText; }
  static Flavor Other(Flavor f) { return f == kReal ? kText : kReal; }
  template <size_t N>
  const char* From(const char* const (&list)[N]) {
    return list[size_t(Pick(0, int(N) - 1))];
  }
  std::string Fresh(const char* stem) { return stem + std::to_string(next_name_++); }

  // Starts a piece of code: the program (-1) or script k.
  void Begin(int script) {
    script_ = script;
    loops_ = 0;
    withs_ = 0;
    switches_ = 0;
    locals_.clear();
  }
  bool InScript() const { return script_ >= 0; }
  const ScriptShape* Shape() const { return InScript() ? &scripts_[size_t(script_)] : nullptr; }

  // scr0 takes a count and a value and calls itself with the count less
  // one while it is positive; the others may call the scripts before them.
  std::string Script(int k) {
    Begin(k);
    std::string body = "if (global.budget <= 0) exit; global.budget -= 1; ";
    if (OneIn(3)) {
      const Flavor f = Any();
      body += Unit("var sl; sl = " + Expr(f, kNarrow, 1) + "; ");
      locals_.push_back({"sl", f});
    }
    const int n = Pick(1, 4);
    const int recurse_at = k == 0 ? Pick(0, n) : -1;
    for (int i = 0; i <= n; ++i) {
      if (i == recurse_at) body += Unit(Recursion());
      if (i < n) body += Statement(1);
    }
    const Flavor result = Shape()->result;
    if (result != kNone) body += Unit("return " + Expr(result, kNarrow, 0) + "; ");
    // The count check asks for the highest argumentN the text names.
    const size_t arity = Shape()->params.size();
    if (arity > 0 && body.find("argument" + std::to_string(arity - 1)) == std::string::npos)
      body = "ra = argument" + std::to_string(arity - 1) + "; " + body;
    return body;
  }

  std::string Recursion() {
    const std::string next = "scr0(argument0 - 1, " + Expr(scripts_[0].params[1], kNarrow, 2) + ")";
    switch (Pick(0, 4)) {
      case 0: return "if (argument0 > 0) return " + next + " + " + Expr(kReal, kShort, 2) + "; ";
      case 1: return "if (argument0 > 0) { rv = " + next + "; } ";
      case 2: return "if (argument0 > 0) " show "(" + next + "); ";
      case 3: return "while (argument0 > 0) { argument0 -= 1; rv = scr0(argument0, argument1); } ";
      default: return "repeat (argument0) scr0(argument0 - 1, argument1); ";
    }
  }

  // ---- Expressions --------------------------------------------------------

  std::string Number() {
    static const char* const kNumbers[] = {"0", "1", "2", "3", "0.5", "-1", "7", "0.25", "1.5", "-0.5", "4", "10"};
    return From(kNumbers);
  }
  std::string Text() {
    static const char* const kTexts[] = {"'x'", "'ab'", "''", "\"q\"", "'10'", "'2.5'", "'B'", "'x'"};
    const std::string t = From(kTexts);
    return in_string_ && t[0] == '"' ? "'q'" : t;  // the code of execute_string is in double quotes
  }
  // An array index: one that exists, or now and then a negative, too large
  // or fractional one or a string.
  std::string Index(int depth) {
    if (Mischief()) {
      static const char* const kBad[] = {"-1", "3", "'x'", "-0.6", "2.6", "(a - 5)"};
      return From(kBad);
    }
    switch (Pick(0, 8)) {
      case 0: return "floor(abs(" + Expr(kReal, kNarrow, depth + 1) + ") mod 3)";
      case 1: return From({"0.4", "1.6", "-0.4", "1.5"});  // round to an index
      case 3: return From({"l - 3", "l - 2", "l + -3", "l", "l - 5"});  // a local, shifted or not
      case 2:
        if (const std::string i = Param(kReal); !i.empty()) return "(abs(" + i + ") mod 3)";
        [[fallthrough]];
      default: return From({"0", "1", "2"});
    }
  }
  std::string InstanceRef() {
    static const char* const kOwners[] = {"(100001)", "(100002)", "(3)", "(4)", "other", "self"};
    return Mischief() ? "(noone)" : From(kOwners);
  }
  // An argument of the script being written that is meant to be of
  // flavour f, or "".
  std::string Param(Flavor f) {
    if (!InScript()) return "";
    const std::vector<Flavor>& params = Shape()->params;
    std::vector<int> fit;
    for (size_t i = 0; i < params.size(); ++i)
      if (params[i] == f) fit.push_back(int(i));
    if (fit.empty()) return "";
    const std::string i = std::to_string(fit[size_t(Pick(0, int(fit.size()) - 1))]);
    return OneIn(3) ? "argument[" + i + "]" : "argument" + i;
  }
  std::string Local(Flavor f) {
    std::vector<const std::string*> fit;
    for (const auto& [name, flavor] : locals_)
      if (flavor == f) fit.push_back(&name);
    return fit.empty() ? "" : *fit[size_t(Pick(0, int(fit.size()) - 1))];
  }

  // A variable or element meant to hold a real.
  std::string RealVariable(int depth) {
    if (Mischief()) {  // one that is not set, or not there
      static const char* const kUnset[] = {"rv", "gv", "nothere", "argument[5]", "la[1, 1]", "global.ga[3]"};
      return From(kUnset);
    }
    switch (Pick(0, 13)) {
      case 0: return "a";
      case 1: return "b";
      case 2: return "c";
      case 3: return "v";
      case 4: return "global.g";
      case 5: return "self.b";
      case 6: return InstanceRef() + "." + (OneIn(2) ? "v" : "a");
      case 7: return "arr[" + Index(depth) + "]";
      case 8: return "m[" + Index(depth) + ", " + Index(depth) + "]";
      case 9: return "global.ga[" + Index(depth) + "]";
      case 10:
        if (declared_gv_ && OneIn(3)) return "gv";
        if (const std::string l = Local(kReal); !l.empty()) return l;
        return "c";
      case 11:
        if (InScript()) {
          if (OneIn(4)) return "argument_count";
          if (const std::string p = Param(kReal); !p.empty()) return p;
          return "a";
        }
        return OneIn(2) ? "la[" + Index(depth) + "]" : "l";
      case 12: return "self.arr[" + Index(depth) + "]";
      default: return InstanceRef() + ".arr[" + Index(depth) + "]";
    }
  }
  // A variable or element meant to hold a string.
  std::string TextVariable(int depth) {
    switch (Pick(0, 7)) {
      case 0: return "s";
      case 1: return "t";
      case 2: return "global.gs";
      case 3: return "self.s";
      case 4: return InstanceRef() + ".s";
      case 5: return "sa[" + Index(depth) + "]";
      case 6:
        if (const std::string l = Local(kText); !l.empty()) return l;
        return "t";
      default:
        if (const std::string p = Param(kText); !p.empty()) return p;
        return "self.sa[" + Index(depth) + "]";
    }
  }

  // A call of a script this code may call that gives flavour f (kNone: any
  // script; `unsure`: also those that give their last assignment's value),
  // with narrow arguments; "" when there is none.
  std::string ScriptCall(Flavor f, int depth, bool unsure = false) {
    const int callees = InScript() ? script_ : kScripts;  // a script calls only those before it
    std::vector<int> fit;
    for (int k = 0; k < callees; ++k)
      if (f == kNone || scripts_[size_t(k)].result == f || (unsure && scripts_[size_t(k)].result == kNone) ||
          Mischief())
        fit.push_back(k);
    if (fit.empty()) return "";
    const int k = fit[size_t(Pick(0, int(fit.size()) - 1))];
    const std::vector<Flavor>& params = scripts_[size_t(k)].params;
    int n = int(params.size());
    if (Mischief()) n = n == 0 ? 1 : n + (OneIn(2) ? 1 : -1);  // the count check fails
    std::string call = "scr" + std::to_string(k);
    const bool execute = OneIn(8);  // reports a failure and goes on
    call = execute ? "script_execute(" + call + (n ? ", " : "") : call + "(";
    for (int i = 0; i < n; ++i) {
      if (i) call += ", ";
      if (k == 0 && i == 0) {  // a count, kept small: scr0 may loop that many times
        call += Mischief() ? Text()
                : OneIn(6) ? "(" + Expr(kReal, kNarrow, depth + 1) + " mod 5)"
                           : std::to_string(Pick(0, 4));
      } else {
        call += Expr(i < int(params.size()) ? params[size_t(i)] : Any(), kNarrow, depth + 1);
      }
    }
    return call + ")";
  }

  // A builtin call that gives a real, whatever its arguments are.
  std::string RealCall(int depth) {
    static const char* const kOne[] = {"floor", "abs", "round", "sign", "frac", "sqr", "is_string", "is_real"};
    switch (Pick(0, 5)) {
      case 0: return std::string(From(kOne)) + "(" + Expr(OneIn(6) ? kText : kReal, kWide, depth + 1) + ")";
      case 1: return "string_length(" + Expr(OneIn(6) ? kReal : kText, kWide, depth + 1) + ")";
      case 2:  // real() reports a text that is no number
        if (OneIn(2)) return "ord(" + Expr(kText, kShort, depth + 1) + ")";
        return "real(" + (OneIn(4) ? Expr(kText, kShort, depth + 1) : From({"'10'", "'2.5'", "'-1'", "' 7'"})) + ")";
      case 3: return "string_pos(" + Expr(kText, kShort, depth + 1) + ", " + Expr(kText, kWide, depth + 1) + ")";
      case 4: return std::string(From({"is_string(", "is_real("})) + Expr(Any(), kWide, depth + 1) + ")";
      default:
        return std::string(OneIn(2) ? "min(" : "max(") + Expr(kReal, kShort, depth + 1) + ", " +
               Expr(kReal, kShort, depth + 1) + (OneIn(2) ? ", " + Number() : "") + ")";
    }
  }

  std::string Compare(int depth) {
    static const char* const kCompare[] = {"==", "!=", "<", "<=", ">", ">=", "="};
    const Flavor f = Any();
    return "(" + Expr(f, kWide, depth + 1) + " " + From(kCompare) + " " +
           Expr(Mischief() ? Other(f) : f, kWide, depth + 1) + ")";
  }

  std::string Expr(Flavor f, Width w, int depth) {
    if (f == kNone) f = Any();
    if (Mischief()) f = Other(f);
    if (depth >= 4)
      return f == kReal ? (OneIn(2) ? Number() : RealVariable(depth)) : OneIn(2) ? Text() : TextVariable(depth);
    if (w == kShort) return f == kReal ? ShortReal(depth) : ShortText(depth);
    const int pick = Pick(0, 11);
    if (pick <= 1) return f == kReal ? ShortReal(depth) : ShortText(depth);
    if (pick <= 4) return f == kReal ? RealVariable(depth) : TextVariable(depth);
    if (pick == 5) {
      if (OneIn(2))
        if (std::string call = ScriptCall(f, depth, w == kWide); !call.empty()) return call;
      return f == kReal ? RealCall(depth) : ShortText(depth);
    }
    if (f == kText) {
      switch (pick) {
        case 6:
        case 7:
          if (w == kWide) return "(" + Expr(kText, kWide, depth + 1) + " + " + Expr(kText, kWide, depth + 1) + ")";
          return OneIn(2) ? "(" + Expr(kText, kNarrow, depth + 1) + " + " + ShortText(depth + 1) + ")"
                          : "(" + ShortText(depth + 1) + " + " + Expr(kText, kNarrow, depth + 1) + ")";
        case 8:
          if (w == kWide)
            return "(" + std::string(From({"0", "1", "2", "3", "2.5", "-1"})) + " * " + Expr(kText, kWide, depth + 1) +
                   ")";
          return "string_upper(" + Expr(kText, kNarrow, depth + 1) + ")";
        case 9: return "string(" + Expr(Any(), w, depth + 1) + ")";
        default: return TextVariable(depth);
      }
    }
    switch (pick) {
      case 6:
      case 7:
      case 8: return Binary(w, depth);
      case 9: return std::string(From({"-", "!", "~", "-"})) + Expr(kReal, w, depth + 1);
      case 10: return Compare(depth);
      default: return RealVariable(depth);
    }
  }

  std::string Binary(Width w, int depth) {
    if (depth == 0 && OneIn(100)) {  // deeper than the stack of a real program
      std::string e = RealVariable(3);
      for (int i = Pick(30, 45); i > 0; --i)
        e = "(" + Number() + " " + From({"+", "-", "<", "&&", "|"}) + " " + e + ")";
      return e;
    }
    static const char* const kOps[] = {"+",  "-",  "*",  "/", "div", "mod", "<", "<=", "==", "!=", ">=", ">",
                                       "&&", "||", "^^", "|", "&",   "^",   "+", "-",  "*",  "+",  "<<", ">>"};
    const std::string op = From(kOps);
    std::string right;
    if (op == "+") {
      right = w == kWide ? Expr(kReal, kWide, depth + 1) : Expr(kReal, kShort, depth + 1);
    } else if (op == "*") {
      right = ShortReal(depth + 1);  // a real: never repeats a string
    } else if (op == "<<" || op == ">>") {
      right = From({"1", "2", "3"});
    } else if ((op == "/" || op == "div" || op == "mod") && !Mischief()) {
      right = From({"2", "3", "0.5", "7", "c", "(abs(b) + 1)"});
    } else {
      right = Expr(kReal, w, depth + 1);
    }
    return "(" + Expr(kReal, w, depth + 1) + " " + op + " " + right + ")";
  }

  // Reals, whatever the arguments: no string comes out.
  std::string ShortReal(int depth) {
    if (depth >= 3) return Number();
    switch (Pick(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3: return Number();
      case 4: return "(" + Expr(kReal, kWide, depth + 1) + " mod 5)";
      case 5:
      case 6: return RealCall(depth);
      case 7: return Compare(depth);
      case 8: return "!" + Expr(kReal, kNarrow, depth + 1);
      default: return "floor(" + Expr(kReal, kNarrow, depth + 1) + ")";
    }
  }
  // Strings of bounded length.
  std::string ShortText(int depth) {
    if (depth >= 3) return Text();
    switch (Pick(0, 7)) {
      case 0:
      case 1:
      case 2: return Text();
      case 3: return "chr(" + std::string(OneIn(2) ? "65 + " : "") + Expr(kReal, kNarrow, depth + 1) + ")";
      case 4:
        return "string_copy(" + Expr(kText, kWide, depth + 1) + ", " + Expr(kReal, kNarrow, depth + 1) + ", " +
               From({"0", "1", "2", "3"}) + ")";
      case 5: return "string_char_at(" + Expr(kText, kWide, depth + 1) + ", " + ShortReal(depth + 1) + ")";
      case 6: return "string(" + ShortReal(depth + 1) + ")";
      default: return "string_upper(" + ShortText(depth + 1) + ")";
    }
  }

  // ---- Statements -------------------------------------------------------

  std::string Assignment(int depth) {
    if (OneIn(3)) {  // to a string
      std::string target = TextVariable(depth);
      if (target.rfind("argument", 0) == 0 && !OneIn(4)) target = "t";
      if (OneIn(2)) return target + " += " + Expr(kText, kShort, 1) + "; ";
      return target + " = " + Expr(kText, kNarrow, 1) + "; ";
    }
    static const char* const kRealOps[] = {"=", "=", "=", "+=", "-=", "*=", "/=", "|=", "&=", "^="};
    std::string target = RealVariable(depth);
    if (target.rfind("argument", 0) == 0 && (script_ == 0 || !OneIn(4))) target = "b";  // scr0's count only goes down
    const std::string op = From(kRealOps);
    std::string value;
    if (op == "+=")
      value = Expr(kReal, kShort, 1);
    else if (op == "*=")
      value = ShortReal(1);
    else if (op == "/=" && !Mischief())
      value = From({"2", "4", "0.5", "c", "(abs(c) + 1)"});
    else
      value = Expr(kReal, kNarrow, 1);
    return target + " " + op + " " + value + "; ";
  }

  std::string Block(int depth) {
    std::string b = "{ ";
    for (int i = Pick(0, 3); i > 0; --i) b += Statement(depth);
    return b + "} ";
  }
  // A loop body: loops_ counts the loops this code is inside.
  std::string Body(int depth) {
    ++loops_;
    std::string b = Block(depth);
    --loops_;
    return b;
  }

  std::string Condition(int depth) {
    switch (Pick(0, 3)) {
      case 0: return Compare(depth);
      case 1: return RealVariable(depth);
      default: return Expr(kReal, kNarrow, depth);
    }
  }

  static std::string Unit(const std::string& statement) { return kBegin + statement + kEnd; }
  std::string Statement(int depth) { return Unit(StatementText(depth)); }
  std::string StatementText(int depth) {
    const int deepest = InScript() ? 2 : 3;
    switch (Pick(0, depth >= deepest ? 7 : 24)) {
      case 0:
      case 1:
      case 2:
      case 3: return Assignment(depth);
      case 4: return show "(" + Expr(Any(), kWide, 0) + "); ";
      case 5: return Leave(depth);
      case 6:
        if (std::string call = ScriptCall(kNone, 0); !call.empty()) return call + "; ";
        [[fallthrough]];
      case 7: {
        if (OneIn(6)) return Creation();
        if (!in_string_ && OneIn(5)) return ExecuteString();
        static const char* const kCalls[] = {"abs(a); ", "string_length(s); ", "floor(c); ", "string_upper(t); "};
        return OneIn(2) ? From(kCalls) : RealCall(0) + "; ";
      }
      case 8:
      case 9: {
        std::string st = "if (" + Condition(0) + ") " + Block(depth + 1);
        if (OneIn(2)) st += "else " + (OneIn(2) ? Block(depth + 1) : Statement(depth + 1));
        return st;
      }
      case 10: {
        const std::string n = Fresh("n");
        return "{ " + n + " = 0; while (" + n + " < 3 && " + Condition(1) + ") { " + n + " += 1; " + Body(depth + 1) +
               "} } ";
      }
      case 11: {
        const std::string n = Fresh("n");
        return "{ " + n + " = 0; do { " + n + " += 1; " + Body(depth + 1) + "} until (" + n + " >= 3 || " +
               Condition(1) + "); } ";
      }
      case 12: {
        const std::string i = Fresh("i");
        // A var counter, or an instance's (which a script called from the
        // body may reset, so only one that passes its bound ends it); a
        // counter may turn into a text halfway.
        const bool var = OneIn(2);
        const std::string st = var ? "var " + i + "; " : "";
        const std::string turn = Mischief() ? "if (" + i + " == 1) " + i + " = 'x'; " : "";
        if (OneIn(2))
          return st + "for (" + i + " = 0; " + i + " " + (var ? From({"<", "<=", "!="}) : From({"<", "<="})) + " " +
                 From({"2", "3", "1", "0"}) + "; " + i + " += " + From({"1", "1", "0.5"}) + ") { " + turn +
                 Body(depth + 1) + "} ";
        return st + "for (" + i + " = 3; " + i + " " + (var ? From({">", ">=", "!="}) : From({">", ">="})) + " " +
               From({"0", "1", "-1"}) + "; " + i + " -= 1) { " + turn + Body(depth + 1) + "} ";
      }
      case 13: {
        static const char* const kCounts[] = {
            "0", "1", "2", "3", "2.5", "-1", "(b mod 4)", "argument_count", "(string_length(t) mod 4)"};
        std::string count = Mischief() ? Text() : OneIn(3) ? "(" + Expr(kReal, kNarrow, 1) + " mod 4)" : From(kCounts);
        return "repeat (" + count + ") " + Body(depth + 1);
      }
      case 14:
      case 15: return With(depth);
      case 16:
      case 17: return Switch(depth);
      case 18: {
        if (OneIn(4)) {
          // From here on the name is the global in all code, also where
          // an instance has a variable of that name.
          const std::string name = OneIn(4) ? "c" : "gv";
          declared_gv_ = declared_gv_ || (name == "gv" && !InScript());
          return "globalvar " + name + "; " + name + " = " + Expr(kReal, kNarrow, 1) + "; ";
        }
        const std::string q = Fresh("q");
        const Flavor f = Any();
        std::string st = "var " + q + "; ";
        if (!Mischief()) st += q + " = " + Expr(f, kNarrow, 1) + "; ";  // else read before it is set
        locals_.push_back({q, f});
        return st;
      }
      case 19: {  // an array of two dimensions filled in a loop, then read
        const std::string i = Fresh("i");
        std::string arr = From({"m", "self.m", "global.gm", "la", "(100002).m"});
        if (InScript() && arr == "la") arr = "m";
        const std::string row = From({"0", "1", "2"});
        const std::string col = Mischief() ? "0" : row + " + 1";  // [r, 0] was never set
        return "for (" + i + " = 0; " + i + " < 3; " + i + " += 1) " + arr + "[" + i + ", " + i + " + 1] = " + i +
               " * 10; " show "(" + arr + "[" + row + ", " + col + "]); ";
      }
      case 20:
        if (depth == 0 && OneIn(4)) return Deep();
        [[fallthrough]];
      default: return Block(depth + 1);
    }
  }

  // Statements nested deeper than a compiled program keeps counters or
  // loops for: now and then nothing but repeat loops.
  std::string Deep() {
    const int loops = loops_, withs = withs_;
    const bool repeats_only = OneIn(2);
    std::string head, tail;
    int doubled = 0;
    for (int i = Pick(14, 22); i > 0; --i) {
      switch (repeats_only ? 0 : Pick(0, 4)) {
        case 0:
          head += OneIn(4) && doubled < 3 ? (++doubled, "repeat (2) ") : "repeat (1) ";
          ++loops_;
          break;
        case 1: head += "if (" + Condition(3) + ") "; break;
        case 2:
          head += "with (self) ";
          ++withs_;
          break;
        case 3: {
          const std::string k = Fresh("i");
          head += "for (" + k + " = 0; " + k + " < 1; " + k + " += 1) ";
          ++loops_;
          break;
        }
        default:
          head += "{ " + (OneIn(2) ? Assignment(3) : std::string());
          tail = "} " + tail;
          break;
      }
    }
    const std::string inner = Block(3);
    loops_ = loops;
    withs_ = withs;
    return head + inner + tail;
  }

  // break, continue, exit or return: rare outside the bodies that take them.
  std::string Leave(int depth) {
    const bool inside = loops_ > 0 || withs_ > 0 || switches_ > 0;
    if (inside && !OneIn(3)) return OneIn(2) ? "break; " : "continue; ";
    if (!OneIn(inside ? 3 : 10)) return Assignment(depth);
    if (InScript()) {
      const Flavor result = Shape()->result;
      if (result == kNone && OneIn(2)) return "exit; ";
      return "return " + Expr(result, kNarrow, 0) + "; ";
    }
    switch (Pick(0, 3)) {
      case 0: return "exit; ";
      case 1: return "return " + Expr(Any(), kNarrow, 0) + "; ";
      default: return OneIn(2) ? "break; " : "continue; ";
    }
  }

  // Code compiled and run while the program runs, as a script of its own
  // that may call every script and takes no arguments; its failure is
  // reported and the caller goes on.
  std::string ExecuteString() {
    const int script = script_, loops = loops_, withs = withs_, switches = switches_;
    const std::vector<std::pair<std::string, Flavor>> locals = locals_;
    scripts_.push_back(ScriptShape{});
    Begin(kScripts);
    in_string_ = true;
    std::string code;
    for (int i = Pick(1, 3); i > 0; --i) code += Statement(2);
    in_string_ = false;
    scripts_.pop_back();
    script_ = script, loops_ = loops, withs_ = withs, switches_ = switches;
    locals_ = locals;
    switch (Pick(0, 2)) {
      case 0: return show "(execute_string(\"" + code + "\")); ";
      case 1: return "rv = execute_string(\"" + code + "\", " + Expr(kReal, kNarrow, 1) + "); ";
      default: return "execute_string(\"" + code + "\"); ";
    }
  }

  // Instances made or destroyed on the way: with visits those that were
  // there when it began and skips destroyed ones.
  std::string Creation() {
    switch (Pick(0, 4)) {
      case 0: return "instance_destroy(); ";
      case 1: return "rv = instance_create(0, 0, " + std::string(From({"3", "5"})) + "); ";
      case 2: return "with (instance_create(0, 0, 5)) { v = other.v + 1; " show "(v); } ";
      default: return "instance_create(0, 0, " + std::string(From({"3", "4", "5"})) + "); ";
    }
  }

  std::string With(int depth) {
    static const char* const kWho[] = {"self",   "other",  "all",    "noone", "3", "4",        "5",
                                       "100002", "100003", "100009", "all",   "3", "(100001)", "other"};
    const std::string who = Mischief() ? Text() : From(kWho);
    ++withs_;
    std::string body;
    if (OneIn(3)) {  // the instance reads what the outer one has
      static const char* const kShown[] = {"v", "a", "s", "other.a", "other.v", "other.s", "l"};
      std::string shown = From(kShown);
      if (shown == "l" && InScript()) shown = "v";
      body = "{ " + std::string(OneIn(2) ? "v += other.v; " : "s = other.s + 'w'; ") + show "(" + shown + "); " +
             (OneIn(5) ? Creation() : "") + Block(depth + 1) + "} ";
    } else {
      body = Block(depth + 1);
    }
    --withs_;
    return "with (" + who + ") " + body;
  }

  std::string Switch(int depth) {
    std::string st = "switch (" + Expr(OneIn(3) ? kText : kReal, kNarrow, 1) + ") { ";
    ++switches_;
    for (int i = Pick(1, 4); i > 0; --i) {
      static const char* const kLabels[] = {"0", "1", "2", "3", "0.5", "-1", "'x'", "'ab'", "''", "a", "b", "1 + 1"};
      std::string label = From(kLabels);
      if (OneIn(12)) {  // labels are evaluated in turn until one matches
        if (std::string call = ScriptCall(kNone, 2); !call.empty()) label = call;
      }
      st += OneIn(6) ? "default: " : "case " + label + ": ";
      for (int j = Pick(0, 2); j > 0; --j) st += OneIn(4) ? Unit(Leave(depth + 1)) : Statement(depth + 1);
      if (OneIn(2)) st += "break; ";
    }
    --switches_;
    return st + "} ";
  }

  std::mt19937 rng_;
  std::vector<ScriptShape> scripts_;
  int script_ = -1;
  int loops_ = 0, withs_ = 0, switches_ = 0;
  int next_name_ = 0;
  bool declared_gv_ = false;
  bool in_string_ = false;  // writing the code of an execute_string
  std::vector<std::pair<std::string, Flavor>> locals_;
};

// What a run printed, the error it ended with, its result, the last error
// reported on the way and the variables it left.
struct Outcome {
  std::string log, error, result, report, state;
  bool operator==(const Outcome&) const = default;
};

class RandomPrograms : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    ResetLanguage();
    CurrentSettings().opt_aborterrors = false;
    CurrentSettings().opt_uninitzero = false;
    CurrentSettings().opt_checkargs = true;
    for (auto [name, routine] : {std::pair{"show_debug_message", &Print}, std::pair{"instance_create", &CreateInstance},
                                 std::pair{"instance_destroy", &DestroyInstance}}) {
      saved_.emplace_back(name, GetFunction(FindFunction(name))->f_routine);
      BindFunction(name, routine);
    }
    g_room = &world;
  }
  void TearDown() override {
    for (auto& [name, routine] : saved_) BindFunction(name, routine);
    g_room = nullptr;
    CompileFastPrograms() = true;
    ClearScripts();
    ResetArguments();
    ResetGlobals();
    CodeTest::TearDown();
  }

  // The room as it was at the start, and the variables and globals the
  // programs expect.
  void ResetState() {
    world = FakeWorld();  // ids count from the first again
    self = world.Add(0);
    world.Add(3);
    world.Add(3);
    other_ = world.Add(4);
    for (size_t i = 0; i < world.room.size(); ++i) SetUpInstance(*world.room[i], int(i));
    ResetGlobals();
    auto global = [](const char* name, int32_t element, RValue v) { GlobalSet(FindVariableIndex(name), element, v); };
    global("g", 0, RValue::Real(3));
    global("gs", 0, RValue::String("G"));
    global("ga", 0, RValue::Real(1));
    global("ga", 1, RValue::Real(-2));
    global("ga", 2, RValue::Real(0.5));
    global("budget", 0, RValue::Real(kScriptBudget));
    ResetArguments();
    ClearError();
    ResetErrorReporting();
    g_printed.clear();
  }

  // What the run left: the variables every program may touch, on every
  // instance and in globals.
  std::string State() {
    const bool zero = CurrentSettings().opt_uninitzero;
    CurrentSettings().opt_uninitzero = false;  // what is absent stays out
    static const char* const kNames[] = {"a", "b", "c", "s", "t", "v", "rv", "ra", "arr", "m", "sa", "gv"};
    static const int32_t kElements[] = {0, 1, 2, 3, kArraySize + 1, kArraySize + 2, 2 * kArraySize + 3};
    std::string out;
    RValue v;
    for (auto& inst : world.room) {
      out += inst->destroyed ? "| destroyed" : "|";
      for (const char* name : kNames)
        for (int32_t e : kElements)
          if (inst->vars.GetVar(FindVariableIndex(name), e, v))
            out += std::string(" ") + name + std::to_string(e) + "=" + Shown(v);
    }
    out += " | global";
    for (const char* name : {"g", "gs", "ga", "gm", "gv", "budget"})
      for (int32_t e : kElements)
        if (GlobalGet(FindVariableIndex(name), e, v))
          out += std::string(" ") + name + std::to_string(e) + "=" + Shown(v);
    CurrentSettings().opt_uninitzero = zero;
    return out;
  }

  // Compiles the scripts and `code` (uncompiled, holding the program's
  // text) as compiled programs or for the tree alone, and runs the program.
  Outcome Run(const WideProgramMaker::Output& p, bool fast, CCode& code) {
    Outcome o;
    ClearScripts();
    for (size_t k = 0; k < p.scripts.size(); ++k) {
      auto s = std::make_unique<CScript>();
      s->s_text = p.scripts[k];
      AddScript("scr" + std::to_string(k), std::move(s));
    }
    CompileFastPrograms() = fast;
    for (size_t k = 0; k < p.scripts.size(); ++k) {
      if (!GetScript(int32_t(k))->Compile()) {
        o.error = "scr" + std::to_string(k) + ": " + ErrorText();
        CompileFastPrograms() = true;
        return o;
      }
    }
    if (!code.Compile()) {
      o.error = ErrorText();
      CompileFastPrograms() = true;
      return o;
    }
    ResetState();
    RValue slot;
    // What execute_string compiles on the way is compiled alike.
    const bool ran = zr::Run(AsInstance(self), AsInstance(other_), &code, slot);
    CompileFastPrograms() = true;
    if (!ran) o.error = ErrorText();
    o.log = g_printed;
    // Callers of a failed run see "ERROR", never what it left in the slot.
    o.result = ran ? Shown(slot) : "ERROR";
    if (ErrorOccurred()) o.report = LastErrorText();
    o.state = State();
    return o;
  }

  // Drops statements of a program and its scripts whose runs differ while
  // they still differ: what is left is the shortest such program that
  // dropping whole statements finds.
  WideProgramMaker::Output Shrink(std::vector<std::string> texts) {
    auto differ = [&] {
      const WideProgramMaker::Output p = WideProgramMaker::FromMarked(texts);
      CCode tree(p.program, false), fast(p.program, false);
      return !(Run(p, false, tree) == Run(p, true, fast));
    };
    int tries = 0;
    for (bool dropped = true; dropped && tries < 5000;) {
      dropped = false;
      for (std::string& text : texts) {
        for (size_t at = 0; (at = text.find(WideProgramMaker::kBegin, at)) != std::string::npos && tries < 5000;) {
          size_t end = at;
          for (int depth = 0;; ++end) {
            depth += text[end] == WideProgramMaker::kBegin ? 1 : text[end] == WideProgramMaker::kEnd ? -1 : 0;
            if (depth == 0) break;
          }
          std::string shorter = text.substr(0, at) + text.substr(end + 1);
          std::swap(text, shorter);
          ++tries;
          if (differ()) {
            dropped = true;
          } else {
            std::swap(text, shorter);
            ++at;
          }
        }
      }
    }
    return WideProgramMaker::FromMarked(texts);
  }

  FakeInstance* other_ = nullptr;

 private:
  std::vector<std::pair<std::string, TRoutine>> saved_;
};

const char* NodeKindName(int32_t kind) {
  switch (kind) {
    case kNodeEmptyProgram: return "empty program";
    case kNodeEmpty: return "empty";
    case kNodeConstant: return "constant";
    case kNodeCall: return "call";
    case kNodeVariable: return "variable";
    case kNodeSimpleVariable: return "simple variable";
    case kNodeIf: return "if";
    case kNodeWhile: return "while";
    case kNodeDo: return "do";
    case kNodeFor: return "for";
    case kNodeRepeat: return "repeat";
    case kNodeExit: return "exit";
    case kNodeBreak: return "break";
    case kNodeContinue: return "continue";
    case kNodeWith: return "with";
    case kNodeReturn: return "return";
    case kNodeSwitch: return "switch";
    case kNodeCase: return "case";
    case kNodeDefault: return "default";
    case kNodeVar: return "var";
    case kNodeGlobalVar: return "globalvar";
    case kNodeAssign: return "assign";
    case kNodeBlock: return "block";
    case kNodeUnary: return "unary";
    case kNodeBinary: return "binary";
  }
  return "other";
}

void CountKinds(const RToken& n, std::map<std::string, long>& counts) {
  std::string kind = NodeKindName(n.kind);
  if (n.kind == kNodeCall) kind += n.ind >= kScriptIdBase ? " of a script" : " of a builtin";
  if (n.kind == kNodeVariable) kind += n.itemnumb >= 3 ? " [i, j]" : n.itemnumb == 2 ? " [i]" : " owner.name";
  ++counts[kind];
  for (const RToken& c : n.items) CountKinds(c, counts);
}

std::string Describe(const WideProgramMaker::Output& p, const Outcome& tree, const Outcome& fast) {
  std::string d = CurrentSettings().opt_uninitzero   ? "(unset variables read as 0)\n"
                  : !CurrentSettings().opt_checkargs ? "(argument counts unchecked)\n"
                                                     : "";
  for (size_t k = 0; k < p.scripts.size(); ++k) d += "scr" + std::to_string(k) + ": " + p.scripts[k] + "\n";
  d += "program: " + p.program + "\n";
  for (const auto& [name, o] : {std::pair{"tree", &tree}, std::pair{"fast", &fast}})
    d += std::string(name) + ": " + o->log + " | " + o->error + " | " + o->result + " | " + o->report + "\n";
  if (tree.state != fast.state) d += "tree left:" + tree.state + "\nfast left:" + fast.state + "\n";
  return d;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? int(std::strtol(v, nullptr, 10)) : fallback;
}

TEST_F(RandomPrograms, RunAlikeCompiledAndThroughTheTree) {
  const int count = EnvInt("ZR_PROGRAM_COUNT", 10000);
  const uint32_t seed = uint32_t(EnvInt("ZR_PROGRAM_SEED", 20261213));
  const bool stats = EnvInt("ZR_PROGRAM_STATS", 0) != 0;
  WideProgramMaker maker(seed);
  std::map<std::string, long> nodes, programs_with, endings;
  int failures = 0;
  for (int i = 0; i < count && failures < 5; ++i) {
    const WideProgramMaker::Output p = maker.Make();
    // Now and then unset variables read as 0, or the argument counts go
    // unchecked.
    CurrentSettings().opt_uninitzero = i % 8 == 3;
    CurrentSettings().opt_checkargs = i % 8 != 5;
    CCode tree_code(p.program, false), fast_code(p.program, false);
    const Outcome tree = Run(p, false, tree_code);
    const Outcome fast = Run(p, true, fast_code);
    if (stats) {
      std::map<std::string, long> here;
      if (tree_code.i_compiled) CountKinds(tree_code.i_token, here);
      for (int32_t k = 0; k < ScriptCount(); ++k)
        if (CScript* s = GetScript(k); s && s->s_code && s->s_code->i_compiled) CountKinds(s->s_code->i_token, here);
      for (auto& [kind, n] : here) {
        nodes[kind] += n;
        ++programs_with[kind];
      }
      // The message without its position.
      std::string e = tree.error.substr(tree.error.rfind('\r') == std::string::npos ? 0 : tree.error.rfind('\r') + 1);
      if (e.rfind("at position ", 0) == 0 && e.find(": ") != std::string::npos) e = e.substr(e.find(": ") + 2);
      ++endings[tree.error.empty() ? "finished" : e];
      if (!tree_code.i_compiled) ++endings["(not compiled) " + e];
      if (tree.error.rfind("In script", 0) == 0) ++endings["(in a script) " + e];
      if (!tree.report.empty()) {
        const std::string& r = tree.report;
        std::string last = r.substr(r.find_last_of("\r\n") == std::string::npos ? 0 : r.find_last_of("\r\n") + 1);
        if (last.rfind("at position ", 0) == 0 && last.find(": ") != std::string::npos)
          last = last.substr(last.find(": ") + 2);
        ++endings[(r.rfind("COMPILATION", 0) == 0 ? "(reported, not compiled) " : "(reported, went on) ") + last];
      }
      if (std::getenv("ZR_PROGRAM_SHOW") && e.find(std::getenv("ZR_PROGRAM_SHOW")) != std::string::npos)
        std::printf("%s\n", Describe(p, tree, fast).c_str());
    }
    if (!(tree == fast)) {
      ++failures;
      const WideProgramMaker::Output small = Shrink(p.marked);
      CCode small_tree(small.program, false), small_fast(small.program, false);
      const Outcome st = Run(small, false, small_tree), sf = Run(small, true, small_fast);
      ADD_FAILURE() << "program " << i << " runs differently compiled\n"
                    << Describe(p, tree, fast) << "\nthe same with statements dropped:\n"
                    << Describe(small, st, sf);
    }
  }
  if (stats) {
    std::printf("%d programs from seed %u\nnode kind: nodes, programs with it\n", count, seed);
    for (auto& [kind, n] : nodes) std::printf("  %-16s %8ld %6ld\n", kind.c_str(), n, programs_with[kind]);
    std::printf("how the runs ended\n");
    for (auto& [e, n] : endings) std::printf("  %6ld %s\n", n, e.c_str());
  }
}

}  // namespace
