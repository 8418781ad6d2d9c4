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
// nothing subtracted; the best of the rounds counts (other work on the
// machine can only slow a round down). The workload 00_empty is the start-up
// alone. Both sides must print the same output, or the run fails.
//
//   bench_script [--rounds N] [--keep] [WORKLOAD...]
//
// WORKLOAD picks the workloads whose names contain it (all by default).
// --keep leaves the packed games in the temporary folder and names it.
// ZANDREL names the runner to pack with (the one built beside this program
// by default), LUA the Lua interpreter (lua5.4 on the PATH by default).
#include <fcntl.h>
#include <spawn.h>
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
const char* const kRunOptions = "ZANDREL_OPTIONS=--headless --unthrottled --steps 1";

struct Outcome {
  bool started = false;
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;
  std::string out, err;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv[0] (looked up on the PATH) with the given environment, standard
// output and error into files of the work folder, and times it from the
// spawn to the end of the wait.
Outcome Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& work) {
  Outcome o;
  const std::string out = (work / "stdout").string(), err = (work / "stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    o.err = argv[0] + ": " + std::strerror(rc);
    return o;
  }
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    bool picked = picks.empty();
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
  if (workloads.empty()) {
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
  std::printf("whole processes timed, start-up included, best of %d round%s each side.\n\n", rounds,
              rounds == 1 ? "" : "s");
  std::printf("%-22s %9s %9s %8s  %s\n", "workload", "runner s", "lua s", "ratio", "result");

  double log_sum = 0, slow_ratio = 0, fast_ratio = 0, start_runner = -1, start_lua = -1;
  std::string slowest, fastest;
  int measured = 0, short_lua = 0;
  for (const Workload& w : workloads) {
    const fs::path game = Pack(zandrel, scripts / "project", w, work);
    if (game.empty()) {
      ok = false;
      continue;
    }
    // The rounds alternate the sides, so a slow spell of the machine falls
    // on both.
    Outcome best_runner, best_lua;
    bool failed = false;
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
      if (r == 0 || g.seconds < best_runner.seconds) best_runner = std::move(g);
      if (r == 0 || u.seconds < best_lua.seconds) best_lua = std::move(u);
    }
    if (failed) {
      ok = false;
      continue;
    }
    const double tr = best_runner.seconds, tl = best_lua.seconds, ratio = tr / tl;
    const bool is_start = w.name == "00_empty", is_short = !is_start && tl < kShortLua;
    std::printf("%-22s %9.3f %8.3f%s %8.1f  %s\n", w.name.c_str(), tr, tl, is_short ? "*" : " ", ratio,
                OneLine(Trimmed(best_runner.out)).c_str());
    if (is_start) {
      start_runner = tr;
      start_lua = tl;
      continue;
    }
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
  if (start_runner >= 0) {
    std::printf("Start-up alone (00_empty): runner %.3f s, Lua %.3f s; it is inside every time above.\n", start_runner,
                start_lua);
  }
  if (short_lua > 0) std::printf("* Lua took under %.1f s: a rough ratio.\n", kShortLua);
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
