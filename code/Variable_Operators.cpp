// The unary and binary operators of the language.
#include <cmath>
#include <cstdint>

#include "Variable_Class.h"

namespace zr {

namespace {

// Decodes the code point that starts at s[i] (UTF-8); a malformed sequence
// yields its first byte, so comparison stays total on any bytes.
uint32_t DecodeAt(std::string_view s, size_t i) {
  uint32_t c = uint8_t(s[i]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra == 0) return c;
  uint32_t cp = c & (0x3Fu >> extra);
  for (int k = 1; k <= extra; ++k) {
    if (i + size_t(k) >= s.size()) return c;
    uint32_t t = uint8_t(s[i + size_t(k)]);
    if ((t & 0xC0) != 0x80) return c;
    cp = (cp << 6) | (t & 0x3F);
  }
  return cp;
}

// The first UTF-16 code unit of a code point, then the second (0 for none).
void Utf16Units(uint32_t cp, uint32_t& hi, uint32_t& lo) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    hi = 0xD800 + (cp >> 10);
    lo = 0xDC00 + (cp & 0x3FF);
  } else {
    hi = cp;
    lo = 0;
  }
}

double Bits(int64_t v) { return double(v); }

// Shift count: the low 8 bits of the rounded count as a signed byte b;
// 64..127 shift everything out, 32..63 shift by b, anything else by b's low 5 bits.
int ShiftCount(double r, bool& all_out) {
  int8_t b = int8_t(uint8_t(uint64_t(RoundToInt64(r)) & 0xFF));
  all_out = b >= 64;
  if (b >= 32) return b;
  return b & 31;
}

// l / r truncated toward zero, keeping the low 32 bits as a signed integer.
int32_t TruncatedDivision(double l, double r) {
  return int32_t(uint32_t(uint64_t(TruncToInt64(l / r))));
}

}  // namespace

int CompareTexts(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  const size_t m = i;
  // Back up to the start of the code point holding the first difference;
  // the bytes before it are equal, so both texts share that start.
  while (i > 0 && ((uint8_t(a[i]) & 0xC0) == 0x80 || (uint8_t(b[i]) & 0xC0) == 0x80)) --i;
  uint32_t ah, al, bh, bl;
  Utf16Units(DecodeAt(a, i), ah, al);
  Utf16Units(DecodeAt(b, i), bh, bl);
  if (ah != bh) return ah < bh ? -1 : 1;
  if (al != bl) return al < bl ? -1 : 1;
  return uint8_t(a[m]) < uint8_t(b[m]) ? -1 : 1;  // malformed bytes: byte order
}

const char* ApplyUnary(int32_t op, RValue& v) {
  if (op != kOpNot && op != kOpPlus && op != kOpMinus && op != kOpBitNot)
    return "Internal error: unknown unary operator.";
  if (!v.IsReal()) return "Wrong type of arguments to unary operator.";
  switch (op) {
    case kOpNot: v.val = v.val < 0.5 ? 1.0 : 0.0; break;
    case kOpPlus: break;
    case kOpMinus: v.val = -v.val; break;
    case kOpBitNot: v.val = Bits(~RoundToInt64(v.val)); break;
  }
  return nullptr;
}

namespace {

// Comparison of two strings (two reals never get here); d is the ordinal
// difference of the texts.
const char* Compare(int32_t op, RValue& l, const RValue& r) {
  if (l.kind != r.kind) return "Cannot compare arguments.";
  double d = CompareTexts(l.str, r.str);
  ApplyRealOperator(op, d, 0.0);
  SetReal(l, d);
  return nullptr;
}

const char* Concatenate(RValue& l, const RValue& r) {
  if (r.str.size() > kMaxStringBytes - l.str.size()) return "Resulting string is too long.";
  l.str += r.str;
  return nullptr;
}

const char* Repeat(RValue& l, const RValue& r) {
  int64_t n = RoundToInt64(l.val);
  if (n <= 0 || r.str.empty()) {
    SetString(l, "");
    return nullptr;
  }
  if (uint64_t(n) > kMaxStringBytes / r.str.size()) return "Resulting string is too long.";
  std::string s;
  s.reserve(size_t(n) * r.str.size());
  for (int64_t i = 0; i < n; ++i) s += r.str;
  l.kind = ValueKind::String;
  l.val = 0.0;
  l.str = std::move(s);
  return nullptr;
}

}  // namespace

