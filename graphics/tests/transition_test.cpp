// Room transitions drawn by the OpenGL device, headless: the picture of each
// builtin kind against a plain per-pixel model of it, the functions a game
// defines for a kind, and what a room change leaves behind when its
// transition is played and when it is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Script_Class.h"
#include "code/Variable_Class.h"
#include "graphics/Graphics_Run.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transition.h"
#include "platform/Signals.h"
#include "runner/GameSettings.h"
#include "test_util.h"
#include "tools/Runner_Setup.h"
#include "world/Room_Class.h"
#include "world/Room_Run.h"
#include "world/tests/world_install.h"

namespace zr {
namespace {

constexpr int kW = 40, kH = 30, kSteps = 10;

// The two room pictures: every pixel its own colour, and the blue of A and
// B far apart, so a pixel tells which picture and which place it shows.
uint32_t PixelA(int x, int y) { return 0xFF000000u | uint32_t(6 * x) << 16 | uint32_t(8 * y) << 8 | 40u; }
uint32_t PixelB(int x, int y) {
  return 0xFF000000u | uint32_t(234 - 6 * x) << 16 | uint32_t(232 - 8 * y) << 8 | 220u;
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb FromArgb(uint32_t c) { return {double((c >> 16) & 255), double((c >> 8) & 255), double(c & 255)}; }

// The expected picture, painted pixel by pixel as the kinds are described:
// whole pictures at an offset (with an alpha), parts of B in place.
class Model {
 public:
  Model(int w, int h) : w_(w), h_(h), px_(size_t(w * h)), unsure_(size_t(w * h), false) {}

  void Clear() { std::fill(px_.begin(), px_.end(), Rgb{}); }
  void Whole(bool b, double dx, double dy, double alpha = 1) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const int sx = x - int(dx), sy = y - int(dy);
        if (sx < 0 || sy < 0 || sx >= w_ || sy >= h_) continue;
        Blend(x, y, FromArgb(b ? PixelB(sx, sy) : PixelA(sx, sy)), alpha);
      }
  }
  void Part(double left, double top, double width, double height) {
    for (int y = int(top); y < int(top + height) && y < h_; ++y)
      for (int x = int(left); x < int(left + width) && x < w_; ++x)
        if (x >= 0 && y >= 0) Blend(x, y, FromArgb(PixelB(x, y)), 1);
  }
  // B scaled by s and turned by t radians (counter-clockwise on screen),
  // its top left corner at (x0, y0); pixels within a pixel of B's edge may
  // go either way and are not compared.
  void Turned(double x0, double y0, double s, double t) {
    const double c = std::cos(t), sn = std::sin(t);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const double dx = x - x0, dy = y - y0;
        const double lx = c * dx - sn * dy + 0.5, ly = sn * dx + c * dy + 0.5;  // in B, scaled
        const double bw = w_ * s, bh = h_ * s;
        const double edge = std::min({std::abs(lx), std::abs(ly), std::abs(lx - bw), std::abs(ly - bh)});
        if (edge < 1.0) unsure_[size_t(y * w_ + x)] = true;
        if (lx < 0 || ly < 0 || lx >= bw || ly >= bh) continue;
        Blend(x, y, FromArgb(PixelB(int(lx / s), int(ly / s))), 1);
      }
  }

  Rgb At(int x, int y) const { return px_[size_t(y * w_ + x)]; }
  bool Unsure(int x, int y) const { return unsure_[size_t(y * w_ + x)]; }

 private:
  void Blend(int x, int y, Rgb c, double a) {
    Rgb& p = px_[size_t(y * w_ + x)];
    p = {a * c.r + (1 - a) * p.r, a * c.g + (1 - a) * p.g, a * c.b + (1 - a) * p.b};
  }
  int w_, h_;
  std::vector<Rgb> px_;
  std::vector<bool> unsure_;
};

double R(double x) { return std::nearbyint(x); }

