// Pass 3 of the compiler: the recursive-descent parser. Every parse function
// fills a node in place and returns the depth of the tree it built, or 0
// after an error (the first error is recorded and nothing more is parsed).
// Nodes are built directly inside their parents, so a level of nesting costs
// the machine stack only a few small frames.
#include <algorithm>
#include <string>

#include "Code_Compile.h"
#include "Code_Function.h"
#include "Code_Stack.h"
#include "Variable_Class.h"

namespace zr {

namespace {

// Appends an empty child and returns it.
RToken& NewChild(RToken& parent) {
  parent.items.emplace_back();
  parent.itemnumb = int32_t(parent.items.size());
  return parent.items.back();
}

// Binding level of a binary operator (1 loosest .. 6 tightest), 0 for none.
int LevelOf(int32_t s) {
  switch (s) {
    case kOpAnd: case kOpOr: case kOpXor: return 1;
    case kOpAssign: case kOpLess: case kOpLessEqual: case kOpEqual: case kOpNotEqual: case kOpGreaterEqual:
    case kOpGreater: return 2;
    case kOpBitOr: case kOpBitAnd: case kOpBitXor: return 3;
    case kOpShiftLeft: case kOpShiftRight: return 4;
    case kOpPlus: case kOpMinus: return 5;
    case kOpTimes: case kOpDivide: case kOpDiv: case kOpMod: return 6;
  }
  return 0;
}

// Below this much machine stack the parser stops, whatever the nesting; the
// limit on nesting keeps it well clear on any ordinary stack.
constexpr size_t kParseStackReserve = size_t(64) << 10;

bool IsAssignOperator(int32_t s) {
  return (s >= kSymAssign && s <= kSymDivideAssign) || (s >= kSymOrAssign && s <= kSymXorAssign);
}

class Parser {
 public:
  Parser(const CCode& code, const std::vector<RToken2>& tokens) : code_(code), toks_(tokens) {}

  int Program(RToken& root);
  int Expression(RToken& out);

