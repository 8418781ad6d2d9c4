// Script workloads in the runner beside the same work in Lua 5.4, whole
// processes timed.
//
// Each workload is a pair of files in bench/script/: NAME.gml, the creation
// code of a room, which shows its result with show_debug_message, and
// NAME.lua, its twin, which prints the same result. The runner side runs the
// way a game's code runs: the project in bench/script/project/ (scripts, an
// object, one room) gets the workload as its room's creation code, is packed
// into a game, and the game runs with --headless --unthrottled --steps 1.
// Packed games rather than `zandrel eval` because recursion needs a game
// script, `with` needs a room of instances, and a script called with
// arguments is a game script too; packing every workload the same way keeps
// them comparable. Packing is not timed.
//
// Both sides are timed as whole processes, start-up and loading included,
// nothing subtracted but the pauses of the tracing below; the best of the
// rounds counts (other work on the machine can only slow a round down). The
// workload 00_empty is the start-up alone. Both sides must print the same
// output, or the run fails.
//
// Beside the times stands the peak memory of each side: the largest resident
// set the process had, the largest of the rounds. It is read from the
// process's own record (VmHWM) when it stops at its exit, as its tracer: the
// exit accounting of wait4 is no use here, since a child's figure also
// counts what it held of its parent's memory before its exec, and this
// program's peak is larger than Lua's. The process also stops right after
// its exec; the pauses at both stops are left out of the time. Where the
// process cannot be traced the accounting's figure stands, with a mark. The
// runner carries a baseline no script can change (libraries, the renderer,
// the window system), so each side's peak is also shown above its own peak
// for 00_empty, which therefore always runs.
//
//   bench_script [--rounds N] [--keep] [WORKLOAD...]
//
// WORKLOAD picks the workloads whose names contain it (all by default).
// --keep leaves the packed games in the temporary folder and names it.
// ZANDREL names the runner to pack with (the one built beside this program
// by default), LUA the Lua interpreter (lua5.4 on the PATH by default).
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A Lua time below this is marked: the workload had to stay small for the
// runner, so its ratio is the rougher for it.
constexpr double kShortLua = 0.1;
// The start-up alone: the baseline of the memory columns.
const char* const kEmpty = "00_empty";
const char* const kRunOptions = "ZANDREL_OPTIONS=--headless --unthrottled --steps 1";

