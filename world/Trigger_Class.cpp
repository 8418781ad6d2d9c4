/*
 * Implements a trigger's reset, its record load and save through the shared field list, the
 * compile of its condition, and one process-wide table of triggers. A trigger's i_code stays empty
 * until Prepare succeeds.
 */
#include "Trigger_Class.h"

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"
#include "runner/Support_Stream.h"

namespace zr {

CTrigger::CTrigger() = default;
CTrigger::~CTrigger() = default;

void CTrigger::Clear() {
  i_name.clear();
  i_condition.clear();
  i_code.reset();
  i_constname.clear();
  i_moment = kTriggerBeginStep;
}

bool CTrigger::LoadFromStream(CStream& s) {
  // Clearing first means fields the record does not set keep their defaults, and nothing from an
  // earlier trigger remains.
  Clear();
  if (fields::ReadFields(s, *this)) return true;
  // Cleared again so a partly read record never survives a failed load.
  Clear();
  return false;
}

void CTrigger::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

namespace {
// Triggers carry their own names; the slots' names stay empty.
ResourceTable<CTrigger>& Triggers() {
  // A function-local static, built on its first call; the file-scope reference below forces that
  // call during start-up.
  static ResourceTable<CTrigger> t("triggers", ResetStage::Resources);
  return t;
}
const ResourceTable<CTrigger>& kTriggersTable = Triggers();  // made, and so registered, at start-up
}  // namespace

int32_t TriggerCount() { return Triggers().Count(); }
bool TriggerExists(int32_t index) { return Triggers().Exists(index); }
CTrigger* GetTrigger(int32_t index) { return Triggers().Get(index); }
std::string TriggerName(int32_t index) {
  return TriggerExists(index) ? GetTrigger(index)->i_name : kUndefinedResourceName;
}
void ClearTriggers() { Triggers().Clear(); }
int32_t AddTrigger(std::unique_ptr<CTrigger> trigger) { return Triggers().Add(std::string(), std::move(trigger)); }

bool LoadTriggers(const std::vector<RawResource>& chunk) {
  return Triggers().Load(chunk, kTriggers, [](CStream& s, CTrigger& t) { return t.LoadFromStream(s); });
}

bool CTrigger::Prepare() {
  // The code is compiled into a local and moved into i_code only on success, so a failed compile
  // leaves the previous i_code in place. ClearError beforehand means ErrorText holds only this
  // compile's messages; clearing after the report keeps them out of later checks.
  auto code = std::make_unique<CCode>(i_condition, false);
  ClearError();
  if (!code->Compile()) {
    ReportFatal("COMPILATION ERROR in condition of trigger " + i_name + "\r" + ErrorText());
    ClearError();
    return false;
  }
  i_code = std::move(code);
  return true;
}

}  // namespace zr
