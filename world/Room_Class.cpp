#include "Room_Class.h"

#include <algorithm>
#include <cmath>

#include "runner/GameFile.h"
#include "runner/Resource_Table.h"

namespace zr {

namespace {

// A position or speed as the record's integer (they are whole numbers when
// read from a record).
int32_t ToInteger(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r <= -2147483648.0) return INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

int32_t PackBlend(int32_t blend, double alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0);
  return int32_t(uint32_t(blend & 0xFFFFFF) | uint32_t(std::lround(a * 255.0)) << 24);
}

void UnpackBlend(int32_t v, int32_t& blend, double& alpha) {
  blend = v & 0xFFFFFF;
  alpha = double(uint32_t(v) >> 24) / 255.0;
}

}  // namespace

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
  try {
    const int32_t version = s.ReadInteger();
    if (version != 541 && version != 810 && version != 811) return false;
    r_version = version;
    r_caption = s.ReadString();
    r_width = s.ReadInteger();
    r_height = s.ReadInteger();
    r_speed = s.ReadInteger();
    r_persistent = s.ReadBoolean();
    r_color = s.ReadInteger();
    const int32_t flags = s.ReadInteger();
    r_showcolor = (flags & 1) != 0;
    r_clearViewBackground = (flags & 2) == 0;
    r_code = s.ReadString();

    const int32_t layers = s.ReadInteger();
    if (layers < 0 || layers > kRoomLayers) {
      Clear();
      return false;
    }
    for (int32_t i = 0; i < layers; ++i) {
      CBack& b = r_background[size_t(i)];
      b.visible = s.ReadBoolean();
      b.foreground = s.ReadBoolean();
      b.index = s.ReadInteger();
      b.x = s.ReadInteger();
      b.y = s.ReadInteger();
      b.htiled = s.ReadBoolean();
      b.vtiled = s.ReadBoolean();
      b.hspeed = s.ReadInteger();
      b.vspeed = s.ReadInteger();
      b.stretch = s.ReadBoolean();
      int32_t w = 0, h = 0;
      if (b.stretch && load.background_size && load.background_size(b.index, w, h)) {
        if (w > 0) b.xscale = double(r_width) / w;
        if (h > 0) b.yscale = double(r_height) / h;
      }
    }

    r_enableviews = s.ReadBoolean();
    const int32_t views = s.ReadInteger();
    if (views < 0 || views > kRoomViews) {
      Clear();
      return false;
    }
    for (int32_t i = 0; i < views; ++i) {
      CView& v = r_view[size_t(i)];
      v.visible = s.ReadBoolean();
      for (int32_t* f : {&v.xview, &v.yview, &v.wview, &v.hview, &v.xport, &v.yport, &v.wport, &v.hport, &v.hborder,
                         &v.vborder, &v.hspeed, &v.vspeed, &v.index})
        *f = s.ReadInteger();
      v.angle = 0;
    }

    // Counts are not trusted for allocations: a short record ends the loop.
    const int32_t instances = s.ReadInteger();
    for (int32_t i = 0; i < instances; ++i) {
      RRoomInstance& n = r_startinstance.emplace_back();
      n.x = s.ReadInteger();
      n.y = s.ReadInteger();
      n.object = s.ReadInteger();
      n.id = s.ReadInteger();
      n.code = s.ReadString();
      if (version >= 810) {
        n.xscale = s.ReadReal();
        n.yscale = s.ReadReal();
        UnpackBlend(s.ReadInteger(), n.blend, n.alpha);
      }
      if (version >= 811) n.angle = s.ReadReal();
    }

    const int32_t tiles = s.ReadInteger();
    for (int32_t i = 0; i < tiles; ++i) {
      RTile& t = r_tile.emplace_back();
      t.x = s.ReadInteger();
      t.y = s.ReadInteger();
      t.index = s.ReadInteger();
      t.xo = s.ReadInteger();
      t.yo = s.ReadInteger();
      t.w = s.ReadInteger();
      t.h = s.ReadInteger();
      t.depth = s.ReadInteger();
      t.id = s.ReadInteger();
      if (version >= 810) {
        t.xscale = s.ReadReal();
        t.yscale = s.ReadReal();
        UnpackBlend(s.ReadInteger(), t.blend, t.alpha);
      }
      t.visible = true;
    }
    return true;
  } catch (const StreamError&) {
    Clear();
    return false;
  }
}

