/*
 * Starts other programs with posix_spawn, never through a shell, and keeps the ids of the programs
 * StartProgram started in one list that lives for the whole process. Spawn is the single way a
 * child is created: StartProgram adds the child to the list and leaves it running, while
 * RunForOutput points the child's standard output at a pipe, drains it and waits for the child
 * itself, so that child never joins the list. ReapPrograms and WaitForProcess take ended children
 * off the list, and every StartProgram reaps first, so finished programs do not pile up.
 * SplitCommandLine turns a Windows command line into the argument vector these calls take.
 */
#include "Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zr::platform {

namespace {
// Ids from StartProgram that have not been collected yet; a function-local static, so the list is
// built on first use.
std::vector<int>& Children() {
  static std::vector<int> c;
  return c;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}
}  // namespace

// Worked example: a "b c" d\"e gives a, b c and d"e; \\"x y" gives \x y; a lone "" gives one empty
// argument.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = line.size();
  // Runs of blanks between arguments are skipped, and blanks at the end start no argument.
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
          // An even count leaves the quote to act below.
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // A doubled quote inside quotes gives a literal quote and quoting stays on: "a""b" gives
        // a"b.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    // An argument ends at an unquoted blank or at the end of the line; a quote left open runs to
    // the end.
    out.push_back(std::move(arg));
  }
  return out;
}

namespace {

// Starts `program` with `args` (found on the PATH when it names no folder),
// its standard output on `out` unless that is -1: 0, or the error number.
// The child starts with default signal handling and nothing blocked,
// whatever this process has set up for itself, and nothing this process has
// open (game files, the registry database, the display connection) is handed
// to it beyond the standard three.
int Spawn(const std::string& program, const std::vector<std::string>& args, int out, pid_t& pid) {
  // argv[0] is the program as given, and the list ends with the null pointer posix_spawn needs;
  // the pointers lead into `program` and `args`, which outlive the call.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // The mask and default-signal sets above take effect only with these flags.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptor 1 becomes `out`; the copy made by dup2 does not keep close-on-exec, so
  // it survives the exec.
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Closes every descriptor from 3 up in the child, after the dup2 above has set descriptor 1.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // A name without a slash is searched on PATH, the same rule OnPath uses.
  const int rc = program.find('/') == std::string::npos
                     ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                     : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The result is the error number posix_spawn returns, not errno.
  return rc;
}

}  // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& args, std::string* error) {
  // Collects ended children first, so the list only holds programs that may still run.
  ReapPrograms();
  if (program.empty()) {
    if (error) *error = "no program";
    return -1;
  }
  pid_t pid = -1;
  const int rc = Spawn(program, args, -1, pid);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return -1;
  }
  // Kept so that ReapPrograms or WaitForProcess can collect it once it ends.
  Children().push_back(int(pid));
  return int(pid);
}

int OpenWithDesktop(const std::string& target) {
  if (target.empty()) return -1;
  // A target that looks like an option is made a plain path.
  std::string arg = target[0] == '-' ? "./" + target : target;
  // The id returned is that of xdg-open, not of whatever program it hands the target to.
  return StartProgram("xdg-open", {arg});
}

int RunForOutput(const std::string& program, const std::vector<std::string>& args, std::string& output,
                 size_t max_output, void (*pump)()) {
  output.clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = -1;
  const int rc = Spawn(program, args, fds[1], pid);
  ::close(fds[1]);
  // The parent closed its copy of the write end first, so read returns 0 once no process holds
  // that end open any more.
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  while (true) {
    pollfd p{fds[0], POLLIN, 0};
    // The 50 ms timeout lets `pump` run while the child writes nothing.
    const int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        break;
      }
      // Once `max_output` is reached, `room` is 0 and nothing more is appended, but reading goes
      // on so the child does not block on a full pipe. Example: max 10000, 8192 held, 4096 read:
      // 1808 are kept.
      const size_t room = max_output - std::min(max_output, output.size());
      output.append(buf, std::min(size_t(n), room));
    } else if (pump) {
      pump();
    }
  }
  ::close(fds[0]);
  int status = 0;
  // Retried when a signal interrupts; this child is not in Children(), so it is collected only
  // here.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // Names containing a slash are refused here.
  if (!path || name.empty() || name.find('/') != std::string::npos) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    const std::string dir(rest.substr(0, colon));
    // Empty PATH entries are skipped, not taken as the current folder: "/usr/bin::/bin" checks
    // only /usr/bin and /bin.
    if (!dir.empty() && IsExecutableFile(dir + "/" + name)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

int WaitForProcess(int pid, void (*pump)()) {
  if (pid <= 0) return -1;
  int status = 0;
  while (true) {
    // WNOHANG returns 0 while the child runs, so the loop alternates `pump` with 50 ms sleeps.
    pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
    if (r == pid_t(pid)) break;
    if (r < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (pump) pump();
    ::usleep(50000);
  }
  auto& c = Children();
  // The id is dropped from the list whether the wait succeeded or failed.
  c.erase(std::remove(c.begin(), c.end(), pid), c.end());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ReapPrograms() {
  auto& c = Children();
  c.erase(std::remove_if(c.begin(), c.end(),
                         [](int pid) {
                           int st;
                           pid_t r = ::waitpid(pid_t(pid), &st, WNOHANG);
                           // Ids of children that have ended, now collected, are dropped, as are
                           // ids that are no longer children of this process (ECHILD), for example
                           // ones WaitForProcess already collected.
                           return r == pid_t(pid) || (r < 0 && errno == ECHILD);
                         }),
          c.end());
}

bool IsWebAddress(std::string_view text) {
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
         StartsWithNoCase(text, "ftp://") || StartsWithNoCase(text, "mailto:") || StartsWithNoCase(text, "www.");
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to an executable regular file counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Levels 3, 2, 1, -1, -2, -3 become nice values -20, -10, -5, 5, 10, 19; any other level, 0
// included, becomes 0. The result of setpriority is not checked.
void SetProgramPriority(int level) {
  int nice_value = 0;
  switch (level) {
    case 3: nice_value = -20; break;
    case 2: nice_value = -10; break;
    case 1: nice_value = -5; break;
    case -1: nice_value = 5; break;
    case -2: nice_value = 10; break;
    case -3: nice_value = 19; break;
    default: nice_value = 0; break;
  }
  // On Linux this sets the calling thread's priority, the thread that runs the game.
  ::setpriority(PRIO_PROCESS, 0, nice_value);
}

}  // namespace zr::platform
