/*
 * Wraps ENet for the declarations of Net.h: free functions start the library, turn names into
 * addresses and format them, while Host owns an ENet host and DatagramSocket owns a bare UDP
 * socket. Every entry point that needs the library calls Init first, so callers need no set-up
 * step. A Host's peers are named by their index in the ENet host's peer array, the same number
 * Connect returns and Service reports. Raw datagrams reach a Host through a process-wide table
 * from ENet host to Host, guarded by one mutex, which SetRawHandler fills and Close empties.
 */
#include "platform/Net.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zr::platform::net {

namespace {

// Both structs keep the host in network byte order, so the fields copy across unchanged.
ENetAddress ToEnet(const Address& a) {
  ENetAddress e;
  e.host = a.host;
  e.port = a.port;
  return e;
}
Address FromEnet(const ENetAddress& e) { return Address{e.host, e.port}; }

// The hosts with a raw handler; ENet's callback gets only the host. Hosts
// may be serviced on several threads.
std::vector<std::pair<ENetHost*, Host*>>& Intercepting() {
  // A function-local static is built on first use, so the table exists whenever any Host touches
  // it, whatever the order of static initialisation.
  static std::vector<std::pair<ENetHost*, Host*>> list;
  return list;
}
std::mutex& InterceptingLock() {
  static std::mutex m;
  return m;
}

}  // namespace

bool Init() {
  // The lambda runs once even when several threads call at the same moment; a failure is
  // remembered, and later calls return false without trying again.
  static const bool ok = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

bool Resolve(std::string_view name, uint16_t port, Address& out, uint32_t timeout_ms) {
  if (!Init()) return false;
  ENetAddress e{};
  e.port = port;
  const std::string n(name);
  // A dotted address is parsed at once without a name server; only other text goes to the lookup
  // thread.
  if (enet_address_set_host_ip(&e, n.c_str()) == 0) {
    out = FromEnet(e);
    return true;
  }
  // A name may wait on a name server: it is looked up on a thread of its
  // own, given up after the time-out (the thread ends on its own later).
  struct Lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, ok = false;
    ENetAddress a{};
  };
  // Shared ownership keeps the state alive for the thread after Resolve has given up and returned.
  auto lookup = std::make_shared<Lookup>();
  lookup->a.port = port;
  // The name is captured as a copy because the caller's view may be gone by the time the thread
  // runs.
  std::thread([lookup, n] {
    // The lookup works on a local copy so the mutex is not held while waiting on the name server.
    ENetAddress a = lookup->a;
    const bool ok = enet_address_set_host(&a, n.c_str()) == 0;
    std::lock_guard<std::mutex> lock(lookup->m);
    lookup->a = a;
    lookup->ok = ok;
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->m);
  // With timeout_ms 0 the predicate is checked once, so only a lookup that has already finished
  // can succeed.
  if (!lookup->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return lookup->done; })) return false;
  if (!lookup->ok) return false;
  out = FromEnet(lookup->a);
  return true;
}

Address Loopback(uint16_t port) { return Address{htonl(INADDR_LOOPBACK), port}; }
Address Broadcast(uint16_t port) { return Address{ENET_HOST_BROADCAST, port}; }

std::string AddressText(const Address& a) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&a.host);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], unsigned(a.port));
  return text;
}

std::string LocalIpAddress() {
  // gethostname is given one byte less than the zeroed buffer, so a name cut to 256 bytes still
  // ends in a zero.
  char name[257] = {};
  if (gethostname(name, 256) != 0) return "";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return "";
  std::string text;
  // Only the first IPv4 entry is taken; the list is freed on every path after a successful lookup.
  for (addrinfo* i = found; i; i = i->ai_next) {
    if (i->ai_family != AF_INET) continue;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in*>(i->ai_addr)->sin_addr);
    char t[20];
    std::snprintf(t, sizeof t, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    text = t;
    break;
  }
  freeaddrinfo(found);
  return text;
}

uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Host ---------------------------------------------------------------------------------------

Host::~Host() { Close(); }

bool Host::Listen(uint16_t port, size_t peers, size_t max_packet) {
  // Reopening first closes the previous host, which also drops its raw-handler entry.
  Close();
  if (!Init()) return false;
  ENetAddress a{};
  a.host = ENET_HOST_ANY;
  a.port = port;
  // One channel, matching the channel 0 that Send uses; bandwidth 0 leaves ENet's bandwidth limits
  // off.
  host_ = enet_host_create(&a, peers, 1, 0, 0);
  if (!host_) return false;
  host_->maximumPacketSize = max_packet;
  return true;
}

