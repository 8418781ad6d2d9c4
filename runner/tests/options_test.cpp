// The run options, as given on the command line and in ZANDREL_OPTIONS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Run_Main.h"

namespace zr {
namespace {

TEST(RunOptions, TextsSplitIntoWordsAsAShellWould) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  // '' gives one empty word, while empty text gives no words at all; $(...) and backticks come
  // back unchanged, with nothing run or substituted.
  const Case cases[] = {
      {"", {}},
      {"  --headless\t--steps   5 ", {"--headless", "--steps", "5"}},
      {"--input 'my dir/in.txt'", {"--input", "my dir/in.txt"}},
      {"--input \"my dir/in.txt\"", {"--input", "my dir/in.txt"}},
      {"--input my\\ dir/in.txt", {"--input", "my dir/in.txt"}},
      {"a'b c'd", {"ab cd"}},
      {"'$(rm -rf x)' \"`id`\"", {"$(rm -rf x)", "`id`"}},
      {"\"a \\\"q\\\" \\\\ \\n\"", {"a \"q\" \\ \\n"}},
      {"'it\\'", {"it\\"}},
      {"''", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_TRUE(SplitWords(c.text, words, &error)) << c.text << ": " << error;
    EXPECT_EQ(words, c.words) << c.text;
  }
  std::vector<std::string> words;
  std::string error;
  // An unclosed quote makes SplitWords return false and put the quote character in the error.
  EXPECT_FALSE(SplitWords("--input 'open", words, &error));
  EXPECT_EQ(error, "a quote (') is not closed");
  EXPECT_FALSE(SplitWords("--input \"open", words, &error));
  EXPECT_EQ(error, "a quote (\") is not closed");
}

TEST(RunOptions, OptionTextsSetTheRunOptions) {
  // ParseRunOptionsText writes into the shared RunOptions, so they are saved here and put back at
  // the end for the other tests.
  const RRunOptions saved = RunOptions();
  bool headless = false;
  EXPECT_EQ(ParseRunOptionsText("--headless --steps 7 --seed '12' --unthrottled", headless), "");
  EXPECT_TRUE(headless);
  EXPECT_EQ(RunOptions().steps, 7);
  EXPECT_EQ(RunOptions().seed, 12u);
  EXPECT_TRUE(RunOptions().unthrottled);
  // Errors come back as text; an empty string means every option was taken.
  EXPECT_EQ(ParseRunOptionsText("--steps", headless), "--steps needs a number");
  EXPECT_EQ(ParseRunOptionsText("--fast", headless), "unknown option '--fast'");
  EXPECT_EQ(ParseRunOptionsText("--steps 'x", headless), "a quote (') is not closed");
  RunOptions() = saved;
}

}  // namespace
}  // namespace zr
