/*
 * Holds a single State covering the connection, the session, the message queue and the shared
 * values, and runs a host-and-client protocol over platform::net. InitTcpIp picks where to look.
 * SessionCreate then makes this runner the host, or SessionFind followed by SessionJoin connects
 * it to one. Fetch, called by StepNetwork and by most queries, services network events through
 * OnEvent, which sends them to the host-side or the client-side handlers. The host assigns player
 * ids, answers raw queries and relays data between joined runners, while a client talks only to
 * the host. When the host of a migrating session leaves, MoveHost gives the role to the lowest
 * remaining id and the others rejoin that player.
 */
#include "multiplayer/Mplay_Main.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <random>

#include "platform/Net.h"
#include "runner/Trace.h"

namespace zr::mplay {

namespace net = platform::net;

namespace {

// One answer gathered by SessionFind; SessionJoin connects to the address the answer came from.
struct Found {
  Guid session{};
  std::string name;
  net::Address address;
};

// A player of the session other than the local one: where the host reaches
// it, and on the host the peer it is reached through (-1 while it has not
// come back to a new host).
struct Remote {
  uint32_t id = 0;
  std::string name;
  int32_t peer = -1;
  net::Address address;
};

// Entries are marked read instead of erased, and DropRead removes them in a batch.
struct QueueEntry {
  Message m;
  bool read = false;
};

// Refusal reasons of a join.
constexpr uint8_t kFull = 1, kOtherSession = 2, kBadRequest = 3;

struct State {
  Guid app{};
  // Stays kNone until InitTcpIp succeeds; every session call checks it first.
  int32_t connection = kNone;
  net::Address target{};
  bool search_all = false;  // no host given: the local network
  uint16_t port = kDefaultPort;

  // kNoSession, kCreated or kJoined.
  int32_t session = kNoSession;
  // The mode for the next session; session_migrates fixes it when a session is created or joined.
  bool migrate = false;
  bool guaranteed_data = true;
  uint32_t local_id = 0;
  std::string local_name;
  Guid session_guid{};
  std::string session_name;
  uint32_t max_players = 0;
  // Ids only grow; after a migration the value is set above every surviving id so no id is reused.
  uint32_t next_id = 1;
  int32_t host_peer = -1;  // a joined runner: the peer of the host
  // This runner serves the session (it created it, or the role came to it
  // when the host left); the player who does; whether the role moves on.
  bool hub = false;
  uint32_t hub_id = 0;
  bool session_migrates = false;
  bool rejoining = false;        // connecting to a new host
  uint64_t rejoin_deadline = 0;  // a new host: when the players who did not come back are dropped
  net::Host host;
  // The host: peers connected that have not joined yet, with the time they
  // came; one that has not joined within kJoinWaitMs is sent away.
  std::vector<std::pair<int32_t, uint64_t>> newcomers;

  std::vector<Found> found;
  std::vector<Remote> remotes;
  std::vector<Player> players;

  std::vector<QueueEntry> queue;
  // Every entry before this index is read, so scans of the queue start here.
  int32_t first_unread = 0;
  Message current;
  std::vector<RValue> shared;
  // dropped counts discarded packets; lost counts messages turned away because the queue was full
  // of unread ones.
  uint64_t dropped = 0, lost = 0;
  // Scratch buffers that are reused: out for every encoded packet and answer for query replies.
  std::vector<uint8_t> out, answer;

