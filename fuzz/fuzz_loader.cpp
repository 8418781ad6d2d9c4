// libFuzzer target for the game file reader.
//
// The first byte picks the mode. Mode 0 hands the rest to the reader as it is
// (signature search, checksum). Otherwise the rest is taken as plain game data
// starting at the signature: the harness fixes up the signature, masks the
// version word and scrambles it with a matching checksum, so the fuzzer reaches
// every reader behind the checksum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/GameFile.h"
#include "runner/Support_Scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  if (mode != 0) {
    if (file.size() < 20) return 0;
    auto load = [&](size_t at) {
      return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
             uint32_t(file[at + 3]) << 24;
    };
    auto store = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    uint32_t a = (load(0) & 0x00FF00FFu) | (zr::kSignature & 0xFF00FF00u);
    uint32_t b = (load(4) & 0xFF00FF00u) | (zr::kSignature & 0x00FF00FFu);
    store(0, a);
    store(4, b);
    store(16, load(16) ^ ((a & 0x00FF00FFu) | (b & 0xFF00FF00u)));
    zr::EncryptWad(file.data(), file.size(), 8);
  }
  zr::GameData game;
  zr::LoadHooks hooks;
  hooks.write_files = false;
  hooks.search_start = 0;
  zr::ReadGameData(std::move(file), game, hooks);
  // Records kept for later readers must inflate safely too.
  std::vector<uint8_t> record;
  for (int kind = 0; kind < zr::kResourceKindCount; ++kind)
    for (const auto& r : game.resources[kind]) r.ReadRecord(record, kind);
  return 0;
}
