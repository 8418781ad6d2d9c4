// Loading a large game against zlib alone inflating the same blocks.
//
//   bench_load                     both benchmarks side by side (game built in memory)
//   bench_load --peak FILE         builds FILE, then loads it in a child process and
//                                  reports the child's peak memory against the budget
//
// The game is mostly compressed image data: many sprite records of noisy
// gradients, compressed at zlib's default level, about 200 MB in all.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "runner/GameFile.h"
#include "runner/Support_Stream.h"

namespace {

constexpr size_t kTargetBytes = 200u << 20;
constexpr int kImageSide = 1024;  // one 1024x1024 32-bit frame per record

struct Fixture {
  std::vector<uint8_t> file;
  std::vector<std::span<const uint8_t>> blocks;  // the compressed blocks, as stored
  size_t largest_inflated = 0;
};

std::vector<uint8_t> MakeImage(std::mt19937& rng, int n) {
  std::vector<uint8_t> px(size_t(kImageSide) * kImageSide * 4 + 64);
  for (int y = 0; y < kImageSide; ++y)
    for (int x = 0; x < kImageSide; ++x) {
      uint8_t* p = &px[64 + (size_t(y) * kImageSide + x) * 4];
      const uint32_t noise = rng();
      p[0] = uint8_t(x + n * 7 + (noise & 31));
      p[1] = uint8_t(y + ((noise >> 8) & 31));
      p[2] = uint8_t((x ^ y) + ((noise >> 16) & 15));
      p[3] = 255;
    }
  return px;
}

const Fixture& GetFixture() {
  static Fixture f = [] {
    Fixture fx;
    zr::GameData g;
    g.room_order = {0};
    g.library = {'x'};
    std::mt19937 rng(7);
    size_t total = 0;
    for (int n = 0; total < kTargetBytes; ++n) {
      auto img = MakeImage(rng, n);
      fx.largest_inflated = std::max(fx.largest_inflated, img.size() + 32);
      auto r = zr::RawResource::Make(zr::kSprites, "spr_" + std::to_string(n), img);
      total += r.block.size();
      g.resources[zr::kSprites].push_back(std::move(r));
    }
    std::vector<uint8_t> runner(4096, 0x90);
    auto data = zr::WriteGameData(g, runner.size(), 0);
    fx.file = std::move(runner);
    fx.file.insert(fx.file.end(), data.begin(), data.end());
    for (const auto& r : g.resources[zr::kSprites]) fx.blocks.push_back(r.block);
    // Keep the blocks' memory: copy them out of the GameData about to die.
    static std::vector<std::vector<uint8_t>> keep;
    keep.clear();
    for (auto& b : fx.blocks) {
      keep.emplace_back(b.begin(), b.end());
      b = std::span<const uint8_t>(keep.back().data(), keep.back().size());
    }
    return fx;
  }();
  return f;
}

void BM_LoadGame(benchmark::State& state) {
  const Fixture& fx = GetFixture();
  for (auto _ : state) {
    zr::GameData g;
    zr::LoadHooks h;
    h.write_files = false;
    h.search_start = 0;
    std::vector<uint8_t> copy = fx.file;  // stands for reading the file
    if (zr::ReadGameData(std::move(copy), g, h) != zr::LoadStatus::Ok) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(g.resources[zr::kSprites].size());
  }
  state.counters["file_MB"] = double(fx.file.size()) / (1 << 20);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fx.file.size()));
}

void BM_ZlibInflateOnly(benchmark::State& state) {
  const Fixture& fx = GetFixture();
  std::vector<uint8_t> out(fx.largest_inflated + 1024);
  for (auto _ : state) {
    for (const auto& b : fx.blocks) {
      uLongf len = uLongf(out.size());
      if (uncompress(out.data(), &len, b.data(), uLong(b.size())) != Z_OK) state.SkipWithError("inflate failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fx.file.size()));
}

BENCHMARK(BM_ZlibInflateOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int PeakMode(const char* path) {
  const Fixture& fx = GetFixture();
  FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(fx.file.data(), 1, fx.file.size(), f) != fx.file.size()) return 1;
  std::fclose(f);
  const size_t file_size = fx.file.size(), largest = fx.largest_inflated;
  pid_t pid = fork();
  if (pid == 0) {
    // A fresh process image, so the fixture's memory does not count.
    execl("/proc/self/exe", "bench_load", "--load-only", path, (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double peak = 0;
  if (FILE* r = std::fopen((std::string(path) + ".peak").c_str(), "r")) {
    if (std::fscanf(r, "%lf", &peak) != 1) peak = 0;
    std::fclose(r);
  }
  const double budget = (double(file_size) + double(largest)) * 1.2;
  std::printf("file %.1f MB, largest inflated block %.1f MB, peak %.1f MB, budget %.1f MB: %s\n",
              file_size / 1048576.0, largest / 1048576.0, peak / 1048576.0, budget / 1048576.0,
              peak <= budget ? "within" : "OVER");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int LoadOnly(const char* path) {
  zr::CStream s;
  if (!s.LoadFromFile(path)) return 1;
  zr::GameData g;
  zr::LoadHooks h;
  h.write_files = false;
  h.search_start = 0;
  const bool ok = zr::ReadGameData(std::move(s.Buffer()), g, h) == zr::LoadStatus::Ok;
  // The high-water mark of this process image (ru_maxrss would include the forked parent).
  double hwm_kb = 0;
  if (FILE* st = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, st))
      if (!std::strncmp(line, "VmHWM:", 6)) hwm_kb = std::atof(line + 6);
    std::fclose(st);
  }
  if (FILE* r = std::fopen((std::string(path) + ".peak").c_str(), "w")) {
    std::fprintf(r, "%.0f\n", hwm_kb * 1024.0);
    std::fclose(r);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--peak")) return PeakMode(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "--load-only")) return LoadOnly(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
