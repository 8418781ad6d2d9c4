// Particle types, systems and their elements without a screen: counts after
// bursts, streams, lifetimes, destroyers and changers; positions after
// gravity, attractors and deflectors; colours and alphas over the life; the
// ready-made effects; the script functions and the particle actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Function_Math.h"
#include "code/Routine.h"
#include "graphics/Graphics_Draw.h"
#include "particles/Function_Particles.h"
#include "particles/Particle_Effect.h"
#include "particles/Particle_Main.h"
#include "runner/Game_Tables.h"
#include "runner/Run_Main.h"
#include "world/Instance_Class.h"
#include "world/Room_Run.h"
#include "runner/tests/allocation_counter.h"


namespace zr {
namespace {

// Script functions by name, filled once from InstallParticleFunctions; the transparent comparator
// lets Call look them up by string_view without building a string.
std::map<std::string, TRoutine, std::less<>>& Routines() {
  static std::map<std::string, TRoutine, std::less<>> m;
  return m;
}
// Texts of the error windows that the particle code opens during a test.
std::vector<std::string>& Reports() {
  static std::vector<std::string> v;
  return v;
}

class Particles : public ::testing::Test {
 protected:
  // The routine table is filled once per process. Every test resets the tables, seeds the
  // generator with 12345 and records error windows instead of showing them, so reports can be
  // counted; ps_ is made last and takes the first free system slot.
  void SetUp() override {
    if (Routines().empty())
      InstallParticleFunctions([](std::string_view n, TRoutine f) { Routines()[std::string(n)] = f; });
    ResetGameTables();
    SetRandomSeed(12345);
    ResetErrorReporting();
    ErrorHooks().show_window = [](std::string_view text, bool) {
      Reports().emplace_back(text);
      return true;
    };
    Reports().clear();
    ps_ = PartSystemCreate();
  }
  void TearDown() override { ErrorHooks().show_window = nullptr; }

  // Calls a script function as the runner would: each argument becomes a real RValue, the instance
  // is passed as self, and the number of the returned value comes back; an unknown name fails the
  // test and returns -999.
  static double Call(std::string_view name, std::initializer_list<double> args, CInstance* self = nullptr) {
    auto it = Routines().find(name);
    EXPECT_NE(it, Routines().end()) << name;
    if (it == Routines().end()) return -999;
    RValue slots[kMaxArguments];
    int n = 0;
    for (double v : args) slots[n++] = RValue::Real(v);
    RValue r;
    it->second(self, nullptr, n, r, slots);
    return r.val;
  }
  // A type with no randomness: life `life`, speed `speed` towards `dir`.
  static int32_t Plain(int32_t life = 100, double speed = 0, double dir = 0) {
    const int32_t t = PartTypeCreate();
    RParticleType* T = PartType(t);
    T->lifemin = T->lifemax = life;
    T->spmin = T->spmax = speed;
    T->dirmin = T->dirmax = dir;
    return t;
  }
  void Update(int n = 1) const {
    for (int i = 0; i < n; ++i) PartSystemUpdate(ps_);
  }
  const RParticles& P() const { return PartSystem(ps_)->p; }

  int32_t ps_ = -1;
};

// ---- counts -----------------------------------------------------------------------------------

TEST_F(Particles, BurstsStreamsAndLifetimesGiveExactCounts) {
  // Life 5 and no speed, so particles stay where they are made.
  const int32_t t = Plain(5);
  const int32_t e = PartElementCreate(ps_, PartElement::Emitter);
  REmitter* em = PartEmitter(ps_, e);
  em->xmin = 0, em->xmax = 100, em->ymin = 0, em->ymax = 50;
  // The burst uses the emitter's box of 0..100 by 0..50 with the default rectangle shape and
  // linear spread, so every particle lies within the box, bounds included.
  PartEmitterBurst(ps_, e, t, 25);
  EXPECT_EQ(PartParticlesCount(ps_), 25);
  for (int32_t k = 0; k < 25; ++k) {
    EXPECT_TRUE(P().x[k] >= 0 && P().x[k] <= 100 && P().y[k] >= 0 && P().y[k] <= 50);
  }
  PartParticlesClear(ps_);
  EXPECT_EQ(PartParticlesCount(ps_), 0);

  // A stream of 2 per update with a life of 5: made at the end of an update,
  // first aged by the next, so five updates' worth live at once.
  em->parttype = t;
  em->number = 2;
  // After the fifth update, the pair made at its end has age 0 and the oldest pair age 4; the next
  // update brings that pair to 5, its life, and removes it as a new pair arrives, so the count
  // stays at 10.
  const int32_t want[] = {2, 4, 6, 8, 10, 10, 10, 10};
  for (int32_t w : want) {
    Update();
    EXPECT_EQ(PartParticlesCount(ps_), w);
  }
  // Oldest first.
  for (int32_t k = 0; k + 1 < P().count; ++k) EXPECT_GE(P().age[k], P().age[k + 1]);
  // With the stream stopped, the pairs aged 0 to 4 become 4 to 8 after four updates; only the
  // youngest pair is still below its life of 5, and one more update removes it.
  em->number = 0;
  Update(4);
  EXPECT_EQ(PartParticlesCount(ps_), 2);
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 0);

