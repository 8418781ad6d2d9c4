// Conversions between the UTF-8 texts of values and the UTF-16 code texts
// whose positions the compiler and the error messages count.
#pragma once

#include <string>
#include <string_view>

namespace zr {

// Malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace zr
