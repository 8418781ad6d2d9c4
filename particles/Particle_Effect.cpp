/*
 * Makes the twelve ready-made effects from two particle systems and a table of 38 types. Both
 * systems and all the types are created on the first EffectCreate, and each is held by index and
 * generation, so one a script destroyed is made again later. Every call reconfigures the type for
 * the given kind and size, scaling speeds, growth and gravity by the speed factor and lives by its
 * inverse, and then emits particles. EffectClear empties both systems, and EffectReset only
 * forgets the handles.
 */
#include "Particle_Effect.h"

#include <algorithm>
#include <cmath>

#include "Particle_Form.h"
#include "Particle_Main.h"
#include "code/Function_Math.h"
#include "code/Variable_Class.h"
#include "runner/Game_Tables.h"
#include "runner/Run_Main.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

// A handle that knows when its slot was destroyed or taken by someone else.
struct RHeld {
  // index -1 and gen 0 mean nothing is held yet.
  int32_t index = -1;
  uint32_t gen = 0;
};

// The types, by place: explosion coloured S M L (0-2) and dark S M L (3-5),
// then three per size for ring, ellipse, firework, smoke, smoke-up, star,
// spark, flare and cloud (6-32), rain (33), snow (34), and three kept spare
// (35-37) so that the effects take 38 type slots.
constexpr int kEffectTypes = 38;
constexpr int kRainType = 33, kSnowType = 34;

// The systems for below and above; they are made on demand by EnsureSystem.
RHeld g_below, g_above;
// This flag makes the first effect create all 38 types in one go. After that, EffectType replaces
// them one at a time.
bool g_types_made = false;
RHeld g_types[kEffectTypes];

// Both an existing index and a matching generation are required, so an index reused by a script
// counts as not held.
bool HeldSystem(const RHeld& h) { return PartSystemExists(h.index) && PartSystemGeneration(h.index) == h.gen; }
bool HeldType(const RHeld& h) { return PartTypeExists(h.index) && PartTypeGeneration(h.index) == h.gen; }

void EnsureSystem(RHeld& h, double depth) {
  if (HeldSystem(h)) return;
  h.index = PartSystemCreate();
  h.gen = PartSystemGeneration(h.index);
  // The depth is set only when a system is made, so a depth a script later gives the system stays.
  PartSystem(h.index)->depth = depth;
}

RHeld MakeType() {
  RHeld h;
  h.index = PartTypeCreate();
  h.gen = PartTypeGeneration(h.index);
  return h;
}

// The effect type at place i; one a script destroyed (or whose slot a script
// took for a type of its own) is replaced by a new one.
RParticleType& EffectType(int i) {
  // The returned type is then fully reconfigured by the caller for the effect being made.
  if (!HeldType(g_types[i])) g_types[i] = MakeType();
  return *PartType(g_types[i].index);
}

void Size(RParticleType& t, double mn, double mx) {
  t.sizemin = mn;
  t.sizemax = mx;
}
void Speed(RParticleType& t, double mn, double mx) {
  t.spmin = mn;
  t.spmax = mx;
}
void Dir(RParticleType& t, double mn, double mx) {
  t.dirmin = mn;
  t.dirmax = mx;
}
void Orient(RParticleType& t, double mn, double mx) {
  t.angmin = mn;
  t.angmax = mx;
}
void LifeRange(RParticleType& t, int32_t mn, int32_t mx) {
  t.lifemin = mn;
  t.lifemax = mx;
}

struct RRoomSize {
  double w, h;
  int32_t speed;
};
RRoomSize RoomNow() {
  if (const CLiveRoom* r = CurrentRoom()) return {double(r->r.r_width), double(r->r.r_height), r->r.r_speed};
  // With no current room, the defaults of a CRoom give the width, height and speed.
  const CRoom fallback;
  return {double(fallback.r_width), double(fallback.r_height), fallback.r_speed};
}

// On a reset at the Values stage, EffectReset forgets all handles without destroying anything.
const GameTable kEffectsTable("effects", ResetStage::Values, EffectReset);

}  // namespace

double EffectSpeedFactor(int32_t room_speed, int32_t fps) {
  // Worked values: a room speed of 30 or an fps of 30 gives 1. Room speed 60 at fps 60 gives a
  // ratio of 1.0 < 1.2, so k is 30/60 = 0.5. Room speed 60 at fps 40 gives a ratio of 1.5, so k is
  // 30/40 = 0.75.
  if (room_speed <= 30 || fps <= 30) return 1;
  if (double(room_speed) / fps < 1.2) return 30.0 / room_speed;
  return 30.0 / fps;
}

int32_t EffectSystem(bool above) { return above ? g_above.index : g_below.index; }

