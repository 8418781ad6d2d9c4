// What writing through the write layer costs against plain stdio, both in
// one run: a text file of 200,000 short lines written through the layer's
// stream (a temporary renamed over the file at the end) against fopen and
// fwrite into the file itself; and 200 small saves of 20 KB each, each
// synced and renamed over the last, against the same bytes written in
// place without a sync. The first shows the stream's own cost, the second
// what the guarantee (old bytes or all new ones, on the disk) costs.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/Safe_Write.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr int kLines = 200000;
constexpr int kSaves = 200;
const char* const kFile = "bench_write.txt";

double StreamLayer() {
  const auto t0 = Clock::now();
  zr::platform::ReplacingFile out;
  if (!out.Open(kFile, false, false, false).empty()) return -1;
  std::FILE* f = out.Stream("w");
  for (int i = 0; i < kLines; ++i) std::fputs(" 12.500000\r\n", f);
  if (!out.Commit().empty()) return -1;
  return Seconds(t0, Clock::now());
}

double StreamPlain() {
  const auto t0 = Clock::now();
  std::FILE* f = std::fopen(kFile, "wb");
  if (!f) return -1;
  for (int i = 0; i < kLines; ++i) std::fputs(" 12.500000\r\n", f);
  std::fclose(f);
  return Seconds(t0, Clock::now());
}

double SavesLayer(const std::string& bytes) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kSaves; ++i)
    if (!zr::platform::WriteFileReplacing(kFile, bytes).empty()) return -1;
  return Seconds(t0, Clock::now());
}

double SavesPlain(const std::string& bytes) {
  const auto t0 = Clock::now();
  for (int i = 0; i < kSaves; ++i) {
    std::FILE* f = std::fopen(kFile, "wb");
    if (!f) return -1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return Seconds(t0, Clock::now());
}

void Row(const char* what, double layer, double plain) {
  std::printf("%-34s layer %8.2f ms   plain %8.2f ms   ratio %6.2f\n", what, layer * 1000, plain * 1000,
              plain > 0 ? layer / plain : 0.0);
}

}  // namespace

int main() {
  const std::string save(20000, 'x');
  double best[4] = {1e9, 1e9, 1e9, 1e9};
  // Interleaved rounds, the best of each side: other work on the machine can
  // only slow a round down.
  for (int round = 0; round < 3; ++round) {
    const double r[4] = {StreamLayer(), StreamPlain(), SavesLayer(save), SavesPlain(save)};
    for (int k = 0; k < 4; ++k) {
      if (r[k] < 0) {
        std::fprintf(stderr, "cannot write %s\n", kFile);
        return 1;
      }
      if (r[k] < best[k]) best[k] = r[k];
    }
  }
  ::unlink(kFile);
  Row("200,000 lines through a stream", best[0], best[1]);
  Row("200 saves of 20 KB", best[2], best[3]);
  return 0;
}
