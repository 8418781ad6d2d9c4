// The mp_ builtin functions.
#include "Function_Motion.h"

#include <string>

#include "Motion_Grid.h"
#include "Motion_Potential.h"
#include "Path_Class.h"
#include "code/Routine.h"

namespace zr {

namespace {

// Every field starts as nullptr. Until SetMotionHooks has supplied all four, Ready refuses every
// step and walk.
RMotionHooks g_hooks;

// Passed to the free hook as obj; the hook reads -3 as "all instances", with checkall choosing
// between solids only and any instance.
constexpr int32_t kAll = -3;
constexpr const char* kNoPath = "Trying to assign to a non-existing path.";

// The walks and the grid search may need much memory.
constexpr char kMotionFamily[] = "a motion planning function";

// Reports an error only when a hook is missing. When the get hook finds no instance, it returns
// false quietly and r is left unset.
bool Ready(CInstance* self, RMover& m) {
  if (!g_hooks.get || !g_hooks.set_direction || !g_hooks.set_position || !g_hooks.free) {
    ReportFunctionError("Motion planning is not available.");
    return false;
  }
  return g_hooks.get(self, m);
}

// Copies self, obj and checkall into the closure. g_hooks is a namespace variable, not a capture,
// so each test reads the hook that is current at the time of the call.
TPlaceFree FreeFor(CInstance* self, int32_t obj, bool checkall) {
  return [=](double x, double y) { return g_hooks.free(self, x, y, obj, checkall); };
}

// Writes what a step changed back to the instance: direction first, then place.
void Apply(CInstance* self, const RMover& before, const RMover& after) {
  // The comparisons are exact, so a step that changes nothing makes no setter calls.
  if (after.direction != before.direction) g_hooks.set_direction(self, after.direction);
  if (after.x != before.x || after.y != before.y) g_hooks.set_position(self, after.x, after.y);
}

// ---- Steps ------------------------------------------------------------------------------------

template <bool Potential, bool ByObject>
ZR_ROUTINE(FMpStep) {
  RMover m;
  if (!Ready(self, m)) return;
  // The copy is taken before stepping so that Apply can tell what the step changed.
  const RMover before = m;
  // With ByObject, the fourth argument is the object to avoid and checkall stays false. Without
  // it, obj is kAll and the same argument is read as checkall.
  const int32_t obj = ByObject ? ArgInt(a[3]) : kAll;
  const bool checkall = !ByObject && ArgBool(a[3]);
  const TPlaceFree free = FreeFor(self, obj, checkall);
  const bool reached = Potential ? PotentialStep(m, ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), free)
                                 : LinearStep(m, ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), free);
  Apply(self, before, m);
  ReturnBool(r, reached);
}

// ---- Walks recorded as paths --------------------------------------------------------------------

// mp_linear_path(path, xg, yg, stepsize, checkall|obj) and
// mp_potential_path(path, xg, yg, stepsize, factor, checkall|obj). The
// instance is simulated, not moved.
template <bool Potential, bool ByObject>
ZR_ROUTINE(FMpPath) {
  RMover m;
  if (!Ready(self, m)) return;
  // Missing hooks are reported before a missing path, because Ready runs first.
  CPath* path = GetPath(ArgInt(a[0]));
  if (!path) {
    ReportFunctionError(kNoPath);
    return;
  }
  // The flag sits after the optional factor: index 5 for the potential walk and 4 for the linear
  // one.
  const RValue& last = a[Potential ? 5 : 4];
  const int32_t obj = ByObject ? ArgInt(last) : kAll;
  const bool checkall = !ByObject && ArgBool(last);
  const TPlaceFree free = FreeFor(self, obj, checkall);
  // m is only the starting state of the simulation; nothing is applied back, so the instance does
  // not move.
  const bool reached =
      Potential ? PotentialPath(*path, m, ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), free)
                : LinearPath(*path, m, ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), free);
  ReturnBool(r, reached);
}

