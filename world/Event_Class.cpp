/*
 * Holds the action list that one event runs, plus the text names of events used in messages.
 * Loading clears the event, reads its record through the shared field reader and then resolves
 * every action. A failed read leaves the event empty. AddAction keeps e_number equal to the list
 * size, which is the bound GetAction checks. EventName dispatches on the event type to the key,
 * mouse, other, object and trigger name helpers.
 */
#include "Event_Class.h"

#include "Object_Class.h"
#include "Trigger_Class.h"
#include "runner/Record_Fields.h"
#include "runner/Support_Stream.h"

namespace zr {

CEvent::CEvent() = default;
CEvent::~CEvent() = default;

// Both the list and e_number are reset together, so GetAction finds nothing once the event is
// cleared.
void CEvent::Clear() {
  e_actions.clear();
  e_number = 0;
}

bool CEvent::LoadFromStream(CStream& s, const RActionLoad& load) {
  // Clearing first keeps actions from an earlier load out of the new list. Clearing again on
  // failure drops any actions that were read before the error.
  Clear();
  if (!fields::ReadFields(s, *this)) {
    Clear();
    return false;
  }
  // Fields does not resolve the actions' functions, so each action is resolved here, and only
  // after a complete, successful read.
  for (auto& a : e_actions) a->Resolve(load);
  return true;
}

void CEvent::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

CAction& CEvent::AddAction(CAction action) {
  e_actions.push_back(std::make_unique<CAction>(std::move(action)));
  // e_number is recomputed from the list size so that GetAction's bound matches the actions
  // actually present.
  e_number = int32_t(e_actions.size());
  // Each action has its own heap allocation, so the returned reference stays valid while further
  // actions are appended.
  return *e_actions.back();
}

CAction& CEvent::AddCodeAction(std::string_view text) { return AddAction(CAction::CreateCode(text)); }

// The bound is e_number rather than the vector size, so both must agree, as AddAction and Fields
// keep them.
CAction* CEvent::GetAction(int32_t i) { return i >= 0 && i < e_number ? e_actions[size_t(i)].get() : nullptr; }
const CAction* CEvent::GetAction(int32_t i) const {
  return i >= 0 && i < e_number ? e_actions[size_t(i)].get() : nullptr;
}

// ---- Names ------------------------------------------------------------------

std::string KeyName(int32_t key) {
  switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // Digits and capital letters use their own character code; for example, 65 gives "A-key".
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key)) + "-key";
  // Codes 96 to 105 map to keypad digits; for example, 98 gives "Keypad 2".
  if (key >= 96 && key <= 105) return "Keypad " + std::to_string(key - 96);
  // Codes 112 to 123 map to F1 to F12; for example, 113 gives "F2".
  if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
  return "<unknown>";
}

std::string MouseEventName(int32_t n) {
  static const char* const kButtons[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                         "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
  static const char* const kDirections[] = {"Left", "Right", "Up", "Down"};
  static const char* const kGlobal[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                        "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                        "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
  if (n >= 0 && n <= 11) return kButtons[n];
  // There are two joystick blocks of 15 numbers each. For example, 33 falls in block 2 at offset 2
  // and gives "Joystick 2 Up", while 21 gives "Joystick 1 Button 1". Offset 4 in either block
  // matches nothing and ends as "<unknown>".
  for (int j = 0; j < 2; ++j) {
    const int32_t base = 16 + 15 * j;  // 16 for joystick 1, 31 for joystick 2
    const std::string stick = "Joystick " + std::to_string(j + 1) + " ";
    if (n >= base && n < base + 4) return stick + kDirections[n - base];
    if (n >= base + 5 && n < base + 13) return stick + "Button " + std::to_string(n - base - 4);
  }
  if (n >= 50 && n <= 58) return kGlobal[n - 50];
  if (n == 60) return "Mouse Wheel Up";
  if (n == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

std::string OtherEventName(int32_t n) {
  static const char* const kNames[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                       "Room Start",   "Room End",           "No More Lives", "Animation End",
                                       "End Of Path",  "No More Health"};
  if (n >= 0 && n <= 9) return kNames[n];
  // Numbers 10 to 25 map to user events 0 to 15; for example, 13 gives "User Defined 3".
  if (n >= 10 && n <= 25) return "User Defined " + std::to_string(n - 10);
  if (n == 30) return "Close Button";
  if (n >= 40 && n <= 47) return "Outside View " + std::to_string(n - 40);
  if (n >= 50 && n <= 57) return "Boundary View " + std::to_string(n - 50);
  return "<unknown>";
}

std::string EventName(int32_t type, int32_t number) {
  switch (type) {
    case kEvCreate: return "Create Event";
    case kEvDestroy: return "Destroy Event";
    case kEvAlarm: return "Alarm Event for alarm " + std::to_string(number);
    case kEvStep: {
      // Number 0 leaves the prefix empty, giving " Step Event" with a leading space. Numbers above
      // 2 give "<unknown> Step Event".
      const char* prefix = number == 0 ? "" : number == 1 ? "Begin" : number == 2 ? "End" : "<unknown>";
      return std::string(prefix) + " Step Event";
    }
    case kEvCollision: return "Collision Event with object " + ObjectName(number);
    case kEvKeyboard: return "Keyboard Event for " + KeyName(number) + " Key";
    case kEvMouse: return "Mouse Event for " + MouseEventName(number);
    case kEvOther: return "Other Event: " + OtherEventName(number);
    case kEvDraw: return "Draw Event";
    case kEvKeyPress: return "Key Press Event for " + KeyName(number) + " Key";
    case kEvKeyRelease: return "Key Release Event for " + KeyName(number) + " Key";
    case kEvTrigger: {
      const CTrigger* t = GetTrigger(number);
      // A trigger number that GetTrigger no longer resolves is named "<Deleted>".
      return "Trigger Event: " + (t ? t->i_name : std::string("<Deleted>"));
    }
    default: return "<Unknown Event>";
  }
}

const char* EventTypeWord(int32_t type) {
  static const char* const kWords[kEventTypeCount] = {"create",    "destroy",  "alarm",      "step",
                                                      "collision", "keyboard", "mouse",      "other",
                                                      "draw",      "keypress", "keyrelease", "trigger"};
  // An out-of-range type returns an empty string rather than null, so callers can use the result
  // directly.
  return type >= 0 && type < kEventTypeCount ? kWords[type] : "";
}

}  // namespace zr