const char* ApplyBinary(int32_t op, RValue& l, const RValue& r) {
  const bool reals = l.IsReal() && r.IsReal();
  if (reals && ApplyRealOperator(op, l.val, r.val)) return nullptr;
  switch (op) {
    case kOpPlus:
      if (reals) { l.val += r.val; return nullptr; }
      if (l.IsString() && r.IsString()) return Concatenate(l, r);
      return "Wrong type of arguments to +.";
    case kOpMinus:
      if (!reals) return "Wrong type of arguments to -.";
      l.val -= r.val;
      return nullptr;
    case kOpTimes:
      if (reals) { l.val *= r.val; return nullptr; }
      if (l.IsReal() && r.IsString()) return Repeat(l, r);
      return "Wrong type of arguments to *.";
    case kOpDivide:
      if (!reals) return "Wrong type of arguments to /.";
      if (r.val == 0.0) return "Division by 0.";
      l.val /= r.val;
      return nullptr;
    case kOpDiv:
      if (!reals) return "Wrong type of arguments to div.";
      if (r.val == 0.0) return "Division by 0.";
      l.val = double(TruncatedDivision(l.val, r.val));
      return nullptr;
    case kOpMod:
      if (!reals) return "Wrong type of arguments to mod.";
      if (r.val == 0.0) return "Modulo by 0.";
      l.val = l.val - std::trunc(l.val / r.val) * r.val;
      return nullptr;
    case kOpAnd:
      if (!reals) return "Wrong type of arguments for &&.";
      l.val = (l.val >= 0.5 && r.val >= 0.5) ? 1.0 : 0.0;
      return nullptr;
    case kOpOr:
      if (!reals) return "Wrong type of arguments for ||.";
      l.val = (l.val >= 0.5 || r.val >= 0.5) ? 1.0 : 0.0;
      return nullptr;
    case kOpXor:
      if (!reals) return "Wrong type of arguments for ^^.";
      l.val = ((l.val >= 0.5) != (r.val >= 0.5)) ? 1.0 : 0.0;
      return nullptr;
    case kOpBitOr:
      if (!reals) return "Wrong type of arguments for |.";
      l.val = Bits(RoundToInt64(l.val) | RoundToInt64(r.val));
      return nullptr;
    case kOpBitAnd:
      if (!reals) return "Wrong type of arguments for &.";
      l.val = Bits(RoundToInt64(l.val) & RoundToInt64(r.val));
      return nullptr;
    case kOpBitXor:
      if (!reals) return "Wrong type of arguments for ^.";
      l.val = Bits(RoundToInt64(l.val) ^ RoundToInt64(r.val));
      return nullptr;
    case kOpShiftLeft:
    case kOpShiftRight: {
      if (!reals) return op == kOpShiftLeft ? "Wrong type of arguments for <<." : "Wrong type of arguments for >>.";
      bool all_out;
      int n = ShiftCount(r.val, all_out);
      uint64_t p = uint64_t(RoundToInt64(l.val));
      if (all_out) p = 0;
      else p = op == kOpShiftLeft ? p << n : p >> n;
      l.val = Bits(int64_t(p));
      return nullptr;
    }
    case kOpAssign:
    case kOpLess:
    case kOpLessEqual:
    case kOpEqual:
    case kOpNotEqual:
    case kOpGreaterEqual:
    case kOpGreater:
      return Compare(op, l, r);
  }
  return "Internal error: unknown binary operator.";
}

}  // namespace zr
