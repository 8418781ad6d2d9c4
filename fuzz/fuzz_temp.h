// A file for a fuzz target's inputs, in a fresh folder in memory where the
// system has one (/dev/shm), else under TMPDIR or /tmp; both are removed at
// exit.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string FuzzTempFile(const char* tag, const char* name) {
  static std::string dir, file;
  const char* tmp = std::getenv("TMPDIR");
  struct stat st;
  const char* base = tmp && *tmp ? tmp : ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  dir = std::string(base) + "/zr_fuzz_" + tag + "_XXXXXX";
  if (!::mkdtemp(dir.data())) std::abort();
  file = dir + "/" + name;
  std::atexit([] {
    std::remove(file.c_str());
    ::rmdir(dir.c_str());
  });
  return file;
}
