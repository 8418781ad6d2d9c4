// A room of 10,000 instances, each with a step event of a few lines of script
// (a counter, bouncing off the room's edges, an alarm that turns it), run
// headless and unthrottled; beside it the same work written directly in C++
// over a plain array, the lower bound. Prints steps per second of both and
// their ratio.
//
//   bench_world [instances] [steps]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "runner/GameSettings.h"
#include "world/Room_Class.h"
#include "runner/Run_Main.h"
#include "world/Action_Class.h"
#include "world/Event_Class.h"
#include "world/Event_Main.h"
#include "world/Action_Run.h"
#include "world/Object_Class.h"
#include "world/Room_Run.h"
#include "world/World_Run.h"

#include "runner/tests/allocation_counter.h"

using namespace zr;


namespace {

uint64_t g_step_allocations = 0;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kRounds = 3;

const char* const kCreate = "speed = 2; direction = (id * 37) mod 360; counter = 0; alarm[0] = 30;";
const char* const kStep =
    "counter += 1;\n"
    "if (x < 0 || x > room_width) hspeed = -hspeed;\n"
    "if (y < 0 || y > room_height) vspeed = -vspeed;\n";
const char* const kAlarm = "alarm[0] = 30; direction += 90;";

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double RunWorld(int count, int steps, double& checksum) {
  auto bind = [](std::string_view name, TRoutine routine) { BindFunction(name, routine); };
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(bind);
  InstallWorldRun();
  CurrentSettings().opt_displayerrors = false;

  const int32_t obj = AddObject("obj_mover", std::make_unique<CObject>());
  for (auto [type, number, code] :
       {std::tuple{kEvCreate, 0, kCreate}, {kEvStep, kStepNormal, kStep}, {kEvAlarm, 0, kAlarm}}) {
    CAction* a = ObjectEventAdd(obj, type, number, code);
    if (!a || !CompileAction(*a)) {
      std::fprintf(stderr, "cannot compile: %s\n%s\n", code, ErrorText().c_str());
      std::exit(1);
    }
  }
  auto room = std::make_unique<CRoom>();
  room->r_width = kWidth;
  room->r_height = kHeight;
  room->r_speed = 30;
  for (int i = 0; i < count; ++i) {
    RRoomInstance s;
    s.object = obj;
    s.x = (i * 13) % kWidth;
    s.y = (i * 7) % kHeight;
    s.id = 100001 + i;
    room->r_startinstance.push_back(s);
  }
  RoomOrder().push_back(AddRoom("rm_bench", std::move(room)));
  LastInstanceId() = 100000 + count;
  RunOptions().unthrottled = true;
  RunOptions().has_seed = true;
  GameStart();

  // The steps run in rounds; the fastest round counts, as other work on the
  // machine can only slow a round down.
  double best = 0;
  DoStep();  // the first step may size reusable buffers
  FreeRetired();
  const uint64_t before = g_allocations;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
      DoStep();
      FreeRetired();
    }
    const auto t1 = std::chrono::steady_clock::now();
    best = std::max(best, steps / Seconds(t0, t1));
  }
  g_step_allocations = g_allocations - before;
  checksum = 0;
  for (CInstance* i : CurrentRoom()->r_instance) checksum += i->i_x + i->i_y;
  GameEnd();
  return best;
}

// The same work over a plain array: counter, edge bounces, the alarm that
// turns the direction, and the motion phase (speed and direction kept in
// step with the components, as instances do).
struct Plain {
  double x, y, hspeed, vspeed, direction, speed;
  double counter;
  int32_t alarm;
};

void SetDirection(Plain& p, double dir) {
  dir = std::fmod(dir, 360.0);
  if (dir < 0) dir += 360;
  p.direction = dir;
  const double r = dir * M_PI / 180;
  p.hspeed = std::cos(r) * p.speed;
  p.vspeed = -std::sin(r) * p.speed;
}

void FromComponents(Plain& p) {
  p.speed = std::hypot(p.hspeed, p.vspeed);
  double d = std::atan2(-p.vspeed, p.hspeed) * 180 / M_PI;
  if (d < 0) d += 360;
  p.direction = d;
}

double RunPlain(int count, int steps, double& checksum) {
  std::vector<Plain> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Plain& p = v[size_t(i)];
    p.x = (i * 13) % kWidth;
    p.y = (i * 7) % kHeight;
    p.speed = 2;
    SetDirection(p, ((100001 + i) * 37) % 360);
    p.counter = 0;
    p.alarm = 30;
  }
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
      for (Plain& p : v) {  // alarms
        if (p.alarm >= 0) --p.alarm;
        if (p.alarm == 0) {
          p.alarm = 30;
          SetDirection(p, p.direction + 90);
        }
      }
      for (Plain& p : v) {  // step event
        p.counter += 1;
        if (p.x < 0 || p.x > kWidth) {
          p.hspeed = -p.hspeed;
          FromComponents(p);
        }
        if (p.y < 0 || p.y > kHeight) {
          p.vspeed = -p.vspeed;
          FromComponents(p);
        }
      }
      for (Plain& p : v) {  // motion
        p.x += p.hspeed;
        p.y += p.vspeed;
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    best = std::max(best, steps / Seconds(t0, t1));
  }
  checksum = 0;
  for (const Plain& p : v) checksum += p.x + p.y;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  g_count_allocations = true;
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 1000;
  double cw = 0, cp = 0;
  const double plain = RunPlain(count, steps, cp);
  const double world = RunWorld(count, steps, cw);
  std::printf("instances %d, steps %d, best of %d rounds each\n", count, steps, kRounds);
  std::printf("world:  %10.1f steps/s  (%.3f us per instance step)\n", world, 1e6 / (world * count));
  std::printf("plain:  %10.1f steps/s  (%.3f us per instance step)\n", plain, 1e6 / (plain * count));
  std::printf("ratio:  %10.2f times the plain C++ time (goal: within 8)\n", plain / world);
  std::printf("allocations after the first step: %llu\n", static_cast<unsigned long long>(g_step_allocations));
  std::printf("checksums: world %.1f, plain %.1f\n", cw, cp);
  return 0;
}
