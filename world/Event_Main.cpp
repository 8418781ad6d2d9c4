#include "Event_Main.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "Action_Run.h"
#include "Collision.h"
#include "Input_Events.h"
#include "Input_State.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "Variable_BuiltIn.h"
#include "World_Retire.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Variable_Instance.h"
#include "platform/Input.h"
#include "runner/GameSettings.h"
#include "runner/Run_Main.h"

namespace zr {

namespace {

// Lists by type, then by number.
std::array<std::vector<std::vector<int32_t>>, kEventTypeCount> g_lists;
// Counts the rebuilds of the lists (and of the objects' event tables): an
// event found before a change is looked up again after it.
uint64_t g_generation = 0;
int32_t g_depth = 0;
RStepHooks g_hooks;
RPhaseTiming g_timing;
std::vector<std::shared_ptr<void>> g_retired;

int32_t ListedNumbers(int32_t type) {
  switch (type) {
    case kEvCreate:
    case kEvDestroy:
    case kEvDraw:
      return 1;
    case kEvAlarm:
      return 13;
    case kEvStep:
      return 17;
    case kEvKeyboard:
    case kEvMouse:
    case kEvOther:
    case kEvKeyPress:
    case kEvKeyRelease:
      return 129;
    case kEvTrigger:
      return TriggerCount();
    default:
      return 0;
  }
}

bool Pending() { return RoomRequest != kRequestNone; }

constexpr int32_t kNoId = -2147483647 - 1;

class WorldView final : public CInstanceWorld {
 public:
  WorldView() {
    static const CInstance probe;
    variables_offset = reinterpret_cast<const char*>(&probe.i_vars) - reinterpret_cast<const char*>(&probe);
  }
  CVariableList* Variables(CInstance* inst) override { return &inst->i_vars; }
  // A destroyed instance answers to no id: an instance changed into another
  // object, or a persistent one that replaced its copy in the room, shares
  // its id with the marked one until the step ends, and lookups by id must
  // reach the living one.
  int32_t Id(CInstance* inst) override { return inst->i_marked ? kNoId : inst->i_id; }
  bool IsDestroyed(CInstance* inst) override { return inst->i_marked; }
  int32_t RoomCount() override {
    CLiveRoom* r = CurrentRoom();
    return r ? int32_t(r->r_instance.size()) : 0;
  }
  CInstance* RoomAt(int32_t pos) override {
    CLiveRoom* r = CurrentRoom();
    return r && pos >= 0 && size_t(pos) < r->r_instance.size() ? r->r_instance[size_t(pos)] : nullptr;
  }
  int32_t ObjectCount(int32_t obj) override {
    CLiveRoom* r = CurrentRoom();
    const auto* l = r ? r->ObjectListRecursive(obj) : nullptr;
    return l ? int32_t(l->size()) : 0;
  }
  CInstance* ObjectAt(int32_t obj, int32_t pos) override {
    CLiveRoom* r = CurrentRoom();
    const auto* l = r ? r->ObjectListRecursive(obj) : nullptr;
    return l && pos >= 0 && size_t(pos) < l->size() ? (*l)[size_t(pos)] : nullptr;
  }
};

}  // namespace

void Retire(std::shared_ptr<void> thing) { g_retired.push_back(std::move(thing)); }
void FreeRetiredNow() { g_retired.clear(); }
void FreeRetired() {
  if (g_depth == 0 && !g_retired.empty()) g_retired.clear();
}

RStepHooks& StepHooks() { return g_hooks; }
RPhaseTiming& PhaseTiming() { return g_timing; }

std::vector<std::string> UnsetStepHooks() {
  std::vector<std::string> unset;
  if (!g_hooks.adapt_path) unset.emplace_back("step.adapt_path");
  if (!g_hooks.toggle_fullscreen) unset.emplace_back("step.toggle_fullscreen");
  if (!g_hooks.screenshot) unset.emplace_back("step.screenshot");
  return unset;
}
int32_t DispatchDepth() { return g_depth; }

void BuildEventLists() {
  ++g_generation;
  const int32_t objects = ObjectCount();
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    auto& lists = g_lists[size_t(type)];
    const int32_t numbers = ListedNumbers(type);
    lists.resize(size_t(numbers));
    for (auto& l : lists) l.clear();
    if (numbers == 0) continue;
    for (int32_t o = 0; o < objects; ++o) {
      const CObject* obj = GetObject(o);
      if (!obj) continue;
      for (const RResolvedEvent& e : obj->o_resolved[size_t(type)])
        if (e.number >= 0 && e.number < numbers && e.event) lists[size_t(e.number)].push_back(o);
    }
  }
}

