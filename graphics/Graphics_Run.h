// The graphics in the running game: the hooks through which the world and
// the main loop draw rooms, present frames and read window events, and what
// the built-in keys F4 (full screen) and F9 (screenshot) do.
#pragma once

#include <string>

union SDL_Event;

namespace zr {

// Installs the resource lookups, the room drawing and its transitions, the
// frame and message hooks of the main loop, the built-in keys F4 and F9, the
// mouse query, and the frame capture the run options ask for.
void InstallGraphicsRun();

// Takes every waiting window event and hands it on (window events to the
// window, keyboard and mouse to the input layer); never blocks.
void GR_Pump_Messages();
// Windows of their own (the debug window, dialogs) see every event first; a
// handler that returns true keeps the event from the game window. At most
// eight handlers; adding one twice keeps one.
using TEventHandler = bool (*)(const SDL_Event& e);
void GR_Add_Event_Handler(TEventHandler handler);
void GR_Remove_Event_Handler(TEventHandler handler);
// Ends the frame (presenting it) and begins the next one.
void GR_End_Frame();
// The new room's first frame: the room transition captured at the change is
// played, or the frame is simply shown; then the next frame begins.
void GR_Show_New_Room();
// From now on every presented frame is also written to `dir` as 000001.png,
// 000002.png, ... (numbering starts again); "" stops it. A frame that cannot
// be written is reported on standard error and ends the game with an error.
void GR_Capture_Frames(const std::string& dir);
// Draws the current room (the region fitted to it first): the world's room
// drawing and screen_redraw.
void GR_Draw_Room();

// F4: switches between full screen and a window.
void GR_Toggle_Fullscreen();
// Writes the current screen to `fname` (PNG by its extension, else BMP);
// false when nothing was written.
bool GR_Save_Screen(const std::string& fname);

}  // namespace zr
