// libFuzzer target for the packets of a play session: the bytes are one
// packet as it arrives from a peer or on the session's port. A malformed
// one must be refused without reading beyond it; one that is read must
// write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "multiplayer/Mplay_Wire.h"

using namespace zr::mplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the packet's size, so the sanitizer sees a read beyond it.
  const std::vector<uint8_t> bytes(data, data + size);
  Packet p;
  if (!Decode(bytes, p)) return 0;
  std::vector<uint8_t> again;
  switch (p.kind) {
    case Kind::Query: EncodeQuery(again, p.app); break;
    case Kind::Answer: EncodeAnswer(again, p.app, p.session, p.players, p.max_players, p.name); break;
    case Kind::Join: EncodeJoin(again, p.session, p.name); break;
    case Kind::Welcome: {
      std::vector<PlayerEntry> players;
      std::span<const uint8_t> list = p.list;
      for (PlayerEntry e; NextPlayer(list, e);) players.push_back(e);
      if (players.size() != p.list_count || !list.empty()) std::abort();
      EncodeWelcome(again, p.session, p.id, p.migrate, players);
      break;
    }
    case Kind::Refuse: EncodeRefuse(again, p.reason); break;
    case Kind::PlayerIn: EncodePlayerIn(again, {p.id, p.name, p.ip, p.port}); break;
    case Kind::Rejoin: EncodeRejoin(again, p.session, p.id, p.name); break;
    case Kind::PlayerOut: EncodePlayerOut(again, p.id); break;
    case Kind::Data: EncodeData(again, p.from, p.to, p.is_message, p.message_id, p.is_string, p.real, p.text); break;
  }
  if (again != bytes) std::abort();
  return 0;
}
