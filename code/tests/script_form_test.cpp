// The script record through its field list and its project form: a .gml file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Script_Class.h"
#include "Script_Forms.h"
#include "runner/GameFile.h"
#include "runner/tests/record_round_trip.h"

namespace fs = std::filesystem;

namespace zr {
namespace {

// A script record is a version integer followed by the script text.
std::vector<uint8_t> ScriptBytes(int32_t version, std::string_view text) {
  CStream s;
  s.WriteInteger(version);
  s.WriteString(text);
  return s.Buffer();
}

class ScriptForm : public ::testing::Test {
 protected:
  // The forms must be registered before FindResourceForm can find kScripts. The folder name
  // includes the process id, so runs in parallel do not share a folder, and leftovers from an
  // earlier run are removed first.
  void SetUp() override {
    RegisterScriptForms();
    root_ = fs::path(::testing::TempDir()) / ("zr_script_form_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(ScriptForm, ScriptsComeBackByteForByte) {
  // The cases are empty text, CRLF line endings with UTF-8 bytes, and bytes that are not text,
  // given with an explicit length of 11. All must come back unchanged.
  for (const auto& text : {std::string(), std::string("return argument0 * 2;\r\n// caf\xC3\xA9\r\n"),
                           std::string("\xFF\xFE not text", 11)}) {
    SCOPED_TRACE(text);
    testing::ExpectRecordRoundTrips<CScript>(kScripts, ScriptBytes(800, text), root_, "scripts/scr");
  }
  forms::Json entry = forms::Json::object();
  // An empty error string means success. The entry receives the path of the .gml file, relative to
  // the root.
  ASSERT_EQ(forms::FindResourceForm(kScripts)->write(ScriptBytes(800, "x = 1;"), "scripts/scr_b", root_, entry), "");
  EXPECT_EQ(entry, forms::Json::parse(R"({"code": "scripts/scr_b.gml"})"));
  std::ifstream in(root_ / "scripts/scr_b.gml", std::ios::binary);
  // The .gml file holds only the script text, with no version integer or other framing.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x = 1;");
}

TEST_F(ScriptForm, BadRecordsAndEntriesAreRefusedWithAReason) {
  const forms::ResourceForm* form = forms::FindResourceForm(kScripts);
  ASSERT_NE(form, nullptr);
  std::vector<uint8_t> trailing = ScriptBytes(800, "");
  trailing.push_back(0);
  // Another version, a record cut short, a byte after the record.
  for (const auto& record : {ScriptBytes(801, "x"), std::vector<uint8_t>{0x20, 0x03, 0, 0}, trailing}) {
    forms::Json entry = forms::Json::object();
    // All three are refused with the same reason, whatever the fault in the record.
    EXPECT_EQ(form->write(record, "scripts/bad", root_, entry), "not a script record");
  }
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({})", "needs \"code\""},
      {R"({"code": 3})", "needs \"code\""},
      {R"([])", "needs \"code\""},
      {R"({"code": "../x.gml"})", "file name leaves the project folder"},
      {R"({"code": "scripts/none.gml"})", "cannot read scripts/none.gml"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record;
    // A missing or non-string "code" and a path that escapes the folder are refused before any
    // file is read. Only a missing file produces the read error.
    EXPECT_EQ(form->read(forms::Json::parse(c.json), root_, record), c.error) << c.json;
  }
}

}  // namespace
}  // namespace zr
