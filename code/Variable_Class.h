// Values, their operators, variable names and the stores of named variables
// (instance, global and local), with one- and two-dimensional arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "RValue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zr {

class CByteReader;
class CStream;

// ---------------------------------------------------------------------------
// Numbers
//
// Integer conversions never have undefined results: NaN gives 0, and a real
// beyond the signed 64-bit range (the infinities included) saturates to the
// nearest end of that range. Rounding is to the nearest integer with halves
// to the even neighbour, independent of the floating-point rounding mode.
int64_t RoundToInt64Slow(double v);
inline int64_t RoundToInt64(double v) {
#if defined(__SSE2__)
  // Below 2^52 in size the conversion instruction rounds by the default
  // mode, halves to even, which the runner never changes.
  if (v > -0x1p52 && v < 0x1p52) return _mm_cvtsd_si64(_mm_set_sd(v));
#endif
  return RoundToInt64Slow(v);
}
int64_t TruncToInt64(double v);
// RoundToInt64 clamped to the 32-bit range, for owner numbers, indices and ids.
int32_t RoundToInt32(double v);

// A condition is true when it is a real of at least 0.5.
inline bool IsTrue(const RValue& v) { return v.IsReal() && v.val >= 0.5; }
inline void SetReal(RValue& v, double d) {
  v.kind = ValueKind::Real;
  v.val = d;
  if (!v.str.empty()) v.str.clear();  // keeps the capacity for the next string
}
// Copies a value; copying a real leaves the target's string storage alone.
inline void CopyValue(RValue& dst, const RValue& src) {
  if (src.IsReal()) SetReal(dst, src.val);
  else dst = src;
}
inline void SetString(RValue& v, std::string_view s) {
  v.kind = ValueKind::String;
  v.val = 0.0;
  v.str.assign(s);
}

// ---------------------------------------------------------------------------
// Operators, shared by constant folding and the interpreter. Codes are the
// token symbols. The left operand receives the result. On failure the operand
// is left as it was and the message to record is returned; nullptr on success.

enum : int32_t {
  kOpAssign = 101,  // also the comparison `=` inside expressions
  kOpAnd = 201, kOpOr = 202, kOpNot = 203,
  kOpLess = 204, kOpLessEqual = 205, kOpEqual = 206, kOpNotEqual = 207,
  kOpGreaterEqual = 208, kOpGreater = 209,
  kOpPlus = 210, kOpMinus = 211, kOpTimes = 212, kOpDivide = 213, kOpDiv = 214, kOpMod = 215,
  kOpXor = 216, kOpBitOr = 217, kOpBitAnd = 218, kOpBitXor = 219, kOpBitNot = 220,
  kOpShiftLeft = 221, kOpShiftRight = 222,
};

const char* ApplyUnary(int32_t op, RValue& v);
// Reals that differ by less than this compare equal.
inline constexpr double kCompareEpsilon = 1e-13;
// The operators that cannot fail on two reals: + - * and the comparisons.
// Returns false, touching nothing, for any other operator.
inline bool ApplyRealOperator(int32_t op, double& l, double r) {
  constexpr double eps = kCompareEpsilon;
  const double d = l - r;
  switch (op) {
    case kOpPlus: l += r; return true;
    case kOpMinus: l = d; return true;
    case kOpTimes: l *= r; return true;
    case kOpLess: l = d < -eps; return true;
    case kOpLessEqual: l = d <= eps; return true;
    case kOpAssign:
    case kOpEqual: l = d > -eps && d < eps; return true;
    case kOpNotEqual: l = d < -eps || d > eps; return true;
    case kOpGreaterEqual: l = d >= -eps; return true;
    case kOpGreater: l = d > eps; return true;
  }
  return false;
}
const char* ApplyBinary(int32_t op, RValue& l, const RValue& r);
// Ordinal comparison of two UTF-8 texts by their UTF-16 code units:
// negative, zero or positive.
int CompareTexts(std::string_view a, std::string_view b);

// Longest string that + and * build, and that functions return; beyond it
// they fail instead of exhausting memory. A call that builds one holds it a
// few times over while it works (the result, its copy into a variable), so
// 128 MiB keeps any one call within a few hundred MiB.
inline constexpr size_t kMaxStringBytes = size_t(128) << 20;

// ---------------------------------------------------------------------------
// Variable indices: 0 .. 9999 builtin (the table holds at most 500), and
// 100000 + n for the n-th user variable name.

inline constexpr int32_t kMaxBuiltinIndex = 9999;
inline constexpr int32_t kUserVariableBase = 100000;
inline constexpr int32_t kArraySize = 32000;  // indices 0 .. 31999 per dimension

// Finds the index of a name: the builtin table first, then the user names;
// an unknown name is appended to the user names and keeps its index for good.
int32_t FindVariableIndex(std::string_view name);
// Looks a user name up without appending it; -1 when absent.
int32_t FindUserVariable(std::string_view name);
// The name of an index: builtin name, "<unknown built-in variable>", the user
// name or "<unknown variable>".
std::string_view VariableName(int32_t ind);

// Owner numbers of variable references and `with`.
enum : int32_t {
  kOwnerSelf = -1,
  kOwnerOther = -2,
  kOwnerAll = -3,
  kOwnerNoone = -4,
  kOwnerGlobal = -5,
  kOwnerImplicit = -6,
  kOwnerLocal = -7,
  kFirstInstanceId = 100000,
};

// ---------------------------------------------------------------------------
// Stores

struct RVariable {
  int32_t ind = 0;
  RValue simplevalue;                     // also element 0, i.e. [0] and [0,0]
  std::vector<std::vector<RValue>> value;  // row r holds elements [r, c]
};

