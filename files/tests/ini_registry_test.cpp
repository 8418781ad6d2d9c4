/*
 * Tests ini number texts, the ini file routines and the per-user registry. Ini tests run in the
 * files fixture's temporary game folder: every ini_write_* or ini_*_delete is on disk at once, and
 * ini_close, a second ini_open or CloseAllFiles ends the open file. Registry tests set game id 42
 * in SetUp, which forms the game's own key. Some fork child processes using the same database
 * path, to show that values cross processes and that concurrent writers lose nothing. Secure mode
 * is set directly on SecureMode and reset by the fixture's TearDown.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <limits>

#include "files/tests/files_fixture.h"
#include "platform/Registry.h"

namespace zr::test {
namespace {

// ---- Ini numbers ---------------------------------------------------------------------------

TEST(IniNumbers, WrittenAndRead) {
  struct Out {
    double x;
    const char* text;
  } outs[] = {
      {150, "150"}, {0.1, "0.1"}, {-2.25, "-2.25"}, {1.5e20, "1.5E20"}, {1e-5, "1E-5"}, {1e15, "1E15"},
      {123456789012345, "123456789012345"}, {1.0 / 3, "0.333333333333333"}, {0, "0"},
  };
  // Whole values print without a point, exponents use a capital E and no plus sign, and at most 15
  // significant digits are kept. So 1/3 gives "0.333333333333333", and 1e15 gives "1E15" while the
  // 15-digit 123456789012345 stays plain.
  for (const Out& o : outs) {
    EXPECT_EQ(FormatIniReal(o.x), o.text) << o.x;
    // Compared with std::stod of the text rather than x, since 15 digits do not bring 1/3 back
    // exactly.
    EXPECT_EQ(ParseIniReal(o.text), std::stod(o.text)) << o.text;
  }
  // Parsing stops at the first character that cannot go on: "1.2.3" is 1.2, "1E2E3" is 100, a
  // leading blank gives 0, and "E5" has no digits so gives 0. A minus after a sign or digits flips
  // the sign, so "--5" is 5 and "1-" is -1.
  struct In {
    const char* text;
    double value;
  } ins[] = {
      {"1,5E2", 150}, {"-3.5", -3.5}, {"2e-3", 0.002}, {"1.2.3", 1.2}, {"12abc", 12}, {"", 0}, {"E5", 0},
      {"5E", 5}, {"1E2E3", 100}, {"--5", 5}, {"1-", -1}, {"1e-2-", 100},  // a second minus negates the exponent back
      {"0.1", 0.1}, {"1e999", std::numeric_limits<double>::infinity()}, {" 5", 0},
  };
  for (const In& i : ins) EXPECT_EQ(ParseIniReal(i.text), i.value) << i.text;
}

// ---- The ini file ----------------------------------------------------------------------------

class Ini : public FilesTest {};

TEST_F(Ini, ReadsWritesThroughAndKeepsTheRest) {
  // Line ends mix LF, CRLF and lone CR; the Game section appears twice in different case; one line
  // has no '='.
  WriteFile("settings.ini",
            "; top comment\n"
            "[Game]\n"
            "Name = Hero \n"
            "level=3\r\n"
            "[game]\r\n"
            "extra=1\r\n"
            "\r\n"
            "[Audio]\r"
            "volume=1,5E2\r"
            "junk line\r");
  Call("ini_open", {Str("SETTINGS.INI")});
  // Section and key names match in any case, and the value loses the blanks around it: " Hero "
  // gives "Hero".
  EXPECT_EQ(CallText("ini_read_string", {Str("GAME"), Str("name"), Str("?")}), "Hero");
  // The later [game] is merged into [Game], as the rewritten file below shows with a single
  // section.
  EXPECT_EQ(CallText("ini_read_string", {Str("game"), Str("extra"), Str("?")}), "1");
  EXPECT_EQ(CallText("ini_read_string", {Str("game"), Str("none"), Str("?")}), "?");
  // The comma reads as a point, so "1,5E2" is 150.
  EXPECT_EQ(CallReal("ini_read_real", {Str("audio"), Str("VOLUME"), Real(0)}), 150);
  EXPECT_EQ(CallReal("ini_read_real", {Str("audio"), Str("none"), Real(0.1)}), 0.1);
  // A key that exists but is not numeric gives 0, not the default 7.
  EXPECT_EQ(CallReal("ini_read_real", {Str("Game"), Str("Name"), Real(7)}), 0);
  EXPECT_EQ(CallReal("ini_key_exists", {Str("Game"), Str("LEVEL")}), 1);
  // The line without '=' is kept in the file but is not a key.
  EXPECT_EQ(CallReal("ini_key_exists", {Str("Audio"), Str("junk line")}), 0);
  EXPECT_EQ(CallReal("ini_section_exists", {Str("AUDIO")}), 1);
  EXPECT_EQ(CallReal("ini_section_exists", {Str("Video")}), 0);

  // Every change is on disk at once, before the file is closed.
  Call("ini_write_real", {Str("audio"), Str("volume"), Real(0.5)});
  EXPECT_NE(ReadFile("settings.ini").find("volume=0.5\r\n"), std::string::npos);
  // The CR and LF in the value become two blanks; the new section is added at the end after a
  // blank line.
  Call("ini_write_string", {Str("New"), Str("k"), Str("a\r\nb")});
  Call("ini_key_delete", {Str("game"), Str("LEVEL")});
  // The whole file is written back in one form: CRLF ends, "key=value" without blanks, and a blank
  // line before each section. The comment and the junk line are kept.
  EXPECT_EQ(ReadFile("settings.ini"),
            "; top comment\r\n"
            "\r\n[Game]\r\nName=Hero\r\nextra=1\r\n"
            "\r\n[Audio]\r\nvolume=0.5\r\njunk line\r\n"
            "\r\n[New]\r\nk=a  b\r\n");
  Call("ini_section_delete", {Str("audio")});
  Call("ini_close");
  EXPECT_EQ(ReadFile("settings.ini"), "; top comment\r\n\r\n[Game]\r\nName=Hero\r\nextra=1\r\n\r\n[New]\r\nk=a  b\r\n");

  Call("ini_open", {Str("settings.ini")});
  // Reopening gives the value as it was stored, with the blanks in place of the line break.
  EXPECT_EQ(CallText("ini_read_string", {Str("new"), Str("K"), Str("")}), "a  b");
  EXPECT_EQ(CallReal("ini_section_exists", {Str("Audio")}), 0);
  EXPECT_TRUE(NothingReported());
}

TEST_F(Ini, ClosingWritesTheFileEvenWhenNothingChanged) {
  // Games use an ini file that ini_open and ini_close leave behind as a marker.
  WriteFile("loose.ini", "[s]\nk = 1\n\n");
  std::filesystem::create_directory("folder.ini");
  struct Case {
    const char* what;
    std::function<void()> use;
    const char* name;
    const char* after;  // nullptr: no file
  } cases[] = {
      {"open and close", [] { Call("ini_open", {Str("marker.ini")}); Call("ini_close"); }, "marker.ini", ""},
      {"only read",
       [] {
         Call("ini_open", {Str("read.ini")});
         EXPECT_EQ(CallText("ini_read_string", {Str("s"), Str("k"), Str("d")}), "d");
         EXPECT_EQ(CallReal("ini_section_exists", {Str("s")}), 0);
         Call("ini_close");
       },
       "read.ini", ""},
      {"another ini_open closes it", [] { Call("ini_open", {Str("first.ini")}); Call("ini_open", {Str("second.ini")}); },
       "first.ini", ""},
      {"an existing file is written in the file's form",
       [] { Call("ini_open", {Str("loose.ini")}); Call("ini_close"); }, "loose.ini", "[s]\r\nk=1\r\n"},
      {"the game's end writes only pending changes", [] { Call("ini_open", {Str("end.ini")}); CloseAllFiles(); },
       "end.ini", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.use();
    // Ends any ini still open, so the next case starts with none.
    CloseAllFiles();
    if (c.after) EXPECT_EQ(ReadFile(c.name), c.after);
    else EXPECT_FALSE(Exists(c.name));
  }

  // A name that is not a plain file stays as it is when the game changed
  // nothing: a folder, a link (its target unchanged too), a pipe.
  WriteFile("target.ini", "[s]\nk = 1\n");
  std::filesystem::create_symlink("target.ini", "link.ini");
  // A named pipe with mode 0600; mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo("fifo.ini", 0600), 0);
  for (const char* name : {"folder.ini", "link.ini", "fifo.ini"}) {
    SCOPED_TRACE(name);
    Call("ini_open", {Str(name)});
    Call("ini_close");
  }
  EXPECT_TRUE(std::filesystem::is_directory("folder.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink("link.ini"));
  EXPECT_EQ(ReadFile("target.ini"), "[s]\nk = 1\n");
  EXPECT_EQ(std::filesystem::symlink_status("fifo.ini").type(), std::filesystem::file_type::fifo);
  EXPECT_TRUE(NothingReported());
  // The write goes through a temporary file that never stays behind.
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
}

TEST_F(Ini, ProblemsAreReported) {
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
  } cases[] = {
      {"ini_read_string", {Str("s"), Str("k"), Str("d")}, "Trying to read from undefined INI file"},
      {"ini_read_real", {Str("s"), Str("k"), Real(1)}, "Trying to read from undefined INI file"},
      {"ini_key_exists", {Str("s"), Str("k")}, "Trying to read from undefined INI file"},
      {"ini_section_exists", {Str("s")}, "Trying to read from undefined INI file"},
      {"ini_write_string", {Str("s"), Str("k"), Str("v")}, "Trying to write to undefined INI file"},
      {"ini_write_real", {Str("s"), Str("k"), Real(1)}, "Trying to write to undefined INI file"},
      {"ini_key_delete", {Str("s"), Str("k")}, "Trying to change undefined INI file"},
      {"ini_section_delete", {Str("s")}, "Trying to change undefined INI file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    RValue slots[16];
    for (size_t i = 0; i < c.args.size(); ++i) slots[i] = c.args[i];
    RValue result;
    InstalledRoutines()[c.fn](nullptr, nullptr, int(c.args.size()), result, slots);
    EXPECT_TRUE(ReportedOnce(c.message));
    // Even on error, the result is a real.
    EXPECT_TRUE(result.IsReal());
  }
  Call("ini_open", {Str("nodir\\x.ini")});
  // The report names the full mapped host path, not the game's name.
  EXPECT_TRUE(ReportedOnce("Error directory does not exist when opening ini file - " + dir_ + "/game/nodir/x.ini"));
  // The failed open left no ini open.
  Call("ini_read_string", {Str("s"), Str("k"), Str("d")});
  EXPECT_TRUE(ReportedOnce("Trying to read from undefined INI file"));
}

TEST_F(Ini, MalformedFilesNeverCrash) {
  static const char raw[] = "\x00\xFF[\r\n=novalue\r\n[open\r\n[s]\r\nk=v=w\r\n\x00\x01\x02 = 3\r\n[]\r\nempty=\r\n";
  // The array holds NUL bytes, so its length comes from sizeof minus the terminator, not from
  // strlen.
  std::string junk(raw, sizeof raw - 1);
  junk += std::string(100000, 'x') + "\r\n";
  WriteFile("junk.ini", junk);
  Call("ini_open", {Str("junk.ini")});
  // The value keeps everything after the first '='.
  EXPECT_EQ(CallText("ini_read_string", {Str("s"), Str("k"), Str("")}), "v=w");
  // "empty=" follows "[]", so it belongs to the section with an empty name and has an empty value.
  EXPECT_EQ(CallText("ini_read_string", {Str(""), Str("empty"), Str("d")}), "");
  // A bracket without its closing one starts no section.
  EXPECT_EQ(CallReal("ini_section_exists", {Str("[open")}), 0);
  Call("ini_close");

  // A file far larger than any ini file is not read into memory.
  {
    std::ofstream("huge.ini");
  }
  // Grows the file to one byte over 64 MiB without writing the bytes.
  ASSERT_EQ(::truncate("huge.ini", (int64_t(64) << 20) + 1), 0);
  Call("ini_open", {Str("huge.ini")});
  EXPECT_TRUE(ReportedOnce("Error ini file is too large - " + dir_ + "/game/huge.ini"));
  Call("ini_read_string", {Str("s"), Str("k"), Str("d")});
  EXPECT_TRUE(ReportedOnce("Trying to read from undefined INI file"));
}

TEST_F(Ini, SecureModeRefusesWritesOutsideTheGameFolder) {
  SecureMode = true;
  WriteFile("../outside.ini", "[s]\nk = 1\n");  // not in the form the runner writes
  Call("ini_open", {Str("..\\outside.ini")});
  // Reading outside the game's folder stays allowed.
  EXPECT_EQ(CallReal("ini_read_real", {Str("s"), Str("k"), Real(0)}), 1);
  Call("ini_write_string", {Str("s"), Str("k"), Str("2")});
  EXPECT_TRUE(ReportedOnce("In Secure mode you cannot write ini file ..\\outside.ini"));
  Call("ini_section_delete", {Str("s")});
  EXPECT_TRUE(ReportedOnce("In Secure mode you cannot write ini file ..\\outside.ini"));
  // The refused write and delete changed nothing, in memory either.
  EXPECT_EQ(CallReal("ini_read_real", {Str("s"), Str("k"), Real(0)}), 1);
  Call("ini_close");
  // The file keeps its loose form, so closing did not rewrite it.
  EXPECT_EQ(ReadFile("../outside.ini"), "[s]\nk = 1\n");

  Call("ini_open", {Str("C:game.ini")});
  Call("ini_write_real", {Str("s"), Str("k"), Real(2)});
  EXPECT_TRUE(ReportedOnce("In Secure mode you cannot write ini file C:game.ini"));
  // Opening local.ini closes C:game.ini; its write was refused, so nothing was pending to write.
  Call("ini_open", {Str("local.ini")});
  EXPECT_FALSE(Exists(Data() + "/drives/c/game.ini"));  // closing it wrote nothing outside
  Call("ini_write_real", {Str("s"), Str("k"), Real(2)});
  // A file in the game's folder itself still takes writes, in the runner's form.
  EXPECT_EQ(ReadFile("local.ini"), "[s]\r\nk=2\r\n");
  EXPECT_TRUE(NothingReported());
}

// ---- The registry ---------------------------------------------------------------------------------

class Registry : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // The id forms the game's own key, Software\\Zandrel\\42.
    SetRegistryGameId(42);
  }
  // Runs `body` in a child process; true when it ended well.
  template <typename F>
  static pid_t Spawn(F body) {
    // The child runs body, then _exit ends it without atexit handlers or static destructors. Its
    // exit code is 1 when any expectation inside body failed in the child.
    const pid_t pid = ::fork();
    if (pid == 0) {
      body();
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    return pid;
  }
  static bool Ended(pid_t pid) {
    int status = 0;
    // True only when waitpid reaps this child and it exited normally with 0; a crash or a signal
    // gives false.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(Registry, ValuesCrossProcesses) {
  // The parent has its connection open before the children start.
  EXPECT_EQ(CallReal("registry_exists", {Str("Greeting")}), 0);
  ASSERT_TRUE(Ended(Spawn([] {
    Call("registry_write_string", {Str("Greeting"), Str("h\xC3\xA9llo")});
    Call("registry_write_real", {Str("Score"), Real(-1234.5)});
  })));
  EXPECT_EQ(CallText("registry_read_string", {Str("greeting")}), "h\xC3\xA9llo");
  EXPECT_EQ(CallReal("registry_read_real", {Str("SCORE")}), -1234.5);
  EXPECT_EQ(CallReal("registry_exists", {Str("Greeting")}), 1);
  Call("registry_write_real", {Str("Score"), Real(7)});
  // The child, started after the parent's write, reads 7.
  ASSERT_TRUE(Ended(Spawn([] { EXPECT_EQ(CallReal("registry_read_real", {Str("Score")}), 7); })));

  // Two games writing at the same time lose nothing.
  auto writer = [](const char* prefix) {
    return [prefix] {
      for (int i = 0; i < 100; ++i) Call("registry_write_real", {Str(prefix + std::to_string(i)), Real(i)});
    };
  };
  // Both children run at once, 100 writes each, under different prefixes.
  const pid_t a = Spawn(writer("a")), b = Spawn(writer("b"));
  ASSERT_TRUE(Ended(a));
  ASSERT_TRUE(Ended(b));
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(CallReal("registry_read_real", {Str("a" + std::to_string(i))}), i);
    ASSERT_EQ(CallReal("registry_read_real", {Str("b" + std::to_string(i))}), i);
  }
  EXPECT_TRUE(NothingReported());
}

TEST_F(Registry, KindsKeysAndRoots) {
  Call("registry_write_string", {Str("s"), Str("text")});
  Call("registry_write_real", {Str("r"), Real(2.5)});
  // Kinds do not convert: a string reads as real 0, a real reads as string "".
  EXPECT_EQ(CallReal("registry_read_real", {Str("s")}), 0);
  EXPECT_EQ(CallText("registry_read_string", {Str("r")}), "");
  EXPECT_EQ(CallText("registry_read_string", {Str("missing")}), "");

  // The game's own key, seen through the _ext functions.
  EXPECT_EQ(GameRegistryKey(), "Software\\Zandrel\\42");
  // The key matches in any case, and backslashes at both ends are ignored.
  EXPECT_EQ(CallText("registry_read_string_ext", {Str("\\software\\ZANDREL\\42\\"), Str("S")}), "text");
  SetRegistryGameId(43);
  // Another game id is another key, so s is not found there.
  EXPECT_EQ(CallText("registry_read_string", {Str("s")}), "");
  SetRegistryGameId(42);

  Call("registry_set_root", {Real(1)});
  Call("registry_write_string_ext", {Str("Software\\Test"), Str("n"), Str("machine")});
  // Slashes and any case are accepted in the key.
  EXPECT_EQ(CallText("registry_read_string_ext", {Str("software/test"), Str("N")}), "machine");
  EXPECT_EQ(CallReal("registry_exists_ext", {Str("Software\\Test"), Str("n")}), 1);
  Call("registry_set_root", {Real(9)});  // anything else: the current user
  // After switching the root, the value written under root 1 is not seen.
  EXPECT_EQ(CallText("registry_read_string_ext", {Str("Software\\Test"), Str("n")}), "");
  EXPECT_EQ(CallReal("registry_exists_ext", {Str("Software\\Other"), Str("n")}), 0);
  // Outside secure mode, asking about a missing value still creates its key.
  EXPECT_TRUE(platform::RegKeyExists(platform::RegRoot::CurrentUser, "Software\\Other"));
  // In secure mode the question changes nothing outside the game's key.
  SecureMode = true;
  EXPECT_EQ(CallReal("registry_exists_ext", {Str("Software\\Third"), Str("n")}), 0);
  EXPECT_FALSE(platform::RegKeyExists(platform::RegRoot::CurrentUser, "Software\\Third"));
  EXPECT_EQ(CallReal("registry_exists_ext", {Str("Software\\Test"), Str("n")}), 0);
  SecureMode = false;

  // Values of other kinds or sizes read as the defaults.
  platform::RegWrite(platform::RegRoot::CurrentUser, GameRegistryKey(), "short", {platform::RegType::Binary, "abc"});
  platform::RegWrite(platform::RegRoot::CurrentUser, GameRegistryKey(), "dword", {platform::RegType::Dword, std::string("\x01\0\0\0", 4)});
  // Three binary bytes do not read as a real and a dword does not read as a string, yet
  // RegReadBool reads the dword 1 as true.
  EXPECT_EQ(CallReal("registry_read_real", {Str("short")}), 0);
  EXPECT_EQ(CallText("registry_read_string", {Str("dword")}), "");
  EXPECT_EQ(platform::RegReadBool(platform::RegRoot::CurrentUser, GameRegistryKey(), "dword"), std::optional<bool>(true));
  EXPECT_TRUE(NothingReported());
}

TEST_F(Registry, ABrokenDatabaseGivesTheDefaults) {
  // Closed first so the next call opens the new path.
  platform::CloseRegistry();
  const std::string path = dir_ + "/broken.sqlite3";
  // 4096 'Z' bytes are not a valid SQLite database.
  WriteFile(path, std::string(4096, 'Z'));
  platform::SetRegistryPath(path);
  Call("registry_write_string", {Str("s"), Str("text")});
  EXPECT_EQ(CallText("registry_read_string", {Str("s")}), "");
  EXPECT_EQ(CallReal("registry_exists", {Str("s")}), 0);
  // Writes fail silently and reads give the defaults, with no report.
  EXPECT_TRUE(NothingReported());
}

}  // namespace
}  // namespace zr::test
