// The builtin function table, the id space and calls of builtin functions.
#include <filesystem>
#include <iostream>
#include <iterator>
#include <fstream>
#include <set>
#include <sstream>

#include "Script_Class.h"
#include "call_helpers.h"

namespace zr::testing {
namespace {

// One parsed row of function_list.txt: the function's name and its argument count.
struct Listed {
  std::string name;
  int32_t count;
};

// The names and argument counts of the language, one "name count" per line.
std::vector<Listed> ReadFunctionList() {
  // ZR_CODE_TEST_DIR is supplied by the build. If the file cannot be opened, the loop below never
  // runs and the list stays empty, so the size assertion in the test fails rather than passing
  // quietly.
  std::ifstream in(std::filesystem::path(ZR_CODE_TEST_DIR) / "function_list.txt");
  std::vector<Listed> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Listed l;
    // Only lines that give both a name and an integer count are kept. Blank lines and lines
    // without a readable count are skipped, so they do not shift the index of any later name.
    if (fields >> l.name >> l.count) out.push_back(l);
  }
  return out;
}

// A builtin's id is its position in the table, so the check is made position by position, not by
// name alone.
TEST(FunctionTable, MatchesTheLanguageList) {
  std::vector<Listed> list = ReadFunctionList();
  // Pins the length of the list, so a line lost or added in the text file shows up here before any
  // index comparison is made.
  ASSERT_EQ(list.size(), 1273u);
  // Two functions the list lacks come after it, so that every listed one
  // keeps its number.
  const Listed additions[] = {{"part_system_destroy", 1}, {"part_type_scale", 3}};
  // 1273 listed functions plus the 2 additions gives a table of 1275.
  ASSERT_EQ(FunctionCount(), int32_t(list.size() + std::size(additions)));
  for (size_t k = 0; k < std::size(additions); ++k) {
    // The additions take ids 1273 and 1274, directly after the last listed index.
    const int32_t id = int32_t(list.size() + k);
    ASSERT_NE(GetFunction(id), nullptr);
    EXPECT_EQ(GetFunction(id)->f_name, additions[k].name);
    EXPECT_EQ(GetFunction(id)->f_argnumb, additions[k].count);
    EXPECT_EQ(FindFunction(additions[k].name), id);
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const RFunction* f = GetFunction(int32_t(i));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->f_name, list[i].name) << "index " << i;
    EXPECT_EQ(f->f_argnumb, list[i].count) << list[i].name;
    // FindFunction must return the first id for each name, so a name listed twice would fail here
    // at its second index.
    EXPECT_EQ(FindFunction(list[i].name), int32_t(i)) << list[i].name;
    EXPECT_EQ(FunctionArgCount(int32_t(i)), list[i].count) << list[i].name;
  }
  // Both ends of the id range are rejected, and FunctionCount() itself is one past the last valid
  // id.
  EXPECT_EQ(GetFunction(-1), nullptr);
  EXPECT_EQ(GetFunction(FunctionCount()), nullptr);
}

// Each pair names one routine: the two table rows share a single f_routine slot rather than
// holding two copies.
TEST(FunctionTable, ThirteenRoutinesHaveTwoNames) {
  const std::pair<const char*, const char*> pairs[] = {
      {"make_color", "make_color_rgb"},       {"move_bounce", "move_bounce_solid"},
      {"part_type_color", "part_type_color3"}, {"part_type_alpha", "part_type_alpha3"},
      {"sprite_name", "sprite_get_name"},      {"background_name", "background_get_name"},
      {"sound_name", "sound_get_name"},        {"font_name", "font_get_name"},
      {"script_name", "script_get_name"},      {"path_name", "path_get_name"},
      {"timeline_name", "timeline_get_name"},  {"object_name", "object_get_name"},
      {"room_name", "room_get_name"},
  };
  // The probe has no captures, so it keeps its state in a static. It is never actually called;
  // only its identity as a routine is compared.
  static int hits = 0;
  TRoutine probe = [](CInstance*, CInstance*, int, RValue& r, RValue*) { SetReal(r, ++hits); };
  int aliases = 0;
  // Counts the rows that are marked as an alias. This must equal the 13 pairs listed above, so an
  // extra or missing alias is caught here too.
  for (const FunctionRow& row : BuiltinFunctionRows()) aliases += row.alias_of != nullptr;
  EXPECT_EQ(aliases, 13);
  for (auto [a, b] : pairs) {
    // The routine that was bound before the test is saved, so that it can be put back after the
    // probe.
    TRoutine before = GetFunction(FindFunction(a))->f_routine;
    EXPECT_EQ(GetFunction(FindFunction(b))->f_routine, before) << a;
    // Binding either name binds both.
    ASSERT_TRUE(BindFunction(b, probe));
    EXPECT_EQ(GetFunction(FindFunction(a))->f_routine, probe) << a;
    // The original is restored through the other name, which checks that binding is shared in both
    // directions.
    BindFunction(a, before);
    EXPECT_EQ(GetFunction(FindFunction(b))->f_routine, before) << b;
  }
  // An unknown name binds nothing and reports false.
  EXPECT_FALSE(BindFunction("no_such_function", probe));
}

