// The builtin function table, the one id space and the argument slots.
#include "Code_Function.h"
#include "Function_References.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Builtin_Variables.h"
#include "Code_Error.h"
#include "Code_Exec.h"
#include "Function_Math.h"
#include "Function_String.h"
#include "Script_Class.h"
#include "Variable_Class.h"
#include "runner/GameSettings.h"
#include "runner/Game_Tables.h"

namespace zr {

// Called from RegisterBuiltinFunctions after the fixed rows are in place, so the BindFunction
// calls it makes find their names.
void BindScriptFunctions();  // Script_Class.cpp

namespace {

// The builtin table: `entries` and `groups` grow together in AppendFunction, so a builtin id
// indexes both, and `index` maps a name to that id.
struct FunctionTable {
  std::vector<RFunction> entries;
  // First index of each name; the table's names are unique, but a name
  // registered twice keeps its first index.
  std::unordered_map<std::string, int32_t> index;
  // For each index, the indices that share its routine (itself included).
  std::vector<std::vector<int32_t>> groups;
  // Names from the pending list; UnboundFunctionNames leaves these out.
  std::unordered_set<std::string> pending;
};

// A function-local static is built on its first call, so a lookup made from another file's static
// initialization still finds a constructed table.
FunctionTable& Table() {
  static FunctionTable t;
  return t;
}

// Set before the fill rather than after it, because the binders run during the fill call
// BindFunction, which calls RegisterBuiltinFunctions again; the flag makes that inner call return
// at once instead of recursing.
bool g_registered = false;
// Empty until SetExtensionHooks. With a null `find`, FindFunction skips extensions; with a null
// `arg_count` or `name`, extension ids answer kNoFunction or "<undefined>".
ExtensionHooks g_ext;

// Keeps the first 64 characters, so a 70-character name is stored cut, and a later lookup by its
// full name misses it.
std::string CutName(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), kMaxFunctionName)));
}

}  // namespace

void ReportFunctionError(std::string_view message) { ReportInContext(message, false); }

// ---- The builtin table ------------------------------------------------------

namespace {

// The id is the entry's position. When the size is a multiple of ten, capacity is reserved ten
// further ahead, so at 20 entries room is made for 30.
int32_t AppendFunction(std::string_view name, TRoutine routine, int32_t argnumb) {
  FunctionTable& t = Table();
  if (t.entries.size() % 10 == 0) t.entries.reserve(t.entries.size() + 10);
  int32_t id = static_cast<int32_t>(t.entries.size());
  RFunction f;
  f.f_name = CutName(name);
  f.f_routine = routine;
  f.f_argnumb = argnumb;
  // emplace leaves an existing key alone, so a repeated name is still appended but is reachable
  // only by its id.
  t.index.emplace(f.f_name, id);
  t.entries.push_back(std::move(f));
  // Each entry starts in a group of its own; RegisterBuiltinFunctions widens the group for
  // aliases.
  t.groups.push_back({id});
  return id;
}

}  // namespace

// Fills the fixed table first, so appended entries always take ids after every fixed row and those
// rows keep their ids.
int32_t RegisterFunction(std::string_view name, TRoutine routine, int32_t argnumb) {
  RegisterBuiltinFunctions();  // the fixed table comes first
  return AppendFunction(name, routine, argnumb);
}

void RegisterBuiltinFunctions() {
  if (g_registered) return;
  g_registered = true;
  FunctionTable& t = Table();
  t.entries.reserve(BuiltinFunctionRows().size());
  for (const FunctionRow& row : BuiltinFunctionRows()) {
    int32_t id = AppendFunction(row.name, nullptr, row.argnumb);
    // `index` holds only the rows appended so far, so an alias must name an earlier row; an
    // unknown or later name leaves the row in a group of its own.
    if (row.alias_of) {
      auto it = t.index.find(row.alias_of);
      if (it != t.index.end()) {
        // Both names share one group of indices.
        std::vector<int32_t>& g = t.groups[it->second];
        g.push_back(id);
        for (int32_t member : g) t.groups[member] = g;
      }
    }
  }
  for (const char* name : PendingFunctionNames()) t.pending.insert(name);
  // The binders run only after every row and alias is in place, because BindFunction finds nothing
  // for a name not yet appended.
  BindMathFunctions();
  BindStringFunctions();
  BindScriptFunctions();
  BindCodeFunctions();
}

// Binding any name of a group binds every name of that group. Only builtin names are searched, not
// scripts or extensions; for an unknown name nothing changes.
bool BindFunction(std::string_view name, TRoutine routine) {
  RegisterBuiltinFunctions();
  FunctionTable& t = Table();
  auto it = t.index.find(std::string(name));
  if (it == t.index.end()) return false;
  for (int32_t member : t.groups[it->second]) t.entries[member].f_routine = routine;
  return true;
}

int32_t FunctionCount() {
  RegisterBuiltinFunctions();
  return static_cast<int32_t>(Table().entries.size());
}

const RFunction* GetFunction(int32_t index) {
  RegisterBuiltinFunctions();
  const auto& e = Table().entries;
  if (index < 0 || index >= static_cast<int32_t>(e.size())) return nullptr;
  return &e[index];
}

