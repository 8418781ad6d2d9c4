#include "Dialog_Loop.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Run.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/MessageBox.h"
#include "platform/Signals.h"
#include "platform/Window.h"
#include "runner/Game_Tables.h"
#include "runner/Run_Main.h"
#include "world/Input_State.h"

namespace zr::dialogs {

namespace {

int g_player_for_tests = -1;
int g_windows_for_tests = 0;
TWindowFrameObserver g_window_observer = nullptr;
std::deque<platform::InputMessage> g_test_input;

// The dialog that has the input now, with what arrived for it.
struct RLoopInput {
  std::deque<platform::InputMessage> events;
  std::bitset<256> keys;  // held while the dialog was shown
  bool buttons[4] = {};
};
RLoopInput* g_input = nullptr;

void DialogSink(const platform::InputMessage& m) {
  if (!g_input) return;
  // Bounded: a dialog takes its events every frame.
  if (g_input->events.size() < 4096) g_input->events.push_back(m);
}

// Releases swallowed after a dialog closed, then the game's own sink again.
struct RSwallow {
  platform::TInputSink game = nullptr;
  std::bitset<256> keys;
  bool buttons[4] = {};
  bool Empty() const { return keys.none() && !buttons[1] && !buttons[2] && !buttons[3]; }
} g_swallow;

void SwallowSink(const platform::InputMessage& m) {
  RSwallow& s = g_swallow;
  using platform::InputKind;
  if (m.kind == InputKind::KeyUp && m.code >= 0 && m.code < 256 && s.keys[size_t(m.code)]) {
    s.keys[size_t(m.code)] = false;
  } else if (m.kind == InputKind::ButtonUp && m.code >= 1 && m.code <= 3 && s.buttons[m.code]) {
    s.buttons[m.code] = false;
  } else if (m.kind == InputKind::KeyDown && m.code >= 0 && m.code < 256) {
    s.keys[size_t(m.code)] = false;  // pressed again: the game sees it from now on
    if (s.game) s.game(m);
  } else if (m.kind == InputKind::ButtonDown && m.code >= 1 && m.code <= 3) {
    s.buttons[m.code] = false;
    if (s.game) s.game(m);
  } else if (s.game) {
    s.game(m);
  }
  if (s.Empty() && platform::InputSink() == &SwallowSink) platform::SetInputSink(s.game);
}

// The drawing state of the game, kept while a dialog draws and put back after.
struct RSavedDrawing {
  int target = -1;
  double vx = 0, vy = 0, vw = 0, vh = 0, va = 0;
  platform::Rect viewport;
  int64_t color = 0;
  double alpha = 1;
  int font = -1, halign = 0, valign = 0;
  platform::Blend src = platform::Blend::SrcAlpha, dest = platform::Blend::InvSrcAlpha;
  bool mode3d = false, hidden = false;
  // 3D drawing states a dialog is drawn without: lights, fog, culling and
  // the world transformation.
  RRenderStates states;
  platform::Matrix world = platform::Matrix::Identity();
  int w = 0, h = 0;
  int picture = -1;     // texture: the game's picture when the dialog opened
  bool repaint = true;  // the back buffer gets the picture back at the end
};

void SetAreaView(int w, int h) {
  GR_D3D_Set_Viewport(0, 0, w, h);
  GR_D3D_Set_View(0, 0, w, h, 0);
}

bool SaveDrawing(RSavedDrawing& s, bool picture = true) {
  platform::RenderDevice* d = GR_Device();
  if (!d) return false;
  s.target = Surface_Current_Target();
  if (s.target >= 0) Surface_Reset_Target();
  GR_D3D_Get_View(s.vx, s.vy, s.vw, s.vh, s.va);
  s.viewport = d->GetViewport();
  s.color = Draw_Get_Color();
  s.alpha = Draw_Get_Alpha();
  s.font = Text_Get_Font();
  s.halign = Text_Get_Halign();
  s.valign = Text_Get_Valign();
  s.src = GR_States().src;
  s.dest = GR_States().dest;
  s.mode3d = GR_3D_Mode();
  s.hidden = GR_States().hidden;
  s.states = GR_States();
  s.world = GR_3D_World();
  GR_3D_Mode() = false;
  GR_D3D_Set_Hidden(false);
  GR_D3D_Set_Lighting(false);
  GR_D3D_Set_Fog(false, s.states.fog_color, s.states.fog_start, s.states.fog_end);
  GR_D3D_Set_Culling(false);
  GR_3D_Transform_Set(platform::Matrix::Identity());
  GR_D3D_Set_Blend(platform::Blend::SrcAlpha, platform::Blend::InvSrcAlpha);
  Draw_Set_Color(0xFFFFFF);
  Draw_Set_Alpha(1);
  Text_Set_Halign(0);
  Text_Set_Valign(0);
  GR_D3D_Get_Region(s.w, s.h);
  s.repaint = picture;
  if (!picture) return true;
  TBitmap32 bm;
  if (GR_D3D_Capture(0, 0, s.w, s.h, bm)) s.picture = GR_Texture_Create_And_Fill(bm.s_w, bm.s_h, bm.Bytes());
  return true;
}

void DrawPicture(const RSavedDrawing& s) {
  int w, h;
  GR_D3D_Get_Region(w, h);
  SetAreaView(w, h);
  GR_D3D_Clear(0xFF000000u, false);
  if (s.picture >= 0) {
    GR_D3D_Set_Blend(platform::Blend::One, platform::Blend::Zero);
    GR_Texture_Draw_Simple(s.picture, 0, 0);
    GR_D3D_Set_Blend(platform::Blend::SrcAlpha, platform::Blend::InvSrcAlpha);
  }
}

void RestoreDrawing(RSavedDrawing& s) {
  // The back buffer gets the game's picture back: the game goes on drawing
  // where it was.
  if (s.repaint) DrawPicture(s);
  if (s.picture >= 0) GR_Texture_Free(s.picture);
  s.picture = -1;
  GR_3D_Mode() = s.mode3d;
  GR_D3D_Set_Hidden(s.hidden);
  GR_D3D_Set_Lighting(s.states.lighting);
  GR_D3D_Set_Fog(s.states.fog, s.states.fog_color, s.states.fog_start, s.states.fog_end);
  GR_D3D_Set_Culling(s.states.culling);
  GR_3D_Transform_Set(s.world);
  GR_D3D_Set_Blend(s.src, s.dest);
  Draw_Set_Color(s.color);
  Draw_Set_Alpha(s.alpha);
  Text_Set_Font(s.font);
  Text_Set_Halign(s.halign);
  Text_Set_Valign(s.valign);
  GR_D3D_Set_View(s.vx, s.vy, s.vw, s.vh, s.va);
  if (GR_Device()) GR_Device()->SetViewport(s.viewport);
  if (s.target >= 0) Surface_Set_Target(s.target);
}

// One frame: the game's picture, the dialog over it, presented.
void ShowFrame(CDialog& d, const RSavedDrawing& s) {
  DrawPicture(s);
  int w, h;
  GR_D3D_Get_Region(w, h);
  d.Layout(w, h);
  d.Draw();
  GR_D3D_End_Frame();
  GR_D3D_Start_Frame();
}

void WriteLine(const CDialog& d, const char* how) {
  std::string line = std::string("zandrel: ") + d.Name();
  const std::string shown = d.Shown();
  if (!shown.empty()) line += " " + shown;
  const std::string ret = d.Returned();
  if (!ret.empty()) line += " -> " + ret;
  line += how;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The game's input forgotten, and what is still held when the dialog closed
// is released without the game seeing it.
void GiveInputBack(const RLoopInput& in, platform::TInputSink game) {
  platform::SetInputSink(game);
  Input_Clear();
  RSwallow& s = g_swallow;
  if (game != &SwallowSink) s.game = game;
  s.keys |= in.keys;
  for (int b = 1; b <= 3; ++b) s.buttons[b] = s.buttons[b] || in.buttons[b];
  if (!s.Empty()) platform::SetInputSink(&SwallowSink);
}

// A dialog in a window of its own: its client origin on the screen.
struct ROrigin {
  bool own = false;
  int x = 0, y = 0;
};

void Deliver(CDialog& d, RLoopInput& in, const platform::InputMessage& m, const ROrigin& origin = {}) {
  using platform::InputKind;
  RDialogInput e;
  e.kind = m.kind;
  e.code = m.code;
  e.ctrl = platform::KeyDirect(17) || in.keys[17] || in.keys[162] || in.keys[163];
  if (m.kind == InputKind::MouseMove || g_player_for_tests == 1) {
    // Given in area pixels (scripted moves, tests).
    e.x = m.x;
    e.y = m.y;
  } else {
    if (origin.own) {
      int sx = 0, sy = 0;
      platform::MousePosition(sx, sy);
      e.x = sx - origin.x;
      e.y = sy - origin.y;
    } else {
      Mouse_Region(e.x, e.y);
    }
  }
  if (m.kind == InputKind::KeyDown && m.code >= 0 && m.code < 256) in.keys[size_t(m.code)] = true;
  if (m.kind == InputKind::KeyUp && m.code >= 0 && m.code < 256) in.keys[size_t(m.code)] = false;
  if (m.kind == InputKind::ButtonDown && m.code >= 1 && m.code <= 3) in.buttons[m.code] = true;
  if (m.kind == InputKind::ButtonUp && m.code >= 1 && m.code <= 3) in.buttons[m.code] = false;
  if (m.kind == InputKind::MouseMotion) e.kind = InputKind::MouseMove;
  d.Handle(e);
}

// A dialog's window of its own and the picture it is drawn in (the window's
// client size, a render target of the device), presented into the window.
struct RWindowCanvas {
  platform::DialogWindow window;
  int tex = -1, w = 0, h = 0;
  ~RWindowCanvas() { Free(); }
  void Free() {
    if (tex >= 0) GR_Texture_Free(tex);
    tex = -1;
  }
  ROrigin Origin() const {
    ROrigin o;
    o.own = true;
    int w_ = 0, h_ = 0;
    window.ClientRect(o.x, o.y, w_, h_);
    return o;
  }
};

bool OpenWindow(CDialog& d, RWindowCanvas& c) {
  platform::DialogWindowSetup setup;
  if (!DialogWindowsUsed() || !d.WantsWindow(setup)) return false;
  if (!c.window.Open(setup)) return false;
  d.SetInOwnWindow(true);
  return true;
}

// One frame of a dialog in its window: drawn into the canvas with the
// game's drawing state put aside (the back buffer is not touched), then
// shown in the window.
void ShowWindowFrame(CDialog& d, RWindowCanvas& c) {
  platform::RenderDevice* dev = GR_Device();
  if (!dev || !c.window.IsOpen()) return;
  int x = 0, y = 0, w = 0, h = 0;
  c.window.ClientRect(x, y, w, h);
  w = std::clamp(w, 1, 8192);
  h = std::clamp(h, 1, 8192);
  if (c.tex < 0 || c.w != w || c.h != h || !GR_Texture_Exists(c.tex)) {
    c.Free();
    c.tex = GR_Texture_Create_Empty(w, h, true);
    c.w = w;
    c.h = h;
  }
  // The handle, not the table entry: drawing may make textures and move the table.
  const RTexture* t = GR_Texture_Get(c.tex);
  if (!t) return;
  const platform::TextureHandle canvas = t->tex;
  RSavedDrawing s;
  SaveDrawing(s, false);
  if (dev->SetRenderTarget(canvas, 0)) {
    SetAreaView(w, h);
    GR_D3D_Clear(0xFF000000u, false);
    d.Layout(w, h);
    d.Draw();
    dev->SetRenderTarget(0, 0);
  }
  RestoreDrawing(s);
  if (dev->PresentToWindow(c.window.Handle(), canvas, {0, 0, w, h}) && g_window_observer)
    g_window_observer(c.window.Handle());
}

// --- dialogs shown while the game goes on -------------------------------------------

struct RModeless {
  std::string slot;
  std::unique_ptr<CDialog> dialog;
  RWindowCanvas canvas;
  RLoopInput input;
  std::chrono::steady_clock::time_point start;
};
// Never destroyed: at exit the dialogs' sounds and windows may already be gone.
std::vector<std::unique_ptr<RModeless>>& g_modeless = *new std::vector<std::unique_ptr<RModeless>>;
std::function<void()> g_wrapped_end_frame;  // the frame's presentation the modeless dialogs wrap
RModeless* g_collecting = nullptr;

void CollectSink(const platform::InputMessage& m) {
  if (g_collecting && g_collecting->input.events.size() < 4096) g_collecting->input.events.push_back(m);
}

// Events of a modeless dialog's window are its own; the game never sees them.
bool ModelessEvent(const SDL_Event& e) {
  for (auto& m : g_modeless) {
    if (!m->canvas.window.Owns(e)) continue;
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        platform::InputMessage close;
        close.kind = platform::InputKind::Close;
        g_collecting = m.get();
        CollectSink(close);
        g_collecting = nullptr;
      }
      return true;
    }
    const platform::TInputSink game = platform::InputSink();
    g_collecting = m.get();
    platform::SetInputSink(&CollectSink);
    platform::HandleInputEvent(e);
    platform::SetInputSink(game);
    g_collecting = nullptr;
    return true;
  }
  return false;
}

void CloseAllModeless() {
  g_modeless.clear();
  GR_Remove_Event_Handler(&ModelessEvent);
}
// A game emptied (restarted, or the next one of a test) closes them.
const GameTable kModelessTable("modeless dialogs", ResetStage::Running, &CloseAllModeless);

void ModelessEndFrame() {
  UpdateModeless();
  if (g_wrapped_end_frame) g_wrapped_end_frame();
}

// The frame's presentation also draws the modeless dialogs (wrapped again
// when the hooks were set anew).
void WrapEndFrame() {
  std::function<void()>& end_frame = LoopHooks().end_frame;
  void (*const* current)() = end_frame.target<void (*)()>();
  if (current && *current == &ModelessEndFrame) return;
  g_wrapped_end_frame = end_frame;
  end_frame = &ModelessEndFrame;
}

}  // namespace

