// Pass 1 of the compiler: the tokenizer.
#include <string_view>

#include "Code_Compile.h"

namespace zr {

namespace {

// Only ASCII letters and the underscore start a name; any other character falls through to the
// operator lookup.
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

struct Keyword {
  std::u16string_view word;
  int32_t symbol;
};
// Matching is case-sensitive, so "Begin" is a name. Words share codes with symbols: "and" with
// "&&", "or" with "||", "not" with "!", "xor" with "^^".
constexpr Keyword kKeywords[] = {
    {u"begin", kSymBegin},   {u"end", kSymEndBlock},       {u"if", kSymIf},         {u"then", kSymThen},
    {u"else", kSymElse},     {u"while", kSymWhile},        {u"do", kSymDo},         {u"for", kSymFor},
    {u"until", kSymUntil},   {u"repeat", kSymRepeat},      {u"exit", kSymExit},     {u"break", kSymBreak},
    {u"continue", kSymContinue}, {u"with", kSymWith},      {u"return", kSymReturn}, {u"switch", kSymSwitch},
    {u"case", kSymCase},     {u"default", kSymDefault},    {u"var", kSymVar},       {u"globalvar", kSymGlobalVar},
    {u"and", 201},           {u"or", 202},                 {u"not", 203},           {u"div", 214},
    {u"mod", 215},           {u"xor", 216},
};

struct Operator {
  char16_t a, b;
  int32_t symbol;
};
// Pairs are tried before singles, so "<=" is one token, not "<" then "=". "<>" and "!=" give the
// same code.
constexpr Operator kPairs[] = {
    {u':', u'=', kSymAssign}, {u'+', u'=', kSymPlusAssign}, {u'-', u'=', kSymMinusAssign},
    {u'*', u'=', kSymTimesAssign}, {u'/', u'=', kSymDivideAssign}, {u'&', u'&', 201}, {u'|', u'|', 202},
    {u'<', u'=', 205}, {u'=', u'=', 206}, {u'!', u'=', 207}, {u'<', u'>', 207}, {u'>', u'=', 208},
    {u'|', u'=', kSymOrAssign}, {u'&', u'=', kSymAndAssign}, {u'^', u'=', kSymXorAssign},
    {u'<', u'<', 221}, {u'>', u'>', 222}, {u'^', u'^', 216},
};
// "{" and "}" give the same symbols as begin and end, and "=" the same as ":=".
constexpr Operator kSingles[] = {
    {u'!', 0, 203}, {u'&', 0, 218}, {u'(', 0, kSymOpen}, {u')', 0, kSymClose}, {u'*', 0, 212},
    {u'+', 0, 210}, {u',', 0, kSymComma}, {u'-', 0, 211}, {u'.', 0, kSymDot}, {u'/', 0, 213},
    {u':', 0, kSymColon}, {u';', 0, kSymSemicolon}, {u'<', 0, 204}, {u'=', 0, kSymAssign}, {u'>', 0, 209},
    {u'[', 0, kSymOpenBracket}, {u']', 0, kSymCloseBracket}, {u'^', 0, 219}, {u'{', 0, kSymBegin},
    {u'|', 0, 217}, {u'}', 0, kSymEndBlock}, {u'~', 0, 220},
};

}  // namespace

// Never fails: "12.5" gives 12 then 0.1 × 5 = 12.5; "$1F" gives 16 + 15 = 31; in "1.2.3" the
// second point is skipped, giving 1.23; a non-hex character in hex counts as 0.
double NumberValue(std::u16string_view text) {
  double v = 0.0, w = 1.0;
  bool hex = false, fraction = false;
  for (char16_t c : text) {
    if (c == u'$') {
      hex = true;
    } else if (c == u'.') {
      fraction = true;  // later points are skipped
    } else if (hex) {
      int d = IsDigit(c) ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : 0;
      v = v * 16.0 + d;
    } else if (fraction) {
      w /= 10.0;
      v += w * (c - u'0');
    } else {
      v = v * 10.0 + (c - u'0');
    }
  }
  return v;
}

bool Tokenize(const CCode& code, std::vector<RToken1>& out) {
  // Positions are 1-based offsets into this padded text, so for "x" the end token sits at position
  // 5.
  const std::u16string t = code.i_str + u"   ";
  const size_t n = t.size();
  size_t p = 0;
  out.clear();
  auto push = [&](int32_t symbol, size_t start, size_t end) {
    RToken1 tok;
    tok.symbol = symbol;
    tok.str.assign(t, start, end - start);
    tok.position = int32_t(start + 1);
    out.push_back(std::move(tok));
  };
  for (;;) {
    while (p < n && t[p] <= 32) ++p;
    if (p >= n) {
      RToken1 end;
      end.position = int32_t(p + 1);
      out.push_back(std::move(end));
      return true;
    }
    const char16_t c = t[p];
    const char16_t next = p + 1 < n ? t[p + 1] : 0;
    if (c == u'/' && next == u'/') {
      while (p < n && t[p] != u'\r' && t[p] != u'\n') ++p;
      continue;
    }
    if (c == u'/' && next == u'*') {
      size_t q = p + 1;  // the opening star may also close: "/*/"
      while (q + 1 < n && !(t[q] == u'*' && t[q + 1] == u'/')) ++q;
      p = q + 1 < n ? q + 2 : n;
      continue;
    }
    const size_t start = p;
    if (IsLetter(c)) {
      while (p < n && (IsLetter(t[p]) || IsDigit(t[p]))) ++p;
      std::u16string_view word(t.data() + start, p - start);
      int32_t symbol = kSymName;
      for (const Keyword& k : kKeywords)
        if (k.word == word) symbol = k.symbol;
      push(symbol, start, p);
      continue;
    }
    // A point starts a number only before a digit, otherwise it is kSymDot. The decimal run takes
    // any number of points, which NumberValue then tolerates. "$" alone is a number token worth 0.
    if (IsDigit(c) || c == u'$' || (c == u'.' && IsDigit(next))) {
      ++p;
      if (c == u'$') {
        while (p < n && IsHexDigit(t[p])) ++p;
      } else {
        while (p < n && (IsDigit(t[p]) || t[p] == u'.')) ++p;
      }
      push(kSymNumber, start, p);
      continue;
    }
    if (c == u'"' || c == u'\'') {
      // Either quote opens a string, and only the same quote closes it; there are no escapes. An
      // unclosed string takes the rest of the text without error.
      size_t q = p + 1;
      while (q < n && t[q] != c) ++q;
      RToken1 tok;
      tok.symbol = kSymString;
      tok.str.assign(t, p + 1, q - p - 1);
      tok.position = int32_t(start + 1);
      out.push_back(std::move(tok));
      p = q < n ? q + 1 : n;
      continue;
    }
    int32_t symbol = kSymBad;
    for (const Operator& o : kPairs)
      if (o.a == c && o.b == next) symbol = o.symbol;
    if (symbol != kSymBad) {
      p += 2;
      push(symbol, start, p);
      continue;
    }
    for (const Operator& o : kSingles)
      if (o.a == c) symbol = o.symbol;
    // An unknown character records an error at its position and stops; `out` then holds the tokens
    // so far, with no end token.
    if (symbol == kSymBad) {
      code.RecordError(int32_t(start + 1), "Unexpected symbol.");
      return false;
    }
    ++p;
    push(symbol, start, p);
  }
}

}  // namespace zr
