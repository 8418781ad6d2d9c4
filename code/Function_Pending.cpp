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
    // Movement, instances and rooms
    // Dialogs, highscores and input
    "splash_show_video",
    "show_video",
    "show_info",
    "load_info",
    // Multiplayer
    "mplay_init_ipx",
    "mplay_init_tcpip",
    "mplay_init_modem",
    "mplay_init_serial",
    "mplay_connect_status",
    "mplay_end",
    "mplay_session_mode",
    "mplay_session_create",
    "mplay_session_find",
    "mplay_session_name",
    "mplay_session_join",
    "mplay_session_status",
    "mplay_session_end",
    "mplay_player_find",
    "mplay_player_name",
    "mplay_player_id",
    "mplay_data_write",
    "mplay_data_read",
    "mplay_data_mode",
    "mplay_message_send",
    "mplay_message_send_guaranteed",
    "mplay_message_receive",
    "mplay_message_id",
    "mplay_message_value",
    "mplay_message_player",
    "mplay_message_name",
    "mplay_message_count",
    "mplay_message_clear",
    "mplay_ipaddress",
    // Resources
};

}  // namespace

std::span<const char* const> PendingFunctionNames() { return kPending; }

}  // namespace zr
