// Movement functions that need no collision test: setting motion, heading
// for a point, snapping, wrapping round the room, and distances between
// bounding boxes.
#include <cmath>
#include <limits>

#include "Motion_World.h"
#include "code/Function_Math.h"
#include "code/Routine.h"
#include "world/Function_Instance.h"
#include "world/Instance_Class.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

constexpr double kFar = 1000000;

ZR_ROUTINE(FMotionSet) {
  if (!self) return;
  self->SetDirection(ArgReal(a[0]));
  self->SetSpeed(ArgReal(a[1]));
}

ZR_ROUTINE(FMotionAdd) {
  if (self) self->AddTo_Speed(ArgReal(a[1]), ArgReal(a[0]));
}

ZR_ROUTINE(FMoveTowardsPoint) {
  if (!self) return;
  self->SetHspeed(ArgReal(a[0]) - self->i_x);
  self->SetVspeed(ArgReal(a[1]) - self->i_y);
  self->SetSpeed(ArgReal(a[2]));
}

// The nearest multiple of `snap` (rounding halves to even, as round does).
double Snapped(double v, double snap) { return snap * RoundHalfEven(v / snap); }

ZR_ROUTINE(FMoveSnap) {
  if (!self) return;
  const double h = ArgReal(a[0]), v = ArgReal(a[1]);
  double x = self->i_x, y = self->i_y;
  if (h > 0) x = Snapped(x, h);
  if (v > 0) y = Snapped(y, v);
  self->SetPosition(x, y);
}

ZR_ROUTINE(FPlaceSnapped) {
  if (!self) return;
  const double h = ArgReal(a[0]), v = ArgReal(a[1]);
  const bool ok = (!(h > 0) || std::fabs(self->i_x - Snapped(self->i_x, h)) <= 0.001) &&
                  (!(v > 0) || std::fabs(self->i_y - Snapped(self->i_y, v)) <= 0.001);
  ReturnBool(r, ok);
}

// One coordinate wrapped round a room side of length `size`.
double Wrapped(double v, double size, double margin) {
  if (v < -margin) v += size + 2 * margin;
  if (v > size + margin) v -= size + 2 * margin;
  return v;
}

ZR_ROUTINE(FMoveWrap) {
  CLiveRoom* room = CurrentRoom();
  if (!self || !room) return;
  const double margin = ArgReal(a[2]);
  double x = self->i_x, y = self->i_y;
  if (ArgBool(a[0])) x = Wrapped(x, room->r.r_width, margin);
  if (ArgBool(a[1])) y = Wrapped(y, room->r.r_height, margin);
  self->SetPosition(x, y);
}

// How far v lies outside [lo, hi]; 0 inside.
double Outside(double v, double lo, double hi) { return v > hi ? v - hi : v < lo ? v - lo : 0; }

ZR_ROUTINE(FDistanceToPoint) {
  if (!self) return;
  const RBox& b = self->i_bbox;
  ReturnReal(r, std::hypot(Outside(ArgReal(a[0]), b.left, b.right), Outside(ArgReal(a[1]), b.top, b.bottom)));
}

// The gap between two boxes along one axis; 0 when they overlap.
double Gap(int32_t a_lo, int32_t a_hi, int32_t b_lo, int32_t b_hi) {
  if (a_hi < b_lo) return double(b_lo) - a_hi;
  if (b_hi < a_lo) return double(b_hi) - a_lo;
  return 0;
}

ZR_ROUTINE(FDistanceToObject) {
  // The calling instance itself and destroyed instances count as far away,
  // as does finding none.
  double best = std::numeric_limits<double>::infinity();
  if (self) {
    const RBox& s = self->i_bbox;
    ForEachMatching(ArgInt(a[0]), self, other, [&](CInstance* inst) {
      double d = kFar;
      if (inst != self && !inst->i_marked) {
        const RBox& b = inst->i_bbox;
        d = std::hypot(Gap(s.left, s.right, b.left, b.right), Gap(s.top, s.bottom, b.top, b.bottom));
      }
      if (d < best) best = d;
      return false;
    });
  }
  ReturnReal(r, std::isinf(best) ? kFar : best);
}

}  // namespace

const RoutineEntry kMoveRoutines[] = {
    {"motion_set", FMotionSet},
    {"motion_add", FMotionAdd},
    {"move_towards_point", FMoveTowardsPoint},
    {"move_snap", FMoveSnap},
    {"place_snapped", FPlaceSnapped},
    {"move_wrap", FMoveWrap},
    {"distance_to_point", FDistanceToPoint},
    {"distance_to_object", FDistanceToObject},
};

void InstallMoveFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kMoveRoutines) install(e.name, e.routine);
}

}  // namespace zr