bool Host::OpenClient(size_t max_packet, size_t peers) {
  Close();
  if (!Init()) return false;
  // A null address lets the system pick the port, which Port reads back from the socket.
  host_ = enet_host_create(nullptr, peers, 1, 0, 0);
  if (!host_) return false;
  host_->maximumPacketSize = max_packet;
  return true;
}

uint16_t Host::Port() const {
  if (!host_) return 0;
  // A host opened without an address does not record the port it was given.
  ENetAddress a{};
  return enet_socket_get_address(host_->socket, &a) == 0 ? a.port : host_->address.port;
}

void Host::Close() {
  if (!host_) return;
  {
    // The table entry goes before the host is destroyed, so Intercept never finds a freed ENet
    // host. raw_ stays set but is not consulted until SetRawHandler registers again.
    std::lock_guard<std::mutex> lock(InterceptingLock());
    std::erase_if(Intercepting(), [&](const auto& p) { return p.first == host_; });
  }
  enet_host_destroy(host_);
  host_ = nullptr;
}

int32_t Host::Connect(const Address& to) {
  if (!host_) return -1;
  const ENetAddress a = ToEnet(to);
  ENetPeer* p = enet_host_connect(host_, &a, 1, 0);
  if (!p) return -1;
  // Limit 0 keeps ENet's default; the peer's time-out is bounded by kPeerTimeoutMs / 2 (2500 ms)
  // and kPeerTimeoutMs (5000 ms).
  enet_peer_timeout(p, 0, kPeerTimeoutMs / 2, kPeerTimeoutMs);
  // The peer's index in the host's peer array, which Service also reports for this peer's events.
  return int32_t(p - host_->peers);
}

