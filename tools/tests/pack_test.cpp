// Reading a project as `zandrel pack` does: files that cannot be read, line
// ends of code, the defaults of a hand-written game.json, and the checks made
// before a game is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "code/Script_Class.h"
#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "runner/Support_Stream.h"
#include "platform/tests/write_faults.h"
#include "tools/Project.h"
#include "tools/Project_Check.h"
#include "tools/Runner_Setup.h"
#include "world/Room_Class.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

using Files = std::map<std::string, std::string>;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallProjectForms();
    root_ = fs::path(::testing::TempDir()) / ("zr_pack_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes a project of these files (paths relative to it) afresh.
  std::string Write(const Files& files, const std::string& name = "p") {
    const fs::path dir = root_ / name;
    fs::remove_all(dir);
    for (const auto& [rel, text] : files) {
      fs::create_directories((dir / rel).parent_path());
      std::ofstream(dir / rel, std::ios::binary) << text;
    }
    return dir.string();
  }

  // Reads the project and checks it as pack does.
  std::vector<std::string> Problems(const Files& files) {
    GameData g;
    std::vector<tools::CodePiece> code;
    const std::string err = tools::ReadProject(Write(files), g, &code);
    if (!err.empty()) return {"read: " + err};
    return tools::CheckProject(g, code);
  }

  fs::path root_;
};

// What `get` takes from record `index` of `kind`, read back from the game data.
template <class T, class Get>
std::string FromRecord(const GameData& g, int kind, size_t index, Get get) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(g.resources[size_t(kind)].at(index).ReadRecord(bytes, kind));
  CStream s = CStream::View(bytes.data(), bytes.size());
  T record;
  EXPECT_TRUE(record.LoadFromStream(s));
  return get(record);
}
std::string ScriptText(const GameData& g, size_t index) {
  return FromRecord<CScript>(g, kScripts, index, [](const CScript& r) { return r.s_text; });
}
std::string RoomCode(const GameData& g, size_t index) {
  return FromRecord<CRoom>(g, kRooms, index, [](const CRoom& r) { return r.r_code; });
}

// A small hand-written project with a file of every kind pack reads.
const Files kSmall = {
    {"game.json", R"({
  "included_files": [{"filename": "data.txt"}],
  "game_info": {"file": "game_info.rtf"},
  "library_code": ["library_init/000.gml"],
  "resources": {
    "sprites": [{"name": "spr_dot", "image": "sprites/dot.png"}],
    "scripts": [{"name": "scr_go"}],
    "objects": [{"name": "obj_dot", "events": [{"type": "step", "actions": [
      {"kind": 7, "exetype": 2, "argumentcount": 1, "argtypes": [1],
       "arguments": [{"file": "objects/obj_dot/step0.gml"}]}]}]}],
    "rooms": [{"name": "rm_one", "code": {"file": "rooms/rm_one.gml"}}]
  }
})"},
    {"included/data.txt", "data"},
    {"game_info.rtf", "{\\rtf1 hello}"},
    {"library_init/000.gml", "global.n = 0;\n"},
    {"scripts/scr_go.gml", "// go\nreturn argument0 + 1;\n"},
    {"objects/obj_dot/step0.gml", "x = scr_go(x);\r\ny += 1;\r\n"},
    {"rooms/rm_one.gml", "instance_create(0, 0, obj_dot);\n"},
};

// A 1x1 PNG image.
const std::string kDotPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0"
    "\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

Files Small() {
  Files f = kSmall;
  f["sprites/dot.png"] = kDotPng;
  return f;
}

}  // namespace

