// Actions: one step of an event's action list. An action calls a function,
// runs a piece of code, or directs the flow of the list (blocks, else,
// repeat, exit).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "code/RValue.h"

namespace zr {

class CCode;
class CStream;

// act_kind values. Any other value behaves as a normal action.
enum : int32_t {
  kActionNormal = 0,
  kActionBegin = 1,
  kActionEnd = 2,
  kActionElse = 3,
  kActionExit = 4,
  kActionRepeat = 5,
  kActionVariable = 6,
  kActionCode = 7,
};

// act_exetype values.
enum : int32_t { kExeNothing = 0, kExeFunction = 1, kExeCode = 2 };

inline constexpr int kMaxActionArguments = 8;

// What reading action records needs from the rest of the runner.
struct RActionLoad {
  // Resolves a function name to its id (scripts, extension functions,
  // builtins) or -1. Unset: every name stays unresolved, without a report.
  std::function<int32_t(std::string_view)> find_function;
  // Shows a load-time message (a message box); loading goes on.
  std::function<void(const std::string&)> report;
};

class CAction {
 public:
  static constexpr int32_t kVersion = 440;

  CAction();
  explicit CAction(int32_t kind);
  ~CAction();
  CAction(CAction&&) noexcept;
  CAction& operator=(CAction&&) noexcept;
  CAction(const CAction&) = delete;
  CAction& operator=(const CAction&) = delete;

  // A code action (kind 7, execution type 2) whose argument 0 is `text`.
  static CAction CreateCode(std::string_view text);

  // Argument strings and compiled parts released, function unresolved.
  void Clear();
  // Clears, then reads the record. False (action left cleared) for another
  // version, more than 8 argument kinds or strings, or a short record.
  bool LoadFromStream(CStream& s, const RActionLoad& load = {});
  // Writes the record as LoadFromStream reads it.
  void SaveToStream(CStream& s) const;
  // Resolves the function name through `load` (reporting one that is missing
  // when the action calls it).
  void Resolve(const RActionLoad& load);

  // The fewest bytes an action record takes.
  static constexpr size_t kMinRecordBytes = 16 * 4;
  // The fields of the record and of its project form (Record_Fields.h). In
  // the project, code goes to files named after the action: the code of a
  // code action to ".gml", the code string to "_exec.gml".
  template <class V>
  void Fields(V& v) {
    v.Fixed(kVersion);
    v.Int("libid", act_libid);
    v.Int("id", act_id);
    v.Int("kind", act_kind);
    v.Bool("userelative", act_userelative);
    v.Bool("isquestion", act_isquestion);
    v.Bool("useapplyto", act_useapplyto);
    v.Int("exetype", act_exetype);
    v.Text("function", act_functionname);
    v.Code("codestring", act_codestring, [] { return std::string("_exec.gml"); });
    v.Int("argumentcount", act_argumentcount);
    // The count in use can never exceed the slots there are.
    v.Check(act_argumentcount >= 0 && act_argumentcount <= kMaxActionArguments, "\"argumentcount\" must lie in 0..8");
    v.IntList("argtypes", act_argtypecount, act_argtype, "\"argtypes\" must be integers");
    v.Int("who", act_who);
    v.Bool("relative", act_relative);
    // Argument 0 of a code action holds its code.
    v.TextList("arguments", act_argstringcount, act_argstring,
               [this](int32_t i) { return i == 0 && act_kind == kActionCode; });
    v.Bool("isnot", act_isnot);
  }

  int32_t act_libid = 0;
  int32_t act_id = 0;
  int32_t act_kind = kActionNormal;
  bool act_userelative = false;
  bool act_isquestion = false;
  bool act_useapplyto = false;
  int32_t act_exetype = kExeNothing;
  std::string act_functionname;  // as stored; resolved into act_functionid
  int32_t act_functionid = -1;
  std::string act_codestring;
  std::unique_ptr<CCode> act_codecode;
  int32_t act_argumentcount = 0;
  std::array<int32_t, kMaxActionArguments> act_argtype{};
  int32_t act_who = -1;  // -1 self, -2 other, >= 0 an object index
  bool act_relative = false;
  std::array<std::string, kMaxActionArguments> act_argstring;
  std::array<RValue, kMaxActionArguments> act_argvalue;
  std::array<std::unique_ptr<CCode>, kMaxActionArguments> act_argcode;
  bool act_isnot = false;
  // How many argument kinds and strings the record carries (the editor
  // writes all 8); kept so a record is written back as it was read.
  int32_t act_argtypecount = kMaxActionArguments;
  int32_t act_argstringcount = kMaxActionArguments;
};

}  // namespace zr
