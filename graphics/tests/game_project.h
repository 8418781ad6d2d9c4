// A small project written by a test, packed with the zandrel command and run
// headless: one room of 64 x 64 with a controller that saves the picture in
// its first step (the room was drawn when it started) and ends the game.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/BM32_Bitmap.h"

namespace zr::testing {

using Json = nlohmann::json;

// A code action.
// The first bytes of a file (fewer when it is shorter).
inline std::string FileStart(const std::filesystem::path& path, size_t n) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes(n, '\0');
  f.read(bytes.data(), std::streamsize(n));
  bytes.resize(size_t(f.gcount()));
  return bytes;
}

inline Json CodeAction(const std::string& code) {
  return Json{{"libid", 1},         {"id", 603},          {"kind", 7},       {"exetype", 2},
              {"useapplyto", true}, {"argumentcount", 1}, {"argtypes", {1}}, {"arguments", {code}}};
}

class GameProject {
 public:
  // `name` keeps the folders of parallel tests apart.
  GameProject(const std::string& name, int game_id) {
    dir_ = std::filesystem::temp_directory_path() / ("zr_game_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "proj" / "images");
    j_["format"] = 1;
    j_["game_id"] = game_id;
    j_["settings"] = Json{{"flags", 2}};
    j_["room_order"] = Json::array({0});
    for (const char* k : {"sprites", "backgrounds", "fonts", "objects", "rooms"}) j_["resources"][k] = Json::array();
    room_ = NewRoom("rm");
    room_["tiles"] = Json::array();
    ctrl_ = AddObject("ctrl", -1, -100000, {{"step", "screen_save(\"out.png\"); game_end();"}});
    Place(ctrl_, 0, 0);
  }
  ~GameProject() {
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir_);
  }

  Json& Room() { return room_; }
  // The project's game.json as it will be written.
  Json& Root() { return j_; }
  // A further room, entered after the first in the room order.
  Json& AddRoom(const std::string& name) {
    more_.push_back(NewRoom(name));
    j_["room_order"].push_back(int(more_.size()));
    return more_.back();
  }
  // Replaces what the controller does in its first step.
  void SetCapture(const std::string& code) {
    j_["resources"]["objects"][size_t(ctrl_)]["events"][0]["actions"][0]["arguments"][0] = code;
  }
  std::filesystem::path Dir() const { return dir_; }

  int AddSprite(const std::string& name, const std::vector<TBitmap32>& frames, int xo, int yo) {
    Json f = Json::array();
    for (size_t i = 0; i < frames.size(); ++i) {
      const std::string rel = "images/" + name + "_" + std::to_string(i) + ".png";
      EXPECT_TRUE(SavePngFile(frames[i], (dir_ / "proj" / rel).string()));
      f.push_back(rel);
    }
    return Add("sprites", Json{{"name", name}, {"origin", {xo, yo}}, {"frames", f}});
  }
  int AddBackground(const std::string& name, const TBitmap32& bm) {
    const std::string rel = "images/" + name + ".png";
    EXPECT_TRUE(SavePngFile(bm, (dir_ / "proj" / rel).string()));
    return Add("backgrounds", Json{{"name", name}, {"image", rel}});
  }
  // A font the packer rasterises from a system font.
  int AddFont(const std::string& name, const std::string& face, int size) {
    return Add("fonts", Json{{"name", name}, {"font", face}, {"size", size}, {"first", 32}, {"last", 127}});
  }
  // Events: (type word, code) pairs, number 0, each one code action.
  int AddObject(const std::string& name, int sprite, int depth,
                const std::vector<std::pair<std::string, std::string>>& events = {}) {
    std::vector<std::pair<std::string, Json>> with_actions;
    for (const auto& [type, code] : events) with_actions.emplace_back(type, Json::array({CodeAction(code)}));
    return AddObjectWithActions(name, sprite, depth, with_actions);
  }
  // Events: (type word, list of actions), number 0.
  int AddObjectWithActions(const std::string& name, int sprite, int depth,
                           const std::vector<std::pair<std::string, Json>>& events) {
    Json ev = Json::array();
    for (const auto& [type, actions] : events) ev.push_back(Json{{"type", type}, {"number", 0}, {"actions", actions}});
    return Add("objects", Json{{"name", name}, {"sprite", sprite}, {"depth", depth}, {"events", ev}});
  }
  void Place(int object, double x, double y, Json extra = Json::object()) {
    extra["x"] = x;
    extra["y"] = y;
    extra["object"] = object;
    extra["id"] = 100001 + int(room_["instances"].size());
    room_["instances"].push_back(extra);
  }
  // Writes a file or an image next to the game, where it runs.
  void PutFile(const std::string& name, const std::string& text) {
    std::ofstream((dir_ / name).string(), std::ios::binary) << text;
  }
  void PutImage(const std::string& name, const TBitmap32& bm) { EXPECT_TRUE(SavePngFile(bm, (dir_ / name).string())); }

  // Packs and runs the game; the saved picture, empty when the run failed.
  // `log` gets what the game reported; without it, a report fails the test.
  TBitmap32 Run(const std::string& out = "out.png", const std::string& options = "--steps 3",
                std::string* log = nullptr) {
    j_["resources"]["rooms"] = Json::array({room_});
    for (const Json& r : more_) j_["resources"]["rooms"].push_back(r);
    std::ofstream((dir_ / "proj" / "game.json").string()) << j_.dump(1);
    const std::string d = dir_.string();
    const std::string cmd = "cd '" + d + "' && '" + ZANDREL_EXE + "' pack proj -o game >log 2>&1 && " +
                            "ZANDREL_OPTIONS='--headless --unthrottled " + options + "' ./game >>log 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in((dir_ / "log").string());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(rc, 0) << text.str();
    if (log) *log = text.str();
    else EXPECT_EQ(text.str(), "") << "the game reported something";
    TBitmap32 bm;
    EXPECT_TRUE(bm.LoadFromImageFile((dir_ / out).string())) << "no picture saved\n" << text.str();
    return bm;
  }

 private:
  static Json NewRoom(const std::string& name) {
    Json r{{"name", name}, {"width", 64}, {"height", 64}, {"color", 0x000000}, {"speed", 30}};
    r["instances"] = Json::array();
    return r;
  }
  int Add(const char* kind, Json entry) {
    Json& list = j_["resources"][kind];
    list.push_back(std::move(entry));
    return int(list.size()) - 1;
  }
  std::filesystem::path dir_;
  Json j_;
  Json room_;
  std::vector<Json> more_;
  int ctrl_ = 0;
};

}  // namespace zr::testing