  // At program end the others are told that this runner leaves.
  ~State() {
    // Only a runner that is in a session has anyone to tell.
    if (session == kNoSession) return;
    if (hub) {
      for (const Remote& r : remotes) host.Disconnect(r.peer);
    } else {
      host.Disconnect(host_peer);
    }
    host.Flush();
  }
};

// The state sits behind a unique_ptr so Reset can replace all of it, and its destructor runs at
// program end.
std::unique_ptr<State>& Instance() {
  static std::unique_ptr<State> s = std::make_unique<State>();
  return s;
}
State& S() { return *Instance(); }

// The default value returned by DataRead when nothing is stored.
const RValue kZero;

// Requires both a connection and a session.
bool InSession() { return S().connection != kNone && S().session != kNoSession; }

void Dropped(const net::Address& from, const char* what) {
  ++S().dropped;
  if (TraceEnabled) WriteTrace(std::string("Multiplayer: dropped ") + what + " from " + net::AddressText(from));
}

Remote* RemoteById(uint32_t id) {
  for (Remote& r : S().remotes)
    if (r.id == id) return &r;
  return nullptr;
}
Remote* RemoteByPeer(int32_t peer) {
  for (Remote& r : S().remotes)
    if (r.peer == peer) return &r;
  return nullptr;
}

// Each random_device draw fills 4 bytes, low byte first, so the Guid size must be a multiple of 4.
Guid NewGuid() {
  std::random_device rd;
  Guid g;
  for (size_t i = 0; i < g.size(); i += 4) {
    const uint32_t v = rd();
    for (size_t k = 0; k < 4; ++k) g[i + k] = uint8_t(v >> (8 * k));
  }
  return g;
}

// A string sets the real part to 0 and a real clears the text, so a slot never holds both.
void SetValue(RValue& v, bool is_string, double real, std::string_view text) {
  if (is_string) {
    v.kind = ValueKind::String;
    v.val = 0;
    v.str.assign(text);
  } else {
    v.kind = ValueKind::Real;
    v.val = real;
    v.str.clear();
  }
}

void DropRead() {
  State& s = S();
  std::erase_if(s.queue, [](const QueueEntry& e) { return e.read; });
  // After the read entries are erased the first entry left is unread (or the queue is empty), so 0
  // is correct.
  s.first_unread = 0;
}

void AddToQueue(const Packet& p) {
  State& s = S();
  // A full queue first sheds its read entries; if it is still full, every entry is unread and the
  // new message is counted as lost instead of displacing one.
  if (int32_t(s.queue.size()) >= kQueueSize) DropRead();
  if (int32_t(s.queue.size()) >= kQueueSize) {
    ++s.lost;
    return;
  }
  QueueEntry& e = s.queue.emplace_back();
  e.m.player = p.from;
  e.m.is_message = true;
  e.m.id = p.message_id;
  SetValue(e.m.val, p.is_string, p.real, p.text);
}

void StoreShared(int32_t index, bool is_string, double real, std::string_view text) {
  State& s = S();
  // An index out of range, which can arrive from a peer's packet, is ignored; growth fills any
  // gaps with default values.
  if (index < 0 || index > kMaxSharedIndex) return;
  if (s.shared.size() <= size_t(index)) s.shared.resize(size_t(index) + 1);
  SetValue(s.shared[size_t(index)], is_string, real, text);
}

// A message or update addressed to this runner.
void Deliver(const Packet& p) {
  if (p.is_message) {
    AddToQueue(p);
  } else {
    // For an update, message_id carries the slot index.
    StoreShared(p.message_id, p.is_string, p.real, p.text);
  }
}

void SendToAll(std::span<const uint8_t> data, bool reliable, int32_t except_peer) {
  for (const Remote& r : S().remotes)
    if (r.peer != except_peer) S().host.Send(r.peer, data, reliable);
}

// ---- The host's side ----------------------------------------------------------------------------

void HostJoin(int32_t peer, const Packet& p) {
  State& s = S();
  std::erase_if(s.newcomers, [&](const auto& n) { return n.first == peer; });
  uint8_t refuse = 0;
  if (p.session != s.session_guid) {
    refuse = kOtherSession;
  } else if (s.max_players > 0 && s.remotes.size() + 1 >= s.max_players) {
    refuse = kFull;
  }
  if (refuse) {
    EncodeRefuse(s.out, refuse);
    s.host.Send(peer, s.out, true);
    s.newcomers.emplace_back(peer, net::NowMs());  // it has until then to leave
    return;
  }
  Remote joined{s.next_id++, std::string(CutName(p.name)), peer, s.host.PeerAddress(peer)};
  std::vector<PlayerEntry> list;
  list.reserve(s.remotes.size() + 1);
  // The host lists itself first with a zero address; the joiner uses the address it found the
  // session at.
  list.push_back({s.local_id, s.local_name, 0, 0});
  for (const Remote& r : s.remotes) list.push_back({r.id, r.name, r.address.host, r.address.port});
  EncodeWelcome(s.out, s.session_guid, joined.id, s.session_migrates, list);
  s.host.Send(peer, s.out, true);
  EncodePlayerIn(s.out, {joined.id, joined.name, joined.address.host, joined.address.port});
  // PlayerIn goes out before the newcomer is added, so only the earlier players receive it.
  SendToAll(s.out, true, -1);
  s.remotes.push_back(std::move(joined));
}

void HostReceive(int32_t peer, std::span<const uint8_t> data, bool reliable) {
  State& s = S();
  Packet p;
  if (!Decode(data, p)) return Dropped(s.host.PeerAddress(peer), "a malformed packet");
  Remote* sender = RemoteByPeer(peer);
  if (p.kind == Kind::Join) {
    if (sender) return Dropped(s.host.PeerAddress(peer), "a second join");
    return HostJoin(peer, p);
  }
  if (p.kind == Kind::Rejoin) {
    if (sender) return Dropped(s.host.PeerAddress(peer), "a second join");
    Remote* back = RemoteById(p.id);
    // A rejoin is taken only for a known id still waiting to come back (peer -1) in this session,
    // under the same name.
    if (!back || back->peer >= 0 || p.session != s.session_guid || back->name != p.name) {
      EncodeRefuse(s.out, kBadRequest);
      s.host.Send(peer, s.out, true);
      return;
    }
    std::erase_if(s.newcomers, [&](const auto& n) { return n.first == peer; });
    back->peer = peer;
    back->address = s.host.PeerAddress(peer);
    return;
  }
  // Apart from a join, only data from a player who has joined is accepted.
  if (p.kind != Kind::Data || !sender) return Dropped(s.host.PeerAddress(peer), "an unexpected packet");
  // The sender is the player of the peer, whatever the packet claims.
  p.from = sender->id;
  // The packet is re-encoded so relayed copies carry the corrected sender.
  EncodeData(s.out, p.from, p.to, p.is_message, p.message_id, p.is_string, p.real, p.text);
  // Data for everyone is delivered here and relayed to all but its sender. Data for an id that is
  // not in the session is silently discarded.
  if (p.to == 0) {
    Deliver(p);
    SendToAll(s.out, reliable, peer);
  } else if (p.to == s.local_id) {
    Deliver(p);
  } else if (Remote* r = RemoteById(p.to)) {
    s.host.Send(r->peer, s.out, reliable);
  }
}

// A peer that never joined is only removed from newcomers; a player is removed and every other
// player is told.
void HostLeave(int32_t peer) {
  State& s = S();
  std::erase_if(s.newcomers, [&](const auto& n) { return n.first == peer; });
  auto it = std::find_if(s.remotes.begin(), s.remotes.end(), [&](const Remote& r) { return r.peer == peer; });
  if (it == s.remotes.end()) return;
  const uint32_t id = it->id;
  s.remotes.erase(it);
  EncodePlayerOut(s.out, id);
  SendToAll(s.out, true, -1);
}

// Answers the searches that come to the session's port.
bool HostRaw(const net::Address& from, std::span<const uint8_t> data) {
  State& s = S();
  // Returns false for data that lacks the "ZRMP" prefix, leaving it unhandled; true means the
  // datagram was handled, including queries from other games, which are ignored.
  if (data.size() < 4 || std::string_view(reinterpret_cast<const char*>(data.data()), 4) != "ZRMP") return false;
  Packet p;
  if (!Decode(data, p) || p.kind != Kind::Query) {
    Dropped(from, "a malformed query");
    return true;
  }
  if (p.app != s.app) return true;
  // The player count in the answer includes the host.
  EncodeAnswer(s.answer, s.app, s.session_guid, uint32_t(s.remotes.size() + 1), s.max_players, s.session_name);
  s.host.SendRaw(from, s.answer);
  return true;
}

// ---- A joined runner's side ---------------------------------------------------------------------

void LoseSession() {
  State& s = S();
  s.host.Close();
  s.remotes.clear();
  s.newcomers.clear();
  s.session = kNoSession;
  s.local_id = 0;
  s.host_peer = -1;
  s.hub = false;
  s.rejoining = false;
  s.rejoin_deadline = 0;
}

// The host has left a session whose host role moves on: the player with the
// lowest id takes it; the others connect to that player and join again.
void MoveHost() {
  State& s = S();
  // Drops the old host, then picks the lowest id among the rest and this runner. For example,
  // local id 3 with remotes 2 and 5 gives next 2.
  std::erase_if(s.remotes, [&](const Remote& r) { return r.id == s.hub_id; });
  uint32_t next = s.local_id;
  for (const Remote& r : s.remotes) next = std::min(next, r.id);
  s.hub_id = next;
  s.host_peer = -1;
  if (next == s.local_id) {
    s.hub = true;
    s.next_id = s.local_id + 1;
    // Each remote counts as absent (peer -1) until its rejoin arrives, and any that have not come
    // back by rejoin_deadline are dropped by Fetch.
    for (Remote& r : s.remotes) {
      r.peer = -1;
      s.next_id = std::max(s.next_id, r.id + 1);
    }
    s.rejoin_deadline = net::NowMs() + kJoinWaitMs;
    // The handler is installed so searches for the session reach the new host.
    s.host.SetRawHandler(&HostRaw);
    return;
  }
  // next came from remotes, so RemoteById finds it.
  s.host_peer = s.host.Connect(RemoteById(next)->address);
  // A failed connect ends the session at once.
  s.rejoining = s.host_peer >= 0;
  if (!s.rejoining) LoseSession();
}

void ClientReceive(int32_t peer, std::span<const uint8_t> data) {
  State& s = S();
  Packet p;
  if (!Decode(data, p)) return Dropped(s.host.PeerAddress(peer), "a malformed packet");
  // A client accepts packets only from its host.
  if (peer != s.host_peer) return Dropped(s.host.PeerAddress(peer), "a packet from a stranger");
  switch (p.kind) {
    case Kind::Data: Deliver(p); break;
    case Kind::PlayerIn:
      // Skips this runner and players already known; other remotes have no peer because clients
      // connect only to the host.
      if (p.id != s.local_id && !RemoteById(p.id))
        s.remotes.push_back({p.id, std::string(p.name), -1, net::Address{p.ip, p.port}});
      break;
    case Kind::Refuse:  // a new host does not take this player back
      LoseSession();
      break;
    case Kind::PlayerOut: std::erase_if(s.remotes, [&](const Remote& r) { return r.id == p.id; }); break;
    default: Dropped(s.host.PeerAddress(s.host_peer), "an unexpected packet");
  }
}

// Events outside a session are ignored. The host logs each connection as a newcomer with its time.
// A client answers the connect of a new host with a rejoin, and turns away every other connect.
void OnEvent(const net::Event& e) {
  State& s = S();
  if (s.session == kNoSession) return;
  if (s.hub) {
    if (e.kind == net::EventKind::Connect) s.newcomers.emplace_back(e.peer, net::NowMs());
    if (e.kind == net::EventKind::Receive) HostReceive(e.peer, e.data, e.reliable);
    if (e.kind == net::EventKind::Disconnect) HostLeave(e.peer);
    return;
  }
  switch (e.kind) {
    case net::EventKind::Receive: ClientReceive(e.peer, e.data); break;
    case net::EventKind::Connect:
      if (e.peer == s.host_peer && s.rejoining) {
        s.rejoining = false;
        EncodeRejoin(s.out, s.session_guid, s.local_id, s.local_name);
        s.host.Send(s.host_peer, s.out, true);
      } else if (e.peer != s.host_peer) {
        s.host.Disconnect(e.peer);  // only a host takes players
      }
      break;
    case net::EventKind::Disconnect:
      if (e.peer != s.host_peer) break;
      // A host lost during a rejoin attempt ends the session instead of migrating again.
      if (s.session_migrates && !s.rejoining) {
        MoveHost();
      } else {
        LoseSession();
      }
      break;
  }
}

// A filter of 0 matches any sender, a positive filter matches one player, and a negative one
// matches nothing.
bool Matches(const Message& m, int64_t player) { return player == 0 || (player > 0 && m.player == player); }

}  // namespace

void SetGameGuid(const Guid& g) { S().app = g; }

// Parses "host:port" at the first colon. For example "h:7000" gives port 7000, while a port of 0,
// a port above 65535, or no digits fails. An empty host sets up a broadcast search. A second call
// fails until End.
bool InitTcpIp(std::string_view address) {
  State& s = S();
  if (s.connection != kNone) return false;
  std::string_view host = address;
  uint16_t port = kDefaultPort;
  if (const size_t colon = address.find(':'); colon != std::string_view::npos) {
    host = address.substr(0, colon);
    const std::string_view digits = address.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end == digits.data() || value == 0 || value > 65535) return false;
    port = uint16_t(value);
  }
  if (!net::Init()) return false;
  s.search_all = host.empty();
  if (s.search_all) {
    s.target = net::Broadcast(port);
  } else if (!net::Resolve(host, port, s.target, kResolveWaitMs)) {
    return false;
  }
  s.port = port;
  s.connection = kTcpIp;
  return true;
}

