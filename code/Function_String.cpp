// String functions and the conversions between reals and text.
#include "Function_String.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <vector>
#include <wctype.h>

#include "Code_Function.h"
#include "Function_Math.h"
#include "Routine.h"
#include "Variable_Class.h"

namespace zr {

// ---- UTF-8 and UTF-16 ---------------------------------------------------------------

namespace {

constexpr char16_t kByteEscape = 0xDC00;  // an undecodable byte b becomes 0xDC00 + b

bool IsCont(uint8_t c) { return (c & 0xC0) == 0x80; }

void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence that starts p[0 .. n), with
// its code point in `cp`; 0 when none starts there. The three-byte form of a
// surrogate is accepted: it is how a lone surrogate is written.
size_t DecodeUtf8(const uint8_t* p, size_t n, uint32_t& cp) {
  const uint8_t c = p[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len = 0;
  uint32_t min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  }
  if (len == 0 || len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (!IsCont(p[k])) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  return cp >= min && cp <= 0x10FFFF ? len : 0;
}

}  // namespace

bool IsAscii(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    bits |= w;
  }
  for (; n > 0; ++p, --n) bits |= uint8_t(*p);
  return (bits & 0x8080808080808080ull) == 0;
}

std::u16string TextToUnits(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(p + i, n - i, cp);
    if (len == 0) {
      out += static_cast<char16_t>(kByteEscape + c);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string UnitsToText(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      PutUtf8(out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= kByteEscape + 0x80 && u <= kByteEscape + 0xFF) {
      out += static_cast<char>(u - kByteEscape);  // an undecodable byte, given back
    } else {
      PutUtf8(out, u);
    }
  }
  return out;
}

int64_t Utf8CharCount(std::string_view s) {
  if (IsAscii(s)) return int64_t(s.size());
  int64_t count = 0;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    size_t len = 1;
    if (c >= 194 && c <= 223) len = 2;
    else if (c >= 224 && c <= 239) len = 3;
    else if (c >= 240 && c <= 247) len = 4;
    else if (c >= 248 && c <= 251) len = 5;
    else if (c == 252 || c == 253) len = 6;
    i += len;
    ++count;
  }
  return count;
}

// ---- Reals and text -----------------------------------------------------------------------

namespace {

// Exponent form with up to `digits` significant digits and no trailing zeros
// in the mantissa: "1.5E+20", "-2E-05".
std::string ExponentText(double x, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", digits - 1, x);
  std::string s = buf;
  size_t e = s.find('E');
  std::string mant = s.substr(0, e), exp = s.substr(e);
  if (mant.find('.') != std::string::npos) {
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
  }
  return mant + exp;
}

// Fixed-point text of a finite x with exactly `decimals` decimals, keeping at
// most `max_digits` significant digits (digits beyond them become zeros after
// rounding there). Rounding is half away from zero on the exact value of x.
// Integer parts longer than max_digits give the exponent form.
std::string FixedText(double x, int decimals, int max_digits) {
  // The exact decimal expansion: every double at or above 0.005 has at most
  // 61 fractional digits, and smaller ones round to zero at two decimals or
  // are exact enough at more.
  static thread_local char buf[1200];
  std::snprintf(buf, sizeof buf, "%.80f", std::fabs(x));
  std::string_view all = buf;
  size_t point = all.find('.');
  std::string digits(all.substr(0, point));
  std::string frac(all.substr(point + 1));
  // Significant digits before the point.
  size_t lead = digits.find_first_not_of('0');
  int int_digits = lead == std::string::npos ? 0 : static_cast<int>(digits.size() - lead);
  if (int_digits > max_digits) return ExponentText(x, max_digits);
  int keep = std::min(decimals, max_digits - int_digits);
  if (int_digits == 0) {
    // Leading zeros of the fraction are not significant.
    size_t first = frac.find_first_not_of('0');
    int zeros = first == std::string::npos ? static_cast<int>(frac.size()) : static_cast<int>(first);
    keep = std::min(decimals, zeros + max_digits);
  }
  // Round at `keep` decimals, half away from zero.
  std::string num = digits + frac.substr(0, keep);
  bool up = frac[keep] >= '5';
  if (up) {
    int i = static_cast<int>(num.size()) - 1;
    while (i >= 0 && num[i] == '9') num[i--] = '0';
    if (i < 0) num.insert(num.begin(), '1');
    else ++num[i];
  }
  std::string int_part = num.substr(0, num.size() - keep);
  std::string frac_part = num.substr(num.size() - keep);
  frac_part.append(decimals - keep, '0');
  size_t nz = int_part.find_first_not_of('0');
  int_part = nz == std::string::npos ? "0" : int_part.substr(nz);
  bool zero = int_part == "0" && frac_part.find_first_not_of('0') == std::string::npos;
  std::string out = (x < 0 && !zero) ? "-" : "";
  out += int_part;
  if (decimals > 0) out += "." + frac_part;
  return out;
}

}  // namespace

std::string RealToString(double x) {
  if (!std::isfinite(x)) return "ERROR";
  double r = RoundHalfEven(x);
  if (r == x && std::fabs(r) < 9223372036854775808.0) return std::to_string(static_cast<int64_t>(r));
  return FixedText(x, 2, 10);
}

std::string FormatReal(double x, int64_t width, int64_t decimals) {
  if (!std::isfinite(x)) return "ERROR";
  int d = static_cast<int>(std::clamp<int64_t>(decimals, 0, 18));
  std::string s = FixedText(x, d, 18);
  constexpr int64_t kMaxWidth = int64_t{1} << 20;  // a sane bound on the padding
  width = std::min(width, kMaxWidth);
  if (width > static_cast<int64_t>(s.size())) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

namespace {

// The power of ten of the first significant digit of a well-formed number
// text (0 for "1.5", -3 for "0.00123", 5 for "1e5"); 0 when it has none.
int64_t MagnitudeOf(std::string_view body) {
  size_t e = body.find_first_of("eE");
  std::string_view mant = body.substr(0, e);
  int64_t exp = 0;
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    bool neg = i < body.size() && body[i] == '-';
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    for (; i < body.size(); ++i) exp = std::min<int64_t>(exp * 10 + (body[i] - '0'), int64_t{1} << 40);
    if (neg) exp = -exp;
  }
  size_t point = mant.find('.');
  std::string_view whole = mant.substr(0, point);
  size_t lead = whole.find_first_not_of('0');
  if (lead != std::string_view::npos) return exp + static_cast<int64_t>(whole.size() - lead) - 1;
  if (point == std::string_view::npos) return 0;
  std::string_view frac = mant.substr(point + 1);
  size_t first = frac.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  return exp - static_cast<int64_t>(first) - 1;
}

}  // namespace

bool TextToReal(std::string_view s, double& out) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<uint8_t>(s[b]) <= 32) ++b;
  while (e > b && static_cast<uint8_t>(s[e - 1]) <= 32) --e;
  s = s.substr(b, e - b);
  out = 0;
  if (s.empty()) return true;
  // Check the form: [+-] digits [. digits] [(e|E) [+-] digits], with a digit
  // somewhere in the mantissa.
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  size_t start = i;
  int mant_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mant_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mant_digits;
  }
  if (mant_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  if (i != s.size()) return false;
  std::string_view body = s.substr(start);
  double v = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too small is 0; too large is not a number. The decimal exponent of the
    // first significant digit tells which.
    if (MagnitudeOf(body) > 0) return false;
    v = 0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

// ---- Code pages -------------------------------------------------------------------------------

namespace {

// Windows-1252, bytes 0x80..0x9F; the five unassigned bytes map to the same
// code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

TCharsetQuery g_chr_charset = nullptr;

}  // namespace

std::string ByteToText(uint8_t b, int charset) {
  // Every character set is read as the Western code page for now; symbol
  // and OEM sets keep the byte's own code point.
  std::string out;
  char16_t u = b;
  if (charset != 2 /* symbol */ && charset != 255 /* OEM */ && b >= 0x80 && b <= 0x9F) u = kCp1252High[b - 0x80];
  PutUtf8(out, u);
  return out;
}

void SetChrCharsetQuery(TCharsetQuery query) { g_chr_charset = query; }

// ---- Routines ------------------------------------------------------------------------------------

namespace {

// Results longer than kMaxStringBytes are refused; the function reports and
// gives "".
constexpr size_t kMaxResultBytes = kMaxStringBytes;

// A position or count argument, rounded and bounded so sums cannot overflow.
int64_t IndexArg(const RValue& v) {
  return std::clamp<int64_t>(ArgInt64(v), -(int64_t{1} << 40), int64_t{1} << 40);
}

ZR_ROUTINE(FReal) {
  if (a[0].IsReal()) {
    ReturnReal(r, a[0].val);
    return;
  }
  double v = 0;
  if (!TextToReal(a[0].str, v)) {
    ReportFunctionError("Error in function real().");
    v = 0;
  }
  ReturnReal(r, v);
}

ZR_ROUTINE(FString) {
  if (a[0].IsString()) ReturnText(r, a[0].str);
  else ReturnText(r, RealToString(a[0].val));
}

ZR_ROUTINE(FStringFormat) {
  if (a[0].IsString()) {
    ReturnText(r, a[0].str);
    return;
  }
  ReturnText(r, FormatReal(a[0].val, ArgInt64(a[1]), ArgInt64(a[2])));
}

ZR_ROUTINE(FChr) {
  int charset = g_chr_charset ? g_chr_charset() : -1;
  ReturnText(r, ByteToText(static_cast<uint8_t>(ArgInt64(a[0])), charset));
}

ZR_ROUTINE(FAnsiChar) {
  ReturnText(r, std::string(1, static_cast<char>(static_cast<uint8_t>(ArgInt64(a[0])))));
}

ZR_ROUTINE(FOrd) {
  std::string_view s = ArgText(a[0]);
  ReturnReal(r, s.empty() ? 0.0 : static_cast<uint8_t>(s[0]));
}

ZR_ROUTINE(FStringLength) {
  ReturnReal(r, static_cast<double>(Utf8CharCount(ArgText(a[0]))));
}

ZR_ROUTINE(FStringByteLength) {
  ReturnReal(r, static_cast<double>(ArgText(a[0]).size()));
}

ZR_ROUTINE(FStringByteAt) {
  std::string_view s = ArgText(a[0]);
  int64_t n = IndexArg(a[1]);
  ReturnReal(r, n >= 1 && n <= static_cast<int64_t>(s.size()) ? static_cast<uint8_t>(s[n - 1]) : 0);
}

ZR_ROUTINE(FStringPos) {
  // Texts of ASCII alone: their bytes are their units.
  if (const std::string_view t = ArgText(a[0]), u = ArgText(a[1]); IsAscii(t) && IsAscii(u)) {
    const size_t p = t.empty() ? std::string_view::npos : u.find(t);
    ReturnReal(r, p == std::string_view::npos ? 0.0 : static_cast<double>(p + 1));
    return;
  }
  std::u16string sub = TextToUnits(ArgText(a[0])), s = TextToUnits(ArgText(a[1]));
  size_t p = sub.empty() ? std::u16string::npos : s.find(sub);
  ReturnReal(r, p == std::u16string::npos ? 0.0 : static_cast<double>(p + 1));
}

// Sets `r` to the units first .. first+count-1 (counted from 1; those that
// lie within the text) of `text`. A text of ASCII alone is cut by its bytes,
// which are its units.
void ReturnUnits(RValue& r, std::string_view text, int64_t first, int64_t count) {
  const bool ascii = IsAscii(text);
  std::u16string units;
  if (!ascii) units = TextToUnits(text);
  const int64_t size = ascii ? static_cast<int64_t>(text.size()) : static_cast<int64_t>(units.size());
  const int64_t from = std::max<int64_t>(first, 1);
  const int64_t last = std::min<int64_t>(first + count - 1, size);
  if (last < from) ReturnText(r, "");
  else if (ascii) ReturnText(r, text.substr(size_t(from - 1), size_t(last - from + 1)));
  else ReturnText(r, UnitsToText(std::u16string_view(units).substr(size_t(from - 1), size_t(last - from + 1))));
}

ZR_ROUTINE(FStringCopy) { ReturnUnits(r, ArgText(a[0]), IndexArg(a[1]), IndexArg(a[2])); }

ZR_ROUTINE(FStringCharAt) {
  const int64_t index = IndexArg(a[1]);
  if (!a[0].IsString() || index < 1) ReturnText(r, "");
  else ReturnUnits(r, a[0].str, index, 1);
}

ZR_ROUTINE(FStringDelete) {
  std::u16string s = TextToUnits(ArgText(a[0]));
  int64_t index = IndexArg(a[1]), count = IndexArg(a[2]);
  int64_t len = static_cast<int64_t>(s.size());
  if (index >= 1 && index <= len && count > 0) s.erase(index - 1, std::min(count, len - index + 1));
  ReturnText(r, UnitsToText(s));
}

// Where an insertion at byte `at` of s goes: `at`, or the start of the
// character when `at` falls inside a well-formed multi-byte sequence.
size_t CharacterStart(std::string_view s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  if (at >= s.size() || !IsCont(p[at])) return at;
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    const size_t lead = at - back;
    if (IsCont(p[lead])) continue;
    uint32_t cp = 0;
    return DecodeUtf8(p + lead, s.size() - lead, cp) > back ? lead : at;
  }
  return at;  // a stray continuation byte is a character of its own
}

ZR_ROUTINE(FStringInsert) {
  // The index counts bytes; one that falls inside a character inserts
  // before that character, so the text stays whole.
  const std::string_view sub = ArgText(a[0]), s = ArgText(a[1]);
  const int64_t index = std::clamp<int64_t>(IndexArg(a[2]), 1, static_cast<int64_t>(s.size()) + 1);
  const size_t at = CharacterStart(s, static_cast<size_t>(index - 1));
  if (sub.size() > kMaxResultBytes - std::min(kMaxResultBytes, s.size())) {
    ReportFunctionError("Error in function string_insert(): the result is too long.");
    ReturnText(r, "");
    return;
  }
  std::string out;
  out.reserve(s.size() + sub.size());
  out.append(s.substr(0, at)).append(sub).append(s.substr(at));
  ReturnText(r, std::move(out));
}

locale_t TextLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// Case mapping of each character outside the surrogate range, by the
// system's locale; plain ASCII mapping when no Unicode locale is available.
std::string MapCase(std::string_view text, bool upper) {
  std::u16string s = TextToUnits(text);
  locale_t loc = TextLocale();
  for (char16_t& u : s) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    wint_t w = u;
    wint_t m;
    if (loc) m = upper ? towupper_l(w, loc) : towlower_l(w, loc);
    else if (upper) m = (w >= 'a' && w <= 'z') ? w - 32 : w;
    else m = (w >= 'A' && w <= 'Z') ? w + 32 : w;
    if (m < 0xD800 || (m > 0xDFFF && m <= 0xFFFF)) u = static_cast<char16_t>(m);
  }
  return UnitsToText(s);
}

