// The packets, and a session hosted in this process with a peer played by
// the test over a plain network host: joining, messages and their senders,
// shared values, the queue's limits, players leaving, hostile packets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/Function_Multiplayer.h"
#include "multiplayer/Mplay_Main.h"
#include "multiplayer/Mplay_Wire.h"
#include "platform/Net.h"

namespace zr::mplay {
namespace {

namespace net = platform::net;

const Guid kApp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// ---- Packets ------------------------------------------------------------------------------------

std::vector<uint8_t> Raw(Kind kind, std::vector<uint8_t> body, int length_delta = 0) {
  // Builds a packet by hand so the tests can write bodies Encode* never makes. length_delta makes
  // the header's body length lie by that many bytes, and Decode refuses any length other than
  // data.size() - kHeaderSize.
  std::vector<uint8_t> p = {'Z', 'R', 'M', 'P', uint8_t(kind)};
  const uint32_t n = uint32_t(int(body.size()) + length_delta);
  for (int i = 0; i < 4; ++i) p.push_back(uint8_t(n >> (8 * i)));
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// Encodes a message with a real, then one with a 40000-byte text. EncodeData cuts the text to
// kMaxText, so the second packet is exactly kMaxDataPacket long: 9 header + 4 from + 4 to + 1 flag
// + 4 id + 1 text flag + 4 length + 32000 = 32027 bytes.
TEST(Wire, DataRoundTripsAndTextsAreCut) {
  std::vector<uint8_t> out;
  Packet p;
  EncodeData(out, 7, 9, true, -5, false, 2.5, {});
  ASSERT_TRUE(Decode(out, p));
  EXPECT_EQ(p.kind, Kind::Data);
  EXPECT_EQ(p.from, 7u);
  EXPECT_EQ(p.to, 9u);
  EXPECT_TRUE(p.is_message);
  EXPECT_EQ(p.message_id, -5);
  EXPECT_EQ(p.real, 2.5);
  const std::string long_text(40000, 'x');
  EncodeData(out, 1, 0, false, 3, true, 0, long_text);
  ASSERT_TRUE(Decode(out, p));
  EXPECT_EQ(p.text.size(), kMaxText);
  EXPECT_EQ(out.size(), kMaxDataPacket);
}

// The second player's empty name checks that a zero-length name round-trips. The expected text
// "4@..." has nothing between the id and the "@".
TEST(Wire, WelcomeListsItsPlayers) {
  std::vector<uint8_t> out;
  const PlayerEntry players[] = {{1, "alice", 0, 0}, {4, "", 0x0100007F, 7000}, {9, "carol", 0x0200000A, 65535}};
  EncodeWelcome(out, Guid{}, 12, true, players);
  Packet p;
  ASSERT_TRUE(Decode(out, p));
  EXPECT_EQ(p.id, 12u);
  EXPECT_TRUE(p.migrate);
  std::span<const uint8_t> list = p.list;
  PlayerEntry e;
  std::vector<std::string> names;
  // NextPlayer advances `list` past each entry and returns false once it is empty, so the loop
  // reads exactly the entries the welcome counted.
  while (NextPlayer(list, e))
    names.push_back(std::to_string(e.id) + std::string(e.name) + "@" + net::AddressText({e.ip, e.port}));
  EXPECT_EQ(names, (std::vector<std::string>{"1alice@0.0.0.0:0", "4@127.0.0.1:7000", "9carol@10.0.0.2:65535"}));
  // Re-encoding into the same vector works because each Writer clears `out` first; only the flags
  // byte differs between the two welcomes.
  EncodeWelcome(out, Guid{}, 12, false, players);
  ASSERT_TRUE(Decode(out, p));
  EXPECT_FALSE(p.migrate);
}

// Every case below must fail Decode on its own. good and welcome are valid packets that some cases
// copy and then break in a single place.
TEST(Wire, MalformedPacketsAreRefused) {
  std::vector<uint8_t> good;
  EncodeData(good, 1, 0, true, 1, true, 0, "hello");
  std::vector<uint8_t> welcome;
  const PlayerEntry one[] = {{1, "alice"}};
  EncodeWelcome(welcome, Guid{}, 2, false, one);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"header cut", {'Z', 'R', 'M', 'P', 8, 0}},
      {"wrong magic",
       [] {
         // Starts from a well-formed Query with a full 16-byte guid, so the first magic byte is
         // the only fault.
         std::vector<uint8_t> b = Raw(Kind::Query, std::vector<uint8_t>(16));
         b[0] = 'X';
         return b;
       }()},
      {"unknown kind", Raw(Kind(99), {})},
      {"kind zero", Raw(Kind(0), {})},
      {"length says more", Raw(Kind::Query, std::vector<uint8_t>(16), 1)},
      {"length says less", Raw(Kind::Query, std::vector<uint8_t>(16), -1)},
      {"query cut", Raw(Kind::Query, std::vector<uint8_t>(15))},
      {"query with a byte too many", Raw(Kind::Query, std::vector<uint8_t>(17))},
      {"name longer than its packet", Raw(Kind::Join,
                                          [] {
                                            // 16 guid bytes, then a u16 name length whose low byte
                                            // is 0xFF, then one name byte. Take of 255 bytes fails
                                            // because only one is left.
                                            std::vector<uint8_t> b(19, 0);  // guid, length 255, one byte
                                            b[16] = 0xFF;
                                            b[18] = 'a';
                                            return b;
                                          }())},
      {"name over the limit", Raw(Kind::PlayerIn,
                                  [] {
                                    std::vector<uint8_t> b = {1, 0, 0, 0, 0x01, 0x04};  // 1025 bytes
                                    b.resize(b.size() + 1025, 'n');
                                    return b;
                                  }())},
      {"text over the limit", Raw(Kind::Data,
                                  [] {
                                    std::vector<uint8_t> b = {1, 0, 0, 0, 0, 0,    0,    0, 1,
                                                              5, 0, 0, 0, 1, 0x41, 0x9C, 0, 0};  // 40001
                                    b.resize(b.size() + 40001, 't');
                                    return b;
                                  }())},
      {"text length lies", Raw(Kind::Data, {1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1, 10, 0, 0, 0, 'a', 'b'})},
      {"message flag 2", Raw(Kind::Data, {1, 0, 0, 0, 0, 0, 0, 0, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"real cut", Raw(Kind::Data, {1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"welcome counts more players",
       [&] {
         std::vector<uint8_t> b = welcome;
         // Offset of the count's low byte: 9 header + 16 guid + 4 id + 1 flags. A count of 2 with
         // one entry makes the second Player read run out of bytes.
         b[9 + 16 + 4 + 1] = 2;
         return b;
       }()},
      {"welcome with unknown flags",
       [&] {
         std::vector<uint8_t> b = welcome;
         // The flags byte sits just before the count. Decode returns false for flags above 1.
         b[9 + 16 + 4] = 2;
         return b;
       }()},
      {"welcome over the player limit", Raw(Kind::Welcome,
                                            [] {
                                              // The 23 bytes are 16 guid + 4 id + 1 flags + 2
                                              // count. Bytes 21 and 22 make the count 65535, above
                                              // kMaxPlayers, which is refused before any entry is
                                              // read.
                                              std::vector<uint8_t> b(23, 0);  // guid, id, flags, count 65535
                                              b[21] = 0xFF;
                                              b[22] = 0xFF;
                                              return b;
                                            }())},
      {"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  // The case's description is printed with any failure, so a case that decodes names itself.
  for (const Case& c : cases) {
    Packet p;
    EXPECT_FALSE(Decode(c.bytes, p)) << c.what;
  }
  // The untouched packets must still decode. This shows each failure above comes from its one edit
  // and not from the base packet.
  Packet p;
  EXPECT_TRUE(Decode(good, p));
  EXPECT_TRUE(Decode(welcome, p));
}

// ---- A session hosted here ----------------------------------------------------------------------

// A port the system had free.
uint16_t FreePort() {
  // Port 0 lets the system choose. The number it chose is returned for the session to listen on.
  net::Host h;
  EXPECT_TRUE(h.Listen(0, 1, 1024));
  return h.Port();
}

// A peer played by the test: it searches, joins and sends raw packets.
class Peer {
 public:
  explicit Peer(uint16_t port) : port_(port) {}

  // Runs the host (Fetch) and this peer for at most ms, until done() holds.
  template <class F>
  bool PumpUntil(F done, uint32_t ms = 3000) {
    // The session host lives in this process and nothing runs it between calls. Each round
    // therefore calls Fetch for the runner's side and services the test's own host. Returns false
    // when ms pass without done() holding.
    const uint64_t end = net::NowMs() + ms;
    while (net::NowMs() < end) {
      Fetch();
      host_.Service(2, 1000, [&](const net::Event& e) { OnEvent(e); });
      if (done()) return true;
    }
    return false;
  }

  // Finds the session through a query on its port; its answer.
  bool Find(Packet& answer, std::vector<uint8_t>& bytes) {
    // The query goes as a raw datagram to the session's own port, where the host answers searches.
    net::DatagramSocket s;
    if (!s.Open()) return false;
    std::vector<uint8_t> q;
    EncodeQuery(q, kApp);
    s.SendTo(net::Loopback(port_), q);
    // 4096 bytes is more than the longest answer: 9 + 16 + 16 + 4 + 4 + 2 + 1024 = 1075.
    bytes.assign(4096, 0);
    for (int i = 0; i < 300; ++i) {
      // Fetch runs before each receive attempt so the in-process host can read the query and
      // reply; at most 300 attempts are made.
      Fetch();
      net::Address from;
      const int got = s.ReceiveFrom(bytes, from, 10);
      if (got > 0) {
        // The buffer is cut to the bytes received, because Decode needs the header's body length
        // to match the rest exactly.
        bytes.resize(size_t(got));
        return Decode(bytes, answer) && answer.kind == Kind::Answer;
      }
    }
    return false;
  }

  bool Connect() {
    // The client takes packets up to kMaxPacket so that a welcome listing many long names can
    // arrive whole.
    if (!host_.OpenClient(kMaxPacket)) return false;
    peer_ = host_.Connect(net::Loopback(port_));
    // A negative peer is a failed connect. Otherwise the peer waits until its Connect event has
    // been seen.
    return peer_ >= 0 && PumpUntil([&] { return connected_; });
  }

  bool Join(const std::string& name) {
    Packet answer;
    std::vector<uint8_t> bytes;
    if (!Find(answer, bytes) || !Connect()) return false;
    // The join must carry the session guid from the answer; a join naming any other session gets
    // no welcome.
    session_ = answer.session;
    std::vector<uint8_t> join;
    EncodeJoin(join, session_, name);
    SendRaw(join);
    // Stops on a welcome or a refusal. Success needs a nonzero id, and ids only come from a
    // welcome.
    return PumpUntil([&] { return id_ != 0 || refused_; }) && id_ != 0;
  }

  void SendRaw(const std::vector<uint8_t>& bytes, bool reliable = true) {
    host_.Send(peer_, bytes, reliable);
    // Flushed at once so the packet is on its way before the next PumpUntil round, not held until
    // the next service.
    host_.Flush();
  }
  void SendData(uint32_t claimed_from, uint32_t to, bool message, int32_t id, const RValue& v) {
    std::vector<uint8_t> out;
    // Both value fields are passed; the string flag chooses which one EncodeData writes.
    EncodeData(out, claimed_from, to, message, id, v.IsString(), v.val, v.str);
    SendRaw(out);
  }
  void Leave() {
    // Disconnect tells the host the peer is leaving. Vanish only closes, so the host must notice
    // through the peer time-out.
    host_.Disconnect(peer_);
    host_.Close();
  }
  // Goes silent without a word.
  void Vanish() { host_.Close(); }

  // Stays 0 until a welcome arrives; the tests use it as the player's id in the session.
  uint32_t id_ = 0;
  bool refused_ = false;
  bool migrate_ = false;
  bool connected_ = false, disconnected_ = false;
  std::vector<std::string> welcome_names;
  // Entries keep the order of arrival. data_texts holds the text of each entry at the same index.
  std::vector<Packet> data;  // data packets received (texts copied below)
  std::vector<std::string> data_texts;
  std::vector<uint32_t> players_out;

 private:
  void OnEvent(const net::Event& e) {
    if (e.kind == net::EventKind::Connect) connected_ = true;
    if (e.kind == net::EventKind::Disconnect) disconnected_ = true;
    if (e.kind != net::EventKind::Receive) return;
    Packet p;
    // Any packet from the host that does not decode fails the test. The ASSERT returns only from
    // OnEvent.
    ASSERT_TRUE(Decode(e.data, p));
    if (p.kind == Kind::Welcome) {
      id_ = p.id;
      migrate_ = p.migrate;
      std::span<const uint8_t> list = p.list;
      for (PlayerEntry pe; NextPlayer(list, pe);) welcome_names.emplace_back(pe.name);
    } else if (p.kind == Kind::Data) {
      // A packet's text points into the event's bytes, so it is copied here and the view cleared
      // before the packet is kept.
      data_texts.emplace_back(p.text);
      p.text = {};
      data.push_back(p);
    } else if (p.kind == Kind::Refuse) {
      refused_ = true;
    } else if (p.kind == Kind::PlayerOut) {
      players_out.push_back(p.id);
    }
  }

  uint16_t port_;
  net::Host host_;
  int32_t peer_ = -1;
  Guid session_{};
};

class HostedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset first, so a connection or session left by an earlier test cannot leak into this one.
    Reset();
    SetGameGuid(kApp);
    port = FreePort();
    ASSERT_TRUE(InitTcpIp("127.0.0.1:" + std::to_string(port)));
    // A maximum of 0 means no player limit. alice is the hosting player, with id 1 as later checks
    // show.
    ASSERT_TRUE(SessionCreate("the room", 0, "alice"));
    ASSERT_EQ(SessionStatus(), kCreated);
  }
  void TearDown() override { Reset(); }
  uint16_t port = 0;
};

RValue Real(double v) { return RValue::Real(v); }
RValue Text(std::string s) { return RValue::String(std::move(s)); }

TEST_F(HostedSession, SearchFindsTheSessionAndAJoinListsThePlayers) {
  Peer bob(port);
  Packet answer;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(bob.Find(answer, bytes));
  EXPECT_EQ(answer.name, "the room");
  // The answer counts only the host's own player before anyone joins.
  EXPECT_EQ(answer.players, 1u);
  ASSERT_TRUE(bob.Connect());
  std::vector<uint8_t> join;
  EncodeJoin(join, answer.session, "bob");
  bob.SendRaw(join);
  ASSERT_TRUE(bob.PumpUntil([&] { return bob.id_ != 0; }));
  // The welcome lists the players already there, not the one who joins.
  EXPECT_EQ(bob.welcome_names, std::vector<std::string>{"alice"});
  ASSERT_EQ(PlayerFind(), 2);
  EXPECT_EQ(Players()[0].name, "alice");
  EXPECT_EQ(Players()[1].name, "bob");
  EXPECT_EQ(Players()[1].id, bob.id_);
  EXPECT_EQ(PlayerByName("bob"), bob.id_);
  // Name lookup matches exact bytes, so a different case finds no player.
  EXPECT_EQ(PlayerByName("Bob"), 0u);
}

TEST_F(HostedSession, AJoinToAnotherSessionIsRefused) {
  Peer mallory(port);
  ASSERT_TRUE(mallory.Connect());
  std::vector<uint8_t> join;
  // Guid{9} differs from the session's guid. The always-false predicate just runs both sides for
  // 200 ms before checking that no player was added.
  EncodeJoin(join, Guid{9}, "mallory");
  mallory.SendRaw(join);
  mallory.PumpUntil([] { return false; }, 200);
  EXPECT_EQ(mallory.id_, 0u);
  EXPECT_EQ(PlayerFind(), 1);
}

TEST_F(HostedSession, MessagesArriveInOrderWithTheRealSender) {
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  // The packets claim another sender; the host knows better.
  for (int i = 0; i < 200; ++i) bob.SendData(12345, 0, true, i, i % 2 ? Text("t" + std::to_string(i)) : Real(i));
  // Count(0) counts messages from every player; 200 means every message reached the queue.
  ASSERT_TRUE(bob.PumpUntil([] { return Count(0) == 200; }));
  EXPECT_EQ(Count(int64_t(bob.id_)), 200);
  // The claimed sender 12345 was replaced by the host with bob's real id, so no message is filed
  // under it.
  EXPECT_EQ(Count(12345), 0);
  EXPECT_EQ(Count(-1), 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(Receive(0));
    EXPECT_EQ(Current().id, i);
    EXPECT_EQ(Current().player, bob.id_);
    if (i % 2) {
      EXPECT_EQ(Current().val.str, "t" + std::to_string(i));
    } else {
      // Even ids carry reals and odd ids texts, so both value kinds keep their place in the order.
      EXPECT_EQ(Current().val.val, i);
    }
  }
  EXPECT_FALSE(Receive(0));
  EXPECT_EQ(Current().id, 199);  // an empty queue leaves the current message
}

TEST_F(HostedSession, SharedValuesGoBothWays) {
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  // Index 5 with a text. The next update's index is past kMaxSharedIndex and must not appear
  // anywhere.
  bob.SendData(0, 0, false, 5, Text("from bob"));
  bob.SendData(0, 0, false, 1000001, Real(1));  // out of range: ignored
  ASSERT_TRUE(bob.PumpUntil([] { return DataRead(5).str == "from bob"; }));
  // Shared-value updates change the table only and never enter the message queue.
  EXPECT_EQ(Count(0), 0);  // updates are not messages
  ASSERT_TRUE(DataWrite(7, Real(42)));
  EXPECT_EQ(DataRead(7).val, 42);
  // A local write out of range returns false, matching the ignored remote update above.
  EXPECT_FALSE(DataWrite(-1, Real(1)));
  EXPECT_FALSE(DataWrite(1000001, Real(1)));
  ASSERT_TRUE(bob.PumpUntil([&] { return !bob.data.empty(); }));
  EXPECT_FALSE(bob.data[0].is_message);
  EXPECT_EQ(bob.data[0].message_id, 7);
  EXPECT_EQ(bob.data[0].real, 42);
  // The update reaches bob as a non-message Data packet whose index is in message_id. Its sender
  // is the host's player id 1.
  EXPECT_EQ(bob.data[0].from, 1u);
}

TEST_F(HostedSession, SendingReachesThePlayerWithTextsCut) {
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  // The 40000-byte text is cut to 32000 bytes before sending, as bob's copy shows.
  ASSERT_TRUE(Send(bob.id_, 3, Text(std::string(40000, 'x')), true));
  ASSERT_TRUE(Send(0, 4, Real(1.5), true));
  ASSERT_TRUE(Send(bob.id_, 5, Real(2), false));
  // Sending to an id with no player returns false and sends nothing, so bob still gets exactly
  // three packets.
  EXPECT_FALSE(Send(777, 4, Real(1.5), true));  // no such player
  ASSERT_TRUE(bob.PumpUntil([&] { return bob.data.size() == 3; }));
  // The loopback network lets the unguaranteed third send arrive too, which the size check of 3
  // relies on.
  EXPECT_EQ(bob.data_texts[0], std::string(32000, 'x'));
  EXPECT_EQ(bob.data[1].message_id, 4);
  EXPECT_EQ(bob.data[1].to, 0u);
  EXPECT_EQ(bob.data[2].message_id, 5);
}

TEST_F(HostedSession, TheLongestMessageArrivesWhole) {
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  // A text of exactly kMaxText makes a packet of kMaxDataPacket, the longest message. It must
  // arrive without being counted as dropped.
  bob.SendData(0, 0, true, 1, Text(std::string(kMaxText, 'y')));
  bob.SendData(0, 0, true, 2, Real(0));  // and what follows it is not held up
  ASSERT_TRUE(bob.PumpUntil([] { return Count(0) == 2; }));
  ASSERT_TRUE(Receive(0));
  EXPECT_EQ(Current().val.str, std::string(kMaxText, 'y'));
  EXPECT_EQ(DroppedPackets(), 0u);
}

TEST_F(HostedSession, APeerThatNeverJoinsIsSentAway) {
  Peer stranger(port);
  ASSERT_TRUE(stranger.Connect());
  // The stranger connects but never sends a join. The host drops it after kJoinWaitMs, with 3000
  // ms of slack.
  ASSERT_TRUE(stranger.PumpUntil([&] { return stranger.disconnected_; }, kJoinWaitMs + 3000));
}

TEST_F(HostedSession, TheQueueHoldsFourThousandAndDropsWhatWasRead) {
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  // Sends 4010 messages. The queue keeps the first 4000 and counts the last 10 as lost.
  for (int i = 0; i < kQueueSize + 10; ++i) bob.SendData(0, 0, true, i, Real(i));
  ASSERT_TRUE(bob.PumpUntil([] { return LostMessages() == 10; }, 10000));
  EXPECT_EQ(Count(0), kQueueSize);
  ASSERT_TRUE(Receive(0));
  // The queue is first in, first out: the oldest message (id 0) is read first, and reading it
  // frees one place.
  EXPECT_EQ(Current().id, 0);
  bob.SendData(0, 0, true, 99999, Real(0));
  // The new message fills the freed place, so the queue is full again and the lost count stays at
  // 10.
  ASSERT_TRUE(bob.PumpUntil([] { return Count(0) == kQueueSize; }));
  EXPECT_EQ(LostMessages(), 10u);
  // Every queued message came from bob, so clearing his messages empties the queue.
  Clear(int64_t(bob.id_));
  EXPECT_EQ(Count(0), 0);
}

// Drops are counted in stages. The stranger's four packets, then two raw datagrams, then bob's
// malformed join: 4 + 2 + 1 = 7 in all.
TEST_F(HostedSession, HostilePacketsAreDroppedAndCounted) {
  Peer bob(port);
  // Before joining, data is refused: the peer is nobody's.
  Peer stranger(port);
  ASSERT_TRUE(stranger.Connect());
  stranger.SendData(1, 0, true, 1, Real(1));
  // A header whose body length does not match the empty body that follows.
  stranger.SendRaw({'Z', 'R', 'M', 'P', 8, 0xFF, 0xFF, 0xFF, 0x7F});
  // Three bytes, shorter than the 9-byte header.
  stranger.SendRaw({1, 2, 3});
  // A text length far above kMaxText, refused before any text is read.
  stranger.SendRaw(Raw(Kind::Data, {1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(stranger.PumpUntil([] { return DroppedPackets() == 4; }));
  // Raw datagrams to the session's port.
  net::DatagramSocket raw;
  ASSERT_TRUE(raw.Open());
  // A Query whose body is 3 bytes where its guid needs 16.
  raw.SendTo(net::Loopback(port), Raw(Kind::Query, std::vector<uint8_t>(3)));
  // The header claims 100 more body bytes than there are.
  raw.SendTo(net::Loopback(port), Raw(Kind::Data, {}, 100));
  ASSERT_TRUE(stranger.PumpUntil([] { return DroppedPackets() == 6; }));
  // The session goes on.
  ASSERT_TRUE(bob.Join("bob"));
  // An empty Join body from a joined player is dropped. The text message after it still arrives.
  bob.SendRaw(Raw(Kind::Join, {}));  // malformed
  bob.SendData(0, 0, true, 8, Text("still here"));
  ASSERT_TRUE(bob.PumpUntil([] { return Count(0) == 1; }));
  EXPECT_EQ(DroppedPackets(), 7u);
  // None of the hostile traffic added a player: only alice and bob are listed.
  EXPECT_EQ(PlayerFind(), 2);
}

TEST_F(HostedSession, APlayerWhoLeavesIsNoticed) {
  Peer bob(port), carol(port);
  ASSERT_TRUE(bob.Join("bob"));
  ASSERT_TRUE(carol.Join("carol"));
  // carol's welcome lists the two players before her and not herself.
  EXPECT_EQ(carol.welcome_names, (std::vector<std::string>{"alice", "bob"}));
  bob.SendData(0, 0, true, 1, Real(1));
  ASSERT_TRUE(carol.PumpUntil([&] { return !carol.data.empty(); }));
  // The host relays bob's message to carol and writes bob's real id as its sender.
  EXPECT_EQ(carol.data[0].from, bob.id_);  // passed on by the host
  // Takes bob's message as the current one before he leaves.
  ASSERT_TRUE(Receive(0));
  const uint32_t bob_id = bob.id_;
  bob.Leave();
  // Waits until the host's list is down to alice and carol and carol has been told who left.
  ASSERT_TRUE(carol.PumpUntil([&] { return PlayerFind() == 2 && !carol.players_out.empty(); }));
  EXPECT_EQ(carol.players_out[0], bob_id);
  EXPECT_EQ(PlayerByName("bob"), 0u);
  // The current message keeps its sender's id after that player is gone.
  EXPECT_EQ(Current().player, bob_id);
}

TEST_F(HostedSession, APeerThatFallsSilentIsDroppedWithinTheTimeout) {
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  ASSERT_EQ(PlayerFind(), 2);
  bob.Vanish();
  // Noticed within the peer time-out (with room for a slow machine).
  ASSERT_TRUE(bob.PumpUntil([] { return PlayerFind() == 1; }, net::kPeerTimeoutMs + 3000));
}

TEST_F(HostedSession, AWelcomeListingManyLongNamesArrives) {
  // 40 players with names of the longest kind: the welcome to the last
  // one is longer than any message.
  std::vector<std::unique_ptr<Peer>> peers;
  // 40 peers join one after another, each named with kMaxName copies of a letter.
  for (int i = 0; i < 40; ++i) {
    peers.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(peers.back()->Join(std::string(kMaxName, char('a' + i % 26)))) << i;
  }
  // The last welcome lists alice and 39 peers, 40 entries of 4 + 4 + 2 + 2 + 1024 = 1036 bytes
  // each, 41440 in all. That is more than kMaxDataPacket (32027).
  EXPECT_EQ(peers.back()->welcome_names.size(), 40u);
  EXPECT_EQ(PlayerFind(), 41);
}

TEST_F(HostedSession, TheWelcomeSaysWhetherTheHostRoleMovesOn) {
  for (const bool migrate : {false, true}) {
    // Ends the previous session but keeps the TCP/IP connection, so the new session listens on the
    // same port.
    SessionEnd();
    SetSessionMode(migrate);
    ASSERT_TRUE(SessionCreate("room", 0, "alice"));
    SetSessionMode(!migrate);  // the session keeps the mode it was created with
    Peer bob(port);
    ASSERT_TRUE(bob.Join("bob"));
    EXPECT_EQ(bob.migrate_, migrate);
  }
}

TEST_F(HostedSession, AFullSessionRefuses) {
  SessionEnd();
  // With a maximum of 2, alice and bob fill the session, so carol's join gets no welcome and adds
  // no player.
  ASSERT_TRUE(SessionCreate("small", 2, "alice"));
  Peer bob(port), carol(port);
  ASSERT_TRUE(bob.Join("bob"));
  EXPECT_FALSE(carol.Join("carol"));
  EXPECT_EQ(PlayerFind(), 2);
}

// A host played by the test on a thread of its own, so that the runner's
// side of a join can be seen: the search, the welcome, players coming and
// going, messages, a malformed packet, and the host going away.
TEST(JoinedSession, TheJoinedSideFollowsItsHost) {
  // The test thread plays a host whose welcome says the host role does not move on (flags 0), so
  // its leaving must end eve's session.
  Reset();
  SetGameGuid(kApp);
  const uint16_t port = FreePort();
  std::atomic<bool> stop{false}, go_away{false}, listening{false};
  std::atomic<uint32_t> got_from{0}, got_to{0};
  std::thread host_thread([&] {
    net::Host host;
    ASSERT_TRUE(host.Listen(port, 8, kMaxPacket));
    const Guid session = {7, 7, 7};
    std::vector<uint8_t> out;
    // Answers only decodable Query datagrams. It replies with a fixed session named "fake" that
    // claims 2 players and no limit.
    host.SetRawHandler([&](const net::Address& from, std::span<const uint8_t> data) {
      Packet p;
      if (!Decode(data, p) || p.kind != Kind::Query) return false;
      EncodeAnswer(out, kApp, session, 2, 0, "fake");
      host.SendRaw(from, out);
      return true;
    });
    // Set once the host listens, so the runner's search does not start too early.
    listening = true;
    int32_t peer = -1;
    const uint64_t end = net::NowMs() + 15000;
    while (!stop && net::NowMs() < end) {
      host.Service(5, 100, [&](const net::Event& e) {
        if (e.kind != net::EventKind::Receive) return;
        Packet p;
        if (!Decode(e.data, p)) return;
        if (p.kind == Kind::Join && p.session == session && p.name == "eve") {
          peer = e.peer;
          // Eve becomes id 5 in a session with the host (1) and carol (3). The packets that follow
          // add dave (7), send eve a message, send a malformed packet and remove carol.
          const PlayerEntry players[] = {{1, "host"}, {3, "carol"}};
          EncodeWelcome(out, session, 5, false, players);
          host.Send(peer, out, true);
          EncodePlayerIn(out, {7, "dave", 0x0100007F, 9});
          host.Send(peer, out, true);
          EncodeData(out, 1, 5, true, 9, true, 0, "hi eve");
          host.Send(peer, out, true);
          // The header promises a 1-byte Data body and none follows. The runner counts this single
          // drop.
          host.Send(peer, std::vector<uint8_t>{'Z', 'R', 'M', 'P', 8, 1, 0, 0, 0}, true);
          EncodePlayerOut(out, 3);
          host.Send(peer, out, true);
        } else if (p.kind == Kind::Data) {
          got_from = p.from;
          got_to = p.to;
        }
      });
      // go_away is raised by the main thread. The host then disconnects eve once and forgets her
      // peer.
      if (go_away && peer >= 0) {
        host.Disconnect(peer);
        peer = -1;
      }
    }
  });
  // Waits up to 5 seconds for the host thread to start listening.
  for (int i = 0; i < 500 && !listening; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(InitTcpIp("127.0.0.1:" + std::to_string(port)));
  EXPECT_EQ(SessionFind(), 1);
  EXPECT_EQ(SessionName(0), "fake");
  // A session number past the end of the search results gives an empty name.
  EXPECT_EQ(SessionName(1), "");
  ASSERT_TRUE(SessionJoin(0, "eve"));
  EXPECT_EQ(SessionStatus(), kJoined);
  const uint64_t end = net::NowMs() + 5000;
  while (PlayerFind() != 3 && net::NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(PlayerFind(), 3);
  // The local player comes first, then the welcome's players in order; dave's PlayerIn adds him
  // and carol's PlayerOut takes her away.
  EXPECT_EQ(Players()[0].name, "eve");
  EXPECT_EQ(Players()[0].id, 5u);
  EXPECT_EQ(Players()[1].name, "host");
  EXPECT_EQ(Players()[2].name, "dave");
  // The message came from the host's player id 1.
  ASSERT_TRUE(Receive(1));
  EXPECT_EQ(Current().id, 9);
  EXPECT_EQ(Current().val.str, "hi eve");
  EXPECT_EQ(DroppedPackets(), 1u);
  // The message to dave goes to the host, which sees eve (5) as the sender and dave (7) as the
  // receiver.
  EXPECT_TRUE(Send(PlayerByName("dave"), 4, RValue::Real(1), true));
  EXPECT_FALSE(Send(3, 4, RValue::Real(1), true));  // carol has left
  while (got_from == 0 && net::NowMs() < end) {
    Fetch();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(got_from, 5u);
  EXPECT_EQ(got_to, 7u);
  // Without host migration the host's disconnect ends the session; the TCP/IP connection stays.
  go_away = true;
  while (SessionStatus() != kNoSession && net::NowMs() < end + 3000) {
    Fetch();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(SessionStatus(), kNoSession);  // the host went: the session is over
  EXPECT_EQ(PlayerFind(), 0);
  EXPECT_EQ(ConnectStatus(), kTcpIp);
  stop = true;
  // stop ends the host loop before the thread is joined, so the join does not wait the full 15
  // seconds.
  host_thread.join();
  Reset();
}

// ---- The mplay_ functions ------------------------------------------------------------------------

std::map<std::string, TRoutine>& Routines() {
  // The map is filled once, on the first call, with every name the installer registers.
  static std::map<std::string, TRoutine> table;
  if (table.empty())
    InstallMultiplayerFunctions([](std::string_view name, TRoutine r) { table[std::string(name)] = r; });
  return table;
}

// Calls the builtin with the arguments; its result.
RValue Call(const std::string& name, std::vector<RValue> args = {}) {
  // A name not in the table fails the test and gives an empty result.
  const auto it = Routines().find(name);
  EXPECT_NE(it, Routines().end()) << name;
  if (it == Routines().end()) return {};
  RValue slots[16];
  // Arguments are copied into a fixed array of 16 slots.
  for (size_t i = 0; i < args.size(); ++i) slots[i] = args[i];
  RValue r;
  it->second(nullptr, nullptr, int(args.size()), r, slots);
  return r;
}

// Checks how many builtins InstallMultiplayerFunctions binds.
TEST(Functions, EveryNameIsBound) { EXPECT_EQ(Routines().size(), 29u); }

// Without a connection, every entry expects a real 0: the other connection kinds fail, and every
// session, player, data and message call finds nothing to act on.
TEST(Functions, OtherConnectionsFailAndNothingWorksUnconnected) {
  Reset();
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double result;
  };
  const Case cases[] = {
      {"mplay_init_ipx", {}, 0},
      {"mplay_init_modem", {Text(""), Text("5551234")}, 0},
      {"mplay_init_serial", {Real(1), Real(9600), Real(0), Real(0), Real(0)}, 0},
      {"mplay_connect_status", {}, 0},
      {"mplay_session_find", {}, 0},
      {"mplay_session_create", {Text("s"), Real(0), Text("p")}, 0},
      {"mplay_session_status", {}, 0},
      {"mplay_player_find", {}, 0},
      {"mplay_player_id", {Real(0)}, 0},
      {"mplay_data_write", {Real(1), Real(5)}, 0},
      {"mplay_data_read", {Real(1)}, 0},
      {"mplay_message_send", {Real(0), Real(1), Real(1)}, 0},
      {"mplay_message_send_guaranteed", {Text("bob"), Real(1), Real(1)}, 0},
      {"mplay_message_receive", {Real(0)}, 0},
      {"mplay_message_count", {Real(0)}, 0},
  };
  for (const Case& c : cases) {
    const RValue r = Call(c.name, c.args);
    EXPECT_TRUE(r.IsReal()) << c.name;
    EXPECT_EQ(r.val, c.result) << c.name;
  }
  EXPECT_EQ(Call("mplay_session_name", {Real(0)}).str, "");
  EXPECT_EQ(Call("mplay_player_name", {Real(0)}).str, "");
}

TEST(Functions, ASessionThroughTheBuiltins) {
  Reset();
  SetGameGuid(kApp);
  const uint16_t port = FreePort();
  // Succeeds and fixes the connection; the second init below returns 0 because one connection is
  // already open.
  EXPECT_EQ(Call("mplay_init_tcpip", {Text("127.0.0.1:" + std::to_string(port))}).val, 1);
  EXPECT_EQ(Call("mplay_connect_status").val, 2);
  EXPECT_EQ(Call("mplay_init_tcpip", {Text("127.0.0.1")}).val, 0);
  // A mode that reads as no migration, so the welcome to bob says the host role does not move on.
  Call("mplay_session_mode", {Real(0.5)});  // rounds to 0: no migration
  EXPECT_EQ(Call("mplay_session_create", {Text("room"), Real(3), Text("alice")}).val, 1);
  EXPECT_EQ(Call("mplay_session_status").val, 1);
  Peer bob(port);
  ASSERT_TRUE(bob.Join("bob"));
  EXPECT_FALSE(bob.migrate_);
  EXPECT_EQ(Call("mplay_player_find").val, 2);
  EXPECT_EQ(Call("mplay_player_name", {Real(1)}).str, "bob");
  EXPECT_EQ(Call("mplay_player_id", {Real(1)}).val, bob.id_);
  // Player 0 in the list is the local host, alice, whose id is 1.
  EXPECT_EQ(Call("mplay_player_id", {Real(0)}).val, 1);
  EXPECT_EQ(Call("mplay_player_name", {Real(2)}).str, "");
  // A negative list position gives id 0.
  EXPECT_EQ(Call("mplay_player_id", {Real(-1)}).val, 0);
  // Players by name or id.
  EXPECT_EQ(Call("mplay_message_send_guaranteed", {Text("bob"), Real(3), Text("x")}).val, 1);
  EXPECT_EQ(Call("mplay_message_send", {Real(bob.id_), Real(4), Real(2)}).val, 1);
  EXPECT_EQ(Call("mplay_message_send", {Text("nobody"), Real(4), Real(2)}).val, 0);
  // The two messages from alice arrive at bob before bob sends his own.
  ASSERT_TRUE(bob.PumpUntil([&] { return bob.data.size() == 2; }));
  bob.SendData(0, 0, true, 6, Text("from bob"));
  bob.SendData(0, 0, true, 7, Real(1));
  ASSERT_TRUE(bob.PumpUntil([] { return Call("mplay_message_count", {Real(0)}).val == 2; }));
  EXPECT_EQ(Call("mplay_message_count", {Text("bob")}).val, 2);  // a name reads as 0: everyone
  EXPECT_EQ(Call("mplay_message_count", {Real(-1)}).val, 0);
  EXPECT_EQ(Call("mplay_message_receive", {Text("nobody")}).val, 0);
  // Receiving by bob's name takes his first message, id 6, which the message_* getters then
  // report.
  EXPECT_EQ(Call("mplay_message_receive", {Text("bob")}).val, 1);
  EXPECT_EQ(Call("mplay_message_id").val, 6);
  EXPECT_EQ(Call("mplay_message_value").str, "from bob");
  EXPECT_EQ(Call("mplay_message_player").val, bob.id_);
  EXPECT_EQ(Call("mplay_message_name").str, "bob");
  // Clears by bob's id. Both his messages were his, so the queue is empty.
  Call("mplay_message_clear", {Real(bob.id_)});
  EXPECT_EQ(Call("mplay_message_count", {Real(0)}).val, 0);
  // Shared values: indices rounded, limits kept.
  EXPECT_EQ(Call("mplay_data_write", {Real(2.5), Real(9)}).val, 1);
  EXPECT_EQ(Call("mplay_data_read", {Real(2)}).val, 9);
  EXPECT_EQ(Call("mplay_data_write", {Real(1000001), Real(9)}).val, 0);
  EXPECT_EQ(Call("mplay_data_read", {Real(1000001)}).val, 0);
  // An index in range that was never written reads as the real 0.
  EXPECT_EQ(Call("mplay_data_read", {Real(5000)}).val, 0);
  // Data mode 0 makes later writes unguaranteed. On loopback the text write still reaches bob, as
  // his fourth Data packet.
  Call("mplay_data_mode", {Real(0)});
  EXPECT_EQ(Call("mplay_data_write", {Real(3), Text("loose")}).val, 1);
  ASSERT_TRUE(bob.PumpUntil([&] { return bob.data.size() == 4; }));
  EXPECT_EQ(bob.data_texts[3], "loose");
  // The sender has left: its name is unknown.
  bob.Leave();
  ASSERT_TRUE(bob.PumpUntil([] { return Call("mplay_player_find").val == 1; }));
  // The current message outlives its sender; only its name lookup fails.
  EXPECT_EQ(Call("mplay_message_name").str, "(unknown)");
  EXPECT_EQ(Call("mplay_message_id").val, 6);
  // Ending the session keeps the connection (status 2); only mplay_end brings it back to 0.
  Call("mplay_session_end");
  EXPECT_EQ(Call("mplay_session_status").val, 0);
  EXPECT_EQ(Call("mplay_connect_status").val, 2);
  Call("mplay_end");
  EXPECT_EQ(Call("mplay_connect_status").val, 0);
  EXPECT_TRUE(Call("mplay_ipaddress").IsString());
  Reset();
}

// The host of a session whose host role moves on, played by the test on a
// thread of its own beside another player: it welcomes eve (this runner)
// with the players it lists, and leaves when told to.
class MovingSession : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    SetGameGuid(kApp);
    port = FreePort();
  }
  void TearDown() override {
    stop = true;
    if (thread.joinable()) thread.join();
    Reset();
  }
  // Runs the host; `other` is serviced beside it with on_other.
  void Start(std::function<std::vector<PlayerEntry>()> players, net::Host& other,
             std::function<void(const net::Event&)> on_other) {
    // One thread runs the host and also services `other`, so the test's other player answers while
    // the main thread only fetches.
    thread = std::thread([this, players, &other, on_other] {
      net::Host host;
      if (!host.Listen(port, 8, kMaxPacket)) return;
      std::vector<uint8_t> out;
      host.SetRawHandler([&](const net::Address& from, std::span<const uint8_t> data) {
        Packet p;
        if (!Decode(data, p) || p.kind != Kind::Query) return false;
        EncodeAnswer(out, kApp, session, 2, 0, "moving");
        host.SendRaw(from, out);
        return true;
      });
      listening = true;
      int32_t eve = -1;
      while (!stop) {
        if (host.IsOpen()) {
          host.Service(2, 100, [&](const net::Event& e) {
            Packet p;
            if (e.kind != net::EventKind::Receive || !Decode(e.data, p) || p.kind != Kind::Join) return;
            eve = e.peer;
            // eve_address is written before the welcome goes out. Once eve is joined, the main
            // thread can read it.
            eve_address = host.PeerAddress(eve);
            const std::vector<PlayerEntry> list = players();
            // The welcome always says the host role moves on, and always gives eve id 5.
            EncodeWelcome(out, session, 5, true, list);
            host.Send(eve, out, true);
          });
        }
        // Disconnects eve and closes the host, then signals gone, so the runner sees the host
        // leave.
        if (go_away && host.IsOpen()) {
          host.Disconnect(eve);
          host.Close();
          gone = true;
        }
        other.Service(2, 100, on_other);
      }
    });
    // Waits up to 5 seconds for the host thread to start listening.
    for (int i = 0; i < 500 && !listening; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Fetches until done() holds, 8 seconds at most.
  template <class F>
  bool FetchUntil(F done) {
    // Only Fetch drives the runner here; the host side runs on its own thread.
    const uint64_t end = net::NowMs() + 8000;
    while (net::NowMs() < end) {
      Fetch();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  uint16_t port = 0;
  const Guid session = {7, 7, 7};
  std::thread thread;
  std::atomic<bool> stop{false}, go_away{false}, gone{false}, listening{false};
  net::Address eve_address;  // written before the welcome is sent
};

TEST_F(MovingSession, TheLowestIdTakesTheHostRoleAndDropsWhoDoesNotComeBack) {
  net::Host dave;  // serviced by the host's thread, then by this one
  // dave's client host is opened before the session, so his port can go into the welcome the host
  // sends eve.
  ASSERT_TRUE(dave.OpenClient(kMaxPacket, 4));
  const uint16_t dave_port = dave.Port();
  Start(
      [&] {
        // zed's entry points at port 1, where no player answers, so zed never rejoins.
        return std::vector<PlayerEntry>{
            {1, "host", 0, 0}, {7, "dave", net::Loopback(0).host, dave_port}, {9, "zed", net::Loopback(0).host, 1}};
      },
      dave, [](const net::Event&) {});
  // The runner's own mode says no migration, but the migration flag in the host's welcome decides
  // what happens.
  SetSessionMode(false);  // the session's own flag is the host's
  ASSERT_TRUE(InitTcpIp("127.0.0.1:" + std::to_string(port)));
  ASSERT_EQ(SessionFind(), 1);
  ASSERT_TRUE(SessionJoin(0, "eve"));
  // Eve, host, dave and zed: the welcome's three players and the local one.
  EXPECT_EQ(PlayerFind(), 4);
  // Eve only joined, so she listens on no session port yet.
  EXPECT_EQ(SessionPort(), 0);
  go_away = true;
  ASSERT_TRUE(FetchUntil([&] { return gone.load(); }));
  // The host is gone and eve (5) is the lowest id left, so dave comes to her,
  // at her address as the host saw it.
  ASSERT_TRUE(FetchUntil([&] { return SessionPort() != 0; }));
  // The host thread stops before dave is serviced here, so the two threads never service dave at
  // the same time.
  stop = true;
  thread.join();
  const int32_t to_eve = dave.Connect(eve_address);
  uint32_t dave_saw_out = 0;
  std::vector<uint8_t> out;
  const uint64_t end = net::NowMs() + 8000;
  // Runs until eve has dave's message, lists only herself and dave, and dave has been told that
  // zed (9) left.
  while (net::NowMs() < end && !(Count(7) == 1 && PlayerFind() == 2 && dave_saw_out == 9)) {
    Fetch();
    dave.Service(2, 100, [&](const net::Event& e) {
      // On connecting, dave sends a Rejoin with his old id 7 and then a message. The message is
      // queued under id 7.
      if (e.kind == net::EventKind::Connect && e.peer == to_eve) {
        EncodeRejoin(out, session, 7, "dave");
        dave.Send(to_eve, out, true);
        EncodeData(out, 7, 0, true, 11, true, 0, "from dave");
        dave.Send(to_eve, out, true);
      }
      Packet p;
      if (e.kind == net::EventKind::Receive && Decode(e.data, p) && p.kind == Kind::PlayerOut) dave_saw_out = p.id;
    });
  }
  // zed never came back: dropped after the join wait, and dave was told.
  EXPECT_EQ(dave_saw_out, 9u);
  ASSERT_EQ(PlayerFind(), 2);
  EXPECT_EQ(Players()[1].name, "dave");
  ASSERT_TRUE(Receive(7));
  EXPECT_EQ(Current().val.str, "from dave");
  EXPECT_EQ(SessionStatus(), kJoined);
  // Dave is a player again, so a message to id 7 can be sent.
  EXPECT_TRUE(Send(7, 1, RValue::Real(1), true));
}

TEST_F(MovingSession, TheOthersGoToTheNewHost) {
  net::Host carol;
  // carol listens on a port of her own. Her id 3 is lower than eve's 5, so eve must go to her when
  // the host leaves.
  ASSERT_TRUE(carol.Listen(0, 4, kMaxPacket));
  const uint16_t carol_port = carol.Port();
  std::atomic<uint32_t> rejoined{0};
  std::vector<uint8_t> out;
  Start(
      [&] {
        return std::vector<PlayerEntry>{{1, "host", 0, 0}, {3, "carol", net::Loopback(0).host, carol_port}};
      },
      carol,
      [&](const net::Event& e) {
        Packet p;
        if (e.kind != net::EventKind::Receive || !Decode(e.data, p) || p.kind != Kind::Rejoin) return;
        // rejoined records the id eve brings back, and only when the session guid and name match.
        // The reply goes out either way.
        if (p.session == session && p.name == "eve") rejoined = p.id;
        EncodeData(out, 3, 5, true, 12, true, 0, "welcome back");
        carol.Send(e.peer, out, true);
      });
  ASSERT_TRUE(InitTcpIp("127.0.0.1:" + std::to_string(port)));
  ASSERT_EQ(SessionFind(), 1);
  ASSERT_TRUE(SessionJoin(0, "eve"));
  go_away = true;
  // Eve has reached carol once carol's reply, sent with from 3, is in eve's queue.
  ASSERT_TRUE(FetchUntil([] { return Count(3) == 1; }));
  EXPECT_EQ(rejoined, 5u);
  ASSERT_TRUE(Receive(3));
  EXPECT_EQ(Current().val.str, "welcome back");
  EXPECT_EQ(SessionStatus(), kJoined);
  ASSERT_EQ(PlayerFind(), 2);
  EXPECT_EQ(Players()[1].name, "carol");
  // Eve joined carol rather than becoming the host, so she has no session port.
  EXPECT_EQ(SessionPort(), 0);
}

TEST(Connection, TheLocalAddressIsDottedOrEmpty) {
  // The local address may be empty.
  const std::string ip = net::LocalIpAddress();
  if (!ip.empty()) {
    int parts[4];
    char end;
    // With %c at the end, trailing text after the fourth number makes sscanf return 5 instead of
    // 4.
    EXPECT_EQ(std::sscanf(ip.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &end), 4) << ip;
  }
}

TEST(Connection, FailuresAndStateOutsideASession) {
  Reset();
  // IPX, modem and serial fail and leave no connection.
  EXPECT_FALSE(InitUnavailable());
  EXPECT_EQ(ConnectStatus(), kNone);
  // Port 0, a port above 65535, a port that is not a number, and a name that cannot be resolved
  // all leave the state without a connection.
  EXPECT_FALSE(InitTcpIp("127.0.0.1:0"));
  EXPECT_FALSE(InitTcpIp("127.0.0.1:70000"));
  EXPECT_FALSE(InitTcpIp("127.0.0.1:x"));
  EXPECT_FALSE(InitTcpIp("no-such-host.invalid:6000"));  // given up within kResolveWaitMs at most
  EXPECT_EQ(ConnectStatus(), kNone);
  EXPECT_FALSE(SessionCreate("s", 0, "p"));
  EXPECT_EQ(SessionFind(), 0);
  // Opening a TCP/IP connection needs no session or host at that address.
  ASSERT_TRUE(InitTcpIp("127.0.0.1:6000"));
  EXPECT_EQ(ConnectStatus(), kTcpIp);
  EXPECT_FALSE(InitTcpIp("127.0.0.1"));  // one connection at a time
  End();
  // A bare name gives no port, so the connection uses kDefaultPort.
  ASSERT_TRUE(InitTcpIp("localhost"));  // a name, on the default port
  // With a connection but no session, writes fail, reads give the real 0, and there is nothing to
  // receive or join.
  EXPECT_FALSE(DataWrite(3, RValue::Real(5)));
  EXPECT_EQ(DataRead(3).val, 0);
  EXPECT_FALSE(Receive(0));
  EXPECT_EQ(PlayerFind(), 0);
  EXPECT_FALSE(SessionJoin(0, "p"));
  End();
  EXPECT_EQ(ConnectStatus(), kNone);
}

}  // namespace
}  // namespace zr::mplay
