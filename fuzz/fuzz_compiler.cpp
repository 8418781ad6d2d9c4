// libFuzzer target for the script compiler: the input (after its first byte)
// is any text, compiled as a program, or as an expression when the first byte
// is odd, with the names of a run known (every builtin function, variable and
// constant). The code is never run. Any text must compile or end in an error
// the compiler recorded, never crash, hang or exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "platform/MessageBox.h"
#include "runner/GameSettings.h"
#include "fuzz/fuzz_common.h"
#include "tools/Runner_Setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_common::InstallQuietRunner();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  zr::ClearError();
  zr::CCode code(text, data[0] & 1);
  if (!code.Compile()) {
    if (!zr::ErrorRecorded() || zr::ErrorText().empty()) std::abort();  // a failure always says why
  } else if (code.Compile()) {
    std::abort();  // compiled code does not compile again
  }
  zr::ClearError();
  return 0;
}
