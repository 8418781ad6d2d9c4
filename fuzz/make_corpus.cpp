// Writes the seed corpus: plain game data (mode byte 1) of small games.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/GameFile.h"
#include "runner/Support_Scramble.h"
#include "runner/tests/game_fixture.h"
#include "tools/Project.h"
#include "tools/Runner_Setup.h"

#include <vector>

namespace {
// Writes one seed file. The bytes from WriteGameData are passed through DecryptWad with the
// argument 8, bytes 16 to 19 are then XORed with a key taken from bytes 0 to 7, and the mode byte
// 1 is written before them.
void Emit(const zr::GameData& g, const std::string& path) {
  auto data = zr::WriteGameData(g, 0, 0);
  zr::DecryptWad(data.data(), data.size(), 8);
  // a and b are the first two 32-bit little-endian words. The last byte is cast to uint32_t before
  // the 24-bit shift so that its top bit is not shifted into a signed int.
  const uint32_t a = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
  const uint32_t b = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
  // k takes bytes 0 and 2 from a and bytes 1 and 3 from b. For example, a = 0x11223344 and b =
  // 0x55667788 give 0x00220044 | 0x55007700 = 0x55227744.
  const uint32_t k = (a & 0x00FF00FFu) | (b & 0xFF00FF00u);
  for (int i = 0; i < 4; ++i) data[16 + i] ^= uint8_t(k >> (8 * i));  // unmasked version
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fputc(1, f);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_corpus OUT_DIR EXAMPLE_PROJECT...\n(record seeds go to OUT_DIR/../corpus_records)\n");
    return 2;
  }
  const std::string out = argv[1];
  // The sample and the minimal game are written before any project is read. The minimal game names
  // room 0 in its room order and holds nothing else.
  Emit(zr::testing::SampleGame(), out + "/sample");
  zr::GameData minimal;
  minimal.room_order = {0};
  Emit(minimal, out + "/minimal");
  // Every record of the examples, as seeds of the record target (kind byte, record).
  const std::string records = out + "/../corpus_records";
  zr::InstallProjectForms();
  for (int i = 2; i < argc; ++i) {
    zr::GameData g;
    // A non-empty result from ReadProject ends the program with status 1, so only the seeds of
    // earlier projects exist.
    if (!zr::tools::ReadProject(argv[i], g).empty()) return 1;
    Emit(g, out + "/example" + std::to_string(i - 1));
    std::vector<uint8_t> record;
    for (int kind = 0; kind < zr::kResourceKindCount; ++kind)
      for (size_t r = 0; r < g.resources[size_t(kind)].size(); ++r) {
        // Records that ReadRecord refuses are skipped. The same buffer is reused for every record.
        if (!g.resources[size_t(kind)][r].ReadRecord(record, kind)) continue;
        // Names such as ex1_k3_0 give the example number, the kind and the record's index within
        // that kind.
        const std::string path = records + "/ex" + std::to_string(i - 1) + "_k" + std::to_string(kind) + "_" +
                                 std::to_string(r);
        FILE* f = std::fopen(path.c_str(), "wb");
        // The records folder is not created here, so it must already exist.
        if (!f) return 1;
        // The kind goes first, because fuzz_records picks its reader with data[0] %
        // kResourceKindCount.
        std::fputc(kind, f);
        std::fwrite(record.data(), 1, record.size(), f);
        std::fclose(f);
      }
  }
  return 0;
}
