// The packets of a play session.
//
// Every packet, whether it travels over an ENet peer or as a raw datagram of
// the search, starts with a header of 9 bytes:
//
//   offset 0  4 bytes  "ZRMP"
//   offset 4  1 byte   kind (Mplay_Wire.h)
//   offset 5  4 bytes  body length: exactly the bytes that follow
//
// and the body of its kind follows. Numbers are little-endian; a text is
// its length (u16 for names, u32 for values) followed by as many UTF-8
// bytes; a guid is 16 bytes. A player is its id u32, the IPv4 address the
// host reaches it at (4 bytes as on the wire, 0 for the host itself), that
// port u16, and its name.
//
//   Query     app guid
//   Answer    app guid, session guid, players u32, maximum u32 (0: no
//             limit), name
//   Join      session guid, player name
//   Welcome   session guid, the new player's id u32, flags u8 (1: the
//             host's role moves on when the host leaves), count u16, then
//             count players (the host first)
//   Refuse    reason u8 (1 the session is full, 2 not this session, 3 a
//             bad request)
//   PlayerIn  a player
//   PlayerOut id u32
//   Rejoin    session guid, id u32, name
//   Data      from u32, to u32 (0: every player), then the message:
//               1 byte   1 a message, 0 a shared-value update
//               4 bytes  message id or shared-value index (signed)
//               1 byte   1 a text, 0 a real
//               8 bytes  the real (IEEE double), or
//               4 bytes  the text's length n (at most 32000), n bytes
//
// Decoding checks the magic, the kind, that the body length is the rest of
// the packet, and every length inside the body against the bytes left; a
// body with bytes left over is malformed too; so are flags other than 0
// and 1. Names hold at most 1024 bytes, a welcome at most 4096 players.
#include "multiplayer/Mplay_Wire.h"

#include <cstring>

