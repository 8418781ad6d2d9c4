// Internal to the interpreter: the one compiled form of code. A program or
// expression's tree is laid out as a list of operations (CCode::i_ops) run
// by one loop over a stack of values; `var` locals live in numbered slots.
#pragma once

#include <cstdint>

#include "Code_Interp.h"

namespace zr {

// Operation codes (ROp::code).
enum : uint16_t {
  kInsEnd,          // the run ends normally
  kInsReturn,       // pops the value of `return` into the result; the run ends
  kInsConst,        // pushes constant a (CCode::i_consts)
  kInsReal,         // pushes the real k
  kInsLocal,        // pushes local slot a
  kInsField,        // pushes the real builtin field at byte offset a of the instance
  kInsRealGetter,   // pushes builtin variable a through its real read routine
  kInsBuiltin,      // pushes builtin variable a of the instance
  kInsOwn,          // pushes the instance's variable a (f & kInsImplicit: global when declared so)
  kInsGlobal,       // pushes global variable a
  kInsOwned,        // pushes variable a of the owner number x, element 0
  kInsCheckOwner,   // the owner on top must be a real; it becomes its owner number
  kInsCheckIndex,   // the index on top must be a real in 0 .. 31999; it becomes the index
  kInsVar,          // pops b indices and the owner, pushes variable a
  kInsLocalElem,    // pops b indices, pushes that element of local slot a
  kInsArgument,     // pushes argument slot a of the running script
  kInsUnary,        // operator a on the top
  kInsNot,
  kInsNegate,
  kInsBinary,       // pops the right operand, combines the left one by operator a
  kInsPlus,
  kInsMinus,
  kInsTimes,
  kInsMod,
  kInsLess,
  kInsLessEqual,
  kInsEqual,
  kInsNotEqual,
  kInsGreaterEqual,
  kInsGreater,
  kInsAnd,
  kInsOr,
  kInsDivide,
  kInsBinaryLocal,  // operator a with local slot y as the right operand (read as kInsLocal reads it)
  kInsBinaryK,      // operator a with the real constant k as the right operand
  kInsCall,         // pops b arguments, calls function a, pushes its result
  kInsSetLocal,     // assignments (x: operator of a compound one, 0 for =)
  kInsSetOwn,
  kInsSetGlobal,
  kInsSetVar,       // pops the value, b indices and the owner; variable a
  kInsSetLocalElem, // pops the value and b indices; local slot a
  kInsPopResult,    // pops a call statement's value into the result
  kInsPop,
  kInsJump,         // goes on at x
  kInsLoop,         // goes on at x, where a loop goes round
  kInsIfFalse,      // pops a condition; goes on at x when false (b: a loop's condition)
  kInsUntil,        // pops the condition of do; goes round to x when false
  kInsRepeat,       // the count on top must be a real; it becomes the count left
  kInsRepeatNext,   // counts the top down, or goes on at x when it is used up
  kInsWith,         // pops the target of with; sets up its instances or goes on at x
  kInsWithNext,     // the next instance of the innermost with, going on at x; or its end
  kInsWithBreak,    // break in a with body: ends a with over instances; from one instance goes on at x (-1: the run ends)
  kInsCase,         // pops a case label; equal to the switch value below it: pops that and goes on at x
  kInsGlobalVar,    // declares variable a global
  kInsFail,         // records message a (kFailTexts) at the node
  kInsCheckLocal,   // local slot a must hold a value (made the real 0 when unset ones read as 0)
  kInsAppendLocal,  // x = x + e1 - e2 ...: pops the b operands and combines them into local slot a in place
  // Fused operations on locals holding reals. Each is followed by the
  // operations it stands for, which run instead whenever anything is not a
  // real (or an operator would fail): nothing is changed until the fused
  // operation knows it can do all of it.
  kInsFuseSet,      // local slot a (op)= y [b+200 z]; y, z: slots, -1 for k, -2 - N for argumentN; goes on at w
  kInsFuseIf,       // slot a (b+200) z: goes on at x when false, at w when true
  kInsLocalIndex,   // pushes local slot a as an array index, checked as kInsCheckIndex checks
  kInsForStep,      // the step of a for as kInsFuseSet (going on at w when it cannot), then its condition:
                    // the next operation is a kInsFuseIf that is only read: true goes on at its w, false at
                    // its x, and a condition it cannot take at its y
  kInsIndexK,       // fused: pushes local slot a + k as an array index; goes on at w
  kInsElemAt,       // fused: pushes element [slot y + k] of local array slot a; goes on at w
  kInsSwitchReal,   // pops a switch value: goes on at the first of the y cases from a that it equals, else at x
  kInsElemIf,       // fused: element [slot y + k] of local array slot a (b+200) slot z, or (b+200) k when z
                    // is -1 (the index then unshifted): goes on at x when false, at w when true
  // Fused assignments of reals to a local that already holds a real, with
  // the operator in the code: slot a = slot y (op) slot z, or (op) k when z
  // is -1 (kInsMoveLocal: slot a = slot y, or k when y is -1; kInsAddLocal:
  // slot a += slot y, or k when y is -1). Fields as kInsFuseSet's, the same
  // operations behind; goes on at w.
  kInsMoveLocal,
  kInsAddLocal,
  kInsPlusLocal,
  kInsMinusLocal,
  kInsTimesLocal,
  kInsModLocal,
  // kInsForStep of `slot a += slot y (or k)` and `slot a (op) slot z (or
  // k)`, the comparison in the code (in the order of the operators).
  kInsForAddLess,
  kInsForAddLessEqual,
  kInsForAddEqual,
  kInsForAddNotEqual,
  kInsForAddGreaterEqual,
  kInsForAddGreater,
  // kInsFuseIf of a comparison, in the code, of local slot a (not an
  // argument) and slot z, or k when z is -1.
  kInsIfLess,
  kInsIfLessEqual,
  kInsIfEqual,
  kInsIfNotEqual,
  kInsIfGreaterEqual,
  kInsIfGreater,
  // kInsBinaryK with the operator in the code, in the order of kInsPlus ..
  // kInsDivide.
  kInsPlusK,
  kInsMinusK,
  kInsTimesK,
  kInsModK,
  kInsLessK,
  kInsLessEqualK,
  kInsEqualK,
  kInsNotEqualK,
  kInsGreaterEqualK,
  kInsGreaterK,
  kInsAndK,
  kInsOrK,
  kInsDivideK,
  kInsCount
};

// ROp::f flags.
enum : uint8_t {
  kInsImplicit = 1,  // a variable named without owner: the global when declared so
  kInsNoResult = 2,  // the stored value does not become the run's result
  kInsStatement = 4, // a call that is a statement: when it fails, what it gave is the run's result
};

// Lays out the code's tree as its program. False when it cannot (the tree
// is then run instead).
bool BuildProgram(CCode& code);
// Runs the code's program: a result code.
int32_t RunProgram(RunContext& c, RValue& result);

}  // namespace zr
