// String functions of the script language and the text conversions they share
// with the rest of the runner.
//
// Texts are UTF-8 bytes. Character positions count UTF-16 code units from 1;
// string_insert's index counts bytes (an index inside a character inserts
// before it).
// The conversion to UTF-16 keeps the bytes of any text: a byte that is not part
// of a valid UTF-8 sequence becomes the unit 0xDC00 + byte and turns back into
// that byte; a lone surrogate is written as its three-byte form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

std::u16string TextToUnits(std::string_view s);
// True when every byte is below 0x80: the text's units are then its bytes.
bool IsAscii(std::string_view s);
std::string UnitsToText(std::u16string_view s);
// Characters as string_length counts them: a byte from 194 to 253 starts a
// sequence of 2 to 6 bytes; every other byte is one character.
int64_t Utf8CharCount(std::string_view s);

// The text of `string(x)`: an integer value in decimal, any other value with
// two decimals ("." as point, at most 10 significant digits, exponent form
// beyond that); "ERROR" for NaN and infinities.
std::string RealToString(double x);
// Fixed-point text with `decimals` decimals (0..18, at most 18 significant
// digits), padded in front with spaces to at least `width` bytes; "ERROR" for
// NaN and infinities.
std::string FormatReal(double x, int64_t width, int64_t decimals);
// Reads a decimal number ("." as point, optional sign and exponent) after
// trimming blanks and control characters. An empty text reads as 0. False
// when the text is not a number.
bool TextToReal(std::string_view s, double& out);

// The one-character text for byte `b` in the Windows character set `charset`
// (as the fonts name them; -1 the system's code page).
std::string ByteToText(uint8_t b, int charset);
// The character set that chr() uses: that of the current drawing font, or -1
// when there is none or it is made from a sprite. Installed by the fonts.
using TCharsetQuery = int (*)();
void SetChrCharsetQuery(TCharsetQuery query);

// Binds the routines of the string functions into the builtin table.
void BindStringFunctions();

}  // namespace zr
