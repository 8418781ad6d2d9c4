/*
 * Keeps the game information's settings and its text panel in one function-local state and shows
 * them in one of three ways. With in_game_window or freeze set, ShowInfo blocks in RunDialog on a
 * CInfoDialog until it finishes. Otherwise it first tries a modeless window under the "info" slot;
 * when that is not opened, it turns on an overlay instead. The overlay is drawn by the end_frame
 * hook that InstallGameInfo wraps, and it takes Esc, clicks and the wheel through OverlayEvent, an
 * SDL handler added only while it shows. InfoOverlayClose ends either non-blocking form, and
 * LoadInfo and SetGameInformation replace the panel's text.
 */
#include "dialogs/Game_Info.h"

#include <SDL.h>

#include <algorithm>
#include <functional>

#include "code/Code_Function.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Run.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Window.h"
#include "platform/Paths.h"
#include "runner/Run_Main.h"
#include "runner/Support_Stream.h"
#include "world/Event_Main.h"
#include "world/Input_State.h"

namespace zr::dialogs {

namespace {

// Cap of 16 MiB on a file read by load_info.
constexpr uint64_t kMaxInfoFile = uint64_t(16) << 20;

// Created on first use by State and shared by the dialog, the overlay and the accessors.
struct RInfoState {
  GameInfo settings;
  CTextPanel panel;
};

RInfoState& State() {
  static RInfoState s;
  return s;
}

class CInfoDialog : public CDialog {
 public:
  const char* Name() const override { return "show_info"; }
  bool TakesAnswer() const override { return false; }
  // Not in the game window: a window of its own placed as the settings say
  // on the screen, modal when the game freezes.
  bool WantsWindow(platform::DialogWindowSetup& setup) override {
    const GameInfo& s = State().settings;
    if (s.in_game_window) return false;
    setup.x = s.left;
    setup.y = s.top;
    setup.w = s.width;
    setup.h = s.height;
    platform::PlaceOnScreen(setup.x, setup.y, setup.w, setup.h);
    setup.caption = s.caption;
    setup.border = s.border;
    // A window without a border is never resizable, whatever sizeable says.
    setup.sizeable = s.border && s.sizeable;
    setup.on_top = s.stay_on_top;
    // freeze makes the window modal.
    setup.modal = s.freeze;
    return true;
  }
  void Layout(int w, int h) override {
    // In its own window the panel takes the whole client area without a caption; inside the game,
    // InfoPlacement places it in the w x h area.
    place_ = InOwnWindow() ? PlacePanel(true, false, 0, 0, w, h, w, h) : InfoPlacement(State().settings, w, h);
  }
  void Draw() override {
    const RInfoPlacement& p = place_;
    const GameInfo& s = State().settings;
    int top = p.y;
    // The caption bar gets a cross of two white diagonals in its rightmost square, the same square
    // Handle treats as the close box. The panel then gets the height left below the caption.
    if (p.caption) {
      const uint32_t white = 0xFFFFFFFFu;
      DrawCaptionBar(p.x, p.y, p.w, s.caption);
      // The close box.
      const int bx = p.x + p.w - kCaptionHeight + 3, by = p.y + 3, bs = kCaptionHeight - 7;
      Draw_Line(bx + 3, by + 3, bx + bs - 3, by + bs - 3, white, white);
      Draw_Line(bx + bs - 3, by + 3, bx + 3, by + bs - 3, white, white);
      top += kCaptionHeight;
    }
    State().panel.Draw(p.x, top, p.w, p.h - (top - p.y), s.color);
  }
  const RInfoPlacement& Placement() const { return place_; }
  void Handle(const RDialogInput& in) override {
    using platform::InputKind;
    const bool in_window = State().settings.in_game_window;
    // In the game window Esc closes it when released, as the game's own keys do.
    if (in.code == 27 && in.kind == (in_window ? InputKind::KeyUp : InputKind::KeyDown)) return Finish();
    if (in.kind == InputKind::Close) return Finish();
    // A left click inside the rightmost kCaptionHeight pixels of the caption bar closes the
    // dialog; any other input goes to the panel.
    if (in.kind == InputKind::ButtonDown && in.code == 1 && place_.caption && in.y >= place_.y &&
        in.y < place_.y + kCaptionHeight && in.x >= place_.x + place_.w - kCaptionHeight && in.x < place_.x + place_.w)
      return Finish();
    State().panel.Handle(in);
  }

