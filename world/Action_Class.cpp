/*
 * Builds, clears, reads, writes and resolves action records. Reading goes through
 * `fields::ReadFields` over `Fields`, and then the function name is resolved through the caller's
 * `RActionLoad`.
 */
#include "Action_Class.h"

#include "code/Code_Main.h"
#include "runner/Record_Fields.h"
#include "runner/Support_Stream.h"

namespace zr {

CAction::CAction() = default;
CAction::CAction(int32_t kind) : act_kind(kind) {}
CAction::~CAction() = default;
CAction::CAction(CAction&&) noexcept = default;
CAction& CAction::operator=(CAction&&) noexcept = default;

CAction CAction::CreateCode(std::string_view text) {
  CAction a(kActionCode);
  a.act_exetype = kExeCode;
  a.act_argstring[0] = std::string(text);
  return a;
}

void CAction::Clear() { *this = CAction(); }

bool CAction::LoadFromStream(CStream& s, const RActionLoad& load) {
  Clear();
  // The record is read into a fresh action and moved in only on success, so a failed read leaves
  // `*this` in the state `Clear` set.
  CAction a;
  if (!fields::ReadFields(s, a)) return false;
  a.Resolve(load);
  *this = std::move(a);
  return true;
}

void CAction::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

void CAction::Resolve(const RActionLoad& load) {
  // A name is resolved only when `find_function` is set, but any action whose execution type is
  // function and that is left unresolved is reported.
  if (load.find_function && !act_functionname.empty()) act_functionid = load.find_function(act_functionname);
  if (act_exetype == kExeFunction && act_functionid < 0 && load.report)
    load.report("Failed to locate action function " + act_functionname);
}

}  // namespace zr
