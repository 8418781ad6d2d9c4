/*
 * Tests the file routines by the names they are installed under. The areas covered are text
 * reading and writing rules, the 32-slot handle tables, binary files, mapping game paths
 * (backslashes, drives, case) onto this system, secure-mode refusals, file search, included files
 * and splitting names into parts. Most checks call a routine through Call, CallReal or CallText
 * and then inspect the disk with the fixture's helpers. Error cases call the entry in
 * InstalledRoutines() directly, with a 16-slot argument array and the exact count, and then check
 * the message with ReportedOnce. Each test runs in its own temporary game folder and data folder,
 * so files made by one test never reach another.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "files/tests/files_fixture.h"
#include "platform/Paths.h"
#include "runner/DataFile_Class.h"

namespace zr::test {
namespace {

// ---- Reading text files --------------------------------------------------------------------

// One step of reading: the function (with the handle first, or none for the
// current file) and what it gives.
struct Step {
  // The suffix after "file_" or "file_text_" that the loop below joins into the routine's name.
  const char* fn;
  RValue expect;
};

TEST_F(FilesTest, TextReadingRules) {
  // The character that ends a number is consumed along with it: on "  -12.5abc", read_real skips
  // the blanks, takes -12.5 and swallows the 'a', so read_string then gives "bc". Through the
  // current file, "1 2-3" reads as -123, because blanks are skipped and the minus negates wherever
  // it stands.
  struct Case {
    const char* what;
    std::string content;
    // When false, a handle from file_text_open_read is passed as the only argument to each step.
    bool current;  // through file_open_read and the file_ functions
    std::vector<Step> steps;
  } cases[] = {
      {"number, then the rest of the line",
       "  -12.5abc\r\nnext",
       false,
       {{"read_real", Real(-12.5)}, {"read_string", Str("bc")}, {"eoln", Real(1)}, {"eof", Real(0)},
        {"readln", Real(0)}, {"read_string", Str("next")}, {"eof", Real(1)}}},
      {"a comma is a point; a blank after a digit ends the number",
       "1,5 2\r\n",
       false,
       {{"read_real", Real(1.5)}, {"read_real", Real(2)}, {"eoln", Real(1)}}},
      {"a second point ends the number and is consumed",
       "3.25.4",
       false,
       {{"read_real", Real(3.25)}, {"read_real", Real(4)}}},
      {"the number stops at the line end and leaves it",
       "7\r\n8",
       false,
       {{"read_real", Real(7)}, {"read_real", Real(0)}, {"readln", Real(0)}, {"read_real", Real(8)}}},
      {"a minus after a digit ends the number",
       "5-3",
       false,
       {{"read_real", Real(5)}, {"read_real", Real(3)}}},
      {"the current file skips blanks and takes a minus anywhere",
       "1 2-3\r\n",
       true,
       {{"read_real", Real(-123)}, {"eoln", Real(1)}}},
      {"LF and lone CR end lines too",
       "a\nb\rc\r\n\r\nd",
       false,
       {{"read_string", Str("a")}, {"readln", Real(0)}, {"read_string", Str("b")}, {"readln", Real(0)},
        {"read_string", Str("c")}, {"readln", Real(0)}, {"eoln", Real(1)}, {"read_string", Str("")},
        {"readln", Real(0)}, {"read_string", Str("d")}, {"eof", Real(1)}}},
      {"an empty file", "", false, {{"eof", Real(1)}, {"eoln", Real(1)}, {"read_string", Str("")}, {"read_real", Real(0)}}},
      {"bytes are kept as they are", "\xC3\xA9\x01\xFF\r\n", true, {{"read_string", Str("\xC3\xA9\x01\xFF")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("in.txt", c.content);
    // Stays 0 for the current file, whose functions take no handle.
    double h = 0;
    if (c.current) {
      Call("file_open_read", {Str("in.txt")});
    } else {
      h = CallReal("file_text_open_read", {Str("in.txt")});
      // Handles start at 1, so anything lower means the open failed.
      ASSERT_GE(h, 1);
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i << " " << s.fn);
      // The current file calls "file_" + fn with no arguments; otherwise "file_text_" + fn is
      // called with the handle.
      RValue got = c.current ? Call(std::string("file_") + s.fn) : Call(std::string("file_text_") + s.fn, {Real(h)});
      // A readln step only moves past the line end, so its result is not compared.
      if (std::string(s.fn) == "readln") continue;
      // The kinds are compared first, so a string against a real fails here instead of comparing
      // the wrong member.
      ASSERT_EQ(got.kind, s.expect.kind);
      if (got.IsString()) EXPECT_EQ(got.str, s.expect.str);
      else EXPECT_EQ(got.val, s.expect.val);
    }
    // Each case closes its file before the next case rewrites in.txt and opens it again from the
    // start.
    if (c.current) Call("file_close");
    else Call("file_text_close", {Real(h)});
    // Checked after every case: none of these rules counts as an error, not even reading a number
    // or a string from an empty file.
    EXPECT_TRUE(NothingReported());
  }
}

TEST_F(FilesTest, NumbersAreWrittenInTheFileFormat) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {2, " 2"}, {1.5, " 1.500000"}, {-1.25, " -1.250000"}, {0.25, " 0.250000"}, {-0.5, " -0.500000"},
      {0, " 0"}, {3e9, " 3000000000"}, {0.0000001, " 0"}, {-7, " -7"},
  };
  // Whole values print without a point and others with six decimals, each after one blank:
  // 0.0000001 becomes " 0" and 3e9 becomes " 3000000000".
  for (const Case& c : cases) EXPECT_EQ(FormatFileReal(c.x), c.text) << c.x;

  const double f = CallReal("file_text_open_write", {Str("out.txt")});
  Call("file_text_write_real", {Real(f), Real(3)});
  Call("file_text_write_string", {Real(f), Str(" x")});
  Call("file_text_writeln", {Real(f)});
  Call("file_text_write_real", {Real(f), Real(0.25)});
  Call("file_text_close", {Real(f)});
  // The same file is reopened through the current-file functions. Their writeln adds "\r\n" after
  // " 0.250000" before " -0.500000", so the expected text joins both writers.
  Call("file_open_append", {Str("out.txt")});
  Call("file_writeln");
  Call("file_write_real", {Real(-0.5)});
  Call("file_close");
  EXPECT_EQ(ReadFile("out.txt"), " 3 x\r\n 0.250000\r\n -0.500000");
  // What the writer gives, the reader takes back.
  const double r = CallReal("file_text_open_read", {Str("out.txt")});
  // The leading blank is skipped and the blank before 'x' ends the number, giving 3.
  EXPECT_EQ(CallReal("file_text_read_real", {Real(r)}), 3);
  EXPECT_TRUE(NothingReported());
}

TEST_F(FilesTest, NumberTextsIgnoreTheProcessLocale) {
  // Both locales use a decimal comma. When neither is installed, nothing here could tell a
  // locale-bound conversion from a fixed one, so the test skips.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  // All three conversions run while the comma locale is active; only their results are kept.
  const std::string file = FormatFileReal(1.5), ini = FormatIniReal(0.1);
  const double parsed = ParseIniReal("2.5");
  // Switched back before any check, so the rest of the suite runs in the C locale whatever these
  // checks give.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(file, " 1.500000");
  EXPECT_EQ(ini, "0.1");
  EXPECT_EQ(parsed, 2.5);
}

// ---- Handles and modes ---------------------------------------------------------------------

TEST_F(FilesTest, FileTablesHoldThirtyTwoFiles) {
  for (const char* kind : {"bin", "text"}) {
    SCOPED_TRACE(kind);
    const bool bin = std::string(kind) == "bin";
    auto open = [&](int i) {
      const RValue name = Str("f" + std::to_string(i));
      // Binary mode 1 is writing. Both openers give a handle, or -1 when the table is full.
      return bin ? CallReal("file_bin_open", {name, Real(1)}) : CallReal("file_text_open_write", {name});
    };
    // Handles go out from 1 upward, so the i-th open gets i.
    for (int i = 1; i <= 32; ++i) ASSERT_EQ(open(i), i);
    EXPECT_EQ(open(33), -1);
    EXPECT_TRUE(ReportedOnce("Cannot open another file (maximum exceeded)."));
    Call(bin ? "file_bin_close" : "file_text_close", {Real(5)});
    // Closing slot 5 leaves it the only free slot, and the next open takes it instead of failing.
    EXPECT_EQ(open(34), 5);
    // This also closes the file that took slot 5 at the 34th open.
    for (int i = 1; i <= 32; ++i) Call(bin ? "file_bin_close" : "file_text_close", {Real(i)});
    EXPECT_TRUE(NothingReported());
  }
}

TEST_F(FilesTest, TextFilesOpenedForReadingAreNeverCreated) {
  // Gives -1 with no report, unlike a failed binary open or a failed open for writing.
  EXPECT_EQ(CallReal("file_text_open_read", {Str("missing.txt")}), -1);
  EXPECT_TRUE(NothingReported());
  Call("file_open_read", {Str("missing.cur")});
  EXPECT_TRUE(NothingReported());
  for (const char* name : {"missing.txt", "missing.cur"}) EXPECT_FALSE(Exists(name)) << name;
  // A folder is not a file to read.
  std::filesystem::create_directory("folder");
  // The folder exists, yet opening it as a text file for reading gives -1.
  EXPECT_EQ(CallReal("file_text_open_read", {Str("folder")}), -1);
}

TEST_F(FilesTest, BinaryOpeningCreatesAMissingFileInEveryMode) {
  // A game opens a file for reading and asks its size before it ever wrote
  // it. The names follow the same rules as for writing: existing folders in
  // any case, drives in the data folder, no folder created, and in secure
  // mode nothing created outside the game's folder.
  std::filesystem::create_directory("Saves");
  // "SAVES\\New.bin" lands in the existing Saves folder with its new part kept as New.
  // "nodir\\x.bin" fails because no folder is created. In secure mode even the Saves subfolder,
  // and any drive name such as "C:outside.bin", is refused; only the game's folder itself takes
  // new files.
  struct Case {
    const char* name;
    double mode;
    bool secure;
    std::string host;  // where the file is created, or must not be
    bool opens;
  } cases[] = {
      {"read.bin", 0, false, "read.bin", true},
      {"write.bin", 1, false, "write.bin", true},
      {"both.bin", 2, false, "both.bin", true},
      {"other.bin", 7, false, "other.bin", true},  // any other mode counts as 2
      {"half.bin", 0.5, false, "half.bin", true},  // rounds to 0
      {"SAVES\\New.bin", 0, false, "Saves/New.bin", true},
      {"C:\\drive.bin", 0, false, Data() + "/drives/c/drive.bin", true},
      {"nodir\\x.bin", 0, false, "nodir/x.bin", false},
      {"inside.bin", 0, true, "inside.bin", true},
      {"Saves\\outside.bin", 0, true, "Saves/outside.bin", false},
      {"C:outside.bin", 0, true, Data() + "/drives/c/outside.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every case so one case's mode never leaks into the next; TearDown resets it as well.
    SecureMode = c.secure;
    const double f = CallReal("file_bin_open", {Str(c.name), Real(c.mode)});
    if (c.opens) {
      ASSERT_GE(f, 1);
      EXPECT_TRUE(NothingReported());
      // Size 0 shows the file was created empty, even when opened for reading.
      EXPECT_EQ(CallReal("file_bin_size", {Real(f)}), 0);
      Call("file_bin_close", {Real(f)});
      // c.host is the mapped name, so "C:\\drive.bin" is looked for at Data()/drives/c/drive.bin.
      EXPECT_TRUE(Exists(c.host));
    } else {
      EXPECT_EQ(f, -1);
      // Every failure here gives -1 and the same single message, and leaves nothing on disk.
      EXPECT_TRUE(ReportedOnce("Error opening binary file."));
      EXPECT_FALSE(Exists(c.host));
    }
  }

  // An existing file opened for reading keeps its bytes and stays read-only;
  // in secure mode it may lie outside the game's folder.
  WriteFile("Saves/old.bin", "ab");
  for (bool secure : {false, true}) {
    SCOPED_TRACE(secure);
    SecureMode = secure;
    // The name matches Saves/old.bin in any case, folder by folder.
    const double f = CallReal("file_bin_open", {Str("saves\\OLD.bin"), Real(0)});
    ASSERT_GE(f, 1);
    EXPECT_EQ(CallReal("file_bin_size", {Real(f)}), 2);
    EXPECT_EQ(CallReal("file_bin_read_byte", {Real(f)}), 'a');
    // A handle opened for reading refuses writes with a report and leaves the bytes as they were.
    Call("file_bin_write_byte", {Real(f), Real('x')});
    EXPECT_TRUE(ReportedOnce("Error writing byte."));
    Call("file_bin_close", {Real(f)});
    EXPECT_EQ(ReadFile("Saves/old.bin"), "ab");
  }
  EXPECT_TRUE(NothingReported());
}

TEST_F(FilesTest, BinaryFiles) {
  const double f = CallReal("file_bin_open", {Str("data.bin"), Real(2)});
  ASSERT_EQ(f, 1);
  // 322 is stored as its low byte, 66, which the read after the seek shows. 2.5 is written as 2.
  // The byte from -1, at position 2, is later overwritten by 67.
  for (double b : {65.0, 256.0 + 66, -1.0, 2.5}) Call("file_bin_write_byte", {Real(f), Real(b)});
  EXPECT_EQ(CallReal("file_bin_size", {Real(f)}), 4);
  // After four writes the position is at the end, 4.
  EXPECT_EQ(CallReal("file_bin_position", {Real(f)}), 4);
  Call("file_bin_seek", {Real(f), Real(1)});
  EXPECT_EQ(CallReal("file_bin_read_byte", {Real(f)}), 66);
  Call("file_bin_write_byte", {Real(f), Real(67)});  // switching from reading to writing
  EXPECT_EQ(CallReal("file_bin_read_byte", {Real(f)}), 2);  // round(2.5) is 2
  // At the end of the file a read gives 0 and one report.
  EXPECT_EQ(CallReal("file_bin_read_byte", {Real(f)}), 0);
  EXPECT_TRUE(ReportedOnce("Error reading byte."));
  Call("file_bin_close", {Real(f)});
  EXPECT_EQ(ReadFile("data.bin"), std::string("ABC\x02", 4));

  // Opening for writing keeps the contents until rewrite.
  const double w = CallReal("file_bin_open", {Str("data.bin"), Real(1)});
  EXPECT_EQ(CallReal("file_bin_size", {Real(w)}), 4);
  // Mode 1 is write-only, so the read reports and gives 0.
  EXPECT_EQ(CallReal("file_bin_read_byte", {Real(w)}), 0);
  EXPECT_TRUE(ReportedOnce("Error reading byte."));
  // Rewrite cuts the file to zero length, as the size after it shows.
  Call("file_bin_rewrite", {Real(w)});
  EXPECT_EQ(CallReal("file_bin_size", {Real(w)}), 0);
  Call("file_bin_close", {Real(w)});

  struct Bad {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
  } bad[] = {
      {"file_bin_close", {Real(w)}, "Trying to close unopened file."},
      {"file_bin_rewrite", {Real(0)}, "Trying to rewrite unopened file."},
      {"file_bin_seek", {Real(33), Real(0)}, "File is not opened."},
      {"file_bin_read_byte", {Real(1)}, "File is not opened."},
      {"file_text_close", {Real(0)}, "Trying to close unexisting text file."},
      {"file_text_read_string", {Real(3)}, "File is not opened for reading."},
      {"file_text_write_string", {Real(40), Str("x")}, "File not opened for writing."},
      {"file_read_string", {}, "File not opened for reading."},
      {"file_eof", {}, "File is not opened for reading."},
      {"file_writeln", {}, "File not opened for writing."},
  };
  // Handle w was just closed; 0, 33 and 40 lie outside 1..32; text slot 3 was never opened; and no
  // current file is open for the handle-less functions.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.fn);
    // Sixteen slots hold any argument list here; the count passed tells the routine how many are
    // filled.
    RValue slots[16];
    for (size_t i = 0; i < b.args.size(); ++i) slots[i] = b.args[i];
    RValue result;
    // Called with null for its first two arguments and the exact argument count, so the routine's
    // own check produces the report.
    InstalledRoutines()[b.fn](nullptr, nullptr, int(b.args.size()), result, slots);
    EXPECT_TRUE(ReportedOnce(b.message));
  }
  // A closed text slot in range is ignored.
  Call("file_text_close", {Real(7)});
  EXPECT_TRUE(NothingReported());
}

// ---- Paths ----------------------------------------------------------------------------------

TEST_F(FilesTest, GamePathsMapToThisSystem) {
  const std::string d = Data();
  // Backslashes become slashes, "." parts vanish, drive letters are lowered, and drive and UNC
  // names move under the data folder. A leading backslash alone means drive c.
  struct Case {
    const char* game;
    std::string host;
  } cases[] = {
      {"saves\\slot1.sav", "saves/slot1.sav"},
      {"C:\\Games\\x.ini", d + "/drives/c/Games/x.ini"},
      {"d:/a/./b", d + "/drives/d/a/b"},
      {"C:\\..\\..\\etc\\passwd", d + "/drives/c/etc/passwd"},
      {"C:file.txt", d + "/drives/c/file.txt"},
      {"\\top.txt", d + "/drives/c/top.txt"},
      {"\\\\server\\share\\f.txt", d + "/unc/server/share/f.txt"},
      {"\\\\server\\..\\..\\x", d + "/unc/x"},
      {"/usr/share/x", "/usr/share/x"},
      {"..\\up.txt", "../up.txt"},
  };
  // Under a drive or UNC root, ".." cannot climb above the root, so "C:\\..\\..\\etc\\passwd"
  // stays in drives/c. A relative ".." is kept, and a name starting with a slash is taken as a
  // host path unchanged.
  for (const Case& c : cases) EXPECT_EQ(platform::MapGamePath(c.game), c.host) << c.game;
}

TEST_F(FilesTest, NamesMatchInAnyCaseFolderByFolder) {
  WriteFile("Saves/Slot1.TXT", "one\r\n");
  // A non-ASCII name, so case folding must also match "äPFEL" to "Äpfel".
  WriteFile("Saves/Deep/Äpfel.dat", "x");
  struct Case {
    const char* game;
    const char* host;
  } cases[] = {
      {"saves\\slot1.txt", "Saves/Slot1.TXT"},
      {"SAVES/SLOT1.txt", "Saves/Slot1.TXT"},
      {"saves\\deep\\äPFEL.DAT", "Saves/Deep/Äpfel.dat"},
      {"saves\\new\\x.txt", "Saves/new/x.txt"},  // the missing part keeps its case
      {"Saves/Slot1.TXT", "Saves/Slot1.TXT"},
  };
  // Each existing part takes the case found on disk; from the first missing part on, the game's
  // own case is kept.
  for (const Case& c : cases) EXPECT_EQ(platform::ResolveGamePath(c.game), c.host) << c.game;

  // Reading, writing into the existing folder, and overwriting in any case.
  const double r = CallReal("file_text_open_read", {Str("saves\\SLOT1.txt")});
  EXPECT_EQ(CallText("file_text_read_string", {Real(r)}), "one");
  const double w = CallReal("file_text_open_write", {Str("SAVES\\New.txt")});
  ASSERT_GE(w, 1);
  Call("file_text_close", {Real(w)});
  EXPECT_TRUE(Exists("Saves/New.txt"));
  // The write went into the existing Saves folder instead of creating SAVES.
  EXPECT_FALSE(Exists("SAVES"));
  Call("file_copy", {Str("saves\\new.TXT"), Str("saves\\slot1.txt")});
  // Copying onto an existing name in another case overwrites Saves/Slot1.TXT with the empty
  // New.txt.
  EXPECT_EQ(ReadFile("Saves/Slot1.TXT"), "");
  EXPECT_EQ(CallReal("file_exists", {Str("sAvEs/nEw.TxT")}), 1);
  EXPECT_EQ(CallReal("directory_exists", {Str("saves\\DEEP")}), 1);
  // A rename that changes only the case takes the new case.
  Call("file_rename", {Str("saves\\new.txt"), Str("saves\\NEW.TXT")});
  EXPECT_TRUE(Exists("Saves/NEW.TXT"));
  EXPECT_FALSE(Exists("Saves/New.txt"));
  // A rename does not replace another file.
  Call("file_rename", {Str("saves\\new.txt"), Str("saves\\slot1.txt")});
  // The target exists, so the rename is refused and NEW.TXT keeps its name; the refusal is not
  // reported, as the check below shows.
  EXPECT_TRUE(Exists("Saves/NEW.TXT"));

  // Two names that differ only in case: the exact one, else the lowest.
  WriteFile("pair/b.txt", "lower");
  WriteFile("pair/B.txt", "upper");
  EXPECT_EQ(platform::ResolveGamePath("pair/b.txt"), "pair/b.txt");
  // With no exact match between b.txt and B.txt, the lower byte value wins: 'B' is 0x42 and 'b' is
  // 0x62. "PAIR" resolves to the existing "pair".
  EXPECT_EQ(platform::ResolveGamePath("PAIR/b.TXT"), "pair/B.txt");
  EXPECT_TRUE(NothingReported());
}

TEST_F(FilesTest, DrivesLiveInTheUserDataFolder) {
  // The drive's root already exists before anything has been written to it.
  EXPECT_EQ(CallReal("directory_exists", {Str("C:\\")}), 1);
  EXPECT_EQ(CallReal("file_text_open_write", {Str("C:\\Data\\x.txt")}), -1);  // no such folder yet
  EXPECT_TRUE(ReportedOnce("Error opening file for writing."));
  // Creates both DATA and More under drives/c. The next open then matches "data" to DATA in any
  // case, so the file lands in drives/c/DATA.
  Call("directory_create", {Str("c:\\DATA\\More")});
  const double f = CallReal("file_text_open_write", {Str("C:\\data\\x.txt")});
  Call("file_text_write_string", {Real(f), Str("hi")});
  Call("file_text_close", {Real(f)});
  EXPECT_EQ(ReadFile(Data() + "/drives/c/DATA/x.txt"), "hi");
  // ".." cannot climb above the drive root, so the name still reaches drives/c/DATA/x.txt in any
  // case.
  EXPECT_EQ(CallReal("file_exists", {Str("c:\\..\\data\\X.TXT")}), 1);
  EXPECT_GT(CallReal("disk_size", {Str("c")}), 0);
  // A name that is not a drive letter gives -1; with no argument a positive free size comes back.
  EXPECT_EQ(CallReal("disk_free", {Str("?")}), -1);
  EXPECT_GT(CallReal("disk_free"), 0);
}

// ---- Secure mode ---------------------------------------------------------------------------------

TEST_F(FilesTest, SecureModeRefusesNamesOutsideTheGameFolder) {
  SecureMode = true;
  WriteFile("a.txt", "x");
  // Deleting inside the game's folder itself stays allowed in secure mode.
  Call("file_delete", {Str("a.txt")});
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_TRUE(NothingReported());

  WriteFile("keep.txt", "x");
  struct Case {
    const char* fn;
    std::vector<RValue> args;
    const char* message;
  } cases[] = {
      {"file_delete", {Str("c:\\a.txt")}, "In Secure mode you cannot delete file c:\\a.txt"},
      {"file_delete", {Str("C:keep.txt")}, "In Secure mode you cannot delete file C:keep.txt"},
      {"file_rename", {Str("keep.txt"), Str("../out.txt")}, "In Secure mode you cannot rename file keep.txt into ../out.txt"},
      {"file_copy", {Str("keep.txt"), Str("d:x")}, "In Secure mode you cannot copy file keep.txt to d:x"},
      {"directory_create", {Str("sub\\dir")}, "In Secure mode you cannot create directory sub\\dir"},
      {"file_text_open_write", {Str("sub/x.txt")}, "In secure mode you cannot write file sub/x.txt"},
      {"file_text_open_append", {Str("C:x.txt")}, "In secure mode you cannot append to file C:x.txt"},
      {"file_open_write", {Str("\\x.txt")}, "In secure mode you cannot write file \\x.txt"},
      {"file_bin_open", {Str("/tmp/x.bin"), Real(1)}, "In secure mode you cannot write file /tmp/x.bin"},
      {"execute_program", {Str("/bin/true"), Str(""), Real(1)}, "In Secure mode you cannot execute program /bin/true"},
      {"execute_shell", {Str("http://example.com"), Str("")}, "In Secure mode you cannot execute program http://example.com"},
      {"registry_write_string_ext", {Str("Software\\X"), Str("n"), Str("v")},
       "In Secure mode you cannot write registry entries in Software\\X"},
      {"export_include_file_location", {Str("none"), Str("x")}, "Trying to export non-existing file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    RValue slots[16];
    for (size_t i = 0; i < c.args.size(); ++i) slots[i] = c.args[i];
    RValue result;
    InstalledRoutines()[c.fn](nullptr, nullptr, int(c.args.size()), result, slots);
    EXPECT_TRUE(ReportedOnce(c.message));
  }
  EXPECT_TRUE(Exists("keep.txt"));
  // The refused copy to "d:x" created nothing under drives/d.
  EXPECT_FALSE(Exists(Data() + "/drives/d/x"));
  EXPECT_FALSE(Exists("sub"));
  // Reading from anywhere stays allowed.
  EXPECT_EQ(CallReal("file_bin_open", {Str("sub\\missing"), Real(0)}), -1);
  EXPECT_TRUE(ReportedOnce("Error opening binary file."));
  // Reading through ".." is allowed: keep.txt is found by way of the parent folder.
  EXPECT_EQ(CallReal("file_exists", {Str("..\\game\\keep.txt")}), 1);
}

// ---- Management, search and names ----------------------------------------------------------------------

TEST_F(FilesTest, FileSearchFiltersByMaskAndAttributes) {
  // The last name makes dir.txt a folder holding inner.
  for (const char* f : {"b.TXT", "a.txt", "c.dat", ".hidden.txt", "dir.txt/inner"}) WriteFile(f, "x");
  auto all = [&](const char* mask, double attr) {
    std::vector<std::string> out;
    for (std::string s = CallText("file_find_first", {Str(mask), Real(attr)}); !s.empty(); s = CallText("file_find_next"))
      out.push_back(s);
    return out;
  };
  using V = std::vector<std::string>;
  // The mask matches in any case. Without attribute bits, folders and names starting with a dot
  // are left out, and each list here comes in ascending order.
  EXPECT_EQ(all("*.txt", 0), (V{"a.txt", "b.TXT"}));
  // Bit 16 adds folders; bit 2 on the next line adds the dot-named file.
  EXPECT_EQ(all("*.TXT", 16), (V{"a.txt", "b.TXT", "dir.txt"}));
  EXPECT_EQ(all("*.txt", 2 | 16), (V{".hidden.txt", "a.txt", "b.TXT", "dir.txt"}));
  // "?" stands for exactly one character, so dir.txt does not fit.
  EXPECT_EQ(all("?.*", 0), (V{"a.txt", "b.TXT", "c.dat"}));
  // The folder part resolves in any case, and the results are bare names with no folder.
  EXPECT_EQ(all("DIR.TXT\\*", 0), (V{"inner"}));
  // A missing folder makes file_find_first give "" at once, so the list stays empty.
  EXPECT_EQ(all("nothing\\*.*", 0), V{});
  Call("file_find_first", {Str("*.*"), Real(0)});
  Call("file_find_close");
  // After file_find_close, file_find_next has nothing left and gives "".
  EXPECT_EQ(CallText("file_find_next"), "");

  // Gives 1 when the name has the asked attribute, 0 when it has not, and -1 when the name does
  // not exist.
  EXPECT_EQ(CallReal("file_attributes", {Str("dir.txt"), Real(16)}), 1);
  EXPECT_EQ(CallReal("file_attributes", {Str("a.txt"), Real(16)}), 0);
  EXPECT_EQ(CallReal("file_attributes", {Str(".hidden.txt"), Real(2)}), 1);
  EXPECT_EQ(CallReal("file_attributes", {Str("none"), Real(63)}), -1);
}

TEST_F(FilesTest, IncludedFiles) {
  CDataFile f;
  f.s_filename = "level.dat";
  f.s_exists = f.s_store = true;
  f.s_data.WriteString("abc");
  f.s_exportaction = 2;
  f.s_freedata = false;
  IncludedFiles = {f};
  std::filesystem::create_directory("Out");
  // "OUT" matches the existing Out folder. The export writes the stored data, 7 bytes for what
  // WriteString("abc") put in.
  Call("export_include_file_location", {Str("level.dat"), Str("OUT\\copy.dat")});
  EXPECT_EQ(ReadFile("Out/copy.dat").size(), 7u);
  // Without a location, the file is written under its own name in the current folder.
  Call("export_include_file", {Str("level.dat")});
  EXPECT_TRUE(Exists("level.dat"));
  Call("discard_include_file", {Str("level.dat")});
  Call("export_include_file_location", {Str("level.dat"), Str("again.dat")});
  // After the discard, the export writes nothing and reports nothing.
  EXPECT_FALSE(Exists("again.dat"));  // the contents are gone
  EXPECT_TRUE(NothingReported());
  Call("export_include_file", {Str("LEVEL.DAT")});  // names of included files keep their case
  EXPECT_TRUE(ReportedOnce("Trying to export non-existing file."));
  Call("discard_include_file", {Str("none")});
  EXPECT_TRUE(ReportedOnce("Trying to discard non-existing file."));
  SecureMode = true;
  Call("export_include_file_location", {Str("level.dat"), Str("x.dat")});
  EXPECT_TRUE(ReportedOnce("In secure mode you cannot export a file to a location."));
  // IncludedFiles is shared, so it is emptied for the tests that follow.
  IncludedFiles.clear();
}

TEST_F(FilesTest, FileNameParts) {
  // path keeps the trailing separator, and dir drops it except after a bare drive root ("C:\\"). A
  // UNC name's drive is "\\\\srv\\share". The extension comes from the last dot of the name part
  // only, so dots in a.b or dir.d never count, while ".profile" is wholly its own extension.
  struct Case {
    const char* name;
    const char* file;
    const char* path;
    const char* dir;
    const char* drive;
    const char* ext;
  } cases[] = {
      {"C:\\games\\a.b\\save.dat", "save.dat", "C:\\games\\a.b\\", "C:\\games\\a.b", "C:", ".dat"},
      {"C:\\x.txt", "x.txt", "C:\\", "C:\\", "C:", ".txt"},
      {"C:x.txt", "x.txt", "C:", "C:", "C:", ".txt"},
      {"dir.d\\file", "file", "dir.d\\", "dir.d", "", ""},
      {"/home/u/x.tar.gz", "x.tar.gz", "/home/u/", "/home/u", "", ".gz"},
      {"\\\\srv\\share\\f.txt", "f.txt", "\\\\srv\\share\\", "\\\\srv\\share", "\\\\srv\\share", ".txt"},
      {".profile", ".profile", "", "", "", ".profile"},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallText("filename_name", {Str(c.name)}), c.file);
    EXPECT_EQ(CallText("filename_path", {Str(c.name)}), c.path);
    EXPECT_EQ(CallText("filename_dir", {Str(c.name)}), c.dir);
    EXPECT_EQ(CallText("filename_drive", {Str(c.name)}), c.drive);
    EXPECT_EQ(CallText("filename_ext", {Str(c.name)}), c.ext);
  }
  // Only the extension of the last name part is replaced; the dot in the folder b.c stays.
  EXPECT_EQ(CallText("filename_change_ext", {Str("a\\b.c\\d.txt"), Str(".ini")}), "a\\b.c\\d.ini");
  // With no extension the new one is appended; the dot in a.d is not taken as one.
  EXPECT_EQ(CallText("filename_change_ext", {Str("a.d\\readme"), Str(".md")}), "a.d\\readme.md");
}

}  // namespace
}  // namespace zr::test
