// Reading the triggers chunk into the trigger table, and the stored form of a
// trigger for the packer.
#include "Trigger_Class.h"
#include "runner/GameFile.h"

namespace zr {

bool LoadTriggers(const std::vector<RawResource>& chunk) {
  ClearTriggers();
  std::vector<uint8_t> record;
  for (const RawResource& r : chunk) {
    if (!r.exists) {
      AddTrigger(nullptr);
      continue;
    }
    if (!r.ReadRecord(record, kTriggers)) return false;
    auto t = std::make_unique<CTrigger>();
    CStream s = CStream::View(record.data(), record.size());
    if (!t->LoadFromStream(s)) return false;
    AddTrigger(std::move(t));
  }
  return true;
}

RawResource MakeTriggerResource(const CTrigger& trigger) {
  CStream s;
  trigger.SaveToStream(s);
  return RawResource::Make(kTriggers, std::string(), s.Buffer());
}

}  // namespace zr
