#include "tools/Project_Check.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "code/Code_Compile.h"
#include "code/Code_Constants.h"
#include "code/Extension_Package.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Script_Class.h"
#include "runner/Support_Stream.h"
#include "tools/Runner_Setup.h"
#include "world/Action_Class.h"
#include "world/Event_Class.h"
#include "world/Object_Class.h"
#include "world/Room_Class.h"
#include "world/TimeLine_Class.h"
#include "world/Trigger_Class.h"

namespace zr::tools {

namespace {

constexpr size_t kLookupKinds = size_t(ResourceKind::Count);

// The game's names for each kind the compiler looks up, the first index of
// each name (as the runner's tables find them). Set while a check compiles.
using NameTable = std::unordered_map<std::string, int32_t>;
const std::array<NameTable, kLookupKinds>* g_names = nullptr;

template <ResourceKind K>
int32_t LookUp(std::string_view name) {
  const NameTable& table = (*g_names)[size_t(K)];
  auto it = table.find(std::string(name));
  return it == table.end() ? -1 : it->second;
}

constexpr TResourceLookup kLookups[kLookupKinds] = {
    LookUp<ResourceKind::Object>,          LookUp<ResourceKind::Sprite>, LookUp<ResourceKind::Sound>,
    LookUp<ResourceKind::Background>,      LookUp<ResourceKind::Path>,   LookUp<ResourceKind::Font>,
    LookUp<ResourceKind::TimeLine>,        LookUp<ResourceKind::Script>, LookUp<ResourceKind::Room>,
    LookUp<ResourceKind::TriggerConstant>,
};

// The record kind behind each lookup kind; triggers give their constant names.
constexpr int kRecordKind[kLookupKinds] = {kObjects, kSprites,   kSounds,  kBackgrounds, kPaths,
                                           kFonts,   kTimeLines, kScripts, kRooms,       kTriggers};

bool Exists(const GameData& g, int kind, int32_t index) {
  return index >= 0 && size_t(index) < g.resources[kind].size() && g.resources[kind][size_t(index)].exists;
}

// "objects \"obj_ship\"", or "triggers 3" for a kind without names.
std::string Describe(const GameData& g, int kind, size_t index) {
  if (kind == kTriggers) return "triggers " + std::to_string(index);
  return std::string(ResourceKindName(kind)) + " \"" + g.resources[kind][index].name + "\"";
}

template <class T, class... Load>
bool LoadRecord(const RawResource& r, int kind, T& out, const Load&... load) {
  std::vector<uint8_t> bytes;
  if (!r.ReadRecord(bytes, kind)) return false;
  CStream s = CStream::View(bytes.data(), bytes.size());
  return out.LoadFromStream(s, load...);
}

// Line, column and message of the error the compiler recorded; the
// position of an expression is its column on line 1.
struct CompileError {
  int line = 1, column = 1;
  std::string message;
};

// The error's column counts the LF of the CR LF before its line (the
// compiler's lines break at a CR, or at an LF without one); a file's column
// does not.
int FileColumn(std::string_view code, int line, int column) {
  int at = 1;
  for (size_t i = 0; i < code.size() && at < line; ++i) {
    const bool brk = code[i] == '\r' || (code[i] == '\n' && !(i > 0 && code[i - 1] == '\r'));
    if (brk && ++at == line && code[i] == '\r' && i + 1 < code.size() && code[i + 1] == '\n') return column - 1;
  }
  return column;
}

CompileError RecordedError() {
  const std::string& text = ErrorText();
  CompileError e;
  size_t at = std::string::npos;
  if (text.rfind("Error in code at line ", 0) == 0) {
    e.line = std::atoi(text.c_str() + 22);
    at = text.find("\rat position ");
    if (at != std::string::npos) at += 13;
  } else {
    at = text.find("\r position ");
    if (at != std::string::npos) at += 11;
  }
  if (at == std::string::npos) {
    e.message = text;
  } else {
    e.column = std::atoi(text.c_str() + at);
    const size_t colon = text.find(": ", at);
    e.message = colon == std::string::npos ? text : text.substr(colon + 2);
  }
  for (char& c : e.message)
    if (c == '\r' || c == '\n') c = ' ';
  return e;
}

// Compiles `text`; on an error adds it to `problems`, placed by `where`
// ("FILE" for a code file, "game.json: ..." otherwise).
void Compile(const std::string& text, bool expression, const std::string& where, std::vector<std::string>& problems) {
  CCode code(text, expression);
  ClearError();
  if (!code.Compile()) {
    const CompileError e = RecordedError();
    const bool file = where.rfind("game.json: ", 0) != 0;
    problems.push_back(where + (file ? ":" : ": ") + std::to_string(e.line) + ":" +
                       std::to_string(FileColumn(text, e.line, e.column)) + ": " + e.message);
  }
  ClearError();
}

// The compiler's view of the game for the time of a check, as a run has it:
// the builtin functions, the game's names of each kind the runner makes
// known (through lookups of its own here), its scripts and its constants.
// The runner's lookups come back afterwards.
class CompilerScope {
 public:
  CompilerScope(const GameData& g, std::vector<std::string>& problems) {
    InstallRunner({});
    for (size_t k = 0; k < kLookupKinds; ++k) {
      saved_[k] = ResourceLookup(ResourceKind(k));
      if (!saved_[k]) continue;  // a kind whose names the runner does not know yet
      const int kind = kRecordKind[k];
      for (size_t i = 0; i < g.resources[kind].size(); ++i) {
        const RawResource& r = g.resources[kind][i];
        if (!r.exists) continue;
        std::string name = r.name;
        CTrigger trigger;
        if (kind == kTriggers) name = LoadRecord(r, kind, trigger) ? trigger.i_constname : std::string();
        if (!name.empty()) names_[k].emplace(std::move(name), int32_t(i));
      }
      SetResourceLookup(ResourceKind(k), kLookups[k]);
    }
    g_names = &names_;
    ClearScripts();
    if (!LoadScripts(g.resources[kScripts])) problems.push_back("game.json: a script record cannot be read");
    ClearGameConstants();
    std::vector<std::string> rejected;
    DeclareExtensionPackages(g, rejected);
    for (const std::string& error : rejected) problems.push_back("game.json: \"extensions\": " + error);
    for (const auto& [name, value] : g.constants) {
      std::string error;
      if (!DefineConstant(name, value, &error)) problems.push_back("game.json: \"constants\": " + error);
    }
  }
  ~CompilerScope() {
    ResetExtensionPackages();
    ClearGameConstants();
    ClearScripts();
    g_names = nullptr;
    for (size_t k = 0; k < kLookupKinds; ++k) SetResourceLookup(ResourceKind(k), saved_[k]);
  }
  CompilerScope(const CompilerScope&) = delete;
  CompilerScope& operator=(const CompilerScope&) = delete;