// Element `element` (row element / 32000, column element % 32000) of a
// variable, or nullptr when it was never written.
inline RValue* FindElement(RVariable& v, int32_t element) {
  if (element == 0) return &v.simplevalue;
  const size_t r = size_t(element / kArraySize), c = size_t(element % kArraySize);
  if (r < v.value.size() && c < v.value[r].size()) return &v.value[r][c];
  return nullptr;
}
// The element, made (with the rows before it) when absent. `element` must
// not be negative.
RValue& EnsureElement(RVariable& v, int32_t element);

// The variables of stores come from a pool of their own: buffers of up to
// kMaxPooledVariables variables are carved from large blocks that the kernel
// maps in whole when each is taken (not a page at a time as they are first
// written), and a freed buffer goes to the next store that asks for one of
// its size. A load that builds thousands of stores beside those of the
// running game thus asks the kernel for their memory a few times instead of
// thousands. The blocks stay for the run. Larger buffers, and every buffer
// under AddressSanitizer, come from operator new.
inline constexpr size_t kMaxPooledVariables = 64;
void* AllocateStoreBuffer(size_t bytes);
void FreeStoreBuffer(void* p, size_t bytes) noexcept;
template <class T>
struct StoreAllocator {
  using value_type = T;
  StoreAllocator() = default;
  template <class U>
  StoreAllocator(const StoreAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateStoreBuffer(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeStoreBuffer(p, n * sizeof(T)); }
  friend bool operator==(StoreAllocator, StoreAllocator) { return true; }
};

class CVariableList {
 public:
  CVariableList() = default;
  CVariableList(const CVariableList& o) { Assign(o); }
  CVariableList& operator=(const CVariableList& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  CVariableList(CVariableList&&) noexcept = default;
  CVariableList& operator=(CVariableList&&) noexcept = default;

  // Removes all variables. The slots are kept for reuse, so a store that is
  // cleared and refilled reaches a steady state without allocating.
  void Clear() { v_numb = 0; }
  // Makes this store a deep copy of `source`.
  void Assign(const CVariableList& source);
  // Element `element` (row element / 32000, column element % 32000) of
  // variable `ind`. Fails (leaving `out` alone) when the variable or element
  // does not exist, unless opt_uninitzero is on, which reads the real 0.
  bool GetVar(int32_t ind, int32_t element, RValue& out) const;
  // Stores `v`, creating the variable and growing its rows as needed.
  // `element` must not be negative.
  void SetVar(int32_t ind, int32_t element, const RValue& v);
  // Makes sure the variable exists; a new one holds the real 0 and no rows.
  void Init(int32_t ind);
  // The variable, made as Init makes it when absent.
  RVariable& Ensure(int32_t ind) {
    RVariable* v = Find(ind);
    return v ? *v : Append(ind);
  }

  void SaveToStream(CStream& s) const;
  // Clears the store; reads nothing more when the version is not 440.
  void LoadFromStream(CStream& s);
  // Reads the variables SaveToStream wrote after the version in place of
  // this store's. Every count is checked against the bytes left before
  // anything is made for it; damaged data throws StreamError (the store
  // then holds what was read).
  void Read(CByteReader& r);

  int32_t Count() const { return v_numb; }
  // Asks the processor to start loading the variables (for passes over many
  // instances, a few instances ahead).
  void Prefetch() const {
    if (v_numb <= 0) return;
    const char* p = reinterpret_cast<const char*>(v_vars.data());
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);  // a variable may straddle two lines
  }
  const RVariable& VarAt(int32_t i) const { return v_vars[size_t(i)]; }
  // The variable with index `ind`, or nullptr. Inline: the interpreter
  // looks up instance variables through it on every access.
  RVariable* Find(int32_t ind) {
    for (int32_t i = v_numb - 1; i >= 0; --i)
      if (v_vars[size_t(i)].ind == ind) return &v_vars[size_t(i)];
    return nullptr;
  }
  const RVariable* Find(int32_t ind) const { return const_cast<CVariableList*>(this)->Find(ind); }

 private:
  RVariable& Append(int32_t ind);

  std::vector<RVariable, StoreAllocator<RVariable>> v_vars;  // the first v_numb are in use, in order of creation
  int32_t v_numb = 0;
};

// ---------------------------------------------------------------------------
// Global variables and the globalvar flags.

CVariableList& GlobalVariables();
inline bool GlobalGet(int32_t ind, int32_t element, RValue& out) { return GlobalVariables().GetVar(ind, element, out); }
inline void GlobalSet(int32_t ind, int32_t element, const RValue& v) { GlobalVariables().SetVar(ind, element, v); }
// Sets the variable's globalvar flag and makes sure the global exists.
void DeclareGlobal(int32_t ind);
// The variable's globalvar flag; false below 100000 and beyond the flags.
// Read on every unqualified variable access, so it is inline.
struct RGlobalFlags {
  const uint8_t* data = nullptr;  // by variable index - 100000
  size_t size = 0;
};
extern RGlobalFlags g_global_flags;
inline bool IsGlobal(int32_t ind) {
  const size_t f = size_t(int64_t(ind) - kUserVariableBase);  // huge for builtin indices
  return f < g_global_flags.size && g_global_flags.data[f] != 0;
}
// An empty global store and 10000 false flags (game start and restart).
void ResetGlobals();
void SaveGlobalsToStream(CStream& s);
// Leaves everything as it was when the version is not 700.
void LoadGlobalsFromStream(CStream& s);

}  // namespace zr
