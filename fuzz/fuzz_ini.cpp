// libFuzzer target for ini files: the input is the file's text, opened with
// ini_open, then read and changed through the ini functions as a game would
// (a key and a section taken from the text, so the reads find something),
// and closed, which saves it. Any text must open; its text form must read
// back to itself; a value written must read back from the saved file.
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
#include "files/Ini_File.h"
#include "platform/Paths.h"

namespace {

using namespace zr;

std::string g_file;

using fuzz_files::Call;
RValue S(std::string_view s) { return RValue::String(std::string(s)); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The first section name and the first key after it, as far as a plain look
// at the lines finds them.
void FirstNames(std::string_view text, std::string& section, std::string& key) {
  bool in_section = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = text.size();
    const std::string_view t = Trim(text.substr(i, j - i));
    i = j + 1;
    if (!in_section) {
      const size_t close = t.find(']');
      if (!t.empty() && t.front() == '[' && close != std::string_view::npos) {
        section = Trim(t.substr(1, close - 1));
        in_section = true;
      }
    } else if (const size_t eq = t.find('='); eq != std::string_view::npos) {
      key = Trim(t.substr(0, eq));
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_files::Install();
  // Every input is written to a file, in memory where it can be.
  g_file = fuzz_files::TempFile("ini", "game.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The text form reads back to itself.
  CIniFile ini;
  ini.Parse(text);
  const std::string once = ini.Serialize();
  ini.Parse(once);
  if (ini.Serialize() != once) std::abort();

  std::ofstream(g_file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(size));
  std::string section = "fuzz", key = "k";
  FirstNames(text, section, key);
  Call("ini_open", {S(g_file)});
  const RValue found = Call("ini_read_string", {S(section), S(key), S("")});
  const RValue number = Call("ini_read_real", {S(section), S(key), RValue::Real(0)});
  if (!found.IsString() || !number.IsReal()) std::abort();
  Call("ini_key_exists", {S(section), S(key)});
  Call("ini_write_real", {S(section), S("fuzz_real"), RValue::Real(number.val)});
  Call("ini_write_string", {S("fuzz"), S(key), S(found.str)});
  Call("ini_key_delete", {S(section), S(key)});
  if (size % 7 == 0) Call("ini_section_delete", {S("fuzz")});
  Call("ini_close", {});

  // What was written reads back from the saved file.
  Call("ini_open", {S(g_file)});
  const double back = Call("ini_read_real", {S(section), S("fuzz_real"), RValue::Real(-1)}).val;
  Call("ini_close", {});
  // Not when the file's own names meet those written, nor for an endless
  // number (written as "INF", which reads as 0).
  const bool apart = platform::FoldCase(section) != "fuzz" && platform::FoldCase(key) != "fuzz_real";
  if (apart && std::isfinite(number.val) && std::fabs(back - number.val) > std::fabs(number.val) * 1e-14)
    std::abort();
  return 0;
}
