// The game information: the page of rich text a game carries about itself,
// shown over the game (F1, show_info and its action) either filling the game
// window or as a window with a caption placed and sized as the game's
// settings say; the game stops while it shows. load_info replaces the text.
#pragma once

#include <string>

#include "code/Routine.h"
#include "dialogs/Dialog_Draw.h"
#include "dialogs/Text_Panel.h"
#include "runner/GameFile.h"

namespace zr::dialogs {

// Applies a game's information record (its settings and its text).
void SetGameInformation(const GameInfo& info);
const GameInfo& GameInformation();
CTextPanel& InfoPanel();

// Where the information shows in an area of w x h: the whole area in the
// game window; otherwise the settings' size cut to the area, at the settings'
// place (a negative left or top centres it on that axis), kept inside the area.
using RInfoPlacement = RPanelPlacement;
RInfoPlacement InfoPlacement(const GameInfo& s, int area_w, int area_h);
inline constexpr int kCaptionHeight = kPanelCaptionHeight;

// Shows the information until the player closes it (Esc, the close box, the
// window's close button); without a player one frame is shown. A window of
// its own without freeze does not stop the game: it is drawn over every
// frame until Esc or its close box closes it.
void ShowInfo();
bool InfoOverlayShown();
void InfoOverlayClose();
// Reads a file's text in place of the information; false when it does not
// exist or cannot be read (the text stays).
bool LoadInfo(const std::string& file);

// F1 shows the information; the frame's presentation draws it while the
// game goes on behind it.
void InstallGameInfo();
void InstallGameInfoFunctions(TInstallRoutine install);

}  // namespace zr::dialogs
