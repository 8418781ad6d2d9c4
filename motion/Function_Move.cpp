// Movement functions that need no collision test: setting motion, heading
// for a point, snapping, wrapping round the room, and distances between
// bounding boxes.
#include <cmath>
#include <limits>

#include "Motion_World.h"
#include "code/Function_Math.h"
#include "code/Variable_Class.h"
#include "world/Function_Instance.h"
#include "world/Instance_Class.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

constexpr double kFar = 1000000;

void MotionSet(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (!self) return;
  self->SetDirection(RealOf(a[0]));
  self->SetSpeed(RealOf(a[1]));
}

void MotionAdd(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (self) self->AddTo_Speed(RealOf(a[1]), RealOf(a[0]));
}

void MoveTowardsPoint(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (!self) return;
  self->SetHspeed(RealOf(a[0]) - self->i_x);
  self->SetVspeed(RealOf(a[1]) - self->i_y);
  self->SetSpeed(RealOf(a[2]));
}

// The nearest multiple of `snap` (rounding halves to even, as round does).
double Snapped(double v, double snap) { return snap * RoundHalfEven(v / snap); }

void MoveSnap(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  if (!self) return;
  const double h = RealOf(a[0]), v = RealOf(a[1]);
  double x = self->i_x, y = self->i_y;
  if (h > 0) x = Snapped(x, h);
  if (v > 0) y = Snapped(y, v);
  self->SetPosition(x, y);
}

void PlaceSnapped(CInstance* self, CInstance*, int, RValue& r, RValue* a) {
  if (!self) return;
  const double h = RealOf(a[0]), v = RealOf(a[1]);
  const bool ok = (!(h > 0) || std::fabs(self->i_x - Snapped(self->i_x, h)) <= 0.001) &&
                  (!(v > 0) || std::fabs(self->i_y - Snapped(self->i_y, v)) <= 0.001);
  SetReal(r, ok ? 1.0 : 0.0);
}

// One coordinate wrapped round a room side of length `size`.
double Wrapped(double v, double size, double margin) {
  if (v < -margin) v += size + 2 * margin;
  if (v > size + margin) v -= size + 2 * margin;
  return v;
}

void MoveWrap(CInstance* self, CInstance*, int, RValue&, RValue* a) {
  CLiveRoom* room = CurrentRoom();
  if (!self || !room) return;
  const double margin = RealOf(a[2]);
  double x = self->i_x, y = self->i_y;
  if (IsTrue(a[0])) x = Wrapped(x, room->r.r_width, margin);
  if (IsTrue(a[1])) y = Wrapped(y, room->r.r_height, margin);
  self->SetPosition(x, y);
}

// How far v lies outside [lo, hi]; 0 inside.
double Outside(double v, double lo, double hi) { return v > hi ? v - hi : v < lo ? v - lo : 0; }

void DistanceToPoint(CInstance* self, CInstance*, int, RValue& r, RValue* a) {
  if (!self) return;
  const RBox& b = self->i_bbox;
  SetReal(r, std::hypot(Outside(RealOf(a[0]), b.left, b.right), Outside(RealOf(a[1]), b.top, b.bottom)));
}

// The gap between two boxes along one axis; 0 when they overlap.
double Gap(int32_t a_lo, int32_t a_hi, int32_t b_lo, int32_t b_hi) {
  if (a_hi < b_lo) return double(b_lo) - a_hi;
  if (b_hi < a_lo) return double(b_hi) - a_lo;
  return 0;
}

void DistanceToObject(CInstance* self, CInstance* other, int, RValue& r, RValue* a) {
  // The calling instance itself and destroyed instances count as far away,
  // as does finding none.
  double best = std::numeric_limits<double>::infinity();
  if (self) {
    const RBox& s = self->i_bbox;
    ForEachMatching(RoundToInt32(RealOf(a[0])), self, other, [&](CInstance* inst) {
      double d = kFar;
      if (inst != self && !inst->i_marked) {
        const RBox& b = inst->i_bbox;
        d = std::hypot(Gap(s.left, s.right, b.left, b.right), Gap(s.top, s.bottom, b.top, b.bottom));
      }
      if (d < best) best = d;
      return false;
    });
  }
  SetReal(r, std::isinf(best) ? kFar : best);
}

}  // namespace

void InstallMoveFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("motion_set", MotionSet);
  install("motion_add", MotionAdd);
  install("move_towards_point", MoveTowardsPoint);
  install("move_snap", MoveSnap);
  install("place_snapped", PlaceSnapped);
  install("move_wrap", MoveWrap);
  install("distance_to_point", DistanceToPoint);
  install("distance_to_object", DistanceToObject);
}

}  // namespace zr
