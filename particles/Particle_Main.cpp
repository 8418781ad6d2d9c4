/*
 * Keeps the tables of particle types and particle systems, and creates, updates and draws their
 * particles. Types and systems live in slot vectors: a destroyed slot is reset and reused by the
 * next create, and each create bumps a per-slot generation counter. Each system holds its
 * particles as parallel arrays in RParticles, along with vectors of emitters, attractors,
 * destroyers, deflectors and changers. PartSystemUpdate runs age, move, deflect, change, destroy,
 * appearance and emit in that order. Drawing batches quads by texture and blend mode, and the
 * depth queries let a caller draw the automatic systems level by level from the highest depth
 * down.
 */
#include "Particle_Main.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "Particle_Form.h"
#include "code/Code_Error.h"
#include "code/Function_Math.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "runner/Game_Tables.h"

namespace zr {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// The arrays grow by this many particles at least.
constexpr int32_t kGrowBlock = 100;

// Slot tables whose index is the handle given out; the gen vectors run parallel, only grow, and
// count how often each slot was created.
std::vector<RParticleType> g_types;
std::vector<uint32_t> g_type_gen;
// Held by pointer, so a RParticleSystem* stays valid while the table grows.
std::vector<std::unique_ptr<RParticleSystem>> g_systems;
std::vector<uint32_t> g_system_gen;

// What TypeOf answers for an index that has no slot.
const RParticleType kDefaultType{};

// The type a particle follows: a destroyed type is a slot reset to the
// defaults; an index beyond the table (none is made so) reads the defaults too.
inline const RParticleType& TypeOf(int32_t t) {
  return (t >= 0 && size_t(t) < g_types.size()) ? g_types[size_t(t)] : kDefaultType;
}

// Rounds to nearest, maps NaN to 0 and clamps to the int32 range; e.g. 2.5 gives 2 under the
// default rounding mode, and 3e10 gives 2147483647.
int32_t ToInt(double v) {
  const double r = std::nearbyint(v);
  if (!(r == r)) return 0;
  return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Triangle wave in [-1, 1] of phase p and period n.
inline double Tri(int64_t p, int n) {
  // Negative phases are moved into [0, n); with n 20, phase 0 gives -1, 5 gives 0, 10 gives 1 and
  // 15 gives 0 again.
  int64_t m = p % n;
  if (m < 0) m += n;
  const double w = double(m) / (n / 4.0);
  return (w > 2 ? 4 - w : w) - 1;
}

// Packed colour of a newborn particle, red in the low byte. RGB draws each channel between its
// pair of bounds; HSV draws three components and converts them; Mix blends the first two colours
// by a random fraction. Every other mode, the two- and three-colour gradients included, starts at
// the first colour.
int64_t BirthColor(const RParticleType& T) {
  const double* c = T.colpar;
  switch (T.colmode) {
    case kColorRGB: {
      const int64_t r = ToInt(PartRandom(0, c[0], c[1]));
      const int64_t g = ToInt(PartRandom(0, c[2], c[3]));
      const int64_t b = ToInt(PartRandom(0, c[4], c[5]));
      return r + 256 * g + 65536 * b;
    }
    case kColorHSV: {
      const double h = ToInt(PartRandom(0, c[0], c[1]));
      const double s = ToInt(PartRandom(0, c[2], c[3]));
      const double v = ToInt(PartRandom(0, c[4], c[5]));
      return Make_Color_HSV(h, s, v);
    }
    case kColorMix: return Merge_Color(int64_t(c[0]), int64_t(c[1]), RandomDraw());
    default: return int64_t(c[0]);
  }
}

// The fields of a particle made by a type, before it is stored.
struct Fresh {
  int32_t type, age, life, spritestart, ran;
  double x, y, speed, dir, ang, alpha, size;
  int64_t color;
};

void MakeFresh(int32_t t, const RParticleType& T, double x, double y, Fresh& f) {
  f.type = t;
  f.x = x;
  f.y = y;
  f.speed = PartRandom(0, T.spmin, T.spmax);
  f.dir = PartRandom(0, T.dirmin, T.dirmax);
  f.ang = PartRandom(0, T.angmin, T.angmax);
  f.life = ToInt(PartRandom(0, T.lifemin, T.lifemax));
  f.age = 0;
  f.color = BirthColor(T);
  f.alpha = T.alphastart;
  f.size = PartRandom(0, T.sizemin, T.sizemax);
  // A random start frame, taken modulo the frame count when drawn, and a random phase for the
  // triangle-wave wobbles in Move and DrawParticle.
  f.spritestart = T.spriterandom ? int32_t(RandomBelow(10000)) : 0;
  f.ran = int32_t(RandomBelow(100000));
}

void Store(RParticles& P, int32_t k, const Fresh& f) {
  P.type[k] = f.type;
  P.age[k] = f.age;
  P.life[k] = f.life;
  P.spritestart[k] = f.spritestart;
  P.ran[k] = f.ran;
  // The old position starts equal to the new one, so the particle shows no motion before its first
  // Move.
  P.x[k] = P.xold[k] = f.x;
  P.y[k] = P.yold[k] = f.y;
  P.speed[k] = f.speed;
  P.dir[k] = f.dir;
  P.ang[k] = f.ang;
  P.alpha[k] = f.alpha;
  P.size[k] = f.size;
  P.color[k] = f.color;
  // Clears any stale mark left in a reused index.
  P.dead[k] = 0;
}

// Room for one more particle; false (reported once) at the limit or when
// the memory is not there.
bool RoomForOne(RParticleSystem& s) {
  RParticles& P = s.p;
  // Growth is by at least 100 and otherwise by half: capacity 0 becomes 100, 100 becomes 200 and
  // 1000 becomes 1500, never past kMaxParticlesPerSystem.
  if (P.count < P.capacity) return true;
  if (P.count < kMaxParticlesPerSystem) {
    const int64_t want = std::max<int64_t>(int64_t(P.capacity) + kGrowBlock, int64_t(P.capacity) * 3 / 2);
    if (P.Reserve(int32_t(std::min<int64_t>(want, kMaxParticlesPerSystem)))) return true;
  }
  // Reported once per system until PartParticlesClear or a reset clears the flag, so a runaway
  // type does not flood the report.
  if (!s.overflow_reported) {
    s.overflow_reported = true;
    ReportNonFatal("Too many particles in a particle system (" + std::to_string(P.count) +
                   "): no more are made until some die. A particle type that makes particles of its own type "
                   "on every step or at its death multiplies without end.");
  }
  return false;
}

// Appends one particle of a valid type; false when there is no room.
bool Append(RParticleSystem& s, int32_t t, const RParticleType& T, double x, double y, int64_t* color) {
  if (!RoomForOne(s)) return false;
  Fresh f;
  MakeFresh(t, T, x, y, f);
  // A given colour overrides the drawn one, yet the random draws still happen, so the random
  // sequence is the same with or without a colour.
  if (color) f.color = *color;
  Store(s.p, s.p.count++, f);
  return true;
}

void CreateParticles(RParticleSystem& s, double x, double y, int32_t t, int32_t n, int64_t* color) {
  const RParticleType* T = PartType(t);
  // An unknown or destroyed type makes nothing, and creation stops at the first particle that
  // finds no room.
  if (!T) return;
  for (int32_t i = 0; i < n; ++i)
    if (!Append(s, t, *T, x, y, color)) return;
}

template <class E>
int32_t CreateSlot(std::vector<E>& v) {
  // Reuses the first unused slot, reset to its defaults, so indices stay small; otherwise appends
  // a new one.
  for (size_t i = 0; i < v.size(); ++i)
    if (!v[i].created) {
      v[i] = E{};
      v[i].created = true;
      return int32_t(i);
    }
  v.emplace_back();
  v.back().created = true;
  return int32_t(v.size() - 1);
}

template <class E>
E* Slot(std::vector<E>& v, int32_t ind) {
  return (ind >= 0 && size_t(ind) < v.size() && v[size_t(ind)].created) ? &v[size_t(ind)] : nullptr;
}

void ResetSystem(RParticleSystem& s) {
  // The particle arrays keep their memory but lose their particles; everything else, elements and
  // flags included, returns to its defaults.
  RParticles keep = std::move(s.p);
  keep.count = 0;
  s = RParticleSystem{};
  s.p = std::move(keep);
}

const GameTable kParticlesTable("particles", ResetStage::Values, PartResetAll);

}  // namespace

// ---- particle arrays ----------------------------------------------------------------

bool RParticles::Reserve(int32_t n) {
  // Grows every array to n; if an allocation fails, capacity stays as it was, so count never
  // passes a size that all arrays are known to have.
  if (n <= capacity) return true;
  try {
    const size_t m = size_t(n);
    for (auto* v : {&type, &age, &life, &spritestart, &ran}) v->resize(m);
    for (auto* v : {&x, &y, &xold, &yold, &speed, &dir, &ang, &alpha, &size}) v->resize(m);
    color.resize(m);
    dead.resize(m);
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity = n;
  return true;
}

// Copies one particle down during compaction; dead is set to 0 because only live particles are
// moved.
void RParticles::Move(int32_t to, int32_t from) {
  type[to] = type[from];
  age[to] = age[from];
  life[to] = life[from];
  spritestart[to] = spritestart[from];
  ran[to] = ran[from];
  x[to] = x[from];
  y[to] = y[from];
  xold[to] = xold[from];
  yold[to] = yold[from];
  speed[to] = speed[from];
  dir[to] = dir[from];
  ang[to] = ang[from];
  alpha[to] = alpha[from];
  size[to] = size[from];
  color[to] = color[from];
  dead[to] = 0;
}

// Stable compaction: survivors keep their relative order, so lower indices still hold particles
// appended earlier.
void RParticles::Compact() {
  int32_t w = 0;
  for (int32_t r = 0; r < count; ++r) {
    if (dead[r]) continue;
    if (w != r) Move(w, r);
    ++w;
  }
  count = w;
}

// ---- random values ---------------------------------------------------------------------

double PartRandom(int32_t distr, double min, double max) {
  // An empty or inverted range, or NaN bounds, gives min.
  if (!(max > min)) return min;
  // Distributions 1 and 2 draw d in [-3, 3] by rejection, keeping it with probability exp(-d^2/2),
  // a Gaussian cut at three deviations. Distribution 1 puts the peak in the middle (d 0 gives the
  // midpoint). Distribution 2 moves the negative half up by 6, so the peak lands at both ends (d
  // -0.5 gives min plus 5.5/6 of the range).
  if (distr == 1 || distr == 2) {
    double d;
    do d = (RandomDraw() - 0.5) * 6;
    while (!(std::exp(-d * d / 2) > RandomDraw()));
    if (distr == 1) return min + (max - min) * (d + 3) / 6;
    if (d < 0) d += 6;
    return min + (max - min) * d / 6;
  }
  return min + (max - min) * RandomDraw();
}

int32_t PartChanceNumber(int32_t n) {
  // A count of zero or more is exact; a negative count -m makes one particle when RandomBelow(m)
  // draws 0, and none otherwise.
  if (n >= 0) return n;
  // Negated in 64 bits, so the most negative int32 does not overflow.
  const int64_t m = -int64_t(n);
  return RandomBelow(m) == 0 ? 1 : 0;
}

// ---- types --------------------------------------------------------------------------------

int32_t PartTypeCreate() {
  size_t i = 0;
  while (i < g_types.size() && g_types[i].created) ++i;
  if (i == g_types.size()) {
    g_types.emplace_back();
    g_type_gen.push_back(0);
  }
  g_types[i] = RParticleType{};
  g_types[i].created = true;
  // Bumped on each create, so a caller holding an index and its generation can tell that the slot
  // was destroyed and reused since.
  ++g_type_gen[i];
  return int32_t(i);
}

void PartTypeDestroy(int32_t ind) {
  if (!PartType(ind)) return;
  // The slot keeps its place but returns to the defaults with created false; living particles of
  // this type then follow the defaults through TypeOf until they die.
  g_types[size_t(ind)] = RParticleType{};
}

bool PartTypeExists(int32_t ind) { return PartType(ind) != nullptr; }

// Unlike destroying, the slot stays in use and keeps its generation.
void PartTypeClear(int32_t ind) {
  if (!PartType(ind)) return;
  g_types[size_t(ind)] = RParticleType{};
  g_types[size_t(ind)].created = true;
}

RParticleType* PartType(int32_t ind) { return Slot(g_types, ind); }

uint32_t PartTypeGeneration(int32_t ind) {
  return (ind >= 0 && size_t(ind) < g_type_gen.size()) ? g_type_gen[size_t(ind)] : 0;
}

int32_t PartTypeCount() { return int32_t(g_types.size()); }

// ---- systems ------------------------------------------------------------------------------

int32_t PartSystemCreate() {
  // The pictures must exist before any system can draw a built-in shape.
  ParticleShapesBuild();
  size_t i = 0;
  while (i < g_systems.size() && g_systems[i]->created) ++i;
  if (i == g_systems.size()) {
    g_systems.push_back(std::make_unique<RParticleSystem>());
    g_system_gen.push_back(0);
  }
  // A reused system keeps the particle memory of its previous use, through ResetSystem.
  ResetSystem(*g_systems[i]);
  g_systems[i]->created = true;
  ++g_system_gen[i];
  return int32_t(i);
}

void PartSystemDestroy(int32_t ind) {
  if (!PartSystem(ind)) return;
  // The arrays go with the system: a destroyed system holds no memory.
  *g_systems[size_t(ind)] = RParticleSystem{};
}

bool PartSystemExists(int32_t ind) { return PartSystem(ind) != nullptr; }

void PartSystemClear(int32_t ind) {
  RParticleSystem* s = PartSystem(ind);
  if (!s) return;
  ResetSystem(*s);
  s->created = true;
}

RParticleSystem* PartSystem(int32_t ind) {
  if (ind < 0 || size_t(ind) >= g_systems.size() || !g_systems[size_t(ind)]->created) return nullptr;
  return g_systems[size_t(ind)].get();
}

uint32_t PartSystemGeneration(int32_t ind) {
  return (ind >= 0 && size_t(ind) < g_system_gen.size()) ? g_system_gen[size_t(ind)] : 0;
}

int32_t PartSystemCount() { return int32_t(g_systems.size()); }

// Frees all particle memory; indices and generations start again from 0.
void PartResetAll() {
  g_types.clear();
  g_type_gen.clear();
  g_systems.clear();
  g_system_gen.clear();
}

// ---- particles ------------------------------------------------------------------------------

void PartParticlesCreate(int32_t ps, double x, double y, int32_t type, int32_t number) {
  if (RParticleSystem* s = PartSystem(ps)) CreateParticles(*s, x, y, type, number, nullptr);
}

void PartParticlesCreateColor(int32_t ps, double x, double y, int32_t type, int64_t color, int32_t number) {
  if (RParticleSystem* s = PartSystem(ps)) CreateParticles(*s, x, y, type, number, &color);
}

void PartParticlesClear(int32_t ps) {
  if (RParticleSystem* s = PartSystem(ps)) {
    // Only the count is reset, so the arrays keep their capacity; clearing the flag lets a later
    // overflow be reported again.
    s->p.count = 0;
    s->overflow_reported = false;
  }
}

int32_t PartParticlesCount(int32_t ps) {
  const RParticleSystem* s = PartSystem(ps);
  return s ? s->p.count : 0;
}

// ---- elements ---------------------------------------------------------------------------------

int32_t PartElementCreate(int32_t ps, PartElement kind) {
  RParticleSystem* s = PartSystem(ps);
  if (!s) return -1;
  switch (kind) {
    case PartElement::Emitter: return CreateSlot(s->emitters);
    case PartElement::Attractor: return CreateSlot(s->attractors);
    case PartElement::Destroyer: return CreateSlot(s->destroyers);
    case PartElement::Deflector: return CreateSlot(s->deflectors);
    case PartElement::Changer: return CreateSlot(s->changers);
  }
  return -1;
}

namespace {
template <class Fn>
void WithElement(int32_t ps, PartElement kind, int32_t ind, Fn&& fn) {
  RParticleSystem* s = PartSystem(ps);
  if (!s) return;
  switch (kind) {
    case PartElement::Emitter: if (auto* e = Slot(s->emitters, ind)) fn(*e); break;
    case PartElement::Attractor: if (auto* e = Slot(s->attractors, ind)) fn(*e); break;
    case PartElement::Destroyer: if (auto* e = Slot(s->destroyers, ind)) fn(*e); break;
    case PartElement::Deflector: if (auto* e = Slot(s->deflectors, ind)) fn(*e); break;
    case PartElement::Changer: if (auto* e = Slot(s->changers, ind)) fn(*e); break;
  }
}
}  // namespace

void PartElementDestroy(int32_t ps, PartElement kind, int32_t ind) {
  // The slot stays in the vector and is reused by the next create of that kind.
  WithElement(ps, kind, ind, [](auto& e) { e.created = false; });
}

void PartElementDestroyAll(int32_t ps, PartElement kind) {
  RParticleSystem* s = PartSystem(ps);
  if (!s) return;
  switch (kind) {
    // Clearing the vector lets indices start again from 0, unlike PartElementDestroy.
    case PartElement::Emitter: s->emitters.clear(); break;
    case PartElement::Attractor: s->attractors.clear(); break;
    case PartElement::Destroyer: s->destroyers.clear(); break;
    case PartElement::Deflector: s->deflectors.clear(); break;
    case PartElement::Changer: s->changers.clear(); break;
  }
}

bool PartElementExists(int32_t ps, PartElement kind, int32_t ind) {
  bool found = false;
  WithElement(ps, kind, ind, [&](auto&) { found = true; });
  return found;
}

void PartElementClear(int32_t ps, PartElement kind, int32_t ind) {
  WithElement(ps, kind, ind, [](auto& e) {
    // The element returns to its defaults but stays in use at the same index.
    e = std::remove_reference_t<decltype(e)>{};
    e.created = true;
  });
}

namespace {
template <class T, class List>
T* ElementOf(int32_t ps, int32_t ind, List RParticleSystem::*list) {
  RParticleSystem* s = PartSystem(ps);
  return s ? Slot(s->*list, ind) : nullptr;
}
}  // namespace

REmitter* PartEmitter(int32_t ps, int32_t ind) { return ElementOf<REmitter>(ps, ind, &RParticleSystem::emitters); }
RAttractor* PartAttractor(int32_t ps, int32_t ind) {
  return ElementOf<RAttractor>(ps, ind, &RParticleSystem::attractors);
}
RDestroyer* PartDestroyer(int32_t ps, int32_t ind) {
  return ElementOf<RDestroyer>(ps, ind, &RParticleSystem::destroyers);
}
RDeflector* PartDeflector(int32_t ps, int32_t ind) {
  return ElementOf<RDeflector>(ps, ind, &RParticleSystem::deflectors);
}
RChanger* PartChanger(int32_t ps, int32_t ind) { return ElementOf<RChanger>(ps, ind, &RParticleSystem::changers); }

namespace {

// Particles of type t from the region of emitter e (a copy: creating does
// not touch the element arrays, but the copy keeps that obvious).
void Burst(RParticleSystem& s, const REmitter e, int32_t t, int32_t n) {
  // A negative count is a chance of one particle.
  n = PartChanceNumber(n);
  const RParticleType* T = PartType(t);
  if (!T) return;
  for (int32_t i = 0; i < n; ++i) {
    double a, b;
    // Draws a position in the unit square, redrawing until it falls in the region: shape 1 keeps
    // the inscribed ellipse and shape 2 the diamond. Shape 3 uses a for both axes, so its points
    // lie on the diagonal from (xmin, ymin) to (xmax, ymax).
    for (;;) {
      a = PartRandom(e.posdistr, 0, 1);
      b = PartRandom(e.posdistr, 0, 1);
      // With distribution 2, one of the two coordinates is redrawn uniformly, so particles crowd
      // along the box's edges rather than into its corners only.
      if (e.posdistr == 2 && e.shape != 3) {
        if (RandomDraw() < 0.5) b = PartRandom(0, 0, 1);
        else a = PartRandom(0, 0, 1);
      }
      if (e.shape == 1 && (a - 0.5) * (a - 0.5) + (b - 0.5) * (b - 0.5) > 0.25) continue;
      if (e.shape == 2 && std::fabs(a - 0.5) + std::fabs(b - 0.5) > 0.5) continue;
      break;
    }
    const double x = e.xmin + a * (e.xmax - e.xmin);
    const double y = e.ymin + (e.shape == 3 ? a : b) * (e.ymax - e.ymin);
    if (!Append(s, t, *T, x, y, nullptr)) return;
  }
}

}  // namespace

void PartEmitterBurst(int32_t ps, int32_t ind, int32_t type, int32_t number) {
  RParticleSystem* s = PartSystem(ps);
  if (!s) return;
  const REmitter* e = Slot(s->emitters, ind);
  if (!e) return;
  Burst(*s, *e, type, number);
}

// ---- the update ---------------------------------------------------------------------------------

namespace {

// Stage 1: every particle present at the start ages; the dead make their
// death particles, the living their step particles; then the dead go.
void Age(RParticleSystem& s) {
  RParticles& P = s.p;
  // Only particles present at the start age; those appended during the loop keep age 0 until the
  // next update.
  const int32_t n0 = P.count;
  bool makes = false;
  // When no live type makes particles, nothing is appended during the loop, so the arrays cannot
  // be reallocated and the raw pointers below stay valid.
  for (const RParticleType& T : g_types)
    if (T.created && (T.deathnumber != 0 || T.stepnumber != 0)) makes = true;
  bool any_dead = false;
  if (!makes) {
    int32_t* age = P.age.data();
    const int32_t* life = P.life.data();
    uint8_t* dead = P.dead.data();
    for (int32_t k = 0; k < n0; ++k) {
      const bool d = ++age[k] >= life[k];
      dead[k] = d;
      any_dead |= d;
    }
  } else {
    for (int32_t k = 0; k < n0; ++k) {
      const RParticleType& T = TypeOf(P.type[k]);
      // A particle dies when its age reaches its life, so a life of 1, or of 0 or less, dies on
      // its first update.
      const bool d = ++P.age[k] >= P.life[k];
      P.dead[k] = d;
      if (d) {
        any_dead = true;
        if (T.deathnumber != 0) {
          const int32_t c = PartChanceNumber(T.deathnumber);
          // Death and step particles are appended past n0 and may grow the arrays, which is why
          // this branch indexes the vectors afresh each time.
          if (c > 0) CreateParticles(s, P.x[k], P.y[k], T.deathtype, c, nullptr);
        }
      } else if (T.stepnumber != 0) {
        const int32_t c = PartChanceNumber(T.stepnumber);
        if (c > 0) CreateParticles(s, P.x[k], P.y[k], T.steptype, c, nullptr);
      }
    }
  }
  // Compaction also covers the newly appended particles, whose dead marks Store set to 0.
  if (any_dead) P.Compact();
}

// Stage 2: speeds and directions change, gravity and attractors pull, the
// particles move.
void Move(RParticleSystem& s) {
  RParticles& P = s.p;
  const int32_t n = P.count;
  const int32_t* type = P.type.data();
  const int32_t* age = P.age.data();
  const int32_t* ran = P.ran.data();
  double* x = P.x.data();
  double* y = P.y.data();
  double* xold = P.xold.data();
  double* yold = P.yold.data();
  double* speed = P.speed.data();
  double* dir = P.dir.data();
  double* ang = P.ang.data();
  const bool attract = !s.attractors.empty();
  const RAttractor* at = s.attractors.data();
  const size_t na = s.attractors.size();
  // The gravity vector of the type last seen (neighbours mostly share one).
  const RParticleType* last = nullptr;
  double gx = 0, gy = 0;
  for (int32_t k = 0; k < n; ++k) {
    const RParticleType& T = TypeOf(type[k]);
    // TypeOf returns a reference into g_types or kDefaultType, so the address identifies the type;
    // nothing resizes g_types during this loop.
    if (&T != last) {
      last = &T;
      gx = T.grav * std::cos(T.gravdir * kDegToRad);
      gy = T.grav * std::sin(T.gravdir * kDegToRad);
    }
    // The positions before the move, which Deflect mirrors about.
    xold[k] = x[k];
    yold[k] = y[k];
    double sp = speed[k] + T.spincr;
    // Speed never goes negative, so a negative spincr slows particles to a stop.
    if (sp < 0) sp = 0;
    double d = dir[k] + T.dirincr;
    ang[k] += T.angincr;
    double sx = 0, sy = 0;
    // Without gravity or attractors, speed and direction are only incremented; otherwise they are
    // rebuilt from the summed velocity vector.
    if (T.grav != 0 || attract) {
      // Screen y grows downward, so the upward sine part is negated; gravdir uses the same degree
      // convention.
      double vx = sp * std::cos(d * kDegToRad), vy = -sp * std::sin(d * kDegToRad);
      if (T.grav != 0) {
        vx += gx;
        vy -= gy;
      }
      for (size_t i = 0; i < na; ++i) {
        const RAttractor& A = at[i];
        if (!A.created || A.force == 0 || A.dist == 0) continue;
        const double dx = A.x - x[k], dy = A.y - y[k];
        const double r = std::sqrt(dx * dx + dy * dy);
        if (!(r <= A.dist) || r == 0) continue;
        double f = A.force;
        // Kind 0 pulls with the full force, kind 1 falls off linearly and kind 2 quadratically to
        // zero at dist: force 2, dist 100 and r 50 give 2, 1 and 0.5.
        if (A.kind == 1) f *= (A.dist - r) / A.dist;
        else if (A.kind == 2) f *= ((A.dist - r) / A.dist) * ((A.dist - r) / A.dist);
        // Additive attractors change the stored velocity; the others only shift the particle this
        // step, leaving speed and direction alone.
        if (A.additive) {
          vx += f * dx / r;
          vy += f * dy / r;
        } else {
          sx += f * dx / r;
          sy += f * dy / r;
        }
      }
      sp = std::sqrt(vx * vx + vy * vy);
      d = VectorDirection(vx, vy);
      if (d >= 360) d -= 360;  // a direction a hair below 0 rounds to 360
    }
    speed[k] = sp;
    dir[k] = d;
    double ms = sp, md = d;
    // The speed and direction wobbles change only this step's movement, while speed and dir keep
    // their unperturbed values; different multiples of ran and periods of 20 and 24 give the two
    // different phases.
    if (T.sprand != 0) ms += T.sprand * Tri(int64_t(age[k]) + 4 * int64_t(ran[k]), 20);
    if (T.dirrand != 0) md += T.dirrand * Tri(int64_t(age[k]) + 3 * int64_t(ran[k]), 24);
    x[k] += ms * std::cos(md * kDegToRad) + sx;
    y[k] += -ms * std::sin(md * kDegToRad) + sy;
  }
}

inline bool Proper(double xmin, double xmax, double ymin, double ymax) { return xmin < xmax && ymin < ymax; }

// Whether (x, y), inside the box, lies in the region of the shape.
inline bool InShape(int32_t shape, double x, double y, double xmin, double xmax, double ymin, double ymax) {
  if (shape != 1 && shape != 2) return true;
  const double u = (x - (xmin + xmax) / 2) * 2 / (xmax - xmin);
  const double v = (y - (ymin + ymax) / 2) * 2 / (ymax - ymin);
  return shape == 1 ? u * u + v * v <= 1 : std::fabs(u) + std::fabs(v) <= 1;
}

void Deflect(RParticleSystem& s) {
  RParticles& P = s.p;
  for (const RDeflector& D : s.deflectors) {
    // Boxes with zero or negative width or height are ignored.
    if (!D.created || !Proper(D.xmin, D.xmax, D.ymin, D.ymax)) continue;
    for (int32_t k = 0; k < P.count; ++k) {
      const double x = P.x[k], y = P.y[k];
      if (!(x >= D.xmin && x <= D.xmax && y >= D.ymin && y <= D.ymax)) continue;
      // Kind 1 mirrors the horizontal motion (30 degrees becomes 150, 200 becomes 340) and sets x
      // to the mirror image of the step about xold; other kinds mirror the vertical motion (30
      // becomes 330) and y.
      if (D.kind == 1) {
        double d = 180 - P.dir[k];
        if (d < 0) d += 360;
        P.dir[k] = d;
        P.x[k] = P.xold[k] - (x - P.xold[k]);
      } else {
        P.dir[k] = 360 - P.dir[k];
        P.y[k] = P.yold[k] - (y - P.yold[k]);
      }
      // Each hit takes friction off the speed, never below 0.
      const double sp = P.speed[k] - D.friction;
      P.speed[k] = sp < 0 ? 0 : sp;
    }
  }
}

void Change(RParticleSystem& s) {
  RParticles& P = s.p;
  for (size_t c = 0; c < s.changers.size(); ++c) {
    const RChanger C = s.changers[c];
    if (!C.created || !Proper(C.xmin, C.xmax, C.ymin, C.ymax)) continue;
    const RParticleType* T2 = PartType(C.part2);
    if (!T2) continue;  // nothing to change into: the particles stay as they are
    for (int32_t k = 0; k < P.count; ++k) {
      const double x = P.x[k], y = P.y[k];
      if (P.type[k] != C.part1) continue;
      if (!(x >= C.xmin && x <= C.xmax && y >= C.ymin && y <= C.ymax)) continue;
      if (!InShape(C.shape, x, y, C.xmin, C.xmax, C.ymin, C.ymax)) continue;
      Fresh f;
      MakeFresh(C.part2, *T2, x, y, f);
      // Kind 0 replaces the whole particle, its age and old position included; kind 1 takes only
      // the new type's looks (angle, colour, alpha, size, sprite start); other kinds take only its
      // type, speed and direction.
      if (C.kind == 0) {
        Store(P, k, f);
      } else if (C.kind == 1) {
        P.type[k] = f.type;
        P.ang[k] = f.ang;
        P.color[k] = f.color;
        P.alpha[k] = f.alpha;
        P.size[k] = f.size;
        P.spritestart[k] = f.spritestart;
      } else {
        P.type[k] = f.type;
        P.speed[k] = f.speed;
        P.dir[k] = f.dir;
      }
    }
  }
}

void Destroy(RParticleSystem& s) {
  RParticles& P = s.p;
  bool any = false;
  // Marks start from zero, so only this stage's hits are compacted away.
  for (int32_t k = 0; k < P.count; ++k) P.dead[k] = 0;
  for (const RDestroyer& D : s.destroyers) {
    // Destroyers of shape 3 and boxes with no area remove nothing.
    if (!D.created || D.shape == 3 || !Proper(D.xmin, D.xmax, D.ymin, D.ymax)) continue;
    for (int32_t k = 0; k < P.count; ++k) {
      const double x = P.x[k], y = P.y[k];
      if (!(x >= D.xmin && x <= D.xmax && y >= D.ymin && y <= D.ymax)) continue;
      if (!InShape(D.shape, x, y, D.xmin, D.xmax, D.ymin, D.ymax)) continue;
      P.dead[k] = 1;
      any = true;
    }
  }
  if (any) P.Compact();
}

void Appearance(RParticleSystem& s) {
  RParticles& P = s.p;
  const int32_t n = P.count;
  const int32_t* type = P.type.data();
  const int32_t* age = P.age.data();
  const int32_t* life = P.life.data();
  double* size = P.size.data();
  double* alpha = P.alpha.data();
  int64_t* color = P.color.data();
  for (int32_t k = 0; k < n; ++k) {
    const RParticleType& T = TypeOf(type[k]);
    const double sz = size[k] + T.sizeincr;
    size[k] = sz < 0 ? 0 : sz;
    const int32_t a = age[k], l = life[k];
    // Particles with age 0 (born this step from deaths, steps or a changer of kind 0) or without a
    // life draw their birth colour again.
    if (a == 0 || l <= 0) {
      color[k] = BirthColor(T);
    } else if (T.colmode == kColorTwo) {
      // Two colours blend over the life by age / life: age 3 of life 12 is a quarter of the way.
      color[k] = Merge_Color(int64_t(T.colpar[0]), int64_t(T.colpar[1]), std::min(double(a) / l, 1.0));
    } else if (T.colmode == kColorThree) {
      // Three colours: the first half of the life runs from the first colour to the second, the
      // second half from the second to the third.
      const double e = std::min(2.0 * a / l, 2.0);
      color[k] = e >= 1 ? Merge_Color(int64_t(T.colpar[1]), int64_t(T.colpar[2]), e - 1)
                        : Merge_Color(int64_t(T.colpar[0]), int64_t(T.colpar[1]), e);
    }
    // Alpha runs from start to middle over the first half of the life and from middle to end over
    // the second: with life 10, age 5 gives alphamiddle, and age 8 gives 0.4 of middle plus 0.6 of
    // end.
    const double e = l <= 0 ? 1.0 : 2.0 * a / l;
    alpha[k] = e < 1 ? (1 - e) * T.alphastart + e * T.alphamiddle : (2 - e) * T.alphamiddle + (e - 1) * T.alphaend;
  }
}

void Emit(RParticleSystem& s) {
  for (size_t i = 0; i < s.emitters.size(); ++i) {
    // Emitters with number 0 are skipped; a negative number emits one particle by chance.
    const REmitter e = s.emitters[i];
    if (e.created && e.number != 0) Burst(s, e, e.parttype, e.number);
  }
}

}  // namespace

// Particles born in Age move in the same update, while those from emitters first move on the next
// one; destroyers see positions after deflection and change.
void PartSystemUpdate(int32_t ind) {
  RParticleSystem* s = PartSystem(ind);
  if (!s) return;
  Age(*s);
  Move(*s);
  if (!s->deflectors.empty()) Deflect(*s);
  if (!s->changers.empty()) Change(*s);
  if (!s->destroyers.empty()) Destroy(*s);
  Appearance(*s);
  Emit(*s);
}

void PartSystemsUpdateAll() {
  // Only systems with automaticupdate; the others update only when PartSystemUpdate is called for
  // them.
  for (size_t i = 0; i < g_systems.size(); ++i)
    if (g_systems[i]->created && g_systems[i]->automaticupdate) PartSystemUpdate(int32_t(i));
}

// ---- drawing --------------------------------------------------------------------------------------

namespace {

// Quads waiting to be sent: consecutive particles with the same texture and
// blending go to the device in one call. Kept between frames.
struct RBatch {
  // Vertices of the pending quads, six per quad.
  std::vector<platform::VertexTex> v;
  int tex = -1;
  bool additive = false;
};
RBatch g_batch;
// The most quads sent in one call.
constexpr size_t kBatchQuads = 16384;

// Sets blend mode 1 around an additive batch and 0 after it; with no device or a vanished texture,
// the pending quads are dropped.
void SendBatch() {
  RBatch& b = g_batch;
  if (b.v.empty()) return;
  platform::RenderDevice* d = GR_Device();
  const RTexture* t = GR_Texture_Get(b.tex);
  if (d && t) {
    if (b.additive) Draw_Set_Blend_Mode(1);
    d->SetTextureWrap(false);
    d->SetTexture(t->tex);
    d->DrawPrimitiveUP(platform::Primitive::TriangleList, int(b.v.size() / 3), b.v.data(),
                       platform::VertexFormat::ColorTex);
    if (b.additive) Draw_Set_Blend_Mode(0);
  }
  b.v.clear();
}

// One image as the sprite drawing places it: origin (xo, yo), scaled, turned
// by `angle` degrees, at (x, y).
void AddQuad(int tex, const RTexture& t, bool additive, double x, double y, double xo, double yo, double xs, double ys,
             double angle, uint32_t col, float z) {
  // A new texture, a change of blending or a full batch sends what is pending first.
  if (tex != g_batch.tex || additive != g_batch.additive || g_batch.v.size() >= kBatchQuads * 6) {
    SendBatch();
    g_batch.tex = tex;
    g_batch.additive = additive;
  }
  // Corners relative to (x, y) as sprite drawing places them, half-pixel shift included; the scale
  // multiplies both the origin offset and the size.
  const double L = -xs * xo - 0.5, T = -ys * yo - 0.5;
  const double R = t.w * xs + L, B = t.h * ys + T;
  double px[4], py[4];
  const double a = angle * kDegToRad;
  // Nearly unturned quads skip the rotation.
  if (std::fabs(a) < 0.001) {
    px[0] = x + L; py[0] = y + T;
    px[1] = x + R; py[1] = y + T;
    px[2] = x + R; py[2] = y + B;
    px[3] = x + L; py[3] = y + B;
  } else {
    const double c = std::cos(a), s = std::sin(a);
    const double lx[4] = {L, R, R, L}, ly[4] = {T, T, B, B};
    for (int i = 0; i < 4; ++i) {
      // Turns counterclockwise on screen, where y points down.
      px[i] = x + lx[i] * c + ly[i] * s;
      py[i] = y - lx[i] * s + ly[i] * c;
    }
  }
  // An image may fill only part of its texture, so the far texture coordinates are w / wt and h /
  // ht.
  const float u1 = float(double(t.w) / t.wt), v1 = float(double(t.h) / t.ht);
  const platform::VertexTex q[4] = {{float(px[0]), float(py[0]), z, col, 0, 0},
                                    {float(px[1]), float(py[1]), z, col, u1, 0},
                                    {float(px[2]), float(py[2]), z, col, u1, v1},
                                    {float(px[3]), float(py[3]), z, col, 0, v1}};
  // The two triangles of the quad as a fan of its corners makes them.
  auto& v = g_batch.v;
  v.push_back(q[1]);
  v.push_back(q[2]);
  v.push_back(q[0]);
  v.push_back(q[2]);
  v.push_back(q[3]);
  v.push_back(q[0]);
}

void DrawParticle(const RParticleSystem& s, int32_t k, float z) {
  const RParticles& P = s.p;
  const int32_t life = P.life[k];
  // Particles without a life are not drawn.
  if (life <= 0) return;
  const RParticleType& T = TypeOf(P.type[k]);
  const CSprite* spr = Sprite_Get(T.sprite);
  int tex;
  double xo, yo;
  const int32_t age = P.age[k];
  if (spr) {
    if (spr->i_numb <= 0) return;
    int64_t frame = P.spritestart[k];
    if (T.spriteanim) {
      // Stretched animation spreads the frames over the life: with 8 frames, age 5 of life 20
      // shows frame start + 2; otherwise the frame advances once per step, wrapping.
      if (T.spritestretch) frame += int64_t(std::floor(double(spr->i_numb) * age / life));
      else frame += age;
    }
    tex = spr->GetTexture(int(frame % spr->i_numb));
    xo = spr->i_xorig;
    yo = spr->i_yorig;
  } else {
    // Without a sprite the built-in shape is drawn; an index out of range draws nothing.
    if (T.shape < 0 || T.shape >= kParticleShapes) return;
    tex = ParticleShapeTexture(T.shape);
    // Built-in shapes turn about their centre.
    xo = yo = kParticleShapeSize / 2;
  }
  const RTexture* t = GR_Texture_Get(tex);
  if (!t) return;
  double angle = P.ang[k];
  // angdir adds the direction of motion, so the image points where the particle goes.
  if (T.angdir) angle += P.dir[k];
  // These wobbles change only what is drawn, never the stored angle or size.
  if (T.angrand != 0) angle += T.angrand * Tri(int64_t(age) + 2 * int64_t(P.ran[k]), 16);
  double sz = P.size[k];
  if (T.sizerand != 0) sz += T.sizerand * Tri(int64_t(age) + P.ran[k], 16);
  AddQuad(tex, *t, T.additiveblend, P.x[k] + s.xdraw, P.y[k] + s.ydraw, xo, yo, T.xscale * sz, T.yscale * sz, angle,
          ColorToARGB(P.color[k], P.alpha[k]), z);
}

}  // namespace

void PartSystemDraw(int32_t ind) {
  const RParticleSystem* s = PartSystem(ind);
  if (!s || !GR_Device()) return;
  // Interpolation is forced on for the particles, and the caller's setting is restored afterwards.
  const bool interpolation = GR_States().interpolation;
  GR_D3D_Set_Interpolation(true);
  const float z = float(GR_2D_Depth());
  const int32_t n = s->p.count;
  // The batch is empty after the last SendBatch; resetting the texture makes the first quad set
  // texture and blending afresh.
  g_batch.tex = -1;
  // oldtonew draws lower indices, appended earlier, first, so newer particles end on top; the
  // other order leaves the oldest on top.
  if (s->oldtonew)
    for (int32_t k = 0; k < n; ++k) DrawParticle(*s, k, z);
  else
    for (int32_t k = n - 1; k >= 0; --k) DrawParticle(*s, k, z);
  SendBatch();
  GR_D3D_Set_Interpolation(interpolation);
}

// The highest depth among systems drawn automatically; false when there is none.
bool PartSystemsHighestDepth(double& depth) {
  bool found = false;
  for (const auto& s : g_systems)
    if (s->created && s->automaticdraw && (!found || s->depth > depth)) {
      depth = s->depth;
      found = true;
    }
  return found;
}

// The next depth below d, so a caller can walk down from PartSystemsHighestDepth and draw each
// level with PartSystemsDrawAt.
bool PartSystemsDepthBelow(double d, double& depth) {
  // Systems within 0.01 below d were drawn with d: they are not drawn again.
  bool found = false;
  for (const auto& s : g_systems)
    if (s->created && s->automaticdraw && !(std::fabs(s->depth - d) < 0.01) && s->depth < d &&
        (!found || s->depth > depth)) {
      depth = s->depth;
      found = true;
    }
  return found;
}

void PartSystemsDrawAt(double d) {
  for (size_t i = 0; i < g_systems.size(); ++i) {
    const RParticleSystem& s = *g_systems[i];
    // Uses the same 0.01 tolerance as PartSystemsDepthBelow, so every system within it is drawn at
    // this level.
    if (s.created && s.automaticdraw && std::fabs(s.depth - d) < 0.01) PartSystemDraw(int32_t(i));
  }
}

}  // namespace zr
