// Particle types and particle systems: the two global tables, the live
// particles of each system (kept as parallel arrays, one per field), the
// elements a system holds (emitters, attractors, destroyers, deflectors,
// changers), the update of a system and its drawing.
//
// Types and systems are addressed by index. A slot is reused by the next
// create after it was destroyed; every create gives the slot a new
// generation, so a holder of an index can tell that its slot was reused.
// Both tables survive room changes and restarts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zr {

// Colour modes of a type.
enum : int32_t {
  kColorOne = 0,
  kColorTwo = 1,
  kColorThree = 2,
  kColorRGB = 3,
  kColorHSV = 4,
  kColorMix = 5,
};

struct RParticleType {
  bool created = false;
  int32_t sprite = -1;
  bool spriteanim = true;
  bool spritestretch = false;
  bool spriterandom = false;
  int32_t shape = 0;
  double sizemin = 1, sizemax = 1, sizeincr = 0, sizerand = 0;
  double xscale = 1, yscale = 1;
  int32_t lifemin = 100, lifemax = 100;
  int32_t deathtype = 0, deathnumber = 0;
  int32_t steptype = 0, stepnumber = 0;
  double spmin = 0, spmax = 0, spincr = 0, sprand = 0;
  double dirmin = 0, dirmax = 0, dirincr = 0, dirrand = 0;
  double grav = 0, gravdir = 270;
  double angmin = 0, angmax = 0, angincr = 0, angrand = 0;
  bool angdir = false;
  int32_t colmode = kColorOne;
  double colpar[6] = {16777215, 16777215, 16777215, 0, 0, 0};
  double alphastart = 1, alphamiddle = 1, alphaend = 1;
  bool additiveblend = false;

  // The rules the type functions, the actions and the effects share.
  void SetShape(int32_t s) {  // a shape replaces the sprite
    shape = s;
    sprite = -1;
  }
  void SetAlpha(double a) { alphastart = alphamiddle = alphaend = a; }
  void SetAlpha(double start, double end) {  // the middle halfway
    alphastart = start;
    alphamiddle = (start + end) / 2;
    alphaend = end;
  }
};

struct REmitter {
  bool created = false;
  int32_t number = 0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t posdistr = 0;
  int32_t shape = 0;
  int32_t parttype = 0;
};
struct RAttractor {
  bool created = false;
  double x = 0, y = 0;
  double force = 0, dist = 0;
  int32_t kind = 0;
  bool additive = true;
};
struct RDestroyer {
  bool created = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t shape = 0;
};
struct RDeflector {
  bool created = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t kind = 0;
  double friction = 0;
};
struct RChanger {
  bool created = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t shape = 0;
  int32_t part1 = -1, part2 = -1;
  int32_t kind = 0;
};

// The live particles of a system, oldest first: field i of particle k is
// field_i[k] for k < count. The arrays hold `capacity` entries and grow in
// blocks; they never shrink while the system lives.
struct RParticles {
  int32_t count = 0;
  int32_t capacity = 0;
  std::vector<int32_t> type, age, life, spritestart, ran;
  std::vector<double> x, y, xold, yold, speed, dir, ang, alpha, size;
  std::vector<int64_t> color;
  std::vector<uint8_t> dead;  // marks of the stage that removes particles

  // Room for `n` particles; false when the memory is not there.
  bool Reserve(int32_t n);
  void Move(int32_t to, int32_t from);
  // Drops the particles marked dead, keeping the order of the rest.
  void Compact();
};

struct RParticleSystem {
  bool created = false;
  RParticles p;
  std::vector<REmitter> emitters;
  std::vector<RAttractor> attractors;
  std::vector<RDestroyer> destroyers;
  std::vector<RDeflector> deflectors;
  std::vector<RChanger> changers;
  bool oldtonew = true;
  double depth = 0;
  double xdraw = 0, ydraw = 0;
  bool automaticupdate = true;
  bool automaticdraw = true;
  // The particle limit was reached and said so (once, until the particles
  // are cleared: a system that keeps reaching it does not report every step).
  bool overflow_reported = false;
};

// The most particles one system holds; what would go beyond is not made
// (once reported as an error, the game goes on).
constexpr int32_t kMaxParticlesPerSystem = 1000000;

// ---- particle types ----------------------------------------------------------
int32_t PartTypeCreate();
void PartTypeDestroy(int32_t ind);
bool PartTypeExists(int32_t ind);
void PartTypeClear(int32_t ind);
// The type, or null when the index is not valid.
RParticleType* PartType(int32_t ind);
// Counts the creates of the slot (0 for a slot never made).
uint32_t PartTypeGeneration(int32_t ind);
int32_t PartTypeCount();

// ---- particle systems -----------------------------------------------------------
int32_t PartSystemCreate();
void PartSystemDestroy(int32_t ind);
bool PartSystemExists(int32_t ind);
// Removes every particle and element; the settings return to their defaults.
void PartSystemClear(int32_t ind);
RParticleSystem* PartSystem(int32_t ind);
uint32_t PartSystemGeneration(int32_t ind);
int32_t PartSystemCount();

// One update of the system (the order of its stages is the contract).
void PartSystemUpdate(int32_t ind);
// Draws the system now, whatever its automatic drawing says.
void PartSystemDraw(int32_t ind);

// `number` particles of `type` at (x, y); with a colour, each takes it.
void PartParticlesCreate(int32_t ps, double x, double y, int32_t type, int32_t number);
void PartParticlesCreateColor(int32_t ps, double x, double y, int32_t type, int64_t color, int32_t number);
void PartParticlesClear(int32_t ps);
int32_t PartParticlesCount(int32_t ps);

// ---- elements --------------------------------------------------------------------
enum class PartElement : uint8_t { Emitter, Attractor, Destroyer, Deflector, Changer };
// The new element's index, or -1 when the system does not exist.
int32_t PartElementCreate(int32_t ps, PartElement kind);
void PartElementDestroy(int32_t ps, PartElement kind, int32_t ind);
void PartElementDestroyAll(int32_t ps, PartElement kind);
bool PartElementExists(int32_t ps, PartElement kind, int32_t ind);
void PartElementClear(int32_t ps, PartElement kind, int32_t ind);
REmitter* PartEmitter(int32_t ps, int32_t ind);
RAttractor* PartAttractor(int32_t ps, int32_t ind);
RDestroyer* PartDestroyer(int32_t ps, int32_t ind);
RDeflector* PartDeflector(int32_t ps, int32_t ind);
RChanger* PartChanger(int32_t ps, int32_t ind);
// Particles from an emitter's region once now.
void PartEmitterBurst(int32_t ps, int32_t ind, int32_t type, int32_t number);

// ---- what the step and the room drawing ask -----------------------------------------
// Updates every system that updates itself, in index order.
void PartSystemsUpdateAll();
// Over the systems that draw themselves: the highest depth; the highest
// depth below d of a system not drawn with d (not within 0.01 of it);
// false when there is none.
bool PartSystemsHighestDepth(double& depth);
bool PartSystemsDepthBelow(double d, double& depth);
// Draws, in index order, the systems that draw themselves whose depth is
// within 0.01 of d.
void PartSystemsDrawAt(double d);

// Empties both tables (a new game in the same process, tests).
void PartResetAll();

// Random value in [min, max) with a distribution (0 linear, 1 Gaussian,
// 2 inverse Gaussian) from the game's random generator.
double PartRandom(int32_t distr, double min, double max);
// The count that a death, step or emitter setting gives: negative n makes
// one particle with chance 1/|n|.
int32_t PartChanceNumber(int32_t n);

}  // namespace zr
