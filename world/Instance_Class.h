// Instances: live copies of objects in the current room, with position,
// motion, animation, alarms, a path and a time line, and their own variables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "code/Variable_Class.h"

namespace zr {

class CObject;

inline constexpr int kAlarmCount = 12;
// The box of an instance that has neither a sprite nor a mask.
inline constexpr int32_t kNoBox = -100000;

struct RBox {
  int32_t left = kNoBox, top = kNoBox, right = kNoBox, bottom = kNoBox;
};

// What instances need to know of a sprite. The sprite tables live in the
// graphics layer, which installs the query; until then no sprite exists.
struct RSpriteInfo {
  int32_t frames = 0;
  int32_t width = 0, height = 0;
  int32_t xorigin = 0, yorigin = 0;
  RBox box;  // the sprite's own bounding box (left, top, right, bottom)
};
using TSpriteQuery = bool (*)(int32_t sprite, RSpriteInfo& info);
void SetSpriteQuery(TSpriteQuery query);
// False (info untouched) when the sprite does not exist.
bool QuerySprite(int32_t sprite, RSpriteInfo& info);
// Counts every recomputation of an instance's box (the collision search
// checks with it that its index of boxes is still current).
extern uint64_t g_box_changes;
inline uint64_t BoxChanges() { return g_box_changes; }

// Instances are cache-line aligned and come from a pool of their own, so
// that the instances of a room lie side by side in memory.
class alignas(64) CInstance {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  CInstance() = default;
  // Object, position and id, every other field at its default, the box computed.
  CInstance(int32_t id, int32_t objectindex, double x, double y);
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  // A copy of every field of `other` (the variables deeply), id included.
  void Assign(const CInstance& other);

  void SetObjectIndex(int32_t index);
  void SetSpriteIndex(int32_t index);
  void SetMaskIndex(int32_t index);
  void SetImageXScale(double v);
  void SetImageYScale(double v);
  void SetImageAngle(double v);
  void SetPosition(double x, double y) {
    if (x == i_x && y == i_y) return;
    i_x = x;
    i_y = y;
    // Without sprite and mask the box is the point box whatever the
    // position; it was set so when the last of them went.
    if (i_maskindex < 0 && i_spriteindex < 0) ++g_box_changes;
    else ComputeBoundingBox();
  }
  void SetDirection(double v);
  void SetSpeed(double v);
  void SetHspeed(double v);
  void SetVspeed(double v);
  void AddTo_Speed(double amount, double dir);
  // Friction and gravity for one step.
  void Adapt_Speed();
  void ComputeBoundingBox() {
    ++g_box_changes;
    if (i_maskindex < 0 && i_spriteindex < 0) i_bbox = RBox{};  // a point
    else ComputeSpriteBox();
  }
  // Frames of the instance's sprite; 0 without one.
  int32_t ImageNumber() const { return i_spriteindex < 0 ? 0 : SpriteFrames(); }
  // Whether the sprite or the mask sprite exists (else the position is a point).
  bool HasBox() const;

  int32_t GetAlarm(int32_t i) const { return i >= 0 && i < kAlarmCount ? i_timer[size_t(i)] : -1; }
  void SetAlarm(int32_t i, int32_t v) {
    if (i >= 0 && i < kAlarmCount) i_timer[size_t(i)] = v;
  }
  // Marks the instance as destroyed: it answers no more and goes when the
  // step ends.
  void Mark() { i_marked = true; }
  void SetTimeLineRunning(bool on) { i_timelinerunning = on; }
  void SetPathPosition(double p) { i_pathposition = p < 0 ? 0 : p > 1 ? 1 : p; }
  void SetPathPositionPrevious(double p) { i_pathpositionprevious = p < 0 ? 0 : p > 1 ? 1 : p; }

  // The fields every step reads or writes for every instance come first,
  // so that a pass over thousands of instances touches few cache lines.
  // First line: position and motion (the step's start, the motion phase).
  double i_x = 0, i_y = 0;
  double i_xprevious = 0, i_yprevious = 0;
  double i_hspeed = 0, i_vspeed = 0;
  double i_pathposition = 0, i_pathpositionprevious = 0;
  // Second line: what the passes over all instances check (motion, alarms,
  // animation, dispatch), so that most of them load this line alone.
  double i_friction = 0;
  double i_gravity = 0;
  double i_imageindex = 0;
  double i_imagespeed = 1;
  int32_t i_spriteindex = -1;
  int32_t i_maskindex = -1;
  int32_t i_objectindex = -1;
  int32_t i_pathindex = -1;
  int32_t i_id = 0;
  bool i_marked = false;
  bool i_deactivated = false;
  // The destroy event is running (a second destroy is ignored).
  bool i_destroying = false;
  bool i_timelinerunning = false;
  CObject* i_object = nullptr;
  // Third line: the variables and the first eight alarms, which the alarm
  // phase loads just before the step event needs the variables.
  CVariableList i_vars;
  std::array<int32_t, kAlarmCount> i_timer{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Fourth line: the last alarms, what code and collisions read.
  double i_speed = 0;
  double i_direction = 0;
  RBox i_bbox;
  double i_gravitydir = 270;
  double i_depth = 0;
  // the rest
  double i_imagescalex = 1, i_imagescaley = 1;
  double i_imageangle = 0;
  double i_imagealpha = 1;
  uint32_t i_imageblend = 0xFFFFFF;
  bool i_visible = true, i_solid = false, i_persistent = false;
  double i_xstart = 0, i_ystart = 0;
  double i_pathspeed = 0;
  double i_pathscale = 1;
  double i_pathorientation = 0;
  int32_t i_pathend = 0;
  double i_pathxstart = 0, i_pathystart = 0;
  int32_t i_timelineindex = -1;
  double i_timelineposition = 0;
  double i_timelinespeed = 1;
  bool i_timelineloop = false;
  std::string i_initcode;

 private:
  int32_t SpriteFrames() const;
  void ComputeSpriteBox();
  void SpeedFromComponents();
  void ComponentsFromSpeed();
};

// Passes over many instances start loading the fields of an instance some
// positions ahead of the one they work on, so that memory keeps pace: far
// ahead for passes that do little per instance, nearer for passes that run
// events, which also load the variables of the instance after next.
inline void PrefetchInstance(const CInstance* inst) {
  const char* p = reinterpret_cast<const char*>(inst);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + 128);
  __builtin_prefetch(p + 192);
}
template <class List>
inline void PrefetchAhead(const List& list, size_t i) {  // passes with little work per instance
  if (i + 16 < list.size()) PrefetchInstance(list[i + 16]);
}
template <class List>
inline void PrefetchAheadForEvents(const List& list, size_t i) {
  if (i + 4 < list.size()) PrefetchInstance(list[i + 4]);
  if (i + 2 < list.size()) list[i + 2]->i_vars.Prefetch();
}

}  // namespace zr
