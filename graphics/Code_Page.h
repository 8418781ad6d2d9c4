// Text in 8-bit code pages: fonts index their glyphs by the bytes of a
// string converted to the font's code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

// The code page of a font character set (any unknown set: the system code
// page, which is 1252 here).
int CharsetCodePage(int charset);
// UTF-8 to the code page; characters without a mapping become '?'.
void ToCodePage(std::string_view utf8, int codepage, std::string& out);
// The character of one byte of a single-byte code page (0 when none).
char32_t FromCodePage(uint8_t c, int codepage);

}  // namespace zr
