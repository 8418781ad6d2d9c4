// The graphics in a run of a game: reading the sprite, background and font
// records with the game file, and starting the device when the game is
// prepared.
#pragma once

#include <cstdint>

#include "runner/GameFile.h"

namespace zr {

// Reads the sprite, background and font lists of the game file; false when a
// record is bad (the load then fails with the resource data error).
bool LoadGraphicsResources(const GameData& game);
// Installs the graphics in the main loop, the loading screen and the
// collision queries of sprites.
void InstallGraphics();
// Size of an existing background; false for a missing one.
bool Background_Size(int ind, int32_t& w, int32_t& h);

}  // namespace zr
