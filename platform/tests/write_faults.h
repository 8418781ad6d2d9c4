// Runs a writer once with each of its write calls failing in turn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Safe_Write.h"

namespace zr::testing {

// Runs `attempt` with its nth write call failing with `error`, for n = 1,
// 2, ... until an attempt ends without reaching its nth call, and calls
// `after(n)` after each attempt that failed. Returns how many calls the
// attempt makes, the number of points it was made to fail at.
template <class Attempt, class After>
int ForEachWriteFault(int error, Attempt attempt, After after) {
  for (uint32_t n = 1; n < 1000; ++n) {
    SCOPED_TRACE(::testing::Message() << "write call " << n << " fails with " << error);
    platform::InjectWriteFault(n, error);
    attempt();
    const bool fired = platform::WriteFaultFired();
    platform::InjectWriteFault(0, 0);
    if (!fired) return int(n) - 1;
    after(n);
    if (::testing::Test::HasFatalFailure()) return -1;
  }
  ADD_FAILURE() << "the writer never ran to its end";
  return -1;
}

inline constexpr int kWriteErrors[] = {ENOSPC, EACCES};

inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void PutFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in a folder, sorted: a writer that failed leaves no temporary.
inline std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zr::testing
