#include "Graphics_Transition.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Graphics_D3D.h"
#include "Graphics_Surface.h"
#include "Graphics_Texture.h"
#include "Room_Draw.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "platform/Signals.h"
#include "runner/Game_Tables.h"
#include "world/Room_Run.h"

namespace zr {

namespace {

// The function a game defined for a kind; -1 when none.
struct RUserKind {
  int32_t function = -1;
  std::string name;
};
std::vector<RUserKind> g_user;  // by kind

int g_surf_a = -1, g_surf_b = -1;
int32_t g_active = -1;  // the kind captured, -1 when none

constexpr int64_t kWhite = 0xFFFFFF;

const RUserKind* UserKind(int32_t kind) {
  if (kind < 1 || size_t(kind) >= g_user.size() || g_user[size_t(kind)].function < 0) return nullptr;
  return &g_user[size_t(kind)];
}

void FreeSurfaces() {
  Surface_Free(g_surf_a);
  Surface_Free(g_surf_b);
  g_surf_a = g_surf_b = -1;
  g_active = -1;
}

void ResetTransitions() {
  Transition_Drop();
  g_active = -1;
  g_user.clear();
}
const GameTable kTransitionsTable("transitions", ResetStage::Values, ResetTransitions);

double Round(double x) { return std::nearbyint(x); }

// A surface as draw_surface and draw_surface_ext draw it (white); a missing
// surface (freed by a device reset) draws nothing.
void Whole(int s, double x, double y, double alpha = 1) {
  const RSurface* r = Surface_Get(s);
  if (!r) return;
  if (alpha == 1) GR_Texture_Draw_Simple(r->tex, x, y);
  else GR_Texture_Draw_Transformed(r->tex, kWhite, alpha, 0, 1, 1, x, y, 0, 0);
}

// A rectangle of a surface drawn where it lies in the surface.
void Part(int s, double left, double top, double width, double height) {
  if (const RSurface* r = Surface_Get(s))
    GR_Texture_Draw_Part(r->tex, kWhite, 1, 0, 1, 1, left, top, left, top, width, height);
}

// A, then B grown from nothing to its place while it turns once about the
// region's centre (counter-clockwise for sign 1), slowing down as it comes.
void Spin(int a, int b, int w, int h, double f, double sign) {
  Whole(a, 0, 0);
  const RSurface* r = Surface_Get(b);
  if (!r) return;
  const double t = sign * std::sqrt(f) * 2 * M_PI;
  const double s = std::sin(t), c = std::cos(t);
  const double x = w / 2.0 - h * f * s / 2 - w * f * c / 2;
  const double y = h / 2.0 - h * f * c / 2 + w * f * s / 2;
  GR_Texture_Draw_Transformed(r->tex, kWhite, 1, t, f, f, x, y, 0, 0);
}

void Builtin(int32_t kind, int a, int b, int w, int h, double f, int steps);

// Kinds 10 to 13: B shows through stripes two stripe widths apart, which
// multiply until half the frames are played; then the side reveal of the
// same direction covers the rest.
void Interlaced(int32_t kind, int a, int b, int w, int h, double f, int steps) {
  const bool vertical = kind <= 11;
  const bool forward = kind == 10 || kind == 12;
  const int n = int(Round(f * steps)), g = steps / 2;
  if (n == steps) {
    Whole(b, 0, 0);
    return;
  }
  if (g < n) Builtin(kind - 9, a, b, w, h, double(n - g) / g, steps);
  else Whole(a, 0, 0);
  for (int i = 0; i <= g; ++i) {
    if (forward ? i > n : i < g - n) continue;
    if (vertical) Part(b, Round(2.0 * i * w / steps), 0, Round(double(w) / steps), h);
    else Part(b, 0, Round(2.0 * i * h / steps), w, Round(double(h) / steps));
  }
}

void Builtin(int32_t kind, int a, int b, int w, int h, double f, int steps) {
  const double rw = Round(w * f), rh = Round(h * f);
  switch (kind) {
    case 1: Whole(a, 0, 0); Part(b, 0, 0, rw, h); break;
    case 2: Whole(a, 0, 0); Part(b, w - rw, 0, rw, h); break;
    case 3: Whole(a, 0, 0); Part(b, 0, 0, w, rh); break;
    case 4: Whole(a, 0, 0); Part(b, 0, h - rh, w, rh); break;
    case 5:
      Whole(a, 0, 0);
      Part(b, Round((w - w * f) * 0.5), Round((h - h * f) * 0.5), rw, rh);
      break;
    case 6: Whole(a, 0, 0); Whole(b, rw - w, 0); break;
    case 7: Whole(a, 0, 0); Whole(b, w - rw, 0); break;
    case 8: Whole(a, 0, 0); Whole(b, 0, rh - h); break;
    case 9: Whole(a, 0, 0); Whole(b, 0, h - rh); break;
    case 10: case 11: case 12: case 13: Interlaced(kind, a, b, w, h, f, steps); break;
    case 14: Whole(a, rw, 0); Whole(b, rw - w, 0); break;
    case 15: Whole(a, -rw, 0); Whole(b, w - rw, 0); break;
    case 16: Whole(a, 0, rh); Whole(b, 0, rh - h); break;
    case 17: Whole(a, 0, -rh); Whole(b, 0, h - rh); break;
    case 18: Spin(a, b, w, h, f, 1); break;
    case 19: Spin(a, b, w, h, f, -1); break;
    case 20: Whole(a, 0, 0); Whole(b, 0, 0, f); break;
    case 21:
      GR_D3D_Clear(0xFF000000u, false);
      if (f > 0.5) Whole(b, 0, 0, 2 * f - 1);
      else Whole(a, 0, 0, 1 - 2 * f);
      break;
    default: break;
  }
}

// A kind's function, called with a temporary instance as self and other.
void User(const RUserKind& u, int a, int b, int w, int h, double f) {
  TemporaryInstance temp;
  RValue args[5];
  SetReal(args[0], a);
  SetReal(args[1], b);
  SetReal(args[2], w);
  SetReal(args[3], h);
  SetReal(args[4], f);
  RValue result;
  ClearError();
  // The script gets the five values whatever number of arguments it reads.
  const bool ok = u.function < kExtensionIdBase
                      ? CallScript(u.function - kScriptIdBase, temp.get(), temp.get(), args, 5, result, false)
                      : CallFunction(u.function, temp.get(), temp.get(), args, 5, result);
  if (!ok) {
    Report("ERROR in transition function " + u.name + "\r" + ErrorText(), false);
    ClearError();
  }
}

}  // namespace

bool Transition_Exists(int32_t kind) {
  return UserKind(kind) != nullptr || (kind >= 1 && kind <= kTransitionBuiltinKinds);
}

bool Transition_Define(int32_t kind, std::string_view name) {
  if (kind < 1 || kind > kTransitionLastKind) return false;
  // Scripts and extension functions only: builtins have the lower ids.
  const int32_t id = FindFunction(name);
  if (id < kScriptIdBase) return false;
  if (size_t(kind) >= g_user.size()) g_user.resize(size_t(kind) + 1000);
  g_user[size_t(kind)] = RUserKind{id, std::string(name)};
  return true;
}

void Transition_Capture(int32_t kind) {
  Transition_Drop();
  if (!Transition_Exists(kind)) return;
  int w, h;
  GR_D3D_Get_Region(w, h);
  g_surf_a = Surface_Create(w, h);
  if (g_surf_a < 0 || !Surface_Set_Target(g_surf_a)) {
    FreeSurfaces();
    return;
  }
  Room_Draw();
  g_surf_b = Surface_Create(w, h);
  if (g_surf_b < 0 || !Surface_Set_Target(g_surf_b)) {
    Surface_Reset_Target();
    FreeSurfaces();
    return;
  }
  g_active = kind;
}

bool Transition_Play() {
  if (g_active < 0) return false;
  const int32_t kind = g_active;
  Surface_Reset_Target();
  int w, h;
  GR_D3D_Get_Region(w, h);
  const int steps = std::max(1, TransitionSteps());
  // Every frame waits for the vertical blank, whatever the game asked.
  platform::RenderDevice* d = GR_Device();
  const bool synchronised = GR_D3D_Synchronised();
  if (d && !synchronised) d->SetSynchronised(true);
  for (int i = 0; i <= steps; ++i) {
    // Ctrl-C ends the game: a long transition is not played out first.
    if (platform::StopRequested()) break;
    GR_D3D_Start_Frame();
    // What the pictures leave uncovered (a region larger than they are, or
    // pictures lost with the device) shows black rather than an old frame.
    if (!UserKind(kind)) GR_D3D_Clear(0xFF000000u, false);
    Transition_Draw_Frame(kind, g_surf_a, g_surf_b, w, h, double(i) / steps, steps);
    GR_D3D_Wait_VSync();
    GR_D3D_End_Frame();
  }
  if (GR_Device() && !synchronised) GR_Device()->SetSynchronised(false);
  FreeSurfaces();
  return true;
}

void Transition_Drop() {
  // Freeing the surface that is the target makes the screen the target.
  if (g_surf_a >= 0 || g_surf_b >= 0) FreeSurfaces();
}

int Transition_Surface_A() { return g_surf_a; }
int Transition_Surface_B() { return g_surf_b; }

void Transition_Draw_Frame(int32_t kind, int a, int b, int w, int h, double f, int steps) {
  if (const RUserKind* u = UserKind(kind)) {
    User(*u, a, b, w, h, f);
    return;
  }
  if (kind < 1 || kind > kTransitionBuiltinKinds) {
    Report("Transition Function does not exist.", false);
    return;
  }
  Builtin(kind, a, b, w, h, f, std::max(1, steps));
}

namespace {

ZR_ROUTINE(FTransitionDefine) { ReturnBool(r, Transition_Define(ArgInt(a[0]), ArgText(a[1]))); }
ZR_ROUTINE(FTransitionExists) { ReturnBool(r, Transition_Exists(ArgInt(a[0]))); }

const RoutineEntry kTransitionRoutines[] = {
    {"transition_define", FTransitionDefine},
    {"transition_exists", FTransitionExists},
};

}  // namespace

void InstallTransitionFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kTransitionRoutines) install(e.name, e.routine);
}

}  // namespace zr
