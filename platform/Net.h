// The network layer over ENet (UDP): a host with its peers that sends and
// receives packets, guaranteed or not; raw datagrams on the host's own socket
// (answered before ENet sees them, so one port serves both); a datagram
// socket for searching a network by broadcast; names to addresses; the local
// IP address. Nothing here waits longer than the time it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

struct _ENetHost;
struct _ENetEvent;

namespace zr::platform::net {

// An IPv4 address in network byte order and a port.
struct Address {
  uint32_t host = 0;
  uint16_t port = 0;
  bool operator==(const Address&) const = default;
};

// Starts the library once; false when it cannot start.
bool Init();
// The address of a dotted address, or of a host name found within
// timeout_ms; false when unknown or not found in time.
bool Resolve(std::string_view name, uint16_t port, Address& out, uint32_t timeout_ms);
Address Loopback(uint16_t port);
Address Broadcast(uint16_t port);
std::string AddressText(const Address& a);  // "a.b.c.d:port"
// The first IPv4 address of this machine's host name, written "a.b.c.d"; ""
// when the name or its address is not available.
std::string LocalIpAddress();
// Milliseconds from a fixed start (monotonic).
uint64_t NowMs();

enum class EventKind { Connect, Disconnect, Receive };

// One event of a host: a peer connected or left, or a packet arrived (data
// stays valid only during the call).
struct Event {
  EventKind kind;
  int32_t peer;
  std::span<const uint8_t> data;
  bool reliable;
};

// How long a silent peer is kept: after this many milliseconds without an
// answer to a guaranteed packet or a ping it is taken as gone.
constexpr uint32_t kPeerTimeoutMs = 5000;

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();

  // Listens on the port (0: one the system chooses) for up to `peers` peers.
  bool Listen(uint16_t port, size_t peers, size_t max_packet);
  // A host that connects out, on a port the system chooses; peers that know
  // the port may connect to it too (up to `peers` in all).
  bool OpenClient(size_t max_packet, size_t peers = 1);
  bool IsOpen() const { return host_ != nullptr; }
  uint16_t Port() const;
  void Close();

  // Starts connecting; the peer's number, or -1. The Connect event follows.
  int32_t Connect(const Address& to);
  bool Send(int32_t peer, std::span<const uint8_t> data, bool reliable);
  // Asks the peer to leave (sent at once); no event for it follows.
  void Disconnect(int32_t peer);
  // Drops the peer without telling it.
  void Reset(int32_t peer);
  Address PeerAddress(int32_t peer) const;
  // Sends what is queued now.
  void Flush();
  // Handles events until none is pending or `limit` were handled, waiting at
  // most timeout_ms for the first. The number handled. The handler may
  // close the host.
  int Service(uint32_t timeout_ms, int limit, const std::function<void(const Event&)>& on_event);

  // Raw datagrams on the host's socket for which `take` answers true are
  // handed to it and not to ENet; it may answer through SendRaw.
  void SetRawHandler(std::function<bool(const Address& from, std::span<const uint8_t> data)> take);
  bool SendRaw(const Address& to, std::span<const uint8_t> data);

 private:
  static int Intercept(_ENetHost* host, _ENetEvent* event);
  _ENetHost* host_ = nullptr;
  std::function<bool(const Address&, std::span<const uint8_t>)> raw_;
};

// A plain UDP socket for the search: sends queries (broadcast allowed) and
// reads the answers.
class DatagramSocket {
 public:
  DatagramSocket() = default;
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;
  ~DatagramSocket();
  bool Open();
  bool SendTo(const Address& to, std::span<const uint8_t> data);
  // Waits at most timeout_ms for a datagram; its size (cut to the buffer), or
  // -1 when none came.
  int ReceiveFrom(std::span<uint8_t> buffer, Address& from, uint32_t timeout_ms);

 private:
  int socket_ = -1;
};

}  // namespace zr::platform::net
