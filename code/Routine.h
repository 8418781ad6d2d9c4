// How a builtin routine is written: its one signature, the readers of its
// arguments, the helpers that set its result, the guard of routines that may
// throw, and the table each family installs.
//
//   ZR_ROUTINE(FDsListAdd) {
//     if (CDS_List* l = Get(DsLists(), a[0])) l->Add(a[1]);
//   }
//   const RoutineEntry kDsRoutines[] = {{"ds_list_add", Guarded<FDsListAdd, kDsFamily>}, ...};
//
// A routine is named F + its builtin's name in CamelCase (keyboard_check:
// FKeyboardCheck); one that serves several names takes the first of them.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "Code_Function.h"
#include "Function_String.h"
#include "Variable_Class.h"

namespace zr {

// Defines a routine of the TRoutine signature: the calling instance and the
// other one (either may be null), the number of arguments passed, the result
// (the real 0 unless set) and the 16 argument slots.
#define ZR_ROUTINE(FName)                                                                                    \
  void FName([[maybe_unused]] ::zr::CInstance* self, [[maybe_unused]] ::zr::CInstance* other,                \
             [[maybe_unused]] int argc, [[maybe_unused]] ::zr::RValue& r, [[maybe_unused]] ::zr::RValue* a)

// ---- Arguments ----------------------------------------------------------------------------------
//
// A string reads as 0 where a real is expected and a real as "" where a text
// is. Integers round halves to the even neighbour; NaN gives 0 and values
// beyond the range (the infinities included) saturate.

inline double ArgReal(const RValue& v) { return RealOf(v); }

namespace routine_detail {
// Below 2^52 in size a real rounds inline (halves to even, as RoundToInt64
// does, whatever the rounding mode): drawing routines read several integers
// per call.
inline bool Small(double x) { return x > -4503599627370496.0 && x < 4503599627370496.0; }
inline int64_t RoundSmall(double x) {
  int64_t i = int64_t(x);  // toward zero, exact here
  if (double(i) > x) --i;  // floor
  const double d = x - double(i);
  if (d > 0.5 || (d == 0.5 && (i & 1) != 0)) ++i;
  return i;
}
}  // namespace routine_detail

// RoundToInt64 of the argument.
inline int64_t ArgInt64(const RValue& v) {
  const double x = RealOf(v);
  return routine_detail::Small(x) ? routine_detail::RoundSmall(x) : RoundToInt64(x);
}
// RoundToInt32 of the argument: ArgInt64 held to the 32-bit range.
inline int32_t ArgInt(const RValue& v) {
  const double x = RealOf(v);
  if (x > -2147483648.0 && x < 2147483647.0) return int32_t(routine_detail::RoundSmall(x));
  return RoundToInt32(x);
}
// A condition: a real of at least 0.5.
inline bool ArgBool(const RValue& v) { return RealOf(v) >= 0.5; }
inline std::string_view ArgText(const RValue& v) { return TextOf(v); }

// A colour (0x00BBGGRR) or colour part, as the drawing functions read one:
// ArgInt64, except that from 9.2e18 on (either sign) it is held at the end
// of the range.
inline int64_t ArgColor(const RValue& v) {
  const double x = RealOf(v);
  if (routine_detail::Small(x)) return routine_detail::RoundSmall(x);
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return RoundToInt64(x);
}

// A text where a real shows as its number, written by Format (the text of
// string() unless given). The view of a number stays valid until the next
// call with the same Format.
template <std::string (*Format)(double) = RealToString>
std::string_view ArgShown(const RValue& v) {
  if (v.IsString()) return v.str;
  static std::string number;
  number = Format(v.val);
  return number;
}

// ---- Results ------------------------------------------------------------------------------------

inline void ReturnReal(RValue& r, double x) { SetReal(r, x); }
// True is the real 1, false the real 0.
inline void ReturnBool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }
inline void ReturnText(RValue& r, std::string_view s) { SetString(r, s); }
inline void ReturnText(RValue& r, const char* s) { SetString(r, s); }
// Takes over a text built for the result.
inline void ReturnText(RValue& r, std::string&& s) {
  r.kind = ValueKind::String;
  r.val = 0.0;
  r.str = std::move(s);
}

// ---- The guard ----------------------------------------------------------------------------------

// Runs F so that no exception leaves it (a failed allocation of a huge list
// or grid, say): the problem is reported as an error of the function, "Out
// of memory in <family>." or "Unexpected error in <family>.", and the result
// is the real 0. kFamily names the functions, e.g. "a file function".
template <TRoutine F, const char* kFamily>
void Guarded(CInstance* self, CInstance* other, int argc, RValue& r, RValue* a) {
  try {
    F(self, other, argc, r, a);
  } catch (const std::bad_alloc&) {
    SetReal(r, 0.0);
    ReportFunctionError(std::string("Out of memory in ") + kFamily + ".");
  } catch (...) {
    SetReal(r, 0.0);
    ReportFunctionError(std::string("Unexpected error in ") + kFamily + ".");
  }
}

// ---- Installation -------------------------------------------------------------------------------

// One row of a family's table of routines.
struct RoutineEntry {
  const char* name;
  TRoutine routine;
};

// What a family's InstallXxxFunctions calls for each of its routines.
using TInstallRoutine = void (*)(std::string_view name, TRoutine routine);

}  // namespace zr
