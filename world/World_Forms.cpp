/*
 * Converts objects to and from their JSON project form and registers the project forms of objects,
 * time lines, triggers and rooms. Time lines, triggers and rooms use the generic field form.
 * Objects need their own pair of routines because their events are stored as an "events" list next
 * to the fields. Each entry in that list gives a type, a number and the event's own fields, and
 * carries its code files in a subfolder.
 */
#include "World_Forms.h"

#include <filesystem>

#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "runner/GameFile.h"
#include "world/Room_Class.h"
#include "runner/Record_Fields.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

using forms::FormError;
using forms::Json;

// ---- Objects: the events ------------------------------------------------------------

int32_t EventType(const Json& j) {
  // A missing or non-object entry throws. A string is compared with the word of each event type in
  // turn, and an integer is returned as it stands; ObjectFromJson rejects it later if CreateEvent
  // returns null.
  auto it = j.is_object() ? j.find("type") : j.end();
  if (it == j.end()) throw FormError{"an event needs a \"type\""};
  if (it->is_number_integer()) return it->get<int32_t>();
  if (it->is_string())
    for (int32_t t = 0; t < kEventTypeCount; ++t)
      if (it->get<std::string>() == EventTypeWord(t)) return t;
  throw FormError{"unknown event type " + it->dump()};
}

// The fields of the object, then "events": [{"type": word, "number", "actions"}]
// with each event's files under base + "/" + word + number.
void ObjectToJson(const CObject& o, fields::JsonWriter& w, const fs::path&) {
  // Fields is a non-const member shared with readers, so the const object is cast to call it with
  // the writer.
  const_cast<CObject&>(o).Fields(w);
  Json events = Json::array();
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (const auto& slot : o.o_events[size_t(type)]) {
      Json e = w.Item(*slot.event, 0, [&](fields::JsonWriter& v, CEvent& event, size_t) {
        v.Entry()["type"] = EventTypeWord(type);
        v.Entry()["number"] = slot.number;
        // Each event's code files go under a folder named by type word and number; type word W
        // with number 2 gives "/W2".
        v.Under([&] { return "/" + std::string(EventTypeWord(type)) + std::to_string(slot.number); },
                [&] { event.Fields(v); });
      });
      events.push_back(std::move(e));
    }
  }
  w.Entry()["events"] = events;
}

void ObjectFromJson(fields::JsonReader& r, const fs::path&, CObject& o) {
  o.Fields(r);
  const Json& events = r.Array("events");
  for (size_t k = 0; k < events.size(); ++k) {
    const Json& e = events[k];
    const int32_t type = EventType(e);
    fields::JsonReader part = r.Part(e, "events", k);
    int32_t number = 0;
    part.Int("number", number);
    CEvent* ev = o.CreateEvent(type, number);
    if (!ev) throw FormError{"event " + std::to_string(type) + ", " + std::to_string(number) + " cannot exist"};
    // An event listed twice gets the actions of both entries.
    CEvent read;
    // Reads into a temporary event and moves its actions across, so a repeated type and number
    // appends rather than replaces.
    read.Fields(part);
    for (auto& a : read.e_actions) ev->AddAction(std::move(*a));
  }
}

}  // namespace

void RegisterWorldForms() {
  forms::RecordForm<CObject> objects;
  objects.to_json = ObjectToJson;
  objects.from_json = ObjectFromJson;
  forms::RegisterRecordForm(kObjects, std::move(objects));
  forms::RegisterRecordForm(kTimeLines, forms::FieldsForm<CTimeLine>());
  forms::RegisterRecordForm(kTriggers, forms::FieldsForm<CTrigger>());
  forms::RegisterRecordForm(kRooms, forms::FieldsForm<CRoom>());
}

}  // namespace zr
