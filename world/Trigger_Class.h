// Triggers: named conditions tested every step that raise the trigger event,
// and the trigger table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zr {

class CCode;
class CStream;
struct RawResource;

// i_moment values: when in the step the condition is tested.
enum : int32_t { kTriggerStep = 0, kTriggerBeginStep = 1, kTriggerEndStep = 2 };

class CTrigger {
 public:
  static constexpr int32_t kVersion = 800;

  CTrigger();
  ~CTrigger();
  CTrigger(const CTrigger&) = delete;
  CTrigger& operator=(const CTrigger&) = delete;

  void Clear();
  // Clears, then reads the record. False for another version or a short record.
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  // Compiles the condition; a failure is reported as a fatal error.
  bool Prepare();

  // The fields of the record and of its project form (Record_Fields.h).
  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    v.Text("name", i_name);
    v.Code("condition", i_condition, [] { return std::string(".gml"); });
    v.Int("moment", i_moment);
    v.Text("constname", i_constname);
  }

  std::string i_name;
  std::string i_condition;
  std::unique_ptr<CCode> i_code;  // absent until prepared
  std::string i_constname;
  int32_t i_moment = kTriggerBeginStep;
};

// The trigger table: slots by trigger index (the number of the trigger event).
int32_t TriggerCount();
bool TriggerExists(int32_t index);
CTrigger* GetTrigger(int32_t index);
// The trigger's name, or "<undefined>" for an index that is not valid.
std::string TriggerName(int32_t index);
void ClearTriggers();
int32_t AddTrigger(std::unique_ptr<CTrigger> trigger);

// Fills the table from the triggers chunk; false at the first bad record.
bool LoadTriggers(const std::vector<RawResource>& chunk);
RawResource MakeTriggerResource(const CTrigger& trigger);

}  // namespace zr
