// The fourteen built-in particle shapes: grey 64 x 64 pictures drawn by the
// runner itself, made into white images whose alpha is the picture's
// brightness, origin at the centre.
#pragma once

#include <cstdint>

namespace zr {

constexpr int kParticleShapes = 14;
constexpr int kParticleShapeSize = 64;

// Draws the pictures (once; later calls do nothing).
void ParticleShapesBuild();
// The brightness of shape `shape` (0..13), 64 x 64 bytes row by row; null
// before ParticleShapesBuild or for another index.
const uint8_t* ParticleShapePicture(int shape);
// The texture of the shape for the current device (made on first use, made
// again for a new device); -1 without a device or pictures.
int ParticleShapeTexture(int shape);

}  // namespace zr