namespace zr::mplay {

namespace {

constexpr uint8_t kMagic[4] = {'Z', 'R', 'M', 'P'};

// Reads from a span, every read checked; a failed read leaves it failed.
struct Reader {
  std::span<const uint8_t> d;
  bool ok = true;
  bool Take(size_t n, const uint8_t*& p) {
    if (!ok || d.size() < n) return ok = false;
    p = d.data();
    d = d.subspan(n);
    return true;
  }
  uint8_t U8() {
    const uint8_t* p;
    return Take(1, p) ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p;
    return Take(2, p) ? uint16_t(p[0] | p[1] << 8) : 0;
  }
  uint32_t U32() {
    const uint8_t* p;
    return Take(4, p) ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
  }
  double F64() {
    const uint8_t* p;
    if (!Take(8, p)) return 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  void GuidOf(Guid& g) {
    const uint8_t* p;
    if (Take(16, p)) std::memcpy(g.data(), p, 16);
  }
  std::string_view Text(size_t n, size_t max) {
    const uint8_t* p;
    if (n > max) ok = false;
    if (!Take(n, p)) return {};
    return std::string_view(reinterpret_cast<const char*>(p), n);
  }
  std::string_view Name() { return Text(U16(), kMaxName); }
  uint32_t Ip() {
    const uint8_t* p;
    uint32_t v = 0;
    if (Take(4, p)) std::memcpy(&v, p, 4);
    return v;
  }
  void Player(PlayerEntry& e) {
    e.id = U32();
    e.ip = Ip();
    e.port = U16();
    e.name = Name();
  }
};

struct Writer {
  std::vector<uint8_t>& out;
  Writer(std::vector<uint8_t>& o, Kind kind) : out(o) {
    out.clear();
    out.insert(out.end(), kMagic, kMagic + 4);
    out.push_back(uint8_t(kind));
    U32(0);
  }
  ~Writer() {
    const uint32_t n = uint32_t(out.size() - kHeaderSize);
    for (int i = 0; i < 4; ++i) out[5 + i] = uint8_t(n >> (8 * i));
  }
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
  }
  void GuidOf(const Guid& g) { out.insert(out.end(), g.begin(), g.end()); }
  void Player(const PlayerEntry& e) {
    U32(e.id);
    uint8_t ip[4];
    std::memcpy(ip, &e.ip, 4);
    out.insert(out.end(), ip, ip + 4);
    U16(e.port);
    Name(e.name);
  }
  void Name(std::string_view s) {
    s = CutName(s);
    U16(uint16_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
};

}  // namespace

std::string_view CutName(std::string_view name) { return name.substr(0, kMaxName); }

bool Decode(std::span<const uint8_t> data, Packet& out) {
  out = Packet{};
  if (data.size() < kHeaderSize || std::memcmp(data.data(), kMagic, 4) != 0) return false;
  Reader h{data.subspan(4)};
  const uint8_t kind = h.U8();
  const uint32_t length = h.U32();
  if (length != data.size() - kHeaderSize) return false;
  Reader r{data.subspan(kHeaderSize)};
  out.kind = Kind(kind);
  switch (out.kind) {
    case Kind::Query: r.GuidOf(out.app); break;
    case Kind::Answer:
      r.GuidOf(out.app);
      r.GuidOf(out.session);
      out.players = r.U32();
      out.max_players = r.U32();
      out.name = r.Name();
      break;
    case Kind::Join:
      r.GuidOf(out.session);
      out.name = r.Name();
      break;
    case Kind::Welcome: {
      r.GuidOf(out.session);
      out.id = r.U32();
      const uint8_t flags = r.U8();
      if (flags > 1) return false;
      out.migrate = flags == 1;
      out.list_count = r.U16();
      if (out.list_count > kMaxPlayers) return false;
      const std::span<const uint8_t> start = r.d;
      for (uint32_t i = 0; i < out.list_count && r.ok; ++i) {
        PlayerEntry e;
        r.Player(e);
      }
      if (r.ok) out.list = start.first(start.size() - r.d.size());
      break;
    }
    case Kind::Refuse: out.reason = r.U8(); break;
    case Kind::PlayerIn: {
      PlayerEntry e;
      r.Player(e);
      out.id = e.id;
      out.name = e.name;
      out.ip = e.ip;
      out.port = e.port;
      break;
    }
    case Kind::Rejoin:
      r.GuidOf(out.session);
      out.id = r.U32();
      out.name = r.Name();
      break;
    case Kind::PlayerOut: out.id = r.U32(); break;
    case Kind::Data: {
      out.from = r.U32();
      out.to = r.U32();
      const uint8_t flag = r.U8();
      out.message_id = int32_t(r.U32());
      const uint8_t str = r.U8();
      if (flag > 1 || str > 1) return false;
      out.is_message = flag == 1;
      out.is_string = str == 1;
      if (out.is_string) {
        out.text = r.Text(r.U32(), kMaxText);
      } else {
        out.real = r.F64();
      }
      break;
    }
    default: return false;
  }
  return r.ok && r.d.empty();
}

bool NextPlayer(std::span<const uint8_t>& list, PlayerEntry& out) {
  if (list.empty()) return false;
  Reader r{list};
  r.Player(out);
  if (!r.ok) return false;
  list = r.d;
  return true;
}

void EncodeQuery(std::vector<uint8_t>& out, const Guid& app) {
  Writer w(out, Kind::Query);
  w.GuidOf(app);
}

void EncodeAnswer(std::vector<uint8_t>& out, const Guid& app, const Guid& session, uint32_t players,
                  uint32_t max_players, std::string_view name) {
  Writer w(out, Kind::Answer);
  w.GuidOf(app);
  w.GuidOf(session);
  w.U32(players);
  w.U32(max_players);
  w.Name(name);
}

void EncodeJoin(std::vector<uint8_t>& out, const Guid& session, std::string_view name) {
  Writer w(out, Kind::Join);
  w.GuidOf(session);
  w.Name(name);
}

void EncodeWelcome(std::vector<uint8_t>& out, const Guid& session, uint32_t id, bool migrate,
                   std::span<const PlayerEntry> players) {
  Writer w(out, Kind::Welcome);
  w.GuidOf(session);
  w.U32(id);
  w.U8(migrate ? 1 : 0);
  const size_t n = players.size() < kMaxPlayers ? players.size() : kMaxPlayers;
  w.U16(uint16_t(n));
  for (size_t i = 0; i < n; ++i) w.Player(players[i]);
}

void EncodeRefuse(std::vector<uint8_t>& out, uint8_t reason) {
  Writer w(out, Kind::Refuse);
  w.U8(reason);
}

void EncodePlayerIn(std::vector<uint8_t>& out, const PlayerEntry& player) {
  Writer w(out, Kind::PlayerIn);
  w.Player(player);
}

void EncodeRejoin(std::vector<uint8_t>& out, const Guid& session, uint32_t id, std::string_view name) {
  Writer w(out, Kind::Rejoin);
  w.GuidOf(session);
  w.U32(id);
  w.Name(name);
}

void EncodePlayerOut(std::vector<uint8_t>& out, uint32_t id) {
  Writer w(out, Kind::PlayerOut);
  w.U32(id);
}

void EncodeData(std::vector<uint8_t>& out, uint32_t from, uint32_t to, bool is_message, int32_t id, bool is_string,
                double real, std::string_view text) {
  Writer w(out, Kind::Data);
  w.U32(from);
  w.U32(to);
  w.U8(is_message ? 1 : 0);
  w.U32(uint32_t(id));
  w.U8(is_string ? 1 : 0);
  if (is_string) {
    text = text.substr(0, kMaxText);
    w.U32(uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  } else {
    w.F64(real);
  }
}

}  // namespace zr::mplay
