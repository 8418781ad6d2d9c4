// The builtin functions of the dialogs, and what the runner installs of them.
#pragma once

#include "code/Routine.h"

namespace zr {

// Messages, questions, input lines, menus, the standard dialogs and the
// message window's look.
void InstallDialogFunctions(TInstallRoutine install);
// The highscore table: its functions and actions.
void InstallHighscoreFunctions(TInstallRoutine install);
// Splash screens of images, texts and web pages, and their settings.
void InstallSplashFunctions(TInstallRoutine install);

}  // namespace zr
