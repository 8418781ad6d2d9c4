/*
 * Implements the by-name variable builtins: each routine turns its first argument's text into a
 * variable index, folds up to two index arguments into one element number, and reads or writes
 * through the global store or the calling instance. Templates on Global and Dims produce all
 * fourteen routines from three bodies, and BindVariableFunctions registers the table under the
 * script names.
 */
#include "Variable_Functions.h"

#include "Code_Error.h"
#include "Code_Function.h"
#include "Routine.h"
#include "Variable_Class.h"
#include "Variable_Instance.h"
#include "runner/GameSettings.h"

namespace zr {

namespace {

// The element number of the index arguments args[first .. first+dims-1].
// Reports an index of 32000 or more and returns false; `negative` tells the
// caller to read 0 or to store nothing.
bool ElementOf(const RValue* args, int first, int dims, int32_t& element, bool& negative) {
  element = 0;
  negative = false;
  for (int k = 0; k < dims; ++k) {
    int64_t i = ArgInt64(args[first + k]);
    if (i >= kArraySize) {
      ReportInContext("Array index >= 32000", false);
      return false;
    }
    if (i < 0) negative = true;
    // Row-major folding: for indices (3, 5) the element is 3 * kArraySize + 5; a negative index
    // adds 0 but still sets the flag.
    element = element * kArraySize + int32_t(i < 0 ? 0 : i);
  }
  return true;
}

int32_t NameIndex(const RValue& v) { return FindVariableIndex(ArgText(v)); }

template <bool Global>
bool GetNamed(CInstance* self, int32_t ind, int32_t element, RValue& out) {
  if constexpr (Global) return GlobalGet(ind, element, out);
  else return InstanceGet(self, ind, element, out);
}

template <bool Global>
void SetNamed(CInstance* self, int32_t ind, int32_t element, const RValue& v) {
  if constexpr (Global) GlobalSet(ind, element, v);
  else InstanceSet(self, ind, element, v);
}

template <bool Global>
ZR_ROUTINE(FVariableExists) {
  RValue v;
  // With opt_uninitzero set, every name counts as existing and no lookup happens, because || stops
  // at the setting.
  bool found = CurrentSettings().opt_uninitzero || GetNamed<Global>(self, NameIndex(a[0]), 0, v);
  ReturnBool(r, found);
}

template <bool Global, int Dims>
ZR_ROUTINE(FVariableGet) {
  int32_t element;
  bool negative;
  // An index that is too large or negative makes the routine return at once, leaving r as the
  // caller left it.
  if (!ElementOf(a, 1, Dims, element, negative) || negative) return;
  // A variable that cannot be read yields the real 0.
  if (!GetNamed<Global>(self, NameIndex(a[0]), element, r)) ReturnReal(r, 0.0);
}

template <bool Global, int Dims>
ZR_ROUTINE(FVariableSet) {
  int32_t element;
  bool negative;
  if (!ElementOf(a, 1, Dims, element, negative) || negative) return;
  // The value follows the name and the Dims indices, so for the array2 setters it is a[3].
  SetNamed<Global>(self, NameIndex(a[0]), element, a[1 + Dims]);
}

const RoutineEntry kVariableRoutines[] = {
    {"variable_global_exists", FVariableExists<true>},
    {"variable_local_exists", FVariableExists<false>},
    {"variable_global_get", FVariableGet<true, 0>},
    {"variable_global_array_get", FVariableGet<true, 1>},
    {"variable_global_array2_get", FVariableGet<true, 2>},
    {"variable_local_get", FVariableGet<false, 0>},
    {"variable_local_array_get", FVariableGet<false, 1>},
    {"variable_local_array2_get", FVariableGet<false, 2>},
    {"variable_global_set", FVariableSet<true, 0>},
    {"variable_global_array_set", FVariableSet<true, 1>},
    {"variable_global_array2_set", FVariableSet<true, 2>},
    {"variable_local_set", FVariableSet<false, 0>},
    {"variable_local_array_set", FVariableSet<false, 1>},
    {"variable_local_array2_set", FVariableSet<false, 2>},
};

}  // namespace

void BindVariableFunctions() {
  for (const RoutineEntry& e : kVariableRoutines) BindFunction(e.name, e.routine);
}

}  // namespace zr
