// Rooms at run time: the live copies of rooms with their instances, the
// start and end of the game and of a room, persistent rooms and instances.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Instance_Class.h"
#include "world/Room_Class.h"

namespace zr {

// A room being played (or a persistent room left with its state): the room's
// fields, its active and deactivated instances (owned) and the per-object
// indexes of the active ones.
class CLiveRoom {
 public:
  CLiveRoom() = default;
  ~CLiveRoom();
  CLiveRoom(const CLiveRoom&) = delete;
  CLiveRoom& operator=(const CLiveRoom&) = delete;

  // The room's fields and tiles from the resource, and its start instances
  // made into instances (with their stored ids and creation code).
  void Assign(const CRoom* resource);
  // A new instance with the next id at the end of the list; returns it.
  CInstance* AddInstance(double x, double y, int32_t object);
  // Adds an instance made elsewhere (ownership passes to the room).
  CInstance* AddMade(CInstance* inst);
  // Frees marked instances; rebuilds the indexes when any went.
  void RemoveMarked();
  // Moves instances between the active and deactivated lists by their flags.
  void UpdateActive();
  void RebuildIndexes();
  // Stable sort by decreasing depth.
  void SortInstances();

  // The instances of object `obj` (exact object, or with descendants).
  const std::vector<CInstance*>* ObjectList(int32_t obj) const {
    return obj >= 0 && size_t(obj) < r_byobject.size() ? &r_byobject[size_t(obj)] : nullptr;
  }
  const std::vector<CInstance*>* ObjectListRecursive(int32_t obj) const {
    return obj >= 0 && size_t(obj) < r_byobjectrec.size() ? &r_byobjectrec[size_t(obj)] : nullptr;
  }

  CRoom r;  // size, speed, layers, views, tiles, creation code
  std::vector<CInstance*> r_instance;
  std::vector<CInstance*> r_instance_deact;
  std::vector<std::vector<CInstance*>> r_byobject;
  std::vector<std::vector<CInstance*>> r_byobjectrec;
  bool r_fresh = false;  // entered without a live copy
};

// ---- The game's rooms -----------------------------------------------------------
// The room being played (null between rooms). Inline: every pass and many
// builtin variables ask for it.
extern CLiveRoom* g_current_room;
inline CLiveRoom* CurrentRoom() { return g_current_room; }
int32_t CurrentRoomIndex();
int32_t& TransitionKind();
int32_t& TransitionSteps();
// The live rooms by room index (an empty slot: the room has no live copy).
const std::vector<std::unique_ptr<CLiveRoom>>& LiveRooms();
// Puts `rooms` in place of the live rooms and makes slot `current` the room
// being played, without any event (a saved game being loaded); returns the
// rooms it replaced, for the caller to free when no event runs.
std::vector<std::unique_ptr<CLiveRoom>> ReplaceLiveRooms(std::vector<std::unique_ptr<CLiveRoom>> rooms,
                                                         int32_t current);

// Calls fn for each living instance of exactly object `obj` in the current
// room, in list order. The list may shrink or grow while fn runs events: it
// is read anew for every position, and positions past its end are skipped.
// `kQuick`: fn does little for most instances (no event), so the loading
// ahead reaches further.
template <bool kQuick = false, class Fn>
void ForOwnInstances(int32_t obj, Fn&& fn) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const auto* list = room->ObjectList(obj);
  if (!list) return;
  const size_t n = list->size();
  for (size_t i = 0; i < n; ++i) {
    list = room->ObjectList(obj);
    if (!list || i >= list->size()) break;
    if constexpr (kQuick) PrefetchAhead(*list, i);
    else PrefetchAheadForEvents(*list, i);
    CInstance* inst = (*list)[i];
    if (!inst->i_marked) fn(inst);
  }
}

// The dispatcher is asked to leave freed instances alone: instances are
// freed only when no event runs.
void GameStart();
void GameEnd();
void ChangeRoom(int32_t index);
void RoomStart(int32_t index, bool game_start);
void RoomEnd(bool game_end);

// Room change requests of the script language.
void RequestRoom(int32_t index, int32_t transition);
void RequestPreviousRoom(int32_t transition);
void RequestNextRoom(int32_t transition);

// The library start-up code (run at game start).
void SetLibraryCode(std::vector<std::string> code);

// The temporary instance for code that runs outside the room (id 0, object 0).
CInstance* MakeTemporaryInstance();
void FreeTemporaryInstance(CInstance* inst);

// Draws the room (installed by the graphics layer; draw events go through it).
void SetRoomDrawHook(void (*draw)());
void DrawRoom();

// Called at every room start before anything of the room runs (the
// particles of the effects are removed). Unset: nothing.
void SetRoomStartHook(void (*hook)());

// The room transition, played by the graphics layer. Unset: no picture is
// captured and the new room's first frame is simply shown.
struct RTransitionHooks {
  // Room end, with transition_kind: for a kind that names a transition, the
  // room is drawn into the picture the transition starts from, and what is
  // drawn next (the new room's first drawing) goes into the second picture.
  void (*capture)(int32_t kind) = nullptr;
  // Room start, after the new room was drawn: plays the transition, or shows
  // the frame when none was captured, and begins the next frame.
  void (*play)() = nullptr;
  // A capture that will not be played (the new room asked for another
  // change, automatic drawing is off, the game ends): the screen is the
  // target again and the pictures are freed.
  void (*drop)() = nullptr;
};
void SetTransitionHooks(const RTransitionHooks& hooks);

}  // namespace zr
