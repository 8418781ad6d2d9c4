// The mp_ builtin functions.
#include "Function_Motion.h"

#include <new>
#include <string>

#include "Motion_Grid.h"
#include "Motion_Potential.h"
#include "Path_Class.h"
#include "code/Variable_Class.h"

namespace zr {

namespace {

RMotionHooks g_hooks;

constexpr int32_t kAll = -3;
constexpr const char* kNoPath = "Trying to assign to a non-existing path.";

int32_t Int(const RValue& v) { return RoundToInt32(RealOf(v)); }
int64_t Int64(const RValue& v) { return RoundToInt64(RealOf(v)); }
void SetBool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }

bool Ready(CInstance* self, RMover& m) {
  if (!g_hooks.get || !g_hooks.set_direction || !g_hooks.set_position || !g_hooks.free) {
    ReportFunctionError("Motion planning is not available.");
    return false;
  }
  return g_hooks.get(self, m);
}

TPlaceFree FreeFor(CInstance* self, int32_t obj, bool checkall) {
  return [=](double x, double y) { return g_hooks.free(self, x, y, obj, checkall); };
}

// Writes what a step changed back to the instance: direction first, then place.
void Apply(CInstance* self, const RMover& before, const RMover& after) {
  if (after.direction != before.direction) g_hooks.set_direction(self, after.direction);
  if (after.x != before.x || after.y != before.y) g_hooks.set_position(self, after.x, after.y);
}

// ---- Steps ------------------------------------------------------------------------------------

template <bool Potential, bool ByObject>
void Step(CInstance* self, CInstance*, int, RValue& r, RValue* a) {
  RMover m;
  if (!Ready(self, m)) return;
  const RMover before = m;
  const int32_t obj = ByObject ? Int(a[3]) : kAll;
  const bool checkall = !ByObject && IsTrue(a[3]);
  const TPlaceFree free = FreeFor(self, obj, checkall);
  const bool reached = Potential ? PotentialStep(m, RealOf(a[0]), RealOf(a[1]), RealOf(a[2]), free)
                                 : LinearStep(m, RealOf(a[0]), RealOf(a[1]), RealOf(a[2]), free);
  Apply(self, before, m);
  SetBool(r, reached);
}

// ---- Walks recorded as paths --------------------------------------------------------------------

// mp_linear_path(path, xg, yg, stepsize, checkall|obj) and
// mp_potential_path(path, xg, yg, stepsize, factor, checkall|obj). The
// instance is simulated, not moved.
template <bool Potential, bool ByObject>
void Walk(CInstance* self, CInstance*, int, RValue& r, RValue* a) {
  RMover m;
  if (!Ready(self, m)) return;
  CPath* path = GetPath(Int(a[0]));
  if (!path) {
    ReportFunctionError(kNoPath);
    return;
  }
  const RValue& last = a[Potential ? 5 : 4];
  const int32_t obj = ByObject ? Int(last) : kAll;
  const bool checkall = !ByObject && IsTrue(last);
  const TPlaceFree free = FreeFor(self, obj, checkall);
  try {
    const bool reached =
        Potential ? PotentialPath(*path, m, RealOf(a[1]), RealOf(a[2]), RealOf(a[3]), RealOf(a[4]), free)
                  : LinearPath(*path, m, RealOf(a[1]), RealOf(a[2]), RealOf(a[3]), free);
    SetBool(r, reached);
  } catch (const std::bad_alloc&) {
    ReportFunctionError("Out of memory in a motion planning function.");
  }
}

void Settings(CInstance*, CInstance*, int, RValue&, RValue* a) {
  SetPotentialSettings(RealOf(a[0]), RealOf(a[1]), RealOf(a[2]), IsTrue(a[3]));
}

// ---- Grids ----------------------------------------------------------------------------------------

void GridCreate(CInstance*, CInstance*, int, RValue& r, RValue* a) {
  std::string error;
  const int32_t id = CreateGrid(Int64(a[0]), Int64(a[1]), Int64(a[2]), Int64(a[3]), Int64(a[4]), Int64(a[5]), error);
  if (id < 0) ReportFunctionError(error);
  SetReal(r, id);
}

void GridDestroy(CInstance*, CInstance*, int, RValue&, RValue* a) { DestroyGrid(Int64(a[0])); }

void GridClearAll(CInstance*, CInstance*, int, RValue&, RValue* a) {
  if (CGrid* g = GetGrid(Int64(a[0]))) g->ClearAll();
}

template <int32_t Value>
void GridCell(CInstance*, CInstance*, int, RValue&, RValue* a) {
  if (CGrid* g = GetGrid(Int64(a[0]))) g->SetCell(Int64(a[1]), Int64(a[2]), Value);
}

template <int32_t Value>
void GridRectangle(CInstance*, CInstance*, int, RValue&, RValue* a) {
  if (CGrid* g = GetGrid(Int64(a[0]))) g->SetRectangle(RealOf(a[1]), RealOf(a[2]), RealOf(a[3]), RealOf(a[4]), Value);
}

void GridPath(CInstance*, CInstance*, int, RValue& r, RValue* a) {
  CGrid* g = GetGrid(Int64(a[0]));
  if (!g) return;
  CPath* path = GetPath(Int(a[1]));
  if (!path) {
    ReportFunctionError(kNoPath);
    return;
  }
  try {
    SetBool(r, g->FindPath(*path, RealOf(a[2]), RealOf(a[3]), RealOf(a[4]), RealOf(a[5]), IsTrue(a[6])));
  } catch (const std::bad_alloc&) {
    ReportFunctionError("Out of memory in a motion planning function.");
  }
}

}  // namespace

void SetMotionHooks(const RMotionHooks& hooks) { g_hooks = hooks; }

void InstallMotionFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("mp_linear_step", Step<false, false>);
  install("mp_linear_step_object", Step<false, true>);
  install("mp_potential_step", Step<true, false>);
  install("mp_potential_step_object", Step<true, true>);
  install("mp_linear_path", Walk<false, false>);
  install("mp_linear_path_object", Walk<false, true>);
  install("mp_potential_path", Walk<true, false>);
  install("mp_potential_path_object", Walk<true, true>);
  install("mp_potential_settings", Settings);
  install("mp_grid_create", GridCreate);
  install("mp_grid_destroy", GridDestroy);
  install("mp_grid_clear_all", GridClearAll);
  install("mp_grid_clear_cell", GridCell<0>);
  install("mp_grid_add_cell", GridCell<CGrid::kForbidden>);
  install("mp_grid_clear_rectangle", GridRectangle<0>);
  install("mp_grid_add_rectangle", GridRectangle<CGrid::kForbidden>);
  install("mp_grid_path", GridPath);
}

}  // namespace zr
