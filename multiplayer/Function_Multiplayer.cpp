// The mplay_ functions of game code: connections, sessions, players,
// messages and shared values (Mplay_Main does the work).
#include "multiplayer/Function_Multiplayer.h"

#include "code/Routine.h"
#include "multiplayer/Mplay_Main.h"
#include "platform/Net.h"
#include "runner/Run_Main.h"

namespace zr {
namespace {

// The family name handed to Guarded by every routine in the table below that is wrapped in it.
constexpr char kMplayFamily[] = "a multiplayer function";

// A player argument: an id, or a name looked up in a rebuilt player list.
// False when a name matches no player.
bool PlayerArg(const RValue& v, int64_t& id) {
  // A string is a player name; PlayerByName rebuilds the player list first, takes the first player
  // with that name, and returns 0 when none matches, which is reported as failure.
  if (v.IsString()) {
    id = mplay::PlayerByName(v.str);
    return id != 0;
  }
  // Any other value is taken as an id and accepted without checks; the callers check the range
  // themselves.
  id = ArgInt64(v);
  return true;
}

// IPX has no support here and InitUnavailable always returns false; the table also maps
// mplay_init_modem and mplay_init_serial to this routine.
ZR_ROUTINE(FMplayInitIpx) { ReturnBool(r, mplay::InitUnavailable()); }
// The argument is "host", "host:port", or an empty host (such as ":port") for a search of the
// local network; InitTcpIp parses it.
ZR_ROUTINE(FMplayInitTcpip) { ReturnBool(r, mplay::InitTcpIp(ArgText(a[0]))); }
ZR_ROUTINE(FMplayConnectStatus) { ReturnReal(r, mplay::ConnectStatus()); }
ZR_ROUTINE(FMplayEnd) { mplay::End(); }
ZR_ROUTINE(FMplaySessionMode) { mplay::SetSessionMode(ArgInt64(a[0]) != 0); }
ZR_ROUTINE(FMplaySessionCreate) { ReturnBool(r, mplay::SessionCreate(ArgText(a[0]), ArgInt(a[1]), ArgText(a[2]))); }
ZR_ROUTINE(FMplaySessionFind) { ReturnReal(r, mplay::SessionFind()); }
ZR_ROUTINE(FMplaySessionName) { ReturnText(r, mplay::SessionName(ArgInt(a[0]))); }
ZR_ROUTINE(FMplaySessionJoin) { ReturnBool(r, mplay::SessionJoin(ArgInt(a[0]), ArgText(a[1]))); }
ZR_ROUTINE(FMplaySessionStatus) { ReturnReal(r, mplay::SessionStatus()); }
ZR_ROUTINE(FMplaySessionEnd) { mplay::SessionEnd(); }
ZR_ROUTINE(FMplayPlayerFind) { ReturnReal(r, mplay::PlayerFind()); }
// Reads the list built by the last player find without rebuilding it, so an index past its end
// gives "", e.g. index 3 of a three-player list.
ZR_ROUTINE(FMplayPlayerName) {
  const auto& players = mplay::Players();
  const int64_t n = ArgInt64(a[0]);
  if (n >= 0 && size_t(n) < players.size())
    ReturnText(r, players[size_t(n)].name);
  else
    ReturnText(r, "");
}
ZR_ROUTINE(FMplayPlayerId) {
  const auto& players = mplay::Players();
  const int64_t n = ArgInt64(a[0]);
  // An index out of range leaves r as it came.
  if (n >= 0 && size_t(n) < players.size()) ReturnReal(r, players[size_t(n)].id);
}
ZR_ROUTINE(FMplayDataWrite) {
  const int64_t ind = ArgInt64(a[0]);
  // The short-circuit means an index outside 0..kMaxSharedIndex returns false without calling
  // DataWrite.
  ReturnBool(r, ind >= 0 && ind <= mplay::kMaxSharedIndex && mplay::DataWrite(int32_t(ind), a[1]));
}
ZR_ROUTINE(FMplayDataRead) {
  const int64_t ind = ArgInt64(a[0]);
  // An index out of range still fetches network traffic but leaves r unchanged.
  if (ind < 0 || ind > mplay::kMaxSharedIndex) {
    mplay::Fetch();
    return;
  }
  r = mplay::DataRead(int32_t(ind));
}
ZR_ROUTINE(FMplayDataMode) { mplay::SetDataMode(ArgInt64(a[0]) != 0); }

// Shared by both send routines; kGuaranteed picks reliable delivery. Target 0 means every player,
// and a target outside 0..UINT32_MAX, an unknown name, or no session returns false before anything
// is encoded.
template <bool kGuaranteed>
void SendMessage(RValue& r, RValue* a) {
  int64_t to;
  if (mplay::SessionStatus() == mplay::kNoSession || !PlayerArg(a[0], to) || to < 0 || to > UINT32_MAX) {
    ReturnBool(r, false);
    return;
  }
  ReturnBool(r, mplay::Send(uint32_t(to), ArgInt(a[1]), a[2], kGuaranteed));
}
ZR_ROUTINE(FMplayMessageSend) { SendMessage<false>(r, a); }
ZR_ROUTINE(FMplayMessageSendGuaranteed) { SendMessage<true>(r, a); }
ZR_ROUTINE(FMplayMessageReceive) {
  int64_t from;
  // A filter of 0 takes a message from anyone and a positive id only that player's; a negative id
  // passes here but matches no message, so nothing is received.
  if (mplay::SessionStatus() == mplay::kNoSession || !PlayerArg(a[0], from)) {
    ReturnBool(r, false);
    return;
  }
  ReturnBool(r, mplay::Receive(from));
}
// These read the message taken by the last successful receive, which stays current until the next
// one.
ZR_ROUTINE(FMplayMessageId) { ReturnReal(r, mplay::Current().id); }
ZR_ROUTINE(FMplayMessageValue) { r = mplay::Current().val; }
ZR_ROUTINE(FMplayMessagePlayer) { ReturnReal(r, mplay::Current().player); }
ZR_ROUTINE(FMplayMessageName) {
  const uint32_t id = mplay::Current().player;
  // The list is rebuilt first so a sender who joined since the last find can be named; a sender no
  // longer in the session gives "(unknown)".
  mplay::PlayerFind();
  for (const mplay::Player& p : mplay::Players()) {
    if (p.id == id) {
      ReturnText(r, p.name);
      return;
    }
  }
  ReturnText(r, "(unknown)");
}
// The player filter has the same meaning as in mplay_message_receive.
ZR_ROUTINE(FMplayMessageCount) { ReturnReal(r, mplay::Count(ArgInt64(a[0]))); }
ZR_ROUTINE(FMplayMessageClear) { mplay::Clear(ArgInt64(a[0])); }
ZR_ROUTINE(FMplayIpaddress) { ReturnText(r, platform::net::LocalIpAddress()); }

// Maps each game function name to its routine; Guarded wraps those that take the family name.
const RoutineEntry kMplayRoutines[] = {
    {"mplay_init_ipx", FMplayInitIpx},
    {"mplay_init_tcpip", Guarded<FMplayInitTcpip, kMplayFamily>},
    {"mplay_init_modem", FMplayInitIpx},
    {"mplay_init_serial", FMplayInitIpx},
    {"mplay_connect_status", FMplayConnectStatus},
    {"mplay_end", FMplayEnd},
    {"mplay_session_mode", FMplaySessionMode},
    {"mplay_session_create", Guarded<FMplaySessionCreate, kMplayFamily>},
    {"mplay_session_find", Guarded<FMplaySessionFind, kMplayFamily>},
    {"mplay_session_name", Guarded<FMplaySessionName, kMplayFamily>},
    {"mplay_session_join", Guarded<FMplaySessionJoin, kMplayFamily>},
    {"mplay_session_status", FMplaySessionStatus},
    {"mplay_session_end", FMplaySessionEnd},
    {"mplay_player_find", Guarded<FMplayPlayerFind, kMplayFamily>},
    {"mplay_player_name", Guarded<FMplayPlayerName, kMplayFamily>},
    {"mplay_player_id", FMplayPlayerId},
    {"mplay_data_write", Guarded<FMplayDataWrite, kMplayFamily>},
    {"mplay_data_read", Guarded<FMplayDataRead, kMplayFamily>},
    {"mplay_data_mode", FMplayDataMode},
    {"mplay_message_send", Guarded<FMplayMessageSend, kMplayFamily>},
    {"mplay_message_send_guaranteed", Guarded<FMplayMessageSendGuaranteed, kMplayFamily>},
    {"mplay_message_receive", Guarded<FMplayMessageReceive, kMplayFamily>},
    {"mplay_message_id", FMplayMessageId},
    {"mplay_message_value", Guarded<FMplayMessageValue, kMplayFamily>},
    {"mplay_message_player", FMplayMessagePlayer},
    {"mplay_message_name", Guarded<FMplayMessageName, kMplayFamily>},
    {"mplay_message_count", Guarded<FMplayMessageCount, kMplayFamily>},
    {"mplay_message_clear", Guarded<FMplayMessageClear, kMplayFamily>},
    {"mplay_ipaddress", Guarded<FMplayIpaddress, kMplayFamily>},
};

}  // namespace

// Registers every table entry through the caller's install callback.
void InstallMultiplayerFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kMplayRoutines) install(e.name, e.routine);
}

void InstallMultiplayerRun() {
  RLoopHooks& h = LoopHooks();
  // The previous hook is captured by value so it still runs first, and the network is stepped
  // after it on every pass between steps.
  auto between = h.between_steps;
  h.between_steps = [between] {
    if (between) between();
    mplay::StepNetwork();
  };
}

}  // namespace zr
