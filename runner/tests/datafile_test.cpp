/*
 * Tests CDataFile records, their export and removal, the name checks and secure mode. Export
 * action 1 writes into the temporary folder, 2 writes relative to the current folder, 3 writes
 * under s_exportdir and 0 writes nothing. Each fixture test runs in a fresh per-process root with
 * "tmp" as the temporary folder and "cwd" as the current folder. Prepare reports its refusals
 * through Record, and the tests read them from g_reports. IncludedFiles, SecureMode and the
 * registry path are globals, so each test sets them and restores them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "DataFile_Class.h"
#include "TempFolder.h"
#include "platform/Registry.h"

using namespace zr;

namespace {

std::vector<std::string> g_reports;
void Record(const std::string& s) { g_reports.push_back(s); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class IncludedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time apart.
    root_ = ::testing::TempDir() + "zr_incl_" + std::to_string(::getpid());
    CreateFolders(root_ + "/tmp");
    CreateFolders(root_ + "/cwd");
    SetTempFolderForTesting(root_ + "/tmp");
    // getcwd returns its own buffer on success, so the equality checks that the call worked.
    ASSERT_EQ(::getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    // Relative export names (actions 2 and 3) land inside root_/cwd.
    ASSERT_EQ(::chdir((root_ + "/cwd").c_str()), 0);
    g_reports.clear();
    SecureMode = false;
  }
  void TearDown() override {
    SecureMode = false;
    ASSERT_EQ(::chdir(old_cwd_), 0);
    // With the root made the temporary folder, DeleteTempFolder removes "tmp", "cwd" and the root
    // in one call.
    SetTempFolderForTesting(root_);
    DeleteTempFolder();
  }
  // Builds an existing, stored file with the contents "abc" and the given export action.
  static CDataFile File(const std::string& name, int action) {
    CDataFile f;
    f.s_filename = name;
    f.s_exists = f.s_store = true;
    f.s_data.WriteBytes("abc", 3);
    f.s_exportaction = action;
    return f;
  }
  std::string root_;
  char old_cwd_[4096];
};

}  // namespace

TEST_F(IncludedFileTest, RecordRoundTrip) {
  CDataFile f = File("sub\\data.bin", 3);
  f.s_origname = "C:\\src\\data.bin";
  f.s_size = 3;
  f.s_exportdir = "out";
  f.s_overwrite = true;
  f.s_freedata = false;
  f.s_removeend = false;
  CStream s;
  f.SaveToStream(s);
  // Rewinds the stream so that LoadFromStream reads what SaveToStream just wrote.
  s.SetPosition(0);
  CDataFile g;
  ASSERT_TRUE(g.LoadFromStream(s));
  EXPECT_EQ(g.s_filename, f.s_filename);
  EXPECT_EQ(g.s_origname, f.s_origname);
  EXPECT_EQ(g.s_data.Buffer(), f.s_data.Buffer());
  EXPECT_EQ(g.s_exportdir, "out");
  EXPECT_TRUE(g.s_overwrite);
  EXPECT_FALSE(g.s_freedata);
  EXPECT_FALSE(g.s_removeend);
  // A stored-off file has no contents block and is never exported.
  f.s_store = false;
  CStream t;
  f.SaveToStream(t);
  t.SetPosition(0);
  ASSERT_TRUE(g.LoadFromStream(t));
  // Nothing is left over, so the loader read exactly the record that was written, with no contents
  // block.
  EXPECT_EQ(t.Remaining(), 0u);
  EXPECT_FALSE(g.Held());
  EXPECT_FALSE(g.Prepare(Record));
  // Another version fails the record.
  CStream v;
  // The record holds only a version integer, and LoadFromStream rejects that version.
  v.WriteInteger(700);
  v.SetPosition(0);
  EXPECT_FALSE(g.LoadFromStream(v));
}

TEST_F(IncludedFileTest, ExportActions) {
  // The four files cover the four export actions, and "dir/c.txt" shows that action 2 also creates
  // the missing folder.
  CDataFile temp = File("t.txt", 1), cwd = File("dir/c.txt", 2), folder = File("f.txt", 3), none = File("n.txt", 0);
  folder.s_exportdir = "outdir";
  EXPECT_TRUE(temp.Prepare(Record));
  EXPECT_TRUE(cwd.Prepare(Record));
  EXPECT_TRUE(folder.Prepare(Record));
  // Action 0 still counts as success even though nothing is written.
  EXPECT_TRUE(none.Prepare(Record));
  EXPECT_EQ(ReadAll(root_ + "/tmp/t.txt"), "abc");
  EXPECT_EQ(ReadAll("dir/c.txt"), "abc");
  EXPECT_EQ(ReadAll("outdir/f.txt"), "abc");
  EXPECT_FALSE(FileExists("n.txt"));
  // Freed after the export: a second export does nothing and says nothing.
  EXPECT_FALSE(temp.Held());
  EXPECT_FALSE(temp.Prepare(Record));
  EXPECT_TRUE(g_reports.empty());
  // Removal deletes what was exported.
  temp.Remove();
  cwd.Remove();
  EXPECT_FALSE(FileExists(root_ + "/tmp/t.txt"));
  EXPECT_FALSE(FileExists("dir/c.txt"));
}

TEST_F(IncludedFileTest, NoOverwriteAndRemoveOnlyOwnFiles) {
  { std::ofstream("keep.txt") << "mine"; }
  CDataFile f = File("keep.txt", 2);
  // Without s_overwrite an existing file is refused and keeps its contents.
  EXPECT_FALSE(f.Prepare(Record));
  EXPECT_EQ(ReadAll("keep.txt"), "mine");
  f.Remove();  // this run did not write it, so it stays
  EXPECT_TRUE(FileExists("keep.txt"));
  CDataFile o = File("keep.txt", 2);
  o.s_overwrite = true;
  // With s_overwrite the same export replaces "mine" with "abc".
  EXPECT_TRUE(o.Prepare(Record));
  EXPECT_EQ(ReadAll("keep.txt"), "abc");
}

TEST_F(IncludedFileTest, ExportFolderMayNotLeaveTheGameFolder) {
  CDataFile f = File("f.txt", 3);
  // An absolute export folder is refused.
  f.s_exportdir = "/tmp/elsewhere";
  EXPECT_FALSE(f.Prepare(Record));
  f = File("f.txt", 3);
  // A folder that climbs out through ".." is refused, and nothing is written one level up.
  f.s_exportdir = "a/../../b";
  EXPECT_FALSE(f.Prepare(Record));
  EXPECT_FALSE(FileExists("../b/f.txt"));
}

TEST_F(IncludedFileTest, SecureMode) {
  SecureMode = true;
  // In secure mode a name containing a separator is refused, action 3 is refused whatever the
  // name, and a plain name with action 1 is allowed.
  CDataFile sep = File("a/b.txt", 1), dir = File("d.txt", 3), plain = File("p.txt", 1);
  EXPECT_FALSE(sep.Prepare(Record));
  EXPECT_FALSE(dir.Prepare(Record));
  EXPECT_TRUE(plain.Prepare(Record));  // a plain name still goes to the temporary folder
  // Each refusal adds exactly one report, in the order Prepare was called.
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0], "In secure mode you cannot export a data file to a/b.txt");
  EXPECT_EQ(g_reports[1], "In secure mode you cannot export a data file to an indicated directory.");
  EXPECT_TRUE(FileExists(root_ + "/tmp/p.txt"));
}

TEST_F(IncludedFileTest, LookupFindsTheFirst) {
  // With a duplicate name the lower index wins, and "A" does not match "a", so the lookup is
  // case-sensitive.
  IncludedFiles = {File("a", 0), File("b", 0), File("a", 1)};
  EXPECT_EQ(FindIncludedFile("a"), 0);
  EXPECT_EQ(FindIncludedFile("b"), 1);
  EXPECT_EQ(FindIncludedFile("A"), -1);
  IncludedFiles.clear();
}

TEST(SafeNames, Table) {
  // Backslashes become '/' and a leading "./" is dropped. Any "..", empty part, root or drive
  // empties the result, while "..." is an ordinary name.
  const std::pair<const char*, const char*> cases[] = {
      {"a.txt", "a.txt"},   {"sub\\a.txt", "sub/a.txt"}, {"./a", "a"},   {"..", ""},
      {"a/../b", ""},       {"/etc/passwd", ""},         {"\\x", ""},    {"C:\\x", ""},
      {"", ""},             {"a//b", ""},                {"a/", ""},     {"...", "..."},
  };
  for (auto [in, out] : cases) EXPECT_EQ(SafeRelativeName(in), out) << in;
}

// Secure mode comes from the user's preferences: "Warning" alone decides,
// and with "MakerRunning" present both must be true.
TEST(SecureModeSource, PreferencesInTheRegistry) {
  // Each process uses its own database file, and the path saved on the next line is restored at
  // the end.
  const std::string db = ::testing::TempDir() + "zr_secure_" + std::to_string(::getpid()) + ".sqlite3";
  const std::string saved = platform::RegistryPath();
  constexpr std::string_view kKey = "\\Software\\Zandrel\\Version 8.1\\Preferences";
  struct Case {
    int warning;  // -1: value absent
    int maker;
    bool secure;
  } cases[] = {
      {-1, -1, false}, {-1, 1, false}, {0, -1, false}, {1, -1, true},
      {1, 1, true},    {1, 0, false},  {0, 1, false},
  };
  for (const Case& c : cases) {
    // Each case starts with no database, so values from the case before are not carried over.
    std::remove(db.c_str());
    platform::SetRegistryPath(db);
    // A value of -1 skips the write, which leaves the value absent.
    if (c.warning >= 0) platform::RegWriteBool(platform::RegRoot::CurrentUser, kKey, "Warning", c.warning == 1);
    if (c.maker >= 0) platform::RegWriteBool(platform::RegRoot::CurrentUser, kKey, "MakerRunning", c.maker == 1);
    ReadSecureMode();
    EXPECT_EQ(SecureMode, c.secure) << "Warning " << c.warning << ", MakerRunning " << c.maker;
  }
  // Without a database the mode is off and no database is made.
  platform::CloseRegistry();
  std::remove(db.c_str());
  SecureMode = true;
  ReadSecureMode();
  EXPECT_FALSE(SecureMode);
  EXPECT_FALSE(FileExists(db));
  platform::SetRegistryPath(saved);
  SecureMode = false;
}
