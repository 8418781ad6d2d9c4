/*
 * Keeps at most one live copy per room index in g_live, with g_current_room naming the one being
 * played, and drives the game and room lifecycle around them. GameStart runs the library code,
 * sets up extension packages and enters the first room. ChangeRoom is RoomEnd then RoomStart, and
 * both save and restore RoomRequest around broadcast events so that only kRequestEndError outlasts
 * them. Persistent instances travel through g_carried: RoomEnd copies and marks them, and
 * RoomStart adds them to the new room. CLiveRoom owns its instances and keeps exact and
 * parent-chain indexes that are rebuilt whenever the list changes other than by appending.
 */
#include "Room_Run.h"

#include <algorithm>

#include "Event_Main.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Variable_BuiltIn.h"
#include "World_Retire.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Extension_Package.h"
#include "code/Function_Math.h"
#include "code/Variable_Class.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "runner/Trace.h"

namespace zr {

namespace {
// Slot i is room i's live copy; a null slot means none, and RoomEnd resets the slot of a room that
// is not persistent.
std::vector<std::unique_ptr<CLiveRoom>> g_live;
int32_t g_current_index = -1;
int32_t g_transition_kind = 0;
int32_t g_transition_steps = 80;
// Copies of persistent instances, owned here between RoomEnd and the next RoomStart; GameStart and
// RoomEnd free any left over.
std::vector<CInstance*> g_carried;
std::vector<std::string> g_library_code;
void (*g_draw_room)() = nullptr;
RTransitionHooks g_transition;

void DropTransition() {
  if (g_transition.drop) g_transition.drop();
}
}  // namespace

// ---- CLiveRoom ------------------------------------------------------------------------

CLiveRoom::~CLiveRoom() {
  // Both lists are owned, so deactivated instances are freed too.
  for (CInstance* i : r_instance) delete i;
  for (CInstance* i : r_instance_deact) delete i;
}

void CLiveRoom::Assign(const CRoom* resource) {
  r.Assign(resource);
  // Old instances are freed before the start instances replace them, and the indexes are rebuilt
  // at the end so ObjectList sees the new ones.
  for (CInstance* i : r_instance) delete i;
  for (CInstance* i : r_instance_deact) delete i;
  r_instance.clear();
  r_instance_deact.clear();
  if (resource) {
    r_instance.reserve(resource->r_startinstance.size());
    for (const RRoomInstance& s : resource->r_startinstance) {
      auto* inst = new CInstance(s.id, s.object, s.x, s.y);
      inst->i_initcode = s.code;
      inst->SetImageXScale(s.xscale);
      inst->SetImageYScale(s.yscale);
      inst->SetImageAngle(s.angle);
      inst->i_imageblend = uint32_t(s.blend);
      inst->i_imagealpha = s.alpha;
      r_instance.push_back(inst);
    }
  }
  RebuildIndexes();
}

CInstance* CLiveRoom::AddMade(CInstance* inst) {
  r_instance.push_back(inst);
  // Appending keeps the indexes in list order without a rebuild.
  const int32_t obj = inst->i_objectindex;
  // The indexes already cover obj, so the instance goes into its exact list and into the recursive
  // list of obj and each ancestor. For example, obj 5 with parent 2 whose parent is -1 goes into
  // rec[5] and rec[2], then stops. The guard caps the walk at ObjectCount()+1 steps, so a parent
  // cycle cannot loop forever.
  if (obj >= 0 && size_t(obj) < r_byobject.size()) {
    r_byobject[size_t(obj)].push_back(inst);
    int32_t o = obj;
    for (int guard = 0; guard <= ObjectCount() && o >= 0 && size_t(o) < r_byobjectrec.size(); ++guard) {
      const CObject* ob = GetObject(o);
      if (!ob) break;
      r_byobjectrec[size_t(o)].push_back(inst);
      o = ob->o_parent;
    }
  } else if (obj >= 0 && obj < ObjectCount()) {
    RebuildIndexes();
  }
  return inst;
}

CInstance* CLiveRoom::AddInstance(double x, double y, int32_t object) {
  return AddMade(new CInstance(NextInstanceId(), object, x, y));
}

void CLiveRoom::RemoveMarked() {
  // Unmarked instances stay in front in their old order; the marked ones move to the tail, which
  // is freed.
  auto keep = std::stable_partition(r_instance.begin(), r_instance.end(), [](CInstance* i) { return !i->i_marked; });
  // Nothing is marked, so the rebuild is skipped.
  if (keep == r_instance.end()) return;
  for (auto it = keep; it != r_instance.end(); ++it) delete *it;
  r_instance.erase(keep, r_instance.end());
  RebuildIndexes();
}

void CLiveRoom::RebuildIndexes() {
  const size_t n = size_t(std::max(0, ObjectCount()));
  r_byobject.resize(n);
  r_byobjectrec.resize(n);
  for (auto& l : r_byobject) l.clear();
  for (auto& l : r_byobjectrec) l.clear();
  for (CInstance* inst : r_instance) {
    const int32_t obj = inst->i_objectindex;
    if (obj < 0 || size_t(obj) >= n) continue;
    r_byobject[size_t(obj)].push_back(inst);
    int32_t o = obj;
    // The same guard as in AddMade stops a cyclic parent chain.
    for (size_t guard = 0; guard <= n && o >= 0 && size_t(o) < n; ++guard) {
      const CObject* ob = GetObject(o);
      if (!ob) break;
      r_byobjectrec[size_t(o)].push_back(inst);
      o = ob->o_parent;
    }
  }
}

void CLiveRoom::UpdateActive() {
  size_t to_deact = 0, to_act = 0;
  // Moves are counted first, so a frame without changes leaves the lists and indexes untouched.
  for (CInstance* i : r_instance) to_deact += i->i_deactivated;
  for (CInstance* i : r_instance_deact) to_act += !i->i_deactivated;
  if (to_deact == 0 && to_act == 0) return;
  std::vector<CInstance*> stay_deact;
  // Reactivated instances are appended to r_instance before it is filtered; their flag is clear,
  // so the second pass keeps them active.
  for (CInstance* i : r_instance_deact) (i->i_deactivated ? stay_deact : r_instance).push_back(i);
  r_instance_deact = std::move(stay_deact);
  std::vector<CInstance*> stay;
  stay.reserve(r_instance.size());
  for (CInstance* i : r_instance) (i->i_deactivated ? r_instance_deact : stay).push_back(i);
  r_instance = std::move(stay);
  RebuildIndexes();
}

void CLiveRoom::SortInstances() {
  // The sort is skipped when the list is already in order. Higher depth comes first, and equal
  // depths keep their list order. The per-object indexes are not rebuilt, so they keep their own
  // order.
  if (std::is_sorted(r_instance.begin(), r_instance.end(),
                     [](const CInstance* a, const CInstance* b) { return a->i_depth > b->i_depth; }))
    return;
  std::stable_sort(r_instance.begin(), r_instance.end(),
                   [](const CInstance* a, const CInstance* b) { return a->i_depth > b->i_depth; });
}

// ---- The game's rooms ---------------------------------------------------------------------

CLiveRoom* g_current_room = nullptr;
int32_t CurrentRoomIndex() { return g_current_index; }
int32_t& TransitionKind() { return g_transition_kind; }
int32_t& TransitionSteps() { return g_transition_steps; }
const std::vector<std::unique_ptr<CLiveRoom>>& LiveRooms() { return g_live; }
std::vector<std::unique_ptr<CLiveRoom>> ReplaceLiveRooms(std::vector<std::unique_ptr<CLiveRoom>> rooms,
                                                         int32_t current) {
  // The swap leaves the old rooms in `rooms` for the caller. A `current` outside the new list
  // leaves no room being played.
  std::swap(g_live, rooms);
  g_current_index = current;
  g_current_room = current >= 0 && size_t(current) < g_live.size() ? g_live[size_t(current)].get() : nullptr;
  return rooms;
}
void SetLibraryCode(std::vector<std::string> code) { g_library_code = std::move(code); }
void SetRoomDrawHook(void (*draw)()) { g_draw_room = draw; }
namespace {
void (*g_room_start_hook)() = nullptr;
}  // namespace
void SetRoomStartHook(void (*hook)()) { g_room_start_hook = hook; }
void SetTransitionHooks(const RTransitionHooks& hooks) { g_transition = hooks; }
void DrawRoom() {
  if (g_draw_room) g_draw_room();
}

CInstance* MakeTemporaryInstance() { return new CInstance(0, 0, 0, 0); }
void FreeTemporaryInstance(CInstance* inst) { delete inst; }

namespace {

// Compiles `text` as a program and runs it with self = other = inst;
// failures are reported with `what` in front of the message.
void RunCreationCode(const std::string& text, CInstance* inst, const std::string& compile_prefix,
                     const std::string& run_prefix, bool fatal_compile = false) {
  // The error state is cleared before compiling so an older error does not reach the report. Only
  // a compile failure can be fatal; a run failure is always reported as non-fatal.
  CCode code(text, false);
  ClearError();
  if (!code.Compile()) {
    Report(compile_prefix + "\r" + ErrorText(), fatal_compile);
    ClearError();
    return;
  }
  RValue result;
  if (!Run(inst, inst, &code, result)) {
    Report(run_prefix + "\r" + ErrorText(), false);
    ClearError();
  }
}

}  // namespace

void GameStart() {
  BuildEventLists();
  ResetGlobals();
  ResetGameValues();
  CursorFrame = 0;
  g_transition_kind = 0;
  // A seed in the run options makes the random sequence repeatable; otherwise it is randomized.
  if (RunOptions().has_seed) SetRandomSeed(RunOptions().seed);
  else Randomize();
  // Each non-empty library text runs on its own temporary instance, and its compile errors are
  // fatal.
  for (const std::string& text : g_library_code) {
    if (text.empty()) continue;
    CInstance* temp = MakeTemporaryInstance();
    RunCreationCode(text, temp, "COMPILATION ERROR in library initialization code",
                    "EXECUTION ERROR in library initialization code", true);
    FreeTemporaryInstance(temp);
  }
  if (RoomRequest != kRequestEndError) InitializeExtensionPackages();
  if (RoomRequest == kRequestEndError) {
    // The start-up code failed fatally: the game ends before its first room
    // (entering it would forget the request).
    WriteTrace("The library start-up code failed; the game ends.");
    return;
  }
  // A restart begins with no live rooms and no carried instances from the previous game.
  g_live.clear();
  g_live.resize(size_t(std::max(0, RoomCount())));
  for (CInstance* i : g_carried) delete i;
  g_carried.clear();
  const int32_t first = RoomOrder().empty() ? -1 : RoomOrder()[0];
  // An empty room order gives -1, and this check decides whether the game can run at all.
  if (!RoomExists(first)) {
    // A game without rooms has nothing to run.
    WriteTrace("The game has no first room; it ends.");
    RoomRequest = kRequestEnd;
    return;
  }
  RoomStart(first, true);
}

void GameEnd() {
  // With game_end set, RoomEnd also broadcasts the game-end event and carries no persistent
  // instances.
  RoomEnd(true);
  DropTransition();
  g_current_room = nullptr;
  g_current_index = -1;
  g_live.clear();
  // Retired resources are freed once no event can still reach them.
  FreeRetiredNow();
  FinalizeExtensionPackages();
}

void ChangeRoom(int32_t index) {
  RoomEnd(false);
  // A fatal error in the room-end events ends the game: the next room is
  // not entered.
  if (RoomRequest == kRequestEndError) return;
  RoomStart(index, false);
}

void RoomEnd(bool game_end) {
  CLiveRoom* room = g_current_room;
  if (!room) return;
  // The pending request is hidden during the capture and restored afterwards, unless the capture
  // raised a fatal error.
  if (g_transition.capture) {
    // The room is drawn as if no change were pending; only an error raised
    // while it is drawn outlasts the capture.
    const int32_t pending = RoomRequest;
    RoomRequest = kRequestNone;
    g_transition.capture(g_transition_kind);
    if (RoomRequest != kRequestEndError) RoomRequest = pending;
  }
  // Instances marked earlier are freed before the room-end events run.
  room->RemoveMarked();
  // A room change asked for in room-end events is dropped; only kRequestEndError survives the
  // restore.
  const int32_t saved = RoomRequest;
  RoomRequest = kRequestNone;
  Broadcast(kEvOther, kOtherRoomEnd);
  if (game_end) Broadcast(kEvOther, kOtherGameEnd);
  if (RoomRequest != kRequestEndError) RoomRequest = saved;
  for (CInstance* i : g_carried) delete i;
  g_carried.clear();
  // At the game's end there is no next room to carry persistent instances to
  // (a restart starts without them).
  for (CInstance* inst : room->r_instance) {
    if (game_end) break;
    if (inst->i_marked || !inst->i_persistent) continue;
    // The copy keeps the original's id. The original is marked, so passes that skip marked
    // instances no longer see it here.
    auto* copy = new CInstance(inst->i_id, inst->i_objectindex, inst->i_x, inst->i_y);
    copy->Assign(*inst);
    g_carried.push_back(copy);
    inst->Mark();
  }
  if (!room->r.r_persistent) {
    // This deletes the live room and every instance it owns; a persistent room keeps its slot and
    // its state.
    for (auto& slot : g_live)
      if (slot.get() == room) slot.reset();
  }
  g_current_room = nullptr;
}

void RoomStart(int32_t index, bool game_start) {
  RoomRequest = kRequestNone;
  Input_Clear();
  if (g_room_start_hook) g_room_start_hook();
  // A negative index enters no room: the capture is dropped and g_current_room stays null.
  if (index < 0) {
    DropTransition();
    return;
  }
  // The list grows when the index lies past it, for example for rooms added after GameStart.
  if (g_live.size() < size_t(index) + 1) g_live.resize(size_t(index) + 1);
  g_current_index = index;
  bool fresh = false;
  // Only a room without a live copy is fresh. A persistent room that is entered again does not
  // rerun its create events or creation code.
  if (!g_live[size_t(index)]) {
    auto room = std::make_unique<CLiveRoom>();
    room->Assign(GetRoom(index));
    g_live[size_t(index)] = std::move(room);
    fresh = true;
  }
  CLiveRoom* room = g_live[size_t(index)].get();
  room->RebuildIndexes();  // objects may have been added since it was left
  g_current_room = room;
  // `own` counts the room's instances before the carried ones are appended, so the creation loop
  // below skips the carried ones.
  const size_t own = room->r_instance.size();
  for (CInstance* carried : g_carried) {
    for (CInstance* i : room->r_instance)
      if (i->i_id == carried->i_id) i->Mark();
    CInstance* added = room->AddInstance(carried->i_x, carried->i_y, carried->i_objectindex);
    added->Assign(*carried);
    delete carried;
  }
  g_carried.clear();
  if (fresh) {
    // The option sets whether the create event runs before or after the instance's creation code.
    const bool createfirst = CurrentSettings().opt_createfirst;
    for (size_t k = 0; k < own && k < room->r_instance.size(); ++k) {
      CInstance* inst = room->r_instance[k];
      // Skips instances replaced by carried ones and any instance marked by an earlier create
      // event.
      if (inst->i_marked) continue;
      if (createfirst) Perform(inst, inst, kEvCreate, 0);
      if (!inst->i_initcode.empty()) {
        const std::string where = std::to_string(inst->i_id) + " in room " + RoomName(index);
        RunCreationCode(inst->i_initcode, inst, "COMPILATION ERROR in creation code for instance " + where,
                        "EXECUTION ERROR in creation code for instance " + where);
      }
      if (!createfirst) Perform(inst, inst, kEvCreate, 0);
    }
  }
  // Game start comes after the instances' creation and before the room's creation code.
  if (game_start) Broadcast(kEvOther, kOtherGameStart);
  if (fresh && !room->r.r_code.empty()) {
    CInstance* temp = MakeTemporaryInstance();
    RunCreationCode(room->r.r_code, temp, "COMPILATION ERROR in creation code of room " + RoomName(index),
                    "EXECUTION ERROR in creation code of room " + RoomName(index));
    FreeTemporaryInstance(temp);
  }
  Broadcast(kEvOther, kOtherRoomStart);
  // The first frame is drawn and the transition played only when no further room change is pending
  // and automatic drawing is on; otherwise the capture is dropped.
  if (RoomRequest == kRequestNone && AutoDraw) {
    DrawRoom();
    // The transition ends on the new room's first frame; without one that
    // frame is simply shown.
    if (g_transition.play) g_transition.play();
    else if (LoopHooks().end_frame) LoopHooks().end_frame();
    g_transition_kind = 0;
  } else {
    DropTransition();
  }
}

void RequestRoom(int32_t index, int32_t transition) {
  g_transition_kind = transition;
  RoomRequest = index;
  if (!RoomExists(index)) {
    // kRequestEndError is set both before and after the report, so it holds whatever ReportFatal
    // does to RoomRequest.
    RoomRequest = kRequestEndError;
    ReportFatal("Unexisting room number: " + std::to_string(index));
    RoomRequest = kRequestEndError;
  }
}

void RequestPreviousRoom(int32_t transition) {
  // With an empty room order this check is skipped, and RequestRoom judges RoomPrevious's result.
  if (!RoomOrder().empty() && RoomOrder().front() == g_current_index) {
    ReportFatal("Moving to previous room before the first room.");
    RoomRequest = kRequestEndError;
    return;
  }
  RequestRoom(RoomPrevious(g_current_index), transition);
}

void RequestNextRoom(int32_t transition) {
  // Same as above for the last room: RequestRoom checks whatever RoomNext returns.
  if (!RoomOrder().empty() && RoomOrder().back() == g_current_index) {
    ReportFatal("Moving to next room after the last room.");
    RoomRequest = kRequestEndError;
    return;
  }
  RequestRoom(RoomNext(g_current_index), transition);
}

}  // namespace zr
