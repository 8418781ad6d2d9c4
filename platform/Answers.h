// Answers for dialogs, taken from a text file instead of the player
// (--answers FILE): one answer a line, used in order, one per dialog shown.
//
//   # comment (a line whose first non-blank character is #); blank lines are skipped
//   ok                 the default button (Enter)
//   yes | no           the two buttons of a question
//   cancel             the dialog closed without a choice (Escape)
//   NUMBER             a number typed, a colour, or an index
//   button N           the button with tag N (0 .. 3; 0 is no button)
//   menu N             the menu item N (from 0; -1 is none)
//   text TEXT          a text typed: everything after the one space behind "text"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr::platform {

enum class AnswerKind : uint8_t { Ok, Yes, No, Cancel, Number, Button, Menu, Text };

struct Answer {
  AnswerKind kind = AnswerKind::Ok;
  double number = 0;  // Number, Button, Menu
  std::string text;   // Text
  int32_t line = 0;   // where it stands in the file
};

// Parses the text of an answers file. On a malformed line returns false and
// sets `error` to "LINE: what is wrong".
bool ParseAnswers(std::string_view text, std::vector<Answer>& out, std::string& error);
// The line of the format for an answer (without the line end).
std::string FormatAnswer(const Answer& a);

// --answers FILE: 0 when args[i] is not it; 1 when it was read (i moves past
// it); -1 when the file is unreadable or malformed, described in `error`
// ("FILE:LINE: what is wrong" for a malformed line).
int ParseAnswersOption(int argc, const char* const* argv, int& i, std::string* error);
// Loads answers (tests); replaces any loaded before.
void SetAnswers(std::vector<Answer> answers);
// Forgets every answer: dialogs are answered by the player again.
void ClearAnswers();
// Whether an answers file was given (answers used up included).
bool AnswersGiven();
// The next answer, or null when none is left. The answer stays valid until
// answers are loaded or cleared again.
const Answer* NextAnswer();

}  // namespace zr::platform
