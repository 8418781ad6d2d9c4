#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Code_Error.h"
#include "Code_Main.h"
#include "code_test_support.h"

using namespace zr;
using namespace zr::test;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Shown {
  std::string text;
  bool fatal;
};
std::vector<Shown> g_shown;
bool g_ignore = true;
int g_ended = 0;
int g_input_cleared = 0;

bool Window(std::string_view text, bool fatal) {
  g_shown.push_back({std::string(text), fatal});
  return !fatal && g_ignore;
}
std::string EventName(int32_t type, int32_t number) { return "Event " + std::to_string(type) + "/" + std::to_string(number); }
std::string ObjectName(int32_t index) { return index == 4 ? "obj_four" : "<undefined>"; }
std::string TimeLineName(int32_t index) { return "tl_" + std::to_string(index); }

class Errors : public CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    log_ = ::testing::TempDir() + "zr_errors_" + std::to_string(getpid()) + ".log";
    ::unlink(log_.c_str());
    SetErrorLogPath(log_);
    saved_hooks_ = ErrorHooks();
    ErrorHooks() = RErrorHooks{Window, EventName, ObjectName, TimeLineName, [] { ++g_input_cleared; }, [] { ++g_ended; }};
    saved_context_ = ErrorContext();
    g_shown.clear();
    g_ignore = true;
    g_ended = g_input_cleared = 0;
  }
  void TearDown() override {
    ErrorHooks() = saved_hooks_;
    ErrorContext() = saved_context_;
    SetErrorLogPath("game_errors.log");
    ::unlink(log_.c_str());
    CodeTest::TearDown();
  }
  std::string log_;

 private:
  RErrorHooks saved_hooks_;
  RErrorContext saved_context_;
};

}  // namespace

TEST_F(Errors, PositionBecomesLineCaretAndColumn) {
  auto at = [](std::string_view text, bool program, int32_t pos) {
    ClearError();
    CCode code(text, !program);
    code.RecordError(pos, "msg");
    return ErrorText();
  };
  // The second line of a CR LF text: the LF counts as a column of that line.
  EXPECT_EQ(at("x = 1;\r\ny = ;", true, 13), "Error in code at line 2:\r   \ny = ;\r       ^\rat position 6: msg");
  // On the first line the column counts from 1, so the caret sits one to the left.
  EXPECT_EQ(at("x = ;", true, 5), "Error in code at line 1:\r   x = ;\r      ^\rat position 5: msg");
  EXPECT_EQ(at("a\rb\nc\r\nd", true, 8), "Error in code at line 4:\r   \nd\r   ^\rat position 2: msg");
  // A lone LF breaks the count of lines but not the line text, which runs from CR to CR.
  EXPECT_EQ(at("a\rb\nc\r\nd", true, 5), "Error in code at line 3:\r   b\nc\r  ^\rat position 1: msg");
  EXPECT_EQ(at("a\nbc", true, 4), "Error in code at line 2:\r   a\nbc\r   ^\rat position 2: msg");
  EXPECT_EQ(at("abc", true, 99), "Error in code at line 1:\r   abc\r    ^\rat position 3: msg");  // clamped
  EXPECT_EQ(at("abc", true, -5), "Error in code at line 1:\r   abc\r  ^\rat position 1: msg");
  EXPECT_EQ(at("", true, 1), "Error in code at line 1:\r   \r ^\rat position 0: msg");
  EXPECT_EQ(at("1 +\r 2", false, 6), "Error in expression:1 +\r 2\r position 2: msg");
  // Columns count UTF-16 code units of the text.
  EXPECT_EQ(at("s = '\xF0\x9F\x98\x80' x", true, 10), "Error in code at line 1:\r   s = '\xF0\x9F\x98\x80' x\r           ^\rat position 10: msg");
}

