#include "Motion_World.h"

#include <cmath>
#include <string>

#include "Function_Motion.h"
#include "Motion_Grid.h"
#include "Path_Class.h"
#include "code/Variable_Class.h"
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
  if (obj == kAll) return CallReal(checkall ? g_place_empty : g_place_free, self, {x, y}) >= 0.5;
  return CallReal(g_place_meeting, self, {x, y, double(obj)}) < 0.5;
}

// ---- Functions ----------------------------------------------------------------------------------------

int32_t Int(const RValue& v) { return RoundToInt32(RealOf(v)); }

void PathStart(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (!self) return;
  AssignPath(self, Int(a[0]), !IsTrue(a[3]), Int(a[2]), 0, 1, RealOf(a[1]));
}

void PathEnd(CInstance* self, CInstance*, int, RValue&, RValue*) {
  if (self) AssignPath(self, -1, true, 0, 0, 1, 0);
}

void ActPathPosition(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (!self) return;
  const double p = RealOf(a[0]);
  self->SetPathPosition(ArgumentRelative() ? self->i_pathposition + p : p);
}

void ActPathSpeed(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (!self) return;
  const double s = RealOf(a[0]);
  self->i_pathspeed = ArgumentRelative() ? self->i_pathspeed + s : s;
}

// action_linear_step and action_potential_step: the mp_ step toward (x, y),
// relative to the instance when the action is.
template <bool Potential>
void ActStep(CInstance* self, CInstance*, int, RValue& r, RValue* a) {
  if (!self) return;
  double x = RealOf(a[0]), y = RealOf(a[1]);
  if (ArgumentRelative()) {
    x += self->i_x;
    y += self->i_y;
  }
  SetReal(r, CallReal(Potential ? g_mp_potential_step : g_mp_linear_step, self,
                      {x, y, RealOf(a[2]), IsTrue(a[3]) ? 1.0 : 0.0}));
}

void GridAddInstances(CInstance* self, CInstance* other, int, RValue&, RValue* a) {
  CGrid* g = GetGrid(RoundToInt64(RealOf(a[0])));
  if (!g) return;
  const int32_t obj = Int(a[1]);
  // Precisely only when the collision search is there to ask; else by box.
  const bool precise = IsTrue(a[2]) && Bound(g_collision_rectangle);
  ForEachMatching(obj, self, other, [&](CInstance* inst) {
    const RBox& b = inst->i_bbox;
    if (precise) {
      const double id = inst->i_id;
      g->ForbidBox(b.left, b.top, b.right, b.bottom, [&](int32_t l, int32_t t, int32_t r, int32_t bo) {
        return CallReal(g_collision_rectangle, inst, {double(l), double(t), double(r), double(bo), id, 1, 0}) == id;
      });
    } else {
      g->ForbidBox(b.left, b.top, b.right, b.bottom);
    }
    return false;
  });
}

void GridDraw(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  const CGrid* g = GetGrid(RoundToInt64(RealOf(a[0])));
  if (!g) return;
  g->ForEachCell([&](int32_t l, int32_t t, int32_t r, int32_t b, bool forbidden) {
    const double c = forbidden ? kRed : kGreen;
    CallReal(g_draw_rectangle_color, self, {double(l), double(t), double(r - 1), double(b - 1), c, c, c, c, 0});
  });
}

// draw_path(path, x, y, absolute): the path as line strips in the drawing
// colour. Each new piece starts at the last point of the one before, so the
// line has no gaps.
void DrawPath(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  const CPath* p = GetPath(Int(a[0]));
  if (!p) {
    ReportFunctionError("Trying to drawn non-existing path.");
    return;
  }
  int held = 0;
  double lx = 0, ly = 0;
  CallReal(g_primitive_begin, self, {kLineStrip});
  p->DrawPoints(IsTrue(a[3]), RealOf(a[1]), RealOf(a[2]), [&](double x, double y) {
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
  inst->SetHspeed(step.x - inst->i_x);
  inst->SetVspeed(step.y - inst->i_y);
  inst->SetSpeed(0);
  inst->SetPosition(step.x, step.y);
  return step.ended;
}

void InstallMotionWorld() {
  StepHooks().adapt_path = &AdaptPath;
  RMotionHooks h;
  h.get = &HookGet;
  h.set_direction = &HookSetDirection;
  h.set_position = &HookSetPosition;
  h.free = &HookFree;
  SetMotionHooks(h);
}

void InstallMotionWorldFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("path_start", PathStart);
  install("path_end", PathEnd);
  install("action_path", PathStart);
  install("action_path_end", PathEnd);
  install("action_path_position", ActPathPosition);
  install("action_path_speed", ActPathSpeed);
  install("action_linear_step", ActStep<false>);
  install("action_potential_step", ActStep<true>);
  install("mp_grid_add_instances", GridAddInstances);
  install("mp_grid_draw", GridDraw);
  install("draw_path", DrawPath);
  InstallMoveFunctions(install);
}

}  // namespace zr