struct Outcome {
  bool started = false;
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;
  double peak_mib = 0;
  bool peak_traced = false;  // false: from the exit accounting, which may count some of this program's memory
  std::string out, err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The peak resident set of a process (VmHWM in its status file), in MiB; 0
// when it cannot be read.
double PeakOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// Runs argv[0] (looked up on the PATH) with the given environment, standard
// output and error into files of the work folder, and times it from the
// fork to the end of the wait. The process is traced only to stop it twice:
// right after its exec, and at its exit, where its peak memory is read; the
// pauses at those stops are not timed.
Outcome Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& work) {
  Outcome o;
  const std::string out = (work / "stdout").string(), err = (work / "stderr").string();
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The child writes the error of a failed exec here; a successful one closes it.
  int exec_error[2];
  if (pipe2(exec_error, O_CLOEXEC) != 0) {
    o.err = std::string("pipe: ") + std::strerror(errno);
    return o;
  }

  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls from here to the exec.
    auto put = [](int fd, const char* path, int flags) {
      const int f = open(path, flags, 0644);
      if (f < 0) return false;
      if (f == fd) return true;
      const bool ok = dup2(f, fd) == fd;
      close(f);
      return ok;
    };
    if (put(0, "/dev/null", O_RDONLY) && put(1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC) &&
        put(2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC)) {
      ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);  // untraced when refused: the peak then comes from wait4
      execvpe(args[0], args.data(), envp.data());
    }
    const int e = errno;
    (void)!write(exec_error[1], &e, sizeof e);
    _exit(127);
  }
  close(exec_error[1]);
  int e = 0;
  ssize_t n = pid < 0 ? 0 : -1;
  if (pid < 0) e = errno;
  while (n < 0 && (n = read(exec_error[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(exec_error[0]);
  if (pid < 0 || n == ssize_t(sizeof e)) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    o.err = argv[0] + ": " + std::strerror(e);
    return o;
  }

  std::chrono::steady_clock::duration paused{};
  bool after_exec = false;
  int ws = 0;
  rusage ru{};
  for (;;) {
    if (wait4(pid, &ws, 0, &ru) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!WIFSTOPPED(ws)) break;
    const auto stopped = std::chrono::steady_clock::now();
    int deliver = 0;
    if (!after_exec && WSTOPSIG(ws) == SIGTRAP) {
      // The stop right after the exec: from here on the memory is the program's own.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void*)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
      after_exec = true;
    } else if (ws >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
      o.peak_mib = PeakOf(pid);
      o.peak_traced = o.peak_mib > 0;
    } else if (ws >> 16 == 0) {
      deliver = WSTOPSIG(ws);  // a signal on its way to the process: passed on
    }
    ptrace(PTRACE_CONT, pid, nullptr, (void*)(intptr_t)deliver);
    paused += std::chrono::steady_clock::now() - stopped;
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0 - paused).count();
  // Without the stop at the exit, the exit accounting: it counts the memory
  // of this program from before the exec too.
  if (!o.peak_traced) o.peak_mib = double(ru.ru_maxrss) / 1024.0;
  o.started = true;
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  o.out = ReadFile(out);
  o.err = ReadFile(err);
  return o;
}

// This process's environment with `setting` (NAME=VALUE) in place of any
// value of the same name.
std::vector<std::string> EnvironmentWith(const std::string& setting) {
  const std::string name = setting.substr(0, setting.find('=') + 1);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, name.c_str(), name.size()) != 0) env.emplace_back(*e);
  }
  if (!setting.empty()) env.push_back(setting);
  return env;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// The output as one line for the table: lines joined with " | ", cut short.
std::string OneLine(const std::string& s) {
  std::string line;
  for (char c : s) line += c == '\n' ? std::string(" | ") : c == '\r' ? std::string() : std::string(1, c);
  return line.size() > 40 ? line.substr(0, 37) + "..." : line;
}

void ShowFailure(const char* side, const Outcome& o) {
  std::printf("    %s: %s, output:\n%s\n", side,
              o.started ? ("status " + std::to_string(o.status)).c_str() : "not started", o.out.c_str());
  if (!o.err.empty()) std::printf("    %s standard error:\n%s\n", side, o.err.c_str());
}

struct Workload {
  std::string name;
  fs::path gml, lua;
};

std::vector<Workload> FindWorkloads(const fs::path& dir, const std::vector<std::string>& picks, bool& ok) {
  std::vector<Workload> all;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".gml") continue;
    Workload w{e.path().stem().string(), e.path(), e.path()};
    w.lua.replace_extension(".lua");
    if (!fs::is_regular_file(w.lua)) {
      std::fprintf(stderr, "bench_script: %s has no Lua twin %s\n", w.gml.c_str(), w.lua.c_str());
      ok = false;
      continue;
    }
    bool picked = picks.empty() || w.name == kEmpty;
    for (const std::string& p : picks) picked = picked || w.name.find(p) != std::string::npos;
    if (picked) all.push_back(std::move(w));
  }
  if (ec) {
    std::fprintf(stderr, "bench_script: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
    ok = false;
  }
  std::sort(all.begin(), all.end(), [](const Workload& a, const Workload& b) { return a.name < b.name; });
  return all;
}

