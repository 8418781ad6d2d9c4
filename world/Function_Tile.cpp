// The tile functions: the tiles of the room being played, named by their
// ids, read, changed, added and removed one by one or a depth layer at a
// time. Drawing sorts the tiles by depth, so a change shows in the next frame.
#include "Function_Room.h"
#include "Room_Run.h"
#include "code/Routine.h"

namespace zr {
namespace {

// Exposes the tiles of the room being played to game code as builtin functions that take a tile
// id. Most routines find the tile through Named, which reports "Tile does not exist." when no room
// is playing or the id is unknown, and then read or write one field in place. The depth-layer,
// find-at and delete-at routines pass their arguments to the room's own tile methods and do
// nothing between rooms. InstallTileFunctions sets the background query and then registers the
// table, where only tile_add runs under Guarded with kTileFamily.
constexpr char kTileFamily[] = "a tile function";
constexpr std::string_view kNoTile = "Tile does not exist.";
constexpr std::string_view kNoBackground = "Background does not exist.";

// The tiles of the room being played (null between rooms).
CRoom* Playing() {
  CLiveRoom* room = CurrentRoom();
  return room ? &room->r : nullptr;
}

// The tile an id names in the room being played; null after the report
// when there is none.
RTile* Named(const RValue& id) {
  CRoom* room = Playing();
  // With no room the index is also -1, so a missing room and an unknown id give the same report.
  const int32_t index = room ? room->FindTile(ArgInt(id)) : -1;
  if (index < 0) {
    ReportFunctionError(kNoTile);
    return nullptr;
  }
  // Each caller uses this pointer at once, before any tile can be added or removed from the room.
  return &room->r_tile[size_t(index)];
}

// A field of the named tile as the result (`missing` without the tile).
template <auto kField>
void Get(RValue& r, const RValue& id, double missing = 0) {
  const RTile* t = Named(id);
  // The field becomes a real, so a visible tile reads as 1 and a hidden one as 0. `missing` is
  // what game code gets after the report.
  ReturnReal(r, t ? double(t->*kField) : missing);
}

// The id of the tile at `index` of the room being played, or -1.
double IdAt(const CRoom* room, int32_t index) { return index >= 0 ? double(room->r_tile[size_t(index)].id) : -1.0; }

ZR_ROUTINE(FTileGetX) { Get<&RTile::x>(r, a[0]); }
ZR_ROUTINE(FTileGetY) { Get<&RTile::y>(r, a[0]); }
ZR_ROUTINE(FTileGetLeft) { Get<&RTile::xo>(r, a[0]); }
ZR_ROUTINE(FTileGetTop) { Get<&RTile::yo>(r, a[0]); }
ZR_ROUTINE(FTileGetWidth) { Get<&RTile::w>(r, a[0]); }
ZR_ROUTINE(FTileGetHeight) { Get<&RTile::h>(r, a[0]); }
ZR_ROUTINE(FTileGetDepth) { Get<&RTile::depth>(r, a[0]); }
ZR_ROUTINE(FTileGetVisible) { Get<&RTile::visible>(r, a[0]); }
ZR_ROUTINE(FTileGetXscale) { Get<&RTile::xscale>(r, a[0]); }
ZR_ROUTINE(FTileGetYscale) { Get<&RTile::yscale>(r, a[0]); }
ZR_ROUTINE(FTileGetBlend) { Get<&RTile::blend>(r, a[0]); }
ZR_ROUTINE(FTileGetAlpha) { Get<&RTile::alpha>(r, a[0]); }
// The background of a missing tile reads as -1, not 0, so it cannot be taken for a real background
// index.
ZR_ROUTINE(FTileGetBackground) { Get<&RTile::index>(r, a[0], -1); }

ZR_ROUTINE(FTileExists) {
  CRoom* room = Playing();
  // Unlike the other routines, this one only answers false for a missing tile and never reports.
  ReturnBool(r, room && room->FindTile(ArgInt(a[0])) >= 0);
}

ZR_ROUTINE(FTileSetVisible) {
  if (RTile* t = Named(a[0])) t->visible = ArgBool(a[1]);
}

ZR_ROUTINE(FTileSetBackground) {
  RTile* t = Named(a[0]);
  if (!t) return;
  const int32_t back = ArgInt(a[1]);
  // The tile is looked up first, so a missing tile gives only the tile report, even when the
  // background is also unknown.
  if (!BackgroundExists(back)) {
    ReportFunctionError(kNoBackground);
    return;
  }
  t->index = back;
}

ZR_ROUTINE(FTileSetRegion) {
  if (RTile* t = Named(a[0])) {
    t->xo = ArgInt(a[1]);
    t->yo = ArgInt(a[2]);
    t->w = ArgInt(a[3]);
    t->h = ArgInt(a[4]);
  }
}

ZR_ROUTINE(FTileSetPosition) {
  if (RTile* t = Named(a[0])) {
    t->x = ArgReal(a[1]);
    t->y = ArgReal(a[2]);
  }
}

ZR_ROUTINE(FTileSetDepth) {
  if (RTile* t = Named(a[0])) t->depth = ArgReal(a[1]);
}

ZR_ROUTINE(FTileSetScale) {
  if (RTile* t = Named(a[0])) {
    t->xscale = ArgReal(a[1]);
    t->yscale = ArgReal(a[2]);
  }
}

ZR_ROUTINE(FTileSetBlend) {
  if (RTile* t = Named(a[0])) t->blend = int32_t(ArgColor(a[1]));  // the low 32 bits
}

ZR_ROUTINE(FTileSetAlpha) {
  if (RTile* t = Named(a[0])) t->alpha = ArgReal(a[1]);
}

ZR_ROUTINE(FTileAdd) {
  // The result is set to -1 before any check, so each early return below leaves -1 as the answer.
  ReturnReal(r, -1);
  RTile t;
  t.index = ArgInt(a[0]);
  // The background is checked before the room, so a bad background is reported even between rooms.
  // A missing room returns -1 with no report.
  if (!BackgroundExists(t.index)) {
    ReportFunctionError(kNoBackground);
    return;
  }
  CRoom* room = Playing();
  if (!room) return;
  t.xo = ArgInt(a[1]);
  t.yo = ArgInt(a[2]);
  t.w = ArgInt(a[3]);
  t.h = ArgInt(a[4]);
  t.x = ArgReal(a[5]);
  t.y = ArgReal(a[6]);
  t.depth = ArgReal(a[7]);
  // The room's index of the new tile is turned back into the id it was given. For example, if
  // AddTile stores the tile at index 3 and that tile's id is 10000041, the routine returns
  // 10000041.
  ReturnReal(r, IdAt(room, room->AddTile(t)));
}

ZR_ROUTINE(FTileDelete) {
  CRoom* room = Playing();
  // This is the same lookup as Named, repeated here because the deletion needs the index rather
  // than a pointer to the tile.
  const int32_t index = room ? room->FindTile(ArgInt(a[0])) : -1;
  if (index < 0) {
    ReportFunctionError(kNoTile);
    return;
  }
  room->DeleteTile(index);
}

ZR_ROUTINE(FTileFind) {
  CRoom* room = Playing();
  // The third argument is passed through as a boolean unchanged. The result is the found tile's
  // id, or -1 when nothing is found or no room is playing.
  ReturnReal(r, room ? IdAt(room, room->FindTileAt(ArgInt(a[0]), ArgInt(a[1]), ArgBool(a[2]))) : -1.0);
}

ZR_ROUTINE(FTileDeleteAt) {
  if (CRoom* room = Playing()) room->DeleteTilesAt(ArgInt(a[0]), ArgInt(a[1]), ArgBool(a[2]));
}

ZR_ROUTINE(FTileLayerHide) {
  // This and the other layer routines below give no report and no result when no room is playing.
  if (CRoom* room = Playing()) room->HideTilesDepth(ArgReal(a[0]));
}

ZR_ROUTINE(FTileLayerShow) {
  if (CRoom* room = Playing()) room->ShowTilesDepth(ArgReal(a[0]));
}

ZR_ROUTINE(FTileLayerDelete) {
  if (CRoom* room = Playing()) room->DeleteTilesDepth(ArgReal(a[0]));
}

ZR_ROUTINE(FTileLayerShift) {
  if (CRoom* room = Playing()) room->ShiftTilesDepth(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]));
}

