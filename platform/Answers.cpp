/*
 * Turns an answers file into a list of Answer records, turns an answer back into its line, and
 * keeps the loaded list as module state that dialogs use up one entry at a time.
 * ParseAnswersOption reads the file named after --answers and passes its text to ParseAnswers,
 * which takes lines from NextContentLine and checks each one with ParseLine. SetAnswers then
 * installs the list. NextAnswer advances the g_next cursor through g_answers, and SetAnswers and
 * ClearAnswers both reset that cursor.
 */
#include "Answers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Paths.h"

namespace zr::platform {

namespace {

// An answers file larger than this is refused (a run shows far fewer dialogs).
constexpr size_t kMaxAnswersBytes = 16u << 20;

std::vector<Answer> g_answers;
size_t g_next = 0;
// g_given stays true after every answer is used up, so AnswersGiven can tell an exhausted file
// from no file.
bool g_given = false;

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// A finite number written in full ("12", "-3.5", "1e3"); false otherwise.
bool ReadNumber(std::string_view word, double& out) {
  if (word.empty() || word.size() > 64) return false;
  const std::string s(word);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Both checks are needed: end must reach the last character, so "12x" fails, and isfinite
  // rejects "1e999", which overflows to infinity.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  // strtod also reads hexadecimal numbers and "infinity"; only decimal ones count.
  for (char c : s)
    if (!std::strchr("0123456789+-.eE", c)) return false;
  out = v;
  return true;
}

// "button N" and "menu N": a whole number in [lo, hi].
bool ReadIndex(std::string_view rest, double lo, double hi, double& out) {
  double v = 0;
  // Comparing against floor rejects fractions, so "button 2.5" fails while "button 2e0" is read as
  // 2.
  if (!ReadNumber(rest, v) || v != std::floor(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string Quote(std::string_view s) {
  if (s.size() > 40) return "'" + std::string(s.substr(0, 40)) + "...'";
  return "'" + std::string(s) + "'";
}

bool ParseLine(std::string_view line, Answer& a, std::string& why) {
  const size_t sp = line.find(' ');
  const std::string_view word = line.substr(0, sp);
  // rest starts after the first space only, so "button  2" gives rest " 2", which ReadNumber
  // rejects because a blank is not in its allowed characters.
  const std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  auto alone = [&](AnswerKind k) {
    if (sp != std::string_view::npos) {
      why = "nothing may follow '" + std::string(word) + "'";
      return false;
    }
    a.kind = k;
    return true;
  };
  if (EqualNoCase(word, "text")) {
    a.kind = AnswerKind::Text;
    // rest is kept verbatim, with inner and trailing blanks, and a bare "text" gives an empty
    // text.
    a.text.assign(rest);
    return true;
  }
  if (EqualNoCase(word, "ok")) return alone(AnswerKind::Ok);
  if (EqualNoCase(word, "yes")) return alone(AnswerKind::Yes);
  if (EqualNoCase(word, "no")) return alone(AnswerKind::No);
  if (EqualNoCase(word, "cancel")) return alone(AnswerKind::Cancel);
  if (EqualNoCase(word, "button")) {
    a.kind = AnswerKind::Button;
    if (ReadIndex(rest, 0, 3, a.number)) return true;
    why = "expected a button from 0 to 3 after 'button', not " + Quote(rest);
    return false;
  }
  if (EqualNoCase(word, "menu")) {
    a.kind = AnswerKind::Menu;
    // The upper bound is the largest int32 value.
    if (ReadIndex(rest, -1, 2147483647.0, a.number)) return true;
    why = "expected a menu item (a whole number from -1) after 'menu', not " + Quote(rest);
    return false;
  }
  // A bare number must be the whole line, so "3 4" is an error.
  if (sp == std::string_view::npos && ReadNumber(word, a.number)) {
    a.kind = AnswerKind::Number;
    return true;
  }
  why = "expected ok, yes, no, cancel, a number, 'button N', 'menu N' or 'text TEXT', not " + Quote(line);
  return false;
}


}  // namespace

bool ParseAnswers(std::string_view text, std::vector<Answer>& out, std::string& error) {
  out.clear();
  int64_t number = 0;
  size_t pos = 0;
  std::string_view line;
  while (NextContentLine(text, pos, number, line)) {
    // Blanks around the answer do not count, except in a text.
    Answer a;
    a.line = int32_t(number);
    std::string why;
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    // "text" must be followed by a space or the line end, so "textual" is not a text, and a text
    // line skips the blank trimming.
    const bool is_text =
        trimmed.size() >= 4 && EqualNoCase(trimmed.substr(0, 4), "text") && (trimmed.size() == 4 || trimmed[4] == ' ');
    if (!ParseLine(is_text ? line : trimmed, a, why)) {
      error = std::to_string(number) + ": " + why;
      return false;
    }
    out.push_back(std::move(a));
  }
  return true;
}

std::string FormatAnswer(const Answer& a) {
  auto number = [](double v) {
    // Whole values below 1e15 print as integers ("3"); others use 17 significant digits so the
    // value reads back unchanged.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  switch (a.kind) {
    case AnswerKind::Ok: return "ok";
    case AnswerKind::Yes: return "yes";
    case AnswerKind::No: return "no";
    case AnswerKind::Cancel: return "cancel";
    case AnswerKind::Number: return number(a.number);
    case AnswerKind::Button: return "button " + number(a.number);
    case AnswerKind::Menu: return "menu " + number(a.number);
    case AnswerKind::Text: return "text " + a.text;
  }
  return "";
}

int ParseAnswersOption(int argc, const char* const* argv, int& i, std::string* error) {
  if (std::strcmp(argv[i], "--answers")) return 0;
  if (i + 1 >= argc || !*argv[i + 1]) {
    if (error) *error = "--answers needs a file name";
    return -1;
  }
  const std::string file = argv[i + 1];
  std::string text, why;
  std::vector<Answer> answers;
  if (!ReadNamedFile(file, kMaxAnswersBytes, "answers", text, why)) {
    if (error) *error = why;
    return -1;
  }
  if (!ParseAnswers(text, answers, why)) {
    // why already starts with "LINE: ", so this yields "FILE:LINE: what is wrong".
    if (error) *error = file + ":" + why;
    return -1;
  }
  // The loaded answers are replaced only after the whole file parses, and i then skips both the
  // option and the file name.
  SetAnswers(std::move(answers));
  i += 2;
  return 1;
}

void SetAnswers(std::vector<Answer> answers) {
  g_answers = std::move(answers);
  g_next = 0;
  g_given = true;
}

void ClearAnswers() {
  g_answers.clear();
  g_next = 0;
  g_given = false;
}

bool AnswersGiven() { return g_given; }

const Answer* NextAnswer() {
  if (g_next >= g_answers.size()) return nullptr;
  // The returned pointer refers into g_answers, and the post-increment uses this answer up.
  return &g_answers[g_next++];
}

}  // namespace zr::platform