void SideReveal(Model& m, int kind, int w, int h, double f) {
  const double rw = R(w * f), rh = R(h * f);
  m.Whole(false, 0, 0);
  if (kind == 1) m.Part(0, 0, rw, h);
  if (kind == 2) m.Part(w - rw, 0, rw, h);
  if (kind == 3) m.Part(0, 0, w, rh);
  if (kind == 4) m.Part(0, h - rh, w, rh);
}

// The picture of `kind` at fraction f, as the kinds are described.
void Expected(Model& m, int kind, int w, int h, double f, int steps) {
  const double rw = R(w * f), rh = R(h * f);
  m.Clear();
  switch (kind) {
    case 1: case 2: case 3: case 4: SideReveal(m, kind, w, h, f); break;
    case 5:
      m.Whole(false, 0, 0);
      m.Part(R((w - w * f) * 0.5), R((h - h * f) * 0.5), rw, rh);
      break;
    case 6: m.Whole(false, 0, 0); m.Whole(true, rw - w, 0); break;
    case 7: m.Whole(false, 0, 0); m.Whole(true, w - rw, 0); break;
    case 8: m.Whole(false, 0, 0); m.Whole(true, 0, rh - h); break;
    case 9: m.Whole(false, 0, 0); m.Whole(true, 0, h - rh); break;
    case 10: case 11: case 12: case 13: {
      const int n = int(R(f * steps)), g = steps / 2;
      const bool forward = kind == 10 || kind == 12;
      if (n == steps) {
        m.Whole(true, 0, 0);
        break;
      }
      if (g < n) SideReveal(m, kind - 9, w, h, double(n - g) / g);
      else m.Whole(false, 0, 0);
      for (int i = 0; i <= g; ++i) {
        if (!(forward ? i <= n : i >= g - n)) continue;
        if (kind <= 11) m.Part(R(2.0 * i * w / steps), 0, R(double(w) / steps), h);
        else m.Part(0, R(2.0 * i * h / steps), w, R(double(h) / steps));
      }
      break;
    }
    case 14: m.Whole(false, rw, 0); m.Whole(true, rw - w, 0); break;
    case 15: m.Whole(false, -rw, 0); m.Whole(true, w - rw, 0); break;
    case 16: m.Whole(false, 0, rh); m.Whole(true, 0, rh - h); break;
    case 17: m.Whole(false, 0, -rh); m.Whole(true, 0, h - rh); break;
    case 18: case 19: {
      const double t = (kind == 18 ? 1 : -1) * std::sqrt(f) * 2 * M_PI;
      m.Whole(false, 0, 0);
      m.Turned(w / 2.0 - h * f * std::sin(t) / 2 - w * f * std::cos(t) / 2,
               h / 2.0 - h * f * std::cos(t) / 2 + w * f * std::sin(t) / 2, f, t);
      break;
    }
    case 20: m.Whole(false, 0, 0); m.Whole(true, 0, 0, f); break;
    case 21:
      if (f > 0.5) m.Whole(true, 0, 0, 2 * f - 1);
      else m.Whole(false, 0, 0, 1 - 2 * f);
      break;
  }
}

// Pixel (3, 3) of every frame presented.
std::vector<uint32_t> g_frames;
void SeeFrame() {
  TBitmap32 bm;
  g_frames.push_back(GR_D3D_Capture(3, 3, 1, 1, bm) ? bm.s_data[0] : 0);
}

std::vector<std::string> g_reports;
bool KeepReport(std::string_view text, bool fatal) {
  g_reports.push_back((fatal ? "FATAL " : "") + std::string(text));
  return !fatal;
}

