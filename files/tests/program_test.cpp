#include <gtest/gtest.h>

#include <cstdlib>

#include "files/tests/files_fixture.h"
#include "platform/Process.h"

namespace zr::test {
namespace {

TEST(CommandLine, SplitsByTheWindowsRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V args;
  } cases[] = {
      {"", V{}},
      {"  a\tb  ", V{"a", "b"}},
      {R"("a b" c)", V{"a b", "c"}},
      {R"(a"b c"d)", V{"ab cd"}},
      {R"("")", V{""}},
      {R"(a\\b \"c\")", V{R"(a\\b)", R"("c")"}},
      {R"("a\\" b)", V{R"(a\)", "b"}},
      {R"("a\\\"b")", V{R"(a\"b)"}},
      {R"("say ""hi""" x)", V{R"(say "hi")", "x"}},
      {R"(C:\dir\file.txt)", V{R"(C:\dir\file.txt)"}},
      {"x; rm -rf / $(y) `z` | w", V{"x;", "rm", "-rf", "/", "$(y)", "`z`", "|", "w"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

class Programs : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // getenv may return null, so an empty string is kept so that TearDown always has a value to
    // set.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    // The pump is process-wide, so a later test must not call this test's lambda.
    SetProgramWaitPump(nullptr);
    FilesTest::TearDown();
  }
  static void Script(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  std::string old_path_;
};

TEST_F(Programs, ArgumentsReachTheProgramWithoutAShell) {
  // Each word of the argument string becomes a file name, which proves no shell parsed it.
  Call("execute_program", {Str("/usr/bin/touch"), Str(R"("a b.txt" c.txt x; $(echo pwned))"), Real(1)});
  EXPECT_TRUE(NothingReported());
  for (const char* f : {"a b.txt", "c.txt", "x;", "$(echo", "pwned)"}) EXPECT_TRUE(Exists(f)) << f;
  // "pwned" would exist only if $(echo pwned) had been expanded, and "a" only if the quotes had
  // been ignored.
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("a"));

  // A plain name is found in the current folder in any case, else on PATH.
  Script("Tools/Run.sh", "touch \"$1\"\n");
  // Backslashes and a different case still reach Tools/Run.sh.
  Call("execute_program", {Str("tools\\run.sh"), Str("ran"), Real(1)});
  EXPECT_TRUE(Exists("ran"));
  Script("Local.sh", "touch local\n");
  // Quotes around the program name are stripped before the lookup.
  Call("execute_program", {Str("\"local.sh\""), Str(""), Real(1)});
  EXPECT_TRUE(Exists("local"));
  Call("execute_program", {Str("touch"), Str("from_path"), Real(1)});
  EXPECT_TRUE(Exists("from_path"));

  // Real(0) does not wait, and the failed start is reported once.
  Call("execute_program", {Str("no_such_program_zz"), Str(""), Real(0)});
  EXPECT_TRUE(ReportedOnce("Cannot execute no_such_program_zz"));
}

int g_pumps = 0;

// With waiting on, a 0.3 s run must call the pump at least three times. With 0.4 the call does not
// wait, so the pump is never called.
TEST_F(Programs, WaitingKeepsPumping) {
  g_pumps = 0;
  SetProgramWaitPump([] { ++g_pumps; });
  Call("execute_program", {Str("sleep"), Str("0.3"), Real(0.5)});
  EXPECT_GE(g_pumps, 3);
  g_pumps = 0;
  Call("execute_program", {Str("sleep"), Str("0.3"), Real(0.4)});  // no wait
  EXPECT_EQ(g_pumps, 0);
}

TEST_F(Programs, DocumentsAndAddressesGoToTheDesktopAsOneArgument) {
  // A stand-in for xdg-open that records its arguments, one per line.
  const std::string bin = dir_ + "/bin";
  Script(bin + "/xdg-open", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " + dir_ + "/opened\n");
  ::setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
  WriteFile("Docs/Read Me.txt", "x");
  Script("game.sh", "touch shell_ran\n");

  // Polls up to 100 × 20 ms for the record, waits 50 ms more so the script can finish writing, and
  // removes it so the next check starts empty.
  auto opened = [&] {
    for (int i = 0; i < 100 && !Exists(dir_ + "/opened"); ++i) ::usleep(20000);
    ::usleep(50000);
    std::string s = ReadFile(dir_ + "/opened");
    std::filesystem::remove(dir_ + "/opened");
    return s;
  };
  // The document matches despite its case and backslashes, is passed as one absolute path, and the
  // arguments are dropped.
  Call("execute_shell", {Str("docs\\read me.txt"), Str("ignored args")});
  EXPECT_EQ(opened(), dir_ + "/game/Docs/Read Me.txt\n");
  Call("execute_shell", {Str("http://example.com/?a=1&b=2;rm x"), Str("")});
  EXPECT_EQ(opened(), "http://example.com/?a=1&b=2;rm x\n");
  Call("execute_shell", {Str("www.example.com"), Str("")});
  EXPECT_EQ(opened(), "http://www.example.com\n");
  Call("execute_shell", {Str("-rf"), Str("")});  // neither a file nor a program
  EXPECT_TRUE(ReportedOnce("Cannot execute -rf"));
  // A script found in the folder runs as a program rather than going to xdg-open.
  Call("execute_shell", {Str("GAME.SH"), Str("")});
  for (int i = 0; i < 100 && !Exists("shell_ran"); ++i) ::usleep(20000);
  EXPECT_TRUE(Exists("shell_ran"));
  EXPECT_TRUE(NothingReported());
}

// In secure mode only programs and documents of the game's own folder start.
// Every stand-in below would leave a marker if it ran: a program of the same
// name on PATH, xdg-open for addresses, a program in another folder.
TEST_F(Programs, SecureModeStartsOnlyWhatLiesInTheGameFolder) {
  const std::string bin = dir_ + "/bin";
  Script(bin + "/xdg-open", "touch " + dir_ + "/desktop_ran\n");
  Script(bin + "/pathtool", "touch " + dir_ + "/path_ran\n");
  Script(dir_ + "/elsewhere/tool.sh", "touch " + dir_ + "/elsewhere_ran\n");
  ::setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
  Script("own.sh", "touch own_ran\n");
  WriteFile("notes.txt", "x");
  WriteFile("plain", "not a program");
  SecureMode = true;

  struct Case {
    const char* fn;
    const char* program;
  } refused[] = {
      {"execute_program", "pathtool"},       // found only on PATH
      {"execute_program", "plain"},          // a file of the folder, but no program: PATH would run
      {"execute_program", "\"C:tool.sh\""},  // a drive inside quotes
      {"execute_program", "../elsewhere/tool.sh"},
      {"execute_shell", "pathtool"},
      {"execute_shell", "www.example.com"},  // a web page, without a slash
      {"execute_shell", "mailto:someone@example.com"},
      {"execute_shell", "\"..\\elsewhere\\tool.sh\""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.program);
    if (std::string(c.fn) == "execute_program")
      Call(c.fn, {Str(c.program), Str(""), Real(1)});
    else
      Call(c.fn, {Str(c.program), Str("")});
    // The message names the program exactly as given, quotes included.
    EXPECT_TRUE(ReportedOnce(std::string("In Secure mode you cannot execute program ") + c.program));
  }
  // The game's own program and document still start.
  Call("execute_program", {Str("OWN.SH"), Str(""), Real(1)});
  EXPECT_TRUE(Exists("own_ran"));
  Call("execute_shell", {Str("notes.txt"), Str("")});
  for (int i = 0; i < 100 && !Exists(dir_ + "/desktop_ran"); ++i) ::usleep(20000);
  EXPECT_TRUE(Exists(dir_ + "/desktop_ran"));
  EXPECT_TRUE(NothingReported());
  ::usleep(100000);  // anything wrongly started has had its time
  EXPECT_FALSE(Exists(dir_ + "/path_ran"));
  EXPECT_FALSE(Exists(dir_ + "/elsewhere_ran"));
}

// parameter_count leaves out element 0. Indices past the end, or below zero, give an empty string.
TEST_F(Programs, ParametersAndEnvironment) {
  SetProgramParameters({"/games/hero", "-x", "two words"});
  EXPECT_EQ(CallReal("parameter_count"), 2);
  EXPECT_EQ(CallText("parameter_string", {Real(0)}), "/games/hero");
  EXPECT_EQ(CallText("parameter_string", {Real(2)}), "two words");
  EXPECT_EQ(CallText("parameter_string", {Real(3)}), "");
  EXPECT_EQ(CallText("parameter_string", {Real(-1)}), "");
  SetProgramParameters({});
  EXPECT_EQ(CallReal("parameter_count"), 0);

  ::setenv("ZR_Test_Var", "value", 1);
  EXPECT_EQ(CallText("environment_get_variable", {Str("ZR_Test_Var")}), "value");
  // The variable is found whatever case the name is given in.
  EXPECT_EQ(CallText("environment_get_variable", {Str("zr_test_var")}), "value");
  EXPECT_EQ(CallText("environment_get_variable", {Str("ZR_NO_SUCH_VAR")}), "");
  EXPECT_EQ(CallText("environment_get_variable", {Str("")}), "");
  ::unsetenv("ZR_Test_Var");
}

}  // namespace
}  // namespace zr::test