  // Counts that are no counts.
  PartParticlesCreate(ps_, 0, 0, t, 0);
  PartParticlesCreate(ps_, 0, 0, t, -4);
  PartParticlesCreate(ps_, 0, 0, t + 1, 3);  // no such type
  // t is the only type made, so t + 1 names none; together with the zero and negative counts
  // before it, the system is expected to stay empty.
  EXPECT_EQ(PartParticlesCount(ps_), 0);
}

// Each case bursts 2000 particles into a box 100 wide and 50 high, maps each position to u and v
// in [-1, 1] around the centre (150, 25), checks the shape (u*u + v*v ≤ 1 for the ellipse, |u| +
// |v| ≤ 1 for the diamond, u = v for the line), and measures the share with |u| below 1/3. A
// linear rectangle gives about a third; Gaussian spreads crowd the middle, inverse Gaussian ones
// the edges.
TEST_F(Particles, EmittersFillTheirRegionByShapeAndDistribution) {
  const int32_t t = Plain();
  struct Case {
    const char* what;
    int32_t shape, distr;
    double middle_min, middle_max;  // share of x in the middle third of the box
  } cases[] = {
      {"rectangle, linear", 0, 0, 0.28, 0.39}, {"ellipse, linear", 1, 0, 0.35, 0.55},
      {"diamond, linear", 2, 0, 0.45, 0.65},   {"line, linear", 3, 0, 0.28, 0.39},
      {"rectangle, gaussian", 0, 1, 0.6, 0.9}, {"rectangle, inverse gaussian", 0, 2, 0.05, 0.3},
      {"line, inverse gaussian", 3, 2, 0.0, 0.2},
  };
  for (const Case& c : cases) {
    PartSystemClear(ps_);
    const int32_t e = PartElementCreate(ps_, PartElement::Emitter);
    REmitter* em = PartEmitter(ps_, e);
    em->xmin = 100, em->xmax = 200, em->ymin = 0, em->ymax = 50, em->shape = c.shape, em->posdistr = c.distr;
    PartEmitterBurst(ps_, e, t, 2000);
    ASSERT_EQ(P().count, 2000) << c.what;
    int middle = 0;
    for (int32_t k = 0; k < P().count; ++k) {
      const double u = (P().x[k] - 150) / 50, v = (P().y[k] - 25) / 25;
      ASSERT_TRUE(std::fabs(u) <= 1 && std::fabs(v) <= 1) << c.what;
      if (c.shape == 1) {
        ASSERT_LE(u * u + v * v, 1 + 1e-9) << c.what;
      }
      if (c.shape == 2) {
        ASSERT_LE(std::fabs(u) + std::fabs(v), 1 + 1e-9) << c.what;
      }
      if (c.shape == 3) {
        ASSERT_NEAR(u, v, 1e-9) << c.what << ": on the diagonal";
      }
      middle += std::fabs(u) < 1.0 / 3;
    }
    EXPECT_GE(middle / 2000.0, c.middle_min) << c.what;
    EXPECT_LE(middle / 2000.0, c.middle_max) << c.what;
  }
}

// A count of -4 makes one particle with chance 1/4 per burst, never more, so 4000 bursts give
// about 1000; the margin of 120 is over four standard deviations of that count (sqrt(4000 * 0.25 *
// 0.75) ≈ 27).
TEST_F(Particles, NegativeNumbersAreChances) {
  const int32_t t = Plain(1000);
  const int32_t e = PartElementCreate(ps_, PartElement::Emitter);
  int made = 0;
  for (int i = 0; i < 4000; ++i) {
    const int32_t before = PartParticlesCount(ps_);
    PartEmitterBurst(ps_, e, t, -4);
    const int32_t got = PartParticlesCount(ps_) - before;
    ASSERT_TRUE(got == 0 || got == 1);
    made += got;
  }
  EXPECT_NEAR(made, 1000, 120);
}

TEST_F(Particles, DeathAndStepParticlesAreMadeButNotAgedInTheirUpdate) {
  const int32_t child = Plain(3);
  const int32_t dying = Plain(0);  // dies at the next update, never drawn
  PartType(dying)->deathtype = child;
  PartType(dying)->deathnumber = 2;
  // The three dying particles at (7, 9) each leave 2 children there when the next update removes
  // them: 6 particles of the child type.
  PartParticlesCreate(ps_, 7, 9, dying, 3);
  EXPECT_EQ(PartParticlesCount(ps_), 3);
  Update();
  ASSERT_EQ(PartParticlesCount(ps_), 6);
  for (int32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(P().type[k], child);
    EXPECT_EQ(P().age[k], 0) << "made in the ageing, not aged in it";
    EXPECT_EQ(P().x[k], 7);
  }
  // The children have life 3: two updates bring them to age 2 and keep them, and the third brings
  // them to 3 and removes all 6.
  Update(2);
  EXPECT_EQ(PartParticlesCount(ps_), 6);
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 0);

  // One step particle per update while the parent lives.
  const int32_t parent = Plain(3);
  PartType(parent)->steptype = child;
  PartType(parent)->stepnumber = 1;
  // Each update while the parent lives adds one child: 2 particles after the first, 3 after the
  // second.
  PartParticlesCreate(ps_, 0, 0, parent, 1);
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 2);
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 3);
  Update();  // the parent dies (age 3): no step particle; the first child lives
  EXPECT_EQ(PartParticlesCount(ps_), 2);
}

TEST_F(Particles, ATypeThatMultipliesItselfStopsAtTheLimitWithOneError) {
  // A type whose step makes one more of itself doubles the count each update; 2^20 = 1048576
  // already exceeds the limit, so 24 updates end at exactly kMaxParticlesPerSystem, and the
  // surplus is not made.
  const int32_t t = Plain(1000000);
  PartType(t)->steptype = t;
  PartType(t)->stepnumber = 1;
  PartParticlesCreate(ps_, 0, 0, t, 1);
  for (int i = 0; i < 24; ++i) Update();
  EXPECT_EQ(PartParticlesCount(ps_), kMaxParticlesPerSystem);
  // The limit is reported once, although several updates reach it.
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("Too many particles"), std::string::npos) << Reports()[0];
  // The game goes on: the system still updates, clears and fills again.
  PartParticlesClear(ps_);
  PartParticlesCreate(ps_, 0, 0, t, 1);
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 2);
  PartSystemDestroy(ps_);
}

