// Plain modal messages. With a display an SDL message box is shown; without one
// (or in headless mode) the text goes to standard error.
#pragma once

#include <string_view>

namespace zr::platform {

void SetHeadless(bool headless);
bool Headless();
// True when a graphical display is reachable and headless mode is off.
bool DisplayAvailable();
void ShowMessage(std::string_view text);
// Where messages go in headless mode; tests capture them here.
using MessageSink = void (*)(std::string_view);
void SetMessageSink(MessageSink sink);

}  // namespace zr::platform
