// What several fuzz targets share: a quiet runner and the folder their
// scratch files go to.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/MessageBox.h"
#include "runner/GameSettings.h"
#include "tools/Runner_Setup.h"

namespace fuzz_common {

// The whole runner installed headless, its errors neither shown nor written.
inline void InstallQuietRunner() {
  zr::platform::SetHeadless(true);
  zr::InstallRunner({"fuzz"});
  zr::CurrentSettings().opt_displayerrors = false;
  zr::CurrentSettings().opt_writeerrors = false;
}

// Where scratch folders go: TMPDIR when set, else memory (/dev/shm) where the
// system has it, else /tmp.
inline std::string TempBase() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  struct stat st;
  return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
}

}  // namespace fuzz_common
