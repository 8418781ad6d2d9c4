// Date, clipboard and system functions.
#include "Function_System.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Function_String.h"
#include "Variable_Class.h"
#include "platform/Clipboard.h"
#include "platform/Process.h"
#include "runner/Trace.h"

namespace zr {

namespace {
RSystemHooks g_hooks;
std::string g_title;

// Day numbers of 1 January 1 and 31 December 9999.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;
constexpr double kMsPerDay = 86400000.0;

// Days since 1 January 1970 of a proleptic Gregorian date (any year).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int32_t(doy - (153 * mp + 2) / 5 + 1);
  m = int32_t(mp < 10 ? mp + 3 : mp - 9);
  y = int32_t(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569;  // 1 January 1970 as a day number

int64_t FloorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// The day number and time of day of d, as the parts are counted.
void Split(double d, int64_t& day, double& time) {
  if (std::isnan(d)) d = 0.0;
  const double t = std::trunc(d);
  day = t < double(kFirstDay) ? kFirstDay : t > double(kLastDay) ? kLastDay : int64_t(t);
  time = std::isfinite(d) ? std::fabs(d - t) : 0.0;
}

// The day number after rounding the time to milliseconds (which may carry
// into the next day).
int64_t DayOf(double d) {
  int64_t day;
  double time;
  Split(d, day, time);
  if (std::nearbyint(time * kMsPerDay) >= kMsPerDay) ++day;
  return day;
}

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

int32_t DaysInMonth(int64_t y, int64_t m) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

bool ValidDate(int64_t y, int64_t m, int64_t d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

bool ValidTime(int64_t h, int64_t mi, int64_t s) { return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59; }

int64_t EncodeDate(int32_t y, int32_t m, int32_t d) { return DaysFromCivil(y, m, d) + kEpochOffset; }

double ComposeDateTime(int64_t day, double time) { return day >= 0 ? double(day) + time : double(day) - time; }

RDateParts DecodeDateTime(double d) {
  int64_t day;
  double time;
  Split(d, day, time);
  int64_t ms = int64_t(std::nearbyint(time * kMsPerDay));
  if (ms >= int64_t(kMsPerDay)) {
    ms -= int64_t(kMsPerDay);
    ++day;
  }
  RDateParts p;
  CivilFromDays(day - kEpochOffset, p.year, p.month, p.day);
  p.hour = int32_t(ms / 3600000);
  p.minute = int32_t(ms / 60000 % 60);
  p.second = int32_t(ms / 1000 % 60);
  p.millisecond = int32_t(ms % 1000);
  return p;
}

double CurrentDateTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  const int64_t day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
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
  if (months > 120000 || months < -120000) return 0.0;
  const int64_t index = int64_t(y) * 12 + (m - 1) + months;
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
  const int64_t iso_weekday = FloorMod(day + 5, 7) + 1;  // Monday 1 .. Sunday 7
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
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return DateText(d);
  return DateText(d) + " " + TimeText(d);
}

// ---- Routines ---------------------------------------------------------------------------------

namespace {

using TBody = void (*)(int argc, RValue& r, RValue* a);

template <TBody F>
void Guarded(CInstance*, CInstance*, int argc, RValue& result, RValue* args) {
  try {
    F(argc, result, args);
  } catch (...) {
    SetReal(result, 0.0);
    ReportFunctionError("Unexpected error in a system function.");
  }
}

#define ROUTINE(fn) void fn([[maybe_unused]] int argc, [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

int64_t I(const RValue& v) { return RoundToInt64(RealOf(v)); }
double D(const RValue& v) { return RealOf(v); }
void Bool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }
double TimeFraction(int64_t h, int64_t mi, int64_t s) { return double((h * 60 + mi) * 60 + s) / 86400.0; }
double TimeOfDay(double d) {
  int64_t day;
  double t;
  Split(d, day, t);
  return t;
}
int Sign(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

ROUTINE(CurrentDatetime) { SetReal(r, CurrentDateTime()); }
ROUTINE(CurrentDate) { SetReal(r, double(DayOf(CurrentDateTime()))); }
ROUTINE(CurrentTime) { SetReal(r, TimeOfDay(CurrentDateTime())); }
ROUTINE(CreateDatetime) {
  const int64_t y = I(a[0]), m = I(a[1]), d = I(a[2]), h = I(a[3]), mi = I(a[4]), s = I(a[5]);
  if (ValidDate(y, m, d) && ValidTime(h, mi, s))
    SetReal(r, ComposeDateTime(EncodeDate(int32_t(y), int32_t(m), int32_t(d)), TimeFraction(h, mi, s)));
}
ROUTINE(CreateDate) {
  const int64_t y = I(a[0]), m = I(a[1]), d = I(a[2]);
  if (ValidDate(y, m, d)) SetReal(r, double(EncodeDate(int32_t(y), int32_t(m), int32_t(d))));
}
ROUTINE(CreateTime) {
  const int64_t h = I(a[0]), mi = I(a[1]), s = I(a[2]);
  if (ValidTime(h, mi, s)) SetReal(r, TimeFraction(h, mi, s));
}
ROUTINE(ValidDatetime) { Bool(r, ValidDate(I(a[0]), I(a[1]), I(a[2])) && ValidTime(I(a[3]), I(a[4]), I(a[5]))); }
ROUTINE(ValidDateR) { Bool(r, ValidDate(I(a[0]), I(a[1]), I(a[2]))); }
ROUTINE(ValidTimeR) { Bool(r, ValidTime(I(a[0]), I(a[1]), I(a[2]))); }

ROUTINE(IncYear) {
  const int64_t n = I(a[1]);
  SetReal(r, n > 10000 || n < -10000 ? 0.0 : IncrementMonths(D(a[0]), n * 12));
}
ROUTINE(IncMonth) { SetReal(r, IncrementMonths(D(a[0]), I(a[1]))); }
ROUTINE(IncWeek) { SetReal(r, D(a[0]) + 7.0 * double(I(a[1]))); }
ROUTINE(IncDay) { SetReal(r, D(a[0]) + double(I(a[1]))); }
ROUTINE(IncHour) { SetReal(r, D(a[0]) + double(I(a[1])) / 24.0); }
ROUTINE(IncMinute) { SetReal(r, D(a[0]) + double(I(a[1])) / 1440.0); }
ROUTINE(IncSecond) { SetReal(r, D(a[0]) + double(I(a[1])) / 86400.0); }
ROUTINE(DateOf) { SetReal(r, std::trunc(D(a[0]))); }
ROUTINE(TimeOf) { SetReal(r, D(a[0]) - std::trunc(D(a[0]))); }

ROUTINE(GetYear) { SetReal(r, DecodeDateTime(D(a[0])).year); }
ROUTINE(GetMonth) { SetReal(r, DecodeDateTime(D(a[0])).month); }
ROUTINE(GetDay) { SetReal(r, DecodeDateTime(D(a[0])).day); }
ROUTINE(GetHour) { SetReal(r, DecodeDateTime(D(a[0])).hour); }
ROUTINE(GetMinute) { SetReal(r, DecodeDateTime(D(a[0])).minute); }
ROUTINE(GetSecond) { SetReal(r, DecodeDateTime(D(a[0])).second); }
ROUTINE(GetWeekday) { SetReal(r, Weekday(D(a[0]))); }
ROUTINE(GetWeek) { SetReal(r, IsoWeek(D(a[0]))); }
ROUTINE(GetDayOfYear) { SetReal(r, double(DayOfYear(DayOf(D(a[0]))))); }
int64_t HourOfYear(double d) { return DecodeDateTime(d).hour + 24 * (DayOfYear(DayOf(d)) - 1); }
int64_t MinuteOfYear(double d) { return DecodeDateTime(d).minute + 60 * HourOfYear(d); }
ROUTINE(GetHourOfYear) { SetReal(r, double(HourOfYear(D(a[0])))); }
ROUTINE(GetMinuteOfYear) { SetReal(r, double(MinuteOfYear(D(a[0])))); }
ROUTINE(GetSecondOfYear) { SetReal(r, double(DecodeDateTime(D(a[0])).second + 60 * MinuteOfYear(D(a[0])))); }
ROUTINE(DaysInMonthR) {
  const RDateParts p = DecodeDateTime(D(a[0]));
  SetReal(r, DaysInMonth(p.year, p.month));
}
ROUTINE(DaysInYear) { SetReal(r, LeapYear(DecodeDateTime(D(a[0])).year) ? 366 : 365); }
ROUTINE(LeapYearR) { Bool(r, LeapYear(DecodeDateTime(D(a[0])).year)); }
ROUTINE(IsToday) { Bool(r, DayOf(D(a[0])) == DayOf(CurrentDateTime())); }

template <int Unit>
ROUTINE(Span) {
  const double days = std::fabs(D(a[0]) - D(a[1]));
  static constexpr double kFactor[] = {1.0, 24.0, 1440.0, 86400.0, 1.0 / 7.0, 1.0 / 30.4375, 1.0 / 365.25};
  SetReal(r, days * kFactor[Unit]);
}
constexpr double kOneMs = 1.0 / 86400000.0;
ROUTINE(CompareDatetime) {
  const double diff = D(a[0]) - D(a[1]);
  SetReal(r, std::fabs(diff) < kOneMs ? 0 : Sign(diff));
}
ROUTINE(CompareDate) { SetReal(r, Sign(std::trunc(D(a[0])) - std::trunc(D(a[1])))); }
ROUTINE(CompareTime) {
  const double diff = TimeOfDay(D(a[0])) - TimeOfDay(D(a[1]));
  SetReal(r, std::fabs(diff) < kOneMs ? 0 : Sign(diff));
}
ROUTINE(DatetimeString) { SetString(r, DateTimeText(D(a[0]))); }
ROUTINE(DateString) { SetString(r, DateText(D(a[0]))); }
ROUTINE(TimeString) { SetString(r, TimeText(D(a[0]))); }

// ---- Clipboard and system -----------------------------------------------------------------------

ROUTINE(ClipboardHasText) { Bool(r, platform::ClipboardHasText()); }
ROUTINE(ClipboardGetText) { SetString(r, platform::ClipboardGetText()); }
ROUTINE(ClipboardSetText) { platform::ClipboardSetText(TextOf(a[0])); }

ROUTINE(WindowHandle) { SetReal(r, g_hooks.window_handle ? g_hooks.window_handle() : 0.0); }

ROUTINE(ShowDebugMessage) {
  const std::string text = a[0].IsString() ? a[0].str : RealToString(a[0].val);
  WriteTrace(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (g_hooks.debug_message) g_hooks.debug_message(text);
}

ROUTINE(SetPriority) { platform::SetProgramPriority(int(std::clamp<int64_t>(I(a[0]), -100, 100))); }

ROUTINE(SetTitle) {
  if (!a[0].IsString()) return;
  g_title = a[0].str;
  if (g_hooks.application_title) g_hooks.application_title(g_title);
}

ROUTINE(VeskZero) {}
ROUTINE(VeskGetDomain) { SetString(r, "unknown"); }
ROUTINE(VeskEnableAlphaBlend) {
  if (argc != 1 || !a[0].IsReal()) return;
  if (g_hooks.alpha_blend) g_hooks.alpha_blend(a[0].val > 0.5);
}

#undef ROUTINE

struct Entry {
  const char* name;
  TRoutine routine;
};

const Entry kEntries[] = {
    {"window_handle", Guarded<WindowHandle>},
    {"show_debug_message", Guarded<ShowDebugMessage>},
    {"set_program_priority", Guarded<SetPriority>},
    {"set_application_title", Guarded<SetTitle>},
    {"clipboard_has_text", Guarded<ClipboardHasText>},
    {"clipboard_set_text", Guarded<ClipboardSetText>},
    {"clipboard_get_text", Guarded<ClipboardGetText>},
    {"date_current_datetime", Guarded<CurrentDatetime>},
    {"date_current_date", Guarded<CurrentDate>},
    {"date_current_time", Guarded<CurrentTime>},
    {"date_create_datetime", Guarded<CreateDatetime>},
    {"date_create_date", Guarded<CreateDate>},
    {"date_create_time", Guarded<CreateTime>},
    {"date_valid_datetime", Guarded<ValidDatetime>},
    {"date_valid_date", Guarded<ValidDateR>},
    {"date_valid_time", Guarded<ValidTimeR>},
    {"date_inc_year", Guarded<IncYear>},
    {"date_inc_month", Guarded<IncMonth>},
    {"date_inc_week", Guarded<IncWeek>},
    {"date_inc_day", Guarded<IncDay>},
    {"date_inc_hour", Guarded<IncHour>},
    {"date_inc_minute", Guarded<IncMinute>},
    {"date_inc_second", Guarded<IncSecond>},
    {"date_get_year", Guarded<GetYear>},
    {"date_get_month", Guarded<GetMonth>},
    {"date_get_week", Guarded<GetWeek>},
    {"date_get_day", Guarded<GetDay>},
    {"date_get_hour", Guarded<GetHour>},
    {"date_get_minute", Guarded<GetMinute>},
    {"date_get_second", Guarded<GetSecond>},
    {"date_get_weekday", Guarded<GetWeekday>},
    {"date_get_day_of_year", Guarded<GetDayOfYear>},
    {"date_get_hour_of_year", Guarded<GetHourOfYear>},
    {"date_get_minute_of_year", Guarded<GetMinuteOfYear>},
    {"date_get_second_of_year", Guarded<GetSecondOfYear>},
    {"date_year_span", Guarded<Span<6>>},
    {"date_month_span", Guarded<Span<5>>},
    {"date_week_span", Guarded<Span<4>>},
    {"date_day_span", Guarded<Span<0>>},
    {"date_hour_span", Guarded<Span<1>>},
    {"date_minute_span", Guarded<Span<2>>},
    {"date_second_span", Guarded<Span<3>>},
    {"date_compare_datetime", Guarded<CompareDatetime>},
    {"date_compare_date", Guarded<CompareDate>},
    {"date_compare_time", Guarded<CompareTime>},
    {"date_date_of", Guarded<DateOf>},
    {"date_time_of", Guarded<TimeOf>},
    {"date_datetime_string", Guarded<DatetimeString>},
    {"date_date_string", Guarded<DateString>},
    {"date_time_string", Guarded<TimeString>},
    {"date_days_in_month", Guarded<DaysInMonthR>},
    {"date_days_in_year", Guarded<DaysInYear>},
    {"date_leap_year", Guarded<LeapYearR>},
    {"date_is_today", Guarded<IsToday>},
    {"Vesk_GetPlatform", Guarded<VeskZero>},
    {"Vesk_GetDevice", Guarded<VeskZero>},
    {"Vesk_OpenURL", Guarded<VeskZero>},
    {"Vesk_OpenURL_ext", Guarded<VeskZero>},
    {"Vesk_OpenURL_full", Guarded<VeskZero>},
    {"Vesk_GetDomain", Guarded<VeskGetDomain>},
    {"Vesk_GetTimer", Guarded<VeskZero>},
    {"Vesk_AddVirtualKey", Guarded<VeskZero>},
    {"Vesk_DeleteVirtualKey", Guarded<VeskZero>},
    {"Vesk_ShowVirtualKey", Guarded<VeskZero>},
    {"Vesk_HideVirtualKey", Guarded<VeskZero>},
    {"Vesk_EnableAlphaBlend", Guarded<VeskEnableAlphaBlend>},
};

}  // namespace

void InstallSystemFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  for (const Entry& e : kEntries) install(e.name, e.routine);
}

}  // namespace zr
