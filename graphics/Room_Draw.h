// Drawing a room: the views follow their instances, then for each visible
// view (or once for the whole room) the room colour, the backgrounds, tiles
// and instances by depth, the foregrounds and the cursor sprite are drawn
// into the view's port. Also the region size a room asks for.
#pragma once

#include <cstdint>

namespace zr {

class CLiveRoom;

// Draws the current room into the current target; sets the window caption.
// Neither begins nor ends the frame.
void Room_Draw();
// The same for a given room (tests).
void Room_Draw_Room(CLiveRoom& room);
// Moves the views of `room` after the instances they follow and registers
// the view mappings for mouse conversion.
void Room_Update_Views(CLiveRoom& room);
// Region size from the room and its views; adapts the window when it changed.
void Room_Set_Region();
void Room_Set_Region_For(const CLiveRoom& room);

// The view being drawn (0 outside drawing).
int32_t Room_View_Current();
// The size of the current room, or of the region when there is none (what
// the tiled drawing functions cover).
int Room_Width();
int Room_Height();

// Particle systems drawn within the depth order; unset: none. `highest`
// gives the highest depth of the systems that draw themselves (false when
// none), `below` the highest depth strictly below d, `draw` draws those at d.
struct RRoomParticleHooks {
  bool (*highest)(double& depth) = nullptr;
  bool (*below)(double d, double& depth) = nullptr;
  void (*draw)(double d) = nullptr;
};
RRoomParticleHooks& RoomParticleHooks();

}  // namespace zr