class Transitions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::UseVirtualDisplay();
    InstallRunner({"test"});
    if (!GR_Device()) {
      ASSERT_TRUE(Init_Graphics());
    }
  }
  void SetUp() override {
    ASSERT_NE(GR_Device(), nullptr);
    saved_ = CurrentSettings();
    CurrentSettings().opt_displayerrors = true;
    CurrentSettings().opt_writeerrors = false;
    CurrentSettings().opt_aborterrors = false;
    ErrorHooks().show_window = &KeepReport;
    g_reports.clear();
    ClearError();
    ResetErrorReporting();
    g_frames.clear();
    GR_D3D_Set_Frame_Observer(&SeeFrame);
    testing::ResetWorld(100000, "global.log = \"\";");
    testing::ResetGraphicsState();
    AutoDraw = true;
    TransitionSteps() = 80;
    GR_D3D_Set_Region(kW, kH);
    GR_D3D_Set_Viewport(0, 0, kW, kH);
    GR_D3D_Set_View(0, 0, kW, kH, 0);
  }
  void TearDown() override {
    if (CurrentRoom()) GameEnd();
    Transition_Drop();
    for (int s = 0; s < 8; ++s) Surface_Free(s);
    ClearRooms();
    RoomOrder().clear();
    ErrorHooks().show_window = nullptr;
    CurrentSettings() = saved_;
    RoomRequest = kRequestNone;
    AutoDraw = true;
    GR_D3D_Set_Frame_Observer(nullptr);
    ClearError();
    ResetErrorReporting();
  }

  // A surface holding the picture A or B.
  static int Picture(bool b) {
    TBitmap32 bm(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) bm.SetPixel(x, y, b ? PixelB(x, y) : PixelA(x, y));
    const int tex = GR_Texture_Create_And_Fill(kW, kH, reinterpret_cast<const uint8_t*>(bm.s_data.data()));
    const int s = Surface_Create(kW, kH);
    EXPECT_TRUE(Surface_Set_Target(s));
    GR_Texture_Draw_Simple(tex, 0, 0);
    Surface_Reset_Target();
    GR_Texture_Free(tex);
    return s;
  }
  static TBitmap32 Screen(int w = kW, int h = kH) {
    TBitmap32 bm;
    EXPECT_TRUE(GR_D3D_Capture(0, 0, w, h, bm));
    return bm;
  }
  // Rooms of kW x kH in the room order: the colour of each (script colours)
  // and its creation code.
  static void Rooms(const std::vector<std::pair<int32_t, std::string>>& rooms) {
    for (const auto& [colour, code] : rooms) {
      auto r = std::make_unique<CRoom>();
      r->r_width = kW;
      r->r_height = kH;
      r->r_color = colour;
      r->r_showcolor = true;
      r->r_code = code;
      RoomOrder().push_back(AddRoom("rm" + std::to_string(RoomOrder().size()), std::move(r)));
    }
  }
  static std::string Global(const char* name) {
    RValue v;
    if (!GlobalGet(FindVariableIndex(name), 0, v)) return "<unset>";
    return v.IsString() ? v.str : std::to_string(v.val);
  }
  static void Script(const std::string& name, const std::string& code) {
    auto s = std::make_unique<CScript>();
    s->s_text = code;
    ASSERT_TRUE(s->Compile()) << ErrorText();
    AddScript(name, std::move(s));
  }
  static bool NoSurfaces() {
    for (int s = 0; s < 8; ++s)
      if (Surface_Exists(s)) return false;
    return true;
  }

 private:
  GameSettings saved_;
};

