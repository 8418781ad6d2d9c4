// The packets of a play session: how they are written and read. The layout
// is described at the top of Mplay_Wire.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zr::mplay {

using Guid = std::array<uint8_t, 16>;

enum class Kind : uint8_t {
  Query = 1,      // searching: is there a session of this game?
  Answer = 2,     // a session answers a query
  Join = 3,       // a peer asks to join with a player name
  Welcome = 4,    // the host accepts: the new player's id and the players
  Refuse = 5,     // the host refuses a join
  PlayerIn = 6,   // a player joined
  PlayerOut = 7,  // a player left
  Data = 8,       // a message or a shared-value update, from a player to a player (0: all)
  Rejoin = 9,     // a player comes back to the session's new host after the old one left
};

constexpr size_t kHeaderSize = 9;                             // magic (4), kind (1), body length (4)
constexpr size_t kMaxName = 1024;                             // bytes of a session or player name
constexpr size_t kMaxText = 32000;                            // bytes of a text value
constexpr size_t kMaxPlayers = 4096;                          // players listed in a welcome
constexpr size_t kMaxMessageBody = 1 + 4 + 1 + 4 + kMaxText;  // the longest message
constexpr size_t kMaxDataPacket = kHeaderSize + 8 + kMaxMessageBody;
// The longest packet a peer may send: a welcome listing every player with
// the longest name.
constexpr size_t kMaxPacket = kHeaderSize + 16 + 4 + 1 + 2 + kMaxPlayers * (4 + 6 + 2 + kMaxName);

// A player as a welcome lists it: with the address the host reaches it at
// (0 for the host itself), where the players meet again should the host
// leave.
struct PlayerEntry {
  uint32_t id = 0;
  std::string_view name;
  uint32_t ip = 0;  // network byte order
  uint16_t port = 0;
};

// One decoded packet; the texts point into the packet's bytes.
struct Packet {
  Kind kind{};
  Guid app{};                             // Query, Answer
  Guid session{};                         // Answer, Join, Welcome, Rejoin
  uint32_t players = 0, max_players = 0;  // Answer
  std::string_view name;                  // Answer, Join, PlayerIn, Rejoin
  uint32_t id = 0;                        // Welcome (the new player), PlayerIn, PlayerOut, Rejoin
  bool migrate = false;                   // Welcome: the host's role moves on when the host leaves
  uint32_t ip = 0;                        // PlayerIn
  uint16_t port = 0;                      // PlayerIn
  uint8_t reason = 0;                     // Refuse
  std::span<const uint8_t> list;          // Welcome: the player entries, checked
  uint16_t list_count = 0;
  // Data
  uint32_t from = 0, to = 0;
  bool is_message = false;
  int32_t message_id = 0;
  bool is_string = false;
  double real = 0;
  std::string_view text;
};

// Reads the packet, checking every length against the bytes there are;
// false when it is malformed (nothing beyond `data` is read).
bool Decode(std::span<const uint8_t> data, Packet& out);
// The players of a decoded welcome, one after the other: false at the end.
bool NextPlayer(std::span<const uint8_t>& list, PlayerEntry& out);

// Writers: each replaces `out` with the packet.
void EncodeQuery(std::vector<uint8_t>& out, const Guid& app);
void EncodeAnswer(std::vector<uint8_t>& out, const Guid& app, const Guid& session, uint32_t players,
                  uint32_t max_players, std::string_view name);
void EncodeJoin(std::vector<uint8_t>& out, const Guid& session, std::string_view name);
void EncodeWelcome(std::vector<uint8_t>& out, const Guid& session, uint32_t id, bool migrate,
                   std::span<const PlayerEntry> players);
void EncodeRefuse(std::vector<uint8_t>& out, uint8_t reason);
void EncodePlayerIn(std::vector<uint8_t>& out, const PlayerEntry& player);
void EncodeRejoin(std::vector<uint8_t>& out, const Guid& session, uint32_t id, std::string_view name);
void EncodePlayerOut(std::vector<uint8_t>& out, uint32_t id);
// A message (is_message) or a shared-value update; a text longer than
// kMaxText is cut to its first kMaxText bytes.
void EncodeData(std::vector<uint8_t>& out, uint32_t from, uint32_t to, bool is_message, int32_t id, bool is_string,
                double real, std::string_view text);

// Names longer than kMaxName are cut.
std::string_view CutName(std::string_view name);

}  // namespace zr::mplay
