#include "Dialog_Loop.h"

#include <bitset>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/MessageBox.h"
#include "platform/Signals.h"
#include "platform/Window.h"
#include "runner/Run_Main.h"
#include "world/Input_State.h"

namespace zr::dialogs {

namespace {

int g_player_for_tests = -1;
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
  int picture = -1;  // texture: the game's picture when the dialog opened
};

void SetAreaView(int w, int h) {
  GR_D3D_Set_Viewport(0, 0, w, h);
  GR_D3D_Set_View(0, 0, w, h, 0);
}

bool SaveDrawing(RSavedDrawing& s) {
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
  DrawPicture(s);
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

void Deliver(CDialog& d, RLoopInput& in, const platform::InputMessage& m) {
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
    Mouse_Region(e.x, e.y);
  }
  if (m.kind == InputKind::KeyDown && m.code >= 0 && m.code < 256) in.keys[size_t(m.code)] = true;
  if (m.kind == InputKind::KeyUp && m.code >= 0 && m.code < 256) in.keys[size_t(m.code)] = false;
  if (m.kind == InputKind::ButtonDown && m.code >= 1 && m.code <= 3) in.buttons[m.code] = true;
  if (m.kind == InputKind::ButtonUp && m.code >= 1 && m.code <= 3) in.buttons[m.code] = false;
  if (m.kind == InputKind::MouseMotion) e.kind = InputKind::MouseMove;
  d.Handle(e);
}

}  // namespace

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

  RSavedDrawing s;
  SaveDrawing(s);
  if (!platform::Visible() && g_player_for_tests < 0) Window_Set_Visible(true);
  // Laid out before the first events, so a click that comes with them finds its button.
  if (s.w > 0)
    d.Layout(s.w, s.h);
  else if (g_player_for_tests == 1)
    d.Layout(kTestAreaWidth, kTestAreaHeight);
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
    while (!in.events.empty() && !d.Done()) {
      const platform::InputMessage m = in.events.front();
      in.events.pop_front();
      Deliver(d, in, m);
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
    if (s.w > 0) ShowFrame(d, s);
    if (g_player_for_tests < 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  d.Finish();
  g_input = outer;
  RestoreDrawing(s);
  GiveInputBack(in, game);
  return end;
}

}  // namespace zr::dialogs
