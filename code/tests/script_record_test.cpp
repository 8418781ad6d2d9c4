// The script record of the scripts chunk: reading, writing, empty slots and
// records that stop the load.
#include <gtest/gtest.h>

#include "Code_Constants.h"
#include "Code_Error.h"
#include "Script_Class.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "runner/GameSettings.h"
#include "runner/Runner_Load.h"

namespace zr {
namespace {

RawResource Record(std::string name, int32_t version, std::string_view text) {
  CStream s;
  s.WriteInteger(version);
  s.WriteString(text);
  return RawResource::Make(kScripts, std::move(name), s.Buffer());
}

TEST(ScriptRecord, ChunkLoadsIntoTheTableWithEmptySlots) {
  std::vector<RawResource> chunk = {MakeScriptResource("scr_a", "return 1\r\n// \u00E9"), RawResource::Empty(),
                                    MakeScriptResource("scr_c", "")};
  ASSERT_TRUE(LoadScripts(chunk));
  ASSERT_EQ(ScriptCount(), 3);
  EXPECT_EQ(GetScript(0)->s_text, "return 1\r\n// \u00E9");
  EXPECT_EQ(GetScript(0)->s_code, nullptr);  // compiled later, at preparation
  EXPECT_FALSE(ScriptExists(1));
  EXPECT_EQ(ScriptName(1), "<undefined>");
  EXPECT_EQ(ScriptName(2), "scr_c");
  EXPECT_EQ(FindScript("scr_c"), 2);
  // The writer and the reader agree.
  CStream out;
  GetScript(0)->SaveToStream(out);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(chunk[0].ReadRecord(stored, kScripts));
  EXPECT_EQ(out.Buffer(), stored);
  ClearScripts();
}

TEST(ScriptRecord, OnlyVersion800IsRead) {
  EXPECT_TRUE(LoadScripts({Record("ok", 800, "x = 1")}));
  EXPECT_FALSE(LoadScripts({Record("ok", 800, "x = 1"), Record("old", 700, "x = 1")}));
  // A record cut short fails the same way.
  CStream s;
  s.WriteInteger(800);
  s.WriteInteger(50);  // a length with no text after it
  EXPECT_FALSE(LoadScripts({RawResource::Make(kScripts, "cut", s.Buffer())}));
  CScript script;
  script.s_text = "kept?";
  CStream wrong;
  wrong.WriteInteger(801);
  EXPECT_FALSE(script.LoadFromStream(wrong));
  EXPECT_EQ(script.s_text, "");  // cleared before reading
  ClearScripts();
}

std::vector<std::string> g_messages;

// The preparation steps read the scripts, define the game's constants and
// compile the scripts; a bad constant stops it with its message.
TEST(ScriptRecord, PreparationDefinesConstantsAndCompilesScripts) {
  GameSettings saved = CurrentSettings();
  CurrentSettings().opt_displayerrors = false;
  platform::SetMessageSink([](std::string_view m) { g_messages.emplace_back(m); });
  SetPrepareWork(PrepareStepId::Constants, &PrepareConstants);
  SetPrepareWork(PrepareStepId::Scripts, &PrepareScripts);

  GameData game;
  game.resources[kScripts] = {RawResource::Empty(), MakeScriptResource("scr_double", "return argument0 * 2")};
  game.constants = {{"FIRST", "scr_double"}, {"SECOND", "FIRST + 10"}};
  ClearScripts();
  EXPECT_TRUE(PrepareGame(game));
  EXPECT_EQ(FindConstant("FIRST")->val, 1);  // a script's name is its index
  EXPECT_EQ(FindConstant("SECOND")->val, 11);
  ASSERT_TRUE(GetScript(1));
  EXPECT_NE(GetScript(1)->s_code, nullptr);
  EXPECT_TRUE(g_messages.empty());

  ClearScripts();
  ClearGameConstants();
  game.constants = {{"ok", "1"}, {"9lives", "9"}};
  EXPECT_FALSE(PrepareGame(game));
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages.front(), "Constant name 9lives  is not valid.");

  ClearScripts();
  ClearGameConstants();
  g_messages.clear();
  game.constants.clear();
  game.resources[kScripts] = {MakeScriptResource("scr_bad", "return (")};
  EXPECT_FALSE(PrepareGame(game));
  EXPECT_EQ(LastErrorText().rfind("COMPILATION ERROR in Script: scr_bad\r", 0), 0u) << LastErrorText();

  ClearScripts();
  ClearGameConstants();
  ResetErrorReporting();
  ClearError();
  platform::SetMessageSink(nullptr);
  SetPrepareWork(PrepareStepId::Constants, nullptr);
  SetPrepareWork(PrepareStepId::Scripts, nullptr);
  CurrentSettings() = saved;
}

}  // namespace
}  // namespace zr
