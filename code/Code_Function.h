// The builtin function table and the one id space of builtins, scripts and
// extension functions.
//
// The table of builtin names and argument counts is fixed data (Function_Table.cpp),
// in registration order. Each subsystem binds the routines of its functions by
// name at start-up (BindFunction); names whose routine is not built yet are
// listed in Function_Pending.cpp and report themselves when called.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RValue.h"

namespace zr {

class CInstance;  // an instance of the world; self and other of every call
class CCode;

// Every builtin routine: self, other, the number of arguments passed, the
// result (the real 0 unless set) and the 16 argument slots (unpassed ones are 0).
using TRoutine = void (*)(CInstance* self, CInstance* other, int argc, RValue& result, RValue* args);

struct RFunction {
  std::string f_name;  // at most 64 characters
  TRoutine f_routine = nullptr;
  int32_t f_argnumb = 0;  // -1: any number from 0 to 16
};

inline constexpr int32_t kScriptIdBase = 100000;
inline constexpr int32_t kExtensionIdBase = 500000;
inline constexpr int32_t kNoFunction = -100;
inline constexpr int kMaxArguments = 16;
inline constexpr size_t kMaxFunctionName = 64;

// What a routine reads from an argument: a string reads as 0 where a real is
// expected, a real as the empty string where a string is expected.
inline double RealOf(const RValue& v) { return v.IsReal() ? v.val : 0.0; }
inline std::string_view TextOf(const RValue& v) { return v.IsString() ? std::string_view(v.str) : std::string_view(); }

// The non-fatal report of a builtin function's problem (with the context of
// the running event and action).
void ReportFunctionError(std::string_view message);

// ---- The builtin table ------------------------------------------------------

// One row of the fixed table: name, argument count (-1 any), and for a name
// that shares its routine with an earlier row, that row's name.
struct FunctionRow {
  const char* name;
  int32_t argnumb;
  const char* alias_of;  // nullptr for a routine of its own
};
// The fixed table, in registration order.
std::span<const FunctionRow> BuiltinFunctionRows();
// The names whose routines are not built yet (the pending list).
std::span<const char* const> PendingFunctionNames();

// Fills the builtin table from the fixed table (once; later calls do nothing)
// and binds the routines that live in the script-language library (math and
// strings, scripts, execute_string and the variable functions). Every lookup
// below calls it on first use.
void RegisterBuiltinFunctions();

// Appends an entry after the fixed table (the name cut to 64 characters);
// returns its index.
int32_t RegisterFunction(std::string_view name, TRoutine routine, int32_t argnumb);
// Sets the routine of the named builtin and of every name registered for the
// same routine (nullptr makes them pending again). False when no builtin has
// that name.
bool BindFunction(std::string_view name, TRoutine routine);

int32_t FunctionCount();
// The builtin entry with that index, or nullptr.
const RFunction* GetFunction(int32_t index);
// True when the builtin's routine has not been bound.
bool FunctionIsPending(int32_t index);
// Names of builtins that have no routine and are not on the pending list;
// empty once every subsystem has bound its functions.
std::vector<std::string> UnboundFunctionNames();

// ---- The one id space -------------------------------------------------------

// Scripts by name, then extension functions, then builtins; -1 when not found.
int32_t FindFunction(std::string_view name);
// Extension: declared count; script: -1; builtin: f_argnumb; else kNoFunction.
int32_t FunctionArgCount(int32_t id);
// The name behind an id, for messages ("<undefined>" when none).
std::string FunctionName(int32_t id);

// Calls the function `id` with `argc` evaluated arguments. Builtins always
// succeed; scripts and extension functions fail the calling code on failure
// (the error text is then recorded). Calls of scripts check the argument count.
bool CallFunction(int32_t id, CInstance* self, CInstance* other, RValue* args, int argc, RValue& result);

// Extension functions live in the extension subsystem; it installs these.
struct ExtensionHooks {
  int32_t (*find)(std::string_view name) = nullptr;         // extension id or -1
  int32_t (*arg_count)(int32_t ext_id) = nullptr;           // count, -1 any, kNoFunction
  bool (*call)(int32_t ext_id, CInstance* self, CInstance* other, RValue* args, int argc, RValue& result) = nullptr;
  std::string (*name)(int32_t ext_id) = nullptr;
};
void SetExtensionHooks(const ExtensionHooks& hooks);

// ---- Scripts ------------------------------------------------------------------

// Calls script `index` (script call with argument slots). `check_args` asks
// for the argument-count check (calls from code, function actions and
// script_execute; not action_execute_script).
bool CallScript(int32_t index, CInstance* self, CInstance* other, const RValue* args, int argc, RValue& result,
                bool check_args);

// Runs `code` as a script named `name` is run: the argument slots, the count
// and the current name are set for the run and restored after it; the result
// starts as the real 0 and becomes "ERROR" when the run fails (the error
// stays recorded). No argument-count check. Extension script functions use
// this too.
bool RunWithArguments(const CCode* code, const std::string& name, CInstance* self, CInstance* other,
                      const RValue* args, int argc, RValue& result);

// ---- Argument slots -----------------------------------------------------------

// The name of the script being run outside any script.
inline constexpr std::string_view kUnknownScript = "<unknown>";

// The 16 slots holding the arguments of the script being run, to write.
RValue* ArgumentSlots();
// The arguments of one script run.
struct RArgumentFrame {
  RValue slots[kMaxArguments];
  int32_t count = 0;
  int32_t dirty = 0;  // slots from here on hold the real 0
  std::string_view script = kUnknownScript;  // not copied: it must outlive the run
};
extern RArgumentFrame* g_args;  // the frame of the run going on
// Slot i (0 .. 15), to read.
inline const RValue& ArgumentSlot(int32_t i) { return g_args->slots[i]; }
// `argument_count`.
int32_t ArgumentCount();
void SetArgumentCount(int32_t n);
// The name of the script being run, kUnknownScript outside any. The name
// set is not copied: it must outlive the run (script names live in their
// table).
std::string_view CurrentScriptName();
void SetCurrentScriptName(std::string_view name);
// `argument_relative`: set by the action that calls a function.
extern bool g_argument_relative;
inline bool ArgumentRelative() { return g_argument_relative; }
inline void SetArgumentRelative(bool relative) { g_argument_relative = relative; }

// `argument[i]`: reads slot i (slot 0 when i is outside 0..15). With argument
// checks on, reading at or beyond argument_count reports the illegal-index
// message and fails.
bool ReadArgumentArray(int64_t i, RValue& out);
// `argument[i] = v`: sets slot i (slot 0 when i is outside 0..15).
void WriteArgumentArray(int64_t i, const RValue& v);

// Registers the builtin variables argument_relative, argument0 .. argument15,
// argument (the array) and argument_count, in that order (once). The builtin
// variable table calls this where the game variables begin.
void RegisterArgumentVariables();

// A run of its own for the argument slots: while it lives, the slots, the
// count and the script name are those of a new frame (count and name start
// as the caller's; the slots hold nothing meaningful until
// LoadArgumentSlots); when it ends, the caller's are back, untouched.
// Frames only grow: one at a depth is reused by the next run at that depth.
struct RArgumentFrames {
  std::vector<std::unique_ptr<RArgumentFrame>> frames;
  size_t depth = 0;
};
extern RArgumentFrames g_argument_frames;
void AddArgumentFrame();
class ArgumentFrame {
 public:
  ArgumentFrame() {
    RArgumentFrames& f = g_argument_frames;
    if (++f.depth == f.frames.size()) AddArgumentFrame();
    RArgumentFrame* next = f.frames[f.depth].get();
    next->count = g_args->count;
    next->script = g_args->script;
    g_args = next;
  }
  ~ArgumentFrame() { g_args = g_argument_frames.frames[--g_argument_frames.depth].get(); }
  ArgumentFrame(const ArgumentFrame&) = delete;
  ArgumentFrame& operator=(const ArgumentFrame&) = delete;
};

// Sets slots 0..argc-1 to `args` and the rest to the real 0.
void LoadArgumentSlots(const RValue* args, int argc);

// Resets slots, count, script name and the relative flag (program start).
void ResetArguments();

// ---- Temporary instances --------------------------------------------------------

// Code that runs outside any instance (constant values, initialization of
// extension packages) runs on a fresh instance that is discarded afterwards.
// The world installs how such an instance is made; until then there is none
// and only code that needs no instance can run there.
struct TemporaryInstanceHooks {
  CInstance* (*create)() = nullptr;
  void (*destroy)(CInstance*) = nullptr;
};
void SetTemporaryInstanceHooks(const TemporaryInstanceHooks& hooks);

class TemporaryInstance {
 public:
  TemporaryInstance();
  ~TemporaryInstance();
  TemporaryInstance(const TemporaryInstance&) = delete;
  TemporaryInstance& operator=(const TemporaryInstance&) = delete;
  CInstance* get() const { return inst_; }

 private:
  CInstance* inst_ = nullptr;
};

}  // namespace zr
