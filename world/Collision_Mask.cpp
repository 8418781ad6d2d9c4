// The five collision tests of an instance: first by bounding box, then,
// when asked, by the mask of the instance's frame mapped through its
// position, scales and angle.
#include <algorithm>
#include <cmath>

#include "Collision.h"
#include "Instance_Class.h"
#include "code/Function_Math.h"

namespace zr {

namespace {

// Set by SetMaskQuery. While it is null, Mapper fails and no precise test succeeds.
TMaskQuery g_mask_query = nullptr;
constexpr double kPi = 3.14159265358979323846;

// Rounds half to even and saturates to a range in which box arithmetic
// (Right + 1, differences of coordinates) cannot overflow.
int64_t Rnd(double v) {
  // NaN compares unequal to itself and gives 0.
  if (!(v == v)) return 0;
  const double r = RoundHalfEven(v);
  if (r > 1e15) return int64_t(1e15);
  if (r < -1e15) return int64_t(-1e15);
  return int64_t(r);
}

// Maps room pixels into one instance's frame mask.
struct MaskMapper {
  RMaskView m;
  int64_t ix = 0, iy = 0;
  bool plain = true;  // scale 1 and angle 0: integer offsets
  double c = 1, s = 0, sx = 1, sy = 1;

  // Tells whether room pixel (px, py) falls on a set bit. On the plain path the column is the
  // offset from the instance position plus the origin: x 100, xorigin 8 and px 95 give column 3.
  // Otherwise the offset is rotated by the stored cos and sin, divided by the scales and floored.
  bool Bit(int64_t px, int64_t py) const {
    int64_t col, row;
    if (plain) {
      col = px - ix + m.xorigin;
      row = py - iy + m.yorigin;
    } else {
      const double dx = double(px - ix), dy = double(py - iy);
      const double fc = std::floor(m.xorigin + (dx * c + dy * s) / sx);
      const double fr = std::floor(m.yorigin + (dy * c - dx * s) / sy);
      // Also false for NaN (a zero scale).
      if (!(fc >= 0 && fc < m.w && fr >= 0 && fr < m.h)) return false;
      // The range is checked on the doubles first, so these casts only see values inside the mask.
      col = int64_t(fc);
      row = int64_t(fr);
    }
    // Column-major index: column x starts at x * h. An empty mask (w = h = 0) fails the bounds, so
    // bits is never read.
    return col >= 0 && row >= 0 && col < m.w && row < m.h && m.bits[size_t(col) * size_t(m.h) + size_t(row)];
  }
};

// The mask of the instance's current frame; false when there is none.
bool Mapper(const CInstance* inst, MaskMapper& mm) {
  if (!g_mask_query) return false;
  // The mask sprite takes precedence over the sprite when set; a negative index means no mask.
  const int32_t sprite = inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex;
  if (sprite < 0 || !g_mask_query(sprite, inst->i_imageindex, mm.m)) return false;
  // A mask with no size or no bits becomes 0 by 0, so Bit answers false everywhere.
  if (mm.m.w <= 0 || mm.m.h <= 0 || !mm.m.bits) mm.m.w = mm.m.h = 0;
  mm.ix = Rnd(inst->i_x);
  mm.iy = Rnd(inst->i_y);
  mm.sx = inst->i_imagescalex;
  mm.sy = inst->i_imagescaley;
  // Plain only for exact scales of 1 and an angle of 0; any other value takes the rotated path.
  mm.plain = mm.sx == 1 && mm.sy == 1 && inst->i_imageangle == 0;
  if (!mm.plain) {
    // The angle is negated and turned into radians, so Bit rotates room offsets back into the
    // image.
    const double a = -inst->i_imageangle * kPi / 180.0;
    mm.c = std::cos(a);
    mm.s = std::sin(a);
  }
  return true;
}

// As a continuous area, a box covers [l, r + 1) by [t, b + 1).
struct Box {
  int64_t l, t, r, b;  // inclusive
};
Box BoxOf(const CInstance* inst) {
  return {inst->i_bbox.left, inst->i_bbox.top, inst->i_bbox.right, inst->i_bbox.bottom};
}

// Null or marked instances never collide.
bool Alive(const CInstance* inst) { return inst && !inst->i_marked; }

// Any set bit in the rectangle (inclusive, already clipped to the box).
bool AnyBit(const MaskMapper& mm, int64_t l, int64_t t, int64_t r, int64_t b) {
  // Example: ix 100, xorigin 8 and w 16 keep columns 92 to 107. Clipping can leave l > r, and then
  // nothing is walked. A transformed mask walks the whole rectangle.
  if (mm.plain) {
    // Only the part of the rectangle that lies over the mask can hold a bit.
    l = std::max(l, mm.ix - mm.m.xorigin);
    r = std::min(r, mm.ix - mm.m.xorigin + mm.m.w - 1);
    t = std::max(t, mm.iy - mm.m.yorigin);
    b = std::min(b, mm.iy - mm.m.yorigin + mm.m.h - 1);
  }
  for (int64_t x = l; x <= r; ++x)
    for (int64_t y = t; y <= b; ++y)
      if (mm.Bit(x, y)) return true;
  return false;
}

bool PreciseRect(CInstance* inst, const Box& bb, double X1, double Y1, double X2, double Y2) {
  MaskMapper mm;
  if (!Mapper(inst, mm)) return false;
  // The rounded rectangle is cut to the box; the result is empty when they meet only in fractional
  // parts.
  const int64_t l = std::max(Rnd(X1), bb.l), r = std::min(Rnd(X2), bb.r);
  const int64_t t = std::max(Rnd(Y1), bb.t), b = std::min(Rnd(Y2), bb.b);
  return AnyBit(mm, l, t, r, b);
}

// The rectangle pre-test shared by the rectangle, ellipse and line tests.
bool RectOverlaps(const Box& bb, double X1, double Y1, double X2, double Y2) {
  // The box spans [l, r + 1), and the rectangle's own edges count, so a rectangle ending exactly
  // at l still overlaps.
  return double(bb.r + 1) > X1 && double(bb.l) <= X2 && double(bb.b + 1) > Y1 && double(bb.t) <= Y2;
}

}  // namespace

void SetMaskQuery(TMaskQuery query) { g_mask_query = query; }
TMaskQuery MaskQuery() { return g_mask_query; }

bool Collision_Point(CInstance* inst, bool precise, double x, double y) {
  if (!Alive(inst)) return false;
  const Box bb = BoxOf(inst);
  // The box is half-open on the right and bottom: x equal to r + 1 is outside.
  if (!(double(bb.l) <= x && x < double(bb.r + 1) && double(bb.t) <= y && y < double(bb.b + 1))) return false;
  if (!precise) return true;
  MaskMapper mm;
  // The point is rounded half to even to pick its pixel.
  return Mapper(inst, mm) && mm.Bit(Rnd(x), Rnd(y));
}

bool Collision_Rectangle(CInstance* inst, bool precise, double x1, double y1, double x2, double y2) {
  if (!Alive(inst)) return false;
  // The corners may come in any order.
  const double X1 = std::min(x1, x2), X2 = std::max(x1, x2), Y1 = std::min(y1, y2), Y2 = std::max(y1, y2);
  const Box bb = BoxOf(inst);
  if (!RectOverlaps(bb, X1, Y1, X2, Y2)) return false;
  if (!precise) return true;
  return PreciseRect(inst, bb, X1, Y1, X2, Y2);
}

bool Collision_Ellipse(CInstance* inst, bool precise, double x1, double y1, double x2, double y2) {
  if (!Alive(inst)) return false;
  const double X1 = std::min(x1, x2), X2 = std::max(x1, x2), Y1 = std::min(y1, y2), Y2 = std::max(y1, y2);
  const Box bb = BoxOf(inst);
  if (!RectOverlaps(bb, X1, Y1, X2, Y2)) return false;
  // A rounded width or height of zero would divide by zero in `inside`, so such a flat ellipse is
  // tested as a rectangle.
  if (Rnd(x1) == Rnd(x2) || Rnd(y1) == Rnd(y2)) return Collision_Rectangle(inst, precise, x1, y1, x2, y2);
  const double rl = double(Rnd(X1)), rt = double(Rnd(Y1)), rr = double(Rnd(X2)), rb = double(Rnd(Y2));
  // Centre and half axes of the rounded rectangle; for example, 10 to 20 gives centre 15 and half
  // axis 5.
  const double cx = (rl + rr) / 2, cy = (rt + rb) / 2, ax = (rr - rl) / 2, ay = (rb - rt) / 2;
  auto inside = [&](double px, double py) {
    const double u = (px - cx) / ax, v = (py - cy) / ay;
    return u * u + v * v <= 1;
  };
  const double ex = (x1 + x2) / 2, ey = (y1 + y2) / 2;
  // The ellipse touches the box when its unrounded centre lies within the box's columns or rows,
  // or when a box corner is inside the ellipse.
  const bool touch = (ex >= double(bb.l) && ex <= double(bb.r)) || (ey >= double(bb.t) && ey <= double(bb.b)) ||
                     inside(double(bb.l), double(bb.t)) || inside(double(bb.l), double(bb.b)) ||
                     inside(double(bb.r), double(bb.t)) || inside(double(bb.r), double(bb.b));
  if (!touch) return false;
  if (!precise) return true;
  MaskMapper mm;
  if (!Mapper(inst, mm)) return false;
  // Each pixel of the rounded rectangle inside the box must lie inside the ellipse and on a set
  // bit.
  const int64_t l = std::max(int64_t(rl), bb.l), r = std::min(int64_t(rr), bb.r);
  const int64_t t = std::max(int64_t(rt), bb.t), b = std::min(int64_t(rb), bb.b);
  for (int64_t x = l; x <= r; ++x)
    for (int64_t y = t; y <= b; ++y)
      if (inside(double(x), double(y)) && mm.Bit(x, y)) return true;
  return false;
}

bool Collision_Line(CInstance* inst, bool precise, double x1, double y1, double x2, double y2) {
  if (!Alive(inst)) return false;
  const Box bb = BoxOf(inst);
  if (!RectOverlaps(bb, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return false;
  // The endpoints are ordered left to right for clipping.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Clip the line to the columns of the box; the pre-test makes x2 > x1
  // wherever a division happens.
  const double left = double(bb.l), right1 = double(bb.r + 1);
  if (x1 < left) {
    y1 = y1 + (left - x1) * (y2 - y1) / (x2 - x1);
    x1 = left;
  }
  if (x2 > right1) {
    y2 = y1 + (right1 - x1) * (y2 - y1) / (x2 - x1);
    x2 = right1;
  }
  // After clipping to the columns, both ends above the box, or both below it, means a miss;
  // otherwise the segment crosses the box's rows.
  if (y1 < double(bb.t) && y2 < double(bb.t)) return false;
  if (y1 >= double(bb.b + 1) && y2 >= double(bb.b + 1)) return false;
  if (!precise) return true;
  const int64_t rx1 = Rnd(x1), ry1 = Rnd(y1), rx2 = Rnd(x2), ry2 = Rnd(y2);
  // A rounded line that is flat or upright is tested as a rectangle one pixel wide.
  if (rx1 == rx2 || ry1 == ry2)
    return PreciseRect(inst, bb, double(std::min(rx1, rx2)), double(std::min(ry1, ry2)), double(std::max(rx1, rx2)),
                       double(std::max(ry1, ry2)));
  MaskMapper mm;
  if (!Mapper(inst, mm)) return false;
  const double fx1 = double(rx1), fy1 = double(ry1), fx2 = double(rx2), fy2 = double(ry2);
  // Steps one pixel along the longer axis and rounds the other coordinate, limited to the box's
  // range on that axis. Example: (0,0) to (4,2) steps x from 0 to 4, giving y values 0, 0, 1, 2,
  // 2.
  if (std::llabs(rx2 - rx1) < std::llabs(ry2 - ry1)) {
    const int64_t from = std::max(std::min(ry1, ry2), bb.t), to = std::min(std::max(ry1, ry2), bb.b);
    for (int64_t y = from; y <= to; ++y) {
      const int64_t x = Rnd(fx1 + (double(y) - fy1) * (fx2 - fx1) / (fy2 - fy1));
      if (mm.Bit(x, y)) return true;
    }
  } else {
    const int64_t from = std::max(std::min(rx1, rx2), bb.l), to = std::min(std::max(rx1, rx2), bb.r);
    for (int64_t x = from; x <= to; ++x) {
      const int64_t y = Rnd(fy1 + (double(x) - fx1) * (fy2 - fy1) / (fx2 - fx1));
      if (mm.Bit(x, y)) return true;
    }
  }
  return false;
}

bool Collision_Instance(CInstance* inst, CInstance* other, bool precise) {
  // An instance never collides with itself.
  if (inst == other || !Alive(inst) || !Alive(other)) return false;
  const Box a = BoxOf(inst), b = BoxOf(other);
  // The boxes meet when their half-open spans overlap on both axes.
  if (b.l >= a.r + 1 || a.l >= b.r + 1 || b.t >= a.b + 1 || a.t >= b.b + 1) return false;
  if (!precise) return true;
  MaskMapper ma, mb;
  // Both instances need a mask for a precise answer.
  if (!Mapper(inst, ma) || !Mapper(other, mb)) return false;
  int64_t l = std::max(a.l, b.l), r = std::min(a.r, b.r), t = std::max(a.t, b.t), bo = std::min(a.b, b.b);
  // Pixels off an untransformed mask hold no bit; narrow the walk to it.
  for (const MaskMapper* m : {&ma, &mb})
    if (m->plain) {
      l = std::max(l, m->ix - m->m.xorigin);
      r = std::min(r, m->ix - m->m.xorigin + m->m.w - 1);
      t = std::max(t, m->iy - m->m.yorigin);
      bo = std::min(bo, m->iy - m->m.yorigin + m->m.h - 1);
    }
  // Each pixel of the shared area must be set in both masks.
  for (int64_t x = l; x <= r; ++x)
    for (int64_t y = t; y <= bo; ++y)
      if (ma.Bit(x, y) && mb.Bit(x, y)) return true;
  return false;
}

}  // namespace zr
