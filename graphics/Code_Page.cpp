/*
 * Converts between UTF-8 and Windows single- or double-byte code pages, so fonts can look up
 * glyphs by byte. Code page 1252 is handled by hand, with a table for bytes 0x80 to 0x9F. Other
 * pages go through iconv converters cached by page and direction. Unmapped characters become '?'
 * going to a page and 0 coming from one.
 */
#include "Code_Page.h"

#include <iconv.h>

#include <map>
#include <string>

namespace zr {

namespace {

// 0x80..0x9F of code page 1252; 0 where the page has no character.
const char16_t k1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at s[i]; invalid bytes read as themselves.
char32_t Next(std::string_view s, size_t& i) {
  const uint8_t c = uint8_t(s[i]);
  // n is the number of continuation bytes, read from the lead byte. Example: é is C3 A9; C3 gives
  // n = 1 and v = C3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
  const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // An ASCII byte, a stray byte, or a sequence that would run past the end is returned as its own
  // value and skips one byte.
  if (n <= 0 || i + size_t(n) >= s.size()) {
    ++i;
    return c;
  }
  char32_t v = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const uint8_t d = uint8_t(s[i + size_t(k)]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    v = v << 6 | (d & 0x3F);
  }
  i += size_t(n) + 1;
  return v;
}

char To1252(char32_t u) {
  // ASCII and 0xA0 to 0xFF keep their value; every other character is looked up in the table.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return char(u);
  for (int i = 0; i < 32; ++i)
    if (k1252[i] && k1252[i] == u) return char(0x80 + i);
  return '?';
}

iconv_t Converter(int cp, bool to) {
  // Kept for the whole run and never torn down: a converter may be asked
  // for while the program ends.
  static auto& cache = *new std::map<std::pair<int, bool>, iconv_t>;
  auto key = std::make_pair(cp, to);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // For example, 932 becomes CP932 and 1251 becomes CP1251.
  const std::string name = cp == 932 ? "CP932" : cp == 936 ? "GBK" : cp == 949 ? "CP949" : cp == 950 ? "BIG5"
                           : cp == 1361                     ? "JOHAB"
                                                            : "CP" + std::to_string(cp);
  iconv_t c = to ? iconv_open(name.c_str(), "UTF-8") : iconv_open("UTF-32LE", name.c_str());
  // A failed iconv_open result is cached as well, so later calls go straight to the callers'
  // fallback without retrying.
  cache[key] = c;
  return c;
}

}  // namespace

// Maps Windows font charset numbers, e.g. 204 to 1251. Unknown sets, including the charset 1 that
// fonts default to, give 1252.
int CharsetCodePage(int charset) {
  switch (charset) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 1252;
  }
}

void ToCodePage(std::string_view utf8, int cp, std::string& out) {
  out.clear();
  if (cp == 1252) {
    for (size_t i = 0; i < utf8.size();) out.push_back(To1252(Next(utf8, i)));
    return;
  }
  iconv_t c = Converter(cp, true);
  if (c == iconv_t(-1)) {
    // Without a converter, only ASCII survives.
    for (size_t i = 0; i < utf8.size();) {
      const char32_t u = Next(utf8, i);
      out.push_back(u < 0x80 ? char(u) : '?');
    }
    return;
  }
  // Character by character, so that one without a mapping becomes '?'.
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    Next(utf8, i);
    char buf[8];
    char* in = const_cast<char*>(utf8.data() + start);
    size_t inleft = i - start, outleft = sizeof buf;
    char* o = buf;
    // The converter state is reset before each character, so a failed one cannot affect the next.
    iconv(c, nullptr, nullptr, nullptr, nullptr);
    if (iconv(c, &in, &inleft, &o, &outleft) == size_t(-1))
      out.push_back('?');
    else
      out.append(buf, size_t(o - buf));
  }
}

char32_t FromCodePage(uint8_t b, int cp) {
  if (b < 0x80) return b;
  // For example, 0x80 gives 0x20AC; bytes whose table entry is 0 give 0.
  if (cp == 1252) return b < 0xA0 ? char32_t(k1252[b - 0x80]) : char32_t(b);
  iconv_t c = Converter(cp, false);
  if (c == iconv_t(-1)) return 0;
  char in[1] = {char(b)};
  char* ip = in;
  size_t inleft = 1;
  char32_t u = 0;
  char* op = reinterpret_cast<char*>(&u);
  size_t outleft = 4;
  iconv(c, nullptr, nullptr, nullptr, nullptr);
  // Bytes with no character of their own, such as lead bytes of double-byte pages, fail here and
  // give 0.
  if (iconv(c, &ip, &inleft, &op, &outleft) == size_t(-1)) return 0;
  return u;
}

}  // namespace zr