// A folder, a device or a missing file where pack expects a file: a message
// naming the file by its place in the project, never a crash.
TEST_F(PackTest, EveryFileThatCannotBeReadIsNamed) {
  GameData g;
  ASSERT_EQ(tools::ReadProject(Write(Small()), g), "");
  const char* const files[] = {
      "game.json",          "included/data.txt",         "game_info.rtf",    "library_init/000.gml",
      "scripts/scr_go.gml", "objects/obj_dot/step0.gml", "rooms/rm_one.gml", "sprites/dot.png"};
  for (const char* rel : files) {
    const std::string dir = Write(Small());
    fs::remove(fs::path(dir) / rel);
    const std::string missing = tools::ReadProject(dir, g);
    EXPECT_NE(missing.find(std::string("cannot read ") + rel), std::string::npos) << missing;
    fs::create_directory(fs::path(dir) / rel);
    const std::string folder = tools::ReadProject(dir, g);
    EXPECT_NE(folder.find(std::string("cannot read ") + rel + ": is a folder"), std::string::npos) << folder;
    fs::remove(fs::path(dir) / rel);
    fs::create_symlink("/dev/zero", fs::path(dir) / rel);
    const std::string device = tools::ReadProject(dir, g);
    EXPECT_NE(device.find(std::string("cannot read ") + rel + ": is not a regular file"), std::string::npos) << device;
  }
  EXPECT_NE(tools::ReadProject((root_ / "none").string(), g).find("cannot read the project folder"), std::string::npos);
  EXPECT_EQ(tools::UnpackGame("/dev/zero", (root_ / "u").string()),
            "cannot read the game file '/dev/zero': is not a regular file");
  EXPECT_EQ(tools::UnpackGame(root_.string(), (root_ / "u").string()),
            "cannot read the game file '" + root_.string() + "': is a folder");
  // A folder where unpack writes a file.
  fs::create_directories(root_ / "out/game.json");
  GameData small;
  ASSERT_EQ(tools::ReadProject(Write(Small()), small), "");
  EXPECT_EQ(tools::WriteProject(small, (root_ / "out").string()), "cannot write game.json");
}

// A hand-written game.json may leave out all but the names: the format, the
// script files (scripts/NAME.gml), the included file's file (included/NAME)
// and the room order (the rooms in index order).
TEST_F(PackTest, AHandWrittenProjectTakesTheDefaults) {
  Files f = {
      {"game.json", R"({"resources": {"scripts": [{"name": "scr_a"}, null, {"name": "scr_b"}],
                        "rooms": [{"name": "rm_a"}, null, {"name": "rm_c"}]}})"},
      {"scripts/scr_a.gml", "return 1;"},
      {"scripts/scr_b.gml", "return 2;"},
  };
  GameData g;
  ASSERT_EQ(tools::ReadProject(Write(f), g), "");
  EXPECT_EQ(ScriptText(g, 0), "return 1;");
  EXPECT_FALSE(g.resources[kScripts][1].exists);
  EXPECT_EQ(ScriptText(g, 2), "return 2;");
  EXPECT_EQ(g.room_order, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(g.game_info.caption, GameInfo{}.caption);

  GameData small;
  ASSERT_EQ(tools::ReadProject(Write(Small()), small), "");
  ASSERT_EQ(small.included_files.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.included_files[0].s_data.Data()),
                        small.included_files[0].s_data.Size()),
            "data");

  const std::pair<const char*, const char*> refused[] = {
      {R"({"resources": {"scripts": [{"name": "scr_gone"}]}, "room_order": [0]})", "cannot read scripts/scr_gone.gml"},
      {R"({"resources": {"scripts": [{"name": "../up"}]}, "room_order": [0]})", "leaves the project folder"},
      {R"({"resources": {"rooms": [null]}})", "no rooms"},
      {R"({"room_order": []})", "\"room_order\" needs at least one room"},
      {R"({"room_order": [0], "line_ends": "cr"})", "\"line_ends\" must be"},
      {R"({"room_order": [0], "constants": [["A"]]})", "a constant is"},
  };
  for (const auto& [json, error] : refused) {
    const std::string err = tools::ReadProject(Write({{"game.json", json}}), g);
    EXPECT_NE(err.find(error), std::string::npos) << json << " -> " << err;
  }
}