 private:
  const RToken2& Tok() const { return toks_[std::min(pos_, toks_.size() - 1)]; }
  int32_t Sym() const { return Tok().symbol; }
  void Next() {
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  int Fail(int32_t position, std::string_view message) {
    code_.RecordError(position, message);
    return 0;
  }
  int Fail(std::string_view message) { return Fail(Tok().position, message); }
  // Makes `t` a fresh node of `kind` at the current token.
  void Start(RToken& t, int32_t kind) const {
    t = RToken();
    t.kind = kind;
    t.position = Tok().position;
  }
  // The depth of a node over children of depth `d`, or 0 past the limit.
  int Deeper(int d, int32_t position) {
    if (d + 1 > kMaxTreeDepth)
      return Fail(position, "Nesting limit reached: code deeper than " + std::to_string(kMaxTreeDepth) + " levels.");
    return d + 1;
  }

  // Nesting of the parse functions themselves, so that no text can exhaust
  // the machine stack: statements, expressions (brackets, arguments, indices)
  // and unary operators each count one level.
  struct Nest {
    Parser& p;
    bool ok = true;
    explicit Nest(Parser& parser) : p(parser) {
      if (++p.nesting_ > kMaxParseNesting) {
        ok = false;
        p.Fail("Nesting limit reached: more than " + std::to_string(kMaxParseNesting) +
               " nested brackets, blocks or statements.");
      } else if (StackLow(kParseStackReserve)) {
        ok = false;
        p.Fail("Nesting limit reached: the machine stack is exhausted.");
      }
    }
    ~Nest() { --p.nesting_; }
  };

  int Statement(RToken& out);
  int StatementBody(RToken& out);
  int Child(RToken& parent, int (Parser::*fn)(RToken&), int& depth);
  int If(RToken& out);
  int Block(RToken& out);
  int Assignment(RToken& out);
  int Call(RToken& out);
  int Variable(RToken& out);
  int Binary(int min_level, RToken& out);
  int Postfix(RToken& out);
  int Primary(RToken& out);

  const CCode& code_;
  const std::vector<RToken2>& toks_;
  size_t pos_ = 0;
  int nesting_ = 0;
};

int Parser::Program(RToken& root) {
  if (Sym() == kSymEnd) {
    Start(root, kNodeEmptyProgram);
    return 1;
  }
  if (Sym() == kSymBegin) {
    int d = Block(root);
    if (!d) return 0;
    if (Sym() != kSymEnd) return Fail("Program ends before end of the code.");
    return d;
  }
  Start(root, kNodeBlock);
  int d = 0;
  while (Sym() != kSymEnd)
    if (!Child(root, &Parser::Statement, d)) return 0;
  return Deeper(d, root.position);
}

// Parses a child of `parent` with `fn`, raising `depth` to the child's.
int Parser::Child(RToken& parent, int (Parser::*fn)(RToken&), int& depth) {
  int d = (this->*fn)(NewChild(parent));
  depth = std::max(depth, d);
  return d;
}

int Parser::Block(RToken& out) {
  Start(out, kNodeBlock);
  Next();  // { or begin
  int d = 0;
  while (Sym() != kSymEndBlock) {
    if (Sym() == kSymEnd) return Fail("Symbol } expected.");
    if (!Child(out, &Parser::Statement, d)) return 0;
  }
  Next();
  return Deeper(d, out.position);
}

int Parser::Statement(RToken& out) {
  Nest nest(*this);
  if (!nest.ok) return 0;
  int d = StatementBody(out);
  while (d && Sym() == kSymSemicolon) Next();
  return d;
}

// An `if`, and the chain of `else if` that may follow it, built in a loop so
// that a long chain does not nest the parser.
int Parser::If(RToken& out) {
  std::vector<int> depths;  // per link of the chain: the depth of its own children
  RToken* node = &out;
  for (;;) {
    Start(*node, kNodeIf);
    Next();
    int d = 0;
    if (!Child(*node, &Parser::Expression, d)) return 0;
    if (Sym() == kSymThen) Next();
    if (!Child(*node, &Parser::Statement, d)) return 0;
    depths.push_back(d);
    if (Sym() != kSymElse) break;
    Next();
    if (Sym() == kSymIf) {
      node = &NewChild(*node);
      continue;
    }
    if (!Child(*node, &Parser::Statement, depths.back())) return 0;
    break;
  }
  // A link ends in a `;` skip like any statement.
  int d = 0;
  for (size_t i = depths.size(); i-- > 0;) {
    d = Deeper(std::max(depths[i], d), out.position);
    if (!d) return 0;
  }
  return d;
}

int Parser::StatementBody(RToken& out) {
  const int32_t s = Sym();
  int d = 0;
  switch (s) {
    case kSymFunction:
      return Call(out);
    case kSymBegin:
      return Block(out);
    case kSymIf:
      return If(out);
    case kSymWhile:
    case kSymWith:
      Start(out, s == kSymWhile ? kNodeWhile : kNodeWith);
      Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      if (Sym() == kSymDo) Next();
      if (!Child(out, &Parser::Statement, d)) return 0;
      return Deeper(d, out.position);
    case kSymDo:
      Start(out, kNodeDo);
      Next();
      if (!Child(out, &Parser::Statement, d)) return 0;
      if (Sym() != kSymUntil) return Fail("Keyword until expected.");
      Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      return Deeper(d, out.position);
    case kSymFor:
      Start(out, kNodeFor);
      Next();
      if (Sym() != kSymOpen) return Fail("Symbol ( expected.");
      Next();
      if (!Child(out, &Parser::Statement, d)) return 0;
      if (Sym() == kSymSemicolon) Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      if (Sym() == kSymSemicolon) Next();
      if (!Child(out, &Parser::Statement, d)) return 0;
      if (Sym() != kSymClose) return Fail("Symbol ) expected.");
      Next();
      if (!Child(out, &Parser::Statement, d)) return 0;
      return Deeper(d, out.position);
    case kSymRepeat:
      Start(out, kNodeRepeat);
      Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      if (!Child(out, &Parser::Statement, d)) return 0;
      return Deeper(d, out.position);
    case kSymExit:
    case kSymBreak:
    case kSymContinue:
      Start(out, s == kSymExit ? kNodeExit : s == kSymBreak ? kNodeBreak : kNodeContinue);
      Next();
      return 1;
    case kSymReturn:
      Start(out, kNodeReturn);
      Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      return Deeper(d, out.position);
    case kSymSwitch:
      Start(out, kNodeSwitch);
      Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      if (Sym() != kSymBegin) return Fail("Symbol { expected.");
      Next();
      while (Sym() != kSymEndBlock) {
        if (Sym() == kSymEnd) return Fail("Symbol } expected.");
        if (!Child(out, &Parser::Statement, d)) return 0;
      }
      Next();
      return Deeper(d, out.position);
    case kSymCase:
      Start(out, kNodeCase);
      Next();
      if (!Child(out, &Parser::Expression, d)) return 0;
      if (Sym() != kSymColon) return Fail("Symbol : expected.");
      Next();
      return Deeper(d, out.position);
    case kSymDefault:
      Start(out, kNodeDefault);
      Next();
      if (Sym() != kSymColon) return Fail("Symbol : expected.");
      Next();
      return 1;
    case kSymVar:
    case kSymGlobalVar:
      Start(out, s == kSymVar ? kNodeVar : kNodeGlobalVar);
      Next();
      while (Sym() == kSymVariable) {
        if (Tok().ind <= kMaxBuiltinIndex) return Fail("Cannot redeclare a builtin variable.");
        RToken& name = NewChild(out);
        Start(name, kNodeConstant);
        name.ind = Tok().ind;
        Next();
        if (Sym() == kSymComma) Next();
      }
      return 2;
    case kSymSemicolon:
      Start(out, kNodeEmpty);
      Next();
      return 1;
    case kSymEnd:
      return Fail("Unexpected end of code reached.");
    default:
      return Assignment(out);
  }
}

int Parser::Assignment(RToken& out) {
  Start(out, kNodeAssign);
  int d = 0;
  if (!Child(out, &Parser::Postfix, d)) return 0;
  if (out.items[0].kind != kNodeVariable) return Fail(out.items[0].position, "Variable name expected.");
  if (!IsAssignOperator(Sym())) return Fail("Assignment operator expected.");
  out.ind = Sym();
  Next();
  if (!Child(out, &Parser::Expression, d)) return 0;
  return Deeper(d, out.position);
}

int Parser::Expression(RToken& out) {
  Nest nest(*this);
  if (!nest.ok) return 0;
  return Binary(1, out);
}

// Left-associative binary operators of level `min_level` and tighter. The
// operands of one level form one chain node, filled in a loop; only a
// tighter level nests, and there are few levels.
int Parser::Binary(int min_level, RToken& out) {
  const int32_t start = Tok().position;
  int d = Postfix(out);
  int chain = 0;  // the level of the chain in `out`, 0 before the first operator
  int inner = 0;  // the depth of its deepest operand
  for (;;) {
    const int level = LevelOf(Sym());
    if (!d || level < min_level || level == 0) return d;
    if (level != chain) {
      // The term so far becomes the first operand of a new chain.
      std::vector<RToken> operands(1);
      operands[0] = std::move(out);
      Start(out, kNodeBinary);
      out.position = start;
      out.items = std::move(operands);
      out.itemnumb = 1;
      chain = level;
      inner = d;
    }
    const int32_t op = Sym();
    Next();
    RToken& operand = NewChild(out);
    const int dr = Binary(level + 1, operand);
    if (!dr) return 0;
    operand.op = op;
    inner = std::max(inner, dr);
    d = Deeper(inner, start);
  }
}

int Parser::Postfix(RToken& out) {
  int d = Primary(out);
  while (d && Sym() == kSymDot) {
    Next();
    if (Sym() != kSymVariable) return Fail("Variable name expected.");
    std::vector<RToken> owner(1);
    owner[0] = std::move(out);
    int dv = Variable(out);
    if (!dv) return 0;
    out.items[0] = std::move(owner[0]);
    d = Deeper(std::max(d, dv), out.position);
  }
  return d;
}

int Parser::Primary(RToken& out) {
  switch (const int32_t s = Sym()) {
    case kSymConstant:
      Start(out, kNodeConstant);
      out.value = Tok().val;
      Next();
      return 1;
    case kSymFunction:
      return Call(out);
    case kSymVariable:
      return Variable(out);
    case kSymOpen: {
      Next();
      int d = Expression(out);
      if (!d) return 0;
      if (Sym() != kSymClose) return Fail("Symbol ) expected.");
      Next();
      return d;
    }
    case kOpNot:
    case kOpPlus:
    case kOpMinus:
    case kOpBitNot: {
      Nest nest(*this);
      if (!nest.ok) return 0;
      Start(out, kNodeUnary);
      out.ind = s;
      Next();
      int d = 0;
      if (!Child(out, &Parser::Postfix, d)) return 0;
      return Deeper(d, out.position);
    }
    default:
      return Fail("Unexpected symbol in expression.");
  }
}

int Parser::Call(RToken& out) {
  if (Sym() != kSymFunction) return Fail("Function name expected.");
  Start(out, kNodeCall);
  out.ind = Tok().ind;
  Next();
  if (Sym() != kSymOpen) return Fail("Symbol ( expected.");
  Next();
  int d = 0;
  if (Sym() != kSymClose) {
    for (;;) {
      if (!Child(out, &Parser::Expression, d)) return 0;
      if (Sym() == kSymComma) {
        Next();
      } else if (Sym() == kSymClose) {
        break;
      } else if (Sym() == kSymEnd) {
        return Fail("Symbol ) expected.");
      } else {
        return Fail("Symbol , or ) expected.");
      }
    }
  }
  const int32_t wanted = FunctionArgCount(out.ind);
  if (out.itemnumb > kMaxArguments || (wanted != -1 && wanted != out.itemnumb))
    return Fail("Wrong number of arguments to function or script.");
  Next();  // )
  return Deeper(d, out.position);
}

int Parser::Variable(RToken& out) {
  Start(out, kNodeVariable);
  out.ind = Tok().ind;
  RToken& owner = NewChild(out);
  Start(owner, kNodeConstant);
  SetReal(owner.value, double(kOwnerImplicit));
  Next();
  int d = 1;
  if (Sym() == kSymOpenBracket) {
    Next();
    if (Sym() != kSymCloseBracket) {
      for (;;) {
        if (!Child(out, &Parser::Expression, d)) return 0;
        if (Sym() == kSymComma) {
          Next();
        } else if (Sym() == kSymCloseBracket) {
          break;
        } else if (Sym() == kSymEnd) {
          return Fail("Symbol ] expected.");
        } else {
          return Fail("Symbol , or ] expected.");
        }
      }
    }
    Next();  // ]
    if (out.itemnumb > 3) return Fail("Only 1- and 2-dimensional arrays are supported.");
  }
  return Deeper(d, out.position);
}

}  // namespace

bool Parse(const CCode& code, const std::vector<RToken2>& tokens, bool expression, RToken& root) {
  Parser p(code, tokens);
  if (!expression) return p.Program(root) != 0;
  if (tokens.empty() || tokens[0].symbol == kSymEnd) {
    root = RToken();
    root.kind = kNodeConstant;
    root.position = tokens.empty() ? 1 : tokens[0].position;
    return true;  // an empty expression is the constant 0
  }
  return p.Expression(root) != 0;
}

}  // namespace zr
