// The room editing functions. They change rooms as records: what a room is
// made from when it is entered without a live copy. The room being played,
// and a persistent room left with its state, keep what they have.
#include "Function_Room.h"

#include "code/Routine.h"

namespace zr {
namespace {

constexpr char kRoomFamily[] = "a room function";
constexpr std::string_view kNoBackground = "Background does not exist.";

// The record a room index names; null for none (the setters then do nothing).
CRoom* Record(const RValue& ind) { return GetRoom(ArgInt(ind)); }

// A colour as the records keep it: the low 32 bits of the rounded value.
int32_t Colour(const RValue& v) { return int32_t(ArgColor(v)); }

ZR_ROUTINE(FRoomSetWidth) {
  if (CRoom* room = Record(a[0])) room->r_width = ArgInt(a[1]);
}

ZR_ROUTINE(FRoomSetHeight) {
  if (CRoom* room = Record(a[0])) room->r_height = ArgInt(a[1]);
}

ZR_ROUTINE(FRoomSetCaption) {
  if (CRoom* room = Record(a[0])) room->r_caption = ArgText(a[1]);
}

ZR_ROUTINE(FRoomSetPersistent) {
  if (CRoom* room = Record(a[0])) room->r_persistent = ArgBool(a[1]);
}

// The code is compiled when the room is entered fresh; a compile error is
// reported there.
ZR_ROUTINE(FRoomSetCode) {
  if (CRoom* room = Record(a[0])) room->r_code = ArgText(a[1]);
}

ZR_ROUTINE(FRoomSetBackgroundColor) {
  if (CRoom* room = Record(a[0])) {
    room->r_color = Colour(a[1]);
    room->r_showcolor = ArgBool(a[2]);
  }
}

// (ind, layer, visible, foreground, background, x, y, htiled, vtiled,
// hspeed, vspeed, alpha); the layer's blend colour stays.
ZR_ROUTINE(FRoomSetBackground) {
  CRoom* room = Record(a[0]);
  const int32_t layer = ArgInt(a[1]);
  if (!room || layer < 0 || layer >= kRoomLayers) return;
  CBack& b = room->r_background[size_t(layer)];
  b.visible = ArgBool(a[2]);
  b.foreground = ArgBool(a[3]);
  b.index = ArgInt(a[4]);
  b.x = ArgReal(a[5]);
  b.y = ArgReal(a[6]);
  b.htiled = ArgBool(a[7]);
  b.vtiled = ArgBool(a[8]);
  b.hspeed = ArgReal(a[9]);
  b.vspeed = ArgReal(a[10]);
  b.alpha = ArgReal(a[11]);
  b.xscale = 1;
  b.yscale = 1;
}

// (ind, view, visible, xview, yview, wview, hview, xport, yport, wport,
// hport, hborder, vborder, hspeed, vspeed, object); the angle stays.
ZR_ROUTINE(FRoomSetView) {
  CRoom* room = Record(a[0]);
  const int32_t view = ArgInt(a[1]);
  if (!room || view < 0 || view >= kRoomViews) return;
  CView& v = room->r_view[size_t(view)];
  v.visible = ArgBool(a[2]);
  int32_t* const fields[] = {&v.xview, &v.yview,   &v.wview,   &v.hview,  &v.xport,  &v.yport, &v.wport,
                             &v.hport, &v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.index};
  for (size_t k = 0; k < std::size(fields); ++k) *fields[k] = ArgInt(a[3 + k]);
}

ZR_ROUTINE(FRoomSetViewEnabled) {
  if (CRoom* room = Record(a[0])) room->r_enableviews = ArgBool(a[1]);
}

ZR_ROUTINE(FRoomAdd) { ReturnReal(r, RoomAdd()); }

ZR_ROUTINE(FRoomDuplicate) {
  std::string message;
  ReturnReal(r, RoomDuplicate(ArgInt(a[0]), message));
  if (!message.empty()) ReportFunctionError(message);
}

ZR_ROUTINE(FRoomAssign) {
  const std::string message = RoomAssign(ArgInt(a[0]), ArgInt(a[1]));
  if (!message.empty()) ReportFunctionError(message);
}

// (ind, x, y, object); the object is not checked: entering the room makes
// an instance of it as for any stored instance.
ZR_ROUTINE(FRoomInstanceAdd) {
  CRoom* room = Record(a[0]);
  ReturnReal(r, room ? room->AddInstance(ArgReal(a[1]), ArgReal(a[2]), ArgInt(a[3])) : -1);
}

ZR_ROUTINE(FRoomInstanceClear) {
  if (CRoom* room = Record(a[0])) room->ClearInstances();
}

// Adds the tile of (ind, background, left, top, width, height, x, y, depth)
// with `t`'s scales and alpha; its id, or `failed` when nothing was added.
// The background is checked before the room.
void AddTile(RValue& r, const RValue* a, RTile t, double failed) {
  ReturnReal(r, failed);
  t.index = ArgInt(a[1]);
  if (!BackgroundExists(t.index)) {
    ReportFunctionError(kNoBackground);
    return;
  }
  CRoom* room = Record(a[0]);
  if (!room) return;
  t.xo = ArgInt(a[2]);
  t.yo = ArgInt(a[3]);
  t.w = ArgInt(a[4]);
  t.h = ArgInt(a[5]);
  t.x = ArgReal(a[6]);
  t.y = ArgReal(a[7]);
  t.depth = ArgReal(a[8]);
  const int32_t index = room->AddTile(t);
  ReturnReal(r, room->r_tile[size_t(index)].id);
}

ZR_ROUTINE(FRoomTileAdd) { AddTile(r, a, RTile{}, -1); }

ZR_ROUTINE(FRoomTileAddExt) {
  RTile t;
  t.xscale = ArgReal(a[9]);
  t.yscale = ArgReal(a[10]);
  t.alpha = ArgReal(a[11]);
  AddTile(r, a, t, 0);
}

ZR_ROUTINE(FRoomTileClear) {
  if (CRoom* room = Record(a[0])) room->ClearTiles();
}

const RoutineEntry kRoomRoutines[] = {
    {"room_set_width", FRoomSetWidth},
    {"room_set_height", FRoomSetHeight},
    {"room_set_caption", Guarded<FRoomSetCaption, kRoomFamily>},
    {"room_set_persistent", FRoomSetPersistent},
    {"room_set_code", Guarded<FRoomSetCode, kRoomFamily>},
    {"room_set_background_color", FRoomSetBackgroundColor},
    {"room_set_background", FRoomSetBackground},
    {"room_set_view", FRoomSetView},
    {"room_set_view_enabled", FRoomSetViewEnabled},
    {"room_add", Guarded<FRoomAdd, kRoomFamily>},
    {"room_duplicate", Guarded<FRoomDuplicate, kRoomFamily>},
    {"room_assign", Guarded<FRoomAssign, kRoomFamily>},
    {"room_instance_add", Guarded<FRoomInstanceAdd, kRoomFamily>},
    {"room_instance_clear", FRoomInstanceClear},
    {"room_tile_add", Guarded<FRoomTileAdd, kRoomFamily>},
    {"room_tile_add_ext", Guarded<FRoomTileAddExt, kRoomFamily>},
    {"room_tile_clear", FRoomTileClear},
};

}  // namespace

void InstallRoomFunctions(void (*install)(std::string_view name, TRoutine routine),
                          TBackgroundExists background_exists) {
  SetBackgroundExistsQuery(background_exists);
  for (const RoutineEntry& e : kRoomRoutines) install(e.name, e.routine);
}

}  // namespace zr