bool InitUnavailable() { return false; }

int32_t ConnectStatus() { return S().connection; }

// Ends any session and forgets found sessions; the game's Guid is kept.
void End() {
  State& s = S();
  if (s.connection == kNone) return;
  SessionEnd();
  s.found.clear();
  s.connection = kNone;
}

void SetSessionMode(bool migrate) { S().migrate = migrate; }
void SetDataMode(bool guaranteed) { S().guaranteed_data = guaranteed; }

bool SessionCreate(std::string_view name, int32_t max_players, std::string_view player) {
  State& s = S();
  if (s.connection == kNone || s.session != kNoSession) return false;
  // Room for the players and a few peers that have not joined yet.
  const size_t peers = max_players > 0 ? size_t(std::min(max_players + 8, 4095)) : 256;
  // A welcome to a full session is the longest packet the host sends.
  if (!s.host.Listen(s.port, peers, kMaxPacket)) return false;
  s.host.SetRawHandler(&HostRaw);
  s.session_guid = NewGuid();
  s.session_name = std::string(CutName(name));
  s.max_players = max_players > 0 ? uint32_t(max_players) : 0;
  // The creator is player 1, so the first joiner gets id 2.
  s.next_id = 2;
  s.local_id = 1;
  s.local_name = std::string(CutName(player));
  s.remotes.clear();
  s.hub = true;
  s.hub_id = s.local_id;
  // The migration mode is fixed for this session when it is created.
  s.session_migrates = s.migrate;
  s.session = kCreated;
  return true;
}

