// The error window: every error report of the run listed in a scrolling
// box, with Abort, Ignore (not for fatal reports), Copy and Clear. Without
// a player the listing goes to standard error, as before a window existed.
#pragma once

#include <string>
#include <string_view>

namespace zr::dialogs {

// Adds the report to the window's list and shows it; true when the player
// chose Ignore (the game goes on).
bool ShowErrorWindow(std::string_view text, bool fatal);
// The list as the window shows it (every report since the last Clear).
const std::string& ErrorWindowText();
void ClearErrorWindow();

// Makes the error reports of the code use the window.
void InstallErrorWindow();

}  // namespace zr::dialogs
