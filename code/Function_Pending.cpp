// Builtin functions whose routines are not built yet. They are registered so
// that games compile, and a call reports "Function <name> is not available
// yet." and returns 0. A subsystem that binds its routines removes the names
// here.
#include "Code_Function.h"

namespace zr {
namespace {

constexpr const char* kPending[] = {
    // Actions
    "action_show_info",
    "action_show_video",
    "action_splash_video",
    // Dialogs, highscores and input
    "splash_show_video",
    "show_video",
    "show_info",
    "load_info",
};

}  // namespace

std::span<const char* const> PendingFunctionNames() { return kPending; }

}  // namespace zr