TEST_F(Transitions, EveryBuiltinKindDrawsItsPicture) {
  const int a = Picture(false), b = Picture(true);
  Model want(kW, kH);
  // The midpoint of each kind, and a fraction on either side of it where
  // the interlaced kinds of opposite directions differ.
  for (int kind = 1; kind <= kTransitionBuiltinKinds; ++kind)
    for (double f : {0.5, 0.3, 0.46, 0.8}) {
      Draw_Clear(0, 1);
      Transition_Draw_Frame(kind, a, b, kW, kH, f, kSteps);
      const TBitmap32 got = Screen();
      Expected(want, kind, kW, kH, f, kSteps);
      const bool turned = kind == 18 || kind == 19;
      int wrong = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (turned && want.Unsure(x, y)) continue;
          const Rgb g = FromArgb(got.GetPixel(x, y)), e = want.At(x, y);
          // Blending rounds; a turned and shrunk B may take the neighbouring
          // texel (one step of its colours), but never A's blue for B's.
          const double tol = turned ? 10 : 2;
          const bool ok = std::abs(g.r - e.r) <= tol && std::abs(g.g - e.g) <= tol && std::abs(g.b - e.b) <= 2;
          if (!ok && ++wrong <= 3)
            ADD_FAILURE() << "kind " << kind << " at " << f << ": pixel (" << x << ", " << y << ") is " << g.r << ","
                          << g.g << "," << g.b << ", expected " << e.r << "," << e.g << "," << e.b;
        }
      EXPECT_EQ(wrong, 0) << "kind " << kind << " at " << f;
    }
}

TEST_F(Transitions, EndsOfTheAnimationShowTheOldThenTheNewPicture) {
  const int a = Picture(false), b = Picture(true);
  for (int kind = 1; kind <= kTransitionBuiltinKinds; ++kind) {
    Draw_Clear(0, 1);
    Transition_Draw_Frame(kind, a, b, kW, kH, 1.0, kSteps);
    const TBitmap32 last = Screen();
    EXPECT_EQ(last.GetPixel(7, 5), PixelB(7, 5)) << "kind " << kind;
    EXPECT_EQ(last.GetPixel(33, 26), PixelB(33, 26)) << "kind " << kind;
    Draw_Clear(0, 1);
    Transition_Draw_Frame(kind, a, b, kW, kH, 0.0, kSteps);
    const TBitmap32 first = Screen();
    EXPECT_EQ(first.GetPixel(7, 5), PixelA(7, 5)) << "kind " << kind;
    EXPECT_EQ(first.GetPixel(33, 26), PixelA(33, 26)) << "kind " << kind;
  }
}

TEST_F(Transitions, KindsAreDefinedByScriptsOnly) {
  Script("scr_wipe", "draw_surface(argument1, 0, 0);");
  struct Case {
    const char* code;
    double want;
  };
  const Case cases[] = {
      {"transition_exists(1)", 1},
      {"transition_exists(21)", 1},
      {"transition_exists(22)", 0},
      {"transition_exists(0)", 0},
      {"transition_define(0, \"scr_wipe\")", 0},
      {"transition_define(1000000, \"scr_wipe\")", 0},
      {"transition_define(22, \"scr_missing\")", 0},
      {"transition_define(22, \"draw_surface\")", 0},  // a builtin is no transition
      {"transition_exists(22)", 0},
      {"transition_define(22, \"scr_wipe\")", 1},
      {"transition_exists(22)", 1},
      {"transition_define(999999, \"scr_wipe\")", 1},
      {"transition_exists(999999)", 1},
  };
  Rooms({{0, ""}});
  GameStart();
  CInstance* self = MakeTemporaryInstance();
  for (const Case& c : cases) EXPECT_EQ(testing::Real(self, c.code), c.want) << c.code;
  FreeTemporaryInstance(self);
}

TEST_F(Transitions, AGameFunctionDrawsEachFrameAndTakesThePlaceOfABuiltinKind) {
  Script("scr_log", "global.log += string(id) + \":\" + string(argument0 >= 0) + string(argument1 >= 0) + \",\" +"
                    " string(argument2) + \"x\" + string(argument3) + \",\" + string(argument4) + \" \";"
                    "draw_surface(argument1, 0, 0);");
  // Red, then blue (script colours).
  Rooms({{0x0000FF, ""}, {0xFF0000, ""}});
  GameStart();
  CInstance* self = MakeTemporaryInstance();
  EXPECT_EQ(testing::Real(self, "transition_define(3, \"scr_log\")"), 1);
  FreeTemporaryInstance(self);
  TransitionKind() = 3;
  TransitionSteps() = 4;
  ChangeRoom(1);
  // Five frames: fractions 0 to 1 in steps of a quarter, each called with a
  // temporary instance (id 0), both surfaces and the region.
  EXPECT_EQ(Global("log"), "0:11,40x30,0 0:11,40x30,0.25 0:11,40x30,0.50 0:11,40x30,0.75 0:11,40x30,1 ");
  EXPECT_EQ(g_reports, std::vector<std::string>{});
  // The last frame shown is B, the blue room; the screen is the target
  // again and the surfaces are gone.
  EXPECT_EQ(Screen().GetPixel(20, 15), 0xFF0000FFu);
  EXPECT_EQ(Surface_Current_Target(), -1);
  EXPECT_EQ(Transition_Surface_A(), -1);
  EXPECT_TRUE(NoSurfaces());
  EXPECT_EQ(TransitionKind(), 0);
}

