// The game's file writers with each of their write calls failing in turn:
// the file holds its old bytes or all of the new ones, a failure that kept
// the old bytes was reported with the function's message, and the next
// operation goes through as if nothing had happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "files/tests/files_fixture.h"
#include "platform/Registry.h"
#include "runner/DataFile_Class.h"
#include "platform/tests/write_faults.h"

namespace zr::test {
namespace {

using zr::testing::FolderNames;
using zr::testing::ForEachWriteFault;
using zr::testing::kWriteErrors;

class WriteFaults : public FilesTest {
 protected:
  void TearDown() override {
    platform::InjectWriteFault(0, 0);
    FilesTest::TearDown();
  }

  // The writers: each writes f.dat and returns the handle it used (0 for none).
  static double TextWrite() {
    const double h = CallReal("file_text_open_write", {Str("f.dat")});
    if (h < 0) return h;
    Call("file_text_write_string", {Real(h), Str("new")});
    Call("file_text_writeln", {Real(h)});
    Call("file_text_write_real", {Real(h), Real(2)});
    Call("file_text_close", {Real(h)});
    return h;
  }

  static double TextAppend() {
    const double h = CallReal("file_text_open_append", {Str("f.dat")});
    if (h < 0) return h;
    Call("file_text_write_string", {Real(h), Str("b")});
    Call("file_text_close", {Real(h)});
    return h;
  }

  template <bool Append>
  static double CurrentWrite() {
    Call(Append ? "file_open_append" : "file_open_write", {Str("f.dat")});
    Call("file_write_string", {Str("cur")});
    Call("file_close");
    return 0;
  }

  // Mode 1 overwrites in place: the bytes not written stay.
  static double BinOverwrite() {
    const double h = CallReal("file_bin_open", {Str("f.dat"), Real(1)});
    if (h < 0) return h;
    Call("file_bin_write_byte", {Real(h), Real('x')});
    Call("file_bin_write_byte", {Real(h), Real('y')});
    Call("file_bin_close", {Real(h)});
    return h;
  }

  // Mode 2 reads the old bytes, empties the file and writes a new one.
  static double BinRewrite() {
    const double h = CallReal("file_bin_open", {Str("f.dat"), Real(2)});
    if (h < 0) return h;
    Call("file_bin_seek", {Real(h), Real(2)});
    const double c = CallReal("file_bin_read_byte", {Real(h)});
    Call("file_bin_rewrite", {Real(h)});
    Call("file_bin_write_byte", {Real(h), Real(c + 1)});
    Call("file_bin_close", {Real(h)});
    return h;
  }

  static double IniChange() {
    Call("ini_open", {Str("f.dat")});
    Call("ini_write_string", {Str("s"), Str("k"), Str("new")});
    Call("ini_close");
    return 0;
  }

  static double Export() {
    Call("export_include_file_location", {Str("level.dat"), Str("f.dat")});
    return 0;
  }