TEST(LineEnds, ConversionsOfCode) {
  const struct {
    const char* text;
    const char* crlf;  // WithCrLf
    const char* lf;    // WithLf
  } cases[] = {
      {"", "", ""},
      {"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n", "a\nb\n"},
      {"a\r\nb\nc", "a\r\nb\r\nc", "a\nb\nc"},
      {"\n\n", "\r\n\r\n", "\n\n"},
      {"a\rb", "a\rb", "a\rb"},
      {"\r\r\n", "\r\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forms::WithCrLf(c.text), c.crlf) << c.text;
    EXPECT_EQ(forms::WithLf(c.text), c.lf) << c.text;
  }
}

// Code is stored with CR LF line ends whatever the project's files use, and
// unpacked to LF files ("line_ends": "lf"), which pack back to the same game.
// A game whose code an LF file would not give back is unpacked as stored.
TEST_F(PackTest, CodeIsStoredWithCrLfAndUnpackedWithLf) {
  GameData g;
  ASSERT_EQ(tools::ReadProject(Write(Small()), g), "");
  EXPECT_EQ(g.library_code.at(0), "global.n = 0;\r\n");
  EXPECT_EQ(ScriptText(g, 0), "// go\r\nreturn argument0 + 1;\r\n");
  EXPECT_EQ(RoomCode(g, 0), "instance_create(0, 0, obj_dot);\r\n");
  const std::vector<uint8_t> game = WriteGameData(g, 0);

  const std::string out = (root_ / "unpacked").string();
  ASSERT_EQ(tools::WriteProject(g, out), "");
  EXPECT_NE(Slurp(out + "/game.json").find("\"line_ends\": \"lf\""), std::string::npos);
  EXPECT_EQ(Slurp(out + "/library_init/000.gml"), "global.n = 0;\n");
  EXPECT_EQ(Slurp(out + "/scripts/scr_go.gml"), "// go\nreturn argument0 + 1;\n");
  EXPECT_EQ(Slurp(out + "/rooms/rm_one/creation.gml"), "instance_create(0, 0, obj_dot);\n");
  GameData back;
  ASSERT_EQ(tools::ReadProject(out, back), "");
  EXPECT_EQ(WriteGameData(back, 0), game);

  // A lone LF (and a CR before a CR LF) in stored code: every file as stored.
  g.library_code = {"a = 1;\nb = 2;\r\n", "c = 3;\r\r\n"};
  const std::vector<uint8_t> odd = WriteGameData(g, 0);
  ASSERT_EQ(tools::WriteProject(g, out), "");
  EXPECT_NE(Slurp(out + "/game.json").find("\"line_ends\": \"as_stored\""), std::string::npos);
  EXPECT_EQ(Slurp(out + "/library_init/000.gml"), "a = 1;\nb = 2;\r\n");
  EXPECT_EQ(Slurp(out + "/scripts/scr_go.gml"), "// go\r\nreturn argument0 + 1;\r\n");
  ASSERT_EQ(tools::ReadProject(out, back), "");
  EXPECT_EQ(WriteGameData(back, 0), odd);
}

// Every piece of code is compiled with the names the runner knows, every
// error listed as FILE:LINE:COLUMN (lines counted in the project's file),
// and references that name nothing are named.
TEST_F(PackTest, TheCheckListsEveryProblem) {
  EXPECT_EQ(Problems(Small()), std::vector<std::string>{});

  struct Case {
    const char* what;
    Files change;  // files replaced in the small project
    std::vector<std::string> problems;
  };
  const std::string json = kSmall.at("game.json");
  auto with = [&json](const std::string& from, const std::string& to) {
    std::string j = json;
    j.replace(j.find(from), from.size(), to);
    return j;
  };
  const Case cases[] = {
      {"an error on line 3 of an LF file, and one in a CR LF file",
       {{"scripts/scr_go.gml", "// go\n\nreturn argument0 +* 1;\n"},
        {"objects/obj_dot/step0.gml", "x = 1;\r\nif (x > ) y = 2;\r\n"}},
       {"scripts/scr_go.gml:3:19: Unexpected symbol in expression.",
        "objects/obj_dot/step0.gml:2:9: Unexpected symbol in expression."}},
      {"a function that does not exist, in library start-up code",
       {{"library_init/000.gml", "global.n = 0;\nnone_such(1);\n"}},
       {"library_init/000.gml:2:1: Unknown function or script: none_such"}},
      {"names of resources and constants are not variables; their values count",
       {{"game.json", with("\"resources\"", R"("constants": [["ZERO", "0"]], "resources")")},
        {"library_init/000.gml", "x = 0;\nx = 1 / ZERO;\n"},
        {"objects/obj_dot/step0.gml", "obj_dot = 2;"},
        {"rooms/rm_one.gml", "// start\r\nspr_dot = 1;"}},
       {"objects/obj_dot/step0.gml:1:1: Variable name expected.", "rooms/rm_one.gml:2:1: Variable name expected.",
        "library_init/000.gml:2:9: Division by 0."}},
      {"a constant whose value is not valid",
       {{"game.json", with("\"resources\"", R"("constants": [["BAD", "1 +"]], "resources")")}},
       {"game.json: \"constants\": Value for constant BAD  is not valid."}},
      {"code given in game.json itself",
       {{"game.json", with(R"("code": {"file": "rooms/rm_one.gml"})",
                           R"("code": "", "instances": [{"object": 0, "id": 100001, "code": "a = ;"}])")}},
       {"game.json: rooms \"rm_one\", instances[0].code: 1:5: Unexpected symbol in expression."}},
      {"an expression argument of an action",
       {{"game.json", with(R"({"kind": 7)", R"({"kind": 0, "exetype": 1, "function": "action_move_to",
                                               "argumentcount": 2, "argtypes": [0, 0], "arguments": ["1 +", "2"]},
                                              {"kind": 7)")}},
       {"game.json: objects \"obj_dot\", step event 0, action 0, argument 0: 1:3: Unexpected symbol in expression."}},
      {"references to resources that do not exist",
       {{"game.json", with(R"({"name": "obj_dot", )", R"({"name": "obj_dot", "sprite": 3, "mask": 0, "parent": 5, )")}},
       {"game.json: objects \"obj_dot\": \"sprite\" is 3, which names no sprite",
        "game.json: objects \"obj_dot\": \"parent\" is 5, which names no object"}},
      {"a collision event with an object that does not exist",
       {{"game.json", with(R"("type": "step")", R"("type": "collision", "number": 4)")}},
       {"game.json: objects \"obj_dot\": a collision event with object 4, which does not exist"}},
      {"rooms: a negative size, a background and an instance naming nothing, an order naming no room",
       {{"game.json", with(R"({"name": "rm_one", )",
                           R"({"name": "rm_one", "width": -1, "backgrounds": [{}, {"index": 2}],
                              "instances": [{"object": 0, "id": 100001}, {"object": -1, "id": 100002}], )")}},
       {"game.json: rooms \"rm_one\": its size -1 x 480 is negative",
        "game.json: rooms \"rm_one\": background 1 is 2, which names no background",
        "game.json: rooms \"rm_one\": instance 1 (id 100002) is of object -1, which does not exist"}},
  };
  for (const Case& c : cases) {
    Files files = Small();
    for (const auto& [rel, text] : c.change) files[rel] = text;
    EXPECT_EQ(Problems(files), c.problems) << c.what;
  }
  Files order = Small();
  order["game.json"] = with("\"resources\"", R"("room_order": [0, 3], "resources")");
  EXPECT_EQ(Problems(order), std::vector<std::string>{"game.json: \"room_order\" holds 3, which names no room"});
}

// Each write call of a pack fails in turn, as on a full or read-only disk:
// the game packed before stays as it was (a program still), the error names
// the file, nothing is left beside it, and the next pack writes it whole.
TEST_F(PackTest, AFailureAtAnyWriteCallKeepsTheGamePackedBefore) {
  fs::create_directories(root_ / "out");
  const std::string runner = (root_ / "runner").string();
  { std::ofstream(runner, std::ios::binary) << std::string(5000, '\x90'); }
  const std::string game = (root_ / "out" / "game").string();
  Files files = Small();
  ASSERT_EQ(tools::PackGame(Write(files), runner, game), "");
  const std::string before = Slurp(game);
  files["scripts/scr_go.gml"] = "return argument0 + 2;\n";
  const std::string project = Write(files);
  for (const int error : zr::testing::kWriteErrors) {
    std::string err;
    const int points = zr::testing::ForEachWriteFault(
        error, [&] { err = tools::PackGame(project, runner, game); },
        [&](uint32_t) {
          EXPECT_EQ(err, "cannot write '" + game + "'");
          EXPECT_EQ(Slurp(game), before);
          EXPECT_EQ(zr::testing::FolderNames(root_ / "out"), std::vector<std::string>{"game"});
          EXPECT_EQ(::access(game.c_str(), X_OK), 0);
        });
    EXPECT_GE(points, 5);
    EXPECT_EQ(err, "");
    EXPECT_NE(Slurp(game), before);
    EXPECT_EQ(::access(game.c_str(), X_OK), 0);
    EXPECT_EQ(tools::UnpackGame(game, (root_ / "u").string()), "");
    EXPECT_EQ(Slurp(root_ / "u" / "scripts" / "scr_go.gml"), "return argument0 + 2;\n");
    ASSERT_EQ(tools::PackGame(Write(Small(), "old"), runner, game), "");
    ASSERT_EQ(Slurp(game), before);
  }
}
