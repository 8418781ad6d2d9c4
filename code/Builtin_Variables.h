// The builtin variable table: names the language knows without declaration,
// each backed by a read routine and an optional write routine. A variable's
// index is its position in the table; the instance variables are registered
// first (so `x` is index 0), the game variables after them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RValue.h"

namespace zr {

class CInstance;

// Reads the variable of `inst` (ignored by game variables) at element number
// `element` into `out`; false when it cannot be read.
using TGetVariable = bool (*)(CInstance* inst, int32_t element, RValue& out);
// A read routine of a variable that is always a real (element 0).
using TGetReal = double (*)(CInstance* inst);
// Writes `value`; false when the write is refused.
using TSetVariable = bool (*)(CInstance* inst, int32_t element, const RValue& value);

struct RBuiltinVariable {
  std::string name;  // at most 64 characters
  TGetVariable get = nullptr;
  TSetVariable set = nullptr;  // none for read-only variables
  bool writable = false;
};

class CBuiltinVariableTable {
 public:
  static constexpr int32_t kCapacity = 500;

  // Appends an entry and returns its index; a 501st entry shows
  // "INTERNAL ERROR: Adding too many variables" and returns -1.
  int32_t Register(std::string_view name, TGetVariable get, TSetVariable set);
  // Index of the entry with exactly this name, or -1.
  int32_t Find(std::string_view name) const;
  // The name, or "<unknown built-in variable>".
  std::string_view Name(int32_t ind) const;
  // The entry, or nullptr when the index is not registered.
  const RBuiltinVariable* At(int32_t ind) const {
    return ind >= 0 && ind < int32_t(vars_.size()) ? &vars_[size_t(ind)] : nullptr;
  }
  int32_t Count() const { return int32_t(vars_.size()); }
  // The read routine of an index, or nullptr; a plain array look-up for the
  // interpreter's reads of builtin variables.
  TGetVariable Getter(int32_t ind) const { return uint32_t(ind) < uint32_t(kCapacity) ? getters_[ind] : nullptr; }
  // Marks a variable whose read routine only returns a real kept at byte
  // `offset` of the instance (element 0), so that the interpreter may read
  // it in place.
  void SetRealField(int32_t ind, size_t offset) {
    if (uint32_t(ind) < uint32_t(kCapacity)) real_fields_[ind] = uint32_t(offset) + 1;
  }
  // That offset plus one; 0 when the variable is not such a field.
  uint32_t RealField(int32_t ind) const { return uint32_t(ind) < uint32_t(kCapacity) ? real_fields_[ind] : 0; }
  // A second read routine for a variable that always reads as a real, which
  // gives it without a value of its own; nullptr for the others.
  void SetRealGetter(int32_t ind, TGetReal get) {
    if (uint32_t(ind) < uint32_t(kCapacity)) real_getters_[ind] = get;
  }
  TGetReal RealGetter(int32_t ind) const { return uint32_t(ind) < uint32_t(kCapacity) ? real_getters_[ind] : nullptr; }

 private:
  std::vector<RBuiltinVariable> vars_;
  TGetVariable getters_[kCapacity] = {};  // by index; nullptr past the last entry
  uint32_t real_fields_[kCapacity] = {};   // by index; see RealField
  TGetReal real_getters_[kCapacity] = {};  // by index; see RealGetter
};

// The one table of the runner, filled at program start. It is constant-
// initialised (usable from any static constructor) and read inline, since
// every builtin variable access of the interpreter goes through it.
extern constinit CBuiltinVariableTable g_builtin_variables;
inline CBuiltinVariableTable& BuiltinVariables() { return g_builtin_variables; }

inline int32_t RegisterBuiltinVariable(std::string_view name, TGetVariable get, TSetVariable set) {
  return BuiltinVariables().Register(name, get, set);
}
inline int32_t FindBuiltinVariable(std::string_view name) { return BuiltinVariables().Find(name); }
inline std::string_view BuiltinVariableName(int32_t ind) { return BuiltinVariables().Name(ind); }

}  // namespace zr
