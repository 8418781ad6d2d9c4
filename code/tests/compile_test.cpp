/*
 * Checks the compiler through what it produces: constants folded from expression texts, error
 * lines with their positions, the shapes of the token trees, owner and argument marks, and the
 * nesting limits. Every test uses the Compile fixture, built on CodeTest, so each starts with a
 * fresh world and error windows and log writing switched off. Trees are read through the items,
 * kind, op, ind and ind2 of RToken nodes, and statement i of a program is i_token.items[i]. Only
 * compiling happens here; no test runs code.
 */
#include <gtest/gtest.h>

#include <string>

#include "Builtin_Variables.h"
#include "Code_Error.h"
#include "Code_Function.h"
#include "Code_Main.h"
#include "Variable_Class.h"
#include "code_test_support.h"

using namespace zr;
using namespace zr::test;

namespace {

// Adds two helpers that only compile. Error is for texts that may fail, and Constant is for
// expressions that must reduce to one value at compile time.
class Compile : public CodeTest {
 protected:
  // Compiles `text`; returns "" on success or the last line of the error text.
  std::string Error(std::string_view text, bool expression = false) {
    CCode code(text, expression);
    if (code.Compile()) return "";
    // The error text joins its lines with CR, so the part after the last CR is the "at position c:
    // message" line. If there is no CR, rfind returns npos, npos + 1 wraps to 0, and the whole
    // text comes back.
    return ErrorText().substr(ErrorText().rfind('\r') + 1);
  }
  // Fails the test unless the expression compiles to kConstant. That means every operand must be
  // known at compile time, and the folded value is then read from i_value.
  RValue Constant(std::string_view text) {
    CCode code(text, true);
    EXPECT_TRUE(code.Compile()) << text << ": " << ErrorText();
    EXPECT_EQ(code.i_kind, CCode::kConstant) << text;
    return code.i_value;
  }
};

// The object lookup used by the resource test: compile_obj is object 12, and any other name gets
// -1.
int32_t FindObjectX(std::string_view name) { return name == "compile_obj" ? 12 : -1; }

}  // namespace

TEST_F(Compile, NumbersAndStrings) {
  const struct {
    const char* text;
    double value;
  } numbers[] = {
      {"$ff", 255}, {"$FF", 255}, {".5", 0.5}, {"1.2.3", 1.23}, {"$", 0}, {"1e5", 1}, {"0x10", 0},
      {"007", 7}, {"12.", 12}, {"$10 + 1", 17}, {"", 0}, {"1 2", 1}, {"-(2 - 5) * 2", 6}, {"2 + 3 * 4", 14},
      {"1 + 2 < 4", 1}, {"1 = 1", 1}, {"6 | 1 ^ 3", 4}, {"1 << 2 + 1", 8}, {"true && !false", 1},
      {"/* x */ 4 // y", 4}, {"/*/ 5", 5},
  };
  for (const auto& n : numbers) {
    RValue v = Constant(n.text);
    EXPECT_TRUE(v.IsReal()) << n.text;
    EXPECT_DOUBLE_EQ(v.val, n.value) << n.text;
  }
  // Either quote can delimit a string, and the other kind of quote inside it is kept as it stands.
  // CR LF and UTF-8 bytes pass through unchanged, and + joins two strings at compile time.
  EXPECT_EQ(Constant("\"it's\"").str, "it's");
  EXPECT_EQ(Constant("'say \"hi\"'").str, "say \"hi\"");
  EXPECT_EQ(Constant("\"line\r\nbreak\"").str, "line\r\nbreak");
  EXPECT_EQ(Constant("\"caf\xC3\xA9\" + 'x'").str, "caf\xC3\xA9x");
  EXPECT_EQ(Constant("\"open").str, "open   ");  // runs to the end, appended spaces included
  // Exact equality holds because the builtin constant is copied into the tree as it is stored.
  EXPECT_EQ(Constant("pi").val, 3.141592653589793);
  EXPECT_EQ(Constant("noone").val, -4);
}

