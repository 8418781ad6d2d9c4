// The collision phase with many moving instances: 4 objects, collision
// events between two pairs of them, precise (disc) masks on half of the
// instances and rectangle masks on the others, run headless. The grid
// search and the plain search over the object lists run the same room side
// by side; a series of room sizes shows how the phase grows with the number
// of instances (the room grows with it, so the density stays the same).
//
//   bench_collision [instances] [steps] [plain-steps] [series 0/1]
//
// Defaults: 10,000 instances, 1,000 steps for both searches, with the series.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Variable_Class.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Collision.h"
#include "runner/GameSettings.h"
#include "world/Room_Class.h"
#include "runner/Run_Main.h"
#include "world/Collision.h"
#include "world/Event_Class.h"
#include "world/Event_Main.h"
#include "world/Action_Run.h"
#include "world/Object_Class.h"
#include "world/Room_Run.h"
#include "world/World_Retire.h"
#include "world/World_Run.h"

using namespace zr;

namespace {

using Clock = std::chrono::steady_clock;

// A 16 x 16 disc with a precise mask, or a 12 x 12 square with a rectangle mask.
int32_t MakeSprite(bool disc) {
  const int32_t index = Sprite_Add_Empty();
  CSprite* s = Sprite_Get(index);
  const int side = disc ? 16 : 12;
  TBitmap32 bm(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = x - 7.5, dy = y - 7.5;
      if (!disc || dx * dx + dy * dy < 64) bm.s_data[size_t(y * side + x)] = 0xFF000000u;
    }
  s->i_bitmap.push_back(std::move(bm));
  s->i_numb = 1;
  s->i_xorig = s->i_yorig = side / 2;
  s->i_tex.assign(1, -1);
  s->ComputeMask(false, 0, TRect{}, disc ? 0 : 1, 0);
  s->ComputeBoundingBox();
  return index;
}

struct Result {
  double steps_per_second = 0;
  double phase_ms = 0;  // collision phase per step
  double meetings = 0;
};

Result Run(int count, int steps, bool brute) {
  if (CurrentRoom()) GameEnd();
  FreeRetiredNow();
  ClearObjects();
  ClearRooms();
  RoomOrder().clear();
  Sprite_FreeAll();
  ResetLoopState();
  SetBruteCollisions(brute);
  SetLibraryCode({"global.meetings = 0;"});

  const int32_t disc = MakeSprite(true), square = MakeSprite(false);
  int32_t obj[4];
  for (int k = 0; k < 4; ++k) {
    auto o = std::make_unique<CObject>();
    o->o_spriteindex = k % 2 == 0 ? disc : square;
    obj[k] = AddObject("obj_" + std::to_string(k), std::move(o));
  }
  const char* code = "global.meetings += 1;";
  for (auto [a, b] : {std::pair{0, 1}, {2, 3}}) {
    CAction* act = ObjectEventAdd(obj[a], kEvCollision, obj[b], code);
    if (!act || !CompileAction(*act)) {
      std::fprintf(stderr, "cannot compile: %s\n", ErrorText().c_str());
      std::exit(1);
    }
  }
  // About 1,600 square pixels per instance, whatever the count.
  const int side = int(std::sqrt(double(count)) * 40);
  auto room = std::make_unique<CRoom>();
  room->r_width = side;
  room->r_height = side;
  uint32_t seed = 12345;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < count; ++i) {
    RRoomInstance s;
    s.object = obj[i % 4];
    s.x = rnd() % uint32_t(side);
    s.y = rnd() % uint32_t(side);
    s.id = 100001 + i;
    s.code = "speed = 2; direction = " + std::to_string(rnd() % 360) + ";";
    room->r_startinstance.push_back(s);
  }
  RoomOrder().push_back(AddRoom("rm_bench", std::move(room)));
  LastInstanceId() = 100000 + count;
  RunOptions().unthrottled = true;
  RunOptions().has_seed = true;
  GameStart();
  PhaseTiming() = {true, 0.0};

  double total = 0;
  for (int s = 0; s < steps; ++s) {
    const auto t0 = Clock::now();
    DoStep();
    FreeRetired();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    // Instances leaving the room come back on the other side (outside the timing).
    for (CInstance* i : CurrentRoom()->r_instance) {
      double x = i->i_x, y = i->i_y;
      if (x < 0) x += side;
      if (x >= side) x -= side;
      if (y < 0) y += side;
      if (y >= side) y -= side;
      i->SetPosition(x, y);
    }
  }
  Result r;
  r.steps_per_second = steps / total;
  r.phase_ms = PhaseTiming().collision_seconds * 1000 / steps;
  RValue v;
  if (GlobalGet(FindVariableIndex("meetings"), 0, v)) r.meetings = RealOf(v);
  PhaseTiming() = {};
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int plain_steps = argc > 3 ? std::atoi(argv[3]) : steps;

  auto bind = [](std::string_view name, TRoutine routine) { BindFunction(name, routine); };
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(bind);
  InstallWorldRun();
  InstallSpriteQueries();
  CurrentSettings().opt_displayerrors = false;

  std::printf("%d instances of 4 objects, 2 colliding pairs, precise masks on half\n\n", count);
  const Result g = Run(count, steps, false);
  const Result b = plain_steps > 0 ? Run(count, plain_steps, true) : Result{};
  std::printf("%-14s %8s %12s %16s %12s\n", "search", "steps", "steps/s", "collisions ms", "meetings");
  std::printf("%-14s %8d %12.1f %16.3f %12.0f\n", "grid", steps, g.steps_per_second, g.phase_ms, g.meetings);
  std::printf("%-14s %8d %12.1f %16.3f %12.0f\n", "plain", plain_steps, b.steps_per_second, b.phase_ms,
              b.meetings);
  if (plain_steps == steps && g.meetings != b.meetings) std::printf("MISMATCH: the searches disagree\n");

  // Growth with the number of instances (200 steps each).
  const bool series = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  if (series) std::printf("\n%-10s %22s %22s\n", "instances", "grid collisions ms", "plain collisions ms");
  for (int n : {2500, 5000, 10000}) {
    if (!series) break;
    const Result gs = Run(n, 200, false);
    const Result bs = Run(n, 200, true);
    std::printf("%-10d %22.3f %22.3f\n", n, gs.phase_ms, bs.phase_ms);
  }
  if (CurrentRoom()) GameEnd();
  FreeRetiredNow();
  return 0;
}
