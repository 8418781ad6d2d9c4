// Saving and loading a game of one room with 10,000 instances, each with 20
// variables and a one-dimensional array of 10 values, against writing and
// reading the same number of bytes through the stream alone (integers
// written one by one, the file saved and read back whole). Prints the times
// of both sides, their ratios and the size of the file.
//
//   bench_savegame [instances] [rounds]
//
// The files go to the current folder. A save is flushed to the disk before
// it replaces the old file; the stream's side is timed with the same flush
// too (and without it, for comparison), so the ratio measures the work of
// the format rather than the disk's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "runner/Support_Stream.h"
#include "world/Game_Save.h"
#include "world/Object_Class.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"
#include "world/World_Run.h"

using namespace zr;

namespace {

constexpr int kVariables = 20;
constexpr int kArrayLength = 10;
const char* const kFile = "bench_savegame.sav";
const char* const kPlainFile = "bench_savegame.bin";

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void StartWorld(int count) {
  auto bind = [](std::string_view name, TRoutine routine) { BindFunction(name, routine); };
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(bind);
  InstallWorldRun();
  InstallSavedGames();
  CurrentSettings().opt_displayerrors = false;
  SetGameId(777);
  const int32_t obj = AddObject("obj_saved", std::make_unique<CObject>());
  auto room = std::make_unique<CRoom>();
  for (int i = 0; i < count; ++i) {
    RRoomInstance s;
    s.object = obj;
    s.x = (i * 13) % 800;
    s.y = (i * 7) % 600;
    s.id = 100001 + i;
    room->r_startinstance.push_back(s);
  }
  RoomOrder().push_back(AddRoom("rm_bench", std::move(room)));
  LastInstanceId() = 100000 + count;
  RunOptions().has_seed = true;
  GameStart();
  int32_t names[kVariables + 1];
  for (int v = 0; v < kVariables; ++v) names[v] = FindVariableIndex("var" + std::to_string(v));
  names[kVariables] = FindVariableIndex("list");
  RValue value;
  for (CInstance* inst : CurrentRoom()->r_instance) {
    for (int v = 0; v < kVariables; ++v) {
      SetReal(value, inst->i_id * 0.5 + v);
      inst->i_vars.SetVar(names[v], 0, value);
    }
    for (int e = 0; e < kArrayLength; ++e) {
      SetReal(value, e * 1.25);
      inst->i_vars.SetVar(names[kVariables], e, value);
    }
  }
}

bool Flush(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The stream's side: the same number of bytes as integers, saved (and
// flushed when asked) and read back.
double PlainWrite(size_t bytes, bool flush) {
  const auto t0 = Clock::now();
  CStream s;
  for (size_t n = 0; n < bytes / 4; ++n) s.WriteInteger(int32_t(n));
  if (!s.SaveToFile(kPlainFile) || (flush && !Flush(kPlainFile))) {
    std::fprintf(stderr, "cannot write %s\n", kPlainFile);
    std::exit(1);
  }
  return Seconds(t0, Clock::now());
}

double PlainRead(size_t bytes, int64_t& sum) {
  const auto t0 = Clock::now();
  CStream s;
  if (!s.LoadFromFile(kPlainFile)) {
    std::fprintf(stderr, "cannot read %s\n", kPlainFile);
    std::exit(1);
  }
  sum = 0;
  for (size_t n = 0; n < bytes / 4; ++n) sum += s.ReadInteger();
  return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  StartWorld(count);

  // Each side's best round counts: other work on the machine only slows a
  // round down.
  double save = 1e9, load = 1e9, write = 1e9, write_unflushed = 1e9, read = 1e9;
  size_t bytes = 0;
  int64_t sum = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    if (!SaveGame(kFile)) return 1;
    save = std::min(save, Seconds(t0, Clock::now()));
    bytes = size_t(std::filesystem::file_size(kFile));

    t0 = Clock::now();
    if (!LoadGame(kFile)) return 1;
    load = std::min(load, Seconds(t0, Clock::now()));
    if (CurrentRoom()->r_instance.size() != size_t(count)) {
      std::fprintf(stderr, "the load lost instances\n");
      return 1;
    }
    write = std::min(write, PlainWrite(bytes, true));
    write_unflushed = std::min(write_unflushed, PlainWrite(bytes, false));
    read = std::min(read, PlainRead(bytes, sum));
  }
  std::remove(kFile);
  std::remove(kPlainFile);

  std::printf("%d instances, %d variables and an array of %d each; file %zu bytes (%.1f MB); best of %d rounds\n",
              count, kVariables, kArrayLength, bytes, bytes / 1e6, rounds);
  std::printf("game_save:     %8.2f ms   stream write + flush: %8.2f ms   ratio %5.2f (goal: at most 3)\n", save * 1e3,
              write * 1e3, save / write);
  std::printf("game_load:     %8.2f ms   stream read:          %8.2f ms   ratio %5.2f (goal: at most 3)\n", load * 1e3,
              read * 1e3, load / read);
  std::printf("(stream write without the flush: %.2f ms; checksum %lld)\n", write_unflushed * 1e3,
              static_cast<long long>(sum));
  GameEnd();
  return 0;
}
