/*
 * Tests ReadGameData on files that the fixture writes from SampleGame, after the signature at any
 * prefix. The tests cover field round trips, the signature search, version, checksum and settings
 * versions, and which load status each kind of damaged record gives. EditPlain damages or cuts the
 * unscrambled data and rescrambles it with a matching checksum, so the parser itself must reject
 * the file rather than the checksum. The last tests write files into the temporary folder and
 * split extension script files into per-function code.
 */
#include <gtest/gtest.h>

#include "GameFile.h"
#include "TempFolder.h"
#include "game_fixture.h"

using namespace zr;
using namespace zr::testing;

namespace {

// With write_files off, parsing writes nothing to disk. The progress callback, when a vector is
// given, keeps each stage text and ignores the number.
LoadHooks TestHooks(std::vector<std::string>* progress = nullptr) {
  LoadHooks h;
  h.write_files = false;
  h.search_start = kTestSearchStart;
  if (progress) h.progress = [progress](int, std::string_view t) { progress->emplace_back(t); };
  return h;
}

// The parsed game is moved out only when the caller asks for it, and the status is always
// returned.
LoadStatus Parse(std::vector<uint8_t> file, GameData* out = nullptr) {
  GameData g;
  auto st = ReadGameData(std::move(file), g, TestHooks());
  if (out) *out = std::move(g);
  return st;
}

}  // namespace

