// The multiplayer functions, and what a run of the game needs of the network:
// the connections kept alive between steps.
#pragma once

#include "code/Routine.h"

namespace zr {

void InstallMultiplayerFunctions(TInstallRoutine install);
// Fetches the network's traffic between steps, so the peers stay connected
// and the host passes messages on while game code is busy elsewhere (call
// after the world's loop hooks are set).
void InstallMultiplayerRun();

}  // namespace zr