void CRoom::SaveToStream(CStream& s) const {
  const int32_t version = r_version == 541 || r_version == 810 ? r_version : 811;
  s.WriteInteger(version);
  s.WriteString(r_caption);
  s.WriteInteger(r_width);
  s.WriteInteger(r_height);
  s.WriteInteger(r_speed);
  s.WriteBoolean(r_persistent);
  s.WriteInteger(r_color);
  s.WriteInteger((r_showcolor ? 1 : 0) | (r_clearViewBackground ? 0 : 2));
  s.WriteString(r_code);
  s.WriteInteger(kRoomLayers);
  for (const CBack& b : r_background) {
    s.WriteBoolean(b.visible);
    s.WriteBoolean(b.foreground);
    s.WriteInteger(b.index);
    s.WriteInteger(ToInteger(b.x));
    s.WriteInteger(ToInteger(b.y));
    s.WriteBoolean(b.htiled);
    s.WriteBoolean(b.vtiled);
    s.WriteInteger(ToInteger(b.hspeed));
    s.WriteInteger(ToInteger(b.vspeed));
    s.WriteBoolean(b.stretch);
  }
  s.WriteBoolean(r_enableviews);
  s.WriteInteger(kRoomViews);
  for (const CView& v : r_view) {
    s.WriteBoolean(v.visible);
    for (int32_t f : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder, v.vborder,
                      v.hspeed, v.vspeed, v.index})
      s.WriteInteger(f);
  }
  s.WriteInteger(int32_t(r_startinstance.size()));
  for (const RRoomInstance& n : r_startinstance) {
    s.WriteInteger(ToInteger(n.x));
    s.WriteInteger(ToInteger(n.y));
    s.WriteInteger(n.object);
    s.WriteInteger(n.id);
    s.WriteString(n.code);
    if (version >= 810) {
      s.WriteReal(n.xscale);
      s.WriteReal(n.yscale);
      s.WriteInteger(PackBlend(n.blend, n.alpha));
    }
    if (version >= 811) s.WriteReal(n.angle);
  }
  s.WriteInteger(int32_t(r_tile.size()));
  for (const RTile& t : r_tile) {
    for (int32_t f : {ToInteger(t.x), ToInteger(t.y), t.index, t.xo, t.yo, t.w, t.h, ToInteger(t.depth), t.id})
      s.WriteInteger(f);
    if (version >= 810) {
      s.WriteReal(t.xscale);
      s.WriteReal(t.yscale);
      s.WriteInteger(PackBlend(t.blend, t.alpha));
    }
  }
}

void CRoom::ScrollBackground() {
  for (CBack& b : r_background) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

// ---- Tiles ----------------------------------------------------------------------

int32_t CRoom::AddTile(const RTile& tile) {
  r_tile.push_back(tile);
  r_tile.back().id = ++LastTileId();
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
  if (r_lasttile >= 0 && size_t(r_lasttile) < r_tile.size() && r_tile[size_t(r_lasttile)].id == id) return r_lasttile;
  for (size_t i = 0; i < r_tile.size(); ++i)
    if (r_tile[i].id == id) return r_lasttile = int32_t(i);
  return -1;
}

namespace {
// Inside the tile's rectangle, the right and bottom edges excluded.
bool Contains(const RTile& t, double x, double y) {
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
  static int32_t id = 100000;
  return id;
}

int32_t& LastTileId() {
  static int32_t id = 10000000;
  return id;
}

namespace {
void ClearRoomOrder();
// The reset of the rooms also empties the room order.
ResourceTable<CRoom>& Rooms() {
  static ResourceTable<CRoom> t("rooms", ResetStage::Resources, ClearRoomOrder);
  return t;
}
const ResourceTable<CRoom>& kRoomsTable = Rooms();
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
  ClearRooms();
  std::vector<uint8_t> record;
  for (const RawResource& r : chunk) {
    if (!r.exists) {
      AddRoom(std::string(), nullptr);
      continue;
    }
    if (!r.ReadRecord(record, kRooms)) return false;
    auto room = std::make_unique<CRoom>();
    CStream s = CStream::View(record.data(), record.size());
    if (!room->LoadFromStream(s, load)) return false;
    AddRoom(r.name, std::move(room));
  }
  return true;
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
    return 0;
  }
  auto room = std::make_unique<CRoom>();
  room->Assign(GetRoom(index));
  return Rooms().AddNamed("__newroom", std::move(room));
}

std::string RoomAssign(int32_t index, int32_t source) {
  if (index < 0 || index >= RoomCount() || source < 0 || source >= RoomCount()) return "Error assigning a room.";
  CRoom* room = Rooms().GetOrMake(index);
  if (index != source) room->Assign(GetRoom(source));  // an empty source gives a cleared room
  return {};
}

}  // namespace zr
