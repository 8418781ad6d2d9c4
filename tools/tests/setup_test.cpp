#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "code/Code_Function.h"
#include "code/Script_Class.h"
#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "tools/Runner_Setup.h"

using namespace zr;

TEST(Setup, PendingListMatchesWhatIsBound) {
  InstallAllFunctions();
  // Every builtin either has its routine or is on the pending list, never both.
  EXPECT_TRUE(UnboundFunctionNames().empty());
  std::vector<std::string> bound_but_pending;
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
  s.s_text = "// move\r\nx += 1;\r\nreturn argument0 * 2;";
  CStream rec;
  s.SaveToStream(rec);
  forms::Json entry;
  ASSERT_EQ(form->write(rec.Buffer(), "scripts/scr_move", dir, entry), "");
  EXPECT_EQ(entry["code"], "scripts/scr_move.gml");
  std::ifstream in(dir / "scripts/scr_move.gml", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), s.s_text);
  std::vector<uint8_t> back;
  ASSERT_EQ(form->read(entry, dir, back), "");
  EXPECT_EQ(back, rec.Buffer());
  std::filesystem::remove_all(dir);
}
