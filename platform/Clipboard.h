// The clipboard, through SDL. Without a display (or in headless mode) a
// clipboard private to this process stands in, so games behave the same.
#pragma once

#include <string>
#include <string_view>

namespace zr::platform {

bool ClipboardHasText();
// The clipboard's text (UTF-8), or the empty string.
std::string ClipboardGetText();
void ClipboardSetText(std::string_view text);

}  // namespace zr::platform
