// Builtin functions whose routines are not built yet. They are registered so
// that games compile, and a call reports "Function <name> is not available
// yet." and returns 0. A subsystem that binds its routines removes the names
// here. Every builtin is built now: the list is empty.
#include <array>

#include "Code_Function.h"

namespace zr {
namespace {

constexpr std::array<const char*, 0> kPending{};

}  // namespace

std::span<const char* const> PendingFunctionNames() { return kPending; }

}  // namespace zr