// Blocks for up to kFindWaitMs. The found list is cleared even when no connection is set.
int32_t SessionFind() {
  State& s = S();
  s.found.clear();
  if (s.connection == kNone) return 0;
  net::DatagramSocket socket;
  if (!socket.Open()) return 0;
  std::vector<uint8_t> query;
  EncodeQuery(query, s.app);
  if (s.search_all) {
    socket.SendTo(net::Broadcast(s.port), query);
    // Loopback is queried as well so a session on this machine is found.
    socket.SendTo(net::Loopback(s.port), query);
  } else {
    socket.SendTo(s.target, query);
  }
  std::vector<uint8_t> buffer(kHeaderSize + 16 + 16 + 8 + 2 + kMaxName + 1);
  const uint64_t end = net::NowMs() + kFindWaitMs;
  for (uint64_t now = net::NowMs(); now < end; now = net::NowMs()) {
    net::Address from;
    const int got = socket.ReceiveFrom(buffer, from, uint32_t(end - now));
    if (got < 0) break;
    Packet p;
    if (!Decode(std::span<const uint8_t>(buffer.data(), size_t(got)), p) || p.kind != Kind::Answer) {
      Dropped(from, "a malformed answer");
      continue;
    }
    if (p.app != s.app) continue;
    // A session answering twice is listed once.
    if (std::any_of(s.found.begin(), s.found.end(), [&](const Found& f) { return f.session == p.session; })) continue;
    s.found.push_back({p.session, std::string(p.name), from});
    WriteTrace("EnumSessonsCallback - found " + std::string(p.name));
    if (!s.search_all) break;  // one host has one session on its port
  }
  WriteTrace("EnumSessionsCallback - Timeout");
  return int32_t(s.found.size());
}

