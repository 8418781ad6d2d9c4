// The stored form of a trigger for the packer.
#include "Trigger_Class.h"
#include "runner/GameFile.h"

namespace zr {

RawResource MakeTriggerResource(const CTrigger& trigger) {
  CStream s;
  trigger.SaveToStream(s);
  return RawResource::Make(kTriggers, std::string(), s.Buffer());
}

}  // namespace zr
