// libFuzzer target for the pad map of --pad-map: the bytes are the file's
// text. A malformed map must be refused with a line number, never crash; a
// map read must read back the same from the text it is written as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/PadMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zr::platform::PadMap map;
  std::string error;
  if (!zr::platform::ParsePadMap(text, map, error)) {
    if (error.empty() || error.find(':') == std::string::npos || !(map == zr::platform::PadMap{})) std::abort();
    return 0;
  }
  zr::platform::PadMap back;
  if (!zr::platform::ParsePadMap(zr::platform::FormatPadMap(map), back, error) || !(back == map)) std::abort();
  return 0;
}