bool DialogWindowsUsed() {
  if (!GR_Device()) return false;
  if (g_player_for_tests >= 0)
    return g_player_for_tests == 1 && g_windows_for_tests == 1 && platform::DialogWindowsAvailable();
  return PlayerPresent() && platform::DialogWindowsAvailable();
}

void SetDialogWindowsForTests(int on) { g_windows_for_tests = on; }
void SetWindowFrameObserverForTests(TWindowFrameObserver observer) { g_window_observer = observer; }

bool OpenModeless(const char* slot, std::unique_ptr<CDialog>& d) {
  CloseModeless(slot);
  if (!d) return false;
  auto m = std::make_unique<RModeless>();
  m->slot = slot;
  if (!OpenWindow(*d, m->canvas)) {
    d->SetInOwnWindow(false);
    return false;
  }
  m->dialog = std::move(d);
  m->start = std::chrono::steady_clock::now();
  g_modeless.push_back(std::move(m));
  GR_Add_Event_Handler(&ModelessEvent);
  WrapEndFrame();
  ShowWindowFrame(*g_modeless.back()->dialog, g_modeless.back()->canvas);
  return true;
}

CDialog* ModelessDialog(const char* slot) {
  for (auto& m : g_modeless)
    if (m->slot == slot) return m->dialog.get();
  return nullptr;
}