 private:
  std::array<NameTable, kLookupKinds> names_;
  std::array<TResourceLookup, kLookupKinds> saved_{};
};

// The arguments of an action that the runner compiles as expressions (the
// code of code actions is among the pieces of code read): as CompileAction
// does, every argument but strings, and a variable action's assignment.
void CompileActionArguments(const CAction& a, const std::string& where, std::vector<std::string>& problems) {
  if (a.act_kind == kActionCode) return;
  if (a.act_kind == kActionVariable) {
    if (a.act_exetype == kExeCode)
      Compile(a.act_argstring[0] + (a.act_relative ? " += " : " = ") + a.act_argstring[1], false,
              where + " (variable action)", problems);
    return;
  }
  for (int32_t i = 0; i < a.act_argumentcount && i < kMaxActionArguments; ++i) {
    const int32_t kind = a.act_argtype[size_t(i)];
    const std::string& text = a.act_argstring[size_t(i)];
    bool is_string = kind == 1 || kind == 15;
    if (kind == 2) is_string = text.empty() || (text[0] != '"' && text[0] != '\'');
    if (kind == -1 || is_string) continue;
    Compile(text, true, where + ", argument " + std::to_string(i), problems);
  }
}

void CompileEventArguments(const CEvent& e, const std::string& where, std::vector<std::string>& problems) {
  for (int32_t i = 0; i < e.e_number; ++i)
    if (const CAction* a = e.GetAction(i))
      CompileActionArguments(*a, where + ", action " + std::to_string(i), problems);
}

void CheckObject(const GameData& g, size_t index, const CObject& o, std::vector<std::string>& problems) {
  const std::string self = "game.json: " + Describe(g, kObjects, index);
  auto refer = [&](const char* key, int32_t value, int kind, const char* what) {
    if (value >= 0 && !Exists(g, kind, value))
      problems.push_back(self + ": \"" + key + "\" is " + std::to_string(value) + ", which names no " + what);
  };
  refer("sprite", o.o_spriteindex, kSprites, "sprite");
  refer("mask", o.o_mask, kSprites, "sprite");
  refer("parent", o.o_parent, kObjects, "object");
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (const REventSlot& slot : o.o_events[size_t(type)]) {
      if (type == kEvCollision && !Exists(g, kObjects, slot.number))
        problems.push_back(self + ": a collision event with object " + std::to_string(slot.number) +
                           ", which does not exist");
      if (slot.event)
        CompileEventArguments(*slot.event, self + ", " + EventTypeWord(type) + " event " + std::to_string(slot.number),
                              problems);
    }
  }
}

void CheckRoom(const GameData& g, size_t index, const CRoom& r, std::vector<std::string>& problems) {
  const std::string self = "game.json: " + Describe(g, kRooms, index);
  if (r.r_width < 0 || r.r_height < 0)
    problems.push_back(self + ": its size " + std::to_string(r.r_width) + " x " + std::to_string(r.r_height) +
                       " is negative");
  for (size_t b = 0; b < r.r_background.size(); ++b)
    if (const int32_t i = r.r_background[b].index; i >= 0 && !Exists(g, kBackgrounds, i))
      problems.push_back(self + ": background " + std::to_string(b) + " is " + std::to_string(i) +
                         ", which names no background");
  for (size_t n = 0; n < r.r_startinstance.size(); ++n)
    if (const RRoomInstance& inst = r.r_startinstance[n]; !Exists(g, kObjects, inst.object))
      problems.push_back(self + ": instance " + std::to_string(n) + " (id " + std::to_string(inst.id) +
                         ") is of object " + std::to_string(inst.object) + ", which does not exist");
}

}  // namespace

