// Saving and loading a game of one room with 10,000 instances, each with 20
// variables and a one-dimensional array of 10 values, against writing and
// reading the same number of bytes through the stream alone (integers
// written one by one, the file saved and read back whole). Prints the times
// of both sides, their ratios and the size of the file.
//
//   bench_savegame [instances] [rounds] [--first-only]
//
// The files go to the current folder. A save is flushed to the disk before
// it replaces the old file; the stream's side is timed with the same flush
// too (and without it, for comparison), so the ratio measures the work of
// the format rather than the disk's. The first load of a run is shown
// apart: it builds its instances and their variable stores from new memory,
// while later loads fill the stores the previous load replaced. It is timed
// in fresh processes, one per round, each of which builds the game, saves it
// and loads it once. --first-only runs just those (for a profiler).
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <cstring>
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
const char* const kFirstFile = "bench_savegame_first.sav";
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

// The best wall-clock and processor time seen for one operation. On a
// machine busy with other work the processor time is the steadier figure.
struct Best {
  double wall = 1e9, cpu = 1e9;
  template <class Fn>
  void Time(Fn&& fn) {
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    const auto t0 = Clock::now();
    fn();
    const auto t1 = Clock::now();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    wall = std::min(wall, Seconds(t0, t1));
    cpu = std::min(cpu, double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) * 1e-9);
  }
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_savegame: %s\n", what);
  std::exit(1);
}

// The stream's side: the same number of bytes as integers, saved (and
// flushed when asked) and read back.
void PlainWrite(size_t bytes, bool flush) {
  CStream s;
  for (size_t n = 0; n < bytes / 4; ++n) s.WriteInteger(int32_t(n));
  if (!s.SaveToFile(kPlainFile) || (flush && !Flush(kPlainFile))) Fail("cannot write the stream's file");
}

int64_t PlainRead(size_t bytes) {
  CStream s;
  if (!s.LoadFromFile(kPlainFile)) Fail("cannot read the stream's file");
  int64_t sum = 0;
  for (size_t n = 0; n < bytes / 4; ++n) sum += s.ReadInteger();
  return sum;
}

// The first load of a run, `rounds` times, each in a process forked before
// anything is built: each builds the game, saves it and loads it once.
Best FirstLoads(int count, int rounds) {
  Best best;
  for (int r = 0; r < rounds; ++r) {
    int fds[2];
    if (::pipe(fds) != 0) Fail("cannot make a pipe");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) Fail("cannot fork");
    if (pid == 0) {
      ::close(fds[0]);
      StartWorld(count);
      if (!SaveGame(kFirstFile)) Fail("game_save failed");
      Best b;
      b.Time([] {
        if (!LoadGame(kFirstFile)) Fail("game_load failed");
      });
      if (CurrentRoom()->r_instance.size() != size_t(count)) Fail("the load lost instances");
      const double times[2] = {b.wall, b.cpu};
      const bool ok = ::write(fds[1], times, sizeof times) == ssize_t(sizeof times);
      std::_Exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    double times[2];
    const bool got = ::read(fds[0], times, sizeof times) == ssize_t(sizeof times);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the first load's process failed");
    best.wall = std::min(best.wall, times[0]);
    best.cpu = std::min(best.cpu, times[1]);
  }
  std::remove(kFirstFile);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool first_only = false;
  int numbers[2] = {10000, 10};
  int given = 0;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--first-only") == 0) first_only = true;
    else if (given < 2) numbers[given++] = std::atoi(argv[a]);
    else Fail("usage: bench_savegame [instances] [rounds] [--first-only]");
  }
  const int count = numbers[0];
  const int rounds = std::max(2, numbers[1]);

  // Each side's best round counts: other work on the machine only slows a
  // round down.
  // The first load of a run finds no variable stores of an earlier load to
  // fill: it is timed apart from the later ones, before this process builds
  // its own game.
  const Best first_load = FirstLoads(count, rounds);
  if (first_only) {
    std::printf("%d instances; first load of a run, best of %d processes: %.2f ms wall, %.2f ms cpu\n", count,
                rounds, first_load.wall * 1e3, first_load.cpu * 1e3);
    return 0;
  }
  StartWorld(count);
  Best save, load, write, write_unflushed, read;
  size_t bytes = 0;
  int64_t sum = 0;
  for (int r = 0; r < rounds; ++r) {
    save.Time([] {
      if (!SaveGame(kFile)) Fail("game_save failed");
    });
    bytes = size_t(std::filesystem::file_size(kFile));
    load.Time([] {
      if (!LoadGame(kFile)) Fail("game_load failed");
    });
    if (CurrentRoom()->r_instance.size() != size_t(count)) Fail("the load lost instances");
    write.Time([&] { PlainWrite(bytes, true); });
    write_unflushed.Time([&] { PlainWrite(bytes, false); });
    read.Time([&] { sum = PlainRead(bytes); });
  }
  std::remove(kFile);
  std::remove(kPlainFile);

  std::printf("%d instances, %d variables and an array of %d each; file %zu bytes (%.1f MB); best of %d rounds\n",
              count, kVariables, kArrayLength, bytes, bytes / 1e6, rounds);
  std::printf("                 wall ms    cpu ms\n");
  auto row = [](const char* name, const Best& b) {
    std::printf("%-15s %8.2f  %8.2f\n", name, b.wall * 1e3, b.cpu * 1e3);
  };
  row("game_save", save);
  row("stream write", write);
  row("game_load", load);
  row("(first load)", first_load);
  row("stream read", read);
  row("(write, no flush)", write_unflushed);
  std::printf("save / write: %.2f wall, %.2f cpu (goal: at most 3)\n", save.wall / write.wall, save.cpu / write.cpu);
  std::printf("load / read:  %.2f wall, %.2f cpu (goal: at most 3); the first load %.2f wall, %.2f cpu\n",
              load.wall / read.wall, load.cpu / read.cpu, first_load.wall / read.wall, first_load.cpu / read.cpu);
  std::printf("(checksum %lld)\n", static_cast<long long>(sum));
  GameEnd();
  return 0;
}