void CloseModeless(const char* slot) {
  g_modeless.erase(std::remove_if(g_modeless.begin(), g_modeless.end(), [&](const auto& m) { return m->slot == slot; }),
                   g_modeless.end());
  if (g_modeless.empty()) GR_Remove_Event_Handler(&ModelessEvent);
}

void UpdateModeless() {
  if (g_modeless.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < g_modeless.size(); ++i) {
    RModeless& m = *g_modeless[i];
    CDialog& d = *m.dialog;
    const ROrigin origin = m.canvas.Origin();
    while (!m.input.events.empty() && !d.Done()) {
      const platform::InputMessage e = m.input.events.front();
      m.input.events.pop_front();
      Deliver(d, m.input, e, origin);
    }
    if (!d.Done()) d.Tick(std::chrono::duration_cast<std::chrono::milliseconds>(now - m.start).count());
    if (!d.Done()) ShowWindowFrame(d, m.canvas);
  }
  g_modeless.erase(
      std::remove_if(g_modeless.begin(), g_modeless.end(), [](const auto& m) { return m->dialog->Done(); }),
      g_modeless.end());
  if (g_modeless.empty()) GR_Remove_Event_Handler(&ModelessEvent);
}

bool PlayerPresent() {
  if (g_player_for_tests >= 0) return g_player_for_tests == 1;
  // A replayed input script plays the game, not the dialogs: they take their
  // answers from the answers file or their defaults then.
  return !platform::Headless() && platform::DisplayAvailable() && GR_Device() != nullptr && !platform::ReplayingInput();
}

