// libFuzzer target for the rich text reader: any input gives paragraphs of
// runs within the reader's bounds, never a crash, hang or unbounded
// allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "graphics/Rich_Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const zr::RichText t = zr::ParseRichText(in);
  size_t runs = 0, bytes = 0;
  for (const zr::RichParagraph& p : t.paragraphs) {
    runs += p.runs.size();
    for (const zr::RichRun& r : p.runs) {
      bytes += r.text.size();
      // A font is the default (0, or -1 for a number not in the table) or an entry.
      if (r.font < -1 || (r.font > 0 && size_t(r.font) >= t.fonts.size())) std::abort();
    }
  }
  if (runs > zr::RichLimits::kMaxRuns || t.paragraphs.size() > zr::RichLimits::kMaxRuns + 1) std::abort();
  // A character that crosses the text bound is its last.
  if (bytes > zr::RichLimits::kMaxText + 4) std::abort();
  if (t.fonts.size() > zr::RichLimits::kMaxTable) std::abort();
  return 0;
}