ZR_ROUTINE(FMpPotentialSettings) {
  // All four arguments go through unchanged; their checking is left to SetPotentialSettings.
  SetPotentialSettings(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgBool(a[3]));
}

// ---- Grids ----------------------------------------------------------------------------------------

ZR_ROUTINE(FMpGridCreate) {
  std::string error;
  const int32_t id =
      CreateGrid(ArgInt64(a[0]), ArgInt64(a[1]), ArgInt64(a[2]), ArgInt64(a[3]), ArgInt64(a[4]), ArgInt64(a[5]), error);
  // The -1 is still returned to the caller after the report.
  if (id < 0) ReportFunctionError(error);
  ReturnReal(r, id);
}

// Ids outside the table or already destroyed are ignored, since DestroyGrid first checks GetGrid.
ZR_ROUTINE(FMpGridDestroy) { DestroyGrid(ArgInt64(a[0])); }

ZR_ROUTINE(FMpGridClearAll) {
  if (CGrid* g = GetGrid(ArgInt64(a[0]))) g->ClearAll();
}

template <int32_t Value>
ZR_ROUTINE(FMpGridCell) {
  // Value 0 clears a cell and kForbidden forbids it. Indices stay 64-bit, so SetCell can refuse
  // out-of-range ones before narrowing them.
  if (CGrid* g = GetGrid(ArgInt64(a[0]))) g->SetCell(ArgInt64(a[1]), ArgInt64(a[2]), Value);
}

template <int32_t Value>
ZR_ROUTINE(FMpGridRectangle) {
  if (CGrid* g = GetGrid(ArgInt64(a[0])))
    g->SetRectangle(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), Value);
}

ZR_ROUTINE(FMpGridPath) {
  CGrid* g = GetGrid(ArgInt64(a[0]));
  // An unknown grid returns nothing and reports nothing, unlike an unknown path just below.
  if (!g) return;
  CPath* path = GetPath(ArgInt(a[1]));
  if (!path) {
    ReportFunctionError(kNoPath);
    return;
  }
  // Arguments in order: start x, start y, goal x, goal y, and whether diagonal moves are allowed.
  ReturnBool(r, g->FindPath(*path, ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), ArgBool(a[6])));
}

}  // namespace

// Copies the whole struct; later calls of the mp_ functions use the newest hooks.
void SetMotionHooks(const RMotionHooks& hooks) { g_hooks = hooks; }

// Only the walks and the grid search are wrapped in Guarded with kMotionFamily; the steps,
// settings and grid edits are installed as they are.
const RoutineEntry kMpRoutines[] = {
    {"mp_linear_step", FMpStep<false, false>},
    {"mp_linear_step_object", FMpStep<false, true>},
    {"mp_potential_step", FMpStep<true, false>},
    {"mp_potential_step_object", FMpStep<true, true>},
    {"mp_linear_path", Guarded<FMpPath<false, false>, kMotionFamily>},
    {"mp_linear_path_object", Guarded<FMpPath<false, true>, kMotionFamily>},
    {"mp_potential_path", Guarded<FMpPath<true, false>, kMotionFamily>},
    {"mp_potential_path_object", Guarded<FMpPath<true, true>, kMotionFamily>},
    {"mp_potential_settings", FMpPotentialSettings},
    {"mp_grid_create", FMpGridCreate},
    {"mp_grid_destroy", FMpGridDestroy},
    {"mp_grid_clear_all", FMpGridClearAll},
    {"mp_grid_clear_cell", FMpGridCell<0>},
    {"mp_grid_add_cell", FMpGridCell<CGrid::kForbidden>},
    {"mp_grid_clear_rectangle", FMpGridRectangle<0>},
    {"mp_grid_add_rectangle", FMpGridRectangle<CGrid::kForbidden>},
    {"mp_grid_path", Guarded<FMpGridPath, kMotionFamily>},
};

// Calls install once per table entry, in table order.
void InstallMotionFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kMpRoutines) install(e.name, e.routine);
}

}  // namespace zr