TEST_F(Compile, ErrorsWithTheirPositions) {
  const struct {
    const char* text;
    const char* error;  // the last line: "at position c: message"
  } cases[] = {
      {"x = 1 # 2", "at position 7: Unexpected symbol."},
      {"x = \xC3\xA9", "at position 5: Unexpected symbol."},
      {"x = no_such_function(1)", "at position 5: Unknown function or script: no_such_function"},
      {"{ x = 1 } y = 2", "at position 11: Program ends before end of the code."},
      {"for (;;) {}", "at position 8: Unexpected symbol in expression."},
      {"return;", "at position 7: Unexpected symbol in expression."},
      {"\"abc\".x = 1", "at position 1: Left hand side must be a real value."},
      {"x = 3 / 0", "at position 9: Division by 0."},
      {"x = \"a\" - 1", "at position 11: Wrong type of arguments to -."},
      {"x = -\"a\"", "at position 6: Wrong type of arguments to unary operator."},
      {"x = abs(1, 2)", "at position 13: Wrong number of arguments to function or script."},
      {"x = abs(1 2)", "at position 11: Symbol , or ) expected."},
      {"x = abs(1", "at position 9: Symbol ) expected."},  // the end: the last column,
      {"x = a[1 2]", "at position 9: Symbol , or ] expected."},
      {"x = a[1", "at position 7: Symbol ] expected."},
      {"x = a[1,2,3] + 1", "at position 14: Only 1- and 2-dimensional arrays are supported."},
      {"x = (1 + 2", "at position 10: Symbol ) expected."},
      {"5 = 3", "at position 1: Variable name expected."},
      {"x.5 = 3", "at position 2: Assignment operator expected."},  // .5 is a number
      {"x.(y) = 3", "at position 3: Variable name expected."},
      {"x 3", "at position 3: Assignment operator expected."},
      {"x == 3", "at position 3: Assignment operator expected."},
      {"do x = 1 while y", "at position 10: Keyword until expected."},
      {"for x = 1", "at position 5: Symbol ( expected."},
      {"for (i = 0; i < 3; i += 1 x = 1", "at position 27: Symbol ) expected."},
      {"switch (x) case 1:", "at position 12: Symbol { expected."},
      {"switch (x) { case 1 x = 1 }", "at position 21: Symbol : expected."},
      {"switch (x) { default x = 1 }", "at position 22: Symbol : expected."},
      {"switch (x) { case 1: x = 1", "at position 26: Symbol } expected."},
      {"{ x = 1", "at position 7: Symbol } expected."},
      {"if x", "at position 4: Unexpected end of code reached."},
      {"x = )", "at position 5: Unexpected symbol in expression."},
  };
  // Positions are 1-based columns of the text. An operand error points at the operand on the
  // right: in x = 3 / 0 the 0 is column 9, and in x = "a" - 1 the 1 is column 11. An error at the
  // end of the text reports its last column.
  for (const auto& c : cases) EXPECT_EQ(Error(c.text), c.error) << c.text;
  // An expression reports its whole text.
  CCode e("1 +", true);
  EXPECT_FALSE(e.Compile());
  // An expression error repeats the whole expression after the colon and shows no caret line. Its
  // position line starts with a blank where a program's line has "at".
  EXPECT_EQ(ErrorText(), "Error in expression:1 +\r position 3: Unexpected symbol in expression.");
}

