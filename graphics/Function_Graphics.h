// The builtin functions of the display, the window, textures, surfaces,
// drawing and text.
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

// Calls install(name, routine) for every builtin function of the graphics.
void InstallGraphicsFunctions(void (*install)(std::string_view name, TRoutine routine));

// What the graphics need of the world and the main loop; unset hooks fall
// back as noted.
struct RGraphicsWorldHooks {
  // floor(image_index) of the calling instance (a negative frame argument);
  // unset: 0.
  double (*image_index)(CInstance* self) = nullptr;
  // Room size for the tiled drawing functions; unset: the region size.
  int (*room_width)() = nullptr;
  int (*room_height)() = nullptr;
  // Draws the current room (screen_redraw); unset: nothing is drawn.
  void (*draw_room)() = nullptr;
  // view_current; unset: 0.
  int (*view_current)() = nullptr;
};
RGraphicsWorldHooks& GraphicsWorldHooks();

// set_automatic_draw: whether the main loop draws and presents every step.
bool& GR_Automatic_Draw();

}  // namespace zr
