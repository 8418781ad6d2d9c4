// Pass 2 of the compiler: names become functions, resource indices,
// constants or variables; numbers and strings become constants.
#include <string>

#include "Code_Compile.h"
#include "Code_Constants.h"
#include "Code_Function.h"
#include "Code_Utf.h"
#include "Function_References.h"
#include "Variable_Class.h"

namespace zr {

namespace {

// One lookup per resource kind, indexed by the kind; empty slots are skipped, and the order of
// kinds decides which wins when a name matches several.
TResourceLookup g_lookups[size_t(ResourceKind::Count)] = {};

// The N of argumentN for N in 0..15, else -1.
int32_t ArgumentNumber(std::string_view name) {
  // For example "argument12" gives 12, while "argument16" gives -1 (above 15), "argument07" gives
  // -1 (leading zero) and "argument" or "argument123" give -1 by length.
  constexpr std::string_view prefix = "argument";
  if (name.size() < prefix.size() + 1 || name.size() > prefix.size() + 2 || name.substr(0, prefix.size()) != prefix)
    return -1;
  std::string_view digits = name.substr(prefix.size());
  for (char d : digits)
    if (d < '0' || d > '9') return -1;
  if (digits.size() == 2 && digits[0] == '0') return -1;
  int32_t n = digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + (digits[1] - '0');
  return n <= 15 ? n : -1;
}

}  // namespace

void SetResourceLookup(ResourceKind kind, TResourceLookup lookup) { g_lookups[size_t(kind)] = lookup; }
TResourceLookup ResourceLookup(ResourceKind kind) { return g_lookups[size_t(kind)]; }

// Maps each token to one resolved token in order. A name followed by an opening bracket must be a
// function or script. Any other name is tried as a resource index first, then as a named constant,
// and last becomes a variable. The first unknown function records an error and returns false,
// leaving `out` only partly filled.
bool Resolve(const CCode& code, const std::vector<RToken1>& in, std::vector<RToken2>& out, ArgumentMarks& marks) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const RToken1& t = in[i];
    RToken2 r;
    r.symbol = t.symbol;
    r.position = t.position;
    if (t.symbol == kSymName) {
      const std::string name = Utf16ToUtf8(t.str);  // words are ASCII
      if (i + 1 < in.size() && in[i + 1].symbol == kSymOpen) {
        int32_t id = FindFunction(name);
        if (id < 0) {
          code.RecordError(t.position, "Unknown function or script: " + name);
          return false;
        }
        // Only ids below kScriptIdBase are noted as referenced; script ids pass through unnoted.
        if (id < kScriptIdBase) NoteFunctionReferenced(id);
        r.symbol = kSymFunction;
        r.ind = id;
      } else {
        int32_t index = -1;
        // Stops at the first lookup giving a non-negative index; if none does, `index` ends
        // negative and the name falls through to constants.
        for (TResourceLookup lookup : g_lookups)
          if (lookup && (index = lookup(name)) >= 0) break;
        if (index >= 0) {
          r.symbol = kSymConstant;
          SetReal(r.val, double(index));
        } else if (const RValue* c = FindConstant(name)) {
          r.symbol = kSymConstant;
          r.val = *c;
        } else {
          r.symbol = kSymVariable;
          r.ind = FindVariableIndex(name);
          // A script that reads argument1 and argument3 ends with marks.highest at least 3; the
          // bare name "argument" marks array-style access instead.
          int32_t n = ArgumentNumber(name);
          if (n > marks.highest) marks.highest = n;
          if (name == "argument") marks.array = true;
        }
      }
    } else if (t.symbol == kSymNumber) {
      r.symbol = kSymConstant;
      SetReal(r.val, NumberValue(t.str));
    } else if (t.symbol == kSymString) {
      r.symbol = kSymConstant;
      SetString(r.val, Utf16ToUtf8(t.str));
    }
    out.push_back(std::move(r));
  }
  return true;
}

}  // namespace zr