// ---- destroyers and changers ----------------------------------------------------------------

struct RegionCase {
  const char* what;
  int32_t shape;
  double xmin, xmax;
  int32_t left;  // of the 9 particles at (0|5|10, 0|5|10)
};

// Nine particles on a grid at 0, 5 and 10 in each axis, under a destroyer whose box runs from xmin
// to xmax and 0 to 10. The ellipse and the diamond both take the centre and the four edge middles
// and leave the 4 corners; a line takes no grid point, and a box from x 5 to 5 takes none, not
// even those at x 5.
TEST_F(Particles, DestroyersRemoveWhatLiesInTheirShape) {
  const RegionCase cases[] = {
      {"rectangle: the whole box, bounds included", 0, 0, 10, 0},
      {"ellipse: not the corners", 1, 0, 10, 4},
      {"diamond: the centre and the edge middles", 2, 0, 10, 4},
      {"line: nothing", 3, 0, 10, 9},
      {"a box with no width: nothing", 0, 5, 5, 9},
  };
  const int32_t t = Plain(100);
  for (const RegionCase& c : cases) {
    PartSystemClear(ps_);
    for (double x : {0.0, 5.0, 10.0})
      for (double y : {0.0, 5.0, 10.0}) PartParticlesCreate(ps_, x, y, t, 1);
    RDestroyer* d = PartDestroyer(ps_, PartElementCreate(ps_, PartElement::Destroyer));
    d->xmin = c.xmin, d->xmax = c.xmax, d->ymin = 0, d->ymax = 10, d->shape = c.shape;
    Update();
    EXPECT_EQ(PartParticlesCount(ps_), c.left) << c.what;
  }
}

TEST_F(Particles, ChangersTurnParticlesOfOneTypeIntoAnother) {
  // a: life 100, speed 1 to the right, angle 10, size 1, white. b: life 50, speed 3 at 90, angle
  // 20, size 2, colour 255. The kind chooses what the changed particle takes from b: kind 0
  // everything, kind 1 the angle, size and colour, kind 2 the speed; kinds 1 and 2 keep a's life.
  const int32_t a = Plain(100, 1, 0), b = Plain(50, 3, 90);
  PartType(a)->angmin = PartType(a)->angmax = 10;
  PartType(b)->angmin = PartType(b)->angmax = 20;
  PartType(b)->sizemin = PartType(b)->sizemax = 2;
  PartType(b)->colpar[0] = 255;
  struct Case {
    int32_t kind;
    int32_t life;
    double speed, ang, size;
    int64_t color;
  } cases[] = {
      {0, 50, 3, 20, 2, 255},        // all: the fresh particle
      {1, 100, 1, 20, 2, 255},       // shape: look, not motion
      {2, 100, 3, 10, 1, 16777215},  // motion: speed and direction only
  };
  for (const Case& c : cases) {
    PartSystemClear(ps_);
    PartParticlesCreate(ps_, 0, 0, a, 1);
    // The particle at (50, 50) lies outside the changer's box around the origin and keeps type a;
    // index 0 is the one inside.
    PartParticlesCreate(ps_, 50, 50, a, 1);  // outside
    RChanger* ch = PartChanger(ps_, PartElementCreate(ps_, PartElement::Changer));
    ch->xmin = -5, ch->xmax = 5, ch->ymin = -5, ch->ymax = 5, ch->kind = c.kind;
    ch->part1 = a, ch->part2 = b;
    Update();
    ASSERT_EQ(P().count, 2);
    EXPECT_EQ(P().type[0], b) << c.kind;
    EXPECT_EQ(P().type[1], a) << c.kind;
    EXPECT_EQ(P().life[0], c.life) << c.kind;
    EXPECT_EQ(P().speed[0], c.speed) << c.kind;
    EXPECT_EQ(P().ang[0], c.ang) << c.kind;
    EXPECT_EQ(P().size[0], c.size) << c.kind;
    EXPECT_EQ(P().color[0], c.color) << c.kind;
  }
  // A changer into a type that does not exist leaves the particle alone.
  PartSystemClear(ps_);
  PartParticlesCreate(ps_, 0, 0, a, 1);
  RChanger* ch = PartChanger(ps_, PartElementCreate(ps_, PartElement::Changer));
  // Type 99 was never made, so the changer has no target and the particle keeps type a.
  ch->xmin = -5, ch->xmax = 5, ch->ymin = -5, ch->ymax = 5, ch->part1 = a, ch->part2 = 99;
  Update();
  EXPECT_EQ(P().type[0], a);
}

// ---- motion ---------------------------------------------------------------------------------------