bool Host::Send(int32_t peer, std::span<const uint8_t> data, bool reliable) {
  if (!host_ || peer < 0 || size_t(peer) >= host_->peerCount) return false;
  ENetPeer* p = &host_->peers[peer];
  // A peer that is still connecting or already gone refuses packets instead of queuing them.
  if (p->state != ENET_PEER_STATE_CONNECTED) return false;
  // ENet copies the bytes here, so the caller's span may be released once Send returns.
  ENetPacket* packet = enet_packet_create(data.data(), data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return false;
  // On success ENet owns the packet; only a refused packet is destroyed here.
  if (enet_peer_send(p, 0, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void Host::Disconnect(int32_t peer) {
  if (!host_ || peer < 0 || size_t(peer) >= host_->peerCount) return;
  // The peer slot is reset at once, so its number may be handed out by a later Connect.
  enet_peer_disconnect_now(&host_->peers[peer], 0);
}

void Host::Reset(int32_t peer) {
  if (!host_ || peer < 0 || size_t(peer) >= host_->peerCount) return;
  enet_peer_reset(&host_->peers[peer]);
}

Address Host::PeerAddress(int32_t peer) const {
  // A closed host or an out-of-range peer gives the zero address.
  if (!host_ || peer < 0 || size_t(peer) >= host_->peerCount) return {};
  return FromEnet(host_->peers[peer].address);
}

void Host::Flush() {
  if (host_) enet_host_flush(host_);
}

int Host::Service(uint32_t timeout_ms, int limit, const std::function<void(const Event&)>& on_event) {
  if (!host_) return 0;
  int handled = 0;
  ENetEvent e;
  // The handler may close the host: the loop ends then.
  while (handled < limit && host_) {
    // Only the first call waits; later ones poll with 0, so the loop waits for the network at most
    // once. A limit of 0 or less handles nothing.
    const int got = enet_host_service(host_, &e, handled == 0 ? timeout_ms : 0);
    if (got <= 0) break;
    ++handled;
    // Computed before the handler runs, while host_ still points at the host the event came from.
    const int32_t peer = int32_t(e.peer - host_->peers);
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // Incoming peers get the same time-outs as the peers that Connect starts.
        enet_peer_timeout(e.peer, 0, kPeerTimeoutMs / 2, kPeerTimeoutMs);
        on_event(Event{EventKind::Connect, peer, {}, false});
        break;
      case ENET_EVENT_TYPE_DISCONNECT: on_event(Event{EventKind::Disconnect, peer, {}, false}); break;
      case ENET_EVENT_TYPE_RECEIVE:
        on_event(Event{EventKind::Receive, peer, std::span<const uint8_t>(e.packet->data, e.packet->dataLength),
                       (e.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0});
        // The packet belongs to the event and is freed right after the handler, which is why Event
        // data lasts only for the call.
        enet_packet_destroy(e.packet);
        break;
      default: break;
    }
  }
  return handled;
}

// Static because ENet calls a plain function that receives only its ENet host; the Host is found
// in the table. Returning 1 tells ENet the datagram was taken, and 0 lets ENet handle it as its
// own.
int Host::Intercept(ENetHost* host, ENetEvent*) {
  Host* self = nullptr;
  {
    std::lock_guard<std::mutex> lock(InterceptingLock());
    for (const auto& [h, s] : Intercepting())
      if (h == host) self = s;
  }
  // The lock is released before the handler runs, so the handler may call SendRaw or SetRawHandler
  // without deadlock.
  if (!self || !self->raw_) return 0;
  const std::span<const uint8_t> data(host->receivedData, host->receivedDataLength);
  return self->raw_(FromEnet(host->receivedAddress), data) ? 1 : 0;
}

void Host::SetRawHandler(std::function<bool(const Address&, std::span<const uint8_t>)> take) {
  if (!host_) return;
  raw_ = std::move(take);
  std::lock_guard<std::mutex> lock(InterceptingLock());
  auto& list = Intercepting();
  // Erasing first keeps at most one entry per ENet host, pointing at the latest Host.
  std::erase_if(list, [&](const auto& p) { return p.first == host_; });
  list.emplace_back(host_, this);
  // ENet calls Intercept for each datagram the host receives, before its own protocol handling.
  host_->intercept = &Host::Intercept;
}

bool Host::SendRaw(const Address& to, std::span<const uint8_t> data) {
  if (!host_) return false;
  const ENetAddress a = ToEnet(to);
  ENetBuffer b;
  // ENetBuffer's data pointer is not const; the send only reads through it.
  b.data = const_cast<uint8_t*>(data.data());
  b.dataLength = data.size();
  // True only when the whole datagram went out in one send, outside ENet's protocol and queue.
  return enet_socket_send(host_->socket, &a, &b, 1) == int(data.size());
}

// ---- DatagramSocket -----------------------------------------------------------------------------

DatagramSocket::~DatagramSocket() {
  if (socket_ >= 0) enet_socket_destroy(socket_);
}

bool DatagramSocket::Open() {
  if (socket_ >= 0) return true;
  if (!Init()) return false;
  socket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket_ < 0) return false;
  // Non-blocking, so a receive returns at once and waiting is left to enet_socket_wait with a
  // deadline.
  enet_socket_set_option(socket_, ENET_SOCKOPT_NONBLOCK, 1);
  // Needed to send to Broadcast addresses.
  enet_socket_set_option(socket_, ENET_SOCKOPT_BROADCAST, 1);
  ENetAddress any{};
  any.host = ENET_HOST_ANY;
  any.port = 0;
  // Port 0 lets the system choose; answers to the queries come back to that port.
  if (enet_socket_bind(socket_, &any) != 0) {
    enet_socket_destroy(socket_);
    // Reset to -1 so a later Open tries again.
    socket_ = -1;
    return false;
  }
  return true;
}

bool DatagramSocket::SendTo(const Address& to, std::span<const uint8_t> data) {
  if (socket_ < 0) return false;
  const ENetAddress a = ToEnet(to);
  ENetBuffer b;
  b.data = const_cast<uint8_t*>(data.data());
  b.dataLength = data.size();
  return enet_socket_send(socket_, &a, &b, 1) == int(data.size());
}

int DatagramSocket::ReceiveFrom(std::span<uint8_t> buffer, Address& from, uint32_t timeout_ms) {
  if (socket_ < 0) return -1;
  // One deadline for all rounds, so repeated waits share timeout_ms instead of each taking all of
  // it.
  const uint64_t end = NowMs() + timeout_ms;
  for (;;) {
    ENetAddress a{};
    ENetBuffer b;
    b.data = buffer.data();
    b.dataLength = buffer.size();
    // 0 means nothing is waiting on the non-blocking socket.
    const int got = enet_socket_receive(socket_, &a, &b, 1);
    if (got > 0) {
      from = FromEnet(a);
      return got;
    }
    // got < 0: an error or a datagram longer than the buffer; it is gone.
    const uint64_t now = NowMs();
    // With timeout_ms 0 one read is tried, and -1 follows when it finds nothing.
    if (now >= end) return -1;
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    // Waits for readability up to the time left, then the loop reads again; for example, with 100
    // ms and a datagram at 30 ms, the wait ends at 30 ms and the next read returns it.
    if (enet_socket_wait(socket_, &wait, enet_uint32(end - now)) != 0) return -1;
  }
}

}  // namespace zr::platform::net