TEST_F(Compile, ValidForms) {
  const char* programs[] = {
      "",
      "x = 1; { y = 2 }",
      "{ x = 1 }",
      "begin x := 1 end",
      "if a = 1 then b = 2 else b = 3",
      "while (x < 10) do x += 1",
      "do x -= 1 until x < 0",
      "for (i = 0; i < 3; i += 1) {}",
      "for (i = 0 i < 3 i += 1) {}",
      "repeat 3 x *= 2;;;",
      "with (other) { x /= 2; break; continue; exit }",
      "switch (x) { case 1: case 2: y = 1; break; default: y = 2 }",
      "var a, b c; globalvar g;",
      "other.x = 1; global.score |= 1; (self).y &= 3; a.b.c ^= 2; a[1, 2] = a[]",
      "x = -a * b; y = not a or b xor c and d; z = ~1 mod 2 div 3 <> 4",
      "abs(1); script_execute(1, 2, 3)",
  };
  // Statements need no separators and may be followed by extra semicolons. begin/end, := and the
  // words then and do are accepted, and a for header may leave out its semicolons.
  for (const char* p : programs) EXPECT_EQ(Error(p), "") << p;
}

TEST_F(Compile, TreeShapes) {
  // `-a*b` is (-a)*b; `-a.b` is -(a.b); `=` in an expression compares.
  auto code = Program("x = -a * b; y = -a.b; z = a = b");
  // The root is a block with one item per statement. In an assignment, items[0] is the target and
  // items[1] is the value.
  const RToken& root = code->i_token;
  ASSERT_EQ(root.kind, kNodeBlock);
  ASSERT_EQ(root.itemnumb, 3);
  // A binary node keeps its operands in order, and each operand after the first carries in op the
  // operator that joins it to what comes before. So items[1] here is b carrying kOpTimes, and
  // items[0] is the unary -a.
  const RToken& mul = root.items[0].items[1];
  EXPECT_EQ(mul.kind, kNodeBinary);
  EXPECT_EQ(mul.items[1].op, kOpTimes);
  EXPECT_EQ(mul.items[0].kind, kNodeUnary);
  const RToken& neg = root.items[1].items[1];
  EXPECT_EQ(neg.kind, kNodeUnary);
  EXPECT_EQ(neg.items[0].kind, kNodeVariable);
  // The assignment itself keeps its operator in ind. The value on the right is a binary node whose
  // second operand carries kOpAssign, which makes it a comparison.
  EXPECT_EQ(root.items[2].ind, kOpAssign);
  EXPECT_EQ(root.items[2].items[1].items[1].op, kOpAssign);  // comparison node
  EXPECT_EQ(root.items[2].items[1].kind, kNodeBinary);
  // A plain reference becomes a simple variable with its owner number.
  const RToken& x = root.items[0].items[0];
  EXPECT_EQ(x.kind, kNodeSimpleVariable);
  // kOwnerImplicit marks a name that was given no owner and was not declared with var.
  EXPECT_EQ(x.ind2, kOwnerImplicit);
  EXPECT_EQ(x.ind, FindVariableIndex("x"));
  // A block that starts with `;` holds an empty statement.
  auto empty = Program("{ ; x = 1 }");
  EXPECT_EQ(empty->i_token.items[0].kind, kNodeEmpty);
}

