/*
 * Connects the world's objects, time lines, rooms and triggers to the script runtime and the main
 * loop. InstallWorldRun registers a name lookup for each resource kind and fills the error hooks
 * with names for events, objects and time lines, plus a way to end the game after an error. It
 * then fills the loop hooks that start and end the game, change rooms, run a step between the
 * input calls, expose the room speed and free retired things between steps. Last, it hands
 * SetRunGame the routine that prepares a loaded game and runs it.
 */
#include "World_Run.h"

#include "Event_Main.h"
#include "Action_Run.h"
#include "Function_Action.h"
#include "Function_Collision.h"
#include "Function_Input.h"
#include "Function_Instance.h"
#include "Input_Events.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "Variable_BuiltIn.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "runner/GameFile.h"
#include "runner/Run_Main.h"
#include "runner/Runner_Load.h"

namespace zr {

void InstallWorldVariables() { RegisterWorldVariables(); }

void InstallWorldFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  InstallInstanceFunctions(install);
  InstallObjectFunctions(install);
  InstallActionFunctions(install);
  InstallInputFunctions(install);
  InstallCollisionFunctions(install);
}

namespace {

// Tries trigger indices in order and returns the first whose constant name matches, so a
// duplicated name resolves to the lower index. Empty trigger slots are skipped, and -1 means no
// trigger has the name.
int32_t FindTriggerConstant(std::string_view name) {
  for (int32_t t = 0; t < TriggerCount(); ++t)
    if (const CTrigger* trig = GetTrigger(t); trig && trig->i_constname == name) return t;
  return -1;
}

// Gives the room speed hook somewhere to read and write while no room is current, starting at 30.
int32_t g_speed_fallback = 30;

}  // namespace

void InstallWorldRun() {
  InstallInstanceWorld();
  SetResourceLookup(ResourceKind::Object, [](std::string_view n) { return FindObject(n); });
  SetResourceLookup(ResourceKind::TimeLine, [](std::string_view n) { return FindTimeLine(n); });
  SetResourceLookup(ResourceKind::Room, [](std::string_view n) { return FindRoom(n); });
  SetResourceLookup(ResourceKind::TriggerConstant, &FindTriggerConstant);

  RErrorHooks& e = ErrorHooks();
  e.event_name = [](int32_t type, int32_t number) { return EventName(type, number); };
  e.object_name = [](int32_t index) { return ObjectName(index); };
  e.timeline_name = [](int32_t index) { return TimeLineName(index); };
  // Only stores a room request, so the game ends when the loop acts on that request rather than
  // inside the failing code.
  e.end_game = [] { RoomRequest = kRequestEndError; };

  RLoopHooks& h = LoopHooks();
  h.game_start = [] { GameStart(); };
  h.game_end = [] { GameEnd(); };
  h.change_room = [](int32_t index) { ChangeRoom(index); };
  // InputStepBegin runs before DoStep and InputStepEnd after it, so the whole step is bracketed by
  // the input calls.
  h.do_step = [] {
    InputStepBegin();
    DoStep();
    InputStepEnd();
  };
  // Returns a reference so the loop can both read and change the speed. With no current room,
  // writes go to g_speed_fallback.
  h.room_speed = []() -> int32_t& {
    CLiveRoom* r = CurrentRoom();
    return r ? r->r.r_speed : g_speed_fallback;
  };
  h.between_steps = [] { FreeRetired(); };
  h.clear_input = [] { Input_Clear(); };
  InstallInputRun();

  // The library code and game id are set and the loop state is reset before RunGame, whose result
  // is returned unchanged.
  SetRunGame([](GameData& game) {
    SetLibraryCode(game.library_code);
    SetGameId(game.game_id);
    ResetLoopState();
    return RunGame();
  });
}

}  // namespace zr
