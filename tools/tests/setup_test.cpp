/*
 * Checks how the runner is put together: every builtin is either bound or pending, scripts pass
 * through their project form as `.gml` files and come back byte for byte, the runner's required
 * hooks are all set, and one reset empties every registered game table. The tests rely on the
 * install calls (`InstallAllFunctions`, `InstallProjectForms`, `InstallRunner`) being made before
 * the tables, forms or hooks are queried.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "code/Code_Function.h"
#include "code/Script_Class.h"
#include "motion/Path_Class.h"
#include "runner/Game_Tables.h"
#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "runner/Run_Main.h"
#include "tools/Runner_Setup.h"
#include "world/Room_Class.h"

using namespace zr;

TEST(Setup, PendingListMatchesWhatIsBound) {
  InstallAllFunctions();
  // Every builtin either has its routine or is on the pending list, never both.
  EXPECT_TRUE(UnboundFunctionNames().empty());
  std::vector<std::string> bound_but_pending;
  // A name on the pending list whose id resolves and is not marked pending has a routine after
  // all, so the two lists disagree.
  for (const char* name : PendingFunctionNames()) {
    const int32_t id = FindFunction(name);
    if (id >= 0 && !FunctionIsPending(id)) bound_but_pending.push_back(name);
  }
  EXPECT_TRUE(bound_but_pending.empty()) << bound_but_pending.size() << " bound names still listed, e.g. "
                                         << (bound_but_pending.empty() ? "" : bound_but_pending[0]);
}

TEST(Setup, ScriptsAreGmlFilesInProjects) {
  InstallProjectForms();
  const forms::ResourceForm* form = forms::FindResourceForm(kScripts);
  ASSERT_NE(form, nullptr);
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("zr_setup_" + std::to_string(::getpid()));
  CScript s;
  // CRLF line ends and a comment in the text show that the `.gml` file keeps the script text
  // exactly as it is, with no line-end conversion.
  s.s_text = "// move\r\nx += 1;\r\nreturn argument0 * 2;";
  CStream rec;
  s.SaveToStream(rec);
  forms::Json entry;
  // The form writes the code beside the entry under the given relative name with `.gml` added, and
  // records that path in the entry's "code" field.
  ASSERT_EQ(form->write(rec.Buffer(), "scripts/scr_move", dir, entry), "");
  EXPECT_EQ(entry["code"], "scripts/scr_move.gml");
  std::ifstream in(dir / "scripts/scr_move.gml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), s.s_text);
  std::vector<uint8_t> back;
  // Reading the entry back must rebuild the very record that `SaveToStream` produced.
  ASSERT_EQ(form->read(entry, dir, back), "");
  EXPECT_EQ(back, rec.Buffer());
  std::filesystem::remove_all(dir);
}

// The runner as the command puts it together has every hook a run needs, and
// one left unset is named.
TEST(Setup, RunnerLeavesNoRequiredHookUnset) {
  InstallRunner({"test"});
  EXPECT_EQ(UnsetRequiredHooks(), std::vector<std::string>{});
  // The hook is put back afterwards so later tests that install the runner are not left with an
  // unset hook.
  const auto saved = LoopHooks().end_frame;
  LoopHooks().end_frame = nullptr;
  EXPECT_EQ(UnsetRequiredHooks(), std::vector<std::string>{"loop.end_frame"});
  EXPECT_FALSE(CheckRequiredHooks());
  LoopHooks().end_frame = saved;
  EXPECT_TRUE(CheckRequiredHooks());
}

// Every table of a game is registered, and one call empties them all.
TEST(Setup, OneResetEmptiesEveryGameTable) {
  InstallRunner({"test"});
  const std::vector<std::string> names = GameTableNames();
  for (const char* kind : {"sprites", "backgrounds", "fonts", "paths", "scripts", "objects", "time lines", "triggers",
                           "rooms", "constants", "global variables", "data structures", "grids", "main loop"})
    EXPECT_NE(std::find(names.begin(), names.end(), kind), names.end()) << kind;
  // One entry in each of two tables plus a room order gives `ResetGameTables` something to clear
  // in several tables at once.
  AddScript("scr_a", std::make_unique<CScript>());
  AddPath("pth_a", std::make_unique<CPath>());
  RoomOrder() = {0, 1};
  ResetGameTables();
  EXPECT_EQ(ScriptCount(), 0);
  EXPECT_EQ(PathCount(), 0);
  EXPECT_TRUE(RoomOrder().empty());
}