ZR_ROUTINE(FStringLower) { ReturnText(r, MapCase(ArgText(a[0]), false)); }
ZR_ROUTINE(FStringUpper) { ReturnText(r, MapCase(ArgText(a[0]), true)); }

ZR_ROUTINE(FStringRepeat) {
  std::string_view s = ArgText(a[0]);
  int64_t count = ArgInt64(a[1]);
  std::string out;
  if (count > 0 && !s.empty()) {
    if (static_cast<uint64_t>(count) > kMaxResultBytes / s.size()) {
      ReportFunctionError("Error in function string_repeat(): the result is too long.");
    } else {
      out.reserve(s.size() * count);
      for (int64_t i = 0; i < count; ++i) out += s;
    }
  }
  ReturnText(r, std::move(out));
}

template <bool (*Keep)(char)>
void Filter(RValue& result, const RValue& arg) {
  std::string out;
  for (char c : ArgText(arg))
    if (Keep(c)) out += c;
  ReturnText(result, std::move(out));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsLetter(c) || IsDigit(c); }

ZR_ROUTINE(FStringLetters) { Filter<IsLetter>(r, a[0]); }
ZR_ROUTINE(FStringDigits) { Filter<IsDigit>(r, a[0]); }
ZR_ROUTINE(FStringLettersdigits) {
  Filter<IsLetterOrDigit>(r, a[0]);
}