 private:
  // The placement from the last Layout. Handle and OverlayEvent hit-test against it, so Layout
  // must run before input is handled.
  RInfoPlacement place_;
};

// The information shown while the game goes on (a window of its own without
// freeze): drawn over every frame before it is presented, Esc and the close
// box close it, clicks and the wheel over it are its own.
struct ROverlay {
  bool shown = false;
  CInfoDialog dialog;
  std::function<void()> end_frame;  // the hook it wraps
} g_overlay;

// Saves the render target, view, viewport and blend mode, then draws the dialog over the whole
// region in window pixels with alpha blending. It restores them afterwards so the game's later
// draws keep their own settings. Without a device nothing is drawn.
void DrawOverlay() {
  if (!GR_Device()) return;
  const int target = Surface_Current_Target();
  if (target >= 0) Surface_Reset_Target();
  double vx, vy, vw, vh, va;
  GR_D3D_Get_View(vx, vy, vw, vh, va);
  const platform::Rect viewport = GR_Device()->GetViewport();
  const platform::Blend src = GR_States().src, dest = GR_States().dest;
  int w = 0, h = 0;
  GR_D3D_Get_Region(w, h);
  GR_D3D_Set_Viewport(0, 0, w, h);
  GR_D3D_Set_View(0, 0, w, h, 0);
  GR_D3D_Set_Blend(platform::Blend::SrcAlpha, platform::Blend::InvSrcAlpha);
  g_overlay.dialog.Layout(w, h);
  g_overlay.dialog.Draw();
  GR_D3D_Set_Blend(src, dest);
  GR_D3D_Set_View(vx, vy, vw, vh, va);
  GR_Device()->SetViewport(viewport);
  if (target >= 0) Surface_Set_Target(target);
}

// Returns true when the overlay takes the event. Esc always closes it. A left click or a wheel
// turn is taken only inside the panel's rectangle, and every other event goes on to the game.
bool OverlayEvent(const SDL_Event& e) {
  if (!g_overlay.shown) return false;
  RDialogInput in;
  if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) {
    InfoOverlayClose();
    return true;
  }
  if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
    in.kind = platform::InputKind::ButtonDown;
    in.code = 1;
    Mouse_Region(in.x, in.y);
  } else if (e.type == SDL_MOUSEWHEEL && e.wheel.y != 0) {
    in.kind = e.wheel.y > 0 ? platform::InputKind::WheelUp : platform::InputKind::WheelDown;
    Mouse_Region(in.x, in.y);
  } else {
    return false;
  }
  const RInfoPlacement& p = g_overlay.dialog.Placement();
  if (in.x < p.x || in.x >= p.x + p.w || in.y < p.y || in.y >= p.y + p.h) return false;
  g_overlay.dialog.Handle(in);
  // A click on the close box finishes the dialog, which closes the overlay and removes this
  // handler.
  if (g_overlay.dialog.Done()) InfoOverlayClose();
  return true;
}

ZR_ROUTINE(FShowInfo) { ShowInfo(); }

// With no argument no result is set. Otherwise the result is whether the file, resolved against
// the game's paths, was read.
ZR_ROUTINE(FLoadInfo) {
  if (argc < 1) return;
  ReturnBool(r, LoadInfo(platform::ResolveGamePath(ArgText(a[0]))));
}

const char kInfoFamily[] = "a game information function";

// load_info runs through Guarded with kInfoFamily.
const RoutineEntry kInfoRoutines[] = {
    {"show_info", FShowInfo},
    {"action_show_info", FShowInfo},
    {"load_info", Guarded<FLoadInfo, kInfoFamily>},
};

}  // namespace

// The record is copied and its text handed to the panel at once, so a panel already showing
// follows it.
void SetGameInformation(const GameInfo& info) {
  RInfoState& s = State();
  s.settings = info;
  s.panel.SetText(info.text);
}

const GameInfo& GameInformation() { return State().settings; }
CTextPanel& InfoPanel() { return State().panel; }

RInfoPlacement InfoPlacement(const GameInfo& s, int area_w, int area_h) {
  return PlacePanel(s.in_game_window, s.border, s.left, s.top, s.width, s.height, area_w, area_h);
}

constexpr char kInfoSlot[] = "info";

void ShowInfo() {
  const GameInfo& s = State().settings;
  if (!s.in_game_window && !s.freeze) {
    // The game goes on behind it: in a window of its own, or without one
    // drawn over the game's frames.
    InfoOverlayClose();
    std::unique_ptr<CDialog> d = std::make_unique<CInfoDialog>();
    if (OpenModeless(kInfoSlot, d)) {
      Input_Clear();
      return;
    }
    // A fresh dialog drops the finished state and placement left from an earlier showing.
    g_overlay.dialog = CInfoDialog();
    g_overlay.shown = true;
    GR_Add_Event_Handler(&OverlayEvent);
    Input_Clear();
    return;
  }
  // In the game window, or with freeze set, the call blocks in RunDialog until the dialog
  // finishes.
  CInfoDialog d;
  RunDialog(d);
  Input_Clear();
}

// True for either non-blocking form.
bool InfoOverlayShown() { return g_overlay.shown || ModelessDialog(kInfoSlot) != nullptr; }

void InfoOverlayClose() {
  CloseModeless(kInfoSlot);
  // The handler is removed only when the overlay was on, so a second close does nothing more.
  if (!g_overlay.shown) return;
  g_overlay.shown = false;
  GR_Remove_Event_Handler(&OverlayEvent);
}

bool LoadInfo(const std::string& file) {
  CStream data;
  if (!data.LoadFromFile(file, nullptr, kMaxInfoFile)) return false;
  const std::vector<uint8_t>& b = data.Buffer();
  // Only the text is replaced; the placement settings stay.
  State().settings.text.assign(b.begin(), b.end());
  State().panel.SetText(State().settings.text);
  return true;
}

void InstallGameInfo() {
  StepHooks().show_info = &ShowInfo;
  RLoopHooks& h = LoopHooks();
  // The earlier end_frame is saved and called after the overlay is drawn, so the overlay is on the
  // frame before that hook runs. While a hook is saved, a second call does not wrap again.
  if (!g_overlay.end_frame) {
    g_overlay.end_frame = h.end_frame;
    h.end_frame = [] {
      if (g_overlay.shown) DrawOverlay();
      if (g_overlay.end_frame) g_overlay.end_frame();
    };
  }
}

void InstallGameInfoFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kInfoRoutines) install(e.name, e.routine);
}

}  // namespace zr::dialogs