void SetPlayerPresentForTests(int present) {
  g_player_for_tests = present;
  g_test_input.clear();
}

void QueueDialogInput(const platform::InputMessage& m) { g_test_input.push_back(m); }

void DrawDialogFrame(CDialog& d) {
  RSavedDrawing s;
  if (!SaveDrawing(s)) return;
  ShowFrame(d, s);
  RestoreDrawing(s);
}

DialogEnd RunDialog(CDialog& d) {
  const platform::TInputSink game = platform::InputSink();
  RLoopInput in;
  // Answered from the file, or without a player.
  if (!PlayerPresent() || (d.TakesAnswer() && platform::AnswersGiven())) {
    DrawDialogFrame(d);
    DialogEnd end = DialogEnd::Default;
    if (d.TakesAnswer()) {
      if (const platform::Answer* a = platform::NextAnswer()) {
        if (d.Answer(*a)) {
          end = DialogEnd::Answer;
        } else {
          d.Default();
          WriteLine(d, (" (answer '" + platform::FormatAnswer(*a) + "' of line " + std::to_string(a->line) +
                        " does not fit; the default taken)")
                           .c_str());
        }
      } else {
        d.Default();
        WriteLine(d, platform::AnswersGiven() ? " (no answer left)" : " (no player)");
      }
    } else {
      d.Default();
    }
    d.Finish();
    Input_Clear();
    return end;
  }

  RWindowCanvas canvas;
  const bool own = OpenWindow(d, canvas);
  RSavedDrawing s;
  if (!own) {
    SaveDrawing(s);
    if (!platform::Visible() && g_player_for_tests < 0) Window_Set_Visible(true);
  }
  // Laid out before the first events, so a click that comes with them finds its button.
  if (own) {
    int x, y, w, h;
    canvas.window.ClientRect(x, y, w, h);
    d.Layout(std::max(w, 1), std::max(h, 1));
  } else if (s.w > 0) {
    d.Layout(s.w, s.h);
  } else if (g_player_for_tests == 1) {
    d.Layout(kTestAreaWidth, kTestAreaHeight);
  }
  RLoopInput* outer = g_input;
  g_input = &in;
  platform::SetInputSink(&DialogSink);
  const auto start = std::chrono::steady_clock::now();
  DialogEnd end = DialogEnd::Player;
  while (!d.Done()) {
    if (g_player_for_tests == 1) {
      if (g_test_input.empty()) {
        d.Default();
        end = DialogEnd::Stopped;
        break;
      }
      in.events.push_back(g_test_input.front());
      g_test_input.pop_front();
    } else if (LoopHooks().pump_messages) {
      LoopHooks().pump_messages();
    }
    const ROrigin origin = own ? canvas.Origin() : ROrigin{};
    while (!in.events.empty() && !d.Done()) {
      const platform::InputMessage m = in.events.front();
      in.events.pop_front();
      Deliver(d, in, m, origin);
    }
    if (d.Done()) break;
    if (platform::StopRequested() || RoomRequest == kRequestEnd) {
      // Stopped from outside: the game ends after this step.
      d.Default();
      end = DialogEnd::Stopped;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    d.Tick(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    if (d.Done()) break;
    if (own)
      ShowWindowFrame(d, canvas);
    else if (s.w > 0)
      ShowFrame(d, s);
    UpdateModeless();
    if (g_player_for_tests < 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  d.Finish();
  g_input = outer;
  if (!own) RestoreDrawing(s);
  canvas.Free();
  canvas.window.Close();
  GiveInputBack(in, game);
  return end;
}

}  // namespace zr::dialogs
