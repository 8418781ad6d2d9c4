// libFuzzer target for the number readers of text files: the input (after
// its first byte) is a file's text, read number by number to its end with
// file_text_read_real, or with file_read_real through the current file when
// the first byte is odd; every line end is passed with a readln. Every read
// must give a number (never NaN) and move on, so the file is read to its end
// in at most one read per byte.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_files.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "files/Function_File.h"

namespace {

using namespace zr;

std::string g_file;

using fuzz_files::Call;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_files::Install();
  // Every input is written to a file, in memory where it can be.
  g_file = fuzz_files::TempFile("numbers", "numbers.txt");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool current = data[0] & 1;
  std::ofstream(g_file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  const RValue name = RValue::String(g_file);
  RValue h = RValue::Real(0);
  if (current) {
    Call("file_open_read", {name});
  } else {
    h = Call("file_text_open_read", {name});
    if (h.val < 1) std::abort();
  }
  auto call = [&](const char* text_fn, const char* file_fn) {
    return current ? Call(file_fn) : Call(text_fn, {h});
  };
  size_t reads = 0;
  while (call("file_text_eof", "file_eof").val == 0) {
    if (++reads > size) std::abort();  // a read that does not move on
    const RValue v = call("file_text_read_real", "file_read_real");
    if (!v.IsReal() || std::isnan(v.val)) std::abort();
    if (call("file_text_eoln", "file_eoln").val != 0) call("file_text_readln", "file_readln");
  }
  if (current) Call("file_close");
  else Call("file_text_close", {h});
  return 0;
}
