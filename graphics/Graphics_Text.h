// Text layout for every text builtin: line breaks, word wrap, alignment, and
// the drawing of the laid-out lines with the current font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class CFont;

void Text_Set_Font(int ind);  // -1 (the default font) when ind is not a font
int Text_Get_Font();
void Text_Set_Halign(int h);  // 1 and 2 stay, others become 0
void Text_Set_Valign(int v);
int Text_Get_Halign();
int Text_Get_Valign();
// The font in force (the default font when the current one is missing).
CFont& Text_Font();

// Splits text into lines in `font`'s code page: "#" breaks a line ("\#" is a
// "#"), CR, LF and CR LF break lines, and lines longer than `w` (w >= 0) wrap
// at spaces and hyphens. The result stays valid until the next call.
const std::vector<std::string>& Text_Prepare(const CFont& font, std::string_view utf8, double w);

int String_Width_Ext(std::string_view utf8, double sep, double w);
int String_Height_Ext(std::string_view utf8, double sep, double w);

void Draw_Text_Ext(double x, double y, std::string_view utf8, double sep, double w);
void Draw_Text_Ext_Transformed(double x, double y, std::string_view utf8, double sep, double w, double xscale,
                               double yscale, double angle);
void Draw_Text_Ext_Color(double x, double y, std::string_view utf8, double sep, double w, int64_t c1, int64_t c2,
                         int64_t c3, int64_t c4, double alpha);
void Draw_Text_Ext_Transformed_Color(double x, double y, std::string_view utf8, double sep, double w, double xscale,
                                     double yscale, double angle, int64_t c1, int64_t c2, int64_t c3, int64_t c4,
                                     double alpha);

// A real as the text builtins show it: whole numbers without decimals, others
// with two digits after the point.
std::string Text_From_Real(double v);

}  // namespace zr
