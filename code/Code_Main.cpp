#include "Code_Main.h"

#include <algorithm>

#include "Code_Compile.h"
#include "Code_Error.h"
#include "Code_Program.h"
#include "Code_Stack.h"
#include "Code_Utf.h"
#include "Variable_Class.h"

namespace zr {

bool& CompileFastPrograms() {
  static bool on = true;
  return on;
}

void CCode::Create(std::string_view text, bool isexpression) {
  Destroy();
  i_str = Utf8ToUtf16(text);
  i_kind = isexpression ? kExpression : kProgram;
  i_compiled = false;
  i_value = RValue();
  i_Args = 0;
  i_ArgArray = false;
}

std::string CCode::GetText() const { return Utf16ToUtf8(i_str); }

void CCode::Destroy() {
  i_token = RToken();
  ClearProgram();
  i_compiled = false;
}

void CCode::ClearProgram() {
  i_ops.clear();
  i_nodes.clear();
  i_consts.clear();
  i_locals.clear();
  i_cases.clear();
  i_stack = 0;
  i_withs = 0;
}

void CCode::RecordError(int32_t position, std::string_view message) const {
  zr::RecordError(i_str, i_kind == kProgram, position, message);
}

bool CCode::Compile() {
  ClearError();
  if (i_compiled) {
    RecordError(1, "Internal Error: Recompiling compiled code.");
    return false;
  }
  FindStackBounds();
  std::vector<RToken1> raw;
  std::vector<RToken2> tokens;
  ArgumentMarks marks;
  RToken root;
  const bool expression = i_kind != kProgram;
  if (!Tokenize(*this, raw) || !Resolve(*this, raw, tokens, marks) || !Parse(*this, tokens, expression, root) ||
      !Finish(*this, root))
    return false;
  i_token = std::move(root);
  if (CompileFastPrograms()) BuildProgram(*this);
  i_Args = marks.highest + 1;
  i_ArgArray = marks.array;
  if (expression && i_token.kind == kNodeConstant) {
    i_kind = kConstant;
    i_value = i_token.value;
  }
  i_compiled = true;
  return true;
}

// --- Pass 4 ----------------------------------------------------------------

namespace {

class Finisher {
 public:
  explicit Finisher(const CCode& code) : code_(code) {}

  bool Walk(RToken& n) {
    // The parser checked the nesting against the stack it ran on; this pass
    // may run lower (code compiled deep inside running code).
    if (StackLow(kStackHardReserve)) {
      code_.RecordError(n.position, "Nesting limit reached: the machine stack is exhausted.");
      return false;
    }
    if (n.kind == kNodeBinary) {
      if (!Chain(n)) return false;
    } else {
      for (RToken& c : n.items)
        if (!Walk(c)) return false;
      if (!Shape(n)) return false;
    }
    return true;
  }

 private:
  bool Shape(RToken& n) {
    switch (n.kind) {
      case kNodeVar:
        for (const RToken& c : n.items) locals_.push_back(c.ind);
        return true;
      case kNodeVariable:
        return Variable(n);
      case kNodeUnary:
        if (n.items[0].kind == kNodeConstant) return Fold(n, ApplyUnary(n.ind, n.items[0].value), n.items[0]);
        return true;
    }
    return true;
  }

  // The operands of a chain in order. While they are constants from the
  // start, each is folded into the first as soon as it is finished, so that
  // the first error is the one that finishing them left to right meets.
  // Constants after the first other operand stay: the operators apply left
  // to right.
  bool Chain(RToken& n) {
    std::vector<RToken>& items = n.items;
    size_t folded = 0;  // items[1 .. folded] are folded into items[0]
    for (size_t i = 0; i < items.size(); ++i) {
      if (!Walk(items[i])) return false;
      if (i == 0 || i != folded + 1 || items[0].kind != kNodeConstant || items[i].kind != kNodeConstant) continue;
      if (const char* e = ApplyBinary(items[i].op, items[0].value, items[i].value)) {
        code_.RecordError(items[i].position, e);
        return false;
      }
      folded = i;
    }
    if (folded == 0) return true;
    if (folded + 1 == items.size()) return Fold(n, nullptr, n);
    // What is folded stands where the chain starts.
    items[0].position = n.position;
    items.erase(items.begin() + 1, items.begin() + std::ptrdiff_t(folded) + 1);
    n.itemnumb = int32_t(items.size());
    return true;
  }

  bool Variable(RToken& n) {
    RToken& owner = n.items[0];
    if (owner.kind != kNodeConstant) return true;
    if (owner.value.IsReal() && owner.value.val == double(kOwnerImplicit) &&
        std::find(locals_.begin(), locals_.end(), n.ind) != locals_.end())
      owner.value.val = double(kOwnerLocal);
    if (n.itemnumb != 1) return true;
    if (!owner.value.IsReal()) {
      code_.RecordError(owner.position, "Left hand side must be a real value.");
      return false;
    }
    n.kind = kNodeSimpleVariable;
    n.ind2 = RoundToInt32(owner.value.val);
    n.items.clear();
    n.itemnumb = 0;
    return true;
  }

  // Replaces an operation node by the constant its operator computed into
  // the first child; on failure records the message at `operand`.
  bool Fold(RToken& n, const char* error, const RToken& operand) {
    if (error) {
      code_.RecordError(operand.position, error);
      return false;
    }
    RValue v = std::move(n.items[0].value);
    n.items.clear();
    n.itemnumb = 0;
    n.kind = kNodeConstant;
    n.ind = 0;
    n.value = std::move(v);
    return true;
  }

  const CCode& code_;
  std::vector<int32_t> locals_;
};

}  // namespace

bool Finish(const CCode& code, RToken& root) { return Finisher(code).Walk(root); }

}  // namespace zr