// The operands of one binding level form one node, whatever its length; the
// constants it starts with are folded into one, and only those.
TEST_F(Compile, ChainsOfOneLevelAreOneNode) {
  // The sum a + b - c*d + e has four operands. c*d sits at a tighter level, so it is a single
  // operand and becomes a nested binary node.
  auto code = Program("x = a + b - c * d + e; y = 1 + 2 + a + 3 + 4; z = 'p' + 'q'");
  const RToken& sum = code->i_token.items[0].items[1];
  ASSERT_EQ(sum.kind, kNodeBinary);
  ASSERT_EQ(sum.itemnumb, 4);
  EXPECT_EQ(sum.items[1].op, kOpPlus);
  EXPECT_EQ(sum.items[2].op, kOpMinus);
  EXPECT_EQ(sum.items[3].op, kOpPlus);
  EXPECT_EQ(sum.items[2].kind, kNodeBinary);
  EXPECT_EQ(sum.items[2].items[1].op, kOpTimes);
  const RToken& folded = code->i_token.items[1].items[1];
  // Only the leading 1 + 2 folds, into 3. The 3 and 4 that come after a stay as separate operands.
  ASSERT_EQ(folded.itemnumb, 4);  // 3 + a + 3 + 4
  EXPECT_EQ(folded.items[0].kind, kNodeConstant);
  EXPECT_EQ(folded.items[0].value.val, 3);
  // The folded constant takes the position of the start of the chain.
  EXPECT_EQ(folded.items[0].position, folded.position);
  EXPECT_EQ(folded.items[2].kind, kNodeConstant);
  const RToken& text = code->i_token.items[2].items[1];
  EXPECT_EQ(text.kind, kNodeConstant);
  EXPECT_EQ(text.value.str, "pq");

  // 100,000 operands, of one level or of two in turn, under the depth limit;
  // a folding error among them is the one a short chain reports, where it is.
  std::string flat = "x = a", levels = "x = a";
  // flat has 100,001 operands at one level. levels alternates * and +, so the products become
  // operands of one sum. Neither form comes near the depth limit.
  for (int i = 0; i < 100000; ++i) {
    flat += i % 3 ? "+a" : "-a";
    levels += i % 2 ? "+a" : "*a";
  }
  EXPECT_EQ(Error(flat + "; " + levels), "");
  EXPECT_EQ(Error("x = 1+'a'"), "at position 7: Wrong type of arguments to +.");
  std::string constants = "x = 1";
  for (int i = 0; i < 50000; ++i) constants += "+1";
  // The error is reported at the quote of 'a'. Before "+'a'" the text is 5 + 50000 * 2 = 100005
  // characters long, so the + is column 100006 and the quote is column at = 100007.
  const size_t at = constants.size() + 2;
  constants += "+'a'";
  for (int i = 0; i < 50000; ++i) constants += "+1";
  EXPECT_EQ(Error(constants), "at position " + std::to_string(at) + ": Wrong type of arguments to +.");
  // A long chain of constants is one constant.
  std::string letters = "''";
  for (int i = 0; i < 100000; ++i) letters += "+'a'";
  // 100,001 string constants fold into one string of 100,000 characters.
  EXPECT_EQ(Constant(letters).str, std::string(100000, 'a'));
}

TEST_F(Compile, VarMarksLaterReferencesLocal) {
  auto before = Program("a = 1; var a; a = 2; { a[1] = 3 } other.a = 4; global.a = 5");
  const RToken& r = before->i_token;
  // Statement 1 is the var itself. Before it, a is implicit. After it, a is local, inside a nested
  // block too.
  EXPECT_EQ(r.items[0].items[0].ind2, kOwnerImplicit);
  EXPECT_EQ(r.items[2].items[0].ind2, kOwnerLocal);
  // An indexed reference is a full variable node, and its owner is a constant in items[0] that
  // holds kOwnerLocal.
  const RToken& indexed = r.items[3].items[0].items[0];
  EXPECT_EQ(indexed.kind, kNodeVariable);
  EXPECT_EQ(indexed.items[0].value.val, kOwnerLocal);
  // An explicit other. or global. owner overrides the local mark.
  EXPECT_EQ(r.items[4].items[0].ind2, kOwnerOther);
  EXPECT_EQ(r.items[5].items[0].ind2, kOwnerGlobal);
}