std::string SessionName(int32_t n) {
  const State& s = S();
  if (s.connection == kNone || n < 0 || size_t(n) >= s.found.size()) return "";
  return s.found[size_t(n)].name;
}

bool SessionJoin(int32_t n, std::string_view player) {
  State& s = S();
  if (s.connection == kNone || s.session != kNoSession || n < 0 || size_t(n) >= s.found.size()) return false;
  // A copy, so the entry stays fixed while the join runs.
  const Found target = s.found[size_t(n)];
  // Room for the others to come to this runner, should the host role come to it.
  if (!s.host.OpenClient(kMaxPacket, 256)) return false;
  s.host_peer = s.host.Connect(target.address);
  if (s.host_peer < 0) {
    s.host.Close();
    return false;
  }
  enum { Waiting, Welcomed, Refused } result = Waiting;
  const std::string name(CutName(player));
  const uint64_t end = net::NowMs() + kJoinWaitMs;
  // Waits in slices of at most 50 ms until a welcome, a refusal, a disconnect or kJoinWaitMs.
  while (result == Waiting) {
    const uint64_t now = net::NowMs();
    if (now >= end) break;
    s.host.Service(uint32_t(std::min<uint64_t>(end - now, 50)), kFetchLimit, [&](const net::Event& e) {
      // Events after the welcome in the same Service call go through OnEvent, which can end the
      // session again.
      if (result == Welcomed) return OnEvent(e);
      if (result == Refused) return;
      if (e.peer != s.host_peer) {
        if (e.kind == net::EventKind::Connect) s.host.Disconnect(e.peer);
        return;
      }
      if (e.kind == net::EventKind::Connect) {
        EncodeJoin(s.out, target.session, name);
        s.host.Send(s.host_peer, s.out, true);
      } else if (e.kind == net::EventKind::Disconnect) {
        result = Refused;
      } else {
        Packet p;
        if (!Decode(e.data, p)) return Dropped(target.address, "a malformed packet");
        if (p.kind == Kind::Refuse) {
          result = Refused;
        } else if (p.kind == Kind::Welcome && p.session == target.session) {
          s.session = kJoined;
          s.local_id = p.id;
          s.local_name = name;
          s.session_guid = target.session;
          s.session_name = target.name;
          s.max_players = 0;
          s.session_migrates = p.migrate;
          s.hub = false;
          s.remotes.clear();
          std::span<const uint8_t> list = p.list;
          for (PlayerEntry entry; NextPlayer(list, entry);) {
            // The host lists itself first, without its address: the one it was found at.
            const bool host = s.remotes.empty();
            if (host) s.hub_id = entry.id;
            s.remotes.push_back(
                {entry.id, std::string(entry.name), -1, host ? target.address : net::Address{entry.ip, entry.port}});
          }
          result = Welcomed;
        } else {
          Dropped(target.address, "an unexpected packet");
        }
      }
    });
  }
  if (result == Welcomed && s.session == kJoined) return true;
  // A welcome followed by a loss in the same wait leaves session set to kNoSession, which this
  // check and the one before it see.
  if (s.session == kJoined) return false;  // welcomed, then lost at once
  s.host.Disconnect(s.host_peer);
  s.host.Close();
  s.host_peer = -1;
  s.session = kNoSession;
  return false;
}

