/*
 * Allocates instances from a pool and keeps their derived state in step. The sprite, mask, scale,
 * angle and position setters recompute the bounding box. The motion setters keep the polar pair
 * (direction, speed) and the components (hspeed, vspeed) matched, each change deriving the other
 * pair. Sprite data comes only through the query installed by SetSpriteQuery; until one is
 * installed, every sprite counts as missing and the box is the no-box value. Directions are
 * degrees counter-clockwise with y pointing down, which is why vspeed takes the negated sine.
 */
#include "Instance_Class.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Object_Class.h"
#include "code/Function_Math.h"

namespace zr {

namespace {
TSpriteQuery g_sprite_query = nullptr;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

// Values within 0.0001 of an integer become that integer, so cos(90°)·5 ≈ 3e-16 becomes 0.
double Snap(double v) {
  const double r = RoundHalfEven(v);
  return std::fabs(v - r) < 0.0001 ? r : v;
}
// Halves round to even: 2.5 gives 2.
int32_t Round32(double v) { return int32_t(RoundHalfEven(v)); }
}  // namespace

// --- The instance pool ------------------------------------------------------
//
// Instances are carved from blocks of 256 and freed slots are reused, newest
// first. The blocks stay for the rest of the run. Under AddressSanitizer each
// instance is allocated on its own, so that a use after destruction is caught.

namespace {
constexpr size_t kPoolBlock = 256;
// The free list is threaded through the memory of the free slots themselves.
struct FreeSlot {
  FreeSlot* next;
};
FreeSlot* g_free_slots = nullptr;
std::vector<void*> g_pool_blocks;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
}  // namespace

// Only allocations of exactly sizeof(CInstance) are pooled; any other size, and every allocation
// in sanitizer builds, goes to aligned global new. delete makes the same choice from the same
// size.
void* CInstance::operator new(size_t size) {
  if (!kPooled || size != sizeof(CInstance)) return ::operator new(size, std::align_val_t(alignof(CInstance)));
  if (!g_free_slots) {
    char* block = static_cast<char*>(::operator new(size * kPoolBlock, std::align_val_t(alignof(CInstance))));
    g_pool_blocks.push_back(block);
    // Slots are pushed from the highest address down, so the lowest ends on top of the list.
    for (size_t i = kPoolBlock; i-- > 0;) {  // the lowest address is handed out first
      auto* slot = reinterpret_cast<FreeSlot*>(block + i * size);
      slot->next = g_free_slots;
      g_free_slots = slot;
    }
  }
  FreeSlot* slot = g_free_slots;
  g_free_slots = slot->next;
  return slot;
}

void CInstance::operator delete(void* p, size_t size) {
  if (!p) return;
  if (!kPooled || size != sizeof(CInstance)) {
    ::operator delete(p, std::align_val_t(alignof(CInstance)));
    return;
  }
  auto* slot = static_cast<FreeSlot*>(p);
  slot->next = g_free_slots;
  g_free_slots = slot;
}

void SetSpriteQuery(TSpriteQuery query) { g_sprite_query = query; }
uint64_t g_box_changes = 0;
bool QuerySprite(int32_t sprite, RSpriteInfo& info) { return g_sprite_query && sprite >= 0 && g_sprite_query(sprite, info); }

// SetObjectIndex computes a box while the position is still 0; the final ComputeBoundingBox redoes
// it at the real position.
CInstance::CInstance(int32_t id, int32_t objectindex, double x, double y) {
  SetObjectIndex(objectindex);
  i_x = i_xstart = i_xprevious = x;
  i_y = i_ystart = i_yprevious = y;
  i_id = id;
  ComputeBoundingBox();
}

// i_destroying is not among the copied fields, and the box is copied as it stands rather than
// recomputed.
void CInstance::Assign(const CInstance& o) {
  if (this == &o) return;
  i_id = o.i_id;
  i_spriteindex = o.i_spriteindex;
  i_imageindex = o.i_imageindex;
  i_imagespeed = o.i_imagespeed;
  i_imagescalex = o.i_imagescalex;
  i_imagescaley = o.i_imagescaley;
  i_imageangle = o.i_imageangle;
  i_imagealpha = o.i_imagealpha;
  i_imageblend = o.i_imageblend;
  i_maskindex = o.i_maskindex;
  i_depth = o.i_depth;
  i_x = o.i_x, i_y = o.i_y;
  i_xstart = o.i_xstart, i_ystart = o.i_ystart;
  i_xprevious = o.i_xprevious, i_yprevious = o.i_yprevious;
  i_direction = o.i_direction;
  i_speed = o.i_speed;
  i_friction = o.i_friction;
  i_gravitydir = o.i_gravitydir;
  i_gravity = o.i_gravity;
  i_hspeed = o.i_hspeed, i_vspeed = o.i_vspeed;
  i_bbox = o.i_bbox;
  i_visible = o.i_visible, i_solid = o.i_solid, i_persistent = o.i_persistent;
  i_objectindex = o.i_objectindex;
  i_object = o.i_object;
  i_timer = o.i_timer;
  i_vars.Assign(o.i_vars);
  i_marked = o.i_marked;
  i_deactivated = o.i_deactivated;
  i_pathindex = o.i_pathindex;
  i_pathposition = o.i_pathposition, i_pathpositionprevious = o.i_pathpositionprevious;
  i_pathspeed = o.i_pathspeed;
  i_pathscale = o.i_pathscale;
  i_pathorientation = o.i_pathorientation;
  i_pathend = o.i_pathend;
  i_pathxstart = o.i_pathxstart, i_pathystart = o.i_pathystart;
  i_timelineindex = o.i_timelineindex;
  i_timelineposition = o.i_timelineposition;
  i_timelinespeed = o.i_timelinespeed;
  SetTimeLineRunning(o.i_timelinerunning);
  i_timelineloop = o.i_timelineloop;
  i_initcode = o.i_initcode;
}

void CInstance::SetObjectIndex(int32_t index) {
  i_objectindex = index;
  i_object = GetObject(index);
  // For an unknown object only the index and the null pointer are stored.
  if (!i_object) return;
  SetSpriteIndex(i_object->o_spriteindex);
  i_maskindex = i_object->o_mask;
  i_depth = i_object->o_depth;
  i_solid = i_object->o_solid;
  i_visible = i_object->o_visible;
  i_persistent = i_object->o_persistent;
  ComputeBoundingBox();
}

void CInstance::SetSpriteIndex(int32_t index) {
  i_spriteindex = index;
  // With 3 frames, an index of 3.7 floors to 3, which is not below 3, so it goes back to 0.
  // Without a sprite the frame count is 0, so any index of 0 or more goes back to 0.
  if (std::floor(i_imageindex) >= ImageNumber()) i_imageindex = 0;
  ComputeBoundingBox();
}

void CInstance::SetMaskIndex(int32_t index) {
  i_maskindex = index;
  ComputeBoundingBox();
}

void CInstance::SetImageXScale(double v) {
  // An unchanged value returns early, sparing a recompute and a count in g_box_changes.
  if (v == i_imagescalex) return;
  i_imagescalex = v;
  ComputeBoundingBox();
}

void CInstance::SetImageYScale(double v) {
  if (v == i_imagescaley) return;
  i_imagescaley = v;
  ComputeBoundingBox();
}

void CInstance::SetImageAngle(double v) {
  if (v == i_imageangle) return;
  i_imageangle = v;
  ComputeBoundingBox();
}


void CInstance::SpeedFromComponents() {
  double d;
  // With y pointing down, hspeed 0 and vspeed -3 give 90 (up). hspeed 3 and vspeed 3 give atan2 =
  // 45, which is above 0, so the direction is 315.
  if (i_hspeed == 0) {
    d = i_vspeed > 0 ? 270 : i_vspeed < 0 ? 90 : 0;
  } else {
    const double a = std::atan2(i_vspeed, i_hspeed) / kRad;
    d = a > 0 ? 360 - a : -a;
  }
  d = Snap(d);
  // Wraps into [0, 360): -90 gives 270.
  i_direction = d - 360 * std::floor(d / 360);
  i_speed = Snap(std::sqrt(i_hspeed * i_hspeed + i_vspeed * i_vspeed));
}

void CInstance::ComponentsFromSpeed() {
  // Direction 90 with speed 4 gives hspeed 0 and vspeed -4.
  i_hspeed = Snap(std::cos(i_direction * kRad) * i_speed);
  i_vspeed = Snap(-std::sin(i_direction * kRad) * i_speed);
}

void CInstance::SetDirection(double v) {
  if (v == i_direction) return;
  // 450 gives 90. The early return compares the value before wrapping.
  i_direction = v - 360 * std::floor(v / 360);
  ComponentsFromSpeed();
}

void CInstance::SetSpeed(double v) {
  if (v == i_speed) return;
  i_speed = v;
  ComponentsFromSpeed();
}

void CInstance::SetHspeed(double v) {
  if (v == i_hspeed) return;
  i_hspeed = v;
  SpeedFromComponents();
}

void CInstance::SetVspeed(double v) {
  if (v == i_vspeed) return;
  i_vspeed = v;
  SpeedFromComponents();
}

void CInstance::AddTo_Speed(double amount, double dir) {
  // Adds a vector. Gravity 0.5 toward 270 adds 0.5 to vspeed.
  i_hspeed += std::cos(dir * kRad) * amount;
  i_vspeed -= std::sin(dir * kRad) * amount;
  SpeedFromComponents();
}

void CInstance::Adapt_Speed() {
  if (i_friction != 0) {
    const double s = i_speed;
    // Friction moves speed toward 0 and stops there rather than crossing it: speed 0.3 with
    // friction 0.5 gives n = -0.2, so speed becomes 0. A speed of 0 is left alone.
    const double n = s > 0 ? s - i_friction : s + i_friction;
    if ((s > 0 && n < 0) || (s < 0 && n > 0)) SetSpeed(0);
    else if (s != 0) SetSpeed(n);
  }
  if (i_gravity != 0) AddTo_Speed(i_gravity, i_gravitydir);
}

int32_t CInstance::SpriteFrames() const {
  RSpriteInfo info;
  return QuerySprite(i_spriteindex, info) ? info.frames : 0;
}

bool CInstance::HasBox() const {
  RSpriteInfo info;
  return QuerySprite(i_spriteindex, info) || QuerySprite(i_maskindex, info);
}

void CInstance::ComputeSpriteBox() {
  // The mask takes priority over the sprite.
  const int32_t sprite = i_maskindex >= 0 ? i_maskindex : i_spriteindex;
  if (sprite < 0) {
    i_bbox = RBox{};
    return;
  }
  RSpriteInfo s;
  if (!QuerySprite(sprite, s)) {
    i_bbox = RBox{};
    return;
  }
  const double L = s.box.left, T = s.box.top, R = s.box.right, B = s.box.bottom;
  const double ox = s.xorigin, oy = s.yorigin, xs = i_imagescalex, ys = i_imagescaley;
  RBox b;
  // Unrotated, with L = 0, R = 15, xorigin 8, scale 1 and x = 100: left = 92 and right = 107. A
  // negative scale swaps the ends.
  if (i_imageangle == 0) {
    b.left = Round32((L - ox) * xs + i_x);
    b.right = Round32((R - ox + 1) * xs + i_x - 1);
    if (b.right < b.left) std::swap(b.left, b.right);
    b.top = Round32((T - oy) * ys + i_y);
    b.bottom = Round32(i_y + ys * (B - oy + 1) - 1);
    if (b.bottom < b.top) std::swap(b.top, b.bottom);
  } else {
    // Each rotated extent is the min or max of the cosine and sine products with the rectangle's
    // edges, after the edges are put in order.
    const double l = std::min(L, R), r = std::max(L, R), t = std::min(T, B), bo = std::max(T, B);
    const double c = std::cos(i_imageangle * kRad), sn = std::sin(i_imageangle * kRad);
    const double xa = (l - ox) * xs, xb = (r - ox + 1) * xs - 1, ya = (t - oy) * ys, yb = (bo - oy + 1) * ys - 1;
    b.left = Round32(i_x + std::min(c * xa, c * xb) + std::min(sn * ya, sn * yb));
    b.right = Round32(i_x + std::max(c * xa, c * xb) + std::max(sn * ya, sn * yb));
    b.top = Round32(i_y + std::min(c * ya, c * yb) - std::max(sn * xa, sn * xb));
    b.bottom = Round32(i_y + std::max(c * ya, c * yb) - std::min(sn * xa, sn * xb));
  }
  i_bbox = b;
}

}  // namespace zr
