// Particle games packed and run headless by the runner: the same seed gives
// the same picture; a room start removes the effects' particles and no
// others; a restart keeps types, systems and particles.
#include <gtest/gtest.h>

#include <string>

#include "graphics/BM32_Bitmap.h"
#include "graphics/tests/game_project.h"

namespace zr {
namespace {

using Json = nlohmann::json;

// The maker's create event: an emitter streams 3 disk particles per step inside a 44-pixel ellipse
// with a Gaussian spread and random size, speed, direction, hue and life, and a firework effect
// adds particles at the room centre; every random choice comes from the game's generator, which
// the seed sets.
constexpr const char* kMaker = R"(
global.n = 0;
ps = part_system_create();
pt = part_type_create();
part_type_shape(pt, pt_shape_disk);
part_type_size(pt, 0.05, 0.2, 0, 0.05);
part_type_speed(pt, 0.5, 2, 0, 0.5);
part_type_direction(pt, 0, 360, 0, 10);
part_type_color_hsv(pt, 0, 255, 128, 255, 255, 255);
part_type_life(pt, 10, 30);
em = part_emitter_create(ps);
part_emitter_region(ps, em, 10, 54, 10, 54, ps_shape_ellipse, ps_distr_gaussian);
part_emitter_stream(ps, em, pt, 3);
effect_create_above(ef_firework, 32, 32, 0, c_yellow);
)";

// Runs the maker in a packed game. The capture code counts its runs and on the twelfth saves the
// screen and ends the game, so runs are compared at the same moment; the returned bitmap is the
// saved picture.
TBitmap32 RunWithSeed(const char* name, int seed) {
  testing::GameProject g(name, 91);
  g.SetCapture("global.n += 1; if (global.n >= 12) { screen_save(\"out.png\"); game_end(); }");
  const int maker = g.AddObject("maker", -1, 0, {{"create", kMaker}});
  g.Place(maker, 0, 0);
  return g.Run("out.png", "--steps 40 --seed " + std::to_string(seed));
}

// Counts pixels whose three colour bytes are not all zero, ignoring the top byte.
int Lit(const TBitmap32& bm) {
  int n = 0;
  for (uint32_t p : bm.s_data) n += (p & 0xFFFFFF) != 0;
  return n;
}

TEST(ParticleGames, TheSameSeedDrawsTheSamePicture) {
  // Runs a and b have different project names but the same seed, so only the seed ties their
  // pictures together.
  const TBitmap32 a = RunWithSeed("part_seed_a", 5), b = RunWithSeed("part_seed_b", 5);
  const TBitmap32 c = RunWithSeed("part_seed_c", 6);
  ASSERT_EQ(a.s_w, 64);
  ASSERT_EQ(b.s_w, 64);
  EXPECT_GT(Lit(a), 200) << "particles were drawn";
  EXPECT_TRUE(a.s_data == b.s_data);
  EXPECT_FALSE(a.s_data == c.s_data) << "another seed, another picture";
}

TEST(ParticleGames, ARoomStartRemovesTheEffectsParticlesOnly) {
  // In the first room the cloud effect puts one particle into system 2, as the logged 1 shows;
  // after the move to the next room that system holds none, while the script's own system still
  // holds its 4.
  testing::GameProject g("part_room_start", 92);
  g.SetCapture(R"(
if (room == rm) {
  global.ps = part_system_create();
  part_particles_create(global.ps, 0, 0, part_type_create(), 4);
  effect_create_above(ef_cloud, 10, 10, 1, c_white);
  global.before = part_particles_count(2);
  room_goto_next();
} else {
  show_debug_message(string(global.before) + " " + string(part_particles_count(2)) + " " +
                     string(part_particles_count(global.ps)));
  screen_save("out.png");
  game_end();
})");
  Json& second = g.AddRoom("second");
  second["instances"].push_back(Json{{"x", 0}, {"y", 0}, {"object", 0}, {"id", 100050}});
  std::string log;
  g.Run("out.png", "--steps 5", &log);
  EXPECT_EQ(log, "1 0 4\n");
}

TEST(ParticleGames, TypesSystemsAndTheirParticlesSurviveARestart) {
  testing::GameProject g("part_restart", 93);
  g.SetCapture("game_restart();");
  // The first run makes system 0 with five particles of type 0 and then restarts; after the
  // restart the create event runs again, finds system 0, and logs its count and that type 0 still
  // exists.
  const int maker = g.AddObject("maker", -1, 0, {{"create", R"(
if (part_system_exists(0)) {
  show_debug_message("kept " + string(part_particles_count(0)) + " " + string(part_type_exists(0)));
  screen_save("out.png");
  game_end();
} else {
  part_particles_create(part_system_create(), 0, 0, part_type_create(), 5);
})"}});
  g.Place(maker, 0, 0);
  std::string log;
  g.Run("out.png", "--steps 5", &log);
  EXPECT_EQ(log, "kept 5 1\n");
}

}  // namespace
}  // namespace zr
