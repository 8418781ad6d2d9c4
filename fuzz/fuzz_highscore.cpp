// libFuzzer target for the stored form of a highscore place: the first four
// bytes are the game's id, the rest the text read from the registry (which
// any program may have written). Decoding must never crash or give more
// than the storage holds, and what it gives must be stored and read back
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dialogs/Highscore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t game = 0;
  std::memcpy(&game, data, 4);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
  const zr::dialogs::RHighscoreEntry e = zr::dialogs::DecodeHighscore(text, game);
  if (e.name.size() > 2 * zr::dialogs::kHighscoreNameMax) std::abort();
  const zr::dialogs::RHighscoreEntry back =
      zr::dialogs::DecodeHighscore(zr::dialogs::EncodeHighscore(e.score, e.name, game), game);
  if (back.score != e.score || back.name != e.name) std::abort();
  return 0;
}
