/*
 * Applies paths and motion planning to world instances. Builtins of other families are looked up
 * once by name and called with real arguments through CallReal, so the hooks and routines here
 * reach the place tests, the collision search and the drawing primitives without linking to them.
 * The hooks copy an instance's place and direction into an RMover, write moves back and answer
 * freedom tests. AssignPath and AdaptPath copy the instance's path fields into an RPathState, run
 * StartPath or AdvancePath on it and store it back. InstallMotionWorld sets the hooks, and
 * InstallMotionWorldFunctions registers the routines.
 */
#include "Motion_World.h"

#include <cmath>
#include <string>

#include "Function_Motion.h"
#include "Motion_Grid.h"
#include "Path_Class.h"
#include "code/Routine.h"
#include "world/Event_Main.h"
#include "world/Function_Instance.h"
#include "world/Instance_Class.h"

namespace zr {

// ---- Builtins of other families, called by name ----------------------------------------------
//
// The place tests and the rectangle collision search belong to the collision
// code, and the filled rectangle to the drawing; they are reached through the
// builtin table so that this library does not depend on how those are built.

namespace {

struct RBuiltin {
  const char* name;
  int32_t index = -2;  // -2: not looked up yet; -1: no such builtin
};

// The first call scans the whole function table. The answer, -1 included, is kept in the RBuiltin,
// so later calls cost nothing and a name that was missing then stays missing.
int32_t Resolve(RBuiltin& b) {
  if (b.index == -2) {
    b.index = -1;
    for (int32_t i = 0; i < FunctionCount(); ++i) {
      const RFunction* f = GetFunction(i);
      if (f && f->f_name == b.name) {
        b.index = i;
        break;
      }
    }
  }
  return b.index;
}

// Whether the builtin has a routine (a pending one only reports itself).
bool Bound(RBuiltin& b) { return Resolve(b) >= 0 && !FunctionIsPending(b.index); }

// Each argument becomes a real slot, and the instance is passed as both self and other; an unknown
// builtin or a failed call yields 0.
double CallReal(RBuiltin& b, CInstance* self, std::initializer_list<double> args) {
  RValue slots[kMaxArguments];
  int n = 0;
  for (double a : args) SetReal(slots[n++], a);
  RValue r;
  if (Resolve(b) < 0 || !CallFunction(b.index, self, self, slots, n, r)) return 0;
  return RealOf(r);
}

RBuiltin g_place_free{"place_free"};
RBuiltin g_place_empty{"place_empty"};
RBuiltin g_place_meeting{"place_meeting"};
RBuiltin g_collision_rectangle{"collision_rectangle"};
RBuiltin g_draw_rectangle_color{"draw_rectangle_color"};
RBuiltin g_mp_linear_step{"mp_linear_step"};
RBuiltin g_primitive_begin{"draw_primitive_begin"};
RBuiltin g_vertex{"draw_vertex"};
RBuiltin g_primitive_end{"draw_primitive_end"};
RBuiltin g_mp_potential_step{"mp_potential_step"};

constexpr int32_t kAll = -3;
constexpr double kRed = 255, kGreen = 32768;
constexpr double kLineStrip = 3;
// A line strip is drawn in pieces of this many points.
constexpr int kStripPoints = 500;

// ---- Motion planning hooks ------------------------------------------------------------------------

bool HookGet(CInstance* self, RMover& m) {
  if (!self) return false;
  m = {self->i_x, self->i_y, self->i_direction};
  return true;
}
void HookSetDirection(CInstance* self, double d) { self->SetDirection(d); }
void HookSetPosition(CInstance* self, double x, double y) { self->SetPosition(x, y); }
bool HookFree(CInstance* self, double x, double y, int32_t obj, bool checkall) {
  // Results are compared with 0.5 as truth values. checkall picks place_empty over place_free, and
  // a meeting with the given object means the place is not free.
  if (obj == kAll) return CallReal(checkall ? g_place_empty : g_place_free, self, {x, y}) >= 0.5;
  return CallReal(g_place_meeting, self, {x, y, double(obj)}) < 0.5;
}

// ---- Functions ----------------------------------------------------------------------------------------

ZR_ROUTINE(FPathStart) {
  if (!self) return;
  // The arguments are path, speed, end action and absolute, so relative is the negation of a[3];
  // orientation starts at 0 and scale at 1.
  AssignPath(self, ArgInt(a[0]), !ArgBool(a[3]), ArgInt(a[2]), 0, 1, ArgReal(a[1]));
}

ZR_ROUTINE(FPathEnd) {
  if (self) AssignPath(self, -1, true, 0, 0, 1, 0);
}

ZR_ROUTINE(FActionPathPosition) {
  if (!self) return;
  const double p = ArgReal(a[0]);
  self->SetPathPosition(ArgumentRelative() ? self->i_pathposition + p : p);
}

ZR_ROUTINE(FActionPathSpeed) {
  if (!self) return;
  const double s = ArgReal(a[0]);
  self->i_pathspeed = ArgumentRelative() ? self->i_pathspeed + s : s;
}

// action_linear_step and action_potential_step: the mp_ step toward (x, y),
// relative to the instance when the action is.
template <bool Potential>
ZR_ROUTINE(FActionStep) {
  if (!self) return;
  // a[2] and a[3] pass through unchanged, the flag as 1 or 0, and the stepper's result becomes
  // this routine's result.
  double x = ArgReal(a[0]), y = ArgReal(a[1]);
  if (ArgumentRelative()) {
    x += self->i_x;
    y += self->i_y;
  }
  ReturnReal(r, CallReal(Potential ? g_mp_potential_step : g_mp_linear_step, self,
                      {x, y, ArgReal(a[2]), ArgBool(a[3]) ? 1.0 : 0.0}));
}

ZR_ROUTINE(FMpGridAddInstances) {
  CGrid* g = GetGrid(ArgInt64(a[0]));
  if (!g) return;
  const int32_t obj = ArgInt(a[1]);
  // Precisely only when the collision search is there to ask; else by box.
  const bool precise = ArgBool(a[2]) && Bound(g_collision_rectangle);
  ForEachMatching(obj, self, other, [&](CInstance* inst) {
    const RBox& b = inst->i_bbox;
    if (precise) {
      const double id = inst->i_id;
      g->ForbidBox(b.left, b.top, b.right, b.bottom, [&](int32_t l, int32_t t, int32_t rt, int32_t bo) {
        // The rectangle test answers true only when collision_rectangle over that rectangle
        // returns this instance's own id.
        return CallReal(g_collision_rectangle, inst, {double(l), double(t), double(rt), double(bo), id, 1, 0}) == id;
      });
    } else {
      g->ForbidBox(b.left, b.top, b.right, b.bottom);
    }
    return false;
  });
}

ZR_ROUTINE(FMpGridDraw) {
  const CGrid* g = GetGrid(ArgInt64(a[0]));
  if (!g) return;
  g->ForEachCell([&](int32_t l, int32_t t, int32_t rt, int32_t b, bool forbidden) {
    const double c = forbidden ? kRed : kGreen;
    CallReal(g_draw_rectangle_color, self, {double(l), double(t), double(rt - 1), double(b - 1), c, c, c, c, 0});
  });
}

// draw_path(path, x, y, absolute): the path as line strips in the drawing
// colour. Each new piece starts at the last point of the one before, so the
// line has no gaps.
ZR_ROUTINE(FDrawPath) {
  const CPath* p = GetPath(ArgInt(a[0]));
  if (!p) {
    ReportFunctionError("Trying to drawn non-existing path.");
    return;
  }
  // held counts the vertices in the open strip; lx and ly keep the last one drawn so that a new
  // strip can repeat it.
  int held = 0;
  double lx = 0, ly = 0;
  CallReal(g_primitive_begin, self, {kLineStrip});
  p->DrawPoints(ArgBool(a[3]), ArgReal(a[1]), ArgReal(a[2]), [&](double x, double y) {
    // For 1200 points the strips hold 500, 500 and 202 vertices, because each new strip first
    // repeats the previous strip's last vertex.
    if (held == kStripPoints) {
      CallReal(g_primitive_end, self, {});
      CallReal(g_primitive_begin, self, {kLineStrip});
      CallReal(g_vertex, self, {lx, ly});
      held = 1;
    }
    CallReal(g_vertex, self, {x, y});
    ++held;
    lx = x;
    ly = y;
  });
  CallReal(g_primitive_end, self, {});
}

}  // namespace

// ---- Following ------------------------------------------------------------------------------------

namespace {

// StateOf and Store mirror each other field by field; a field added to RPathState must be added to
// both or it is lost between steps.
RPathState StateOf(const CInstance& i) {
  RPathState st;
  st.index = i.i_pathindex;
  st.position = i.i_pathposition;
  st.positionprevious = i.i_pathpositionprevious;
  st.speed = i.i_pathspeed;
  st.scale = i.i_pathscale;
  st.orientation = i.i_pathorientation;
  st.endaction = i.i_pathend;
  st.xstart = i.i_pathxstart;
  st.ystart = i.i_pathystart;
  return st;
}

void Store(CInstance& i, const RPathState& st) {
  i.i_pathindex = st.index;
  i.i_pathposition = st.position;
  i.i_pathpositionprevious = st.positionprevious;
  i.i_pathspeed = st.speed;
  i.i_pathscale = st.scale;
  i.i_pathorientation = st.orientation;
  i.i_pathend = st.endaction;
  i.i_pathxstart = st.xstart;
  i.i_pathystart = st.ystart;
}

}  // namespace

void AssignPath(CInstance* inst, int32_t path, bool relative, int32_t endaction, double orientation, double scale,
                double speed) {
  if (!inst) return;
  RPathState st = StateOf(*inst);
  // The current place is passed in so that a relative start anchors the path where the instance
  // stands. The state is stored even when StartPath returns false, which is how index -1 stops
  // following.
  double x = inst->i_x, y = inst->i_y;
  if (StartPath(st, path, relative, endaction, orientation, scale, speed, x, y)) inst->SetPosition(x, y);
  Store(*inst, st);
}

bool AdaptPath(CInstance* inst) {
  if (!inst || inst->i_pathindex < 0) return false;
  RPathState st = StateOf(*inst);
  const RPathStep step = AdvancePath(st);
  Store(*inst, st);
  if (!step.moved) return false;
  // The speeds are taken against the old i_x and i_y, so they must be set before SetPosition.
  inst->SetHspeed(step.x - inst->i_x);
  inst->SetVspeed(step.y - inst->i_y);
  inst->SetSpeed(0);
  inst->SetPosition(step.x, step.y);
  // Returns ended only when a move happened. The default end action also clears the index, so the
  // next call returns false at once.
  return step.ended;
}

void InstallMotionWorld() {
  // Path following runs through the step hook, and the planners reach instances through these
  // motion hooks.
  StepHooks().adapt_path = &AdaptPath;
  RMotionHooks h;
  h.get = &HookGet;
  h.set_direction = &HookSetDirection;
  h.set_position = &HookSetPosition;
  h.free = &HookFree;
  SetMotionHooks(h);
}

// action_path shares path_start's routine and therefore its argument order; the two action step
// routines differ only in the stepper they call.
const RoutineEntry kMotionWorldRoutines[] = {
    {"path_start", FPathStart},
    {"path_end", FPathEnd},
    {"action_path", FPathStart},
    {"action_path_end", FPathEnd},
    {"action_path_position", FActionPathPosition},
    {"action_path_speed", FActionPathSpeed},
    {"action_linear_step", FActionStep<false>},
    {"action_potential_step", FActionStep<true>},
    {"mp_grid_add_instances", FMpGridAddInstances},
    {"mp_grid_draw", FMpGridDraw},
    {"draw_path", FDrawPath},
};

void InstallMotionWorldFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kMotionWorldRoutines) install(e.name, e.routine);
  InstallMoveFunctions(install);
}

}  // namespace zr
