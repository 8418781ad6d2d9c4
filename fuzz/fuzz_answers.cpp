// libFuzzer target for the answers file of --answers: the bytes are the
// file's text. A malformed file must be refused with a line number, never
// crash; every answer read must read back the same from the line it is
// written as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<zr::platform::Answer> answers;
  std::string error;
  if (!zr::platform::ParseAnswers(text, answers, error)) {
    if (error.empty() || error.find(':') == std::string::npos) std::abort();
    return 0;
  }
  std::string again;
  for (const auto& a : answers) again += zr::platform::FormatAnswer(a) + "\n";
  std::vector<zr::platform::Answer> back;
  if (!zr::platform::ParseAnswers(again, back, error) || back.size() != answers.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (back[i].kind != answers[i].kind || back[i].number != answers[i].number || back[i].text != answers[i].text)
      std::abort();
  return 0;
}
