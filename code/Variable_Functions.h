// The builtin functions on variables by name (variable_global_get, ...).
#pragma once

namespace zr {

// Binds them in the builtin function table.
void BindVariableFunctions();

}  // namespace zr
