// Event dispatch: which instance receives which event, in which order; the
// event lists by type and number; the phases of one step.
#pragma once

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "Instance_Class.h"

namespace zr {

class CEvent;

// Rebuilds the lists of objects that answer each (type, number).
void BuildEventLists();
// The objects answering (type, number), ascending; null when none is listed.
const std::vector<int32_t>* EventList(int32_t type, int32_t number);
// Calls fn(object) for the objects of the list (type, number) in ascending
// order. Events, parents and objects may change while they run, which
// rebuilds the list: after each object the next one is the first listed
// above it, so no object is visited twice or passed over.
template <class Fn>
void ForListedObjects(int32_t type, int32_t number, Fn&& fn) {
  int32_t last = -1;
  for (;;) {
    const auto* list = EventList(type, number);
    if (!list) return;
    auto it = std::upper_bound(list->begin(), list->end(), last);
    if (it == list->end()) return;
    last = *it;
    fn(last);
  }
}

// Runs the event of self's object (with inheritance) for self and other.
void Perform(CInstance* self, CInstance* other, int32_t type, int32_t number);
// The same, with the lookup starting at object `obj`.
void PerformObject(CInstance* self, CInstance* other, int32_t obj, int32_t type, int32_t number);
// Every instance of the room in list order, as self and other.
void Broadcast(int32_t type, int32_t number);
// Objects of the list in ascending order, their own instances in list order.
void Pass(int32_t type, int32_t number);
// Runs an event's actions with the context set to (owner, type, number).
void PerformEvent(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type, int32_t number);

// Nesting of running events (instances and resources are not freed inside).
int32_t DispatchDepth();

// The phases of one step, in order; the main loop calls DoStep.
void DoStep();
void StepTriggers(int32_t moment);
void StepTimeLines();
void StepAlarms();
void StepMotion();
void StepBoundaries();
void StepAnimation();

// What a step needs of the subsystems above the world (paths, graphics,
// particles, dialogs, saved games); unset hooks do nothing. The world's own
// phases (input, collisions) are called directly.
struct RStepHooks {
  // Advances the instance on its path; true when the path's end was reached.
  bool (*adapt_path)(CInstance*) = nullptr;
  void (*particles)() = nullptr;
  void (*debug_refresh)() = nullptr;
  void (*age_depth_buffers)() = nullptr;
  // What the built-in keys do (F1, F4, F5, F6, F9); file names are relative
  // to the current folder.
  void (*show_info)() = nullptr;
  void (*toggle_fullscreen)() = nullptr;
  void (*save_game)(const std::string& file) = nullptr;
  void (*load_game)(const std::string& file) = nullptr;
  void (*screenshot)(const std::string& file) = nullptr;
};
RStepHooks& StepHooks();
// The names of the hooks that the built subsystems must set (adapt_path,
// toggle_fullscreen, screenshot) and that are not set.
std::vector<std::string> UnsetStepHooks();

// Time spent in the collision phase of the steps run while `on` (benchmarks).
struct RPhaseTiming {
  bool on = false;
  double collision_seconds = 0;
};
RPhaseTiming& PhaseTiming();

// The built-in keys of a step: at most one of F1 (game information), Esc
// (end), F4 (full screen), F5 and F6 (save and load), F9 (screenshot), each
// when the game settings allow it; the key acted on is consumed.
void BuiltinKeys();

// Installs the world as the script language's view of the instances, and
// the temporary instance hooks.
void InstallInstanceWorld();

// Resources deleted while events may be running are kept until the step is
// over; the main loop frees them between steps.
void FreeRetired();

}  // namespace zr
