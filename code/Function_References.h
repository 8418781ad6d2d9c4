// Which builtin functions the game's compiled code calls. The compiler
// marks each builtin a piece of code names; the marks last until the game's
// tables are emptied. A subsystem asks whether the game uses its functions
// at all (the pad map steps aside for games that read the joystick).
#pragma once

#include <cstdint>
#include <string_view>

namespace zr {

// The index of the builtin of that name, whatever scripts are called; -1 when none.
int32_t FindBuiltinFunction(std::string_view name);

void NoteFunctionReferenced(int32_t index);
bool FunctionReferenced(int32_t index);

}  // namespace zr
