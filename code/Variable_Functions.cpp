#include "Variable_Functions.h"

#include "Code_Error.h"
#include "Code_Function.h"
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
    int64_t i = RoundToInt64(RealOf(args[first + k]));
    if (i >= kArraySize) {
      ReportInContext("Array index >= 32000", false);
      return false;
    }
    if (i < 0) negative = true;
    element = element * kArraySize + int32_t(i < 0 ? 0 : i);
  }
  return true;
}

int32_t NameIndex(const RValue& v) { return FindVariableIndex(TextOf(v)); }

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
void Exists(CInstance* self, CInstance*, int, RValue& result, RValue* args) {
  RValue v;
  bool found = CurrentSettings().opt_uninitzero || GetNamed<Global>(self, NameIndex(args[0]), 0, v);
  SetReal(result, found ? 1.0 : 0.0);
}

template <bool Global, int Dims>
void Get(CInstance* self, CInstance*, int, RValue& result, RValue* args) {
  int32_t element;
  bool negative;
  if (!ElementOf(args, 1, Dims, element, negative) || negative) return;
  if (!GetNamed<Global>(self, NameIndex(args[0]), element, result)) SetReal(result, 0.0);
}

template <bool Global, int Dims>
void Set(CInstance* self, CInstance*, int, RValue&, RValue* args) {
  int32_t element;
  bool negative;
  if (!ElementOf(args, 1, Dims, element, negative) || negative) return;
  SetNamed<Global>(self, NameIndex(args[0]), element, args[1 + Dims]);
}

}  // namespace

void BindVariableFunctions() {
  BindFunction("variable_global_exists", Exists<true>);
  BindFunction("variable_local_exists", Exists<false>);
  BindFunction("variable_global_get", Get<true, 0>);
  BindFunction("variable_global_array_get", Get<true, 1>);
  BindFunction("variable_global_array2_get", Get<true, 2>);
  BindFunction("variable_local_get", Get<false, 0>);
  BindFunction("variable_local_array_get", Get<false, 1>);
  BindFunction("variable_local_array2_get", Get<false, 2>);
  BindFunction("variable_global_set", Set<true, 0>);
  BindFunction("variable_global_array_set", Set<true, 1>);
  BindFunction("variable_global_array2_set", Set<true, 2>);
  BindFunction("variable_local_set", Set<false, 0>);
  BindFunction("variable_local_array_set", Set<false, 1>);
  BindFunction("variable_local_array2_set", Set<false, 2>);
}

}  // namespace zr
