#include "Graphics_Run.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BM32_Bitmap.h"
#include "Background_Class.h"
#include "Font_Class.h"
#include "Function_Graphics.h"
#include "Graphics_D3D.h"
#include "Graphics_Surface.h"
#include "Graphics_Transition.h"
#include "Graphics_Window.h"
#include "Room_Draw.h"
#include "Sprite_Class.h"
#include "code/Code_Main.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"
#include "runner/Run_Pacing.h"
#include "world/Variable_BuiltIn.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

// The room the region was last fitted to: its index and live copy (a new
// room's copy may take the address of the one just freed, so the index
// counts too).
const CLiveRoom* g_fitted_room = nullptr;
int32_t g_fitted_index = -1;
bool g_window_shown = false;

// A new room fits the region and the window to itself; the first one shows
// the window with the cursor the settings ask for.
void FitToRoom() {
  const CLiveRoom* room = CurrentRoom();
  if (!room || (room == g_fitted_room && CurrentRoomIndex() == g_fitted_index)) return;
  g_fitted_room = room;
  g_fitted_index = CurrentRoomIndex();
  Room_Set_Region_For(*room);
  if (!g_window_shown) {
    g_window_shown = true;
    Window_Set_Cursor(CurrentSettings().opt_showcursor ? 0 : -1);
    Window_Set_Visible(true);
  }
}

// After a frame was presented: the display reset the game asked for, then
// the next frame.
void NextFrame() {
  if (GR_D3D_Reset_Requested()) {
    GR_D3D_Reset_Requested() = false;
    GR_D3D_Reset();
  }
  GR_D3D_Start_Frame();
}

// Frames written to a folder as they are presented (--capture).
struct RFrameCapture {
  std::string dir;
  uint64_t count = 0;
  std::vector<uint8_t> pixels;
  bool failed = false;
} g_capture;

void WriteFrame() {
  RFrameCapture& c = g_capture;
  platform::RenderDevice* d = GR_Device();
  int w, h;
  GR_D3D_Get_Region(w, h);
  if (c.failed || !d || w <= 0 || h <= 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "/%06" PRIu64 ".png", ++c.count);
  const std::string file = c.dir + name;
  c.pixels.resize(size_t(w) * size_t(h) * 4);
  std::string why;
  if (!d->ReadPixels(0, {0, 0, w, h}, c.pixels.data())) {
    why = "the frame could not be read back";
  } else {
    // Blue, green, red and an unused byte: the file gets no alpha channel.
    SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormatFrom(c.pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888);
    if (!frame || IMG_SavePNG(frame, file.c_str()) != 0) why = SDL_GetError();
    if (frame) SDL_FreeSurface(frame);
  }
  if (why.empty()) return;
  // The frames would no longer be complete: the game ends with an error.
  c.failed = true;
  std::fprintf(stderr, "zandrel: --capture: cannot write '%s': %s\n", file.c_str(), why.c_str());
  RoomRequest = kRequestEndError;
}

}  // namespace

void GR_Capture_Frames(const std::string& dir) {
  g_capture = RFrameCapture{};
  g_capture.dir = dir;
  GR_D3D_Set_Frame_Observer(dir.empty() ? nullptr : &WriteFrame);
}

void GR_Show_New_Room() {
  if (Transition_Play()) NextFrame();
  else GR_End_Frame();
}

void GR_Draw_Room() {
  FitToRoom();
  Room_Draw();
}

namespace {
std::array<TEventHandler, 8> g_event_handlers{};
}  // namespace

void GR_Add_Event_Handler(TEventHandler handler) {
  for (TEventHandler h : g_event_handlers)
    if (h == handler) return;
  for (TEventHandler& h : g_event_handlers)
    if (!h) {
      h = handler;
      return;
    }
}

void GR_Remove_Event_Handler(TEventHandler handler) {
  for (TEventHandler& h : g_event_handlers)
    if (h == handler) h = nullptr;
}

void GR_Pump_Messages() {
  if (!platform::VideoEventsStarted()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    bool taken = false;
    for (TEventHandler h : g_event_handlers)
      if (h && !taken) taken = h(e);
    if (taken) continue;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
      // The game decides what the close button does (the input layer turns
      // it into Escape or the close button event); the window stays.
      platform::HandleCloseButton();
      continue;
    }
    if (e.type == SDL_QUIT) {
      // Only a signal asks this (closing the window does not quit): end the game.
      RoomRequest = kRequestEnd;
      continue;
    }
    if (platform::HandleWindowEvent(e)) continue;
    // Keyboard, mouse and text events go to the game's input state.
    platform::HandleInputEvent(e);
  }
}

void GR_End_Frame() {
  FitToRoom();
  // Vertical sync shows each step for the same number of refreshes when the
  // display refreshes at least as often as the steps come; faster steps
  // would be held back by it.
  const int refresh = platform::DesktopMode().frequency;
  const bool vsync = PacingOptions().vsync && PacedStepRate() <= (refresh > 0 ? refresh : 60);
  GR_D3D_Set_Vsync(vsync, RunOptions().unthrottled || FastForwarding());
  GR_D3D_End_Frame();
  NextFrame();
}

void GR_Toggle_Fullscreen() { Window_Set_Fullscreen(!WindowState().fullscreen); }

bool GR_Save_Screen(const std::string& fname) {
  int w, h;
  GR_D3D_Get_Region(w, h);
  TBitmap32 bm;
  if (!GR_D3D_Capture(0, 0, w, h, bm)) return false;
  std::string ext = std::filesystem::path(fname).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") {
    for (uint32_t& p : bm.s_data) p |= 0xFF000000u;
    return SavePngFile(bm, fname);
  }
  return SaveBitmapFile(bm, fname);
}

void InstallGraphicsRun() {
  SetResourceLookup(ResourceKind::Sprite, [](std::string_view n) { return int32_t(Sprite_Find(std::string(n))); });
  SetResourceLookup(ResourceKind::Background,
                    [](std::string_view n) { return int32_t(Background_Find(std::string(n))); });
  SetResourceLookup(ResourceKind::Font, [](std::string_view n) { return int32_t(Font_Find(std::string(n))); });
  SetRoomDrawHook(&GR_Draw_Room);
  SetTransitionHooks({&Transition_Capture, &GR_Show_New_Room, &Transition_Drop});
  GR_Capture_Frames(RunOptions().capture_dir);
  RLoopHooks& h = LoopHooks();
  h.end_frame = [] { GR_End_Frame(); };
  h.pump_messages = [] { GR_Pump_Messages(); };
  // The built-in keys F4 and F9, and the mouse in room coordinates.
  StepHooks().toggle_fullscreen = &GR_Toggle_Fullscreen;
  StepHooks().screenshot = [](const std::string& file) { GR_Save_Screen(file); };
  StepHooks().age_depth_buffers = &Surface_Step_Old_Depth_Buffers;
  platform::SetRoomMouseQuery(&Views_Mouse);
  SetViewCurrentQuery(&Room_View_Current);
}

}  // namespace zr
