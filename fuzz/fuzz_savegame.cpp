// libFuzzer target for saved games: each input is loaded as a saved game into
// a small running world (two objects, the second a child of the first; three
// rooms, the second persistent), and a step runs after a load that was
// taken. A damaged or foreign file must be refused and leave the world as it
// was; no input may crash, hang or allocate without bound, in the load or in
// the step after it.
//
// The seeds (corpus_savegame/) are saves of this world, written by the seed
// program itself when ZR_SAVEGAME_SEEDS names a folder:
//
//   ZR_SAVEGAME_SEEDS=fuzz/corpus_savegame build/fuzz/fuzz_savegame_seeds fuzz/corpus_savegame
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "runner/Support_Stream.h"
#include "world/Action_Run.h"
#include "world/Event_Class.h"
#include "world/Event_Main.h"
#include "world/Game_Save.h"
#include "world/Object_Class.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/Variable_BuiltIn.h"
#include "world/World_Retire.h"
#include "world/World_Run.h"

namespace {

using namespace zr;

constexpr int32_t kGameId = 31337;

bool Quiet(std::string_view, bool) { return true; }

void Event(int32_t obj, int32_t type, int32_t number, const char* code) {
  CAction* a = ObjectEventAdd(obj, type, number, code);
  if (!a || !CompileAction(*a)) {
    std::fprintf(stderr, "fuzz_savegame: cannot compile %s\n%s\n", code, ErrorText().c_str());
    std::exit(1);
  }
}

void Run(const char* program) {
  CCode code(program, false);
  RValue result;
  CInstance* self = CurrentRoom()->r_instance.front();
  if (!code.Compile() || !zr::Run(self, self, &code, result)) {
    std::fprintf(stderr, "fuzz_savegame: cannot run %s\n%s\n", program, ErrorText().c_str());
    std::exit(1);
  }
}

void Step() {
  DoStep();
  FreeRetired();
  if (RoomRequest >= 0) ChangeRoom(RoomRequest);
  RoomRequest = kRequestNone;
}

void BuildWorld() {
  auto bind = [](std::string_view name, TRoutine routine) { BindFunction(name, routine); };
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(bind);
  InstallSaveGameFunctions(bind);
  InstallWorldRun();
  ErrorHooks().show_window = &Quiet;
  CurrentSettings().opt_displayerrors = false;
  SetGameId(kGameId);
  const int32_t a = AddObject("obj_a", std::make_unique<CObject>());
  auto child = std::make_unique<CObject>();
  child->o_parent = a;
  const int32_t b = AddObject("obj_b", std::move(child));
  Event(a, kEvCreate, 0, "hp = 0; name = \"a\" + string(id);");
  Event(a, kEvStep, kStepNormal, "x += 1; if (alarm[0] < 0) alarm[0] = 3;");
  Event(a, kEvAlarm, 0, "hp += 1; arr[hp mod 5] = hp; grid[hp mod 3, 2] = name;");
  RebuildEventTables();
  const int32_t ids[][2] = {{a, 100001}, {a, 100002}, {b, 100003}, {b, 100004}};
  for (int r = 0; r < 3; ++r) {
    auto room = std::make_unique<CRoom>();
    room->r_persistent = r == 1;
    room->r_caption = "room " + std::to_string(r);
    for (const auto& [obj, id] : ids) {
      RRoomInstance s;
      s.object = obj, s.id = id + 10 * r, s.x = id % 100 * 16, s.y = 32 * r;
      room->r_startinstance.push_back(s);
    }
    RTile t;
    t.x = 8, t.y = 8, t.w = 16, t.h = 16, t.id = 10000001 + r;
    room->r_tile.push_back(t);
    RoomOrder().push_back(AddRoom("rm_" + std::to_string(r), std::move(room)));
  }
  LastInstanceId() = 100100;
  LastTileId() = 10000100;
  RunOptions().has_seed = true;
  GameStart();
}

bool WriteSeed(const std::string& dir, const char* name) {
  CStream s;
  WriteSavedGame(s);
  return s.SaveToFile(dir + "/" + name);
}

// Saves of the world: just started, and after steps that gave it arrays,
// texts, a declared global, a deactivated and a destroyed instance and a
// persistent room left behind.
void WriteSeeds(const std::string& dir) {
  bool ok = WriteSeed(dir, "started");
  for (int k = 0; k < 8; ++k) Step();
  Run("globalvar g_score; g_score = 12; global.names[3] = \"three\"; instance_deactivate_object(100002);");
  Run("room_goto(rm_1);");
  Step();
  Step();
  Run("room_goto(rm_0);");
  Step();
  Run("with (100003) instance_destroy(); global.table[1, 4] = 2.5;");
  ok = ok && WriteSeed(dir, "played");
  if (!ok) {
    std::fprintf(stderr, "fuzz_savegame: cannot write the seeds to %s\n", dir.c_str());
    std::exit(1);
  }
  std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildWorld();
  if (const char* dir = std::getenv("ZR_SAVEGAME_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (zr::LoadSavedGame(std::span<const uint8_t>(data, size)) != zr::LoadOutcome::Loaded) return 0;
  if (!zr::CurrentRoom()) std::abort();  // a load that was taken always has a room to run
  Step();
  return 0;
}
