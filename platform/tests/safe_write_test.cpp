#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/Safe_Write.h"
#include "platform/tests/write_faults.h"

namespace zr::platform {
namespace {

namespace fs = std::filesystem;
using zr::testing::FileBytes;
using zr::testing::FolderNames;
using zr::testing::ForEachWriteFault;
using zr::testing::kWriteErrors;
using zr::testing::PutFile;

class SafeWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zr_safe_write_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    InjectWriteFault(0, 0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Every call of a whole-file write fails once in turn: the file keeps its
// old bytes (or stays missing), the error names the system's reason, no
// temporary is left, and the next write goes through.
TEST_F(SafeWrite, AFailureAtAnyCallLeavesTheOldFile) {
  for (const bool existed : {true, false}) {
    for (const int error : kWriteErrors) {
      SCOPED_TRACE(existed ? "replacing a file" : "a new file");
      const std::string f = Path("f.dat");
      fs::remove(f);
      if (existed) PutFile(f, "old bytes");
      std::string why;
      const int points = ForEachWriteFault(
          error, [&] { why = WriteFileReplacing(f, "new bytes, longer than the old"); },
          [&](uint32_t) {
            EXPECT_EQ(why, std::strerror(error));
            EXPECT_EQ(existed ? FileBytes(f) : std::string(), existed ? "old bytes" : "");
            EXPECT_EQ(fs::exists(f), existed);
            EXPECT_EQ(FolderNames(dir_), existed ? std::vector<std::string>{"f.dat"} : std::vector<std::string>{});
            EXPECT_EQ(WriteFileReplacing(f, "between"), "");
            EXPECT_EQ(FileBytes(f), "between");
            if (existed) PutFile(f, "old bytes");
            else fs::remove(f);
          });
      EXPECT_GE(points, 5) << "open, write, sync, close and rename";
      EXPECT_EQ(why, "");
      EXPECT_EQ(FileBytes(f), "new bytes, longer than the old");
      EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"f.dat"});
    }
  }
}

TEST_F(SafeWrite, TheFileKeepsItsModeAndALinkStaysALink) {
  const std::string f = Path("f"), link = Path("link");
  PutFile(f, "old");
  ::chmod(f.c_str(), 0640);
  ASSERT_EQ(WriteFileReplacing(f, "new"), "");
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_EQ(::symlink("f", link.c_str()), 0);
  ASSERT_EQ(WriteFileReplacing(link, "through the link"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileBytes(f), "through the link");

  const std::string fresh = Path("program");
  ASSERT_EQ(WriteFileReplacing(fresh, "#!", 0755), "");
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u & ~::umask(::umask(0)));
}

TEST_F(SafeWrite, ADeviceIsWrittenInPlace) {
  EXPECT_EQ(WriteFileReplacing("/dev/null", "gone"), "");
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_NE(WriteFileReplacing(dir_.string(), "a folder"), "");
}

// A file appended to through a stream: readers see the old bytes until the
// commit, and a failure anywhere (the copy of the old bytes included) keeps
// them.
TEST_F(SafeWrite, AnAppendedStreamReplacesTheFileOnlyAtItsCommit) {
  const std::string f = Path("log.txt");
  for (const int error : kWriteErrors) {
    PutFile(f, "first\n");
    std::string why;
    auto append = [&] {
      ReplacingFile out;
      why = out.Open(f, true, true, false);
      if (!why.empty()) return;
      std::FILE* s = out.Stream("w");
      ASSERT_NE(s, nullptr);
      std::fputs("second\n", s);
      EXPECT_EQ(FileBytes(f), "first\n");
      why = out.Commit();
    };
    const int points = ForEachWriteFault(error, append, [&](uint32_t) {
      EXPECT_EQ(why, std::strerror(error));
      EXPECT_EQ(FileBytes(f), "first\n");
      EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"log.txt"});
    });
    EXPECT_GE(points, 6) << "open, the copy, the append, sync, close, rename";
    EXPECT_EQ(why, "");
    EXPECT_EQ(FileBytes(f), "first\nsecond\n");
  }
}

// A write that failed stays failed: clearing the stream's error flag (as a
// game's next write does) cannot make the commit put a file with a hole in
// place.
TEST_F(SafeWrite, AFailedStreamWriteFailsTheCommitEvenWhenClearedSince) {
  const std::string f = Path("f");
  PutFile(f, "old");
  ReplacingFile out;
  ASSERT_EQ(out.Open(f, false, false, false), "");
  std::FILE* s = out.Stream("w");
  ASSERT_NE(s, nullptr);
  std::fputs("lost", s);
  InjectWriteFault(1, ENOSPC);
  EXPECT_NE(std::fflush(s), 0);
  std::clearerr(s);
  std::fputs("kept", s);
  EXPECT_EQ(out.Commit(), std::strerror(ENOSPC));
  EXPECT_EQ(FileBytes(f), "old");
  EXPECT_EQ(FolderNames(dir_), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace zr::platform
