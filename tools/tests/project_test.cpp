#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runner/tests/game_fixture.h"
#include "tools/Project.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::testing;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("zr_project_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

GameData Reparse(const GameData& g) {
  GameData out;
  LoadHooks h;
  h.write_files = false;
  h.search_start = kTestSearchStart;
  EXPECT_EQ(ReadGameData(BuildFile(g), out, h), LoadStatus::Ok);
  return out;
}

}  // namespace

TEST_F(ProjectTest, FolderRoundTripReproducesTheGame) {
  GameData sample = SampleGame();
  // Two resources whose names would collide as files, and one with an unusable name.
  const uint8_t rec[] = {9};
  sample.resources[kScripts] = {RawResource::Make(kScripts, "Move", rec), RawResource::Make(kScripts, "move", rec),
                                RawResource::Empty(), RawResource::Make(kScripts, "../evil", rec)};
  const GameData g = Reparse(sample);
  ASSERT_EQ(tools::WriteProject(g, (root_ / "a").string()), "");
  GameData back;
  ASSERT_EQ(tools::ReadProject((root_ / "a").string(), back), "");
  // The game written from the folder is byte for byte the game written from the original.
  EXPECT_EQ(BuildFile(back), BuildFile(g));
  // And its folder is the same folder.
  ASSERT_EQ(tools::WriteProject(Reparse(back), (root_ / "b").string()), "");
  for (auto& e : fs::recursive_directory_iterator(root_ / "a")) {
    const auto rel = fs::relative(e.path(), root_ / "a");
    ASSERT_TRUE(fs::exists(root_ / "b" / rel)) << rel;
    if (e.is_regular_file()) {
      EXPECT_EQ(Slurp(e.path()), Slurp(root_ / "b" / rel)) << rel;
    }
  }
  // Empty indices keep their places, and the odd names got files of their own.
  ASSERT_EQ(back.resources[kScripts].size(), 4u);
  EXPECT_FALSE(back.resources[kScripts][2].exists);
  EXPECT_EQ(back.resources[kScripts][3].name, "../evil");
  EXPECT_TRUE(fs::exists(root_ / "a/scripts/Move.record"));
  EXPECT_TRUE(fs::exists(root_ / "a/scripts/1_move.record"));
  EXPECT_TRUE(fs::exists(root_ / "a/scripts/3.record"));
  ASSERT_EQ(back.resources[kSprites].size(), 4u);
  EXPECT_EQ(back.resources[kSprites][3].name, "spr_player");
  EXPECT_TRUE(fs::exists(root_ / "a/included/data.txt"));
  EXPECT_TRUE(fs::exists(root_ / "a/extensions/0/funcs.gml"));
}

TEST_F(ProjectTest, BadProjectsAreRefusedWithAReason) {
  struct Case {
    const char* json;
    const char* expect;  // part of the message
  };
  const Case cases[] = {
      {"{", "game.json"},
      {R"({"format": 2, "room_order": [0]})", "unknown project format"},
      {R"({"format": 1})", "room_order"},
      {R"({"format": 1, "room_order": [0], "library_code": ["../../etc/passwd"]})", "leaves the project folder"},
      {R"({"format": 1, "room_order": [0], "library_code": ["missing.gml"]})", "cannot read missing.gml"},
      {R"({"format": 1, "room_order": [0], "game_guid": "xyz"})", "game_guid"},
      {R"({"format": 1, "room_order": [0], "settings": {"opt_scale": "big"}})", "opt_scale"},
  };
  for (const auto& c : cases) {
    fs::create_directories(root_ / "bad");
    std::ofstream(root_ / "bad/game.json") << c.json;
    GameData g;
    const std::string err = tools::ReadProject((root_ / "bad").string(), g);
    EXPECT_NE(err.find(c.expect), std::string::npos) << c.json << " -> " << err;
  }
}

// A runner whose image happens to hold the signature's bytes (debug
// information can): packing keeps the whole image, and the game is found
// behind it, also when the packed game is packed again.
TEST_F(ProjectTest, SignatureBytesInsideTheRunnerImage) {
  const size_t image = 4'000'000;
  const std::vector<uint8_t> runner = FakeProgramImage(image, 3'700'000);
  fs::create_directories(root_);
  const std::string runner_path = (root_ / "runner").string();
  { std::ofstream(runner_path, std::ios::binary).write(reinterpret_cast<const char*>(runner.data()), std::streamsize(runner.size())); }
  EXPECT_EQ(ProgramImageEnd(runner), image);

  ASSERT_EQ(tools::WriteProject(Reparse(SampleGame()), (root_ / "p").string()), "");
  const std::string once = (root_ / "once").string(), twice = (root_ / "twice").string();
  ASSERT_EQ(tools::PackGame((root_ / "p").string(), runner_path, once), "");
  ASSERT_EQ(tools::PackGame((root_ / "p").string(), once, twice), "");
  for (const std::string& packed : {once, twice}) {
    const std::string bytes = Slurp(packed);
    ASSERT_GT(bytes.size(), image);
    EXPECT_EQ(bytes.compare(0, image, std::string(runner.begin(), runner.end())), 0) << packed;
    EXPECT_EQ(tools::UnpackGame(packed, (root_ / "u").string()), "") << packed;
  }
  EXPECT_EQ(Slurp(once), Slurp(twice));
}
