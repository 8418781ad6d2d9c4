// Two processes on 127.0.0.1 trading 10,000 guaranteed messages of 100
// bytes, one at a time (each sent back before the next goes): first as plain
// ENet programs, then through the runner's sessions (a host that answers
// every message, a joined player that sends them). Prints messages per
// second and the 99th-percentile round trip of both, and the ratio of the
// times. Both sides poll without waiting, as game code fetching every step
// would, giving the processor up between polls.
#include <enet/enet.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/Mplay_Main.h"
#include "platform/Net.h"

namespace {

constexpr int kMessages = 10000;
constexpr size_t kSize = 100;
constexpr int kRounds = 5;
using Clock = std::chrono::steady_clock;

struct Figures {
  double seconds = 0;
  double p99_us = 0;
};

// Sorts the round trips and takes index floor(n * 0.99); for 10,000 that is index 9900, the
// 9,901st smallest.
Figures Summarise(std::vector<double>& rtt_us, double seconds) {
  std::sort(rtt_us.begin(), rtt_us.end());
  return {seconds, rtt_us[size_t(double(rtt_us.size()) * 0.99)]};
}

// Listening on port 0 lets the system choose a port; that number is then given to both the echo
// child and the client.
uint16_t FreePort() {
  zr::platform::net::Host h;
  h.Listen(0, 1, 1024);
  return h.Port();
}

// ---- Plain ENet ---------------------------------------------------------------------------------

void PlainEcho(uint16_t port) {
  ENetAddress a{ENET_HOST_ANY, port};
  // The host has room for four peers and one channel, and the two zero arguments leave the
  // bandwidth unlimited.
  ENetHost* host = enet_host_create(&a, 4, 1, 0, 0);
  if (!host) _exit(1);
  for (bool done = false; !done; sched_yield()) {
    ENetEvent e;
    while (enet_host_service(host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        // The reply copies the received bytes into a new reliable packet before the received
        // packet is destroyed.
        ENetPacket* back = enet_packet_create(e.packet->data, e.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(e.peer, 0, back);
        enet_packet_destroy(e.packet);
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        // The client's disconnect is the only way the echo loop ends.
        done = true;
      }
    }
  }
  enet_host_destroy(host);
  // _exit ends the forked child without returning into the parent's code or running its exit
  // handlers.
  _exit(0);
}

Figures PlainClient(uint16_t port) {
  ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  a.port = port;
  ENetPeer* peer = nullptr;
  ENetEvent e;
  // The echo child may not be listening yet, so the client makes up to 100 attempts of 100 ms
  // each, and each failed peer is reset before the next attempt.
  for (int tries = 0; tries < 100 && !peer; ++tries) {
    ENetPeer* p = enet_host_connect(host, &a, 1, 0);
    if (enet_host_service(host, &e, 100) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) {
      peer = p;
    } else {
      enet_peer_reset(p);
    }
  }
  if (!peer) {
    std::fprintf(stderr, "plain: no connection\n");
    std::exit(1);
  }
  std::vector<uint8_t> payload(kSize, 'p');
  std::vector<double> rtt;
  rtt.reserve(kMessages);
  const auto start = Clock::now();
  for (int i = 0; i < kMessages; ++i) {
    // The message index goes into the first bytes, so the reply can be matched to the message that
    // was sent.
    std::memcpy(payload.data(), &i, sizeof i);
    const auto sent = Clock::now();
    enet_peer_send(peer, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
    // Flushing sends the packet at once instead of at the next service call.
    enet_host_flush(host);
    for (bool back = false; !back; sched_yield()) {
      while (enet_host_service(host, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          int got;
          std::memcpy(&got, e.packet->data, sizeof got);
          // Only a reply carrying the current index ends the wait; any other packet is dropped.
          back = got == i;
          enet_packet_destroy(e.packet);
        }
      }
    }
    rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The immediate disconnect reaches the echo as a DISCONNECT event and ends its loop.
  enet_peer_disconnect_now(peer, 0);
  enet_host_destroy(host);
  return Summarise(rtt, seconds);
}

// ---- The runner's sessions ----------------------------------------------------------------------

void SessionEcho(uint16_t port) {
  using namespace zr::mplay;
  // The child becomes the session host for two players; if setup fails, it exits with status 1.
  if (!InitTcpIp("127.0.0.1:" + std::to_string(port)) || !SessionCreate("bench", 2, "echo")) _exit(1);
  bool joined = false;
  uint32_t idle = 0;
  for (;;) {
    if (Receive(0)) {
      const Message& m = Current();
      // A negative id is the client's stop message sent after the last round trip.
      if (m.id < 0) break;
      // The message goes back to its sender with the same id and value, guaranteed.
      Send(m.player, m.id, m.val, true);
      continue;
    }
    // Now and then: has the player left?
    if (++idle % 1024 == 0) {
      if (PlayerFind() > 1) {
        joined = true;
      } else if (joined) {
        break;
      }
    }
    sched_yield();
  }
  End();
  _exit(0);
}

Figures SessionClient(uint16_t port) {
  using namespace zr::mplay;
  if (!InitTcpIp("127.0.0.1:" + std::to_string(port))) std::exit(1);
  bool in = false;
  // Joining is tried up to 50 times, because the session may not yet be visible when the client
  // starts.
  for (int tries = 0; tries < 50 && !in; ++tries) in = SessionFind() > 0 && SessionJoin(0, "bench");
  if (!in) {
    std::fprintf(stderr, "session: could not join\n");
    std::exit(1);
  }
  PlayerFind();
  // The entry at index 1 of the list PlayerFind filled is taken as the echoing host.
  const uint32_t host = Players()[1].id;
  zr::RValue payload = zr::RValue::String(std::string(kSize, 's'));
  std::vector<double> rtt;
  rtt.reserve(kMessages);
  const auto start = Clock::now();
  for (int i = 0; i < kMessages; ++i) {
    const auto sent = Clock::now();
    Send(host, i, payload, true);
    while (!(Receive(host) && Current().id == i)) sched_yield();
    rtt.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Id -1 tells the echo to stop.
  Send(host, -1, payload, true);
  Fetch();
  End();
  return Summarise(rtt, seconds);
}

template <void (*Echo)(uint16_t), Figures (*Client)(uint16_t)>
Figures Run() {
  const uint16_t port = FreePort();
  const pid_t child = fork();
  // Echo never returns in the child, because both echo functions end in _exit.
  if (child == 0) Echo(port);
  // The child gets a 100 ms head start to open its port before the client connects.
  usleep(100000);
  const Figures f = Client(port);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

void Print(const char* what, const Figures& f) {
  // Messages per second is kMessages divided by the round's total time.
  std::printf("%-22s %9.0f messages/s   p99 round trip %7.1f us   %.3f s\n", what, kMessages / f.seconds, f.p99_us,
              f.seconds);
}

}  // namespace

int main() {
  if (!zr::platform::net::Init()) return 1;
  // Rounds taken in turns, the best of each side kept: a busy machine slows
  // single rounds at random.
  Figures plain{1e9, 0}, session{1e9, 0};
  for (int round = 0; round < kRounds; ++round) {
    const Figures p = Run<PlainEcho, PlainClient>();
    // The round with the shortest total time is kept whole, so its p99 comes from that same round.
    if (p.seconds < plain.seconds) plain = p;
    const Figures s = Run<SessionEcho, SessionClient>();
    if (s.seconds < session.seconds) session = s;
  }
  std::printf("%d guaranteed messages of %zu bytes, each answered before the next, on 127.0.0.1 (best of %d rounds)\n",
              kMessages, kSize, kRounds);
  Print("plain ENet", plain);
  Print("runner sessions", session);
  std::printf("time ratio (runner / plain): %.2f   p99 ratio: %.2f\n", session.seconds / plain.seconds,
              session.p99_us / plain.p99_us);
  return 0;
}