  static double Copy() {
    Call("file_copy", {Str("src.dat"), Str("f.dat")});
    return 0;
  }
};

struct Writer {
  const char* what;
  std::string old_bytes;  // of f.dat before each attempt
  std::string new_bytes;  // after an attempt that went through
  // Writes f.dat; returns the handle it used (0 for none).
  std::function<double()> attempt;
  std::vector<std::string> messages;  // those a failure may report
  bool silent = false;                // the function reports no failure at all
};

TEST_F(WriteFaults, EveryWriterKeepsTheOldFileOrWritesTheWholeNewOne) {
  WriteFile("src.dat", "copied bytes");
  CDataFile level;
  level.s_filename = "level.dat";
  level.s_exists = level.s_store = level.s_overwrite = true;
  level.s_data.WriteString("level");
  level.s_freedata = false;
  IncludedFiles = {level};
  const std::string ini_error = "Error writing ini file - " + dir_ + "/game/f.dat";
  const Writer writers[] = {
      {"file_text_open_write", "old\r\n", "new\r\n 2", TextWrite, {"Error opening file for writing.", "Error closing file."}},
      {"file_text_open_append", "a\r\n", "a\r\nb", TextAppend, {"Error opening file for appending.", "Error closing file."}},
      // The current file's writes after a failed open say so too.
      {"file_open_write", "old", "cur", CurrentWrite<false>,
       {"Error opening file for writing.", "File not opened for writing.", "Error closing file."}},
      {"file_open_append", "old", "oldcur", CurrentWrite<true>,
       {"Error opening file for appending.", "File not opened for writing.", "Error closing file."}},
      {"file_bin_open mode 1", "ABCD", "xyCD", BinOverwrite,
       {"Error opening binary file.", "Error writing byte.", "Error closing file."}},
      {"file_bin_open mode 2", "ABCD", "D", BinRewrite,
       {"Error opening binary file.", "Error rewriting file.", "Error writing byte.", "Error closing file."}},
      {"ini_write_string", "[s]\r\nk=old\r\n", "[s]\r\nk=new\r\n", IniChange, {ini_error}},
      {"file_copy", "old", "copied bytes", Copy, {}, true},
      // An export that fails is silent, as every export is.
      {"export_include_file_location", "old", std::string("\5\0\0\0level", 9), Export, {}, true},
  };
  for (const Writer& w : writers) {
    for (const int error : kWriteErrors) {
      SCOPED_TRACE(w.what);
      WriteFile("f.dat", w.old_bytes);
      const std::vector<std::string> names = FolderNames(".");
      const int points = ForEachWriteFault(
          error, [&] { w.attempt(); },
          [&](uint32_t) {
            const std::string now = ReadFile("f.dat");
            auto& said = ReportedMessages();
            for (const std::string& m : said) {
              const bool known = std::any_of(w.messages.begin(), w.messages.end(), [&](const std::string& e) {
                return m.size() >= e.size() && m.compare(m.size() - e.size(), e.size(), e) == 0;
              });
              EXPECT_TRUE(known) << m;
            }
            if (now != w.new_bytes) {
              EXPECT_EQ(now, w.old_bytes);
              EXPECT_TRUE(w.silent || !said.empty()) << "a failure that kept the old file is reported";
            }
            said.clear();
            EXPECT_EQ(FolderNames("."), names) << "no temporary is left";
            // Nothing stays held: the same operation at once goes through,
            // in the lowest slot.
            WriteFile("f.dat", w.old_bytes);
            const double h = w.attempt();
            EXPECT_TRUE(NothingReported());
            EXPECT_LE(h, 1);
            EXPECT_EQ(ReadFile("f.dat"), w.new_bytes);
            WriteFile("f.dat", w.old_bytes);
          });
      EXPECT_GE(points, 5);
      EXPECT_TRUE(NothingReported());
      EXPECT_EQ(ReadFile("f.dat"), w.new_bytes);
    }
  }
  IncludedFiles.clear();
}

// Until a written file is closed other handles read it as it was; the close
// puts the new bytes in place at once.
TEST_F(WriteFaults, AFileBeingWrittenReadsAsItWasUntilItsClose) {
  WriteFile("f.dat", "before\r\n");
  const double w = CallReal("file_text_open_write", {Str("f.dat")});
  Call("file_text_write_string", {Real(w), Str("after")});
  const double r = CallReal("file_text_open_read", {Str("f.dat")});
  EXPECT_EQ(CallText("file_text_read_string", {Real(r)}), "before");
  Call("file_text_close", {Real(r)});
  Call("file_text_close", {Real(w)});
  EXPECT_EQ(ReadFile("f.dat"), "after");
  EXPECT_TRUE(NothingReported());

  // A binary file asks its own size and position from what it holds so far.
  const double b = CallReal("file_bin_open", {Str("f.dat"), Real(2)});
  Call("file_bin_seek", {Real(b), Real(5)});
  Call("file_bin_write_byte", {Real(b), Real('!')});
  EXPECT_EQ(CallReal("file_bin_size", {Real(b)}), 6);
  EXPECT_EQ(CallReal("file_bin_position", {Real(b)}), 6);
  EXPECT_EQ(ReadFile("f.dat"), "after");
  CloseAllFiles();  // the game's end closes it as file_bin_close would
  EXPECT_EQ(ReadFile("f.dat"), "after!");
  EXPECT_TRUE(NothingReported());
}

// The registry is a database: a write it cannot take, on a full or a
// read-only disk, is rolled back whole and the values stay as they were.
TEST_F(WriteFaults, ARegistryWriteThatCannotBeTakenLeavesTheValues) {
  Call("registry_write_string", {Str("name"), Str("first")});
  Call("registry_write_real", {Str("score"), Real(12)});
  const std::string big(200000, 'x');
  struct Limit {
    const char* what;
    bool full, read_only;
  } limits[] = {{"full", true, false}, {"read-only", false, true}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.what);
    ASSERT_TRUE(platform::SetRegistryLimits(l.full, l.read_only));
    Call("registry_write_string", {Str("big"), Str(big)});
    Call("registry_write_string_ext", {Str("\\Software\\Other\\Deep\\Key"), Str("name"), Str(big)});
    if (l.read_only) Call("registry_write_real", {Str("score"), Real(13)});
    EXPECT_TRUE(NothingReported()) << "registry writes report nothing";
    EXPECT_EQ(CallText("registry_read_string", {Str("big")}), "");
    EXPECT_EQ(CallReal("registry_exists_ext", {Str("\\Software\\Other\\Deep\\Key"), Str("name")}), 0);
    EXPECT_EQ(CallText("registry_read_string", {Str("name")}), "first");
    EXPECT_EQ(CallReal("registry_read_real", {Str("score")}), 12);

    ASSERT_TRUE(platform::SetRegistryLimits(false, false));
    Call("registry_write_string", {Str("big"), Str(big)});
    EXPECT_EQ(CallText("registry_read_string", {Str("big")}), big);
    Call("registry_write_string", {Str("big"), Str("")});
  }
}

}  // namespace
}  // namespace zr::test