TEST_F(Transitions, AFailingGameFunctionIsReportedAndTheAnimationGoesOn) {
  Script("scr_bad", "global.log += \"f\"; x = unknown_thing;");
  Rooms({{0x0000FF, ""}, {0xFF0000, ""}});
  GameStart();
  CInstance* self = MakeTemporaryInstance();
  EXPECT_EQ(testing::Real(self, "transition_define(40, \"scr_bad\")"), 1);
  FreeTemporaryInstance(self);
  TransitionKind() = 40;
  TransitionSteps() = 2;
  ChangeRoom(1);
  EXPECT_EQ(Global("log"), "fff");
  ASSERT_EQ(g_reports.size(), 3u);
  EXPECT_EQ(g_reports[0].rfind("ERROR in transition function scr_bad\r", 0), 0u) << g_reports[0];
  EXPECT_NE(g_reports[0].find("unknown_thing"), std::string::npos) << g_reports[0];
  EXPECT_EQ(CurrentRoomIndex(), 1);
  EXPECT_TRUE(NoSurfaces());
}

TEST_F(Transitions, TheRoomChangePlaysStepsPlusOneFramesThenShowsTheNewRoom) {
  // Red, then blue (script colours).
  Rooms({{0x0000FF, ""}, {0xFF0000, ""}});
  GameStart();
  g_frames.clear();
  TransitionKind() = 20;  // blend
  TransitionSteps() = 2;
  ChangeRoom(1);
  ASSERT_EQ(g_frames.size(), 3u);
  EXPECT_EQ(g_frames[0], 0xFFFF0000u);
  const Rgb half = FromArgb(g_frames[1]);
  EXPECT_NEAR(half.r, 127.5, 2);
  EXPECT_NEAR(half.g, 0, 2);
  EXPECT_NEAR(half.b, 127.5, 2);
  EXPECT_EQ(g_frames[2], 0xFF0000FFu);
  EXPECT_EQ(Surface_Current_Target(), -1);
  EXPECT_TRUE(NoSurfaces());
  // A step of 0 frames is stored as 1: two frames, the old and the new room.
  CInstance* self = MakeTemporaryInstance();
  testing::Exec(self, "transition_steps = 0; transition_kind = 20;");
  EXPECT_EQ(testing::Real(self, "transition_steps"), 1);
  FreeTemporaryInstance(self);
  g_frames.clear();
  ChangeRoom(0);
  EXPECT_EQ(g_frames, (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
}

TEST_F(Transitions, AStopSignalCutsTheAnimationShort) {
  Rooms({{0x0000FF, ""}, {0xFF0000, ""}});
  GameStart();
  TransitionKind() = 20;
  TransitionSteps() = 1000000;
  g_frames.clear();
  platform::g_stop_signal = SIGINT;
  ChangeRoom(1);
  platform::g_stop_signal = 0;
  EXPECT_EQ(g_frames.size(), 0u);
  EXPECT_EQ(CurrentRoomIndex(), 1);
  EXPECT_EQ(Surface_Current_Target(), -1);
  EXPECT_TRUE(NoSurfaces());
}

// A capture that is never played leaves the screen as the target and frees
// its surfaces, whatever keeps it from playing.
TEST_F(Transitions, ACaptureThatIsNotPlayedLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the new room asks for another change", [] { ChangeRoom(1); }},
      {"automatic drawing is off",
       [] {
         AutoDraw = false;
         ChangeRoom(2);
       }},
      {"the game ends", [] { GameEnd(); }},
      {"a fatal error in the new room's creation code", [] { ChangeRoom(3); }},
  };
  for (const Case& c : cases) {
    Rooms({{0x0000FF, ""}, {0xFF0000, "room_goto(2);"}, {0x00FF00, ""}, {0x00FF00, "room_goto(99);"}});
    GameStart();
    TransitionKind() = 1;
    c.change();
    EXPECT_EQ(Surface_Current_Target(), -1) << c.what;
    EXPECT_EQ(Transition_Surface_A(), -1) << c.what;
    EXPECT_EQ(Transition_Surface_B(), -1) << c.what;
    EXPECT_TRUE(NoSurfaces()) << c.what;
    // What is drawn now reaches the screen.
    GR_D3D_Set_Viewport(0, 0, kW, kH);
    GR_D3D_Set_View(0, 0, kW, kH, 0);
    Draw_Clear(0x00FFFF, 1);
    EXPECT_EQ(Screen().GetPixel(5, 5), 0xFFFFFF00u) << c.what;
    if (CurrentRoom()) GameEnd();
    ClearRooms();
    RoomOrder().clear();
    RoomRequest = kRequestNone;
    AutoDraw = true;
  }
}

TEST_F(Transitions, AnInvalidKindChangesRoomsWithoutATransition) {
  Rooms({{0x0000FF, ""}, {0xFF0000, ""}});
  GameStart();
  g_frames.clear();
  TransitionKind() = 22;  // no function defined for it
  ChangeRoom(1);
  EXPECT_EQ(g_frames, std::vector<uint32_t>{0xFF0000FFu});
  EXPECT_TRUE(NoSurfaces());
  EXPECT_EQ(g_reports, std::vector<std::string>{});
}

// A picture shown by screen_refresh is a frame; the window showing its
// picture again (uncovered, resized, a new region) is not.
TEST_F(Transitions, ScreenRefreshShowsAFrameAndWindowPaintsDoNot) {
  CInstance* self = MakeTemporaryInstance();
  testing::Exec(self, "draw_clear(c_red); screen_refresh();");
  GR_Window_Paint();
  Window_Set_Region_Size(kW, kH, true);
  testing::Exec(self, "draw_clear(c_blue); screen_redraw();");
  FreeTemporaryInstance(self);
  ASSERT_EQ(g_frames.size(), 2u);
  EXPECT_EQ(g_frames[0], 0xFFFF0000u);
}

// --capture: frames go to the folder as they are presented; one that
// cannot be written ends the game with an error, once.
TEST_F(Transitions, AFrameThatCannotBeWrittenEndsTheGame) {
  const std::string dir = ::testing::TempDir() + "zr_frames_" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  GR_Capture_Frames(dir);
  GR_End_Frame();
  TBitmap32 first;
  EXPECT_TRUE(first.LoadFromImageFile(dir + "/000001.png"));
  EXPECT_EQ(first.s_w, kW);
  EXPECT_EQ(first.s_h, kH);
  EXPECT_EQ(RoomRequest, kRequestNone);
  std::filesystem::remove_all(dir);
  ::testing::internal::CaptureStderr();
  GR_End_Frame();
  GR_End_Frame();
  const std::string err = ::testing::internal::GetCapturedStderr();
  GR_Capture_Frames("");
  EXPECT_EQ(RoomRequest, kRequestEndError);
  EXPECT_EQ(err.find("zandrel: --capture: cannot write '" + dir + "/000002.png': "), 0u) << err;
  EXPECT_EQ(err.find("000003"), std::string::npos) << err;
}

}  // namespace
}  // namespace zr
