// What the world asks of sprites: their sizes, origins and boxes for the
// instances, and their masks for the collision tests.
#pragma once

namespace zr {

// Installs the world's sprite and mask queries (done by InstallGraphics).
void InstallSpriteQueries();

}  // namespace zr
