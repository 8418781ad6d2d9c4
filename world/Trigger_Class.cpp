#include "Trigger_Class.h"

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "runner/Game_Tables.h"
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
  Clear();
  try {
    if (s.ReadInteger() != kVersion) return false;
    i_name = s.ReadString();
    i_condition = s.ReadString();
    i_moment = s.ReadInteger();
    i_constname = s.ReadString();
    return true;
  } catch (const StreamError&) {
    Clear();
    return false;
  }
}

void CTrigger::SaveToStream(CStream& s) const {
  s.WriteInteger(kVersion);
  s.WriteString(i_name);
  s.WriteString(i_condition);
  s.WriteInteger(i_moment);
  s.WriteString(i_constname);
}

namespace {
std::vector<std::unique_ptr<CTrigger>>& Triggers() {
  static std::vector<std::unique_ptr<CTrigger>> t;
  return t;
}
}  // namespace

int32_t TriggerCount() { return int32_t(Triggers().size()); }
bool TriggerExists(int32_t index) { return index >= 0 && index < TriggerCount() && Triggers()[size_t(index)]; }
CTrigger* GetTrigger(int32_t index) { return TriggerExists(index) ? Triggers()[size_t(index)].get() : nullptr; }
std::string TriggerName(int32_t index) { return TriggerExists(index) ? GetTrigger(index)->i_name : "<undefined>"; }
void ClearTriggers() { Triggers().clear(); }
const GameTable kTriggersTable("triggers", ResetStage::Resources, ClearTriggers);

int32_t AddTrigger(std::unique_ptr<CTrigger> trigger) {
  Triggers().push_back(std::move(trigger));
  return TriggerCount() - 1;
}

bool CTrigger::Prepare() {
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
