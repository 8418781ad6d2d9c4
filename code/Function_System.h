// Date and time arithmetic, the clipboard, a few calls into the system, and
// the platform functions that do little on this platform.
//
// A date-time is a real: whole days since 30 December 1899 plus the elapsed
// fraction of the day, in the local time zone. Before that day the whole part
// is negative and the fraction still counts forward from midnight, so
// 29 December 1899 at 6:00 is -1.25.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Code_Function.h"

namespace zr {

// Calls install(name, routine) for every builtin function of the family:
// dates, clipboard, window_handle, show_debug_message, set_program_priority,
// set_application_title and the Vesk_ functions.
void InstallSystemFunctions(void (*install)(std::string_view name, TRoutine routine));

// What the window and the debug window provide; unset hooks fall back as noted.
struct RSystemHooks {
  // The game window's handle. Unset: 0.
  double (*window_handle)() = nullptr;
  // Adds a line to the debug window's messages (the text also goes to
  // standard output as one line). Unset: standard output only.
  void (*debug_message)(std::string_view text) = nullptr;
  // Shows a new application title. Unset: only remembered.
  void (*application_title)(std::string_view title) = nullptr;
  // Switches alpha blending of the render device. Unset: nothing.
  void (*alpha_blend)(bool on) = nullptr;
};
RSystemHooks& SystemHooks();
const std::string& ApplicationTitle();

// ---- Dates -----------------------------------------------------------------------------

struct RDateParts {
  int32_t year = 1899, month = 12, day = 30;
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool ValidDate(int64_t year, int64_t month, int64_t day);
bool ValidTime(int64_t hour, int64_t minute, int64_t second);
int32_t DaysInMonth(int64_t year, int64_t month);
bool LeapYear(int64_t year);
// The day number of a valid date (0 for 30 December 1899).
int64_t EncodeDate(int32_t year, int32_t month, int32_t day);
// A day number and a time of day (fraction from 0 to below 1) as a date-time.
double ComposeDateTime(int64_t day, double time_of_day);
// The parts of a date-time (milliseconds rounded; NaN counts as 0; dates
// beyond 1 January 1 and 31 December 9999 are held at those days).
RDateParts DecodeDateTime(double d);
// The local date and time now.
double CurrentDateTime();
// Moves d by `months`, the day clamped to the target month, the time kept;
// 0 when the year leaves 1 .. 9999.
double IncrementMonths(double d, int64_t months);
// ISO 8601 week number.
int32_t IsoWeek(double d);
// 1 for Sunday to 7 for Saturday.
int32_t Weekday(double d);
// Texts: "2011-02-28", "13:05:09", and both with a space between (the time
// left out at midnight). The formats do not depend on the locale.
std::string DateText(double d);
std::string TimeText(double d);
std::string DateTimeText(double d);

}  // namespace zr