// Every name on the pending list must be a real, unbound function, and no name may appear on it
// twice.
TEST(FunctionTable, PendingListNamesOnlyUnboundFunctions) {
  std::set<std::string> pending;
  for (const char* name : PendingFunctionNames()) {
    // set::insert returns false in .second when the name is already present, which exposes a
    // duplicate entry.
    EXPECT_TRUE(pending.insert(name).second) << "listed twice: " << name;
    int32_t id = FindFunction(name);
    ASSERT_GE(id, 0) << name;
    EXPECT_TRUE(FunctionIsPending(id)) << name << " is built; take it off the pending list";
  }
  // What this library builds is bound.
  for (const char* name : {"abs", "string_format", "script_execute", "script_name", "execute_string",
                           "variable_global_get", "lengthdir_y", "string_count"}) {
    // The spot check runs both ways: the name is absent from the list, and the table itself does
    // not flag the function as pending.
    EXPECT_FALSE(pending.count(name)) << name;
    EXPECT_FALSE(FunctionIsPending(FindFunction(name))) << name;
  }
  // Only informational output; the count does not affect whether the test passes.
  std::cout << "[ pending  ] " << pending.size() << " of " << FunctionCount() << " builtin functions\n";
}

// The fixture gives the tests Reported and TakeReport for the messages that calls raise.
class FunctionCalls : public ReportCatcher {};

TEST_F(FunctionCalls, PendingFunctionsReportTheirName) {
  int32_t id = FindFunction("draw_sprite");
  ASSERT_TRUE(FunctionIsPending(id));
  RValue args[4] = {R(0), R(0), R(0), R(0)};
  RValue result = S("x");
  // Calling a pending function still succeeds. It clears the string result to the real 0 and
  // raises a report instead of failing.
  EXPECT_TRUE(CallFunction(id, nullptr, nullptr, args, 4, result));
  EXPECT_TRUE(result.IsReal());
  EXPECT_EQ(result.val, 0);
  EXPECT_TRUE(Reported("Function draw_sprite is not available yet."));
}

// Before a call, CallFunction pads the arguments to kMaxArguments slots and resets the result.
TEST_F(FunctionCalls, RoutineSeesSixteenSlotsAndAFreshResult) {
  static int seen_argc;
  static RValue seen[kMaxArguments];
  TRoutine probe = [](CInstance*, CInstance*, int argc, RValue& r, RValue* args) {
    seen_argc = argc;
    // Copies every slot, not just argc of them, so the test can check how the unused slots were
    // filled.
    for (int i = 0; i < kMaxArguments; ++i) seen[i] = args[i];
    EXPECT_TRUE(r.IsReal());
    EXPECT_EQ(r.val, 0);
  };
  const int32_t id = FindFunction("mplay_message_send");
  const TRoutine before = GetFunction(id)->f_routine;
  ASSERT_TRUE(BindFunction("mplay_message_send", probe));
  RValue args[2] = {S("hi"), R(5)};
  // The result starts as a string, so the probe's check that it sees the real 0 proves the reset
  // happened.
  RValue result = S("old");
  EXPECT_TRUE(CallFunction(id, nullptr, nullptr, args, 2, result));
  // The original routine is restored before any expectation is checked, so later tests see the
  // table unchanged whatever happens here.
  BindFunction("mplay_message_send", before);
  EXPECT_EQ(seen_argc, 2);
  EXPECT_EQ(seen[0].str, "hi");
  EXPECT_EQ(seen[1].val, 5);
  // The padded slots past argc hold the real 0.
  for (int i = 2; i < kMaxArguments; ++i) EXPECT_TRUE(seen[i].IsReal() && seen[i].val == 0) << i;
  EXPECT_TRUE(result.IsReal());  // the routine left it: the real 0
}

