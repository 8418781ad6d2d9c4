// String functions and the conversions between reals and text.
#include <cmath>
#include <limits>

#include "Function_String.h"
#include "call_helpers.h"

namespace zr::testing {
namespace {

class StringsTest : public ReportCatcher {};

TEST_F(StringsTest, StringOfReals) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {3, "3"},
      {2.5, "2.50"},
      {1.5, "1.50"},
      {0.001, "0.00"},
      {-0.001, "0.00"},
      {-1.0 / 3, "-0.33"},
      {-1e15, "-1000000000000000"},
      {0, "0"},
      {-0.0, "0"},
      {0.125, "0.13"},    // an exact half rounds away from zero
      {1.005, "1.00"},    // 1.005 is stored a little below the half
      {2.675, "2.67"},
      {0.995, "0.99"},
      {9.999, "10.00"},
      {-9.995, "-9.99"},  // stored just short of the half
      {123456789.555, "123456789.60"},  // ten significant digits at most
      {1234567890.4, "1234567890.00"},
      {1e20, "1E+20"},    // integral but beyond 64 bits
      {12345678901.5, "1.23456789E+10"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallText("string", {R(c.x)}), c.want) << c.x;
  EXPECT_EQ(CallText("string", {S("abc")}), "abc");
  EXPECT_EQ(CallText("string", {R(std::numeric_limits<double>::quiet_NaN())}), "ERROR");
  EXPECT_EQ(CallText("string", {R(std::numeric_limits<double>::infinity())}), "ERROR");
}

TEST_F(StringsTest, StringFormat) {
  struct Case {
    double x, total, dec;
    const char* want;
  } cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {3, 0, 2, "3.00"},
      {-2.5, 0, 0, "-3"},
      {2.5, 5, 2.5, " 2.50"},  // round(2.5) decimals = 2
      {1234.5, 2, 1, "1234.5"},
      {0.1, 0, 20, "0.100000000000000006"},  // decimals stop at 18
      {7, 3, -4, "  7"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallText("string_format", {R(c.x), R(c.total), R(c.dec)}), c.want) << c.x;
  EXPECT_EQ(CallText("string_format", {S("as is"), R(10), R(2)}), "as is");
  EXPECT_EQ(CallText("string_format", {R(std::numeric_limits<double>::infinity()), R(0), R(2)}), "ERROR");
}

TEST_F(StringsTest, RealFromText) {
  struct Case {
    const char* text;
    double want;
  } good[] = {{" 12.5 ", 12.5}, {"", 0}, {"  \t", 0}, {"-.5", -0.5}, {"1e3", 1000}, {"+7", 7}, {"5.", 5}, {"1E-2", 0.01}, {"1e-999", 0}};
  for (const Case& c : good) {
    EXPECT_EQ(CallReal("real", {S(c.text)}), c.want) << c.text;
    EXPECT_EQ(TakeReport(), "") << c.text;
  }
  for (const char* bad : {"abc", "1.2.3", "12a", ".", "-", "1e", "inf", "nan", "0x10", "1,5", "1e999", "123456e400"}) {
    EXPECT_EQ(CallReal("real", {S(bad)}), 0) << bad;
    EXPECT_TRUE(Reported("Error in function real().")) << bad;
  }
  EXPECT_EQ(CallReal("real", {R(7.25)}), 7.25);
}

TEST_F(StringsTest, CharactersAndBytes) {
  EXPECT_EQ(CallText("chr", {R(65)}), "A");
  EXPECT_EQ(CallText("chr", {R(128)}), "\u20AC");  // the Western code page
  EXPECT_EQ(CallText("chr", {R(233)}), "\u00E9");
  EXPECT_EQ(CallText("chr", {R(321)}), "A");       // the low byte
  EXPECT_EQ(CallText("ansi_char", {R(200)}), "\xC8");
  EXPECT_EQ(CallReal("ord", {S("A")}), 65);
  EXPECT_EQ(CallReal("ord", {S("\u00E9")}), 0xC3);
  EXPECT_EQ(CallReal("ord", {S("")}), 0);
  EXPECT_EQ(CallReal("string_length", {S("h\u00E9llo")}), 5);
  EXPECT_EQ(CallReal("string_length", {S("\U0001F600")}), 1);
  EXPECT_EQ(CallReal("string_length", {S("\x80\x80")}), 2);  // stray continuation bytes count one each
  EXPECT_EQ(CallReal("string_byte_length", {S("\u00E9")}), 2);
  EXPECT_EQ(CallReal("string_byte_at", {S("abc"), R(2)}), 'b');
  EXPECT_EQ(CallReal("string_byte_at", {S("abc"), R(0)}), 0);
  EXPECT_EQ(CallReal("string_byte_at", {S("abc"), R(4)}), 0);
  EXPECT_EQ(CallReal("string_length", {R(12345)}), 0);  // a real reads as ""
}

TEST_F(StringsTest, PositionsCountCharacters) {
  const std::string s = "a\u00E9bc";  // é is one character
  EXPECT_EQ(CallReal("string_pos", {S("bc"), S(s)}), 3);
  EXPECT_EQ(CallReal("string_pos", {S("lo"), S("hello")}), 4);
  EXPECT_EQ(CallReal("string_pos", {S("z"), S("hello")}), 0);
  EXPECT_EQ(CallReal("string_pos", {S(""), S("hello")}), 0);
  struct Copy {
    double index, count;
    const char* want;
  } copies[] = {
      {2, 3, "\u00E9bc"}, {0, 3, "a\u00E9"}, {-1, 4, "a\u00E9"}, {3, 10, "bc"}, {5, 1, ""}, {2, 0, ""}, {2, -1, ""},
      {1e300, 1e300, ""}, {1, 1e300, "a\u00E9bc"}, {-1e300, 1e300, ""},
  };
  for (const Copy& c : copies)
    EXPECT_EQ(CallText("string_copy", {S(s), R(c.index), R(c.count)}), c.want) << c.index << "," << c.count;
  EXPECT_EQ(CallText("string_char_at", {S(s), R(2)}), "\u00E9");
  EXPECT_EQ(CallText("string_char_at", {S(s), R(0)}), "");
  EXPECT_EQ(CallText("string_char_at", {S(s), R(5)}), "");
  EXPECT_EQ(CallText("string_char_at", {R(123), R(1)}), "");
  struct Delete {
    double index, count;
    const char* want;
  } deletes[] = {{2, 2, "ac"}, {0, 2, s.c_str()}, {5, 1, s.c_str()}, {3, 10, "a\u00E9"}, {1, 0, s.c_str()}};
  for (const Delete& d : deletes)
    EXPECT_EQ(CallText("string_delete", {S(s), R(d.index), R(d.count)}), d.want) << d.index << "," << d.count;
}

TEST_F(StringsTest, InsertCountsBytesAndNeverSplitsACharacter) {
  // Bytes: a 1, é 2-3, the face 4-7, b 8.
  const std::string e = "\u00E9", face = "\U0001F600";
  const std::string s = "a" + e + face + "b";
  struct Case {
    double index;
    std::string want;
  } cases[] = {
      {1, "Xa" + e + face + "b"},
      {2, "aX" + e + face + "b"},
      {3, "aX" + e + face + "b"},  // inside é: before it
      {4, "a" + e + "X" + face + "b"},
      {5, "a" + e + "X" + face + "b"},  // inside the four-byte character
      {7, "a" + e + "X" + face + "b"},
      {8, "a" + e + face + "Xb"},
      {9, s + "X"},
      {99, s + "X"},
      {1e300, s + "X"},
      {0, "X" + s},
      {-4, "X" + s},
      {-1e300, "X" + s},
      {2.5, "aX" + e + face + "b"},  // halves to even
      {3.5, "a" + e + "X" + face + "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallText("string_insert", {S("X"), S(s), R(c.index)}), c.want) << c.index;

  // Bytes that are not well-formed text are characters of their own: the
  // index goes exactly there, and they stay as they are.
  struct Raw {
    std::string s;
    double index;
    std::string want;
  } raws[] = {
      {"\xC8" "a", 2, "\xC8" "Xa"},               // a lead byte without its continuation
      {"a\x80\x80", 3, "a\x80" "X\x80"},        // stray continuation bytes
      {"\xE2\x82", 2, "\xE2" "X\x82"},          // a sequence cut short
      {"\xF8\x88\x80\x80\x80", 3, "\xF8\x88" "X\x80\x80\x80"},  // no five-byte sequences
  };
  for (const Raw& r : raws) EXPECT_EQ(CallText("string_insert", {S("X"), S(r.s), R(r.index)}), r.want) << r.index;
  EXPECT_EQ(CallText("string_insert", {S("\xA9"), S(e), R(1)}), "\xA9" + e);  // what is inserted is kept as given
  EXPECT_EQ(CallText("string_insert", {S("ab"), R(5), R(1)}), "ab");  // a real reads as ""
}

TEST_F(StringsTest, CharacterFunctionsKeepBytesThatAreNotText) {
  // Bytes that are not UTF-8 survive cutting and pasting unchanged.
  const std::string raw = "\xC8" "a\xFF";
  EXPECT_EQ(CallText("string_copy", {S(raw), R(1), R(1)}), "\xC8");
  EXPECT_EQ(CallText("string_delete", {S(raw), R(2), R(1)}), "\xC8\xFF");
  EXPECT_EQ(CallText("string_char_at", {S(raw), R(3)}), "\xFF");
  EXPECT_EQ(CallText("string_upper", {S(raw)}), "\xC8" "A\xFF");
  // Characters outside the basic plane are two units, and stay whole when
  // copied together.
  const std::string face = "x\U0001F600y";
  EXPECT_EQ(CallText("string_copy", {S(face), R(2), R(2)}), "\U0001F600");
  EXPECT_EQ(CallReal("string_pos", {S("y"), S(face)}), 4);
}

TEST_F(StringsTest, CaseRepeatAndFilters) {
  EXPECT_EQ(CallText("string_lower", {S("AbC1")}), "abc1");
  EXPECT_EQ(CallText("string_upper", {S("AbC1")}), "ABC1");
  EXPECT_EQ(CallText("string_repeat", {S("ab"), R(3)}), "ababab");
  EXPECT_EQ(CallText("string_repeat", {S("ab"), R(2.5)}), "abab");  // halves to even
  EXPECT_EQ(CallText("string_repeat", {S("ab"), R(-1)}), "");
  EXPECT_EQ(CallText("string_repeat", {S("ab"), R(1e18)}), "");
  EXPECT_TRUE(Reported("Error in function string_repeat(): the result is too long."));
  EXPECT_EQ(CallText("string_letters", {S("a1B-\u00E9")}), "aB");
  EXPECT_EQ(CallText("string_digits", {S("a1B2")}), "12");
  EXPECT_EQ(CallText("string_lettersdigits", {S("a1 B_2!")}), "a1B2");
}

TEST_F(StringsTest, LocaleCaseMapping) {
  // Non-ASCII letters map where the system knows them.
  std::string lower = CallText("string_lower", {S("\u00C4\u00D6")});
  if (lower == "\u00C4\u00D6") GTEST_SKIP() << "no Unicode locale on this system";
  EXPECT_EQ(lower, "\u00E4\u00F6");
  EXPECT_EQ(CallText("string_upper", {S("\u00E4\u00F6")}), "\u00C4\u00D6");
}

TEST_F(StringsTest, ReplaceAndCount) {
  EXPECT_EQ(CallText("string_replace", {S("aaa"), S("a"), S("b")}), "baa");
  EXPECT_EQ(CallText("string_replace_all", {S("aaa"), S("a"), S("aa")}), "aaaaaa");  // no rescan
  EXPECT_EQ(CallText("string_replace_all", {S("abcabc"), S("bc"), S("")}), "aa");
  EXPECT_EQ(CallText("string_replace_all", {S("abc"), S(""), S("x")}), "abc");
  EXPECT_EQ(CallText("string_replace", {S("abc"), S("B"), S("x")}), "abc");  // exact comparison
  EXPECT_EQ(CallReal("string_count", {S("aa"), S("aaaa")}), 2);
  EXPECT_EQ(CallReal("string_count", {S("aa"), S("aaa")}), 1);
  EXPECT_EQ(CallReal("string_count", {S(""), S("abc")}), 0);
}

TEST(TextConversion, LosslessForAnyBytes) {
  for (std::string s : {std::string("plain"), std::string("\u00E9\U0001F600"), std::string("\xC3(\xFF\x80", 4),
                        std::string("\xED\xA0\x80", 3) /* a lone surrogate */, std::string("a\0b", 3)}) {
    EXPECT_EQ(UnitsToText(TextToUnits(s)), s);
  }
  EXPECT_EQ(TextToUnits("\U0001F600").size(), 2u);
}

}  // namespace
}  // namespace zr::testing
