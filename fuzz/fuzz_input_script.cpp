// libFuzzer target for the scripted input of --input: the bytes are the
// script's text. A malformed script must be refused with its line number;
// every event of a script that reads must read back the same from the line
// it is recorded as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zr::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptedInput> events;
  std::string error;
  if (!ParseInputScript(text, events, error)) {
    if (error.empty() || error.find(": ") == std::string::npos || !events.empty()) std::abort();
    return 0;
  }
  std::string recorded;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i > 0 && events[i].step < events[i - 1].step) std::abort();  // in step order
    recorded += FormatInputLine(events[i].step, events[i].message) + "\n";
  }
  std::vector<ScriptedInput> back;
  if (!ParseInputScript(recorded, back, error) || back.size() != events.size()) std::abort();
  for (size_t i = 0; i < back.size(); ++i)
    if (FormatInputLine(back[i].step, back[i].message) != FormatInputLine(events[i].step, events[i].message))
      std::abort();
  return 0;
}
