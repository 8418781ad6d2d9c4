// What `pack --bundle` writes beside a game: the desktop entry (checked by
// desktop-file-validate when it is installed) and the icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "graphics/BM32_Bitmap.h"
#include "tools/Bundle.h"
#include "tools/Project.h"
#include "tools/Runner_Setup.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

// Reads the whole file in binary; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// desktop-file-validate's verdict on a file: "" when it passes or the
// program is missing (`skipped` is set then), else what it printed.
std::string Validate(const fs::path& file, bool& skipped) {
  // `command -v` through the shell tests whether the validator is on the path; a nonzero status
  // marks the check as skipped with an empty verdict.
  skipped = std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0;
  if (skipped) return {};
  std::string quoted = "'";
  // Puts single quotes around the path and turns each quote inside it into '\'' (close, escaped
  // quote, reopen), so the shell sees one word: it/s'x becomes 'it/s'\''x'.
  for (char c : file.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  // 2>&1 sends the validator's complaints into the same pipe, so they are captured.
  FILE* p = ::popen(("desktop-file-validate " + quoted + " 2>&1").c_str(), "r");
  if (!p) return "cannot run desktop-file-validate";
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // A nonzero status with no output gets a placeholder, so a failure never looks like the empty
  // passing verdict.
  const int status = ::pclose(p);
  if (status != 0 && out.empty()) out = "failed without a message";
  return status == 0 ? std::string() : out;
}

// Each test builds its projects and bundles under a folder named by the process id, which is
// removed before and after the test.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallProjectForms();
    root_ = fs::path(::testing::TempDir()) / ("zr_bundle_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A project of these files, read as pack reads it.
  GameData Project(const std::map<std::string, std::string>& files, const std::map<std::string, TBitmap32>& images) {
    const fs::path dir = root_ / "project";
    fs::remove_all(dir);
    for (const auto& [rel, text] : files) {
      fs::create_directories((dir / rel).parent_path());
      std::ofstream(dir / rel, std::ios::binary) << text;
    }
    for (const auto& [rel, bm] : images) {
      fs::create_directories((dir / rel).parent_path());
      EXPECT_TRUE(SavePngFile(bm, (dir / rel).string()));
    }
    GameData g;
    const std::string err = tools::ReadProject(dir.string(), g);
    EXPECT_EQ(err, "");
    return g;
  }

  fs::path root_;
};

TEST_F(BundleTest, ExecQuotesTheProgramAsDesktopEntriesWant) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/game/run", R"("/opt/game/run")"},
      {"/opt/my game/run", R"("/opt/my game/run")"},
      {"/a\"b", R"("/a\\"b")"},                // \" inside the quotes, its backslash escaped
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/a\\b", R"("/a\\\\b")"},               // a backslash is four
      {"/100%/run", R"("/100%%/run")"},
      {"/a\nb\tc", R"("/a\nb\tc")"},
      {"/l\xC3\xA9vel/run", "\"/l\xC3\xA9vel/run\""},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::DesktopExec(c.path), c.exec) << c.path;
}