int32_t SessionStatus() { return S().session; }

void SessionEnd() {
  State& s = S();
  if (s.connection == kNone || s.session == kNoSession) return;
  if (s.hub) {
    for (const Remote& r : s.remotes) s.host.Disconnect(r.peer);
  } else {
    s.host.Disconnect(s.host_peer);
  }
  s.host.Flush();
  LoseSession();
}

// Fetch can end the session, so the check is repeated. The list starts with the local player,
// followed by the remotes in the order they are held.
int32_t PlayerFind() {
  State& s = S();
  s.players.clear();
  if (!InSession()) return 0;
  Fetch();
  if (!InSession()) return 0;
  s.players.push_back({s.local_id, s.local_name});
  for (const Remote& r : s.remotes) s.players.push_back({r.id, r.name});
  return int32_t(s.players.size());
}

const std::vector<Player>& Players() { return S().players; }

// Returns the first match, or 0 when no player has the name.
uint32_t PlayerByName(std::string_view name) {
  PlayerFind();
  for (const Player& p : S().players)
    if (p.name == name) return p.id;
  return 0;
}

bool Send(uint32_t to, int32_t id, const RValue& val, bool guaranteed) {
  State& s = S();
  if (!InSession()) return false;
  // Target 0 means everyone; the target may be this runner or any known remote.
  if (to != 0 && to != s.local_id && !RemoteById(to)) return false;
  EncodeData(s.out, s.local_id, to, true, id, val.IsString(), val.val, val.str);
  // A client sends everything to the host, which relays it.
  if (!s.hub) return s.host.Send(s.host_peer, s.out, guaranteed);
  if (to == s.local_id) {
    // The host receives no copy of its own packet, so it decodes and delivers it directly.
    Packet p;
    if (Decode(s.out, p)) Deliver(p);
    return true;
  }
  if (to == 0) {
    // A broadcast is not delivered to its sender: here the host skips itself, and the host's relay
    // skips a client sender.
    SendToAll(s.out, guaranteed, -1);
    return true;
  }
  return s.host.Send(RemoteById(to)->peer, s.out, guaranteed);
}

