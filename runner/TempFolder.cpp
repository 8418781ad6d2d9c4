/*
 * Makes a randomly named private folder under a chosen temp base, records it in the file-wide
 * g_temp, hands out unused file names inside it, and deletes it with its contents at the end.
 * CreateTempFolder must run before TempFileName, or names are formed from an empty folder path. It
 * also reads the secure-mode flag from the registry, which makes SecureModeRefuses reject names
 * containing a path separator or a drive letter. SafeRelativeName reduces a name to a plain
 * relative path, or empty when it cannot.
 */
#include "TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "Trace.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Safe_Write.h"

namespace fs = std::filesystem;

namespace zr {

// Stays false until ReadSecureMode sets it.
bool SecureMode = false;

bool SecureModeRefuses(std::string_view name) {
  return SecureMode && (name.find_first_of("\\/") != std::string_view::npos || platform::HasDriveLetter(name));
}

namespace {
std::string g_temp;
// A single generator, seeded once from random_device, serves both folder and file names.
std::mt19937& Rng() {
  static std::mt19937 rng(std::random_device{}());
  return rng;
}
int RandomNumber() { return int(Rng()() % 100000); }

// An unset or empty variable gives empty, so the caller moves on to the next candidate. Values are
// cut to 256 characters.
std::string EnvLimited(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return {};
  std::string s(v);
  if (s.size() > 256) s.resize(256);
  return s;
}

// Tries up to 1000 names such as "/tmp/zq_ttt_42137", skipping names already taken. A failure to
// create the folder ends the attempt at once.
bool TryBase(const std::string& base) {
  if (base.empty()) return false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = base + (base.back() == '/' ? "" : "/") + "zq_ttt_" + std::to_string(RandomNumber());
    if (FileExists(path)) continue;
    if (!CreateFolders(path)) return false;
    g_temp = path;
    return true;
  }
  return false;
}
}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The result comes from is_directory, so a folder that already existed also counts as success.
bool CreateFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

bool WriteWholeFile(const std::string& path, const void* data, size_t n) {
  return platform::WriteFileReplacing(path, std::string_view(static_cast<const char*>(data), n)).empty();
}

// Bases are tried in this order: the first line of tempdir.txt beside the executable, then the
// temp, tmp and TMPDIR variables, then /tmp. If that base fails, /tmp and the current directory
// are tried.
bool CreateTempFolder() {
  std::string base;
  std::ifstream in(ExecutableFolder() + "tempdir.txt");
  if (in) {
    std::getline(in, base);
    if (!base.empty() && base.back() == '\r') base.pop_back();
  }
  if (base.empty()) base = EnvLimited("temp");
  if (base.empty()) base = EnvLimited("tmp");
  if (base.empty()) base = EnvLimited("TMPDIR");
  if (base.empty()) base = "/tmp";
  std::error_code ec;
  if (TryBase(base) || TryBase("/tmp") || TryBase(fs::current_path(ec).string())) return true;
  platform::ShowMessage("Failed to create temp dir. This can cause serious problems with sounds, etc.");
  return false;
}

// Clearing g_temp makes a second call a no-op.
void DeleteTempFolder() {
  if (g_temp.empty()) return;
  // remove_all deletes symbolic links themselves, never what they point to,
  // so nothing outside the folder is touched.
  std::error_code ec;
  fs::remove_all(g_temp, ec);
  g_temp.clear();
}

const std::string& TempFolder() { return g_temp; }

void ReadSecureMode() {
  using namespace platform;
  SecureMode = false;
  if (!FileExists(RegistryPath())) return;
  constexpr std::string_view kKey = "\\Software\\Zandrel\\Version 8.1\\Preferences";
  const std::optional<bool> warning = RegReadBool(RegRoot::CurrentUser, kKey, "Warning");
  if (!warning) return;
  const std::optional<bool> maker = RegReadBool(RegRoot::CurrentUser, kKey, "MakerRunning");
  // When MakerRunning is missing, Warning alone decides; otherwise both must be true.
  SecureMode = maker ? (*warning && *maker) : *warning;
}
void SetTempFolderForTesting(std::string path) { g_temp = std::move(path); }

// The extension is appended as given, so it should carry its own dot. After more than 100000 taken
// names, the last candidate is returned unchecked.
std::string TempFileName(std::string_view extension) {
  for (int attempt = 0;; ++attempt) {
    std::string name = g_temp + "/a" + std::to_string(RandomNumber()) + std::string(extension);
    if (!FileExists(name) || attempt > 100000) return name;
  }
}

// Backslashes become '/' and "." parts are dropped. For example, "a\.\b.txt" becomes "a/b.txt".
// Absolute paths, drive prefixes, NUL bytes, "..", and empty parts (as in "a//b" or a trailing
// separator) all give an empty result.
std::string SafeRelativeName(std::string_view name) {
  std::string out;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == "..") return false;
    if (part != ".") {
      if (!out.empty()) out.push_back('/');
      out += part;
    }
    part.clear();
    return true;
  };
  if (name.empty()) return {};
  if (name.front() == '/' || name.front() == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // drive letter
  for (char c : name) {
    if (c == '\0') return {};
    if (c == '/' || c == '\\') {
      if (!flush()) return {};
    } else {
      part.push_back(c);
    }
  }
  if (!flush()) return {};
  return out;
}

}  // namespace zr
