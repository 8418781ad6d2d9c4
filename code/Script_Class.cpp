// Scripts: the resource, the script table, compiling, the script call with
// its argument slots, and the builtin functions on scripts.
#include "Script_Class.h"

#include <algorithm>

#include "Code_Error.h"
#include "Code_Exec.h"
#include "Code_Function.h"
#include "Code_Main.h"
#include "Variable_Class.h"
#include "runner/GameSettings.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"
#include "runner/Support_Stream.h"

namespace zr {

// ---- CScript --------------------------------------------------------------------

CScript::CScript() = default;
CScript::~CScript() = default;

void CScript::Clear() {
  s_code.reset();
  s_text.clear();
}

bool CScript::LoadFromStream(CStream& s) {
  Clear();
  if (fields::ReadFields(s, *this)) return true;
  Clear();
  return false;
}

void CScript::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

bool CScript::Compile() {
  s_code = std::make_unique<CCode>(s_text, false);
  return s_code->Compile();
}

// ---- The script table ---------------------------------------------------------------

namespace {

// The compiler resolves a script's name, used without parentheses, to its index.
void InstallLookup() { SetResourceLookup(ResourceKind::Script, &FindScript); }

ResourceTable<CScript>& Scripts() {
  static ResourceTable<CScript> t("scripts", ResetStage::Resources, InstallLookup);
  return t;
}
// Made, and so registered, at start-up; calls reach the table through it
// without the guard of Scripts().
ResourceTable<CScript>* const g_scripts = &Scripts();

}  // namespace

int32_t ScriptCount() { return Scripts().Count(); }
bool ScriptExists(int32_t index) { return Scripts().Exists(index); }
CScript* GetScript(int32_t index) { return Scripts().Get(index); }
int32_t FindScript(std::string_view name) { return Scripts().Find(name); }
std::string ScriptName(int32_t index) { return Scripts().Name(index); }
void ClearScripts() {
  Scripts().Clear();
  InstallLookup();
}

int32_t AddScript(std::string name, std::unique_ptr<CScript> script) {
  const int32_t index = Scripts().Add(std::move(name), std::move(script));
  InstallLookup();
  return index;
}

bool LoadScripts(const std::vector<RawResource>& chunk) {
  const bool ok = Scripts().Load(chunk, kScripts, [](CStream& s, CScript& script) { return script.LoadFromStream(s); });
  InstallLookup();
  return ok;
}

bool CompileScripts() {
  for (int32_t i = 0; i < ScriptCount(); ++i) {
    CScript* s = GetScript(i);
    if (!s || s->Compile()) continue;
    ReportFatal("COMPILATION ERROR in Script: " + ScriptName(i) + "\r" + ErrorText());
    ClearError();
    return false;
  }
  return true;
}

// ---- The script call -------------------------------------------------------------------

namespace {

// The run of `code` in a frame of its own with the arguments in its slots;
// "ERROR" in the result when it fails. Inlined into the script call, which
// every call of a script from the interpreter takes.
__attribute__((always_inline)) inline bool RunInFrame(const CCode* code, std::string_view name, CInstance* self,
                                                      CInstance* other, const RValue* args, int argc,
                                                      RValue& result) {
  ArgumentFrame frame;  // slots, count and name of its own; the caller's come back on return
  RArgumentFrame& a = *g_args;
  a.count = argc;
  a.script = name;
  for (int i = 0; i < argc; ++i) CopyValue(a.slots[i], args[i]);
  for (int i = argc; i < a.dirty; ++i) SetReal(a.slots[i], 0.0);
  a.dirty = argc;
  SetReal(result, 0.0);
  if (Run(self, other, code, result)) return true;
  SetString(result, "ERROR");
  return false;
}

// A script whose text did not compile: running it records the internal error.
__attribute__((noinline)) bool RunUncompiled(const CScript& script, std::string_view name, CInstance* self,
                                             CInstance* other, const RValue* args, int argc, RValue& result) {
  CCode uncompiled(script.s_text, false);
  return RunInFrame(&uncompiled, name, self, other, args, argc, result);
}

__attribute__((noinline)) void PrefixScriptName(std::string_view name) {
  PrefixErrorText("In script " + std::string(name) + ":");
}

__attribute__((noinline)) bool WrongArgumentCount(std::string_view name, int32_t need, bool at_least, int argc) {
  SetErrorText("Illegal argument count calling script \"" + std::string(name) + "\".\r" + "Script requires " +
               (at_least ? "at least " : "") + std::to_string(need) + " arguments, " + std::to_string(argc) +
               " have been supplied.");
  return false;
}

}  // namespace

bool RunWithArguments(const CCode* code, const std::string& name, CInstance* self, CInstance* other,
                      const RValue* args, int argc, RValue& result) {
  return RunInFrame(code, name, self, other, args, std::clamp(argc, 0, kMaxArguments), result);
}

bool CallScript(int32_t index, CInstance* self, CInstance* other, const RValue* args, int argc, RValue& result,
                bool check_args) {
  CScript* script = g_scripts->Get(index);
  if (!script) return false;
  argc = std::clamp(argc, 0, kMaxArguments);
  const std::string& name = g_scripts->Name(index);
  const CCode* code = script->s_code.get();
  if (!code) {
    const bool ok = RunUncompiled(*script, name, self, other, args, argc, result);
    if (!ok) PrefixScriptName(name);
    return ok;
  }
  bool ok = RunInFrame(code, name, self, other, args, argc, result);
  if (!ok) PrefixScriptName(name);
  if (check_args && CurrentSettings().opt_checkargs) {
    const int32_t need = code->i_Args;
    const bool uses_array = code->i_ArgArray;
    if (uses_array ? argc < need : argc != need) ok = WrongArgumentCount(name, need, uses_array, argc);
  }
  return ok;
}

// ---- Builtin functions on scripts ----------------------------------------------------------

namespace {

int32_t IndexArg(const RValue& v) { return RoundToInt32(RealOf(v)); }

void F_ScriptExists(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetReal(result, ScriptExists(IndexArg(args[0])) ? 1 : 0);
}

void F_ScriptGetName(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  SetString(result, ScriptName(IndexArg(args[0])));
}

void F_ScriptGetText(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  CScript* s = GetScript(IndexArg(args[0]));
  SetString(result, s ? s->s_text : std::string());
}

void F_ScriptExecute(CInstance* self, CInstance* other, int argc, RValue& result, RValue* args) {
  int32_t index = IndexArg(args[0]);
  if (!ScriptExists(index)) {
    ReportFunctionError("Trying to execute non-existing script.");
    SetReal(result, 0);
    return;
  }
  if (!CallScript(index, self, other, args + 1, std::max(argc - 1, 0), result, true)) {
    ReportInContext(ErrorText(), false);
    ClearError();
  }
}

}  // namespace

void BindScriptFunctions() {
  BindFunction("script_exists", F_ScriptExists);
  BindFunction("script_get_name", F_ScriptGetName);  // and script_name
  BindFunction("script_get_text", F_ScriptGetText);
  BindFunction("script_execute", F_ScriptExecute);
}

}  // namespace zr
