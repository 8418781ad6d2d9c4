// Script functions that test for collisions: searches at a point, in a
// shape or at a place, moving into contact with or out of other instances,
// bouncing, random free places, and the actions built on them.
#include "Function_Collision.h"

#include <cmath>

#include "Collision.h"
#include "Event_Main.h"
#include "Function_Instance.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "code/Code_Function.h"
#include "code/Function_Math.h"
#include "code/Routine.h"

namespace zr {

namespace {

// Degrees to radians.
constexpr double kRad = 3.14159265358979323846 / 180.0;

// Runs `fn` with the instance placed at (x, y), then puts it back where it
// was: position and box are as before, nothing else is touched.
template <class Fn>
bool AtPlace(CInstance* self, double x, double y, Fn&& fn) {
  // The position and the box are saved so that the trial move can be undone; the box is written
  // back after moving back, so it ends exactly as it was before the call.
  const double ox = self->i_x, oy = self->i_y;
  const RBox box = self->i_bbox;
  self->SetPosition(x, y);
  const bool r = fn();
  self->SetPosition(ox, oy);
  self->i_bbox = box;
  return r;
}

// Places self at (x, y) and returns the first instance, in ForEachMatching's order, that obj
// matches and that touches self precisely; with solid_only set, instances that are not solid are
// passed over. Returning true from the visitor stops at the first hit.
CInstance* FirstAtPlace(CInstance* self, double x, double y, int32_t obj, CInstance* other, bool solid_only) {
  CInstance* found = nullptr;
  AtPlace(self, x, y, [&] {
    ForEachMatching(obj, self, other, [&](CInstance* i) {
      if (solid_only && !i->i_solid) return false;
      if (!Collision_Instance(self, i, true)) return false;
      found = i;
      return true;
    });
    return found != nullptr;
  });
  return found;
}

// Whether the place is free of solids (or of everything).
bool Free(CInstance* self, double x, double y, bool all) {
  // With `all` false only solid instances block; with it true any instance does.
  return !FirstAtPlace(self, x, y, kOwnerAll, nullptr, !all);
}

}  // namespace

// A null self gives false, or null for InstancePlace.
bool PlaceFree(CInstance* self, double x, double y) { return self && Free(self, x, y, false); }
bool PlaceEmpty(CInstance* self, double x, double y) { return self && Free(self, x, y, true); }
bool PlaceMeeting(CInstance* self, CInstance* other, double x, double y, int32_t obj) {
  return self && FirstAtPlace(self, x, y, obj, other, false) != nullptr;
}
CInstance* InstancePlace(CInstance* self, double x, double y, int32_t obj) {
  return self ? FirstAtPlace(self, x, y, obj, nullptr, false) : nullptr;
}

// Tests a point against each matching instance precisely; no instance is moved.
CInstance* InstancePosition(double x, double y, int32_t obj, CInstance* self, CInstance* other) {
  CInstance* found = nullptr;
  ForEachMatching(obj, self, other, [&](CInstance* i) {
    if (!Collision_Point(i, true, x, y)) return false;
    found = i;
    return true;
  });
  return found;
}

void MoveContact(CInstance* self, double dir, double maxdist, bool all) {
  // Nothing happens when the start is already blocked.
  if (!self || !Free(self, self->i_x, self->i_y, all)) return;
  // Each step is one unit along dir; y is subtracted because a positive angle points up the
  // screen, so dir 90 lowers y by 1 for each step.
  const double c = std::cos(dir * kRad), s = std::sin(dir * kRad);
  // The step limit is maxdist rounded; 0 or less means 1000 steps.
  const int64_t n = maxdist > 0 ? RoundToInt64(maxdist) : 1000;
  for (int64_t k = 0; k < n; ++k) {
    const double x = self->i_x + c, y = self->i_y - s;
    // Stops on the last free place, before the first blocked one.
    if (!Free(self, x, y, all)) break;
    self->SetPosition(x, y);
  }
}

bool MoveOutside(CInstance* self, double dir, double maxdist, bool all) {
  if (!self) return false;
  const double c = std::cos(dir * kRad), s = std::sin(dir * kRad);
  const int64_t n = maxdist > 0 ? RoundToInt64(maxdist) : 1000;
  bool free = Free(self, self->i_x, self->i_y, all);
  // Moves one unit at a time until free or out of steps; the instance stays at its last place even
  // when it never gets free, and the result says whether it did.
  for (int64_t k = 0; !free && k < n; ++k) {
    self->SetPosition(self->i_x + c, self->i_y - s);
    free = Free(self, self->i_x, self->i_y, all);
  }
  return free;
}

void MoveBounce(CInstance* self, bool precise, bool all) {
  if (!self) return;
  bool hit = false;
  // Already overlapping: the instance goes back to its previous place, which counts as a hit.
  if (!Free(self, self->i_x, self->i_y, all)) {
    self->SetPosition(self->i_xprevious, self->i_yprevious);
    hit = true;
  }
  if (precise) {
    // The direction is rounded to a multiple of 10; probes are taken one speed's length away,
    // every 10 degrees, up to 35 each way.
    const double m = 10 * RoundHalfEven(self->i_direction / 10);
    const double sp = self->i_speed;
    auto search = [&](double step) {
      double d = m;
      for (int k = 0; k < 35; ++k) {
        d += step;
        if (Free(self, self->i_x + std::cos(d * kRad) * sp, self->i_y - std::sin(d * kRad) * sp, all)) break;
        hit = true;
      }
      return d;
    };
    // Each search stops at the first free probe, and any blocked probe marks a hit. For m=0 with
    // -10 to -30 blocked, o is -40; with +10 free, u is 10, and the new direction is
    // -40+10+180-0=150.
    const double o = search(-10);
    const double u = search(10);
    // Precise mode returns here and never reaches the axis test below.
    if (hit) self->SetDirection(o + u + 180 - m);
    return;
  }
  const double hs = self->i_hspeed, vs = self->i_vspeed;
  const bool h = Free(self, self->i_x + hs, self->i_y, all);
  const bool v = Free(self, self->i_x, self->i_y + vs, all);
  const bool a = Free(self, self->i_x + hs, self->i_y + vs, all);
  // Both single-axis moves blocked, or each free but the diagonal blocked (a corner), reverses
  // both components; otherwise only the blocked axis is reversed, and nothing changes when all
  // three moves are free.
  if ((!h && !v) || (h && v && !a)) {
    self->SetHspeed(-hs);
    self->SetVspeed(-vs);
  } else if (!h) {
    self->SetHspeed(-hs);
  } else if (!v) {
    self->SetVspeed(-vs);
  }
}

void MoveRandom(CInstance* self, double hsnap, double vsnap) {
  CLiveRoom* room = CurrentRoom();
  if (!self || !room) return;
  const double W = room->r.r_width, H = room->r.r_height;
  double xlo = 0, xhi = W, ylo = 0, yhi = H;
  // With a box, the range is shifted by the box's distances from the origin, so the box falls
  // within the room's width and height.
  if (self->HasBox()) {
    const RBox& b = self->i_bbox;
    xlo = self->i_x - b.left;
    xhi = self->i_x + W - b.right;
    ylo = self->i_y - b.top;
    yhi = self->i_y + H - b.bottom;
  }
  // Integer places in [lo, hi).
  auto draw = [](double lo, double hi) {
    // Gives the integers from ceil(lo) to ceil(hi)-1: lo=2.5 and hi=10 give 3 to 9. The count is
    // capped at 2^32, and an empty range passes 0 to RandomBelow.
    const double first = std::ceil(lo);
    const double count = std::ceil(hi) - first;
    const int64_t n = count > 0 && count < 4294967296.0 ? int64_t(count) : count >= 4294967296.0 ? 4294967296 : 0;
    return first + double(RandomBelow(n));
  };
  // Snapping applies only when the snap rounds to more than 0, and then floors to a multiple of
  // the unrounded value: x=37 with snap 16 gives 32.
  const bool hs = RoundToInt64(hsnap) > 0, vs = RoundToInt64(vsnap) > 0;
  // At most 100 places are tried; if none is free of solids, the instance stays where it is.
  for (int k = 0; k < 100; ++k) {
    double x = draw(xlo, xhi);
    double y = draw(ylo, yhi);
    if (hs) x = hsnap * std::floor(x / hsnap);
    if (vs) y = vsnap * std::floor(y / vsnap);
    if (PlaceFree(self, x, y)) {
      self->SetPosition(x, y);
      return;
    }
  }
}

namespace {

// Returns the instance's id, or kOwnerNoone when none was found.
void Id(RValue& r, const CInstance* i) { ReturnReal(r, i ? double(i->i_id) : double(kOwnerNoone)); }

// The first instance matching `obj` that passes `test`, the calling instance
// left out when `notme`.
template <class Test>
CInstance* Search(CInstance* self, int32_t obj, bool notme, Test&& test) {
  CInstance* found = nullptr;
  ForEachMatching(obj, nullptr, nullptr, [&](CInstance* i) {
    // With notme set the calling instance is skipped; the first instance that passes the test ends
    // the search.
    if ((notme && i == self) || !test(i)) return false;
    found = i;
    return true;
  });
  return found;
}

ZR_ROUTINE(FCollisionPoint) {
  const double x = ArgReal(a[0]), y = ArgReal(a[1]);
  const bool prec = ArgBool(a[3]);
  // a[2] is the object, a[3] selects the precise test and a[4] leaves out the caller.
  Id(r, Search(self, ArgInt(a[2]), ArgBool(a[4]), [&](CInstance* i) { return Collision_Point(i, prec, x, y); }));
}
ZR_ROUTINE(FCollisionRectangle) {
  const double x1 = ArgReal(a[0]), y1 = ArgReal(a[1]), x2 = ArgReal(a[2]), y2 = ArgReal(a[3]);
  const bool prec = ArgBool(a[5]);
  Id(r, Search(self, ArgInt(a[4]), ArgBool(a[6]),
               [&](CInstance* i) { return Collision_Rectangle(i, prec, x1, y1, x2, y2); }));
}
ZR_ROUTINE(FCollisionEllipse) {
  const double x1 = ArgReal(a[0]), y1 = ArgReal(a[1]), x2 = ArgReal(a[2]), y2 = ArgReal(a[3]);
  const bool prec = ArgBool(a[5]);
  Id(r, Search(self, ArgInt(a[4]), ArgBool(a[6]),
               [&](CInstance* i) { return Collision_Ellipse(i, prec, x1, y1, x2, y2); }));
}
ZR_ROUTINE(FCollisionCircle) {
  const double xc = ArgReal(a[0]), yc = ArgReal(a[1]), rad = ArgReal(a[2]);
  const bool prec = ArgBool(a[4]);
  Id(r, Search(self, ArgInt(a[3]), ArgBool(a[5]),
               [&](CInstance* i) { return Collision_Ellipse(i, prec, xc - rad, yc - rad, xc + rad, yc + rad); }));
}
ZR_ROUTINE(FCollisionLine) {
  const double x1 = ArgReal(a[0]), y1 = ArgReal(a[1]), x2 = ArgReal(a[2]), y2 = ArgReal(a[3]);
  const bool prec = ArgBool(a[5]);
  Id(r,
     Search(self, ArgInt(a[4]), ArgBool(a[6]), [&](CInstance* i) { return Collision_Line(i, prec, x1, y1, x2, y2); }));
}

ZR_ROUTINE(FPlaceFree) { ReturnBool(r, PlaceFree(self, ArgReal(a[0]), ArgReal(a[1]))); }
ZR_ROUTINE(FPlaceEmpty) { ReturnBool(r, PlaceEmpty(self, ArgReal(a[0]), ArgReal(a[1]))); }
ZR_ROUTINE(FPlaceMeeting) { ReturnBool(r, PlaceMeeting(self, other, ArgReal(a[0]), ArgReal(a[1]), ArgInt(a[2]))); }
ZR_ROUTINE(FInstancePlace) { Id(r, InstancePlace(self, ArgReal(a[0]), ArgReal(a[1]), ArgInt(a[2]))); }
// Unlike position_meeting below, no self or other is given for matching obj.
ZR_ROUTINE(FInstancePosition) { Id(r, InstancePosition(ArgReal(a[0]), ArgReal(a[1]), ArgInt(a[2]), nullptr, nullptr)); }
ZR_ROUTINE(FPositionEmpty) {
  ReturnBool(r, !InstancePosition(ArgReal(a[0]), ArgReal(a[1]), kOwnerAll, nullptr, nullptr));
}
ZR_ROUTINE(FPositionMeeting) {
  ReturnBool(r, InstancePosition(ArgReal(a[0]), ArgReal(a[1]), ArgInt(a[2]), self, other) != nullptr);
}

void PositionDestroy(double x, double y) {
  // The visitor always returns false, so every instance under the point is visited and destroyed,
  // using the precise test.
  ForEachMatching(kOwnerAll, nullptr, nullptr, [&](CInstance* i) {
    if (Collision_Point(i, true, x, y)) DestroyInstance(i);
    return false;
  });
}
ZR_ROUTINE(FPositionDestroy) { PositionDestroy(ArgReal(a[0]), ArgReal(a[1])); }
ZR_ROUTINE(FPositionChange) {
  const double x = ArgReal(a[0]), y = ArgReal(a[1]);
  const int32_t obj = ArgInt(a[2]);
  const bool perf = ArgBool(a[3]);
  // The object is checked once, before any instance is touched; each instance under the point is
  // then changed, with a[3] deciding whether events are performed.
  if (!ObjectExists(obj)) {
    ReportFunctionError("Asking to change into non-existing object: " + std::to_string(obj));
    return;
  }
  ForEachMatching(kOwnerAll, nullptr, nullptr, [&](CInstance* i) {
    if (Collision_Point(i, true, x, y)) ChangeInstance(i, obj, perf);
    return false;
  });
}

ZR_ROUTINE(FMoveRandom) { MoveRandom(self, ArgReal(a[0]), ArgReal(a[1])); }
ZR_ROUTINE(FMoveContact) {
  if (!self) return;
  const double dir = ArgReal(a[0]);
  // From a free place it moves until contact with a solid, and from a blocked one it moves out of
  // solids, up to 1000 steps either way.
  if (PlaceFree(self, self->i_x, self->i_y)) MoveContact(self, dir, 1000, false);
  else MoveOutside(self, dir, 1000, false);
}
ZR_ROUTINE(FMoveContactSolid) { MoveContact(self, ArgReal(a[0]), ArgReal(a[1]), false); }
ZR_ROUTINE(FMoveContactAll) { MoveContact(self, ArgReal(a[0]), ArgReal(a[1]), true); }
ZR_ROUTINE(FMoveOutsideSolid) { ReturnBool(r, MoveOutside(self, ArgReal(a[0]), ArgReal(a[1]), false)); }
ZR_ROUTINE(FMoveOutsideAll) { ReturnBool(r, MoveOutside(self, ArgReal(a[0]), ArgReal(a[1]), true)); }
// move_bounce and move_bounce_solid share this routine, which bounces only against solids.
ZR_ROUTINE(FMoveBounce) { MoveBounce(self, ArgBool(a[0]), false); }
ZR_ROUTINE(FMoveBounceAll) { MoveBounce(self, ArgBool(a[0]), true); }

// Positions of actions are relative to the instance when the flag is set.
double RelX(CInstance* self, double x) { return ArgumentRelative() && self ? x + self->i_x : x; }
double RelY(CInstance* self, double y) { return ArgumentRelative() && self ? y + self->i_y : y; }

ZR_ROUTINE(FActionMoveRandom) { MoveRandom(self, ArgReal(a[0]), ArgReal(a[1])); }
ZR_ROUTINE(FActionMoveContact) { MoveContact(self, ArgReal(a[0]), ArgReal(a[1]), ArgBool(a[2])); }
// a[1] equal to 1 bounces against all instances; any other value bounces against solids only.
ZR_ROUTINE(FActionBounce) { MoveBounce(self, ArgBool(a[0]), ArgInt(a[1]) == 1); }
ZR_ROUTINE(FActionKillPosition) { PositionDestroy(RelX(self, ArgReal(a[0])), RelY(self, ArgReal(a[1]))); }
ZR_ROUTINE(FActionIfEmpty) {
  const double x = RelX(self, ArgReal(a[0])), y = RelY(self, ArgReal(a[1]));
  // A nonzero a[2] tests against all instances, and 0 against solids only; action_if_collision
  // below answers the opposite of the same test.
  ReturnBool(r, ArgReal(a[2]) != 0 ? PlaceEmpty(self, x, y) : PlaceFree(self, x, y));
}
ZR_ROUTINE(FActionIfCollision) {
  const double x = RelX(self, ArgReal(a[0])), y = RelY(self, ArgReal(a[1]));
  ReturnBool(r, !(ArgReal(a[2]) != 0 ? PlaceEmpty(self, x, y) : PlaceFree(self, x, y)));
}
ZR_ROUTINE(FActionIfObject) {
  ReturnBool(r, PlaceMeeting(self, other, RelX(self, ArgReal(a[1])), RelY(self, ArgReal(a[2])), ArgInt(a[0])));
}

}  // namespace

const RoutineEntry kCollisionRoutines[] = {
    {"collision_point", FCollisionPoint},
    {"collision_rectangle", FCollisionRectangle},
    {"collision_circle", FCollisionCircle},
    {"collision_ellipse", FCollisionEllipse},
    {"collision_line", FCollisionLine},
    {"place_free", FPlaceFree},
    {"place_empty", FPlaceEmpty},
    {"place_meeting", FPlaceMeeting},
    {"instance_place", FInstancePlace},
    {"instance_position", FInstancePosition},
    {"position_empty", FPositionEmpty},
    {"position_meeting", FPositionMeeting},
    {"position_destroy", FPositionDestroy},
    {"position_change", FPositionChange},
    {"move_random", FMoveRandom},
    {"move_contact", FMoveContact},
    {"move_contact_solid", FMoveContactSolid},
    {"move_contact_all", FMoveContactAll},
    {"move_outside_solid", FMoveOutsideSolid},
    {"move_outside_all", FMoveOutsideAll},
    {"move_bounce", FMoveBounce},
    {"move_bounce_solid", FMoveBounce},
    {"move_bounce_all", FMoveBounceAll},
    {"action_move_random", FActionMoveRandom},
    {"action_move_contact", FActionMoveContact},
    {"action_bounce", FActionBounce},
    {"action_kill_position", FActionKillPosition},
    {"action_if_empty", FActionIfEmpty},
    {"action_if_collision", FActionIfCollision},
    {"action_if_object", FActionIfObject},
};

void InstallCollisionFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kCollisionRoutines) install(e.name, e.routine);
}

}  // namespace zr
