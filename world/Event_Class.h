// Events: the action list an object runs for one kind of happening, and the
// numbering of events with the names used in messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Action_Class.h"

namespace zr {

// Event types (o_events[type]).
enum : int32_t {
  kEvCreate = 0,
  kEvDestroy = 1,
  kEvAlarm = 2,
  kEvStep = 3,
  kEvCollision = 4,
  kEvKeyboard = 5,
  kEvMouse = 6,
  kEvOther = 7,
  kEvDraw = 8,
  kEvKeyPress = 9,
  kEvKeyRelease = 10,
  kEvTrigger = 11,
};
inline constexpr int kEventTypeCount = 12;

// Numbers within the step and other types used by the runner itself.
enum : int32_t { kStepNormal = 0, kStepBegin = 1, kStepEnd = 2 };
enum : int32_t {
  kOtherOutside = 0,
  kOtherBoundary = 1,
  kOtherGameStart = 2,
  kOtherGameEnd = 3,
  kOtherRoomStart = 4,
  kOtherRoomEnd = 5,
  kOtherNoMoreLives = 6,
  kOtherAnimationEnd = 7,
  kOtherEndOfPath = 8,
  kOtherNoMoreHealth = 9,
  kOtherUser0 = 10,
  kOtherCloseButton = 30,
  kOtherOutsideView0 = 40,
  kOtherBoundaryView0 = 50,
};

class CEvent {
 public:
  static constexpr int32_t kVersion = 400;

  CEvent();
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Clear();
  // Clears, then reads the event record: version 400, the action count and
  // the actions. False (event left empty) for another version or a bad action.
  bool LoadFromStream(CStream& s, const RActionLoad& load = {});
  void SaveToStream(CStream& s) const;
  // The fields of the record (Record_Fields.h); in a project form the list
  // "actions" of the object that stands for the event, each action's files
  // named base + "_actionN" (N from 1). Reading does not resolve the
  // actions' functions (CAction::Resolve).
  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    // The count is not trusted for an allocation beyond what the record holds.
    v.List("actions", e_actions, {.min_bytes = CAction::kMinRecordBytes, .negative_is_none = true},
           [](auto& v, std::unique_ptr<CAction>& a, size_t i) {
             if (!a) a = std::make_unique<CAction>();
             v.Under([i] { return "_action" + std::to_string(i + 1); }, [&] { a->Fields(v); });
           });
    if constexpr (V::kReading) e_number = int32_t(e_actions.size());
  }

  // Appends an action; returns it.
  CAction& AddAction(CAction action);
  // Appends a code action with `text`.
  CAction& AddCodeAction(std::string_view text);
  // Action i, or null outside 0 .. e_number-1.
  CAction* GetAction(int32_t i);
  const CAction* GetAction(int32_t i) const;

  // Each action has its own allocation, so an action stays where it is while
  // actions are added to the event during its run.
  std::vector<std::unique_ptr<CAction>> e_actions;
  int32_t e_number = 0;  // actions in use; an event with none counts as absent
};

// The name of event (type, number) in messages: "Create Event",
// "Alarm Event for alarm 3", "Collision Event with object obj_wall", ...
std::string EventName(int32_t type, int32_t number);
// Key names of keyboard events: "<Space>", "A-key", "Keypad 1", "F2", "<unknown>".
std::string KeyName(int32_t key);
// Names of mouse and other events; "<unknown>" for numbers without one.
std::string MouseEventName(int32_t number);
std::string OtherEventName(int32_t number);
// Lower-case word for an event type ("create", "keypress"), "" outside 0..11.
const char* EventTypeWord(int32_t type);

}  // namespace zr