// Replaces the first (or every, left to right, without rescanning) occurrence
// of `from` in `s`, both of one kind of unit (bytes of ASCII texts, UTF-16
// units otherwise). The hits are counted first, so the result is sized
// once and no list of them is kept. False when the result would hold more
// than `max_units`.
template <class V, class O>
bool ReplaceUnits(V s, V from, V to, bool all, size_t max_units, O& out) {
  size_t hits = 0;
  for (size_t p = s.find(from); p != V::npos; p = s.find(from, p + from.size())) {
    ++hits;
    if (!all) break;
  }
  if (to.size() > from.size() && hits > (max_units - std::min(max_units, s.size())) / (to.size() - from.size()))
    return false;
  out.clear();
  out.reserve(s.size() - hits * from.size() + hits * to.size());
  size_t pos = 0;
  for (size_t p = s.find(from); hits > 0; p = s.find(from, p + from.size()), --hits) {
    out.append(s.substr(pos, p - pos));
    out.append(to);
    pos = p + from.size();
  }
  out.append(s.substr(pos));
  return true;
}

std::string Replace(std::string_view text, std::string_view from, std::string_view to, bool all) {
  if (from.empty()) return std::string(text);
  bool fits;
  std::string result;
  if (IsAscii(text) && IsAscii(from)) {
    // Units are bytes: the replacement's bytes stand in for its units.
    fits = ReplaceUnits(text, from, to, all, kMaxResultBytes, result);
  } else {
    const std::u16string s = TextToUnits(text), old = TextToUnits(from), repl = TextToUnits(to);
    std::u16string out;
    // A unit takes at most three bytes of UTF-8.
    fits = ReplaceUnits(std::u16string_view(s), std::u16string_view(old), std::u16string_view(repl), all,
                        kMaxResultBytes / 3, out);
    if (fits) result = UnitsToText(out);
  }
  if (!fits) {
    ReportFunctionError(all ? "Error in function string_replace_all(): the result is too long."
                            : "Error in function string_replace(): the result is too long.");
    return std::string(text);
  }
  return result;
}