// True both for names on the pending list and for names that no subsystem has bound.
bool FunctionIsPending(int32_t index) {
  const RFunction* f = GetFunction(index);
  return f && !f->f_routine;
}

std::vector<std::string> UnboundFunctionNames() {
  RegisterBuiltinFunctions();
  std::vector<std::string> out;
  for (const RFunction& f : Table().entries)
    if (!f.f_routine && !Table().pending.count(f.f_name)) out.push_back(f.f_name);
  return out;
}

// Unlike FindFunction, this looks at builtins only, so a script of the same name does not hide the
// builtin.
int32_t FindBuiltinFunction(std::string_view name) {
  RegisterBuiltinFunctions();
  auto it = Table().index.find(std::string(name));
  return it == Table().index.end() ? -1 : it->second;
}

namespace {
// One mark per builtin index, set when a function is noted as referenced; ForgetReferences empties
// it, and it is tied to the Resources reset stage below.
std::vector<bool>& References() {
  static std::vector<bool> marks;
  return marks;
}
void ForgetReferences() { References().clear(); }
const GameTable kReferencesTable("function references", ResetStage::Resources, ForgetReferences);
}  // namespace

void NoteFunctionReferenced(int32_t index) {
  if (index < 0 || index >= FunctionCount()) return;
  std::vector<bool>& marks = References();
  // Grows straight to the current function count, so later marks rarely resize; functions
  // registered afterwards grow it again when they are marked.
  if (marks.size() <= size_t(index)) marks.resize(size_t(FunctionCount()));
  marks[size_t(index)] = true;
}

// Indices never marked, or past the vector (everything after a reset), read as false.
bool FunctionReferenced(int32_t index) {
  const std::vector<bool>& marks = References();
  return index >= 0 && size_t(index) < marks.size() && marks[size_t(index)];
}

// ---- The one id space -------------------------------------------------------

void SetExtensionHooks(const ExtensionHooks& hooks) { g_ext = hooks; }

// Ids are decoded by their bases below: script 3 becomes 100003 and extension 2 becomes 500002. A
// script hides an extension of the same name, and both hide a builtin. The ranges stay apart only
// while builtins number under 100000 and script indices stay under 400000.
int32_t FindFunction(std::string_view name) {
  RegisterBuiltinFunctions();
  int32_t script = FindScript(name);
  if (script >= 0) return kScriptIdBase + script;
  if (g_ext.find) {
    int32_t ext = g_ext.find(name);
    if (ext >= 0) return kExtensionIdBase + ext;
  }
  auto it = Table().index.find(std::string(name));
  return it == Table().index.end() ? -1 : it->second;
}

// For a negative id, or a builtin id past the table, GetFunction returns nullptr and the answer is
// kNoFunction.
int32_t FunctionArgCount(int32_t id) {
  if (id >= kExtensionIdBase) return g_ext.arg_count ? g_ext.arg_count(id - kExtensionIdBase) : kNoFunction;
  if (id >= kScriptIdBase) return ScriptExists(id - kScriptIdBase) ? -1 : kNoFunction;
  const RFunction* f = GetFunction(id);
  return f ? f->f_argnumb : kNoFunction;
}

std::string FunctionName(int32_t id) {
  if (id >= kExtensionIdBase) return g_ext.name ? g_ext.name(id - kExtensionIdBase) : "<undefined>";
  if (id >= kScriptIdBase) return ScriptName(id - kScriptIdBase);
  const RFunction* f = GetFunction(id);
  return f ? f->f_name : "<undefined>";
}

bool CallFunction(int32_t id, CInstance* self, CInstance* other, RValue* args, int argc, RValue& result) {
  // More than 16 arguments are cut to 16; a negative count becomes 0.
  argc = std::clamp(argc, 0, kMaxArguments);
  if (id >= kExtensionIdBase) {
    if (!g_ext.call) return false;
    return g_ext.call(id - kExtensionIdBase, self, other, args, argc, result);
  }
  if (id >= kScriptIdBase) return CallScript(id - kScriptIdBase, self, other, args, argc, result, true);
  const RFunction* f = GetFunction(id);
  if (!f) return false;
  result = RValue();
  // An unbound builtin reports a non-fatal error and still returns true, so the calling code goes
  // on with the reset result.
  if (!f->f_routine) {
    ReportFunctionError("Function " + f->f_name + " is not available yet.");
    return true;
  }
  // The routine works on a local copy of 16 slots, so writes to its slots never reach the caller's
  // `args`, and unpassed slots stay default-constructed.
  RValue slots[kMaxArguments];
  for (int i = 0; i < argc; ++i) slots[i] = args[i];
  f->f_routine(self, other, argc, result, slots);
  return true;
}

// ---- Argument slots -----------------------------------------------------------

// The arguments of one script run. Runs nest: each has a frame of its own on
// a stack of frames that only grows (a frame is reused by the next run at its
// depth), so a call copies nothing of its caller's and allocates nothing once
// the stack has been that deep.
RArgumentFrames g_argument_frames = [] {
  // Frames are held through unique_ptr, so the vector's reallocation as it grows does not move a
  // frame, and g_args stays valid.
  RArgumentFrames f;
  f.frames.push_back(std::make_unique<RArgumentFrame>());
  return f;
}();
RArgumentFrame* g_args = g_argument_frames.frames[0].get();

