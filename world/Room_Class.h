// Rooms: size, speed, colour, eight background layers, eight views, the
// instances a room starts with, its tiles and creation code; the table of
// room resources and the room order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class CStream;
struct RawResource;

inline constexpr int kRoomLayers = 8;
inline constexpr int kRoomViews = 8;

// One background layer.
struct CBack {
  bool visible = false;
  bool foreground = false;  // drawn in front of the instances
  int32_t index = -1;       // background resource
  double x = 0, y = 0;
  bool htiled = true, vtiled = true;
  double hspeed = 0, vspeed = 0;  // scrolling per step
  double xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  double alpha = 1;
  bool stretch = false;  // stretched over the room (as stored; gives the scales)
};

// One view: the part of the room shown and where in the window.
struct CView {
  bool visible = false;
  int32_t xview = 0, yview = 0, wview = 640, hview = 480;
  int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  double angle = 0;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;  // -1: no limit
  int32_t index = -1;                // the object or instance followed
};

struct RTile {
  double x = 0, y = 0;
  int32_t index = -1;  // background resource
  int32_t xo = 0, yo = 0, w = 0, h = 0;
  double depth = 0;
  int32_t id = 0;
  double xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  double alpha = 1;
  bool visible = true;
};

// An instance a room starts with, as its record gives it. Instances proper
// are made from these when the room is entered.
struct RRoomInstance {
  double x = 0, y = 0;
  int32_t object = 0;
  int32_t id = 0;
  std::string code;  // creation code
  double xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  double alpha = 1;
  double angle = 0;
};

struct RRoomLoad {
  // The size of background resource `index`; false when it does not exist.
  // Unset: no background exists (stretched layers keep scale 1).
  std::function<bool(int32_t index, int32_t& width, int32_t& height)> background_size;
};

class CRoom {
 public:
  static constexpr int32_t kVersion = 811;

  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Every field to its default, no instances, no tiles.
  void Clear();
  // Clear, then a copy of every field of `other` (nothing: stays cleared;
  // the room itself: unchanged).
  void Assign(const CRoom* other);
  // Clears, then reads the room record (versions 541, 810 and 811). False
  // for another version, more than 8 layers or views, or a short record.
  bool LoadFromStream(CStream& s, const RRoomLoad& load = {});
  // Writes the record in the version it was read in (r_version).
  void SaveToStream(CStream& s) const;
  // The fields of the record and of its project form (Record_Fields.h). In
  // the project the creation code goes to base + "/creation.gml", an
  // instance's to base + "/instance_ID.gml".
  template <class V>
  void Fields(V& v) {
    v.Int("version", r_version);
    v.Check(r_version == 541 || r_version == 810 || r_version == 811, "\"version\" must be 541, 810 or 811");
    const int32_t version = r_version;
    v.Text("caption", r_caption);
    v.Int("width", r_width);
    v.Int("height", r_height);
    v.Int("speed", r_speed);
    v.Bool("persistent", r_persistent);
    v.Int("color", r_color);
    if constexpr (V::kStream) {
      int32_t flags = (r_showcolor ? 1 : 0) | (r_clearViewBackground ? 0 : 2);
      v.Int("flags", flags);
      if constexpr (V::kReading) {
        r_showcolor = (flags & 1) != 0;
        r_clearViewBackground = (flags & 2) == 0;
      }
    } else {
      v.Bool("showcolor", r_showcolor);
      v.Bool("clearviewbackground", r_clearViewBackground);
    }
    v.Code("code", r_code, [] { return std::string("/creation.gml"); });
    v.Slots("backgrounds", r_background, [](auto& v, CBack& b, size_t) {
      v.Bool("visible", b.visible);
      v.Bool("foreground", b.foreground);
      v.Int("index", b.index);
      v.Whole("x", b.x);
      v.Whole("y", b.y);
      v.Bool("htiled", b.htiled);
      v.Bool("vtiled", b.vtiled);
      v.Whole("hspeed", b.hspeed);
      v.Whole("vspeed", b.vspeed);
      v.Bool("stretch", b.stretch);
    });
    v.Bool("enableviews", r_enableviews);
    v.Slots("views", r_view, [](auto& v, CView& w, size_t) {
      v.Bool("visible", w.visible);
      v.Int("xview", w.xview);
      v.Int("yview", w.yview);
      v.Int("wview", w.wview);
      v.Int("hview", w.hview);
      v.Int("xport", w.xport);
      v.Int("yport", w.yport);
      v.Int("wport", w.wport);
      v.Int("hport", w.hport);
      v.Int("hborder", w.hborder);
      v.Int("vborder", w.vborder);
      v.Int("hspeed", w.hspeed);
      v.Int("vspeed", w.vspeed);
      v.Int("index", w.index);
    });
    v.List("instances", r_startinstance, {.min_bytes = 5 * 4, .negative_is_none = true},
           [version](auto& v, RRoomInstance& n, size_t i) {
             v.Whole("x", n.x);
             v.Whole("y", n.y);
             v.Int("object", n.object);
             v.Int("id", n.id);
             // Two instances of one id: the later one's file gets its place too.
             v.Code(
                 "code", n.code, [&n] { return "/instance_" + std::to_string(n.id) + ".gml"; },
                 [&n, i] { return "/instance_" + std::to_string(n.id) + "_" + std::to_string(i) + ".gml"; });
             if (version >= 810) {
               v.Real("xscale", n.xscale);
               v.Real("yscale", n.yscale);
               v.Blend("color", "alpha", n.blend, n.alpha);
             }
             if (version >= 811) v.Real("angle", n.angle);
           });
    v.List("tiles", r_tile, {.min_bytes = 9 * 4, .negative_is_none = true}, [version](auto& v, RTile& t, size_t) {
      v.Whole("x", t.x);
      v.Whole("y", t.y);
      v.Int("background", t.index);
      v.Int("xo", t.xo);
      v.Int("yo", t.yo);
      v.Int("w", t.w);
      v.Int("h", t.h);
      v.Whole("depth", t.depth);
      v.Int("id", t.id);
      if (version >= 810) {
        v.Real("xscale", t.xscale);
        v.Real("yscale", t.yscale);
        v.Blend("color", "alpha", t.blend, t.alpha);
      }
    });
  }