ZR_ROUTINE(FStringReplace) {
  ReturnText(r, Replace(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), false));
}

ZR_ROUTINE(FStringReplaceAll) {
  ReturnText(r, Replace(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), true));
}

ZR_ROUTINE(FStringCount) {
  std::u16string sub = TextToUnits(ArgText(a[0])), s = TextToUnits(ArgText(a[1]));
  int64_t n = 0;
  if (!sub.empty())
    for (size_t p = s.find(sub); p != std::u16string::npos; p = s.find(sub, p + sub.size())) ++n;
  ReturnReal(r, static_cast<double>(n));
}

}  // namespace

void BindStringFunctions() {
  static constexpr RoutineEntry kStringRoutines[] = {
      {"real", FReal},
      {"string", FString},
      {"string_format", FStringFormat},
      {"chr", FChr},
      {"ansi_char", FAnsiChar},
      {"ord", FOrd},
      {"string_length", FStringLength},
      {"string_byte_length", FStringByteLength},
      {"string_byte_at", FStringByteAt},
      {"string_pos", FStringPos},
      {"string_copy", FStringCopy},
      {"string_char_at", FStringCharAt},
      {"string_delete", FStringDelete},
      {"string_insert", FStringInsert},
      {"string_lower", FStringLower},
      {"string_upper", FStringUpper},
      {"string_repeat", FStringRepeat},
      {"string_letters", FStringLetters},
      {"string_digits", FStringDigits},
      {"string_lettersdigits", FStringLettersdigits},
      {"string_replace", FStringReplace},
      {"string_replace_all", FStringReplaceAll},
      {"string_count", FStringCount},
  };
  for (const RoutineEntry& e : kStringRoutines) BindFunction(e.name, e.routine);
}

}  // namespace zr