// A long line is shown as a piece around the error, the caret still under
// it; the column stays the real one. Deep chains of calls list their first
// and last levels only.
TEST_F(Errors, LongLinesAndDeepChainsStayShort) {
  auto at = [](const std::string& text, bool program, int32_t pos) {
    ClearError();
    CCode code(text, !program);
    code.RecordError(pos, "msg");
    return ErrorText();
  };
  const std::string head(1000, 'a'), tail(1000, 'b');
  const std::string line = head + "!" + tail;
  // The '!' is character 1001 (column 1001): the piece shown starts 80
  // columns before, and the caret keeps its place relative to the text.
  const std::string shown = "..." + std::string(79, 'a') + "!" + std::string(80, 'b') + "...";
  EXPECT_EQ(at(line, true, 1001),
            "Error in code at line 1:\r   " + shown + "\r" + std::string(84, ' ') + "^\rat position 1001: msg");
  // Near the start nothing is cut in front; the caret stays where it was.
  EXPECT_EQ(at(line, true, 3), "Error in code at line 1:\r   " + head.substr(0, 160) + "...\r    ^\rat position 3: msg");
  EXPECT_EQ(at(line, false, 2001), "Error in expression:..." + std::string(160, 'b') + "\r position 2001: msg");
  // A text of the width is shown whole.
  const std::string exact(160, 'c');
  EXPECT_EQ(at(exact, true, 160), "Error in code at line 1:\r   " + exact + "\r" + std::string(161, ' ') + "^\rat position 160: msg");

  struct Case {
    int levels;
    std::string start;  // the text begins with this
    size_t lines;       // and has this many lines before the error's own
  };
  const Case cases[] = {
      {3, "In script s2:\rIn script s1:\rIn script s0:\rError", 3},
      {15, "In script s14:\r", 15},
      {16, "In script s15:\rIn script s14:\rIn script s13:\rIn script s12:\rIn script s11:\r... 6 more levels ...\r"
           "In script s4:\rIn script s3:\rIn script s2:\rIn script s1:\rIn script s0:\rError", 11},
      {20000, "In script s19999:\r", 11},
  };
  for (const Case& c : cases) {
    at("x", true, 1);
    for (int i = 0; i < c.levels; ++i) PrefixErrorText("In script s" + std::to_string(i) + ":");
    const std::string& t = ErrorText();
    EXPECT_EQ(t.rfind(c.start, 0), 0u) << c.levels << "\n" << t.substr(0, 300);
    EXPECT_EQ(size_t(std::count(t.begin(), t.begin() + t.find("Error in code"), '\r')), c.lines) << c.levels;
  }
  ClearError();
}

TEST_F(Errors, OnlyTheFirstErrorCountsAndPrefixesStack) {
  CCode code("x", false);
  code.RecordError(1, "first");
  code.RecordError(1, "second");
  EXPECT_NE(ErrorText().find("first"), std::string::npos);
  EXPECT_EQ(ErrorText().find("second"), std::string::npos);
  PrefixErrorText("In script inner:");
  PrefixErrorText("In script outer:");
  EXPECT_EQ(ErrorText().rfind("In script outer:\rIn script inner:\rError in code", 0), 0u);
  SetErrorText("replaced");
  EXPECT_EQ(ErrorText(), "replaced");
  EXPECT_TRUE(ErrorRecorded());
  ClearError();
  EXPECT_FALSE(ErrorRecorded());
  EXPECT_EQ(ErrorText(), "");
}

