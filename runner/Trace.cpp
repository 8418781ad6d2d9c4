/*
 * Appends diagnostic text to a log file, but only after tracing is switched on. InitTrace turns
 * TraceEnabled on when the environment variable VKLOG_TRACE is exactly "1" or when any argument is
 * "--VKTrace". WriteTrace opens the file, appends one entry with every line ending made CRLF, and
 * closes it on each call. Until SetTraceFile names a file, the path is Trace.log beside the
 * executable, found through /proc/self/exe.
 */
#include "Trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zr {

bool TraceEnabled = false;

namespace {
std::string g_trace_file;
}

std::string ExecutablePath() {
  char buf[4096];
  // A readlink failure yields an empty path, and ExecutableFolder then falls back to "./".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

std::string ExecutableFolder() {
  std::string p = ExecutablePath();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

void InitTrace(int argc, char** argv) {
  const char* env = std::getenv("VKLOG_TRACE");
  if (env && std::strcmp(env, "1") == 0) TraceEnabled = true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--VKTrace") == 0) TraceEnabled = true;
}

void SetTraceFile(std::string path) { g_trace_file = std::move(path); }

void WriteTrace(std::string_view text) {
  if (!TraceEnabled) return;
  // An empty path means "use the default", so SetTraceFile("") brings the default back on the next
  // write.
  if (g_trace_file.empty()) g_trace_file = ExecutableFolder() + "Trace.log";
  FILE* f = std::fopen(g_trace_file.c_str(), "ab");
  if (!f) return;  // tracing is a diagnostic aid; a log we cannot write is skipped
  std::string out;
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  out += "\r\n";
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

void TraceBanner() {
  WriteTrace(kProductBanner);
  WriteTrace(std::string(86, '*'));
}

}  // namespace zr
