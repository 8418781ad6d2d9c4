// The sound functions and the sound actions, and what a run of the game
// needs of the sounds: their names for the compiler, their preparation and
// the audio moving on with every step.
#pragma once

#include "code/Routine.h"

namespace zr {

// The sound functions and actions; the CD functions and actions and
// MCI_command with them.
void InstallSoundFunctions(TInstallRoutine install);
void InstallCdFunctions(TInstallRoutine install);
// Sets the lookup of sound names and makes the audio follow the steps (call
// after the world's loop hooks are set).
void InstallSoundRun();

}  // namespace zr
