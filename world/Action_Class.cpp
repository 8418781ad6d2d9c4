#include "Action_Class.h"

#include "code/Code_Main.h"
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
  try {
    if (s.ReadInteger() != kVersion) return false;
    CAction a;
    a.act_libid = s.ReadInteger();
    a.act_id = s.ReadInteger();
    a.act_kind = s.ReadInteger();
    a.act_userelative = s.ReadBoolean();
    a.act_isquestion = s.ReadBoolean();
    a.act_useapplyto = s.ReadBoolean();
    a.act_exetype = s.ReadInteger();
    a.act_functionname = s.ReadString();
    a.act_codestring = s.ReadString();
    a.act_argumentcount = s.ReadInteger();
    a.act_argtypecount = s.ReadInteger();
    if (a.act_argtypecount < 0 || a.act_argtypecount > kMaxActionArguments) return false;
    for (int32_t i = 0; i < a.act_argtypecount; ++i) a.act_argtype[size_t(i)] = s.ReadInteger();
    a.act_who = s.ReadInteger();
    a.act_relative = s.ReadBoolean();
    a.act_argstringcount = s.ReadInteger();
    if (a.act_argstringcount < 0 || a.act_argstringcount > kMaxActionArguments) return false;
    for (int32_t i = 0; i < a.act_argstringcount; ++i) a.act_argstring[size_t(i)] = s.ReadString();
    a.act_isnot = s.ReadBoolean();
    // The count in use can never exceed the slots there are.
    if (a.act_argumentcount < 0 || a.act_argumentcount > kMaxActionArguments) return false;

    if (load.find_function && !a.act_functionname.empty()) a.act_functionid = load.find_function(a.act_functionname);
    if (a.act_exetype == kExeFunction && a.act_functionid < 0 && load.report)
      load.report("Failed to locate action function " + a.act_functionname);
    *this = std::move(a);
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

void CAction::SaveToStream(CStream& s) const {
  s.WriteInteger(kVersion);
  s.WriteInteger(act_libid);
  s.WriteInteger(act_id);
  s.WriteInteger(act_kind);
  s.WriteBoolean(act_userelative);
  s.WriteBoolean(act_isquestion);
  s.WriteBoolean(act_useapplyto);
  s.WriteInteger(act_exetype);
  s.WriteString(act_functionname);
  s.WriteString(act_codestring);
  s.WriteInteger(act_argumentcount);
  s.WriteInteger(act_argtypecount);
  for (int32_t i = 0; i < act_argtypecount; ++i) s.WriteInteger(act_argtype[size_t(i)]);
  s.WriteInteger(act_who);
  s.WriteBoolean(act_relative);
  s.WriteInteger(act_argstringcount);
  for (int32_t i = 0; i < act_argstringcount; ++i) s.WriteString(act_argstring[size_t(i)]);
  s.WriteBoolean(act_isnot);
}

}  // namespace zr