TEST_F(Compile, ArgumentMarksAndKinds) {
  const struct {
    const char* text;
    int32_t args;
    bool array;
  } cases[] = {
      {"x = 1", 0, false},
      {"x = argument0", 1, false},
      {"x = argument2 + argument15", 16, false},
      {"x = argument16 + argument01", 0, false},  // plain user names
      {"x = argument[1] + argument1", 2, true},
  };
  // i_Args is one more than the highest argumentN used, for N from 0 to 15, so argument2 +
  // argument15 gives 16. argument16 and argument01 are not argument names at all. In the last
  // case, argument1 gives the 2 and argument[1] sets i_ArgArray.
  for (const auto& c : cases) {
    auto code = Program(c.text);
    EXPECT_EQ(code->i_Args, c.args) << c.text;
    EXPECT_EQ(code->i_ArgArray, c.array) << c.text;
    EXPECT_EQ(code->i_kind, CCode::kProgram);
  }
  CCode expr("x + 1", true);
  ASSERT_TRUE(expr.Compile());
  EXPECT_EQ(expr.i_kind, CCode::kExpression);
  // A CCode compiles only once. A second Compile fails with an internal error and leaves the text
  // as it was.
  EXPECT_FALSE(expr.Compile());
  EXPECT_EQ(ErrorMessage(), "Internal Error: Recompiling compiled code.");
  EXPECT_EQ(expr.GetText(), "x + 1");
}

TEST_F(Compile, ResourceNamesComeBeforeConstantsAndVariables) {
  // A resource name is looked up before constants and variables, so compile_obj + 1 folds to 12 +
  // 1 = 13.
  SetResourceLookup(ResourceKind::Object, FindObjectX);
  RValue v = Constant("compile_obj + 1");
  EXPECT_EQ(v.val, 13);
  // With no lookup installed the name is a plain variable, so the expression no longer folds.
  SetResourceLookup(ResourceKind::Object, nullptr);
  CCode var("compile_obj", true);
  ASSERT_TRUE(var.Compile());
  EXPECT_EQ(var.i_kind, CCode::kExpression);  // now a variable
}

TEST_F(Compile, BuiltinVariablesCannotBeRedeclared) {
  // The registration is static, so it happens only once per process even when the test is
  // repeated.
  static const int32_t b = RegisterBuiltinVariable("compile_builtin", nullptr, nullptr);
  ASSERT_GE(b, 0);
  // Position 8 is the start of the builtin's name in the list.
  EXPECT_EQ(Error("var a, compile_builtin"), "at position 8: Cannot redeclare a builtin variable.");
  EXPECT_EQ(Error("globalvar compile_builtin"), "at position 11: Cannot redeclare a builtin variable.");
}

TEST_F(Compile, NestingLimitsStopAnyText) {
  // Brackets, blocks and unary chains nested past the limit.
  const std::string deep(200000, '(');
  // 200,000 open brackets go past the 1,000 nesting limit. The 5,000 braces, the 100,000 unary
  // minuses and the 3,000 if-else chains nested through else also hit the limit.
  EXPECT_NE(Error("x = " + deep + "1").find("Nesting limit reached: more than 1000 nested"), std::string::npos);
  std::string blocks(5000, '{');
  EXPECT_NE(Error(blocks).find("Nesting limit reached"), std::string::npos);
  EXPECT_NE(Error("x = " + std::string(100000, '-') + "1").find("Nesting limit reached"), std::string::npos);
  std::string elses = "x = 1";
  for (int i = 0; i < 3000; ++i) elses = "if a " + elses + " else ";
  EXPECT_NE(Error(elses + "x = 2").find("Nesting limit reached"), std::string::npos);
  // A chain of owners builds a deep tree without nesting the parser.
  std::string dots = "x = a";
  for (int i = 0; i < 20000; ++i) dots += ".a";
  // Owners in a chain do not nest the parser, but the tree they build is checked against its own
  // limit of 10,000 levels.
  EXPECT_NE(Error(dots).find("Nesting limit reached: code deeper than 10000 levels."), std::string::npos);
  // Within the limits deep code compiles.
  std::string ok = "x = a";
  for (int i = 0; i < 5000; ++i) ok += "+a";
  // 5,000 operands at one level and 500 nested brackets are both within the limits.
  EXPECT_EQ(Error(ok + "; y = " + std::string(500, '(') + "1" + std::string(500, ')')), "");
}
