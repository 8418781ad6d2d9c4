/*
 * Tests the date functions, the clipboard, debug messages, the hook-based platform calls and a few
 * platform queries. Dates are reals counting days from 1899-12-30, with the time of day as the
 * fraction. SetUpTestSuite installs the system functions once for the whole suite through
 * CollectRoutine. Date and DateTime build values through the game's own functions, so every
 * expectation is checked against the same conversion.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "code/Function_System.h"
#include "datastructs/tests/routine_fixture.h"
#include "platform/MessageBox.h"

namespace zr::test {
namespace {

class System : public RoutineTest {
 protected:
  static void SetUpTestSuite() { InstallSystemFunctions(&CollectRoutine); }
  static double Date(int y, int m, int d) { return CallReal("date_create_date", {Real(y), Real(m), Real(d)}); }
  static double DateTime(int y, int mo, int d, int h, int mi, int s) {
    return CallReal("date_create_datetime", {Real(y), Real(mo), Real(d), Real(h), Real(mi), Real(s)});
  }
};

TEST_F(System, CreatingAndCheckingDates) {
  EXPECT_EQ(Date(1899, 12, 30), 0);
  EXPECT_EQ(Date(1899, 12, 31), 1);
  // Day 1 is 1899-12-31, so Jan 31 is 32, Feb 28 is 60 and Mar 1 is 61. This means 1900 has no Feb
  // 29.
  EXPECT_EQ(Date(1900, 3, 1), 61);
  EXPECT_EQ(Date(2001, 2, 29), 0);  // invalid: the result stays 0
  EXPECT_EQ(Date(1, 1, 1), -693593);
  EXPECT_EQ(DateTime(1899, 12, 29, 6, 0, 0), -1.25);  // before day 0 the time still counts forward
  EXPECT_EQ(CallReal("date_create_time", {Real(18), Real(0), Real(0)}), 0.75);
  // Hour 24 yields 0 rather than a full day.
  EXPECT_EQ(CallReal("date_create_time", {Real(24), Real(0), Real(0)}), 0);
  struct Valid {
    int y, m, d;
    double ok;
  } dates[] = {{2000, 2, 29, 1}, {1900, 2, 29, 0}, {2004, 2, 29, 1}, {2100, 2, 29, 0}, {2011, 4, 31, 0},
               {2011, 12, 31, 1}, {0, 1, 1, 0}, {10000, 1, 1, 0}, {9999, 12, 31, 1}, {2011, 13, 1, 0}};
  for (const Valid& v : dates)
    EXPECT_EQ(CallReal("date_valid_date", {Real(v.y), Real(v.m), Real(v.d)}), v.ok) << v.y << "-" << v.m << "-" << v.d;
  EXPECT_EQ(CallReal("date_valid_time", {Real(23), Real(59), Real(59)}), 1);
  EXPECT_EQ(CallReal("date_valid_time", {Real(23), Real(60), Real(0)}), 0);
  EXPECT_EQ(CallReal("date_valid_datetime", {Real(2000), Real(2), Real(29), Real(-1), Real(0), Real(0)}), 0);
}

TEST_F(System, MonthArithmeticClampsTheDay) {
  struct Case {
    const char* fn;
    int y, m, d, h, n;
    int ey, em, ed;
  } cases[] = {
      {"date_inc_month", 2011, 1, 31, 0, 1, 2011, 2, 28},
      {"date_inc_month", 2012, 1, 31, 0, 1, 2012, 2, 29},
      {"date_inc_month", 2011, 3, 31, 0, -1, 2011, 2, 28},
      {"date_inc_month", 2011, 12, 15, 9, 1, 2012, 1, 15},
      {"date_inc_month", 2011, 1, 15, 9, -13, 2009, 12, 15},
      {"date_inc_month", 2011, 8, 31, 0, 1, 2011, 9, 30},
      {"date_inc_year", 2012, 2, 29, 13, 1, 2013, 2, 28},
      {"date_inc_year", 2012, 2, 29, 0, 4, 2016, 2, 29},
      {"date_inc_year", 2000, 2, 29, 0, 100, 2100, 2, 28},
      {"date_inc_month", 1899, 12, 29, 6, 1, 1900, 1, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fn << " " << c.y << "-" << c.m << "-" << c.d << " by " << c.n);
    // Each case carries 30 minutes, so the moved value must keep the full time of day.
    const double d = DateTime(c.y, c.m, c.d, c.h, 30, 0);
    const double moved = CallReal(c.fn, {Real(d), Real(c.n)});
    EXPECT_NEAR(moved, DateTime(c.ey, c.em, c.ed, c.h, 30, 0), 1e-9);
    EXPECT_EQ(CallReal("date_get_hour", {Real(moved)}), c.h);
  }
  // A result past 9999 gives 0.
  EXPECT_EQ(CallReal("date_inc_year", {Real(Date(9999, 1, 1)), Real(1)}), 0);
  const double d = DateTime(2011, 1, 31, 12, 0, 0);
  EXPECT_EQ(CallReal("date_inc_week", {Real(d), Real(2)}), d + 14);
  // -12 hours is -0.5 day.
  EXPECT_EQ(CallReal("date_inc_hour", {Real(d), Real(-12)}), d - 0.5);
  EXPECT_EQ(CallReal("date_inc_second", {Real(d), Real(1.5)}), d + 2.0 / 86400);  // n rounds to 2
}

TEST_F(System, PartsOfDates) {
  struct Case {
    int y, m, d;
    double weekday, week, day_of_year, days_in_month, days_in_year, leap;
  } cases[] = {
      {1899, 12, 31, 1, 52, 365, 31, 365, 0},
      {1899, 12, 30, 7, 52, 364, 31, 365, 0},
      {2000, 2, 29, 3, 9, 60, 29, 366, 1},
      {2021, 1, 1, 6, 53, 1, 31, 365, 0},   // Friday in the last week of 2020
      {2024, 12, 30, 2, 1, 365, 31, 366, 1},  // Monday in the first week of 2025
      {2015, 12, 31, 5, 53, 365, 31, 365, 0},
      {2100, 2, 1, 2, 5, 32, 28, 365, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // For negative days 18:00 is subtracted, so 18:00 on 1899-12-29 is -1.75.
    const double d = Date(c.y, c.m, c.d) + (Date(c.y, c.m, c.d) >= 0 ? 0.75 : -0.75);
    EXPECT_EQ(CallReal("date_get_year", {Real(d)}), c.y);
    EXPECT_EQ(CallReal("date_get_month", {Real(d)}), c.m);
    EXPECT_EQ(CallReal("date_get_day", {Real(d)}), c.d);
    EXPECT_EQ(CallReal("date_get_hour", {Real(d)}), 18);
    // Weekdays run from Sunday = 1 to Saturday = 7, and weeks are ISO 8601 weeks starting on
    // Monday.
    EXPECT_EQ(CallReal("date_get_weekday", {Real(d)}), c.weekday);
    EXPECT_EQ(CallReal("date_get_week", {Real(d)}), c.week);
    EXPECT_EQ(CallReal("date_get_day_of_year", {Real(d)}), c.day_of_year);
    EXPECT_EQ(CallReal("date_get_hour_of_year", {Real(d)}), 18 + 24 * (c.day_of_year - 1));
    EXPECT_EQ(CallReal("date_days_in_month", {Real(d)}), c.days_in_month);
    EXPECT_EQ(CallReal("date_days_in_year", {Real(d)}), c.days_in_year);
    EXPECT_EQ(CallReal("date_leap_year", {Real(d)}), c.leap);
  }
  const double t = DateTime(2011, 2, 3, 4, 5, 6);
  EXPECT_EQ(CallReal("date_get_minute", {Real(t)}), 5);
  EXPECT_EQ(CallReal("date_get_second", {Real(t)}), 6);
  EXPECT_EQ(CallReal("date_get_second_of_year", {Real(t)}), 6 + 60 * (5 + 60 * (4 + 24 * 33)));
  EXPECT_EQ(CallReal("date_date_of", {Real(t)}), Date(2011, 2, 3));
  EXPECT_NEAR(CallReal("date_time_of", {Real(t)}), (4 * 3600 + 5 * 60 + 6) / 86400.0, 1e-10);
  // Just before midnight rounds up to the next day's first millisecond.
  const double late = Date(2011, 2, 28) + 0.99999999999;
  // 0.99999999999 of a day is under a millisecond before midnight, so it rounds into Mar 1 at hour
  // 0.
  EXPECT_EQ(CallReal("date_get_month", {Real(late)}), 3);
  EXPECT_EQ(CallReal("date_get_hour", {Real(late)}), 0);
  // NaN reads as day 0, in 1899, and a huge value is clamped to 9999.
  EXPECT_EQ(CallReal("date_get_year", {Real(std::nan(""))}), 1899);
  EXPECT_EQ(CallReal("date_get_year", {Real(1e300)}), 9999);
}

TEST_F(System, SpansComparisonsAndTexts) {
  const double d = DateTime(2011, 2, 28, 13, 5, 9);
  // Spans are fractional and have no sign: 3.5 days is 0.5 week, and the order of the arguments
  // does not matter.
  EXPECT_EQ(CallReal("date_hour_span", {Real(d), Real(d + 0.5)}), 12);
  EXPECT_EQ(CallReal("date_day_span", {Real(d + 3), Real(d)}), 3);
  EXPECT_EQ(CallReal("date_week_span", {Real(d), Real(d + 3.5)}), 0.5);
  EXPECT_DOUBLE_EQ(CallReal("date_year_span", {Real(d), Real(d + 365.25)}), 1);
  // A gap of 1e-8 day, about 0.86 ms, compares equal, but 2e-8, about 1.73 ms, compares as
  // earlier.
  EXPECT_EQ(CallReal("date_compare_datetime", {Real(d), Real(d + 1e-8)}), 0);
  EXPECT_EQ(CallReal("date_compare_datetime", {Real(d), Real(d + 2e-8)}), -1);
  EXPECT_EQ(CallReal("date_compare_date", {Real(d + 0.4), Real(d)}), 0);
  EXPECT_EQ(CallReal("date_compare_date", {Real(d + 1), Real(d)}), 1);
  EXPECT_EQ(CallReal("date_compare_time", {Real(d + 1), Real(d)}), 0);
  EXPECT_EQ(CallReal("date_compare_time", {Real(d), Real(d + 0.01)}), -1);

  EXPECT_EQ(CallText("date_datetime_string", {Real(d)}), "2011-02-28 13:05:09");
  // A value with no time part prints as the date alone.
  EXPECT_EQ(CallText("date_datetime_string", {Real(Date(2011, 2, 28))}), "2011-02-28");
  EXPECT_EQ(CallText("date_date_string", {Real(d)}), "2011-02-28");
  EXPECT_EQ(CallText("date_time_string", {Real(Date(2011, 2, 28))}), "00:00:00");
  EXPECT_EQ(CallText("date_datetime_string", {Real(-1.25)}), "1899-12-29 06:00:00");
}

TEST_F(System, NowIsLocalTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "XYZ-3", 1);  // three hours east of UTC, no daylight saving
  ::tzset();
  const double now = CallReal("date_current_datetime");
  const std::time_t t = std::time(nullptr);
  // TZ is restored before any check, so a failure cannot leave the zone changed for later tests.
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  const double expect = 25569.0 + (double(t) + 3 * 3600) / 86400.0;  // 1970-01-01 is day 25569
  EXPECT_NEAR(now, expect, 5.0 / 86400);
  EXPECT_EQ(CallReal("date_is_today", {Real(CallReal("date_current_datetime"))}), 1);
  EXPECT_EQ(CallReal("date_is_today", {Real(CallReal("date_current_datetime") - 1)}), 0);
  const double time = CallReal("date_current_time");
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 1);
  // The 1e-9 keeps floor from dropping a day when the subtraction lands just below a whole number.
  EXPECT_EQ(CallReal("date_current_date"), std::floor(CallReal("date_current_datetime") - time + 1e-9));
}

std::vector<std::string> g_debug;
bool g_blend = false;
int g_blend_calls = 0;

TEST_F(System, ClipboardDebugMessagesAndPlatformCalls) {
  platform::SetHeadless(true);  // the clipboard of this process stands in
  Call("clipboard_set_text", {Str("h\xC3\xA9llo")});
  EXPECT_EQ(CallReal("clipboard_has_text"), 1);
  EXPECT_EQ(CallText("clipboard_get_text"), "h\xC3\xA9llo");
  // Empty text counts as no text.
  Call("clipboard_set_text", {Str("")});
  EXPECT_EQ(CallReal("clipboard_has_text"), 0);

  SystemHooks().debug_message = [](std::string_view s) { g_debug.emplace_back(s); };
  // Whole reals print without decimals and others with two, so -0.126 becomes -0.13.
  for (RValue v : {Real(3), Real(2.5), Real(-0.126), Str("text")}) Call("show_debug_message", {v});
  EXPECT_EQ(g_debug, (std::vector<std::string>{"3", "2.50", "-0.13", "text"}));
  SystemHooks().debug_message = nullptr;

  SystemHooks().alpha_blend = [](bool on) {
    g_blend = on;
    ++g_blend_calls;
  };
  // Above 0.5 turns blending on, while exactly 0.5 turns it off.
  Call("Vesk_EnableAlphaBlend", {Real(0.6)});
  EXPECT_TRUE(g_blend);
  Call("Vesk_EnableAlphaBlend", {Real(0.5)});
  EXPECT_FALSE(g_blend);
  Call("Vesk_EnableAlphaBlend", {Str("1")});
  RValue args[16] = {Real(1), Real(1)};
  RValue result;
  InstalledRoutines()["Vesk_EnableAlphaBlend"](nullptr, nullptr, 2, result, args);
  // Only the two single real-argument calls reached the hook. The string argument and the
  // two-argument call did not.
  EXPECT_EQ(g_blend_calls, 2);
  SystemHooks().alpha_blend = nullptr;

  EXPECT_EQ(CallText("Vesk_GetDomain"), "unknown");
  EXPECT_EQ(CallReal("Vesk_GetPlatform"), 0);
  EXPECT_EQ(CallReal("Vesk_OpenURL", {Str("http://example.com")}), 0);
  Call("set_application_title", {Str("My Game")});
  // A non-string title is ignored and the earlier title stays.
  Call("set_application_title", {Real(5)});
  EXPECT_EQ(ApplicationTitle(), "My Game");
  EXPECT_EQ(CallReal("window_handle"), 0);
  Call("set_program_priority", {Real(-1)});
  EXPECT_TRUE(NothingReported());
}

// A game's messages reach a pipe or a file as they are shown, not when the
// game ends: standard output is fully buffered there, so each message must
// be flushed.
TEST_F(System, DebugMessagesReachAPipeAsTheyAreShown) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Flushing before fork keeps the parent's pending output from being written twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Standard output becomes the pipe, with the buffering a pipe gets; the
    // process then keeps running until it is killed, so nothing flushes at exit.
    ::close(fds[0]);
    // freopen gives stdout the buffering of the pipe it now points to, and setvbuf forces full 64
    // KiB buffering. Only an explicit flush can then reach the reader.
    if (::dup2(fds[1], 1) < 0 || !std::freopen(nullptr, "w", stdout) ||
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16) != 0)
      ::_exit(1);
    Call("show_debug_message", {Str("first")});
    Call("show_debug_message", {Real(2.5)});
    for (;;) ::pause();
  }
  ::close(fds[1]);
  const std::string want = "first\n2.50\n";
  std::string got;
  // Waits for the two lines; the limit only keeps a broken build from hanging.
  pollfd p{fds[0], POLLIN, 0};
  // Reads until both lines arrive. The 10 s poll limit ends the loop if the child writes nothing.
  while (got.size() < want.size() && ::poll(&p, 1, 10000) > 0) {
    char buf[64];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // A zero or negative result is end of file or an error, and the loop ends with what it has.
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace zr::test
