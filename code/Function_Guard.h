// Builtin routines whose bodies may throw (a failed allocation of a huge
// list or grid, say): no exception leaves them, the problem is reported as an
// error of the function and the result is 0.
#pragma once

#include <new>
#include <string>

#include "Code_Function.h"
#include "Variable_Class.h"

namespace zr {

using TGuardedBody = void (*)(int argc, RValue& r, RValue* a);

// kFamily names the functions in the messages, e.g. "a file function".
template <TGuardedBody F, const char* kFamily>
void GuardedRoutine(CInstance*, CInstance*, int argc, RValue& result, RValue* args) {
  try {
    F(argc, result, args);
  } catch (const std::bad_alloc&) {
    SetReal(result, 0.0);
    ReportFunctionError(std::string("Out of memory in ") + kFamily + ".");
  } catch (...) {
    SetReal(result, 0.0);
    ReportFunctionError(std::string("Unexpected error in ") + kFamily + ".");
  }
}

}  // namespace zr
