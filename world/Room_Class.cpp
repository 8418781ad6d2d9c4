/*
 * Holds one room's record data and the shared room table and room order. CRoom reads and writes
 * its record through Fields. When loading, it scales stretched layers to the room using a
 * caller-supplied size query. The tile methods edit r_tile in place, and r_lasttile caches the
 * index of the last tile found or added. Two global counters give out instance and tile ids. The
 * table's reset hook also empties the room order.
 */
#include "Room_Class.h"

#include <algorithm>
#include <cmath>

#include "runner/GameFile.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"

namespace zr {

CRoom::CRoom() = default;
CRoom::~CRoom() = default;

void CRoom::Clear() {
  r_caption.clear();
  r_speed = 30;
  r_width = 640;
  r_height = 480;
  r_persistent = false;
  r_color = 0xC0C0C0;
  r_showcolor = true;
  r_background.fill(CBack{});
  r_enableviews = false;
  r_clearViewBackground = true;
  r_view.fill(CView{});
  r_code.clear();
  r_startinstance.clear();
  r_tile.clear();
  r_lasttile = -1;
  r_version = kVersion;
}

void CRoom::Assign(const CRoom* other) {
  if (other == this) return;  // clearing first would lose what is to be copied
  Clear();
  if (!other) return;
  r_caption = other->r_caption;
  r_speed = other->r_speed;
  r_width = other->r_width;
  r_height = other->r_height;
  r_persistent = other->r_persistent;
  r_color = other->r_color;
  r_showcolor = other->r_showcolor;
  r_background = other->r_background;
  r_enableviews = other->r_enableviews;
  r_clearViewBackground = other->r_clearViewBackground;
  r_view = other->r_view;
  r_code = other->r_code;
  r_startinstance = other->r_startinstance;
  r_tile = other->r_tile;
  r_version = other->r_version;
}

bool CRoom::LoadFromStream(CStream& s, const RRoomLoad& load) {
  Clear();
  // A record that fails part way is cleared again, so no partly read fields remain.
  if (!fields::ReadFields(s, *this)) {
    Clear();
    return false;
  }
  // A stretched layer is scaled to the room.
  for (CBack& b : r_background) {
    int32_t w = 0, h = 0;
    // Only a stretched layer with a size query that answers true is scaled; a width or height of 0
    // leaves that scale as it was. Example: a 640-wide room with a 320-wide background gives
    // xscale 2.
    if (b.stretch && load.background_size && load.background_size(b.index, w, h)) {
      if (w > 0) b.xscale = double(r_width) / w;
      if (h > 0) b.yscale = double(r_height) / h;
    }
  }
  return true;
}

void CRoom::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

void CRoom::ScrollBackground() {
  for (CBack& b : r_background) {
    // Each call moves every layer by one step of its speeds, visible or not.
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

// ---- Start instances ------------------------------------------------------------

int32_t CRoom::AddInstance(double x, double y, int32_t object) {
  RRoomInstance n;
  n.x = x;
  n.y = y;
  n.object = object;
  // Ids come from a global counter, so they are unique across rooms, not per room.
  n.id = NextInstanceId();
  r_startinstance.push_back(std::move(n));
  return r_startinstance.back().id;
}

void CRoom::ClearInstances() { r_startinstance.clear(); }

// ---- Tiles ----------------------------------------------------------------------

int32_t CRoom::AddTile(const RTile& tile) {
  r_tile.push_back(tile);
  r_tile.back().id = NextTileId();
  // The new tile becomes the cached index, so FindTile finds it without a scan.
  r_lasttile = int32_t(r_tile.size()) - 1;
  return r_lasttile;
}

void CRoom::ClearTiles() {
  r_tile.clear();
  r_lasttile = -1;
}

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || size_t(index) >= r_tile.size()) return;
  r_tile.erase(r_tile.begin() + index);
}

int32_t CRoom::FindTile(int32_t id) {
  // The cache is used only if it is in range and still holds that id. A stale index left after a
  // delete, sort or erase just falls back to the linear scan, which updates the cache.
  if (r_lasttile >= 0 && size_t(r_lasttile) < r_tile.size() && r_tile[size_t(r_lasttile)].id == id) return r_lasttile;
  for (size_t i = 0; i < r_tile.size(); ++i)
    if (r_tile[i].id == id) return r_lasttile = int32_t(i);
  return -1;
}

namespace {
// Inside the tile's rectangle, the right and bottom edges excluded.
bool Contains(const RTile& t, double x, double y) {
  // The extent is the scaled size. Example: x 10, w 16, xscale 2 covers 10 ≤ x < 42.
  return x >= t.x && x < t.x + t.w * t.xscale && y >= t.y && y < t.y + t.h * t.yscale;
}
// Inside, the right and bottom edges included.
bool ContainsClosed(const RTile& t, double x, double y) {
  return x >= t.x && x <= t.x + t.w * t.xscale && y >= t.y && y <= t.y + t.h * t.yscale;
}
}  // namespace

int32_t CRoom::FindTileAt(int32_t x, int32_t y, bool foreground) {
  for (size_t i = 0; i < r_tile.size(); ++i)
    if (Contains(r_tile[i], x, y) && (r_tile[i].depth < 0) == foreground) return r_lasttile = int32_t(i);
  return -1;
}

void CRoom::DeleteTilesAt(int32_t x, int32_t y, bool foreground) {
  std::erase_if(r_tile,
                [&](const RTile& t) { return ContainsClosed(t, x, y) && (foreground ? t.depth <= 0 : t.depth >= 0); });
}

void CRoom::SortTiles() {
  auto deeper = [](const RTile& a, const RTile& b) { return a.depth > b.depth; };
  // Sorts deepest first. A stable sort keeps insertion order among tiles of equal depth, and an
  // already sorted list is left untouched.
  if (!std::is_sorted(r_tile.begin(), r_tile.end(), deeper)) std::stable_sort(r_tile.begin(), r_tile.end(), deeper);
}

void CRoom::HideTilesDepth(double depth) {
  for (RTile& t : r_tile)
    if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTilesDepth(double depth) {
  for (RTile& t : r_tile)
    if (t.depth == depth) t.visible = true;
}

void CRoom::DeleteTilesDepth(double depth) {
  std::erase_if(r_tile, [&](const RTile& t) { return t.depth == depth; });
}

void CRoom::ShiftTilesDepth(double depth, double dx, double dy) {
  for (RTile& t : r_tile)
    if (t.depth == depth) {
      t.x += dx;
      t.y += dy;
    }
}

int32_t CRoom::FindTileAtDepth(double depth, double x, double y) {
  for (size_t i = 0; i < r_tile.size(); ++i)
    if (r_tile[i].depth == depth && Contains(r_tile[i], x, y)) return r_lasttile = int32_t(i);
  return -1;
}

void CRoom::DeleteTilesAtDepth(double depth, double x, double y) {
  std::erase_if(r_tile, [&](const RTile& t) { return t.depth == depth && Contains(t, x, y); });
}

void CRoom::ChangeTilesDepth(double depth, double newdepth) {
  for (RTile& t : r_tile)
    if (t.depth == depth) t.depth = newdepth;
}

// ---- Ids and tables ------------------------------------------------------------------

int32_t& LastInstanceId() {
  // The first instance id given out is 100001.
  static int32_t id = 100000;
  return id;
}

int32_t& LastTileId() {
  // The first tile id given out is 10000001.
  static int32_t id = 10000000;
  return id;
}

namespace {
// The addition is done unsigned, so the largest id wraps around instead of overflowing. 2147483647
// becomes 2147483648u, which is stored as -2147483648.
int32_t Next(int32_t& counter) { return counter = int32_t(uint32_t(counter) + 1u); }
}  // namespace

int32_t NextInstanceId() { return Next(LastInstanceId()); }
int32_t NextTileId() { return Next(LastTileId()); }

namespace {
TBackgroundExists g_background_exists = nullptr;
}  // namespace

void SetBackgroundExistsQuery(TBackgroundExists query) { g_background_exists = query; }
// With no query set, every background counts as missing.
bool BackgroundExists(int32_t index) { return g_background_exists && g_background_exists(index); }

namespace {
// Declared ahead so Rooms() can hand it to the table as its reset hook.
void ClearRoomOrder();
// The reset of the rooms also empties the room order.
ResourceTable<CRoom>& Rooms() {
  static ResourceTable<CRoom> t("rooms", ResetStage::Resources, ClearRoomOrder);
  return t;
}
const ResourceTable<CRoom>& kRoomsTable = Rooms();  // made, and so registered, at start-up
std::vector<int32_t>& Order() {
  static std::vector<int32_t> order;
  return order;
}
void ClearRoomOrder() { Order().clear(); }
}  // namespace

int32_t RoomCount() { return Rooms().Count(); }
bool RoomExists(int32_t index) { return Rooms().Exists(index); }
CRoom* GetRoom(int32_t index) { return Rooms().Get(index); }
int32_t FindRoom(std::string_view name) { return Rooms().Find(name); }
std::string RoomName(int32_t index) { return Rooms().Name(index); }
void ClearRooms() { Rooms().Clear(); }
int32_t AddRoom(std::string name, std::unique_ptr<CRoom> room) { return Rooms().Add(std::move(name), std::move(room)); }

bool LoadRooms(const std::vector<RawResource>& chunk, const RRoomLoad& load) {
  return Rooms().Load(chunk, kRooms, [&load](CStream& s, CRoom& r) { return r.LoadFromStream(s, load); });
}

RawResource MakeRoomResource(std::string name, const CRoom& room) {
  CStream s;
  room.SaveToStream(s);
  return RawResource::Make(kRooms, std::move(name), s.Buffer());
}

std::vector<int32_t>& RoomOrder() { return Order(); }

int32_t RoomPrevious(int32_t index) {
  const auto& order = RoomOrder();
  if (!RoomExists(index)) return -1;
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i] == index) return order[i - 1];
  return -1;
}