// This only drops handles; the engine's systems and types are left as they are.
void EffectReset() {
  g_below = RHeld{};
  g_above = RHeld{};
  g_types_made = false;
  for (RHeld& h : g_types) h = RHeld{};
}

void EffectClear() {
  if (HeldSystem(g_below)) PartParticlesClear(g_below.index);
  if (HeldSystem(g_above)) PartParticlesClear(g_above.index);
}

void EffectCreate(bool above, int32_t kind, double x, double y, int32_t size, int64_t color) {
  // The below system gets depth 100000 and the above system -100000.
  EnsureSystem(g_below, 100000);
  EnsureSystem(g_above, -100000);
  if (!g_types_made) {
    g_types_made = true;
    for (RHeld& h : g_types) h = MakeType();
  }
  // A kind outside 0..11 still makes the systems and types, but emits nothing.
  if (kind < 0 || kind > 11) return;
  const int32_t ps = above ? g_above.index : g_below.index;
  const RRoomSize room = RoomNow();
  const double k = EffectSpeedFactor(room.speed, Fps);
  // Size 0 and 2 map to themselves, and any other value maps to 1. For example, a size of 5 uses
  // the middle tables.
  const int s = size == 0 ? 0 : size == 2 ? 2 : 1;
  auto make = [&](int place, double px, double py, int32_t n, int64_t col) {
    PartParticlesCreateColor(ps, px, py, g_types[place].index, col, n);
  };
  switch (kind) {
    case kEfExplosion: {
      static const double sz[3] = {0.1, 0.3, 0.4}, inc[3] = {0.05, 0.1, 0.2}, v[3] = {2, 4, 7},
                          dec[3] = {0.1, 0.18, 0.2}, la[3] = {10, 12, 15}, lb[3] = {15, 17, 20},
                          dark[3] = {0.1, 0.2, 0.4};
      // Worked case, medium (s = 1) with k = 0.5: the size increment is 0.05, the speed is 2,
      // spincr is -0.09 and the life is 24 to 34 steps.
      RParticleType& t = EffectType(s);
      t.SetShape(10);
      Size(t, sz[s], sz[s]);
      t.sizeincr = inc[s] * k;
      Orient(t, 0, 360);
      Dir(t, 0, 360);
      Speed(t, v[s] * k, v[s] * k);
      t.spincr = -dec[s] * k;
      t.SetAlpha(0.6, 0);
      LifeRange(t, RoundToInt32(la[s] / k), RoundToInt32(lb[s] / k));
      RParticleType& d = EffectType(3 + s);
      d.SetShape(10);
      Size(d, sz[s], sz[s]);
      d.sizeincr = dark[s] * k;
      Orient(d, 0, 360);
      d.SetAlpha(0.8, 0);
      LifeRange(d, RoundToInt32(lb[s] / k), RoundToInt32(lb[s] / k));
      make(s, x, y, 20, color);
      // The dark companion is a single particle with colour 0, drawn at the same point as the
      // twenty coloured ones.
      make(3 + s, x, y, 1, 0);
      break;
    }
    case kEfRing:
    case kEfEllipse: {
      const bool ring = kind == kEfRing;
      static const double ri[3] = {0.15, 0.25, 0.4}, ei[3] = {0.2, 0.35, 0.6}, la[3] = {10, 13, 18},
                          lb[3] = {12, 15, 20};
      // Rings use places 6..8 and ellipses use 9..11, indexed by size.
      const int place = (ring ? 6 : 9) + s;
      RParticleType& t = EffectType(place);
      t.SetShape(6);
      Size(t, 0, 0);
      t.sizeincr = (ring ? ri[s] : ei[s]) * k;
      t.SetAlpha(1, 0);
      LifeRange(t, RoundToInt32(la[s] / k), RoundToInt32(lb[s] / k));
      if (!ring) {
        t.xscale = 1;
        t.yscale = 0.5;
      }
      make(place, x, y, 1, color);
      break;
    }
    case kEfFirework: {
      static const double v[3] = {3, 6, 8}, g[3] = {0.1, 0.15, 0.17}, la[3] = {15, 20, 30}, lb[3] = {25, 30, 40};
      static const int32_t n[3] = {75, 150, 250};
      // Firework always uses place 13; only speed, gravity, life and count vary with size.
      const int place = 12 + 1;  // the middle one serves every size
      RParticleType& t = EffectType(place);
      t.SetShape(8);
      Size(t, 0.1, 0.2);
      Speed(t, 0.5 * k, v[s] * k);
      Dir(t, 0, 360);
      t.SetAlpha(1, 0.4);
      t.grav = g[s] * k;
      t.gravdir = 270;
      LifeRange(t, RoundToInt32(la[s] / k), RoundToInt32(lb[s] / k));
      make(place, x, y, n[s], color);
      break;
    }
    case kEfSmoke:
    case kEfSmokeUp: {
      static const double s1[3] = {0.2, 0.4, 0.4}, s2[3] = {0.4, 0.7, 1}, la[3] = {25, 30, 50};
      static const double u1[3] = {3, 5, 6}, u2[3] = {4, 6, 7};
      static const int32_t n[3] = {6, 11, 16}, rr[3] = {5, 15, 30};
      const bool up = kind == kEfSmokeUp;
      const int place = (up ? 18 : 15) + s;
      RParticleType& t = EffectType(place);
      t.SetShape(10);
      Size(t, s1[s], s2[s]);
      t.sizeincr = -0.01 * k;
      t.SetAlpha(0.4, 0);
      LifeRange(t, RoundToInt32(la[s] / k), RoundToInt32(la[s] / k));
      if (up) {
        Dir(t, 90, 90);
        Speed(t, u1[s] * k, u2[s] * k);
      }
      // Subtracting r from each random draw centres the scatter on (x, y). For example, a small
      // effect uses r = 5.
      const int32_t r = rr[s];
      for (int32_t i = 0; i < n[s]; ++i) {
        const double rx = RandomBelow(2 * r);
        const double ry = RandomBelow(2 * r);
        make(place, x + rx - r, y + ry - r, 1, color);
      }
      break;
    }
    case kEfStar:
    case kEfSpark:
    case kEfFlare: {
      static const double sz[3] = {0.4, 0.75, 1.2}, dec[3] = {0.02, 0.03, 0.04}, la[3] = {20, 25, 30};
      // Star, spark and flare take places 21, 24 and 27 plus the size.
      const int place = (kind == kEfStar ? 21 : kind == kEfSpark ? 24 : 27) + s;
      RParticleType& t = EffectType(place);
      t.SetShape(kind == kEfStar ? 4 : kind == kEfSpark ? 9 : 8);
      Size(t, sz[s], sz[s]);
      t.sizeincr = -dec[s] * k;
      Orient(t, 0, 360);
      LifeRange(t, RoundToInt32(la[s] / k), RoundToInt32(la[s] / k));
      make(place, x, y, 1, color);
      break;
    }
    case kEfCloud: {
      static const double sz[3] = {2, 4, 8};
      const int place = 30 + s;
      RParticleType& t = EffectType(place);
      t.SetShape(10);
      Size(t, sz[s], sz[s]);
      t.xscale = 1;
      t.yscale = 0.5;
      t.alphastart = 0;
      t.alphamiddle = 0.3;
      t.alphaend = 0;
      // The life is 100 steps at k = 1 and 200 at k = 0.5.
      LifeRange(t, RoundToInt32(100 / k), RoundToInt32(100 / k));
      make(place, x, y, 1, color);
      break;
    }
    case kEfRain: {
      static const int32_t n[3] = {2, 5, 9};
      RParticleType& t = EffectType(kRainType);
      t.SetShape(3);
      Size(t, 0.2, 0.3);
      t.angdir = true;
      Orient(t, 0, 0);
      Speed(t, 7 * k, 7 * k);
      Dir(t, 260, 260);
      t.SetAlpha(0.4);
      // The life follows the room height: a height of 480 at k = 1 gives 96 steps, and snow's 0.5
      // factor gives 240.
      const int32_t life = RoundToInt32(0.2 * room.h / k);
      LifeRange(t, life, life);
      for (int32_t i = 0; i < n[s]; ++i) {
        // The horizontal spread is RandomDraw() times 1.2 times the room width; snow uses the same
        // spread moved 60 to the left.
        const double px = RandomDraw() * 1.2 * room.w;
        const double py = double(RandomBelow(20)) - 30;
        make(kRainType, px, py, 1, color);
      }
      break;
    }
    case kEfSnow: {
      static const int32_t n[3] = {1, 3, 7};
      RParticleType& t = EffectType(kSnowType);
      t.SetShape(13);
      Size(t, 0.1, 0.25);
      t.SetAlpha(0.6);
      Orient(t, 0, 360);
      Speed(t, 2.5 * k, 3 * k);
      Dir(t, 240, 300);
      t.dirrand = 20;
      const int32_t life = RoundToInt32(0.5 * room.h / k);
      LifeRange(t, life, life);
      for (int32_t i = 0; i < n[s]; ++i) {
        const double px = RandomDraw() * 1.2 * room.w - 60;
        const double py = double(RandomBelow(20)) - 30;
        make(kSnowType, px, py, 1, color);
      }
      break;
    }
  }
}

}  // namespace zr