const std::vector<int32_t>* EventList(int32_t type, int32_t number) {
  if (type < 0 || type >= kEventTypeCount) return nullptr;
  const auto& lists = g_lists[size_t(type)];
  if (number < 0 || size_t(number) >= lists.size()) return nullptr;
  return &lists[size_t(number)];
}

void PerformEvent(CInstance* self, CInstance* other, CEvent* event, int32_t owner, int32_t type, int32_t number) {
  // The depth and the context are put back even when a pass is abandoned
  // by an exception, so freeing between steps goes on working.
  struct Scope {
    RErrorContext& c;
    RErrorContext saved;
    ~Scope() {
      --g_depth;
      c = saved;
    }
  } scope{ErrorContext(), ErrorContext()};
  RErrorContext& c = scope.c;
  c.object_index = owner;
  c.event_type = type;
  c.event_number = number;
  c.action_index = 0;
  ++g_depth;
  RunActions(self, other, event);
}

void PerformObject(CInstance* self, CInstance* other, int32_t obj, int32_t type, int32_t number) {
  if (Pending() || !self) return;
  int32_t owner = -1;
  CEvent* e = FindObjectEvent(obj, type, number, &owner);
  if (e) PerformEvent(self, other, e, owner, type, number);
}

void Perform(CInstance* self, CInstance* other, int32_t type, int32_t number) {
  if (!self) return;
  PerformObject(self, other, self->i_objectindex, type, number);
}

void Broadcast(int32_t type, int32_t number) {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const size_t n = room->r_instance.size();
  for (size_t i = 0; i < n && i < room->r_instance.size(); ++i) {
    CInstance* inst = room->r_instance[i];
    if (!inst->i_marked) Perform(inst, inst, type, number);
  }
}

void Pass(int32_t type, int32_t number) {
  ForListedObjects(type, number, [&](int32_t obj) {
    // The event is found once for the object's instances, and again only
    // when an event, a parent or an object changed while they ran.
    uint64_t generation = g_generation;
    int32_t owner = -1;
    CEvent* e = FindObjectEvent(obj, type, number, &owner);
    ForOwnInstances(obj, [&](CInstance* inst) {
      if (Pending()) return;
      if (generation != g_generation) {
        generation = g_generation;
        e = FindObjectEvent(obj, type, number, &owner);
      }
      if (e && inst->i_objectindex == obj) PerformEvent(inst, inst, e, owner, type, number);
      else if (e) Perform(inst, inst, type, number);
    });
  });
}

void StepTriggers(int32_t moment) {
  const int32_t count = TriggerCount();
  for (int32_t t = 0; t < count; ++t) {
    CTrigger* trig = GetTrigger(t);
    if (!trig || trig->i_moment != moment || !trig->i_code) continue;
    ForListedObjects(kEvTrigger, t, [&](int32_t obj) {
      ForOwnInstances(obj, [&](CInstance* inst) {
        if (Pending()) return;
        RValue result;
        if (!Run(inst, inst, trig->i_code.get(), result)) {
          Report("ERROR in trigger " + trig->i_name + "\r\n" + ErrorText(), false);
          ClearError();
          return;
        }
        if (result.IsReal() && result.val >= 0.5) Perform(inst, inst, kEvTrigger, t);
      });
    });
  }
}

namespace {
// The moments one advance runs, taken before the first runs: a moment may
// clear, delete or change its time line, and the rest of the advance still
// runs from this list (removed moments are retired, not freed, until the
// step is over). Reused, so the steady state does not allocate.
struct RMomentRef {
  CEvent* event;
  int32_t step;
};
std::vector<RMomentRef> g_moments;

void TakeMoment(CTimeLine* tl, int32_t m) {
  if (m < 0 || m >= int32_t(tl->s_event.size()) || m >= int32_t(tl->s_step.size())) return;
  g_moments.push_back({tl->s_event[size_t(m)].get(), tl->s_step[size_t(m)]});
}

void RunMoments(CInstance* inst, int32_t timeline) {
  for (size_t k = 0; k < g_moments.size() && !Pending(); ++k)
    if (g_moments[k].event)
      PerformEvent(inst, inst, g_moments[k].event, timeline, kTimeLineEventType, g_moments[k].step);
  g_moments.clear();
}
}  // namespace

