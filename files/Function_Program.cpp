// Starting programs and opening documents, the command line, the environment
// and the free space of disks.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "File_Internal.h"
#include "Function_File.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "runner/TempFolder.h"

extern char** environ;

namespace zr {

namespace {
std::vector<std::string> g_parameters;
void (*g_pump)() = nullptr;
}  // namespace

void SetProgramParameters(std::vector<std::string> parameters) { g_parameters = std::move(parameters); }
void SetProgramWaitPump(void (*pump)()) { g_pump = pump; }

namespace files {
namespace {

// A program name as games give it, perhaps within double quotes.
std::string Unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// The program to start: a name with a folder or drive is a file of the game's
// kind; a plain name is a program in the current folder when one of that name
// (in any case) is executable there, otherwise one found on PATH.
std::string ProgramPath(const std::string& program) {
  if (program.find_first_of("\\/") != std::string::npos || platform::HasDriveLetter(program)) {
    std::string p = HostPath(program);
    return p.find('/') == std::string::npos ? "./" + p : p;
  }
  const std::string local = HostPath(program);
  if (platform::IsExecutableFile(local)) return "./" + local;
  return program;
}

// In secure mode a game starts only programs and documents of its own folder:
// a name with a folder or a drive (within quotes too), a program found on
// PATH and a web address (handed to the desktop's browser) are refused, with
// the message naming the program as the game gave it.
// `documents`: a file of the folder that is not a program may be opened.
bool RefusedInSecureMode(const std::string& program, bool documents) {
  if (!SecureMode) return false;
  const std::string target = Unquote(program);
  const std::string local = HostPath(target);
  const bool own = documents ? FileExists(local) : platform::IsExecutableFile(local);
  const bool outside =
      SecureModeRefuses(program) || SecureModeRefuses(target) || platform::IsWebAddress(target) || !own;
  if (outside) ReportFunctionError("In Secure mode you cannot execute program " + program);
  return outside;
}

ZR_ROUTINE(FExecuteProgram) {
  const std::string program(ArgText(a[0]));
  if (RefusedInSecureMode(program, false)) return;
  const int pid = platform::StartProgram(ProgramPath(Unquote(program)), platform::SplitCommandLine(ArgText(a[1])));
  if (pid < 0) {
    ReportFunctionError("Cannot execute " + program);
    return;
  }
  if (ArgBool(a[2])) platform::WaitForProcess(pid, g_pump);
}

ZR_ROUTINE(FExecuteShell) {
  const std::string program(ArgText(a[0]));
  if (RefusedInSecureMode(program, true)) return;
  const std::string target = Unquote(program);
  int pid = -1;
  if (platform::IsWebAddress(target)) {
    // Web addresses go to the desktop as they are; "www." ones get their scheme.
    pid = platform::OpenWithDesktop(target.compare(0, 4, "www.") == 0 ? "http://" + target : target);
  } else {
    const std::string path = HostPath(target);
    struct stat st;
    if (platform::IsExecutableFile(path)) {
      pid = platform::StartProgram(path.find('/') == std::string::npos ? "./" + path : path,
                                   platform::SplitCommandLine(ArgText(a[1])));
    } else if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
      // A document or folder: the desktop opens it with its own program.
      std::string full = path;
      if (full[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd) {
          full = std::string(cwd) + "/" + full;
          std::free(cwd);
        }
      }
      pid = platform::OpenWithDesktop(full);
    } else if (target.find_first_of("\\/") == std::string::npos && !platform::HasDriveLetter(target)) {
      pid = platform::StartProgram(target, platform::SplitCommandLine(ArgText(a[1])));
    }
  }
  if (pid < 0) ReportFunctionError("Cannot execute " + program);
}

ZR_ROUTINE(FParameterCount) { ReturnReal(r, g_parameters.empty() ? 0.0 : double(g_parameters.size() - 1)); }

ZR_ROUTINE(FParameterString) {
  const int64_t n = ArgInt64(a[0]);
  if (n >= 0 && n < int64_t(g_parameters.size())) ReturnText(r, g_parameters[size_t(n)]);
  else ReturnText(r, "");
}

ZR_ROUTINE(FEnvironmentGetVariable) {
  const std::string name(ArgText(a[0]));
  ReturnText(r, "");
  if (name.empty() || name.find('=') != std::string::npos) return;
  if (const char* v = std::getenv(name.c_str())) {
    ReturnText(r, v);
    return;
  }
  // Names of the environment are matched ignoring case, as games expect.
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq && platform::EqualsNoCase(std::string_view(*e, size_t(eq - *e)), name)) {
      ReturnText(r, eq + 1);
      return;
    }
  }
}

// The statistics of the drive named by the argument's first letter, or of
// the current folder; false when unknown.
bool DiskStats(int argc, const RValue* a, struct statvfs& st) {
  const std::string_view drive = argc > 0 ? ArgText(a[0]) : std::string_view();
  std::string path = ".";
  if (!drive.empty()) {
    const char c = drive[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    path = platform::DriveFolder(c);
  }
  return ::statvfs(path.c_str(), &st) == 0;
}

ZR_ROUTINE(FDiskFree) {
  struct statvfs st;
  ReturnReal(r, DiskStats(argc, a, st) ? double(st.f_bavail) * double(st.f_frsize) : -1.0);
}

ZR_ROUTINE(FDiskSize) {
  struct statvfs st;
  ReturnReal(r, DiskStats(argc, a, st) ? double(st.f_blocks) * double(st.f_frsize) : -1.0);
}

const RoutineEntry kProgramRoutines[] = {
    {"execute_program", Guarded<FExecuteProgram, kFileFamily>},
    {"execute_shell", Guarded<FExecuteShell, kFileFamily>},
    {"parameter_count", Guarded<FParameterCount, kFileFamily>},
    {"parameter_string", Guarded<FParameterString, kFileFamily>},
    {"environment_get_variable", Guarded<FEnvironmentGetVariable, kFileFamily>},
    {"disk_free", Guarded<FDiskFree, kFileFamily>},
    {"disk_size", Guarded<FDiskSize, kFileFamily>},
};

}  // namespace

std::span<const RoutineEntry> ProgramRoutines() { return kProgramRoutines; }

}  // namespace files
}  // namespace zr
