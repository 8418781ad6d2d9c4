// A game whose folder cannot be written keeps what it writes in its data
// folder and reads from there first. Whether the folder can be written is
// answered by the test (a root user could write into any folder).
#include <gtest/gtest.h>

#include "files/tests/files_fixture.h"
#include "platform/DataFolder.h"

namespace zr::test {
namespace {

bool g_writable = true;
bool Writable(const std::string&) { return g_writable; }

class DataFolderTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_writable = false;
    platform::SetFolderWritableQuery(&Writable);
    platform::SetGameDataName("/opt/Star Catcher/catcher.x86_64");
  }
  void TearDown() override {
    platform::SetGameDataName("");
    platform::SetFolderWritableQuery(nullptr);
    platform::SetDataFolderEnabled(true);
    FilesTest::TearDown();
  }
  std::string Moved() const { return Data() + "/catcher"; }

  // Writes `text` through file_text_open_write / _append.
  void WriteText(const char* fn, const std::string& name, const std::string& text) {
    const double f = CallReal(fn, {Str(name)});
    ASSERT_GE(f, 1) << fn << " " << name;
    Call("file_text_write_string", {Real(f), Str(text)});
    Call("file_text_close", {Real(f)});
  }
  std::string ReadText(const std::string& name) {
    const double f = CallReal("file_text_open_read", {Str(name)});
    if (f < 1) return "<none>";
    const std::string s = Call("file_text_read_string", {Real(f)}).str;
    Call("file_text_close", {Real(f)});
    return s;
  }
};

TEST_F(DataFolderTest, TheFolderIsUsedOnlyForANamedGameThatCannotWriteBesideItself) {
  EXPECT_EQ(platform::GameDataFolder(), Moved());
  g_writable = true;
  platform::ForgetDataFolderDecision();
  EXPECT_EQ(platform::GameDataFolder(), "");
  g_writable = false;
  platform::SetDataFolderEnabled(false);  // --no-data-folder
  EXPECT_EQ(platform::GameDataFolder(), "");
  platform::SetDataFolderEnabled(true);
  platform::SetGameDataName("");  // no game (eval, tests)
  EXPECT_EQ(platform::GameDataFolder(), "");

  // The game's name: the file name without folders and extension; what is
  // not a plain character of a name becomes '_'; the data folder's own
  // entries are not taken.
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"/opt/Star Catcher/catcher.x86_64", "catcher"}, {"game", "game"},          {"a/b:c*d.exe", "b_c_d"},
      {"/x/.hidden", ".hidden"},                       {"dir/", "game"},          {"..", "_."},
      {"drives", "_drives"},                           {"unc.exe", "_unc"},       {"Sp\xC3\xA9l.exe", "Sp\xC3\xA9l"},
  };
  for (const Case& c : cases) {
    platform::SetGameDataName(c.file);
    EXPECT_EQ(platform::GameDataFolder(), Data() + "/" + c.name) << c.file;
  }
}

TEST_F(DataFolderTest, WritesGoToTheDataFolderAndReadsLookThereFirst) {
  WriteFile("level.txt", "shipped");
  WriteFile("log.txt", "a");
  WriteFile("bin.dat", "xy");
  std::filesystem::create_directory("saves");

  WriteText("file_text_open_write", "score.txt", "100");
  EXPECT_EQ(ReadFile(Moved() + "/score.txt"), "100");
  EXPECT_FALSE(Exists("score.txt"));
  EXPECT_EQ(ReadText("SCORE.TXT"), "100");
  EXPECT_EQ(CallReal("file_exists", {Str("score.txt")}), 1);
  // A file only the game's folder has is read from there.
  EXPECT_EQ(ReadText("level.txt"), "shipped");
  // Appending starts from the game's own copy, which stays as it was.
  WriteText("file_text_open_append", "log.txt", "b");
  EXPECT_EQ(ReadFile(Moved() + "/log.txt"), "ab");
  EXPECT_EQ(ReadFile("log.txt"), "a");
  // The same for a binary file opened for reading and writing.
  const double b = CallReal("file_bin_open", {Str("bin.dat"), Real(2)});
  ASSERT_GE(b, 1);
  Call("file_bin_seek", {Real(b), Real(2)});
  Call("file_bin_write_byte", {Real(b), Real('z')});
  Call("file_bin_close", {Real(b)});
  EXPECT_EQ(ReadFile(Moved() + "/bin.dat"), "xyz");
  EXPECT_EQ(ReadFile("bin.dat"), "xy");
  // A folder the game ships is made in the data folder; one it does not
  // ship stays missing, as it would beside the game.
  WriteText("file_text_open_write", "saves\\slot1.txt", "s");
  EXPECT_EQ(ReadFile(Moved() + "/saves/slot1.txt"), "s");
  EXPECT_EQ(CallReal("file_text_open_write", {Str("nowhere\\x.txt")}), -1);
  EXPECT_FALSE(Exists(Moved() + "/nowhere"));
  // A name climbing out of the game's folder stays inside the data folder.
  WriteText("file_text_open_write", "..\\up.txt", "u");
  EXPECT_EQ(ReadFile(Moved() + "/up.txt"), "u");
  EXPECT_FALSE(Exists(dir_ + "/up.txt"));
  // Drive and absolute names are not moved.
  WriteText("file_text_open_write", dir_ + "/abs.txt", "a");
  EXPECT_EQ(ReadFile(dir_ + "/abs.txt"), "a");
  WriteText("file_text_open_write", "C:\\c.txt", "c");
  EXPECT_EQ(ReadFile(Data() + "/drives/c/c.txt"), "c");
  // The ini file: read from the game's copy, written to the data folder.
  WriteFile("config.ini", "[video]\nscale=2\n");
  Call("ini_open", {Str("config.ini")});
  EXPECT_EQ(CallReal("ini_read_real", {Str("video"), Str("scale"), Real(1)}), 2);
  Call("ini_write_real", {Str("video"), Str("scale"), Real(3)});
  Call("ini_close");
  EXPECT_EQ(ReadFile("config.ini"), "[video]\nscale=2\n");
  Call("ini_open", {Str("config.ini")});
  EXPECT_EQ(CallReal("ini_read_real", {Str("video"), Str("scale"), Real(1)}), 3);
  Call("ini_close");
  // Folders and copies.
  Call("directory_create", {Str("shots")});
  EXPECT_TRUE(std::filesystem::is_directory(Moved() + "/shots"));
  Call("file_copy", {Str("level.txt"), Str("level2.txt")});
  EXPECT_EQ(ReadFile(Moved() + "/level2.txt"), "shipped");
}

TEST_F(DataFolderTest, AWritableFolderKeepsEverythingBesideTheGame) {
  g_writable = true;
  platform::ForgetDataFolderDecision();
  WriteText("file_text_open_write", "score.txt", "1");
  EXPECT_EQ(ReadFile("score.txt"), "1");
  EXPECT_FALSE(Exists(Moved()));
}

}  // namespace
}  // namespace zr::test