void StepTimeLines() {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const size_t n = room->r_instance.size();
  for (size_t i = 0; i < n && i < room->r_instance.size(); ++i) {
    CInstance* inst = room->r_instance[i];
    if (inst->i_marked || !inst->i_timelinerunning || inst->i_timelinespeed == 0) continue;
    const int32_t index = inst->i_timelineindex;
    CTimeLine* tl = GetTimeLine(index);
    if (!tl || tl->s_count <= 0) continue;
    // The moment list stays alive for the whole advance, even if the time
    // line is deleted by one of its moments (it is retired, not freed).
    const double s = inst->i_timelinespeed;
    double p = inst->i_timelineposition;
    if (s > 0) {
      const int32_t b = tl->FindLarger(p);
      p += s;
      inst->i_timelineposition = p;
      const int32_t c = tl->FindLarger(p);
      const int32_t last = tl->s_step[size_t(tl->s_count - 1)];
      g_moments.clear();
      for (int32_t m = b; m < c; ++m) TakeMoment(tl, m);
      RunMoments(inst, index);
      if (last < inst->i_timelineposition && inst->i_timelineloop) inst->i_timelineposition = 0;
    } else {
      const int32_t b = tl->FindSmaller(p);
      p += s;
      inst->i_timelineposition = p;
      const int32_t c = tl->FindSmaller(p);
      const int32_t last = tl->s_step[size_t(tl->s_count - 1)];
      g_moments.clear();
      for (int32_t m = b; m > c && m >= 0; --m) TakeMoment(tl, m);
      RunMoments(inst, index);
      if (inst->i_timelineposition < 0 && inst->i_timelineloop) inst->i_timelineposition = last;
    }
    if (Pending()) return;
  }
}

void StepAlarms() {
  for (int32_t a = 0; a < kAlarmCount; ++a) {
    ForListedObjects(kEvAlarm, a, [&](int32_t obj) {
      ForOwnInstances<true>(obj, [&](CInstance* inst) {
        int32_t& t = inst->i_timer[size_t(a)];
        if (t >= 0) --t;
        if (t == 0) Perform(inst, inst, kEvAlarm, a);
      });
    });
  }
}

void StepMotion() {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const size_t n = room->r_instance.size();
  for (size_t i = 0; i < n && i < room->r_instance.size(); ++i) {
    PrefetchAhead(room->r_instance, i);
    CInstance* inst = room->r_instance[i];
    if (inst->i_friction != 0 || inst->i_gravity != 0) inst->Adapt_Speed();
    // Only an instance on a path has one to follow.
    if (inst->i_pathindex >= 0 && g_hooks.adapt_path && g_hooks.adapt_path(inst))
      Perform(inst, inst, kEvOther, kOtherEndOfPath);
    inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
  }
}

namespace {
// Outside: the box (or point) lies wholly outside [l, r] x [t, b]; boundary:
// it is not wholly inside.
void BoundaryTests(const CInstance& inst, double l, double t, double r, double b, bool& outside, bool& boundary) {
  if (inst.HasBox()) {
    const RBox& x = inst.i_bbox;
    outside = x.right < l || x.left > r || x.bottom < t || x.top > b;
    boundary = x.left < l || x.right > r || x.top < t || x.bottom > b;
  } else {
    outside = inst.i_x < l || inst.i_x > r || inst.i_y < t || inst.i_y > b;
    boundary = outside;
  }
}

void BoundaryPass(int32_t number, double l, double t, double r, double b, bool want_outside) {
  ForListedObjects(kEvOther, number, [&](int32_t obj) {
    ForOwnInstances(obj, [&](CInstance* inst) {
      bool outside = false, boundary = false;
      BoundaryTests(*inst, l, t, r, b, outside, boundary);
      if (want_outside ? outside : boundary) Perform(inst, inst, kEvOther, number);
    });
  });
}
}  // namespace

void StepBoundaries() {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const double w = room->r.r_width, h = room->r.r_height;
  BoundaryPass(kOtherOutside, 0, 0, w, h, true);
  BoundaryPass(kOtherBoundary, 0, 0, w, h, false);
  if (!room->r.r_enableviews) return;
  for (int pass = 0; pass < 2; ++pass) {
    for (int v = 0; v < kRoomViews; ++v) {
      const CView& view = room->r.r_view[size_t(v)];
      if (!view.visible) continue;
      BoundaryPass((pass == 0 ? kOtherOutsideView0 : kOtherBoundaryView0) + v, view.xview, view.yview,
                   double(view.xview) + view.wview, double(view.yview) + view.hview, pass == 0);
    }
  }
}

void StepAnimation() {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  const size_t n = room->r_instance.size();
  // Only objects on the list answer the event (most do not). The list is
  // looked up again after an event ran, which may have rebuilt it.
  const auto* list = EventList(kEvOther, kOtherAnimationEnd);
  for (size_t i = 0; i < n && i < room->r_instance.size(); ++i) {
    PrefetchAhead(room->r_instance, i);
    CInstance* inst = room->r_instance[i];
    if (inst->i_marked) continue;
    inst->i_imageindex += inst->i_imagespeed;
    const int32_t frames = inst->ImageNumber();
    // floor(i) >= n exactly when i >= n, n being whole.
    if (inst->i_imageindex >= frames) {
      inst->i_imageindex -= frames;
      if (list && !list->empty() && std::binary_search(list->begin(), list->end(), inst->i_objectindex)) {
        Perform(inst, inst, kEvOther, kOtherAnimationEnd);
        list = EventList(kEvOther, kOtherAnimationEnd);
      }
    }
  }
}