TEST_F(Particles, SpeedGravityAndAttractorsMoveParticlesWithoutRandomness) {
  // Each case has a still particle at the origin and an attractor 10 to the right. Constant
  // additive adds 1 to the speed per update: x is 1, then 1 + 2 = 3. Non-additive moves by 1 and
  // leaves the speed at 0. Linear scales the force by 1 - 10/100 = 0.9; at the second update the
  // distance is 9.1, adding 0.909. Quadratic squares that factor: 0.81. A reach of 5 is shorter
  // than the distance of 10, so nothing moves.
  struct Case {
    const char* what;
    double force, dist;
    int32_t kind;
    bool additive;
    double x1, speed1, x2;  // after one and two updates
  } cases[] = {
      {"constant, additive: the pull stays in the speed", 1, 100, 0, true, 1, 1, 3},
      {"constant, a displacement only", 1, 100, 0, false, 1, 0, 2},
      {"linear: less with the distance", 1, 100, 1, true, 0.9, 0.9, 0.9 + 0.9 + 0.909},
      {"quadratic", 1, 100, 2, true, 0.81, 0.81, 0},
      {"out of reach", 1, 5, 0, true, 0, 0, 0},
  };
  const int32_t t = Plain();
  for (const Case& c : cases) {
    PartSystemClear(ps_);
    PartParticlesCreate(ps_, 0, 0, t, 1);
    RAttractor* at = PartAttractor(ps_, PartElementCreate(ps_, PartElement::Attractor));
    at->x = 10, at->y = 0, at->force = c.force, at->dist = c.dist, at->kind = c.kind, at->additive = c.additive;
    Update();
    EXPECT_NEAR(P().x[0], c.x1, 1e-9) << c.what;
    EXPECT_NEAR(P().y[0], 0, 1e-9) << c.what;
    EXPECT_NEAR(P().speed[0], c.speed1, 1e-9) << c.what;
    Update();
    if (c.kind != 2) {
      EXPECT_NEAR(P().x[0], c.x2, 1e-3) << c.what;
    }
  }
  // Gravity accumulates in the speed: 0.5, then 1 more.
  PartSystemClear(ps_);
  // Speed 2 to the right and gravity 0.5 pointing down (270, with y growing downward): the gravity
  // speed is 0.5 after one update and 1 after two, so y is 0.5, then 1.5, while x advances 2 per
  // update.
  const int32_t g = Plain(100, 2, 0);
  PartType(g)->grav = 0.5;
  PartType(g)->gravdir = 270;
  PartParticlesCreate(ps_, 0, 0, g, 1);
  Update();
  EXPECT_NEAR(P().y[0], 0.5, 1e-9);
  EXPECT_NEAR(P().x[0], 2, 1e-9);
  Update();
  EXPECT_NEAR(P().y[0], 1.5, 1e-9);
  EXPECT_NEAR(P().x[0], 4, 1e-9);
  // Speeds never go below 0.
  PartSystemClear(ps_);
  // The increment is applied before the move: a speed of 1 - 0.75 = 0.25 moves the particle to
  // 0.25, then -0.5 is held at 0, so it stays there.
  const int32_t slow = Plain(100, 1, 0);
  PartType(slow)->spincr = -0.75;
  PartParticlesCreate(ps_, 0, 0, slow, 1);
  Update(3);
  EXPECT_EQ(P().speed[0], 0);
  EXPECT_NEAR(P().x[0], 0.25, 1e-9);
}

TEST_F(Particles, DeflectorsMirrorTheLastMove) {
  const int32_t right = Plain(100, 2, 0), down = Plain(100, 2, 270);
  // A deflector of kind 1 on the box 10..20 reverses horizontal motion: the particle at 9 moves 2
  // to 11, inside the box, so the move is mirrored back to 9 - 2 = 7, the direction becomes 180,
  // and friction takes 0.5 off the speed, leaving 1.5; the next update moves it to 5.5.
  RDeflector* d = PartDeflector(ps_, PartElementCreate(ps_, PartElement::Deflector));
  d->xmin = 10, d->xmax = 20, d->ymin = 10, d->ymax = 20, d->kind = 1, d->friction = 0.5;
  PartParticlesCreate(ps_, 9, 15, right, 1);
  Update();
  EXPECT_NEAR(P().x[0], 7, 1e-9);
  EXPECT_NEAR(P().dir[0], 180, 1e-9);
  EXPECT_NEAR(P().speed[0], 1.5, 1e-9);
  Update();
  EXPECT_NEAR(P().x[0], 5.5, 1e-9);

  PartSystemClear(ps_);
  d = PartDeflector(ps_, PartElementCreate(ps_, PartElement::Deflector));
  // Kind 0 mirrors vertical motion: moving 2 down from y 9 to 11, the particle returns to 7 and
  // turns to 90; the friction of 5 exceeds the speed of 2, which stops at 0.
  d->xmin = 10, d->xmax = 20, d->ymin = 10, d->ymax = 20, d->kind = 0, d->friction = 5;
  PartParticlesCreate(ps_, 15, 9, down, 1);
  Update();
  EXPECT_NEAR(P().y[0], 7, 1e-9);
  EXPECT_NEAR(P().dir[0], 90, 1e-9);
  EXPECT_EQ(P().speed[0], 0) << "friction stops it, never a negative speed";
}

// ---- appearance -------------------------------------------------------------------------------------