ZR_ROUTINE(FTileLayerFind) {
  CRoom* room = Playing();
  ReturnReal(r, room ? IdAt(room, room->FindTileAtDepth(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]))) : -1.0);
}

ZR_ROUTINE(FTileLayerDeleteAt) {
  if (CRoom* room = Playing()) room->DeleteTilesAtDepth(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]));
}

ZR_ROUTINE(FTileLayerDepth) {
  if (CRoom* room = Playing()) room->ChangeTilesDepth(ArgReal(a[0]), ArgReal(a[1]));
}

const RoutineEntry kTileRoutines[] = {
    {"tile_get_x", FTileGetX},
    {"tile_get_y", FTileGetY},
    {"tile_get_left", FTileGetLeft},
    {"tile_get_top", FTileGetTop},
    {"tile_get_width", FTileGetWidth},
    {"tile_get_height", FTileGetHeight},
    {"tile_get_depth", FTileGetDepth},
    {"tile_get_visible", FTileGetVisible},
    {"tile_get_xscale", FTileGetXscale},
    {"tile_get_yscale", FTileGetYscale},
    {"tile_get_blend", FTileGetBlend},
    {"tile_get_alpha", FTileGetAlpha},
    {"tile_get_background", FTileGetBackground},
    {"tile_set_visible", FTileSetVisible},
    {"tile_set_background", FTileSetBackground},
    {"tile_set_region", FTileSetRegion},
    {"tile_set_position", FTileSetPosition},
    {"tile_set_depth", FTileSetDepth},
    {"tile_set_scale", FTileSetScale},
    {"tile_set_blend", FTileSetBlend},
    {"tile_set_alpha", FTileSetAlpha},
    {"tile_add", Guarded<FTileAdd, kTileFamily>},
    {"tile_find", FTileFind},
    {"tile_exists", FTileExists},
    {"tile_delete", FTileDelete},
    {"tile_delete_at", FTileDeleteAt},
    {"tile_layer_hide", FTileLayerHide},
    {"tile_layer_show", FTileLayerShow},
    {"tile_layer_delete", FTileLayerDelete},
    {"tile_layer_shift", FTileLayerShift},
    {"tile_layer_find", FTileLayerFind},
    {"tile_layer_delete_at", FTileLayerDeleteAt},
    {"tile_layer_depth", FTileLayerDepth},
};

}  // namespace

void InstallTileFunctions(void (*install)(std::string_view name, TRoutine routine),
                          TBackgroundExists background_exists) {
  // The query is set before any routine is registered, so the background checks in tile_add and
  // tile_set_background always use the query passed here.
  SetBackgroundExistsQuery(background_exists);
  for (const RoutineEntry& e : kTileRoutines) install(e.name, e.routine);
}

}  // namespace zr