TEST_F(BundleTest, AGameGetsADesktopEntryNamedByItsCaptionAndItsFirstSpriteAsIcon) {
  // A 3 x 2 opaque frame whose pixel (2, 1) is half transparent, so scaling and placement can be
  // traced.
  TBitmap32 frame(3, 2, 0xFF102030u);
  frame.SetPixel(2, 1, 0x80FFFFFFu);
  // Sprite 0 is null, so spr_a is the first sprite. room_order [1, 0] makes rm_first the first
  // room, and its caption " Star Catcher " is expected trimmed.
  const GameData g = Project(
      {{"game.json",
        R"({"resources": {"sprites": [null, {"name": "spr_a", "frames": ["sprites/a.png", "sprites/b.png"]}],
              "rooms": [{"name": "rm_other", "caption": "Not first"}, {"name": "rm_first", "caption": " Star Catcher "}]},
            "room_order": [1, 0]})"}},
      {{"sprites/a.png", frame}, {"sprites/b.png", TBitmap32(3, 2, 0xFFFFFFFFu)}});
  // A folder whose name needs quoting in Exec.
  const fs::path dir = root_ / "my \"games\" $HOME";
  // The bundle goes beside `out`, in a folder whose name holds quotes and $.
  fs::create_directories(dir);
  const fs::path out = dir / "catcher";
  std::ofstream(out) << "the packed game";
  ASSERT_EQ(tools::WriteBundle(g, out.string()), "");

  const std::string entry = Slurp(dir / "catcher.desktop");
  // The whole entry is compared, so any added or reordered key fails the test.
  EXPECT_EQ(entry, "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=Star Catcher\n"
                   "Exec=" + tools::DesktopExec(out.string()) + "\n"
                   "Path=" + dir.string() + "\n"
                   "Icon=" + out.string() + ".png\n"
                   "Terminal=false\n"
                   "Categories=Game;\n");
  bool skipped = false;
  EXPECT_EQ(Validate(dir / "catcher.desktop", skipped), "") << entry;
  if (skipped) std::printf("desktop-file-validate is not installed; the entry was not validated\n");

  // The first frame, enlarged 22 times (to at least 64 pixels) and made
  // square: 66 x 44 in the middle of 66 x 66, transparent above and below.
  TBitmap32 icon;
  // The scale is 22 because 3 x 21 = 63 would fall under 64. The frame becomes 66 x 44, set (66 -
  // 44) / 2 = 11 rows down, so it covers rows 11 to 54. Pixel (2, 1) covers x 44 to 65 and y 33 to
  // 54.
  ASSERT_TRUE(icon.LoadFromImageFile(out.string() + ".png"));
  ASSERT_EQ(icon.s_w, 66);
  ASSERT_EQ(icon.s_h, 66);
  EXPECT_EQ(icon.GetPixel(0, 11), 0xFF102030u);
  EXPECT_EQ(icon.GetPixel(43, 54), 0xFF102030u);
  EXPECT_EQ(icon.GetPixel(44, 33), 0x80FFFFFFu);
  EXPECT_EQ(icon.GetPixel(65, 54), 0x80FFFFFFu);
  // Rows 10 and 55 lie just outside the frame, so they must be fully transparent.
  EXPECT_EQ(icon.GetPixel(30, 10) >> 24, 0u);
  EXPECT_EQ(icon.GetPixel(30, 55) >> 24, 0u);
}

TEST_F(BundleTest, WithoutSpritesOrCaptionTheFileNamesTheGameAndTheIconIsPlain) {
  const GameData g = Project({{"game.json", R"({"resources": {"rooms": [{"name": "rm_only"}]}})"}}, {});
  // With no caption, the name comes from the file name without its extension: "Space Run.x86_64"
  // gives "Space Run".
  const fs::path out = root_ / "Space Run.x86_64";
  ASSERT_EQ(tools::WriteBundle(g, out.string()), "");
  const std::string entry = Slurp(root_ / "Space Run.x86_64.desktop");
  EXPECT_NE(entry.find("\nName=Space Run\n"), std::string::npos) << entry;
  bool skipped = false;
  EXPECT_EQ(Validate(root_ / "Space Run.x86_64.desktop", skipped), "") << entry;
  TBitmap32 icon;
  ASSERT_TRUE(icon.LoadFromImageFile(out.string() + ".png"));
  // With no sprite, the icon is a plain 64 x 64 image that is opaque at its corner.
  EXPECT_EQ(icon.s_w, 64);
  EXPECT_EQ(icon.s_h, 64);
  EXPECT_EQ(icon.GetPixel(0, 0) >> 24, 0xFFu);
  // Names that are not UTF-8 or hold control characters still give a valid entry.
  EXPECT_EQ(tools::BundleName(g, "/x/ab\xFF\x01" "c.bin"), "ab? c");
}

TEST_F(BundleTest, AnUnwritableBundleIsReported) {
  const GameData g = Project({{"game.json", R"({"resources": {"rooms": [{"name": "rm_only"}]}})"}}, {});
  // The folder "missing" is never created, so writing the bundle beside the game must fail with a
  // message.
  const std::string err = tools::WriteBundle(g, (root_ / "missing" / "game").string());
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
}

}  // namespace
