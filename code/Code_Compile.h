// Internal to the compiler: the token lists passed between its passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Code_Main.h"

namespace zr {

// Token symbols. Operator codes are those of Variable_Class.h.
enum : int32_t {
  kSymEnd = -2,
  kSymBad = -1,
  kSymName = 0,
  kSymNumber = 1,
  kSymString = 2,
  kSymConstant = 5,  // resolved: a constant (val)
  kSymFunction = 6,  // resolved: a function id (ind)
  kSymVariable = 7,  // resolved: a variable index (ind)
  kSymBegin = 11, kSymEndBlock = 12, kSymIf = 13, kSymThen = 14, kSymElse = 15, kSymWhile = 16,
  kSymDo = 17, kSymFor = 18, kSymUntil = 19, kSymRepeat = 20, kSymExit = 21, kSymBreak = 22,
  kSymContinue = 23, kSymWith = 24, kSymReturn = 25, kSymSwitch = 26, kSymCase = 27,
  kSymDefault = 28, kSymVar = 29, kSymGlobalVar = 30,
  kSymAssign = 101, kSymPlusAssign = 102, kSymMinusAssign = 103, kSymTimesAssign = 104,
  kSymDivideAssign = 105, kSymOpen = 106, kSymClose = 107, kSymSemicolon = 108, kSymComma = 109,
  kSymOpenBracket = 110, kSymCloseBracket = 111, kSymDot = 112, kSymColon = 113,
  kSymOrAssign = 114, kSymAndAssign = 115, kSymXorAssign = 116,
};

// A raw token of the tokenizer.
struct RToken1 {
  int32_t symbol = kSymEnd;
  std::u16string str;
  int32_t position = 0;
};

// A resolved token.
struct RToken2 {
  int32_t symbol = kSymEnd;
  int32_t ind = 0;
  RValue val;
  int32_t position = 0;
};

// Pass 1. False after recording "Unexpected symbol.".
bool Tokenize(const CCode& code, std::vector<RToken1>& out);
// The value of a number token.
double NumberValue(std::u16string_view text);

// Pass 2. Names become functions, constants or variables; argument marks are
// raised as argument0 .. argument15 and argument are met.
struct ArgumentMarks {
  int32_t highest = -1;
  bool array = false;
};
bool Resolve(const CCode& code, const std::vector<RToken1>& in, std::vector<RToken2>& out, ArgumentMarks& marks);

// Pass 3. Builds the tree of a program or an expression into `root`.
bool Parse(const CCode& code, const std::vector<RToken2>& tokens, bool expression, RToken& root);

// Pass 4. Marks locals, simplifies variable references, folds constants.
bool Finish(const CCode& code, RToken& root);

// The resource lookup installed for a kind, or nullptr.
TResourceLookup ResourceLookup(ResourceKind kind);

}  // namespace zr
