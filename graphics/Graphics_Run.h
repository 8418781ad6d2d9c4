// The graphics in the running game: the hooks through which the world and
// the main loop draw rooms, present frames and read window events, and what
// the built-in keys F4 (full screen) and F9 (screenshot) do.
#pragma once

#include <string>

namespace zr {

// Installs the sprite query, the room drawing, the frame and message hooks
// of the main loop and the world hooks of the drawing functions.
void InstallGraphicsRun();

// Takes every waiting window event and hands it on (window events to the
// window, keyboard and mouse to the input layer); never blocks.
void GR_Pump_Messages();
// Ends the frame (presenting it) and begins the next one.
void GR_End_Frame();

// F4: switches between full screen and a window.
void GR_Toggle_Fullscreen();
// Writes the current screen to `fname` (PNG by its extension, else BMP);
// false when nothing was written.
bool GR_Save_Screen(const std::string& fname);

}  // namespace zr
