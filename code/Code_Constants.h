// The constant table: builtin constants, constants of extension packages and
// of the game. The compiler replaces a constant's name by its value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RValue.h"

namespace zr {

// Adds the builtin constants (once; later calls do nothing). Every lookup
// below calls it on first use.
void RegisterBuiltinConstants();
// Number of builtin constants.
int32_t BuiltinConstantCount();

// Appends an entry; later entries win over earlier ones of the same name.
void AddConstant(std::string name, RValue value);
// The value of the most recent entry with exactly that name, or nullptr.
const RValue* FindConstant(std::string_view name);
// Removes every entry added after the builtin constants.
void ClearGameConstants();
int32_t ConstantCount();

// Checked definition from a value text: the name is trimmed of spaces and
// control characters and must be an identifier; the text is compiled as an
// expression and run once. On failure returns false with the message text in
// `error` ("Constant name X  is not valid." or "Value for constant X  is not
// valid."); the caller shows it.
bool DefineConstant(std::string_view name, std::string_view value_text, std::string* error = nullptr);
// Defines the game's constants in order; stops at the first failure.
bool DefineGameConstants(const std::vector<std::pair<std::string, std::string>>& constants,
                         std::string* error = nullptr);

// True when `name` is not empty, starts with a letter or '_' and goes on with
// letters, digits and '_'.
bool IsIdentifier(std::string_view name);

}  // namespace zr