int32_t RoomNext(int32_t index) {
  const auto& order = RoomOrder();
  if (!RoomExists(index) || order.size() < 2) return -1;
  // Scans back from the second-to-last entry, so the last occurrence that has a successor counts.
  // With order {0, 3, 1}, RoomNext(3) is 1, and RoomNext(1) is -1.
  for (size_t i = order.size() - 1; i-- > 0;)
    if (order[i] == index) return order[i + 1];
  return -1;
}

int32_t RoomAdd() {
  return Rooms().AddNamed("__newroom", std::make_unique<CRoom>());
}

int32_t RoomDuplicate(int32_t index, std::string& message) {
  message.clear();
  if (!RoomExists(index)) {
    message = "Trying to duplicate non-existing room.";
    // 0 is also a real room index, so callers must test the message, not the result.
    return 0;
  }
  auto room = std::make_unique<CRoom>();
  room->Assign(GetRoom(index));
  return Rooms().AddNamed("__newroom", std::move(room));
}

std::string RoomAssign(int32_t index, int32_t source) {
  // The indices are checked against the count, not for existence, so an empty slot is allowed on
  // either side.
  if (index < 0 || index >= RoomCount() || source < 0 || source >= RoomCount()) return "Error assigning a room.";
  // An empty target slot gets a fresh room, even when index equals source.
  CRoom* room = Rooms().GetOrMake(index);
  if (index != source) room->Assign(GetRoom(source));  // an empty source gives a cleared room
  return {};
}

}  // namespace zr
