// What the world asks of sprites: their sizes, origins and boxes for the
// instances, and their masks for the collision tests.
#pragma once

#include <cstdint>

namespace zr {

// Installs the world's sprite and mask queries (done by InstallGraphics).
void InstallSpriteQueries();

// After sprite `sprite` changed (its frames, origin, box or masks) or went:
// the instances of the current room that show it or collide with it, active
// or deactivated, get their boxes anew, which also tells the collision
// search that its index of boxes is out of date.
void Sprite_Refresh_Instances(int32_t sprite);

}  // namespace zr
