// Gives the world's collision tests the masks of the sprites.
#pragma once

namespace zr {

// Installs the mask query of the collision tests (done by InstallGraphics).
void InstallSpriteMasks();

}  // namespace zr
