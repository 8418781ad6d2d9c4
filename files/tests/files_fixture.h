// A fresh folder per test as the current folder, with its own per-user data
// folder and registry, and the routines of the file family installed.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datastructs/tests/routine_fixture.h"
#include "files/Function_File.h"
#include "platform/Registry.h"
#include "runner/TempFolder.h"

namespace zr::test {

class FilesTest : public RoutineTest {
 protected:
  // Runs once for the whole suite, before any test, and hands every file routine to
  // CollectRoutine.
  static void SetUpTestSuite() { InstallFileFunctions(&CollectRoutine); }

  void SetUp() override {
    RoutineTest::SetUp();
    // mkdtemp fills in the six X characters in place and returns null on failure; the assertion
    // then ends SetUp before the current folder is changed.
    char tmpl[] = "/tmp/zr_files_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Saved before the change so TearDown can return here before dir_ is removed.
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::create_directory(dir_ + "/game");
    std::filesystem::current_path(dir_ + "/game");
    ::setenv("XDG_DATA_HOME", (dir_ + "/xdg").c_str(), 1);
    // The registry database lives under the per-test data folder, so every test starts with an
    // empty registry.
    platform::SetRegistryPath(dir_ + "/xdg/zandrel/registry.sqlite3");
    SecureMode = false;
  }
  void TearDown() override {
    // Open files and the registry connection are closed first, and the old folder is restored,
    // before remove_all deletes the tree they point into.
    CloseAllFiles();
    platform::CloseRegistry();
    SecureMode = false;
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
    RoutineTest::TearDown();
  }

  // The current folder is dir_/game; the data folder dir_/xdg/zandrel.
  std::string Data() const { return dir_ + "/xdg/zandrel"; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // The temporary stream flushes and closes at the end of this statement, so the bytes are on
    // disk when WriteFile returns.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    // lstat rather than stat, so a link counts as existing by itself, whatever its target.
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::string dir_;
  std::string old_cwd_;
};

}  // namespace zr::test
