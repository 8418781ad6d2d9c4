// Collision tests of instances against points, shapes and each other, with
// bounding boxes or, when asked and available, the precise masks of sprites;
// and the collision phase of a step.
#pragma once

#include <cstdint>

namespace zr {

class CInstance;

// Each test is false for a destroyed (marked) instance. Without `precise`
// only the bounding box decides; with it the mask of the instance's mask
// sprite (or sprite) must exist and have a set bit at the place.
bool Collision_Point(CInstance* inst, bool precise, double x, double y);
bool Collision_Rectangle(CInstance* inst, bool precise, double x1, double y1, double x2, double y2);
bool Collision_Ellipse(CInstance* inst, bool precise, double x1, double y1, double x2, double y2);
bool Collision_Line(CInstance* inst, bool precise, double x1, double y1, double x2, double y2);
bool Collision_Instance(CInstance* inst, CInstance* other, bool precise);

// One frame's collision mask as the tests read it: `w` columns of `h`
// booleans, column x, row y at bits[x * h + y]; the sprite origin with it.
struct RMaskView {
  int32_t w = 0, h = 0;
  const uint8_t* bits = nullptr;
  int32_t xorigin = 0, yorigin = 0;
};
// Fills the mask for frame floor(imageindex) of the sprite (wrapped into
// the frame count); false when the sprite does not exist or has no frames.
// The sprite tables live in the graphics layer, which installs the query;
// until then no precise test succeeds.
using TMaskQuery = bool (*)(int32_t sprite, double imageindex, RMaskView& mask);
void SetMaskQuery(TMaskQuery query);
TMaskQuery MaskQuery();

// The collision phase of a step: collision events of every listed pair of
// objects, with solid instances moved back around the events.
void StepCollisions();
// The broad phase finds the same pairs in the same order as the plain
// search over the object lists; tests and the benchmark switch between them.
void SetBruteCollisions(bool brute);
bool BruteCollisions();

}  // namespace zr
