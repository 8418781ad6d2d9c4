// Frame pacing: a tiny game (one room, a few instances with a step event)
// run headless through the main loop, throttled at room speeds 30 and 60 for
// a minute each. Beside it the pacing the runner used before, whole
// microsecond slots measured from the end of each wait, timed on the same
// machine in the same run. Prints steps per second and the drift of both:
// how much later (or earlier) than the room speed puts them the steps of the
// last second started, against those of the first second (the median of
// each second, so that a step the machine held up does not count as drift).
//
//   bench_pacing [seconds]     (60 by default; shorter while developing)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "world/Action_Run.h"
#include "world/Event_Class.h"
#include "world/Event_Main.h"
#include "world/Object_Class.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/World_Run.h"

using namespace zr;

namespace {

struct Figures {
  double steps_per_second = 0;
  double drift_ms = 0;  // + late, - early
};

// When each step started (microseconds of the step clock).
std::vector<int64_t> g_starts;

Figures Measure(const std::vector<int64_t>& starts, int32_t speed) {
  Figures f;
  const size_t n = starts.size();
  if (n < size_t(2 * speed)) return f;
  const double span = double(starts.back() - starts.front()) / 1e6;
  f.steps_per_second = double(n - 1) / span;
  auto late = [&](size_t k) { return double(starts[k] - starts.front()) - double(k) * 1e6 / speed; };
  std::vector<double> first, last;
  for (size_t k = 0; k < size_t(speed); ++k) {
    first.push_back(late(k));
    last.push_back(late(n - 1 - k));
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  f.drift_ms = (median(last) - median(first)) / 1000;
  return f;
}

void MakeGame(int32_t speed) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    InstallWorldVariables();
    RegisterBuiltinFunctions();
    InstallWorldFunctions([](std::string_view name, TRoutine routine) { BindFunction(name, routine); });
    InstallWorldRun();
    CurrentSettings().opt_displayerrors = false;
    LoopHooks().end_frame = [] {};
    LoopHooks().pump_messages = [] {};
    const auto step = LoopHooks().do_step;
    LoopHooks().do_step = [step] {
      g_starts.push_back(StepClock());
      step();
    };
    const int32_t obj = AddObject("obj_bench", std::make_unique<CObject>());
    for (auto [type, number, code] : {std::tuple{kEvCreate, 0, "hspeed = 1 + id mod 3; n = 0;"},
                                      {kEvStep, kStepNormal, "n += 1; if (x > room_width) x = 0;"}}) {
      CAction* a = ObjectEventAdd(obj, type, number, code);
      if (!a || !CompileAction(*a)) {
        std::fprintf(stderr, "cannot compile: %s\n%s\n", code, ErrorText().c_str());
        std::exit(1);
      }
    }
    auto room = std::make_unique<CRoom>();
    room->r_width = 320;
    room->r_height = 240;
    for (int i = 0; i < 20; ++i) {
      RRoomInstance s;
      s.object = obj;
      s.x = i * 15;
      s.y = i * 10;
      s.id = 100001 + i;
      room->r_startinstance.push_back(s);
    }
    RoomOrder().push_back(AddRoom("rm_bench", std::move(room)));
    LastInstanceId() = 100100;
  }
  GetRoom(RoomOrder()[0])->r_speed = speed;
}

Figures RunRunner(int32_t speed, int seconds) {
  MakeGame(speed);
  ResetLoopState();
  const int64_t steps = int64_t(speed) * seconds + 1;
  g_starts.clear();
  g_starts.reserve(size_t(steps));
  RunOptions().steps = steps;
  RunGame();
  return Measure(g_starts, speed);
}

// The earlier pacing: each step waits 1,000,000 / speed microseconds (whole
// microseconds) minus the time since the previous slot ended, and a late
// step starts the count again from where it ended.
Figures RunEarlier(int32_t speed, int seconds) {
  const int64_t steps = int64_t(speed) * seconds + 1;
  std::vector<int64_t> starts;
  starts.reserve(size_t(steps));
  int64_t t = StepClock();
  volatile double work = 0;
  for (int64_t k = 0; k < steps; ++k) {
    starts.push_back(StepClock());
    for (int i = 0; i < 2000; ++i) work = work + i * 0.5;
    const int64_t n = StepClock();
    int64_t d = 1000000 / speed - (n - t);
    if (d < 0) d = 0;
    // The runner's wait: sleep to the last millisecond, then poll.
    const int64_t end = n + d;
    if (d >= 2000) std::this_thread::sleep_for(std::chrono::milliseconds((d - 1000) / 1000));
    while (StepClock() < end) std::this_thread::yield();
    t = n + d;
  }
  return Measure(starts, speed);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds < 1) {
    std::fprintf(stderr, "usage: bench_pacing [seconds]\n");
    return 2;
  }
  std::printf("Pacing over %d s per room speed, headless (%s)\n", seconds, "a room of 20 instances");
  std::printf("%-6s %-28s %14s %12s\n", "speed", "pacing", "steps/s", "drift ms");
  for (const int32_t speed : {30, 60}) {
    const Figures r = RunRunner(speed, seconds);
    const Figures e = RunEarlier(speed, seconds);
    std::printf("%-6d %-28s %14.4f %12.3f\n", speed, "runner (absolute timeline)", r.steps_per_second, r.drift_ms);
    std::printf("%-6d %-28s %14.4f %12.3f\n", speed, "earlier (relative slots)", e.steps_per_second, e.drift_ms);
    std::fflush(stdout);
  }
  return 0;
}
