// Script functions that test for collisions: place and position tests,
// collision searches, moving into contact and out of instances, bouncing,
// random free places and the actions built on them.
#pragma once

#include <cstdint>
#include <string_view>

#include "Instance_Class.h"
#include "code/Code_Function.h"

namespace zr {

// The calling instance placed at (x, y) (and put back): no solid instance
// meets it; no instance at all meets it; an instance matching obj meets it
// (-1 and -2 the calling and the other instance); the first such instance.
bool PlaceFree(CInstance* self, double x, double y);
bool PlaceEmpty(CInstance* self, double x, double y);
bool PlaceMeeting(CInstance* self, CInstance* other, double x, double y, int32_t obj);
CInstance* InstancePlace(CInstance* self, double x, double y, int32_t obj);
// The first instance matching obj whose precise mask holds the point.
CInstance* InstancePosition(double x, double y, int32_t obj, CInstance* self, CInstance* other);

// Steps of one pixel in direction dir until one more would meet a solid
// instance (or any instance with `all`); at most round(maxdist) steps, 1000
// when maxdist is not positive. Nothing when the current place is not free.
void MoveContact(CInstance* self, double dir, double maxdist, bool all);
// Steps in direction dir while the place is not free; whether it is free.
bool MoveOutside(CInstance* self, double dir, double maxdist, bool all);
void MoveBounce(CInstance* self, bool precise, bool all);
// Up to 100 tries of a random free place inside the room.
void MoveRandom(CInstance* self, double hsnap, double vsnap);

// Binds the functions and installs the collision phase of the step.
void InstallCollisionFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