void AddArgumentFrame() { g_argument_frames.frames.push_back(std::make_unique<RArgumentFrame>()); }

RValue* ArgumentSlots() {
  // Marks all 16 slots as possibly written, so the next LoadArgumentSlots zeroes every slot it
  // does not fill.
  g_args->dirty = kMaxArguments;  // the caller may write any of them
  return g_args->slots;
}
int32_t ArgumentCount() { return g_args->count; }
void SetArgumentCount(int32_t n) { g_args->count = n; }
std::string_view CurrentScriptName() { return g_args->script; }
void SetCurrentScriptName(std::string_view name) { g_args->script = name; }
bool g_argument_relative = false;

// Returns to depth 0 with a fresh frame 0; deeper frames stay allocated for reuse.
void ResetArguments() {
  g_argument_frames.depth = 0;
  g_args = g_argument_frames.frames[0].get();
  *g_args = RArgumentFrame();
  g_argument_relative = false;
}

// With `dirty` at 5 and argc 2: slots 0 and 1 are copied, slots 2 to 4 are set to the real 0, and
// `dirty` becomes 2. Slots past `dirty` already hold 0 and are not touched.
void LoadArgumentSlots(const RValue* args, int argc) {
  argc = std::clamp(argc, 0, kMaxArguments);
  RArgumentFrame& a = *g_args;
  for (int i = 0; i < argc; ++i) CopyValue(a.slots[i], args[i]);
  for (int i = argc; i < a.dirty; ++i) SetReal(a.slots[i], 0.0);
  a.dirty = argc;
}

namespace {
// A write to slot i.
inline RValue& Written(int64_t i) {
  // An out-of-range index writes slot 0. Writing slot 7 while `dirty` is 2 raises `dirty` to 8, so
  // the next load clears slot 7.
  const int32_t slot = (i >= 0 && i < kMaxArguments) ? int32_t(i) : 0;
  if (g_args->dirty <= slot) g_args->dirty = slot + 1;
  return g_args->slots[slot];
}
}  // namespace

bool ReadArgumentArray(int64_t i, RValue& out) {
  // Without the option, any index reads a slot whatever the count. With it, a negative index
  // passes the check and reads slot 0.
  if (CurrentSettings().opt_checkargs && i >= g_args->count) {
    Report("Illegal array index in script \"" + std::string(g_args->script) + "\".\rtrying to access argument[" +
               std::to_string(i) + "], but only " + std::to_string(g_args->count) + " arguments have been supplied.",
           false);
    return false;
  }
  out = g_args->slots[(i >= 0 && i < kMaxArguments) ? i : 0];
  return true;
}

void WriteArgumentArray(int64_t i, const RValue& v) { Written(i) = v; }

namespace {

template <int N>
bool GetArgumentN(CInstance*, int32_t, RValue& out) {
  // Reads the slot with no argument_count check, unlike `argument[i]`.
  out = g_args->slots[N];
  return true;
}

template <int N>
bool SetArgumentN(CInstance*, int32_t, const RValue& v) {
  Written(N) = v;
  return true;
}

// The fold registers argument0 through argument15 in index order.
template <int... N>
void RegisterSlots(std::integer_sequence<int, N...>) {
  (RegisterBuiltinVariable("argument" + std::to_string(N), &GetArgumentN<N>, &SetArgumentN<N>), ...);
}

}  // namespace

void RegisterArgumentVariables() {
  // Guards against registering twice; argument_relative and argument_count get no setter.
  if (FindBuiltinVariable("argument0") >= 0) return;
  RegisterBuiltinVariable(
      "argument_relative",
      [](CInstance*, int32_t, RValue& out) {
        SetReal(out, g_argument_relative ? 1 : 0);
        return true;
      },
      nullptr);
  RegisterSlots(std::make_integer_sequence<int, kMaxArguments>());
  RegisterBuiltinVariable(
      "argument", [](CInstance*, int32_t element, RValue& out) { return ReadArgumentArray(element, out); },
      [](CInstance*, int32_t element, const RValue& v) {
        WriteArgumentArray(element, v);
        return true;
      });
  RegisterBuiltinVariable(
      "argument_count",
      [](CInstance*, int32_t, RValue& out) {
        SetReal(out, g_args->count);
        return true;
      },
      nullptr);
}

namespace {
TemporaryInstanceHooks g_temp;
}  // namespace

void SetTemporaryInstanceHooks(const TemporaryInstanceHooks& hooks) { g_temp = hooks; }

// Without a create hook there is no instance and get() returns nullptr; destroy runs only for an
// instance that was made and only when a destroy hook is set.
TemporaryInstance::TemporaryInstance() : inst_(g_temp.create ? g_temp.create() : nullptr) {}

TemporaryInstance::~TemporaryInstance() {
  if (inst_ && g_temp.destroy) g_temp.destroy(inst_);
}

}  // namespace zr