TEST_F(Particles, ColourAndAlphaFollowTheLife) {
  // Life 10 with two colours and a falling alpha: at age 5 the colour is halfway and the alpha at
  // its middle value 0.5; at age 9 the alpha lies 4/5 of the way from 0.5 to 0, which is 0.1.
  const int32_t t = Plain(10);
  RParticleType* T = PartType(t);
  T->colmode = kColorTwo;
  T->colpar[0] = 0x0000FF;
  T->colpar[1] = 0xFF0000;
  T->alphastart = 1, T->alphamiddle = 0.5, T->alphaend = 0;  // part_type_alpha2(t, 1, 0)
  PartParticlesCreate(ps_, 0, 0, t, 1);
  EXPECT_EQ(P().color[0], 0x0000FF);
  EXPECT_EQ(P().alpha[0], 1);
  Update(5);
  EXPECT_EQ(P().color[0], Merge_Color(0x0000FF, 0xFF0000, 0.5));
  EXPECT_DOUBLE_EQ(P().alpha[0], 0.5);
  Update(4);
  EXPECT_DOUBLE_EQ(P().alpha[0], 0.1);

  // Three colours: the middle one at mid-life.
  PartSystemClear(ps_);
  T = PartType(t);
  // With three colours, the first half of the life goes from colour 0 to colour 1 and the second
  // half on to colour 2: at age 5 exactly the middle colour, at age 9 a mix (9 - 5) / 5 = 0.8 of
  // the way to the third.
  T->colmode = kColorThree;
  T->colpar[2] = 0x00FF00;
  PartParticlesCreate(ps_, 0, 0, t, 1);
  Update(5);
  EXPECT_EQ(P().color[0], 0xFF0000);
  Update(4);
  EXPECT_EQ(P().color[0], Merge_Color(0xFF0000, 0x00FF00, 0.8));

  // A given colour stays for fixed modes, follows the life for changing ones.
  PartSystemClear(ps_);
  // The fixed type keeps the given colour; t is now three-colour, so after one update its particle
  // shows 1/5 of the way from the first colour to the second, given colour or not.
  const int32_t fixed = Plain(10);
  PartParticlesCreateColor(ps_, 0, 0, fixed, 0x123456, 1);
  PartParticlesCreateColor(ps_, 0, 0, t, 0x123456, 1);
  Update();
  EXPECT_EQ(P().color[0], 0x123456);
  EXPECT_EQ(P().color[1], Merge_Color(0x0000FF, 0xFF0000, 0.2));

  // Random channels stay in their ranges; sizes grow, never below 0.
  PartSystemClear(ps_);
  const int32_t rgb = Plain(10);
  T = PartType(rgb);
  T->colmode = kColorRGB;
  // Pairs of low and high bounds for red, green and blue; green's pair is equal, so green is
  // always 100.
  const double bounds[6] = {10, 20, 100, 100, 200, 250};
  for (int i = 0; i < 6; ++i) T->colpar[i] = bounds[i];
  // Size 1 shrinking by 0.4 per update: after three updates 1 - 1.2 is held at 0.
  T->sizeincr = -0.4;
  PartParticlesCreate(ps_, 0, 0, rgb, 50);
  for (int32_t k = 0; k < 50; ++k) {
    const int64_t c = P().color[k];
    EXPECT_TRUE((c & 255) >= 10 && (c & 255) <= 20);
    EXPECT_EQ((c >> 8) & 255, 100);
    EXPECT_TRUE((c >> 16) >= 200 && (c >> 16) <= 250);
  }
  Update(3);
  EXPECT_EQ(P().size[0], 0);
}

TEST_F(Particles, TheSameSeedMakesTheSameParticles) {
  // Each run empties both tables and reseeds before making the same system, type and emitter, so
  // both runs get the same slots and random draws; 40 updates of 7 particles with lives of 5 to 30
  // leave more than 100 alive.
  auto run = [&] {
    PartResetAll();
    SetRandomSeed(777);
    const int32_t ps = PartSystemCreate();
    const int32_t t = PartTypeCreate();
    RParticleType* T = PartType(t);
    T->spmin = 1, T->spmax = 3, T->dirmin = 0, T->dirmax = 360, T->sprand = 0.5, T->dirrand = 10;
    T->lifemin = 5, T->lifemax = 30, T->colmode = kColorHSV;
    const double hsv[6] = {0, 255, 100, 200, 255, 255};
    for (int i = 0; i < 6; ++i) T->colpar[i] = hsv[i];
    REmitter* e = PartEmitter(ps, PartElementCreate(ps, PartElement::Emitter));
    e->xmin = 0, e->xmax = 100, e->ymin = 0, e->ymax = 100, e->shape = 1, e->posdistr = 2;
    e->parttype = t, e->number = 7;
    for (int i = 0; i < 40; ++i) PartSystemUpdate(ps);
    const RParticles& p = PartSystem(ps)->p;
    return std::vector<double>(p.x.begin(), p.x.begin() + p.count);
  };
  const std::vector<double> a = run(), b = run();
  EXPECT_GT(a.size(), 100u);
  EXPECT_EQ(a, b);
}

TEST_F(Particles, WigglesChangeTheMoveNotTheSpeedOrDirection) {
  const int32_t t = Plain(100, 2, 0);
  PartType(t)->sprand = 1;
  PartParticlesCreate(ps_, 0, 0, t, 1);
  PartSystem(ps_)->p.ran[0] = 0;
  Update();  // age 1: the speed wave is at (1 mod 20) / 5 - 1 = -0.8
  // With sprand 1 the move is the speed plus the wave, 2 - 0.8 = 1.2, while the stored speed stays
  // 2.
  EXPECT_NEAR(P().x[0], 1.2, 1e-9);
  EXPECT_EQ(P().speed[0], 2);

  PartSystemClear(ps_);
  const int32_t d = Plain(100, 2, 0);
  PartType(d)->dirrand = 90;
  PartParticlesCreate(ps_, 0, 0, d, 1);
  PartSystem(ps_)->p.ran[0] = 1;  // phase 1 + 3: (4 mod 24) / 6 - 1 = -1/3, so 30 degrees down
  Update();
  // The wave of -1/3 times dirrand 90 turns only this move, by -30 degrees; y is negated because
  // screen y grows downward, and the stored direction stays 0.
  EXPECT_NEAR(P().x[0], 2 * std::cos(-30 * M_PI / 180), 1e-9);
  EXPECT_NEAR(P().y[0], -2 * std::sin(-30 * M_PI / 180), 1e-9);
  EXPECT_EQ(P().dir[0], 0);
}

