// The running world for tests: builtin variables, the function table with the
// world's functions bound, and the world's hooks, installed once per program.
#pragma once

#include <string_view>

#include "code/Code_Function.h"
#include "world/World_Run.h"

namespace zr::testing {

inline void BindForTests(std::string_view name, TRoutine routine) { BindFunction(name, routine); }

inline void InstallWorldOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(&BindForTests);
  InstallWorldRun();
}

}  // namespace zr::testing