// Copies the project, puts the workload in as the room's creation code and
// packs it into work/NAME.game. Returns the game's path, empty on failure.
fs::path Pack(const std::string& zandrel, const fs::path& project, const Workload& w, const fs::path& work) {
  const fs::path dir = work / w.name, game = work / (w.name + ".game");
  std::error_code ec;
  fs::copy(project, dir, fs::copy_options::recursive, ec);
  if (!ec) fs::copy_file(w.gml, dir / "workload.gml", fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::printf("%-22s cannot copy the project: %s\n", w.name.c_str(), ec.message().c_str());
    return {};
  }
  const Outcome o = Run({zandrel, "pack", dir.string(), "-o", game.string()}, EnvironmentWith(""), work);
  if (!o.started || o.status != 0) {
    std::printf("%-22s cannot pack:\n", w.name.c_str());
    ShowFailure("zandrel pack", o);
    return {};
  }
  return game;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  bool keep = false;
  std::vector<std::string> picks;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep") {
      keep = true;
    } else if (a.starts_with("-")) {
      std::fprintf(stderr, "usage: bench_script [--rounds N] [--keep] [WORKLOAD...]\n");
      return 2;
    } else {
      picks.push_back(a);
    }
  }
  const char* z = std::getenv("ZANDREL");
  const char* l = std::getenv("LUA");
  const std::string zandrel = z && *z ? z : ZR_BENCH_ZANDREL;
  const std::string lua = l && *l ? l : "lua5.4";
  const fs::path scripts = ZR_BENCH_SCRIPTS;

  bool ok = true;
  const std::vector<Workload> workloads = FindWorkloads(scripts, picks, ok);
  bool named = picks.empty();
  for (const Workload& w : workloads) {
    for (const std::string& p : picks) named = named || w.name.find(p) != std::string::npos;
  }
  if (workloads.empty() || !named) {
    std::fprintf(stderr, "bench_script: no workloads in %s%s\n", scripts.c_str(),
                 picks.empty() ? "" : " by those names");
    return 1;
  }
  std::string tmpl = (fs::temp_directory_path() / "zr-bench-script-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("bench_script: temporary folder");
    return 1;
  }
  const fs::path work = tmpl;
  const std::vector<std::string> game_env = EnvironmentWith(kRunOptions), lua_env = EnvironmentWith("");

  std::printf("Script workloads: a packed game (--headless --unthrottled --steps 1) against %s,\n", lua.c_str());
  std::printf("whole processes timed, start-up included, best of %d round%s each side;\n", rounds,
              rounds == 1 ? "" : "s");
  std::printf("peak memory (largest resident set) of each process, the largest of the rounds.\n\n");
  std::printf("%-22s %-28s  %s\n", "", "------------ time ------------", "------------ peak memory, MiB ------------");
  std::printf("%-22s %9s %9s %8s  %9s %8s %7s %8s %7s  %s\n", "workload", "runner s", "lua s", "ratio", "runner",
              "lua", "ratio", "runner+", "lua+", "result");

  double log_sum = 0, slow_ratio = 0, fast_ratio = 0, start_runner = -1, start_lua = -1;
  double mem_log_sum = 0, start_runner_mib = -1, start_lua_mib = -1;
  std::string slowest, fastest;
  int measured = 0, short_lua = 0, untraced = 0;
  for (const Workload& w : workloads) {
    const fs::path game = Pack(zandrel, scripts / "project", w, work);
    if (game.empty()) {
      ok = false;
      continue;
    }
    // The rounds alternate the sides, so a slow spell of the machine falls
    // on both.
    Outcome best_runner, best_lua;
    double peak_runner = 0, peak_lua = 0;
    bool failed = false, runner_untraced = false, lua_untraced = false;
    for (int r = 0; r < rounds && !failed; ++r) {
      Outcome g = Run({game.string()}, game_env, work);
      Outcome u = Run({lua, w.lua.string()}, lua_env, work);
      // A headless game reports a run error on standard error and goes on, so
      // anything there fails the runner side too.
      failed = !g.started || !u.started || g.status != 0 || u.status != 0 || !g.err.empty() ||
               Trimmed(g.out) != Trimmed(u.out) || (r > 0 && (g.out != best_runner.out || u.out != best_lua.out));
      if (failed) {
        std::printf("%-22s FAILED in round %d: a side failed or the results differ\n", w.name.c_str(), r + 1);
        ShowFailure("runner", g);
        ShowFailure("lua", u);
      }
      peak_runner = std::max(peak_runner, g.peak_mib);
      peak_lua = std::max(peak_lua, u.peak_mib);
      runner_untraced = runner_untraced || !g.peak_traced;
      lua_untraced = lua_untraced || !u.peak_traced;
      if (r == 0 || g.seconds < best_runner.seconds) best_runner = std::move(g);
      if (r == 0 || u.seconds < best_lua.seconds) best_lua = std::move(u);
    }
    if (failed) {
      ok = false;
      continue;
    }
    const double tr = best_runner.seconds, tl = best_lua.seconds, ratio = tr / tl;
    const bool is_start = w.name == kEmpty, is_short = !is_start && tl < kShortLua;
    if (is_start) {
      start_runner_mib = peak_runner;
      start_lua_mib = peak_lua;
    }
    untraced += runner_untraced + lua_untraced;
    // Above the start-up's peak: blank while 00_empty has no figure.
    auto above = [](double peak, double start) {
      char text[32] = "-";
      // Rounded first, so that a difference within the noise shows as 0.0, not -0.0.
      if (start >= 0) std::snprintf(text, sizeof text, "%.1f", std::round((peak - start) * 10) / 10 + 0.0);
      return std::string(text);
    };
    std::printf("%-22s %9.3f %8.3f%s %8.1f  %8.1f%s %7.1f%s %7.1f %8s %7s  %s\n", w.name.c_str(), tr, tl,
                is_short ? "*" : " ", ratio, peak_runner, runner_untraced ? "^" : " ", peak_lua,
                lua_untraced ? "^" : " ", peak_runner / peak_lua, above(peak_runner, start_runner_mib).c_str(),
                above(peak_lua, start_lua_mib).c_str(), OneLine(Trimmed(best_runner.out)).c_str());
    if (is_start) {
      start_runner = tr;
      start_lua = tl;
      continue;
    }
    mem_log_sum += std::log(peak_runner / peak_lua);
    short_lua += is_short;
    log_sum += std::log(ratio);
    if (measured == 0 || ratio > slow_ratio) slow_ratio = ratio, slowest = w.name;
    if (measured == 0 || ratio < fast_ratio) fast_ratio = ratio, fastest = w.name;
    ++measured;
  }

  std::printf("\n");
  if (measured > 0) {
    std::printf("%d workloads; runner time / Lua time: geometric mean %.1f, from %.1f (%s) to %.1f (%s).\n", measured,
                std::exp(log_sum / measured), fast_ratio, fastest.c_str(), slow_ratio, slowest.c_str());
  }
  if (measured > 0) {
    std::printf("Peak memory, runner / Lua: geometric mean %.1f, the runner's baseline included.\n",
                std::exp(mem_log_sum / measured));
  }
  if (start_runner >= 0) {
    std::printf("Start-up alone (%s): runner %.3f s and %.1f MiB, Lua %.3f s and %.1f MiB; it is inside every\n"
                "figure above. runner+ and lua+: the peak above that side's own start-up peak (the runner's\n"
                "libraries, renderer and window system are a baseline no script changes).\n",
                kEmpty, start_runner, start_runner_mib, start_lua, start_lua_mib);
  }
  if (short_lua > 0) std::printf("* Lua took under %.1f s: a rough ratio.\n", kShortLua);
  if (untraced > 0) {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("^ the process could not be traced: its peak is the exit accounting's, which can include memory of\n"
                "  this program (up to its own peak, %.1f MiB).\n", double(self.ru_maxrss) / 1024.0);
  }
  std::printf("%s\n", ok ? "Every workload printed the same result on both sides."
                         : "SOME WORKLOADS FAILED (above): their times are left out.");

  std::error_code ec;
  if (keep) {
    std::printf("Packed games kept in %s\n", work.c_str());
  } else {
    fs::remove_all(work, ec);
  }
  return ok ? 0 : 1;
}