TEST_F(Particles, AnUpdateAllocatesNothingOnceTheArraysHaveGrown) {
  // The setup runs every stage: death and step children (the step with chance 1/3 per update),
  // gravity, colour mixing, an emitter streaming 50 per update, an attractor, a diamond destroyer,
  // a changer and a deflector, so an allocation in any stage would be counted.
  const int32_t child = Plain(3), t = Plain(20, 1, 45);
  PartType(t)->deathtype = child, PartType(t)->deathnumber = 1;
  PartType(t)->steptype = child, PartType(t)->stepnumber = -3;
  PartType(t)->grav = 0.1;
  PartType(t)->colmode = kColorMix;
  REmitter* e = PartEmitter(ps_, PartElementCreate(ps_, PartElement::Emitter));
  e->xmax = 100, e->ymax = 100, e->shape = 1, e->posdistr = 1, e->parttype = t, e->number = 50;
  RAttractor* a = PartAttractor(ps_, PartElementCreate(ps_, PartElement::Attractor));
  a->x = 50, a->y = 50, a->force = 0.5, a->dist = 80;
  RDestroyer* d = PartDestroyer(ps_, PartElementCreate(ps_, PartElement::Destroyer));
  d->xmin = 90, d->xmax = 100, d->ymin = 0, d->ymax = 100, d->shape = 2;
  RChanger* c = PartChanger(ps_, PartElementCreate(ps_, PartElement::Changer));
  c->xmin = 0, c->xmax = 10, c->ymin = 0, c->ymax = 100, c->part1 = t, c->part2 = child;
  RDeflector* f = PartDeflector(ps_, PartElementCreate(ps_, PartElement::Deflector));
  f->xmin = 40, f->xmax = 60, f->ymin = 0, f->ymax = 5;
  // The counter sees allocations at all.
  g_allocations = 0;
  g_count_allocations = true;
  // The probe allocates the vector object and its ten ints, showing the counter sees allocations
  // before a zero count is taken as meaningful.
  auto probe = std::make_unique<std::vector<int>>(10);
  g_count_allocations = false;
  ASSERT_GE(g_allocations, 2);
  probe.reset();
  // 200 updates let the arrays reach their largest size; since they never shrink, the next 100
  // updates must fit in them.
  Update(200);  // the arrays reach their size
  const int32_t before = PartParticlesCount(ps_);
  g_allocations = 0;
  g_count_allocations = true;
  Update(100);
  g_count_allocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_GT(before, 500);
}

// ---- tables, functions, safety --------------------------------------------------------------------

TEST_F(Particles, SlotsAreReusedAndInvalidIndicesDoNothing) {
  // Types take the first free slot: after t0 is destroyed, the next create returns t0 again.
  const double t0 = Call("part_type_create", {});
  const double t1 = Call("part_type_create", {});
  EXPECT_EQ(Call("part_type_exists", {t1}), 1);
  Call("part_type_destroy", {t0});
  EXPECT_EQ(Call("part_type_exists", {t0}), 0);
  EXPECT_EQ(Call("part_type_create", {}), t0);
  // part_type_alpha2 puts the middle alpha halfway between 1 and 0; the colour function rounds
  // 20.6 to 21; a shape drops any sprite.
  Call("part_type_alpha2", {t0, 1, 0});
  EXPECT_EQ(PartType(int32_t(t0))->alphamiddle, 0.5);
  Call("part_type_scale", {t0, 2, 0.5});
  EXPECT_EQ(PartType(int32_t(t0))->xscale, 2);
  EXPECT_EQ(PartType(int32_t(t0))->yscale, 0.5);
  Call("part_type_color_rgb", {t0, 10.4, 20.6, 0, 0, 0, 0});
  EXPECT_EQ(PartType(int32_t(t0))->colpar[1], 21);
  Call("part_type_shape", {t0, 4});
  EXPECT_EQ(PartType(int32_t(t0))->sprite, -1);

  const double ps = ps_;
  EXPECT_EQ(Call("part_system_exists", {ps}), 1);
  // ps_ + 5 names no system: creating an emitter on it returns -1, and its count is 0.
  EXPECT_EQ(Call("part_emitter_create", {ps + 5}), -1);
  EXPECT_EQ(Call("part_particles_count", {ps + 5}), 0);
  Call("part_particles_create", {ps, 1, 2, t0, 3});
  EXPECT_EQ(Call("part_particles_count", {ps}), 3);
  const double e = Call("part_emitter_create", {ps});
  EXPECT_EQ(Call("part_emitter_exists", {ps, e}), 1);
  Call("part_emitter_destroy", {ps, e});
  EXPECT_EQ(Call("part_emitter_exists", {ps, e}), 0);
  // A destroyed emitter's slot is reused by the next create, as type slots are.
  EXPECT_EQ(Call("part_emitter_create", {ps}), e);
  Call("part_emitter_destroy_all", {ps});
  EXPECT_EQ(Call("part_emitter_exists", {ps, e}), 0);

  // Clearing a system also returns its depth from -7 to the default 0, besides dropping the
  // particles.
  Call("part_system_depth", {ps, -7});
  Call("part_system_clear", {ps});
  EXPECT_EQ(PartSystem(ps_)->depth, 0);
  EXPECT_EQ(Call("part_particles_count", {ps}), 0);
  Call("part_system_destroy", {ps});
  EXPECT_EQ(Call("part_system_exists", {ps}), 0);
  // Everything on a destroyed system is ignored.
  Call("part_particles_create", {ps, 1, 2, t0, 3});
  Call("part_system_update", {ps});
  Call("part_emitter_burst", {ps, 0, t0, 5});
  EXPECT_EQ(Call("part_particles_count", {ps}), 0);
  // None of the calls on invalid or destroyed indices opened an error window.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Particles, DestroyingATypeOrSystemThatElementsNameIsSafe) {
  // The emitter streams 2 particles of a per update at the origin, its region being of zero size,
  // inside the changer's box; destroying b takes away the changer's target, so they keep type a
  // while the emitter adds 2 more.
  const int32_t a = Plain(100), b = Plain(100);
  REmitter* e = PartEmitter(ps_, PartElementCreate(ps_, PartElement::Emitter));
  e->parttype = a, e->number = 2;
  RChanger* c = PartChanger(ps_, PartElementCreate(ps_, PartElement::Changer));
  c->xmin = -1, c->xmax = 1, c->ymin = -1, c->ymax = 1, c->part1 = a, c->part2 = b;
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 2);
  PartTypeDestroy(b);  // the changer's target: particles stay as they are
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 4);
  EXPECT_EQ(P().type[0], a);
  PartTypeDestroy(a);  // the emitter's type: no more particles; the old ones follow a reset type
  Update();
  EXPECT_EQ(PartParticlesCount(ps_), 4);

  // The actions' emitter after its system was destroyed by a script.
  Call("action_partemit_create", {0, 0, 0, 10, 0, 10});
  Call("action_parttype_create", {0, 1, -1, 1, 1, 0});
  Call("action_partemit_burst", {0, 0, 4});
  const int32_t sys = 1;  // ps_ is 0; the actions made the next one
  ASSERT_TRUE(PartSystemExists(sys));
  EXPECT_EQ(PartParticlesCount(sys), 4);
  // Destroying slot 1 and creating a system there gives the same index but a new generation, so
  // the actions' burst no longer finds its system: it makes nothing in the script's system and
  // reports that its emitter must first be created.
  PartSystemDestroy(sys);
  const int32_t mine = PartSystemCreate();  // takes the slot
  EXPECT_EQ(mine, sys);
  PartElementCreate(mine, PartElement::Emitter);
  Call("action_partemit_burst", {0, 0, 4});
  EXPECT_EQ(PartParticlesCount(mine), 0) << "a script's system is not the actions' system";
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("The particle emitter must first be created."), std::string::npos);
}

