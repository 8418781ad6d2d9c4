// Room transitions: when a room change names a transition kind, the last
// picture of the room being left and the first picture of the room entered
// are captured into two surfaces, then mixed over transition_steps + 1
// frames by one of the builtin kinds or by a script the game defined for
// the kind. The room change waits until the last frame is shown.
#pragma once

#include <cstdint>
#include <string_view>

#include "code/Routine.h"

namespace zr {

inline constexpr int32_t kTransitionBuiltinKinds = 21;  // kinds 1 .. 21
inline constexpr int32_t kTransitionLastKind = 999999;  // highest kind a game may define

// A kind names a transition: a builtin kind, or a kind with a function
// defined for it (which then takes the place of a builtin kind).
bool Transition_Exists(int32_t kind);
// Makes the script or extension function `name` draw `kind` (1 .. 999999);
// false, changing nothing, for another kind or an unknown name.
bool Transition_Define(int32_t kind, std::string_view name);

// Room end. For a kind that names a transition: the current room is drawn
// into a new surface A of the region's size, and a second surface B becomes
// the target, so the new room's first drawing lands there. When a surface
// cannot be made the change goes on without a transition. A capture that
// was never played is dropped first.
void Transition_Capture(int32_t kind);
// Room start, after the new room was drawn: plays the captured transition,
// each frame begun, drawn, ended and presented (presenting waits for the
// vertical blank), then frees both surfaces. False, doing nothing, when no
// transition was captured.
bool Transition_Play();
// Drops a capture that will not be played: the screen is the target again
// and both surfaces are freed. Nothing happens when none was made.
void Transition_Drop();
// The surfaces of the capture, -1 when none.
int Transition_Surface_A();
int Transition_Surface_B();

// The picture of one frame at fraction f (0 .. 1) into the current target:
// the kind's function when the game defined one, else the builtin kind.
// `a` and `b` are the two surfaces, (w, h) the region, `steps` the number
// of frames the transition was given (the interlaced kinds count them).
void Transition_Draw_Frame(int32_t kind, int a, int b, int w, int h, double f, int steps);

// transition_define and transition_exists.
void InstallTransitionFunctions(TInstallRoutine install);

}  // namespace zr