bool DataWrite(int32_t index, const RValue& val) {
  State& s = S();
  if (!InSession() || index < 0 || index > kMaxSharedIndex) return false;
  EncodeData(s.out, s.local_id, 0, false, index, val.IsString(), val.val, val.str);
  if (!s.hub) {
    if (!s.host.Send(s.host_peer, s.out, s.guaranteed_data)) return false;
  } else {
    SendToAll(s.out, s.guaranteed_data, -1);
  }
  // Stored locally only after a successful send, so the writer sees its own value without a round
  // trip.
  StoreShared(index, val.IsString(), val.val, val.str);
  return true;
}

const RValue& DataRead(int32_t index) {
  State& s = S();
  if (!InSession()) return kZero;
  Fetch();
  // The reference points into shared and is valid only until a later write grows the vector.
  if (index < 0 || size_t(index) >= s.shared.size()) return kZero;
  return s.shared[size_t(index)];
}

void Fetch() {
  State& s = S();
  if (!InSession()) return;
  // Handles at most kFetchLimit events without waiting.
  s.host.Service(0, kFetchLimit, &OnEvent);
  if (!s.hub || s.session == kNoSession) return;
  const uint64_t now = net::NowMs();
  if (!s.newcomers.empty()) {
    std::erase_if(s.newcomers, [&](const auto& n) {
      if (now - n.second < kJoinWaitMs) return false;
      s.host.Disconnect(n.first);
      return true;
    });
  }
  // A new host: the players who have not come back are gone.
  if (s.rejoin_deadline != 0 && now >= s.rejoin_deadline) {
    s.rejoin_deadline = 0;
    // The index advances only past kept entries, since erasing shifts the next entry into place.
    for (size_t i = 0; i < s.remotes.size();) {
      if (s.remotes[i].peer >= 0) {
        ++i;
        continue;
      }
      const uint32_t id = s.remotes[i].id;
      s.remotes.erase(s.remotes.begin() + std::ptrdiff_t(i));
      EncodePlayerOut(s.out, id);
      SendToAll(s.out, true, -1);
    }
  }
}

bool Receive(int64_t player) {
  State& s = S();
  if (!InSession()) return false;
  Fetch();
  // For example, with [read, unread from 2, unread from 3], Receive(3) takes the third entry, and
  // first_unread stays 1 because the second entry is still unread.
  for (size_t i = size_t(s.first_unread); i < s.queue.size(); ++i) {
    QueueEntry& e = s.queue[i];
    if (e.read || !Matches(e.m, player)) continue;
    s.current = std::move(e.m);  // a read entry is only ever dropped
    e.read = true;
    while (size_t(s.first_unread) < s.queue.size() && s.queue[size_t(s.first_unread)].read) ++s.first_unread;
    return true;
  }
  return false;
}

int32_t Count(int64_t player) {
  State& s = S();
  if (!InSession()) return 0;
  Fetch();
  int32_t n = 0;
  for (size_t i = size_t(s.first_unread); i < s.queue.size(); ++i)
    if (!s.queue[i].read && Matches(s.queue[i].m, player)) ++n;
  return n;
}

void Clear(int64_t player) {
  State& s = S();
  if (!InSession()) return;
  Fetch();
  // Marks the matching entries read, then drops every read entry at once.
  for (size_t i = size_t(s.first_unread); i < s.queue.size(); ++i)
    if (Matches(s.queue[i].m, player)) s.queue[i].read = true;
  DropRead();
}

const Message& Current() { return S().current; }
uint64_t DroppedPackets() { return S().dropped; }
uint64_t LostMessages() { return S().lost; }
// Gives the listening port only on a runner that is hosting a session, and 0 otherwise.
uint16_t SessionPort() { return S().session != kNoSession && S().hub ? S().host.Port() : 0; }

void StepNetwork() {
  if (InSession()) Fetch();
}

void Reset() {
  // Ending first tells the others, so the replaced State's destructor finds no session; the game's
  // Guid carries over.
  End();
  const Guid app = S().app;
  Instance() = std::make_unique<State>();
  S().app = app;
}

}  // namespace zr::mplay
