// Date, clipboard and system functions.
#include "Function_System.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Function_String.h"
#include "Routine.h"
#include "platform/Clipboard.h"
#include "platform/Process.h"
#include "runner/Trace.h"

namespace zr {

namespace {
// Hooks filled in through the reference that SystemHooks returns; every routine checks a pointer
// before calling it, so any field may stay null.
RSystemHooks g_hooks;
// Last title accepted by set_application_title, kept even when no application_title hook is set,
// and returned by ApplicationTitle.
std::string g_title;

// Day numbers of 1 January 1 and 31 December 9999.
constexpr int64_t kFirstDay = -693593;
// Split clamps the whole part of every date-time to kFirstDay .. kLastDay, so decoding never
// leaves years 1 .. 9999.
constexpr int64_t kLastDay = 2958465;
constexpr double kMsPerDay = 86400000.0;

// Days since 1 January 1970 of a proleptic Gregorian date (any year).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from 1 March so the leap day falls last. Trace for 1970-01-01: y becomes 1969,
  // era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Subtracting 399 before the truncating division makes it a floor division for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March to December map to months 0..9 and January, February to 10, 11; the fraction (153*m+2)/5
  // gives the days before each month in that order.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the origin from 1 March of year 0 to 1 January 1970.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. Trace for z = 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10,
// giving day 1, month 1, year 369 + 1600 + 1 = 1970.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Removes the leap days within the era so a plain division by 365 gives the year of the era, 0
  // .. 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int32_t(doy - (153 * mp + 2) / 5 + 1);
  m = int32_t(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year because the computed year starts in
  // March.
  y = int32_t(yoe + era * 400 + (m <= 2));
}

// EncodeDate adds this to the days since 1970, so EncodeDate(1899, 12, 30) is 0 and
// EncodeDate(1970, 1, 1) is 25569.
constexpr int64_t kEpochOffset = 25569;  // 1 January 1970 as a day number

// Result lies in 0 .. b-1 for positive b: FloorMod(-1, 7) is 6, where -1 % 7 gives -1.
int64_t FloorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// The day number and time of day of d, as the parts are counted.
void Split(double d, int64_t& day, double& time) {
  // NaN thus decodes as 30 December 1899 at midnight.
  if (std::isnan(d)) d = 0.0;
  const double t = std::trunc(d);
  // trunc goes toward zero, so -1.25 gives day -1 with the fraction counting forward, as the
  // date-time convention needs. Infinities clamp to the end days.
  day = t < double(kFirstDay) ? kFirstDay : t > double(kLastDay) ? kLastDay : int64_t(t);
  // fabs turns -1.25 - (-1) = -0.25 into 0.25; an infinite input gets time 0 instead of NaN.
  time = std::isfinite(d) ? std::fabs(d - t) : 0.0;
}

// The day number after rounding the time to milliseconds (which may carry
// into the next day).
int64_t DayOf(double d) {
  int64_t day;
  double time;
  Split(d, day, time);
  // A fraction such as 0.9999999999 rounds to 86400000 ms and so counts as the next day, matching
  // what DecodeDateTime shows.
  if (std::nearbyint(time * kMsPerDay) >= kMsPerDay) ++day;
  return day;
}

// Takes and returns day numbers; the offset converts to the 1970 count that CivilFromDays expects.
// 1 February gives 32.
int64_t DayOfYear(int64_t day) {
  int32_t y, m, dd;
  CivilFromDays(day - kEpochOffset, y, m, dd);
  return day - EncodeDate(y, 1, 1) + 1;
}

std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

RSystemHooks& SystemHooks() { return g_hooks; }
const std::string& ApplicationTitle() { return g_title; }

// ---- Dates ------------------------------------------------------------------------------------

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// 0 for a month outside 1 .. 12, which makes ValidDate fail.
int32_t DaysInMonth(int64_t y, int64_t m) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// The day is checked against the month length, so 29 February 2001 is invalid while 29 February
// 2000 is valid.
bool ValidDate(int64_t y, int64_t m, int64_t d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// Seconds stop at 59; a leap second is refused.
bool ValidTime(int64_t h, int64_t mi, int64_t s) {
  return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

int64_t EncodeDate(int32_t y, int32_t m, int32_t d) { return DaysFromCivil(y, m, d) + kEpochOffset; }

// Before day 0 the fraction is subtracted so that day -1 with time 0.25 becomes -1.25, the form
// Split takes apart again.
double ComposeDateTime(int64_t day, double time) { return day >= 0 ? double(day) + time : double(day) - time; }

RDateParts DecodeDateTime(double d) {
  int64_t day;
  double time;
  Split(d, day, time);
  // Rounding to whole milliseconds can reach a full day; the carry below moves it to the next day
  // with 0 ms.
  int64_t ms = int64_t(std::nearbyint(time * kMsPerDay));
  if (ms >= int64_t(kMsPerDay)) {
    ms -= int64_t(kMsPerDay);
    ++day;
  }
  RDateParts p;
  CivilFromDays(day - kEpochOffset, p.year, p.month, p.day);
  // Example: time 0.5 gives 43200000 ms, that is 12:00:00.000.
  p.hour = int32_t(ms / 3600000);
  p.minute = int32_t(ms / 60000 % 60);
  p.second = int32_t(ms / 1000 % 60);
  p.millisecond = int32_t(ms % 1000);
  return p;
}

double CurrentDateTime() {
  timespec ts{};
  // tv_nsec supplies the milliseconds; localtime_r supplies the local calendar parts of the same
  // second.
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  const int64_t day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // tm_sec may be 60 during a leap second; clamping to 59 keeps the fraction below one day.
  // Nanoseconds are truncated to milliseconds.
  const double ms = ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + std::min(local.tm_sec, 59)) * 1000.0 +
                    double(ts.tv_nsec / 1000000);
  return ComposeDateTime(day, ms / kMsPerDay);
}

double IncrementMonths(double d, int64_t months) {
  int64_t day;
  double time;
  Split(d, day, time);
  int32_t y, m, dd;
  CivilFromDays(day - kEpochOffset, y, m, dd);
  // Beyond ten thousand years any result leaves 1 .. 9999, so 0 is returned before the index is
  // computed.
  if (months > 120000 || months < -120000) return 0.0;
  // The month counted from January of year 0. For 31 January 2011 plus one month: index 24133, ny
  // 2011, nm 2, nd min(31, 28) = 28, giving 28 February 2011.
  const int64_t index = int64_t(y) * 12 + (m - 1) + months;
  // Floor division so a negative index still yields a month 1 .. 12; such a year then fails the
  // range check.
  const int64_t ny = index >= 0 ? index / 12 : (index - 11) / 12;
  const int64_t nm = index - ny * 12 + 1;
  if (ny < 1 || ny > 9999) return 0.0;
  const int32_t nd = std::min<int32_t>(dd, DaysInMonth(ny, nm));
  return ComposeDateTime(EncodeDate(int32_t(ny), int32_t(nm), nd), time);
}

int32_t Weekday(double d) {
  // 30 December 1899 (day 0) was a Saturday.
  return int32_t(FloorMod(DayOf(d) + 6, 7)) + 1;
}

int32_t IsoWeek(double d) {
  const int64_t day = DayOf(d);
  // Day 0 gives 6, Saturday in this Monday-first count.
  const int64_t iso_weekday = FloorMod(day + 5, 7) + 1;  // Monday 1 .. Sunday 7
  // The Thursday of the same Monday-to-Sunday week decides the ISO year, so days early in January
  // can get week 52 or 53 of the year before.
  const int64_t thursday = day + (4 - iso_weekday);
  return int32_t((DayOfYear(thursday) - 1) / 7 + 1);
}

std::string DateText(double d) {
  const RDateParts p = DecodeDateTime(d);
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", p.year, p.month, p.day);
  return b;
}

std::string TimeText(double d) {
  const RDateParts p = DecodeDateTime(d);
  return Two(p.hour) + ":" + Two(p.minute) + ":" + Two(p.second);
}

std::string DateTimeText(double d) {
  const RDateParts p = DecodeDateTime(d);
  // Compares the rounded parts, so a time under half a millisecond after midnight prints as the
  // date alone.
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return DateText(d);
  return DateText(d) + " " + TimeText(d);
}

// ---- Routines ---------------------------------------------------------------------------------

namespace {

constexpr char kSystemFamily[] = "a system function";

// Example: 6, 0, 0 gives 21600 / 86400 = 0.25.
double TimeFraction(int64_t h, int64_t mi, int64_t s) { return double((h * 60 + mi) * 60 + s) / 86400.0; }
// Unrounded fraction from Split, never negative: -1.25 gives 0.25.
double TimeOfDay(double d) {
  int64_t day;
  double t;
  Split(d, day, t);
  return t;
}
int Sign(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

ZR_ROUTINE(FDateCurrentDatetime) { ReturnReal(r, CurrentDateTime()); }
// DayOf rounds to milliseconds, so within half a millisecond of midnight this already returns the
// next day.
ZR_ROUTINE(FDateCurrentDate) { ReturnReal(r, double(DayOf(CurrentDateTime()))); }
ZR_ROUTINE(FDateCurrentTime) { ReturnReal(r, TimeOfDay(CurrentDateTime())); }
ZR_ROUTINE(FDateCreateDatetime) {
  const int64_t y = ArgInt64(a[0]), m = ArgInt64(a[1]), d = ArgInt64(a[2]), h = ArgInt64(a[3]), mi = ArgInt64(a[4]),
                s = ArgInt64(a[5]);
  // With an invalid date or time nothing is returned and r keeps what the caller put there; the
  // same holds for the two routines below.
  if (ValidDate(y, m, d) && ValidTime(h, mi, s))
    ReturnReal(r, ComposeDateTime(EncodeDate(int32_t(y), int32_t(m), int32_t(d)), TimeFraction(h, mi, s)));
}
ZR_ROUTINE(FDateCreateDate) {
  const int64_t y = ArgInt64(a[0]), m = ArgInt64(a[1]), d = ArgInt64(a[2]);
  if (ValidDate(y, m, d)) ReturnReal(r, double(EncodeDate(int32_t(y), int32_t(m), int32_t(d))));
}
ZR_ROUTINE(FDateCreateTime) {
  const int64_t h = ArgInt64(a[0]), mi = ArgInt64(a[1]), s = ArgInt64(a[2]);
  if (ValidTime(h, mi, s)) ReturnReal(r, TimeFraction(h, mi, s));
}
ZR_ROUTINE(FDateValidDatetime) {
  ReturnBool(r, ValidDate(ArgInt64(a[0]), ArgInt64(a[1]), ArgInt64(a[2])) &&
                    ValidTime(ArgInt64(a[3]), ArgInt64(a[4]), ArgInt64(a[5])));
}
ZR_ROUTINE(FDateValidDate) { ReturnBool(r, ValidDate(ArgInt64(a[0]), ArgInt64(a[1]), ArgInt64(a[2]))); }
ZR_ROUTINE(FDateValidTime) { ReturnBool(r, ValidTime(ArgInt64(a[0]), ArgInt64(a[1]), ArgInt64(a[2]))); }

ZR_ROUTINE(FDateIncYear) {
  const int64_t n = ArgInt64(a[1]);
  // The bound keeps n * 12 inside the ±120000 months that IncrementMonths accepts.
  ReturnReal(r, n > 10000 || n < -10000 ? 0.0 : IncrementMonths(ArgReal(a[0]), n * 12));
}
ZR_ROUTINE(FDateIncMonth) { ReturnReal(r, IncrementMonths(ArgReal(a[0]), ArgInt64(a[1]))); }
ZR_ROUTINE(FDateIncWeek) { ReturnReal(r, ArgReal(a[0]) + 7.0 * double(ArgInt64(a[1]))); }
ZR_ROUTINE(FDateIncDay) { ReturnReal(r, ArgReal(a[0]) + double(ArgInt64(a[1]))); }
ZR_ROUTINE(FDateIncHour) { ReturnReal(r, ArgReal(a[0]) + double(ArgInt64(a[1])) / 24.0); }
ZR_ROUTINE(FDateIncMinute) { ReturnReal(r, ArgReal(a[0]) + double(ArgInt64(a[1])) / 1440.0); }
ZR_ROUTINE(FDateIncSecond) { ReturnReal(r, ArgReal(a[0]) + double(ArgInt64(a[1])) / 86400.0); }
ZR_ROUTINE(FDateDateOf) { ReturnReal(r, std::trunc(ArgReal(a[0]))); }
ZR_ROUTINE(FDateTimeOf) { ReturnReal(r, ArgReal(a[0]) - std::trunc(ArgReal(a[0]))); }

// Each part goes through DecodeDateTime, so millisecond rounding can carry into the next second,
// minute or day.
ZR_ROUTINE(FDateGetYear) { ReturnReal(r, DecodeDateTime(ArgReal(a[0])).year); }
ZR_ROUTINE(FDateGetMonth) { ReturnReal(r, DecodeDateTime(ArgReal(a[0])).month); }
ZR_ROUTINE(FDateGetDay) { ReturnReal(r, DecodeDateTime(ArgReal(a[0])).day); }
ZR_ROUTINE(FDateGetHour) { ReturnReal(r, DecodeDateTime(ArgReal(a[0])).hour); }
ZR_ROUTINE(FDateGetMinute) { ReturnReal(r, DecodeDateTime(ArgReal(a[0])).minute); }
ZR_ROUTINE(FDateGetSecond) { ReturnReal(r, DecodeDateTime(ArgReal(a[0])).second); }
ZR_ROUTINE(FDateGetWeekday) { ReturnReal(r, Weekday(ArgReal(a[0]))); }
ZR_ROUTINE(FDateGetWeek) { ReturnReal(r, IsoWeek(ArgReal(a[0]))); }
ZR_ROUTINE(FDateGetDayOfYear) { ReturnReal(r, double(DayOfYear(DayOf(ArgReal(a[0]))))); }
// Example: 2 January at 03:00 gives 3 + 24 * 1 = 27.
int64_t HourOfYear(double d) { return DecodeDateTime(d).hour + 24 * (DayOfYear(DayOf(d)) - 1); }
int64_t MinuteOfYear(double d) { return DecodeDateTime(d).minute + 60 * HourOfYear(d); }
ZR_ROUTINE(FDateGetHourOfYear) { ReturnReal(r, double(HourOfYear(ArgReal(a[0])))); }
ZR_ROUTINE(FDateGetMinuteOfYear) { ReturnReal(r, double(MinuteOfYear(ArgReal(a[0])))); }
ZR_ROUTINE(FDateGetSecondOfYear) {
  ReturnReal(r, double(DecodeDateTime(ArgReal(a[0])).second + 60 * MinuteOfYear(ArgReal(a[0]))));
}
ZR_ROUTINE(FDateDaysInMonth) {
  const RDateParts p = DecodeDateTime(ArgReal(a[0]));
  ReturnReal(r, DaysInMonth(p.year, p.month));
}
ZR_ROUTINE(FDateDaysInYear) { ReturnReal(r, LeapYear(DecodeDateTime(ArgReal(a[0])).year) ? 366 : 365); }
ZR_ROUTINE(FDateLeapYear) { ReturnBool(r, LeapYear(DecodeDateTime(ArgReal(a[0])).year)); }
ZR_ROUTINE(FDateIsToday) { ReturnBool(r, DayOf(ArgReal(a[0])) == DayOf(CurrentDateTime())); }

template <int Unit>
ZR_ROUTINE(FDateSpan) {
  // The absolute difference, so argument order does not matter.
  const double days = std::fabs(ArgReal(a[0]) - ArgReal(a[1]));
  // Indexed by Unit: days, hours, minutes, seconds, weeks, months and years; 30.4375 is 365.25 /
  // 12, the mean month.
  static constexpr double kFactor[] = {1.0, 24.0, 1440.0, 86400.0, 1.0 / 7.0, 1.0 / 30.4375, 1.0 / 365.25};
  ReturnReal(r, days * kFactor[Unit]);
}
// Differences below one millisecond compare as equal.
constexpr double kOneMs = 1.0 / 86400000.0;
ZR_ROUTINE(FDateCompareDatetime) {
  const double diff = ArgReal(a[0]) - ArgReal(a[1]);
  ReturnReal(r, std::fabs(diff) < kOneMs ? 0 : Sign(diff));
}
// Only the whole parts are compared; no millisecond rounding takes place here.
ZR_ROUTINE(FDateCompareDate) { ReturnReal(r, Sign(std::trunc(ArgReal(a[0])) - std::trunc(ArgReal(a[1])))); }
ZR_ROUTINE(FDateCompareTime) {
  const double diff = TimeOfDay(ArgReal(a[0])) - TimeOfDay(ArgReal(a[1]));
  ReturnReal(r, std::fabs(diff) < kOneMs ? 0 : Sign(diff));
}
ZR_ROUTINE(FDateDatetimeString) { ReturnText(r, DateTimeText(ArgReal(a[0]))); }
ZR_ROUTINE(FDateDateString) { ReturnText(r, DateText(ArgReal(a[0]))); }
ZR_ROUTINE(FDateTimeString) { ReturnText(r, TimeText(ArgReal(a[0]))); }

// ---- Clipboard and system -----------------------------------------------------------------------

ZR_ROUTINE(FClipboardHasText) { ReturnBool(r, platform::ClipboardHasText()); }
ZR_ROUTINE(FClipboardGetText) { ReturnText(r, platform::ClipboardGetText()); }
ZR_ROUTINE(FClipboardSetText) { platform::ClipboardSetText(ArgText(a[0])); }

ZR_ROUTINE(FWindowHandle) { ReturnReal(r, g_hooks.window_handle ? g_hooks.window_handle() : 0.0); }

ZR_ROUTINE(FShowDebugMessage) {
  const std::string text(ArgShown(a[0]));
  WriteTrace(text);
  // The text and the newline go to standard output after the trace and before the debug hook.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);  // each line at once, also into a pipe or a file
  if (g_hooks.debug_message) g_hooks.debug_message(text);
}

// Values outside -100 .. 100 are clamped before reaching the platform.
ZR_ROUTINE(FSetProgramPriority) { platform::SetProgramPriority(int(std::clamp<int64_t>(ArgInt64(a[0]), -100, 100))); }

ZR_ROUTINE(FSetApplicationTitle) {
  // Any argument that is not a string leaves the title and the hook untouched.
  if (!a[0].IsString()) return;
  g_title = a[0].str;
  if (g_hooks.application_title) g_hooks.application_title(g_title);
}

// Vesk_GetPlatform and the other Vesk_ functions that do nothing here.
ZR_ROUTINE(FVeskGetPlatform) {}
// A fixed text on this platform.
ZR_ROUTINE(FVeskGetDomain) { ReturnText(r, "unknown"); }
ZR_ROUTINE(FVeskEnableAlphaBlend) {
  // Needs exactly one real argument; a value above 0.5 switches blending on.
  if (argc != 1 || !a[0].IsReal()) return;
  if (g_hooks.alpha_blend) g_hooks.alpha_blend(a[0].val > 0.5);
}

// Several Vesk_ names share the empty FVeskGetPlatform routine, which returns nothing. The span
// entries pass Unit as the index into kFactor.
const RoutineEntry kSystemRoutines[] = {
    {"window_handle", Guarded<FWindowHandle, kSystemFamily>},
    {"show_debug_message", Guarded<FShowDebugMessage, kSystemFamily>},
    {"set_program_priority", Guarded<FSetProgramPriority, kSystemFamily>},
    {"set_application_title", Guarded<FSetApplicationTitle, kSystemFamily>},
    {"clipboard_has_text", Guarded<FClipboardHasText, kSystemFamily>},
    {"clipboard_set_text", Guarded<FClipboardSetText, kSystemFamily>},
    {"clipboard_get_text", Guarded<FClipboardGetText, kSystemFamily>},
    {"date_current_datetime", Guarded<FDateCurrentDatetime, kSystemFamily>},
    {"date_current_date", Guarded<FDateCurrentDate, kSystemFamily>},
    {"date_current_time", Guarded<FDateCurrentTime, kSystemFamily>},
    {"date_create_datetime", Guarded<FDateCreateDatetime, kSystemFamily>},
    {"date_create_date", Guarded<FDateCreateDate, kSystemFamily>},
    {"date_create_time", Guarded<FDateCreateTime, kSystemFamily>},
    {"date_valid_datetime", Guarded<FDateValidDatetime, kSystemFamily>},
    {"date_valid_date", Guarded<FDateValidDate, kSystemFamily>},
    {"date_valid_time", Guarded<FDateValidTime, kSystemFamily>},
    {"date_inc_year", Guarded<FDateIncYear, kSystemFamily>},
    {"date_inc_month", Guarded<FDateIncMonth, kSystemFamily>},
    {"date_inc_week", Guarded<FDateIncWeek, kSystemFamily>},
    {"date_inc_day", Guarded<FDateIncDay, kSystemFamily>},
    {"date_inc_hour", Guarded<FDateIncHour, kSystemFamily>},
    {"date_inc_minute", Guarded<FDateIncMinute, kSystemFamily>},
    {"date_inc_second", Guarded<FDateIncSecond, kSystemFamily>},
    {"date_get_year", Guarded<FDateGetYear, kSystemFamily>},
    {"date_get_month", Guarded<FDateGetMonth, kSystemFamily>},
    {"date_get_week", Guarded<FDateGetWeek, kSystemFamily>},
    {"date_get_day", Guarded<FDateGetDay, kSystemFamily>},
    {"date_get_hour", Guarded<FDateGetHour, kSystemFamily>},
    {"date_get_minute", Guarded<FDateGetMinute, kSystemFamily>},
    {"date_get_second", Guarded<FDateGetSecond, kSystemFamily>},
    {"date_get_weekday", Guarded<FDateGetWeekday, kSystemFamily>},
    {"date_get_day_of_year", Guarded<FDateGetDayOfYear, kSystemFamily>},
    {"date_get_hour_of_year", Guarded<FDateGetHourOfYear, kSystemFamily>},
    {"date_get_minute_of_year", Guarded<FDateGetMinuteOfYear, kSystemFamily>},
    {"date_get_second_of_year", Guarded<FDateGetSecondOfYear, kSystemFamily>},
    {"date_year_span", Guarded<FDateSpan<6>, kSystemFamily>},
    {"date_month_span", Guarded<FDateSpan<5>, kSystemFamily>},
    {"date_week_span", Guarded<FDateSpan<4>, kSystemFamily>},
    {"date_day_span", Guarded<FDateSpan<0>, kSystemFamily>},
    {"date_hour_span", Guarded<FDateSpan<1>, kSystemFamily>},
    {"date_minute_span", Guarded<FDateSpan<2>, kSystemFamily>},
    {"date_second_span", Guarded<FDateSpan<3>, kSystemFamily>},
    {"date_compare_datetime", Guarded<FDateCompareDatetime, kSystemFamily>},
    {"date_compare_date", Guarded<FDateCompareDate, kSystemFamily>},
    {"date_compare_time", Guarded<FDateCompareTime, kSystemFamily>},
    {"date_date_of", Guarded<FDateDateOf, kSystemFamily>},
    {"date_time_of", Guarded<FDateTimeOf, kSystemFamily>},
    {"date_datetime_string", Guarded<FDateDatetimeString, kSystemFamily>},
    {"date_date_string", Guarded<FDateDateString, kSystemFamily>},
    {"date_time_string", Guarded<FDateTimeString, kSystemFamily>},
    {"date_days_in_month", Guarded<FDateDaysInMonth, kSystemFamily>},
    {"date_days_in_year", Guarded<FDateDaysInYear, kSystemFamily>},
    {"date_leap_year", Guarded<FDateLeapYear, kSystemFamily>},
    {"date_is_today", Guarded<FDateIsToday, kSystemFamily>},
    {"Vesk_GetPlatform", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_GetDevice", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_OpenURL", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_OpenURL_ext", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_OpenURL_full", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_GetDomain", Guarded<FVeskGetDomain, kSystemFamily>},
    {"Vesk_GetTimer", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_AddVirtualKey", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_DeleteVirtualKey", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_ShowVirtualKey", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_HideVirtualKey", Guarded<FVeskGetPlatform, kSystemFamily>},
    {"Vesk_EnableAlphaBlend", Guarded<FVeskEnableAlphaBlend, kSystemFamily>},
};

}  // namespace

void InstallSystemFunctions(TInstallRoutine install) {
  // install is called once per entry, in the order of the table.
  for (const RoutineEntry& e : kSystemRoutines) install(e.name, e.routine);
}

}  // namespace zr