TEST_F(Particles, ActionsUseSlotsAndTheRelativeFlag) {
  // An instance at (100, 200) as self; with the relative flag set, the emitter's region is moved
  // by the instance's position, while the system's depth of -5 stays as given.
  CInstance self(100001, 0, 100, 200);
  SetArgumentRelative(true);
  Call("action_partsyst_create", {-5});
  Call("action_partemit_create", {3, 0, 0, 10, 0, 10}, &self);
  SetArgumentRelative(false);
  // The slot-2 type: shape 4, size 0.5, a life of exactly 7, two colours and speed 3 upward; the
  // speed action's last value of 0.5 ends up in the type as an increment of -0.5.
  Call("action_parttype_create", {2, 4, -1, 0.5, 0.5, 0});
  Call("action_parttype_life", {2, 7, 7});
  Call("action_parttype_color", {2, 1, 0x0000FF, 0xFF0000, 1, 0});
  Call("action_parttype_speed", {2, 3, 3, 90, 90, 0.5});
  Call("action_partemit_burst", {3, 2, 5});
  const int32_t sys = 1;
  ASSERT_TRUE(PartSystemExists(sys));
  EXPECT_EQ(PartSystem(sys)->depth, -5);
  const RParticles& p = PartSystem(sys)->p;
  ASSERT_EQ(p.count, 5);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_TRUE(p.x[k] >= 100 && p.x[k] <= 110 && p.y[k] >= 200 && p.y[k] <= 210);
    EXPECT_EQ(p.life[k], 7);
    EXPECT_EQ(p.speed[k], 3);
  }
  const RParticleType* T = PartType(p.type[0]);
  EXPECT_EQ(T->shape, 4);
  EXPECT_EQ(T->spincr, -0.5);
  EXPECT_EQ(T->colmode, kColorTwo);
  EXPECT_EQ(T->alphamiddle, 0.5);
  // Streaming 2 per update adds 2 to the 5 burst particles in one update.
  Call("action_partemit_stream", {3, 2, 2});
  PartSystemUpdate(sys);
  EXPECT_EQ(p.count, 7);
  // Streaming from a destroyed emitter slot opens exactly one error window.
  Call("action_partemit_destroy", {3});
  Call("action_partemit_stream", {3, 2, 2});
  EXPECT_EQ(Reports().size(), 1u);
  // Creating the system again starts over: no emitter left streaming, the
  // slot types freed.
  const int32_t types = PartTypeCount();
  Call("action_partsyst_create", {0});
  EXPECT_EQ(PartParticlesCount(sys), 0);
  EXPECT_TRUE(PartSystem(sys)->emitters.empty());
  Call("action_parttype_create", {2, 4, -1, 0.5, 0.5, 0});
  EXPECT_EQ(PartTypeCount(), types);
  Call("action_partsyst_clear", {});
  Call("action_partsyst_destroy", {});
  EXPECT_FALSE(PartSystemExists(sys));

  // Effects: below for 0, above otherwise, relative to the instance.
  SetArgumentRelative(true);
  Call("action_effect", {kEfRing, 5, 6, 1, 0, 1}, &self);
  Call("action_effect", {kEfStar, 5, 6, 1, 0, 0}, &self);
  SetArgumentRelative(false);
  const RParticles& above = PartSystem(EffectSystem(true))->p;
  ASSERT_EQ(above.count, 1);
  EXPECT_EQ(above.x[0], 105);
  EXPECT_EQ(above.y[0], 206);
  EXPECT_EQ(PartParticlesCount(EffectSystem(false)), 1);
}

// ---- effects ------------------------------------------------------------------------------------------