TEST_F(Errors, ContextLines) {
  CurrentSettings().opt_displayerrors = true;
  ErrorContext() = RErrorContext{7, 3, 4, 1};
  ReportInContext("Cannot apply sqrt to negative number.");
  ErrorContext() = RErrorContext{kTimeLineEventType, 25, 2, 0};
  ReportInContext("oops", true);
  ErrorContext() = RErrorContext{0, 0, -1, 0};
  ReportInContext("none");
  ASSERT_EQ(g_shown.size(), 2u);  // the fatal report ended everything after it
  EXPECT_EQ(g_shown[0].text,
            "ERROR in\r\naction number 2\r\nof Event 7/3\r\nfor object obj_four:\r\n\r\nCannot apply sqrt to negative number.");
  EXPECT_FALSE(g_shown[0].fatal);
  EXPECT_EQ(g_shown[1].text, "FATAL ERROR in\r\naction number 1\r\nat time step 25\r\nof time line tl_2:\r\n\r\noops");
  EXPECT_TRUE(g_shown[1].fatal);
  EXPECT_EQ(g_ended, 1);
  EXPECT_TRUE(Terminating());
}

TEST_F(Errors, LogKeepsEveryReportOfTheRun) {
  CurrentSettings().opt_writeerrors = true;
  std::ofstream(log_) << "from an earlier run";
  ReportNonFatal("one\rtwo");
  ReportNonFatal("three");
  EXPECT_EQ(ReadAll(log_), "one\rtwo\r\n\r\n\r\nthree\r\n\r\n\r\n");
  ResetErrorReporting();  // a new run starts the file afresh
  ReportNonFatal("four");
  EXPECT_EQ(ReadAll(log_), "four\r\n\r\n\r\n");
  EXPECT_TRUE(ErrorOccurred());
  EXPECT_EQ(LastErrorText(), "four");
  SetErrorLogPath("/nonexistent-dir/zr/game_errors.log");
  ReportNonFatal("five");  // a log that cannot be written is skipped
  EXPECT_EQ(LastErrorText(), "five");
}

TEST_F(Errors, SettingsDecideWhatEndsTheGame) {
  // Neither shown nor fatal: only the error state changes.
  CurrentSettings().opt_displayerrors = false;
  CurrentSettings().opt_aborterrors = false;
  ReportNonFatal("quiet");
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(g_ended, 0);
  EXPECT_EQ(LastErrorText(), "quiet");
  EXPECT_EQ(g_input_cleared, 1);
  // Shown, and the player chooses Abort: the report becomes fatal.
  CurrentSettings().opt_displayerrors = true;
  g_ignore = false;
  ReportNonFatal("abort me");
  EXPECT_EQ(g_ended, 1);
  EXPECT_TRUE(Terminating());
  ReportNonFatal("after the end");
  EXPECT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(LastErrorText(), "abort me");
  // Every error ends the game when the settings say so, without Ignore.
  ResetErrorReporting();
  g_ignore = true;
  CurrentSettings().opt_aborterrors = true;
  ReportInContext("builtin trouble");
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_TRUE(g_shown[1].fatal);
  EXPECT_EQ(g_shown[1].text.rfind("ERROR in", 0), 0u);  // the text itself keeps no FATAL prefix
  EXPECT_EQ(g_ended, 2);
}

TEST_F(Errors, WithoutAWindowReportsGoToStandardError) {
  ErrorHooks().show_window = nullptr;
  CurrentSettings().opt_displayerrors = true;
  ::testing::internal::CaptureStderr();
  ReportNonFatal("line one\r\nline two");
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "\n" + std::string(43, '_') + "\nline one\nline two\n");
  EXPECT_EQ(g_ended, 0);  // the game goes on
  EXPECT_FALSE(Terminating());
}

TEST_F(Errors, FailedRunsAreReportedInContext) {
  ErrorContext() = RErrorContext{8, 0, 4, 2};
  CurrentSettings().opt_displayerrors = true;
  auto code = Program("x = 1;\r\ny = nothing_here");
  RValue r;
  EXPECT_FALSE(RunAndReport(AsInstance(self), AsInstance(self), code.get(), r));
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text,
            "ERROR in\r\naction number 3\r\nof Event 8/0\r\nfor object obj_four:\r\n\r\n"
            "Error in code at line 2:\r   \ny = nothing_here\r       ^\rat position 6: Unknown variable nothing_here");
  EXPECT_FALSE(ErrorRecorded());
}