namespace {
// The first free "screenshotN.png", N from 100 upward.
std::string ScreenshotName() {
  for (int n = 100;; ++n) {
    std::string name = "screenshot" + std::to_string(n) + ".png";
    std::error_code ec;
    if (!std::filesystem::exists(name, ec) || n >= 100000) return name;
  }
}
}  // namespace

void BuiltinKeys() {
  int32_t& key = KeyboardKey();
  int32_t k = key;
  // A key pressed and released since the last step no longer shows in
  // keyboard_key, but was pressed all the same.
  if (k == 0) {
    const RInputState& in = InputState();
    const int32_t last = in.keyboard_lastkey;
    if (last > 0 && last < kKeyCount && in.key_pressed[last] && !in.key_down[last]) k = last;
  }
  if (k == 0) return;
  const GameSettings& s = CurrentSettings();
  switch (k) {
    case 112:  // F1
      if (!s.opt_f1help) return;
      key = 0;
      if (g_hooks.show_info) g_hooks.show_info();
      Input_Clear();
      return;
    case 27:  // Esc
      if (!s.opt_escend) return;
      key = 0;
      RoomRequest = kRequestEnd;
      return;
    case 115:  // F4
      if (!s.opt_f4fullscreen) return;
      key = 0;
      if (g_hooks.toggle_fullscreen) g_hooks.toggle_fullscreen();
      return;
    case 116:  // F5
    case 117: {  // F6
      if (!s.opt_f5save) return;
      auto fn = k == 116 ? g_hooks.save_game : g_hooks.load_game;
      const std::string save = "_save" + std::to_string(GameId()) + ".sav";
      key = 0;
      if (fn) fn(save);
      return;
    }
    case 120:  // F9
      if (!s.opt_f9screenshot) return;
      key = 0;
      if (g_hooks.screenshot) g_hooks.screenshot(ScreenshotName());
      return;
    default:
      return;
  }
}

void DoStep() {
  CLiveRoom* room = CurrentRoom();
  if (!room) return;
  // A frozen game does nothing while its window is not the active one.
  const bool active = platform::InputWindowActive();
  if (CurrentSettings().opt_freeze && !active) return;
  InputBuiltinKeys();
  // F6 may have loaded a saved game: the step goes on in its room.
  room = CurrentRoom();
  if (!room) return;
  if (!active) Input_Clear();
  for (size_t i = 0; i < room->r_instance.size(); ++i) {
    PrefetchAhead(room->r_instance, i);
    CInstance* inst = room->r_instance[i];
    inst->i_xprevious = inst->i_x;
    inst->i_yprevious = inst->i_y;
    inst->i_pathpositionprevious = inst->i_pathposition;
  }
  StepTriggers(kTriggerBeginStep);
  Pass(kEvStep, kStepBegin);
  if (Pending()) return;
  StepTimeLines();
  if (Pending()) return;
  StepAlarms();
  if (Pending()) return;
  StepKeyboard();
  if (Pending()) return;
  StepJoystick();
  if (Pending()) return;
  StepMouse();
  if (Pending()) return;
  StepTriggers(kTriggerStep);
  Pass(kEvStep, kStepNormal);
  if (Pending()) return;
  StepMotion();
  StepBoundaries();
  if (Pending()) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = g_timing.on ? Clock::now() : Clock::time_point();
  StepCollisions();
  if (g_timing.on) g_timing.collision_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  if (Pending()) return;
  StepTriggers(kTriggerEndStep);
  Pass(kEvStep, kStepEnd);
  if (Pending()) return;
  if (g_hooks.particles) g_hooks.particles();
  room->RemoveMarked();
  if (AutoDraw) DrawRoom();
  room->r.ScrollBackground();
  StepAnimation();
  ++CursorFrame;
  if (g_hooks.debug_refresh) g_hooks.debug_refresh();
  Input_ForgetEdges();
  if (g_hooks.age_depth_buffers) g_hooks.age_depth_buffers();
}

void InstallInstanceWorld() {
  static WorldView view;
  SetInstanceWorld(&view);
  TemporaryInstanceHooks t;
  t.create = []() { return MakeTemporaryInstance(); };
  t.destroy = [](CInstance* i) { FreeTemporaryInstance(i); };
  SetTemporaryInstanceHooks(t);
}

}  // namespace zr