TEST(GameFile, RoundTripKeepsEveryField) {
  const GameData in = SampleGame();
  std::vector<std::string> progress;
  GameData g;
  ASSERT_EQ(ReadGameData(BuildFile(in), g, TestHooks(&progress)), LoadStatus::Ok);
  EXPECT_EQ(g.seed, 4242u);
  EXPECT_TRUE(g.debug_enabled);
  EXPECT_EQ(g.header_int1, 7);
  EXPECT_EQ(g.header_int2, -3);
  EXPECT_EQ(g.settings.opt_scale, -1);
  EXPECT_EQ(g.settings.opt_windowcolor, 0x123456);
  EXPECT_EQ(g.settings.opt_loadimage, in.settings.opt_loadimage);
  EXPECT_EQ(g.settings.opt_backimage, in.settings.opt_backimage);
  EXPECT_FALSE(g.settings.opt_frontimage.has_value());
  EXPECT_TRUE(g.settings.opt_createfirst);
  EXPECT_EQ(g.settings.opt_reserved820, 99);
  EXPECT_EQ(g.library, in.library);
  EXPECT_EQ(g.game_id, 555);
  EXPECT_EQ(g.game_guid, in.game_guid);
  EXPECT_EQ(g.constants, in.constants);
  ASSERT_EQ(g.resources[kSprites].size(), 4u);
  // Empty entries read back as not existing, and the named sprite stays at index 3, so the
  // positions in the list are kept.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(g.resources[kSprites][i].exists);
  EXPECT_EQ(g.resources[kSprites][3].name, "spr_player");
  std::vector<uint8_t> rec;
  ASSERT_TRUE(g.resources[kSprites][3].ReadRecord(rec, kSprites));
  EXPECT_EQ(rec, (std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_TRUE(g.resources[kTriggers][0].ReadRecord(rec, kTriggers));
  EXPECT_EQ(rec, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(g.last_instance_id, 100123);
  EXPECT_EQ(g.last_tile_id, 10000456);
  ASSERT_EQ(g.included_files.size(), 1u);
  EXPECT_EQ(g.included_files[0].s_filename, "data.txt");
  EXPECT_EQ(g.included_files[0].s_data.Buffer(), in.included_files[0].s_data.Buffer());
  ASSERT_EQ(g.extensions.size(), 1u);
  const auto& ext = g.extensions[0];
  // The section after "#define double_it" ends at the next "#define", without its closing CRLF.
  // The "ignored" line before the first section is dropped, and "other" names no function.
  EXPECT_EQ(ext.s_includes[0].s_functions[0].s_script, "return argument0*2");
  EXPECT_EQ(ext.s_includes[1].s_data, (std::vector<uint8_t>{0x4D, 0x5A}));
  EXPECT_EQ(ext.s_includes[0].s_constants[0].s_value, "3");
  EXPECT_EQ(g.game_info.caption, "Info");
  EXPECT_EQ(g.game_info.text, "{\\rtf1 hi}");
  EXPECT_EQ(g.library_code, in.library_code);
  EXPECT_EQ(g.room_order, in.room_order);

  // The reader reports one progress text per section, in reading order.
  const std::vector<std::string> expected = {
      "Reading data",       "Loading extension packages", "Loading triggers",   "Loading constants",
      "Loading sounds",     "Loading sprites",            "Loading backgrounds", "Loading paths",
      "Loading scripts",    "Loading fonts",              "Loading time lines", "Loading objects",
      "Loading rooms",      "Loading included files",     "Loading help",       "Loading library init code",
      "Loading room order"};
  EXPECT_EQ(progress, expected);

  // Written again, the game reads back to the same content.
  GameData again;
  // Writing the parsed game out again and reading it back shows that the reader's output can be
  // written once more.
  ASSERT_EQ(Parse(BuildFile(g), &again), LoadStatus::Ok);
  EXPECT_EQ(again.constants, g.constants);
  EXPECT_EQ(again.extensions[0].s_includes[0].s_data, g.extensions[0].s_includes[0].s_data);
}

TEST(GameFile, SignatureSearch) {
  // Nothing appended, or too short for 8 bytes at the search start.
  EXPECT_EQ(Parse(std::vector<uint8_t>(200, 0)), LoadStatus::NotGameFile);
  EXPECT_EQ(Parse(std::vector<uint8_t>(kTestSearchStart + 7, 0)), LoadStatus::NotGameFile);
  // Found at any offset at or after the search start, aligned or not.
  for (size_t prefix : {size_t(0), size_t(63), size_t(64), size_t(65), size_t(67), size_t(1001)})
    EXPECT_EQ(Parse(BuildFile(SampleGame(), prefix)), LoadStatus::Ok) << prefix;
  // A signature before the search start is not seen.
  auto file = BuildFile(SampleGame(), 0, 0);
  EXPECT_EQ(Parse(std::vector<uint8_t>(file.begin(), file.end())), LoadStatus::NotGameFile);
}

TEST(GameFile, VersionUnmaskingIgnoresFreeSignatureBytes) {
  GameData g = SampleGame();
  for (uint32_t seed : {1u, 2u, 77u, 0xFFFFFFFFu}) {
    g.seed = seed;  // also changes the random signature bytes
    EXPECT_EQ(Parse(BuildFile(g)), LoadStatus::Ok) << seed;
  }
  // A changed version field is rejected as a wrong version rather than as a checksum failure.
  g.version = 800;
  EXPECT_EQ(Parse(BuildFile(g)), LoadStatus::WrongVersion);
}

TEST(GameFile, ChecksumFailure) {
  auto file = BuildFile(SampleGame());
  // Flipping a bit near the end breaks the data while the stored checksum stays the same.
  file[file.size() - 10] ^= 0x40;
  EXPECT_EQ(Parse(file), LoadStatus::ChecksumFailed);
}

TEST(GameFile, SettingsVersions) {
  GameData g = SampleGame();
  g.settings_version = 819;  // ends after the flags; the newer fields keep their reset values
  GameData back;
  ASSERT_EQ(Parse(BuildFile(g), &back), LoadStatus::Ok);
  EXPECT_FALSE(back.settings.opt_createfirst);
  EXPECT_EQ(back.settings.opt_reserved820, 0);
  EXPECT_TRUE(back.settings.opt_uninitzero);
  // A settings version of 799 is refused as a resource error, while 819 above is read.
  g.settings_version = 799;
  EXPECT_EQ(Parse(BuildFile(g)), LoadStatus::ResourceError);
  // Without the load bar, the two bar images are not stored at all.
  g = SampleGame();
  // With the load bar off the back image is absent, yet the load image is still stored.
  g.settings.opt_loadbar = false;
  ASSERT_EQ(Parse(BuildFile(g), &back), LoadStatus::Ok);
  EXPECT_FALSE(back.settings.opt_backimage.has_value());
  EXPECT_EQ(back.settings.opt_loadimage, g.settings.opt_loadimage);
}

TEST(GameFile, RecordFailures) {
  struct Case {
    const char* what;
    void (*change)(GameData&);
    LoadStatus expected;
  };
  // Each row breaks one rule, and the status names the section that refused it: resources,
  // extensions or library. The library name must carry no folder, and it is compared without case.
  const Case cases[] = {
      {"empty room order", [](GameData& g) { g.room_order.clear(); }, LoadStatus::ResourceError},
      {"included file outside its folder", [](GameData& g) { g.included_files[0].s_filename = "../x"; },
       LoadStatus::ResourceError},
      {"absolute included file", [](GameData& g) { g.included_files[0].s_filename = "/etc/x"; },
       LoadStatus::ResourceError},
      {"package folder outside", [](GameData& g) { g.extensions[0].s_folder = "..\\.."; },
       LoadStatus::ExtensionError},
      {"package file outside", [](GameData& g) { g.extensions[0].s_includes[1].s_filename = "a/../../b"; },
       LoadStatus::ExtensionError},
      {"library in a subfolder", [](GameData& g) { g.library_name = "../D3DX8.dll"; }, LoadStatus::LibraryFailed},
      {"other library name", [](GameData& g) { g.library_name = "other.dll"; }, LoadStatus::LibraryFailed},
      {"library name in other case", [](GameData& g) { g.library_name = "d3dx8.DLL"; }, LoadStatus::Ok},
  };
  for (const auto& c : cases) {
    GameData g = SampleGame();
    c.change(g);
    EXPECT_EQ(Parse(BuildFile(g)), c.expected) << c.what;
  }
}

TEST(GameFile, DamagedVersionWordPastTheChecksum) {
  auto file = BuildFile(SampleGame());
  // The changed byte lies where the version is read, so the file passes the checksum and fails the
  // version check.
  auto damaged = EditPlain(file, [](std::vector<uint8_t>& f, size_t p) { f[p + 16] ^= 1; });
  EXPECT_EQ(Parse(damaged), LoadStatus::WrongVersion);
}

TEST(GameFile, TruncatedDataNeverCrashes) {
  // Cut the data at every length, with a checksum that matches the cut data, so
  // every reader meets the end of its data somewhere.
  auto file = BuildFile(SampleGame());
  const size_t p = size_t(FindSignature(file, kTestSearchStart));
  // Lengths run from 20 bytes past the signature in steps of 3, and each cut gets a fresh
  // checksum. Each one must fail somewhere in parsing, never crash, and never report a checksum
  // failure.
  for (size_t len = p + 20; len < file.size(); len += 3) {
    auto cut = EditPlain(file, [len](std::vector<uint8_t>& f, size_t) { f.resize(len); });
    const LoadStatus st = Parse(cut);
    EXPECT_NE(st, LoadStatus::Ok) << len;
    EXPECT_NE(st, LoadStatus::ChecksumFailed) << len;
  }
}

TEST(GameFile, WritingFilesGoesIntoTheTemporaryFolder) {
  const std::string dir = ::testing::TempDir() + "zr_gamefile_tmp";
  CreateFolders(dir);
  SetTempFolderForTesting(dir);
  GameData g;
  LoadHooks h = TestHooks();
  // Here files are written: the library and the package's native file go under the temporary
  // folder, the latter in the package's folder.
  h.write_files = true;
  ASSERT_EQ(ReadGameData(BuildFile(SampleGame()), g, h), LoadStatus::Ok);
  EXPECT_TRUE(FileExists(dir + "/D3DX8.dll"));
  EXPECT_TRUE(FileExists(dir + "/pack/native.dll"));
  EXPECT_FALSE(FileExists(dir + "/pack/funcs.gml"));  // script files are split, not written
  // DeleteTempFolder removes the folder itself as well as its contents.
  DeleteTempFolder();
  EXPECT_FALSE(FileExists(dir));
}

// A script file of an extension package split into the code of its functions.
TEST(ExtensionScriptFile, SectionsGoToTheFunctionsNamedByThem) {
  struct Case {
    const char* what;
    std::string text;
    std::string first, second;  // the code of ext_a and ext_b
  };
  // CR, LF and CR LF lines are all rejoined with CRLF, and the last line break is dropped. The
  // name after "#define" is trimmed of spaces, so "#define  ext_b " still matches. A section
  // naming no function, and text before the first section, are discarded.
  const Case cases[] = {
      {"CR LF lines", "#define ext_a\r\nreturn 1;\r\nx = 2;\r\n#define  ext_b \r\nreturn 3;", "return 1;\r\nx = 2;",
       "return 3;"},
      {"LF lines", "#define ext_a\nreturn 1;\nx = 2;\n#define ext_b\nreturn 3;\n", "return 1;\r\nx = 2;",
       "return 3;"},
      {"CR lines, an empty one kept", "#define ext_a\rreturn 1;\r\rx = 2;\r#define ext_b\rreturn 3;",
       "return 1;\r\n\r\nx = 2;", "return 3;"},
      {"lines before the first section ignored", "return 9;\r\n// notes\r\n#define ext_b\r\nreturn 3;", "",
       "return 3;"},
      {"a section no function names", "#define other\nreturn 5;\n#define ext_a\nreturn 1;", "return 1;", ""},
      {"no sections", "return 1;\nreturn 2;", "", ""},
  };
  for (const Case& c : cases) {
    CExtensionFile f;
    f.s_kind = 2;
    f.s_data.assign(c.text.begin(), c.text.end());
    // Sections are matched against s_extname, so the two functions receive the two sections.
    f.s_functions.resize(2);
    f.s_functions[0].s_extname = "ext_a";
    f.s_functions[1].s_extname = "ext_b";
    SplitScriptFile(f);
    EXPECT_EQ(f.s_functions[0].s_script, c.first) << c.what;
    EXPECT_EQ(f.s_functions[1].s_script, c.second) << c.what;
  }
}
