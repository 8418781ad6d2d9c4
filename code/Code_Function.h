// The builtin function table and the one id space of builtins, scripts and
// extension functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "RValue.h"

namespace zr {

class CInstance;  // an instance of the world; self and other of every call

// Every builtin routine: self, other, the number of arguments passed, the
// result (the real 0 unless set) and the 16 argument slots (unpassed ones are 0).
using TRoutine = void (*)(CInstance* self, CInstance* other, int argc, RValue& result, RValue* args);

struct RFunction {
  std::string f_name;  // at most 64 characters
  TRoutine f_routine = nullptr;
  int32_t f_argnumb = 0;  // -1: any number from 0 to 16
};

inline constexpr int32_t kScriptIdBase = 100000;
inline constexpr int32_t kExtensionIdBase = 500000;
inline constexpr int32_t kNoFunction = -100;

}  // namespace zr
