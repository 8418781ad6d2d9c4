/*
 * Tests the loading front end: which messages each failure shows, what is traced, and the exit
 * codes of LoadAndRun. The fixture sends messages to g_messages instead of showing them. It puts
 * the temporary folder and the trace file inside a per-process folder and turns tracing on.
 * TearDown restores the message sink and the default trace path, turns tracing off and removes the
 * whole folder. The last test loads a game appended behind a program image, which LoadGameFile
 * searches past.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Runner_Load.h"
#include "TempFolder.h"
#include "Trace.h"
#include "game_fixture.h"
#include "platform/MessageBox.h"

using namespace zr;
using namespace zr::testing;

namespace {

std::vector<std::string> g_messages;
void Capture(std::string_view m) { g_messages.emplace_back(m); }

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    platform::SetMessageSink(Capture);
    dir_ = ::testing::TempDir() + "zr_load_" + std::to_string(::getpid());
    CreateFolders(dir_ + "/tmp");
    SetTempFolderForTesting(dir_ + "/tmp");
    trace_ = dir_ + "/Trace.log";
    // Tracing is switched on directly, without InitTrace, so every step of the load is logged.
    SetTraceFile(trace_);
    TraceEnabled = true;
  }
  void TearDown() override {
    TraceEnabled = false;
    SetTraceFile("");
    platform::SetMessageSink(nullptr);
    // Making dir_ the temporary folder lets the deletion also remove the trace log and the written
    // game files.
    SetTempFolderForTesting(dir_);
    DeleteTempFolder();
  }
  std::string Trace() {
    std::ifstream in(trace_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_, trace_;
};

}  // namespace

TEST_F(LoadTest, MessagesForEachFailure) {
  struct Case {
    void (*change)(GameData&);
    std::vector<std::string> messages;
  };
  // A bad package folder gives two messages, the package message first and then the general
  // resource message.
  const Case cases[] = {
      {[](GameData& g) { g.version = 809; }, {"Error: Wrong version number."}},
      {[](GameData& g) { g.room_order.clear(); }, {"Error: Error in resource data."}},
      {[](GameData& g) { g.extensions[0].s_folder = "../x"; },
       {"Error in loading extension packages.", "Error: Error in resource data."}},
      {[](GameData& g) { g.library_name = "other.dll"; }, {"Error: Failed to initialize D3DX."}},
  };
  for (const auto& c : cases) {
    g_messages.clear();
    GameData g = SampleGame();
    c.change(g);
    GameData out;
    EXPECT_NE(LoadGameBytes(BuildFile(g), out, kTestSearchStart), LoadStatus::Ok);
    EXPECT_EQ(g_messages, c.messages);
  }
  g_messages.clear();
  GameData out;
  // Ten zero bytes are too short to hold a signature.
  EXPECT_EQ(LoadGameBytes(std::vector<uint8_t>(10, 0), out, kTestSearchStart), LoadStatus::NotGameFile);
  EXPECT_EQ(g_messages, std::vector<std::string>{"Error: Not a valid game file."});
}

TEST_F(LoadTest, ChecksumFailureIsSilentButTraced) {
  auto file = BuildFile(SampleGame());
  // A checksum failure shows no message, and only the trace records it.
  file[file.size() - 3] ^= 0x10;
  GameData out;
  EXPECT_EQ(LoadGameBytes(file, out, kTestSearchStart), LoadStatus::ChecksumFailed);
  EXPECT_TRUE(g_messages.empty());
  EXPECT_NE(Trace().find("checksum"), std::string::npos);
}

TEST_F(LoadTest, RunEndsWithStatusAndTracesTheSteps) {
  const std::string game = dir_ + "/game";
  auto bytes = BuildFile(SampleGame());
  ASSERT_TRUE(WriteWholeFile(game, bytes.data(), bytes.size()));
  EXPECT_EQ(LoadAndRun(game, kTestSearchStart), 0);
  const std::string trace = Trace();
  // Each line is searched for from where the previous one was found, which enforces the order.
  // "Loading\r\n" matches a line that is exactly "Loading", because each trace entry ends with
  // CRLF.
  const char* order[] = {"Reading data", "Loading\r\n", "Loading room order", "Extracting included files", "Ready"};
  size_t at = 0;
  for (const char* line : order) {
    const size_t found = trace.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
  // The included file went to the temporary folder and was removed at the end.
  EXPECT_FALSE(FileExists(dir_ + "/tmp/data.txt"));
  EXPECT_TRUE(FileExists(dir_ + "/tmp/pack/native.dll"));

  EXPECT_EQ(LoadAndRun(dir_ + "/missing", kTestSearchStart), 1);
  EXPECT_EQ(g_messages.back(), "Error: Cannot read the game file.");
  // Flipping the last byte makes the checksum fail, which also ends with exit code 1.
  bytes[bytes.size() - 1] ^= 1;
  ASSERT_TRUE(WriteWholeFile(game, bytes.data(), bytes.size()));
  EXPECT_EQ(LoadAndRun(game, kTestSearchStart), 1);
}

// A runner with its game appended: the game is read from behind the program
// image, whose bytes may hold the signature by chance (debug information can).
TEST_F(LoadTest, GameBehindAProgramImageIsFoundBehindIt) {
  const size_t image = 5000;
  // The image's section table ends it at 5000 bytes, and the game data is written to start there,
  // so the signature at 1000 lies inside the image.
  std::vector<uint8_t> bytes = FakeProgramImage(image, 1000);  // the signature past the search start
  const auto data = WriteGameData(SampleGame(), image, kTestSearchStart);
  bytes.insert(bytes.end(), data.begin(), data.end());
  const std::string game = dir_ + "/game";
  ASSERT_TRUE(WriteWholeFile(game, bytes.data(), bytes.size()));
  GameData out;
  EXPECT_EQ(LoadGameFile(game, out, kTestSearchStart), LoadStatus::Ok);
  EXPECT_EQ(out.room_order, SampleGame().room_order);
  EXPECT_TRUE(g_messages.empty());
  // Without its image header the same file is searched from the search start
  // and the bytes inside the image are taken for the game.
  std::fill(bytes.begin(), bytes.begin() + 4, 0);
  ASSERT_TRUE(WriteWholeFile(game, bytes.data(), bytes.size()));
  EXPECT_NE(LoadGameFile(game, out, kTestSearchStart), LoadStatus::Ok);
}
