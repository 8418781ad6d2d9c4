/*
 * Tests the trace log. InitTrace switches it on from the VKLOG_TRACE variable or a --VKTrace
 * argument. WriteTrace and TraceBanner append to the file set by SetTraceFile only while
 * TraceEnabled is set.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "TempFolder.h"
#include "Trace.h"

using namespace zr;

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(Trace, SwitchedOnOnlyByExactValues) {
  struct Case {
    const char* env;
    std::vector<const char*> args;
    bool on;
  };
  // The variable must be exactly "1". The argument must match its case and counts whether it is
  // last or in the middle, even with the variable set to "0".
  const Case cases[] = {
      {nullptr, {"prog"}, false},
      {"1", {"prog"}, true},
      {"true", {"prog"}, false},
      {"01", {"prog"}, false},
      {nullptr, {"prog", "--VKTrace"}, true},  // a lone last argument counts too
      {nullptr, {"prog", "game", "--vktrace"}, false},
      {"0", {"prog", "x", "--VKTrace", "y"}, true},
  };
  for (const auto& c : cases) {
    // TraceEnabled is global, so each case starts from off.
    TraceEnabled = false;
    if (c.env) setenv("VKLOG_TRACE", c.env, 1);
    else unsetenv("VKLOG_TRACE");
    std::vector<char*> argv;
    for (auto a : c.args) argv.push_back(const_cast<char*>(a));
    InitTrace(int(argv.size()), argv.data());
    EXPECT_EQ(TraceEnabled, c.on) << (c.env ? c.env : "-") << " " << c.args.size();
  }
  unsetenv("VKLOG_TRACE");
  TraceEnabled = false;
}

TEST(Trace, AppendsCrlfLinesAndNothingWhenOff) {
  const std::string path = ::testing::TempDir() + "zr_trace_" + std::to_string(getpid()) + ".log";
  ::unlink(path.c_str());
  SetTraceFile(path);
  TraceEnabled = false;
  WriteTrace("nothing");
  // While tracing is off, nothing is written and the file is not even created.
  EXPECT_FALSE(FileExists(path));
  TraceEnabled = true;
  TraceBanner();
  // Each newline becomes CRLF, and a CRLF ends the text.
  WriteTrace("two\nlines");
  TraceBanner();  // a second run appends after the first
  const std::string stars(86, '*');
  const std::string banner = std::string(kProductBanner) + "\r\n" + stars + "\r\n";
  // The banner is the product line and 86 stars, each ending in CRLF.
  EXPECT_EQ(ReadAll(path), banner + "two\r\nlines\r\n" + banner);
  EXPECT_EQ(std::string(kProductBanner), "               Zandrel Runner v8.1.141.11549");
  TraceEnabled = false;
  ::unlink(path.c_str());
  SetTraceFile("");
}
