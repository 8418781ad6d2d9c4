// Network play: one connection, one session at a time, its players, the
// queue of messages received and the table of shared values.
//
// The runner that creates a session is its host: it listens on the
// connection's port, answers searches there, gives every player its id, and
// passes on the messages of the others (a message to one player goes through
// the host to that player, one to all players to each of them). When the
// host leaves a session with host migration, the player with the lowest id
// becomes the host and the others join it again; without, the session ends. Nothing
// here waits except the search (kFindWaitMs) and a join (kJoinWaitMs);
// pending traffic is fetched without waiting, and a host name is looked up
// for kResolveWaitMs at most.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/RValue.h"
#include "multiplayer/Mplay_Wire.h"

namespace zr::mplay {

enum Connection : int32_t { kNone = 0, kIpx = 1, kTcpIp = 2, kModem = 3, kSerial = 4 };
enum SessionStatus : int32_t { kNoSession = 0, kCreated = 1, kJoined = 2 };

constexpr uint16_t kDefaultPort = 6510;
constexpr int32_t kQueueSize = 4000;
constexpr int32_t kMaxSharedIndex = 1000000;
// How long a search listens for answers (a search of one host ends at its
// answer), and how long a join waits for the host's welcome.
constexpr uint32_t kFindWaitMs = 1000;
constexpr uint32_t kJoinWaitMs = 3000;
// How long a host name is looked up for at most.
constexpr uint32_t kResolveWaitMs = 2000;
// Events handled by one fetch at most, so a flood cannot hold a step.
constexpr int kFetchLimit = 20000;

struct Message {
  uint32_t player = 0;  // the sender
  bool is_message = false;
  int32_t id = 0;
  RValue val;
};

struct Player {
  uint32_t id = 0;
  std::string name;
};

// The game's id for sessions (the application of its sessions).
void SetGameGuid(const Guid& g);

// Connections. TCP/IP: "host" or "host:port"; "" searches the local network.
bool InitTcpIp(std::string_view address);
// IPX, modem and serial lines are not available: false.
bool InitUnavailable();
int32_t ConnectStatus();
void End();

void SetSessionMode(bool migrate);
void SetDataMode(bool guaranteed);
bool SessionCreate(std::string_view name, int32_t max_players, std::string_view player);
int32_t SessionFind();
std::string SessionName(int32_t n);
bool SessionJoin(int32_t n, std::string_view player);
int32_t SessionStatus();
void SessionEnd();

// Builds the player list (the local player first); its length.
int32_t PlayerFind();
const std::vector<Player>& Players();
// The id of the first player of that name in a rebuilt list; 0 when none.
uint32_t PlayerByName(std::string_view name);

bool Send(uint32_t to, int32_t id, const RValue& val, bool guaranteed);
bool DataWrite(int32_t index, const RValue& val);
// The shared value (fetches first); the real 0 when never set or out of range.
const RValue& DataRead(int32_t index);

// Fetches everything pending without waiting.
void Fetch();
// The queue. A negative player matches nothing, 0 every player.
bool Receive(int64_t player);
int32_t Count(int64_t player);
void Clear(int64_t player);
const Message& Current();

// Packets dropped because they were malformed or came from a stranger.
uint64_t DroppedPackets();
// Messages lost because the queue was full.
uint64_t LostMessages();
// The port the session listens on (host), 0 otherwise.
uint16_t SessionPort();

// Between steps: keeps the connections alive and fetches.
void StepNetwork();
// Forgets everything (tests); ends the connection.
void Reset();

}  // namespace zr::mplay
