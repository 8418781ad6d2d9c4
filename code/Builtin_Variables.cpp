/*
 * Fills and searches the builtin variable table: Register appends an entry and copies its read
 * routine into getters_ at the same index, for Getter's array look-up. Find scans the names in
 * order, so the first match wins.
 */
#include "Builtin_Variables.h"

#include "platform/MessageBox.h"

namespace zr {

int32_t CBuiltinVariableTable::Register(std::string_view name, TGetVariable get, TSetVariable set) {
  if (vars_.size() >= size_t(kCapacity)) {
    platform::ShowMessage("INTERNAL ERROR: Adding too many variables");
    return -1;
  }
  RBuiltinVariable v;
  // Names are cut to 64 characters, so Find with a longer full name never matches.
  v.name.assign(name.substr(0, 64));
  v.get = get;
  v.set = set;
  v.writable = set != nullptr;
  // Written before the push, vars_.size() is the new entry's index, kept below kCapacity by the
  // check above.
  getters_[vars_.size()] = get;
  vars_.push_back(std::move(v));
  return int32_t(vars_.size()) - 1;
}

int32_t CBuiltinVariableTable::Find(std::string_view name) const {
  for (size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i].name == name) return int32_t(i);
  return -1;
}

std::string_view CBuiltinVariableTable::Name(int32_t ind) const {
  const RBuiltinVariable* v = At(ind);
  return v ? std::string_view(v->name) : std::string_view("<unknown built-in variable>");
}

constinit CBuiltinVariableTable g_builtin_variables;

}  // namespace zr
