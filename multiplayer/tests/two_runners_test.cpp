// Two packed games in two runner processes on 127.0.0.1: one creates a
// session, the other finds and joins it; both list the players, messages
// arrive in order with their sender, shared values travel both ways, and the
// host notices the player leave, whether it says goodbye or is killed.
// Before the join the test throws malformed packets at the session's port,
// which must change nothing. The port is one the system had free, so
// parallel runs do not meet; every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/Mplay_Wire.h"
#include "platform/Net.h"

extern char** environ;

namespace zr::mplay {
namespace {

namespace fs = std::filesystem;
namespace net = platform::net;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the program with extra environment entries, its output to `out`.
pid_t Spawn(const std::string& program, const std::vector<std::string>& extra, const fs::path& out) {
  std::vector<std::string> env_text(extra);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string p = program;
  char* argv[] = {p.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, p.c_str(), &actions, nullptr, argv, env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits at most ms for the process; its exit status, or -1 (then it is killed).
int WaitFor(pid_t pid, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

bool WaitForText(const fs::path& file, const std::string& text, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (ReadAll(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class TwoRunners : public ::testing::Test {
 protected:
  void SetUp() override {
    work = fs::temp_directory_path() / ("zr_mplay_" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string fixtures = ZR_MPLAY_FIXTURES;
    for (const char* game : {"mplay_host", "mplay_join"}) {
      const std::string cmd =
          std::string(ZR_ZANDREL) + " pack " + fixtures + "/" + game + " -o " + (work / game).string() + " >/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    net::Host probe;
    ASSERT_TRUE(probe.Listen(0, 1, 1024));
    port = probe.Port();
  }
  void TearDown() override { fs::remove_all(work); }

  // Malformed packets to the session's port: raw datagrams, and over a
  // connected peer that never joins.
  void Attack() {
    net::DatagramSocket raw;
    ASSERT_TRUE(raw.Open());
    const std::vector<std::vector<uint8_t>> datagrams = {
        {'Z', 'R', 'M', 'P'},
        {'Z', 'R', 'M', 'P', 1, 0xFF, 0xFF, 0xFF, 0xFF},
        {'Z', 'R', 'M', 'P', 1, 2, 0, 0, 0, 7, 7},
    };
    for (const auto& d : datagrams) raw.SendTo(net::Loopback(port), d);
    net::Host peer;
    ASSERT_TRUE(peer.OpenClient(kMaxPacket));
    const int32_t p = peer.Connect(net::Loopback(port));
    bool connected = false;
    const uint64_t end = net::NowMs() + 5000;
    while (!connected && net::NowMs() < end)
      peer.Service(20, 100, [&](const net::Event& e) { connected |= e.kind == net::EventKind::Connect; });
    ASSERT_TRUE(connected);
    std::vector<uint8_t> data;
    EncodeData(data, 1, 0, true, 1, true, 0, "not a player");
    peer.Send(p, data, true);
    data[5] = 0xFE;  // a body length that lies
    peer.Send(p, data, true);
    peer.Send(p, std::vector<uint8_t>(70000, 0xAB), true);  // beyond the longest message
    peer.Send(p, {}, true);
    peer.Service(100, 100, [](const net::Event&) {});
    peer.Disconnect(p);
  }

  std::vector<std::string> Environment(std::vector<std::string> more = {}) const {
    more.push_back("ZR_MPLAY_PORT=" + std::to_string(port));
    more.push_back("ZANDREL_OPTIONS=--headless --unthrottled --steps 3");
    more.push_back("XDG_DATA_HOME=" + (work / "data").string());
    return more;
  }

  fs::path work;
  uint16_t port = 0;
};

const char kHostOutput[] =
    "created 1\n"
    "players 2 alice bob\n"
    "message 1 first from bob, bob's id\n"
    "message 2 2.50 from bob, bob's id\n"
    "message 3 third from bob, bob's id\n"
    "shared shared by bob 77\n"
    "players left 1\n"
    "done 0\n";

TEST_F(TwoRunners, CreateFindJoinTalkShareAndLeave) {
  const std::vector<std::string> env = Environment();
  const pid_t host = Spawn((work / "mplay_host").string(), env, work / "host.out");
  ASSERT_GT(host, 0);
  if (!WaitForText(work / "host.out", "created", 20000)) {
    WaitFor(host, 0);
    FAIL() << "the host did not create its session:\n" << ReadAll(work / "host.out");
  }
  Attack();
  const pid_t join = Spawn((work / "mplay_join").string(), env, work / "join.out");
  ASSERT_GT(join, 0);
  const int join_status = WaitFor(join, 40000);
  const int host_status = WaitFor(host, 20000);
  const std::string host_out = ReadAll(work / "host.out");
  const std::string join_out = ReadAll(work / "join.out");
  EXPECT_EQ(join_status, 0) << join_out;
  EXPECT_EQ(host_status, 0) << host_out;
  EXPECT_EQ(host_out, kHostOutput);
  EXPECT_EQ(join_out,
            "found 1 duel\n"
            "joined 2\n"
            "players 2 bob alice\n"
            "shared 42\n"
            "message 10 hello bob from alice\n"
            "left 0\n");
}

// The joined runner is killed without a word: the host notices within the
// peer time-out and goes on.
TEST_F(TwoRunners, AKilledPlayerLeavesThePlayerList) {
  const pid_t host = Spawn((work / "mplay_host").string(), Environment(), work / "host.out");
  ASSERT_GT(host, 0);
  if (!WaitForText(work / "host.out", "created", 20000)) {
    WaitFor(host, 0);
    FAIL() << "the host did not create its session:\n" << ReadAll(work / "host.out");
  }
  const pid_t join = Spawn((work / "mplay_join").string(), Environment({"ZR_MPLAY_VANISH=1"}), work / "join.out");
  ASSERT_GT(join, 0);
  const bool vanishing = WaitForText(work / "join.out", "vanishing", 30000);
  kill(join, SIGKILL);
  waitpid(join, nullptr, 0);
  ASSERT_TRUE(vanishing) << ReadAll(work / "join.out");
  EXPECT_EQ(WaitFor(host, 20000), 0);
  EXPECT_EQ(ReadAll(work / "host.out"), kHostOutput);
}

}  // namespace
}  // namespace zr::mplay
