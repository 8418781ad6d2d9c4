// RValue: the one value type of the script language.
#pragma once

#include <cstdint>
#include <string>

namespace zr {

// The numbers are those that saved values are written with.
enum class ValueKind : uint8_t { Real = 0, String = 1 };

struct RValue {
  ValueKind kind = ValueKind::Real;
  double val = 0.0;  // the real
  std::string str;   // the text (UTF-8)

  static RValue Real(double v) { return RValue{ValueKind::Real, v, {}}; }
  static RValue String(std::string s) { return RValue{ValueKind::String, 0.0, std::move(s)}; }
  bool IsReal() const { return kind == ValueKind::Real; }
  bool IsString() const { return kind == ValueKind::String; }
};
// The kind shares the first word with padding: a value is no larger than its
// real and its text.
static_assert(sizeof(RValue) == sizeof(double) * 2 + sizeof(std::string));

}  // namespace zr