  // Layers scroll by their speeds.
  void ScrollBackground();

  // ---- Start instances
  // Appends an instance of `object` (not checked) at (x, y) with the next
  // instance id and default scales, colour and angle; returns the id.
  int32_t AddInstance(double x, double y, int32_t object);
  void ClearInstances();

  // ---- Tiles
  // Appends a copy with the next tile id; returns its index.
  int32_t AddTile(const RTile& tile);
  void ClearTiles();
  void DeleteTile(int32_t index);
  int32_t FindTile(int32_t id);
  int32_t FindTileAt(int32_t x, int32_t y, bool foreground);
  void DeleteTilesAt(int32_t x, int32_t y, bool foreground);
  void SortTiles();
  void HideTilesDepth(double depth);
  void ShowTilesDepth(double depth);
  void DeleteTilesDepth(double depth);
  void ShiftTilesDepth(double depth, double dx, double dy);
  int32_t FindTileAtDepth(double depth, double x, double y);
  void DeleteTilesAtDepth(double depth, double x, double y);
  void ChangeTilesDepth(double depth, double newdepth);

  std::string r_caption;
  int32_t r_speed = 30;
  int32_t r_width = 640;
  int32_t r_height = 480;
  bool r_persistent = false;
  int32_t r_color = 0xC0C0C0;
  bool r_showcolor = true;
  std::array<CBack, kRoomLayers> r_background;
  bool r_enableviews = false;
  bool r_clearViewBackground = true;
  std::array<CView, kRoomViews> r_view;
  std::string r_code;
  std::vector<RRoomInstance> r_startinstance;
  std::vector<RTile> r_tile;
  int32_t r_lasttile = -1;
  int32_t r_version = kVersion;  // the record version read (written back as is)
};

// ---- Ids ----------------------------------------------------------------------
// The last instance and tile ids given out (the game file gives the start values).
int32_t& LastInstanceId();
int32_t& LastTileId();
// The counter moved on by one, and so the id taken. A game file may start a
// counter at the largest id: it then wraps around instead of overflowing.
int32_t NextInstanceId();
int32_t NextTileId();

// ---- Backgrounds named by tiles -----------------------------------------------
// Whether background resource `index` exists: the graphics layer answers.
// Unset: no background exists.
using TBackgroundExists = bool (*)(int32_t index);
void SetBackgroundExistsQuery(TBackgroundExists query);
bool BackgroundExists(int32_t index);

// ---- The room resources -------------------------------------------------------------

int32_t RoomCount();
bool RoomExists(int32_t index);
CRoom* GetRoom(int32_t index);
int32_t FindRoom(std::string_view name);
// The name, or "<undefined>" for a room that does not exist.
std::string RoomName(int32_t index);
void ClearRooms();
int32_t AddRoom(std::string name, std::unique_ptr<CRoom> room);

bool LoadRooms(const std::vector<RawResource>& chunk, const RRoomLoad& load);
RawResource MakeRoomResource(std::string name, const CRoom& room);

// The room order; its first entry is the first room.
std::vector<int32_t>& RoomOrder();
// The room before or after `index` in the order, or -1 (also for a room that
// does not exist or is not in the order).
int32_t RoomPrevious(int32_t index);
int32_t RoomNext(int32_t index);

// Changes at run time; messages are returned for the caller to report.
int32_t RoomAdd();
// The new index; 0 and the message when `index` does not exist.
int32_t RoomDuplicate(int32_t index, std::string& message);
std::string RoomAssign(int32_t index, int32_t source);

}  // namespace zr
