// RValue: the one value type of the script language.
#pragma once

#include <string>

namespace zr {

struct RValue {
  int kind = 0;      // 0 real, 1 string
  double val = 0.0;  // the real
  std::string str;   // the text (UTF-8)

  static RValue Real(double v) { return RValue{0, v, {}}; }
  static RValue String(std::string s) { return RValue{1, 0.0, std::move(s)}; }
  bool IsString() const { return kind == 1; }
};

}  // namespace zr
