// Compiled code: one piece of script text turned into a tree of RToken nodes
// by the tokenizer, the resolver, the parser and a final pass that marks
// locals, simplifies variable references and folds constants; then the tree
// laid out as the program that runs (Code_Program.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RValue.h"

namespace zr {

// Node kinds of the tree.
enum : int32_t {
  kNodeEmptyProgram = -2,
  kNodeEmpty = -1,  // also the kind of a fresh node
  kNodeConstant = 5,
  kNodeCall = 6,
  kNodeVariable = 7,        // child 0 owner, children 1 and 2 indices
  kNodeSimpleVariable = 8,  // owner number in ind2, element 0
  kNodeIf = 13,
  kNodeWhile = 16,
  kNodeDo = 17,
  kNodeFor = 18,
  kNodeRepeat = 20,
  kNodeExit = 21,
  kNodeBreak = 22,
  kNodeContinue = 23,
  kNodeWith = 24,
  kNodeReturn = 25,
  kNodeSwitch = 26,
  kNodeCase = 27,
  kNodeDefault = 28,
  kNodeVar = 29,
  kNodeGlobalVar = 30,
  kNodeAssign = 101,
  kNodeBlock = 1000,
  kNodeUnary = 1010,
  // Binary operators of one binding level applied left to right: items[0],
  // then each further item combined by its `op`. A chain of any length is
  // one node, so `a + b - c + ...` is never deep.
  kNodeBinary = 1011,
};

struct RToken {
  int32_t kind = kNodeEmpty;
  int32_t ind = 0;
  int32_t ind2 = 0;
  RValue value;
  int32_t itemnumb = 0;       // number of children
  int32_t op = 0;             // an operand of a kNodeBinary after the first: its operator
  std::vector<RToken> items;  // the children
  int32_t position = 0;       // 1-based index in the code text

  RToken& Add(RToken child) {
    items.push_back(std::move(child));
    itemnumb = int32_t(items.size());
    return items.back();
  }
};

// One operation of a compiled program (Code_Program.h).
struct ROp {
  uint16_t code = 0;
  uint8_t b = 0;     // a count: arguments, indices
  uint8_t f = 0;     // flags
  int32_t a = 0;     // variable index, slot, function, operator, offset
  int32_t x = 0;     // jump target, owner, or the operator of a compound assignment
  int32_t node = 0;  // the node an error is recorded at (CCode::i_nodes)
  int32_t y = 0;     // fused operations: operand slots and where they go on
  int32_t z = 0;
  int32_t w = 0;
  double k = 0.0;    // a real constant
};

// Whether compiling lays out the code's program (Code_Program.h; on unless
// turned off). Without it the code runs by walking its tree, which is kept
// as the plain reference that tests check the programs against.
bool& CompileFastPrograms();

// Limits that keep any text, however deeply nested, from exhausting the
// machine stack of the compiler and the interpreter. Exceeding one is a
// compile error that names the limit.
inline constexpr int32_t kMaxParseNesting = 1000;  // brackets, blocks, nested statements
inline constexpr int32_t kMaxTreeDepth = 10000;    // e.g. a.b.c ... or a chain of else if

class CCode {
 public:
  enum : int32_t { kProgram = 1, kExpression = 2, kConstant = 3 };

  CCode() = default;
  CCode(std::string_view text, bool isexpression) { Create(text, isexpression); }
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  // Stores the text (UTF-8) uncompiled, as a program or an expression.
  void Create(std::string_view text, bool isexpression);
  // Compiles once. On failure the error is recorded (Code_Error.h) and the
  // code stays uncompiled; compiling compiled code fails as well.
  bool Compile();
  // The code text (UTF-8).
  std::string GetText() const;
  // Frees the tree and the program.
  void Destroy();
  // Empties the program (the tree then runs).
  void ClearProgram();

  // Records an error at `position` of this code (only the first counts).
  void RecordError(int32_t position, std::string_view message) const;

  int32_t i_kind = kProgram;
  bool i_compiled = false;
  std::u16string i_str;  // the text, whose code units the positions count
  RToken i_token;        // root of the tree
  // The one compiled form (Code_Program.h): operations, the nodes they
  // report errors at, their constants, the variable index of each local
  // slot, the value stack and the nesting of with statements it needs.
  std::vector<ROp> i_ops;
  std::vector<const RToken*> i_nodes;
  std::vector<RValue> i_consts;
  std::vector<int32_t> i_locals;
  // The real labels of switch statements whose cases are all real
  // constants, in order, with where each goes on.
  struct RCase {
    double value;
    int32_t target;
  };
  std::vector<RCase> i_cases;
  int32_t i_stack = 0;
  int32_t i_withs = 0;
  RValue i_value;        // the constant when i_kind is 3
  int32_t i_Args = 0;    // 1 + highest N of argumentN used; 0 for none
  bool i_ArgArray = false;
};

// Resource names that the resolver turns into their indices, in the order in
// which they are tried. Each resource table installs its lookup.
enum class ResourceKind { Object, Sprite, Sound, Background, Path, Font, TimeLine, Script, Room, TriggerConstant, Count };
// Returns the index of the named resource, or -1.
using TResourceLookup = int32_t (*)(std::string_view name);
void SetResourceLookup(ResourceKind kind, TResourceLookup lookup);

}  // namespace zr