TEST_F(Particles, EffectsMakeTheirParticlesAtTheirDepth) {
  // Particle counts of each kind for sizes 0, 1 and 2; an effect fills only the above or the below
  // system, at depth -100000 or 100000, and EffectClear empties it before the next case.
  struct Case {
    int32_t kind;
    int32_t n[3];
  } cases[] = {
      {kEfExplosion, {21, 21, 21}}, {kEfRing, {1, 1, 1}},       {kEfEllipse, {1, 1, 1}},
      {kEfFirework, {75, 150, 250}}, {kEfSmoke, {6, 11, 16}},   {kEfSmokeUp, {6, 11, 16}},
      {kEfStar, {1, 1, 1}},          {kEfSpark, {1, 1, 1}},     {kEfFlare, {1, 1, 1}},
      {kEfCloud, {1, 1, 1}},         {kEfRain, {2, 5, 9}},      {kEfSnow, {1, 3, 7}},
  };
  for (const bool above : {false, true})
    for (const Case& c : cases)
      for (int size = 0; size < 3; ++size) {
        EffectCreate(above, c.kind, 50, 60, size, 0x00FF00);
        const int32_t ps = EffectSystem(above);
        ASSERT_TRUE(PartSystemExists(ps));
        EXPECT_EQ(PartSystem(ps)->depth, above ? -100000 : 100000);
        EXPECT_EQ(PartParticlesCount(ps), c.n[size]) << c.kind << " size " << size;
        EXPECT_EQ(PartParticlesCount(EffectSystem(!above)), 0);
        EffectClear();
      }
  // Any other size is medium; a kind out of range makes nothing.
  EffectCreate(true, kEfFirework, 0, 0, 5, 0);
  EXPECT_EQ(PartParticlesCount(EffectSystem(true)), 150);
  EffectClear();
  EffectCreate(true, 12, 0, 0, 1, 0);
  EXPECT_EQ(PartParticlesCount(EffectSystem(true)), 0);

  // An explosion: 20 in the colour, one black in the middle.
  EffectCreate(false, kEfExplosion, 50, 60, 1, 0x00FF00);
  const RParticles& p = PartSystem(EffectSystem(false))->p;
  EXPECT_EQ(p.color[0], 0x00FF00);
  EXPECT_EQ(p.color[20], 0);
  EXPECT_EQ(p.x[20], 50);
  EXPECT_EQ(p.speed[0], 4);
  // The systems and the 38 types are made once.
  EXPECT_EQ(PartTypeCount(), 38);
  EXPECT_EQ(PartSystemCount(), 3);
}

TEST_F(Particles, EffectsAreTunedForThirtyStepsPerSecond) {
  // The factor for the pairs shown: 1 whenever either value is 30, 0.5 for 60 and 60 and for 60
  // and 55, and 30/45 for 60 and 45.
  EXPECT_EQ(EffectSpeedFactor(30, 60), 1);
  EXPECT_EQ(EffectSpeedFactor(60, 30), 1);
  EXPECT_EQ(EffectSpeedFactor(60, 60), 0.5);
  EXPECT_EQ(EffectSpeedFactor(60, 45), 30.0 / 45);
  EXPECT_EQ(EffectSpeedFactor(60, 55), 0.5);
  // A small explosion at 60 steps per second: half the speed, twice the life.
  CLiveRoom room;
  // A room speed and frame rate of 60 give a factor of 0.5, so the small explosion gets speed 1
  // and lives of 20 to 30; the room pointer and the rate are reset right after so later tests do
  // not see them.
  room.r.r_speed = 60;
  g_current_room = &room;
  Fps = 60;
  EffectCreate(false, kEfExplosion, 0, 0, 0, 0xFFFFFF);
  g_current_room = nullptr;
  Fps = 0;
  const RParticles& p = PartSystem(EffectSystem(false))->p;
  EXPECT_EQ(p.speed[0], 1);
  for (int32_t k = 0; k < 20; ++k) EXPECT_TRUE(p.life[k] >= 20 && p.life[k] <= 30) << p.life[k];
}

TEST_F(Particles, EffectsNeverWriteATypeOrSystemAScriptTookOver) {
  // The ring makes the effect types and systems; the loop then frees every type, so the script's
  // new type takes a slot that an effect type held, and the script's new system takes the above
  // effect system's slot.
  EffectCreate(true, kEfRing, 0, 0, 1, 0);
  // A script frees every type and makes its own, in a slot an effect held.
  for (int32_t t = 0; t < PartTypeCount(); ++t) PartTypeDestroy(t);
  const int32_t mine = PartTypeCreate();
  PartType(mine)->lifemin = PartType(mine)->lifemax = 77;
  const int32_t above = EffectSystem(true);
  PartSystemDestroy(above);
  const int32_t my_system = PartSystemCreate();
  EXPECT_EQ(my_system, above);
  // Every kind and size runs on the above side; none may change the script's type or system, so
  // the effects make a new above system with a different index.
  for (int kind = 0; kind < 12; ++kind)
    for (int size = 0; size < 3; ++size) EffectCreate(true, kind, 0, 0, size, 0);
  const RParticleType* T = PartType(mine);
  EXPECT_EQ(T->lifemin, 77);
  EXPECT_EQ(T->shape, 0);
  EXPECT_EQ(T->sizeincr, 0);
  EXPECT_EQ(PartSystem(my_system)->depth, 0);
  EXPECT_EQ(PartParticlesCount(my_system), 0);
  EXPECT_NE(EffectSystem(true), my_system);
  EXPECT_GT(PartParticlesCount(EffectSystem(true)), 0);
}

}  // namespace
}  // namespace zr