namespace {

// Calls check(index, record) for every record of `kind` that reads; one that
// does not read is a problem of its own.
template <class T, class Check>
void ForEachRecord(const GameData& g, int kind, std::vector<std::string>& problems, Check&& check) {
  const auto& list = g.resources[size_t(kind)];
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].exists) continue;
    T record;
    if (!LoadRecord(list[i], kind, record)) {
      problems.push_back("game.json: " + Describe(g, kind, i) + ": the record cannot be read");
      continue;
    }
    check(i, record);
  }
}

}  // namespace

std::vector<std::string> CheckProject(const GameData& g, const std::vector<CodePiece>& code) {
  std::vector<std::string> problems;
  CompilerScope compiler(g, problems);

  for (const CodePiece& piece : code)
    if (!piece.code.empty())
      Compile(piece.code, false, piece.file.empty() ? "game.json: " + piece.where : piece.file, problems);
  // The script functions of extension packages, as the runner compiles them.
  for (size_t p = 0; p < g.extensions.size(); ++p)
    for (const CExtensionFile& file : g.extensions[p].s_includes)
      for (const CExtensionFunction& f : file.s_functions)
        if (file.s_kind == 2 && !f.s_script.empty())
          Compile(f.s_script, false,
                  "game.json: extension package " + g.extensions[p].s_name + ", function " + f.s_name, problems);

  ForEachRecord<CObject>(g, kObjects, problems, [&](size_t i, CObject& o) { CheckObject(g, i, o, problems); });
  ForEachRecord<CTimeLine>(g, kTimeLines, problems, [&](size_t i, CTimeLine& t) {
    for (size_t m = 0; m < t.s_event.size(); ++m)
      CompileEventArguments(*t.s_event[m],
                            "game.json: " + Describe(g, kTimeLines, i) + ", step " + std::to_string(t.s_step[m]),
                            problems);
  });
  ForEachRecord<CRoom>(g, kRooms, problems, [&](size_t i, CRoom& r) { CheckRoom(g, i, r, problems); });
  for (const int32_t room : g.room_order)
    if (!Exists(g, kRooms, room))
      problems.push_back("game.json: \"room_order\" holds " + std::to_string(room) + ", which names no room");
  return problems;
}

}  // namespace zr::tools