// Name lookup searches scripts first, then extensions, then builtins. Each of the three lives in
// its own id range.
TEST_F(FunctionCalls, IdSpaceOrderScriptsThenExtensionsThenBuiltins) {
  ClearScripts();
  // The four hooks look up an extension by name, give its argument count, call it, and give its
  // name. Extension 7 answers to both "abs" and "ext_fn".
  static const ExtensionHooks hooks = {
      [](std::string_view n) -> int32_t { return n == "abs" || n == "ext_fn" ? 7 : -1; },
      [](int32_t id) -> int32_t { return id == 7 ? 2 : kNoFunction; },
      [](int32_t id, CInstance*, CInstance*, RValue*, int argc, RValue& r) {
        // This call returns id * 10 + argc, so the caller's id and count can be checked from the
        // result: 7 * 10 + 2 = 72.
        SetReal(r, id * 10 + argc);
        return true;
      },
      [](int32_t id) -> std::string { return id == 7 ? "ext_fn" : "<undefined>"; },
  };
  SetExtensionHooks(hooks);
  // The builtin "abs" is found by scanning the table directly, since FindFunction will be shadowed
  // by the extension for most of the test.
  int32_t abs_builtin = -1;
  for (int32_t i = 0; i < FunctionCount() && abs_builtin < 0; ++i)
    if (GetFunction(i)->f_name == "abs") abs_builtin = i;
  ASSERT_GE(abs_builtin, 0);

  EXPECT_EQ(FindFunction("abs"), kExtensionIdBase + 7);  // an extension hides a builtin
  EXPECT_EQ(FunctionArgCount(kExtensionIdBase + 7), 2);
  EXPECT_EQ(FunctionName(kExtensionIdBase + 7), "ext_fn");
  RValue args[2] = {R(1), R(2)}, result;
  EXPECT_TRUE(CallFunction(kExtensionIdBase + 7, nullptr, nullptr, args, 2, result));
  EXPECT_EQ(result.val, 72);

  auto script = std::make_unique<CScript>();
  script->s_text = "return 1";
  AddScript("abs", std::move(script));  // a script hides both
  EXPECT_EQ(FindFunction("abs"), kScriptIdBase + 0);
  // A script reports -1 as its argument count, meaning it has no fixed count.
  EXPECT_EQ(FunctionArgCount(kScriptIdBase + 0), -1);
  EXPECT_EQ(FunctionName(kScriptIdBase + 0), "abs");

  // Clearing the hooks and the scripts lets "abs" resolve to the builtin again, and leaves their
  // id ranges empty.
  SetExtensionHooks(ExtensionHooks());
  ClearScripts();
  EXPECT_EQ(FindFunction("abs"), abs_builtin);
  EXPECT_EQ(FindFunction("ext_fn"), -1);
  EXPECT_EQ(FindFunction("Abs"), -1);  // names are case-sensitive
  // Once the scripts and extensions are gone, ids in their ranges answer kNoFunction, the same as
  // ids outside every range.
  EXPECT_EQ(FunctionArgCount(kScriptIdBase + 0), kNoFunction);
  EXPECT_EQ(FunctionArgCount(kExtensionIdBase + 7), kNoFunction);
  EXPECT_EQ(FunctionArgCount(FunctionCount()), kNoFunction);
  EXPECT_EQ(FunctionArgCount(-5), kNoFunction);
  EXPECT_FALSE(CallFunction(FunctionCount(), nullptr, nullptr, args, 0, result));
  EXPECT_FALSE(CallFunction(kExtensionIdBase + 7, nullptr, nullptr, args, 0, result));
}

}  // namespace
}  // namespace zr::testing
