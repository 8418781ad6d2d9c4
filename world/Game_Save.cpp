// Saved games.
//
// This lives in world/: a saved game is mostly rooms and instances (world),
// with the variable stores (code), the stream, the loop's values AutoDraw and
// CursorFrame and the secure-mode flag (runner). cursor_sprite is one of the
// world's game values. The one thing that belongs to graphics, fitting the
// window to the room after a load, is reached through SaveGameHooks, set
// where the runner is put together.
//
// Loading reads the whole file into a staged game (new rooms holding new
// instances, the global store, the declared globals) that nothing of the
// running game can see. Only once all of it has been read and checked is it
// swapped in; a file that is short, damaged or foreign never changes a thing.
// Every count is checked against the bytes left before anything is made for
// it. The file is read in pieces as the load goes (never held whole), so
// that the bytes are still in the processor's cache when they are parsed.
// Saving builds the file in memory, writes it beside its final name,
// flushes it to the disk and renames it over the old file.
#include "Game_Save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "Event_Main.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "Variable_BuiltIn.h"
#include "World_Retire.h"
#include "code/Byte_Reader.h"
#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"
#include "platform/Safe_Write.h"
#include "runner/Game_Tables.h"
#include "runner/Run_Main.h"
#include "runner/Support_Stream.h"
#include "runner/TempFolder.h"

namespace zr {

namespace {

constexpr int32_t kFileVersion = 540;
constexpr int32_t kRoomVersion = 540;
constexpr int32_t kGlobalsVersion = 700;
constexpr int32_t kStoreVersion = 440;

// The fewest bytes a record can take: what a count of them must leave room for.
constexpr uint64_t kSlotBytes = 4;        // the live flag of a room slot
constexpr uint64_t kFlagBytes = 4;        // one declared-global flag
constexpr uint64_t kTileBytes = 80;       // 6 reals, 7 integers and a boolean
constexpr uint64_t kInstanceBytes = 368;  // the fixed fields, an empty text, an empty variable list

RSaveGameHooks g_hooks;

// The variable stores of the instances the last load replaced, emptied but
// with their room kept: the next load fills them instead of asking the
// allocator for new ones while the running game still holds its own, which
// makes loading the same game again (F6 after F6) about twice as fast. At
// most one replaced game's stores are kept.
std::vector<CVariableList> g_spare_stores;
void DropSpareStores() { std::vector<CVariableList>().swap(g_spare_stores); }
const GameTable kSpareStoresTable("saved games' spare variable stores", ResetStage::Running, DropSpareStores);

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Problems go to the running event's report when an event runs (game_save in
// code), else to the plain report (the keys, the load between steps).
void Complain(const std::string& text) {
  if (DispatchDepth() > 0)
    ReportFunctionError(text);
  else
    ReportNonFatal(text);
}

// ---- Writing --------------------------------------------------------------------------------------

void WriteInstance(CStream& s, const CInstance& i) {
  s.WriteInteger(i.i_id);
  s.WriteInteger(i.i_spriteindex);
  for (double v : {i.i_imageindex, i.i_imagespeed, i.i_imagescalex, i.i_imagescaley, i.i_imageangle, i.i_imagealpha})
    s.WriteReal(v);
  s.WriteInteger(int32_t(i.i_imageblend));
  s.WriteInteger(i.i_maskindex);
  for (double v : {i.i_depth, i.i_x, i.i_y, i.i_xstart, i.i_ystart, i.i_xprevious, i.i_yprevious, i.i_direction,
                   i.i_speed, i.i_friction, i.i_gravitydir, i.i_gravity, i.i_hspeed, i.i_vspeed})
    s.WriteReal(v);
  s.WriteInteger(i.i_bbox.left);
  s.WriteInteger(i.i_bbox.right);
  s.WriteInteger(i.i_bbox.top);
  s.WriteInteger(i.i_bbox.bottom);
  s.WriteBoolean(i.i_visible);
  s.WriteBoolean(i.i_solid);
  s.WriteBoolean(i.i_persistent);
  s.WriteInteger(i.i_objectindex);
  for (int32_t t : i.i_timer) s.WriteInteger(t);
  s.WriteBoolean(i.i_marked);
  s.WriteBoolean(i.i_deactivated);
  s.WriteInteger(i.i_pathindex);
  for (double v : {i.i_pathposition, i.i_pathpositionprevious, i.i_pathspeed, i.i_pathscale, i.i_pathorientation})
    s.WriteReal(v);
  s.WriteInteger(i.i_pathend);
  s.WriteReal(i.i_pathxstart);
  s.WriteReal(i.i_pathystart);
  s.WriteInteger(i.i_timelineindex);
  s.WriteReal(i.i_timelineposition);
  s.WriteReal(i.i_timelinespeed);
  s.WriteBoolean(i.i_timelinerunning);
  s.WriteBoolean(i.i_timelineloop);
  s.WriteString(i.i_initcode);
  i.i_vars.SaveToStream(s);
}

void WriteTile(CStream& s, const RTile& t) {
  s.WriteReal(t.x);
  s.WriteReal(t.y);
  for (int32_t v : {t.index, t.xo, t.yo, t.w, t.h}) s.WriteInteger(v);
  s.WriteReal(t.depth);
  s.WriteInteger(t.id);
  s.WriteReal(t.xscale);
  s.WriteReal(t.yscale);
  s.WriteInteger(t.blend);
  s.WriteReal(t.alpha);
  s.WriteBoolean(t.visible);
}

void WriteInstances(CStream& s, const std::vector<CInstance*>& list) {
  s.WriteInteger(int32_t(list.size()));
  for (const CInstance* i : list) WriteInstance(s, *i);
}

void WriteRoom(CStream& s, const CLiveRoom& room) {
  const CRoom& r = room.r;
  s.WriteInteger(kRoomVersion);
  s.WriteString(r.r_caption);
  s.WriteInteger(r.r_width);
  s.WriteInteger(r.r_height);
  s.WriteInteger(r.r_speed);
  s.WriteBoolean(r.r_persistent);
  s.WriteInteger(r.r_color);
  s.WriteInteger((r.r_showcolor ? 1 : 0) | (r.r_clearViewBackground ? 0 : 2));
  s.WriteString(r.r_code);
  s.WriteInteger(kRoomLayers);
  for (const CBack& b : r.r_background) {
    s.WriteBoolean(b.visible);
    s.WriteBoolean(b.foreground);
    s.WriteInteger(b.index);
    s.WriteReal(b.x);
    s.WriteReal(b.y);
    s.WriteBoolean(b.htiled);
    s.WriteBoolean(b.vtiled);
    for (double v : {b.xscale, b.yscale, b.hspeed, b.vspeed}) s.WriteReal(v);
    s.WriteInteger(b.blend);
    s.WriteReal(b.alpha);
  }
  s.WriteBoolean(r.r_enableviews);
  s.WriteInteger(kRoomViews);
  for (const CView& v : r.r_view) {
    s.WriteBoolean(v.visible);
    for (int32_t x : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport}) s.WriteInteger(x);
    s.WriteReal(v.angle);
    for (int32_t x : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.index}) s.WriteInteger(x);
  }
  WriteInstances(s, room.r_instance);
  WriteInstances(s, room.r_instance_deact);
  s.WriteInteger(int32_t(r.r_tile.size()));
  for (const RTile& t : r.r_tile) WriteTile(s, t);
}

// ---- Reading into the staged game ---------------------------------------------------------------

// Everything a saved game replaces, read but not yet in place.
struct RStagedGame {
  int32_t current_room = -1;
  int32_t transition = 0;
  int32_t score = 0, lives = -1;
  double health = 100;
  int32_t cursor_sprite = -1, cursor_frame = 0;
  bool auto_draw = true;
  CVariableList globals;
  std::vector<int32_t> declared;  // variable indices declared global, ascending
  std::vector<std::unique_ptr<CLiveRoom>> rooms;
  int32_t last_instance_id = 0, last_tile_id = 0;
};

// A damaged part: the load stops and nothing is put in place.
[[noreturn]] void Damaged(const char* what) { CByteReader::Fail(what); }

// A count of records of at least `min_bytes` each that the data left can hold.
size_t ReadCount(CByteReader& s, uint64_t min_bytes) {
  return s.Count(std::numeric_limits<int32_t>::max(), min_bytes, "count beyond the data");
}

// A variable list. One of another version cannot be stepped over, so the
// rest of the file cannot be read either.
void ReadVariables(CByteReader& s, CVariableList& store) {
  if (s.Int() != kStoreVersion) Damaged("variable list of another version");
  store.Read(s);
}

std::unique_ptr<CInstance> ReadInstance(CByteReader& s) {
  auto inst = std::make_unique<CInstance>();
  CInstance& i = *inst;
  if (!g_spare_stores.empty()) {
    i.i_vars = std::move(g_spare_stores.back());
    g_spare_stores.pop_back();
  }
  i.i_id = s.Int();
  i.i_spriteindex = s.Int();
  for (double* v :
       {&i.i_imageindex, &i.i_imagespeed, &i.i_imagescalex, &i.i_imagescaley, &i.i_imageangle, &i.i_imagealpha})
    *v = s.Real();
  i.i_imageblend = uint32_t(s.Int());
  i.i_maskindex = s.Int();
  for (double* v : {&i.i_depth, &i.i_x, &i.i_y, &i.i_xstart, &i.i_ystart, &i.i_xprevious, &i.i_yprevious,
                    &i.i_direction, &i.i_speed, &i.i_friction, &i.i_gravitydir, &i.i_gravity, &i.i_hspeed, &i.i_vspeed})
    *v = s.Real();
  i.i_bbox.left = s.Int();
  i.i_bbox.right = s.Int();
  i.i_bbox.top = s.Int();
  i.i_bbox.bottom = s.Int();
  i.i_visible = s.Boolean();
  i.i_solid = s.Boolean();
  i.i_persistent = s.Boolean();
  i.i_objectindex = s.Int();
  if (!ObjectExists(i.i_objectindex)) Damaged("instance of an unknown object");
  i.i_object = GetObject(i.i_objectindex);
  for (int32_t& t : i.i_timer) t = s.Int();
  i.i_marked = s.Boolean();
  i.i_deactivated = s.Boolean();
  i.i_pathindex = s.Int();
  i.SetPathPosition(s.Real());
  i.SetPathPositionPrevious(s.Real());
  for (double* v : {&i.i_pathspeed, &i.i_pathscale, &i.i_pathorientation}) *v = s.Real();
  i.i_pathend = s.Int();
  i.i_pathxstart = s.Real();
  i.i_pathystart = s.Real();
  i.i_timelineindex = s.Int();
  i.i_timelineposition = s.Real();
  i.i_timelinespeed = s.Real();
  i.i_timelinerunning = s.Boolean();
  i.i_timelineloop = s.Boolean();
  i.i_initcode = s.Text();
  ReadVariables(s, i.i_vars);
  return inst;
}

RTile ReadTile(CByteReader& s) {
  RTile t;
  t.x = s.Real();
  t.y = s.Real();
  for (int32_t* v : {&t.index, &t.xo, &t.yo, &t.w, &t.h}) *v = s.Int();
  t.depth = s.Real();
  t.id = s.Int();
  t.xscale = s.Real();
  t.yscale = s.Real();
  t.blend = s.Int();
  t.alpha = s.Real();
  t.visible = s.Boolean();
  return t;
}

// The room owns each instance from the moment it is read: the lists are
// reserved first, so adding cannot fail and leave one unowned.
void ReadInstances(CByteReader& s, std::vector<CInstance*>& list) {
  const size_t n = ReadCount(s, kInstanceBytes);
  list.reserve(n);
  for (size_t k = 0; k < n; ++k) list.push_back(ReadInstance(s).release());
}

std::unique_ptr<CLiveRoom> ReadRoom(CByteReader& s) {
  auto room = std::make_unique<CLiveRoom>();
  CRoom& r = room->r;
  if (s.Int() != kRoomVersion) Damaged("room of another version");
  r.r_caption = s.Text();
  r.r_width = s.Int();
  r.r_height = s.Int();
  r.r_speed = s.Int();
  r.r_persistent = s.Boolean();
  r.r_color = s.Int();
  const int32_t flags = s.Int();
  r.r_showcolor = (flags & 1) != 0;
  r.r_clearViewBackground = (flags & 2) == 0;
  r.r_code = s.Text();
  if (s.Int() != kRoomLayers) Damaged("room with another number of layers");
  for (CBack& b : r.r_background) {
    b.visible = s.Boolean();
    b.foreground = s.Boolean();
    b.index = s.Int();
    b.x = s.Real();
    b.y = s.Real();
    b.htiled = s.Boolean();
    b.vtiled = s.Boolean();
    for (double* v : {&b.xscale, &b.yscale, &b.hspeed, &b.vspeed}) *v = s.Real();
    b.blend = s.Int();
    b.alpha = s.Real();
  }
  r.r_enableviews = s.Boolean();
  if (s.Int() != kRoomViews) Damaged("room with another number of views");
  for (CView& v : r.r_view) {
    v.visible = s.Boolean();
    for (int32_t* x : {&v.xview, &v.yview, &v.wview, &v.hview, &v.xport, &v.yport, &v.wport, &v.hport})
      *x = s.Int();
    v.angle = s.Real();
    for (int32_t* x : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.index}) *x = s.Int();
  }
  ReadInstances(s, room->r_instance);
  ReadInstances(s, room->r_instance_deact);
  const size_t tiles = ReadCount(s, kTileBytes);
  r.r_tile.reserve(tiles);
  for (size_t k = 0; k < tiles; ++k) r.r_tile.push_back(ReadTile(s));
  room->RebuildIndexes();
  return room;
}

void ReadGlobals(CByteReader& s, RStagedGame& g) {
  if (s.Int() != kGlobalsVersion) Damaged("global variables of another version");
  ReadVariables(s, g.globals);
  const size_t n = ReadCount(s, kFlagBytes);
  for (size_t f = 0; f < n; ++f)
    if (s.Boolean()) g.declared.push_back(kUserVariableBase + int32_t(f));
}

// Reads the body after the version and the game id; throws StreamError (or
// bad_alloc) at the first part that is not sound.
void ReadBody(CByteReader& s, RStagedGame& g) {
  g.current_room = s.Int();
  g.transition = s.Int();
  g.score = s.Int();
  g.lives = s.Int();
  g.health = s.Real();
  g.cursor_sprite = s.Int();
  g.cursor_frame = s.Int();
  g.auto_draw = s.Boolean();
  ReadGlobals(s, g);
  const size_t slots = ReadCount(s, kSlotBytes);
  g.rooms.reserve(slots);
  for (size_t k = 0; k < slots; ++k) g.rooms.push_back(s.Boolean() ? ReadRoom(s) : nullptr);
  g.last_instance_id = s.Int();
  g.last_tile_id = s.Int();
  if (s.Left() != 0) Damaged("data after the end");
  // The game goes on in the current room: it must be one of the live ones.
  if (g.current_room < 0 || size_t(g.current_room) >= g.rooms.size() || !g.rooms[size_t(g.current_room)])
    Damaged("the current room is not live");
}

// Keeps the variable stores of the replaced rooms' instances for the next
// load, in place of those this load left unused.
void KeepStores(std::vector<std::unique_ptr<CLiveRoom>>& rooms) {
  DropSpareStores();
  size_t count = 0;
  for (const auto& room : rooms)
    if (room) count += room->r_instance.size() + room->r_instance_deact.size();
  try {
    g_spare_stores.reserve(count);
  } catch (const std::bad_alloc&) {
    return;  // the stores go with their instances
  }
  for (auto& room : rooms) {
    if (!room) continue;
    for (std::vector<CInstance*>* list : {&room->r_instance, &room->r_instance_deact})
      for (CInstance* inst : *list) {
        inst->i_vars.Clear();
        g_spare_stores.push_back(std::move(inst->i_vars));
      }
  }
}

// Puts the staged game in place. Nothing here reads the file any more.
void Commit(RStagedGame& g) {
  TransitionKind() = g.transition;
  RGameValues& values = GameValues();
  // Set directly: loading runs no event (no lives or health events either).
  values.score = g.score;
  values.lives = g.lives;
  values.health = g.health;
  values.cursor_sprite = g.cursor_sprite;
  CursorFrame = g.cursor_frame;
  AutoDraw = g.auto_draw;
  // The declared flags are set in ascending order, which gives the table
  // the length it had (it only ever grows to just past the highest flag).
  ResetGlobals();
  for (int32_t ind : g.declared) DeclareGlobal(ind);
  GlobalVariables() = std::move(g.globals);
  std::vector<std::unique_ptr<CLiveRoom>> old = ReplaceLiveRooms(std::move(g.rooms), g.current_room);
  // Instances are freed only when no event runs; a load from inside one
  // keeps the old rooms until the step is over.
  if (DispatchDepth() > 0) {
    for (auto& room : old)
      if (room) Retire(std::shared_ptr<CLiveRoom>(std::move(room)));
  }
  KeepStores(old);
  old.clear();
  LastInstanceId() = g.last_instance_id;
  LastTileId() = g.last_tile_id;
  ++g_box_changes;  // every box is new: the collision phase starts over
  if (g_hooks.fit_window) g_hooks.fit_window();
}

// ---- Files --------------------------------------------------------------------------------------

// A saved game's file, read in pieces as the load goes: the file is never
// held whole, and the pieces stay in the processor's cache while the load
// reads them. Only a regular file no larger than a game file may be is
// read; a read that fails or ends early makes the load fail.
class SavedFile final : public CByteSource {
 public:
  explicit SavedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= CStream::kMaxFileSize)
      size_ = uint64_t(st.st_size);
    else
      Close();
  }
  ~SavedFile() override { Close(); }
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;

  bool Opened() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }
  size_t Read(uint8_t* dst, size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, dst, n);
      if (got >= 0) return size_t(got);
      if (errno != EINTR) throw StreamError("cannot read the saved game");
    }
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  uint64_t size_ = 0;
};

}  // namespace

// ---- Saved games --------------------------------------------------------------------------------

void WriteSavedGame(CStream& s) {
  const RGameValues& values = GameValues();
  s.WriteInteger(kFileVersion);
  s.WriteInteger(GameId());
  s.WriteInteger(CurrentRoomIndex());
  s.WriteInteger(TransitionKind());
  s.WriteInteger(Clamp32(values.score));
  s.WriteInteger(Clamp32(values.lives));
  s.WriteReal(values.health);
  s.WriteInteger(values.cursor_sprite);
  s.WriteInteger(CursorFrame);
  s.WriteBoolean(AutoDraw);
  SaveGlobalsToStream(s);
  const auto& rooms = LiveRooms();
  s.WriteInteger(int32_t(rooms.size()));
  for (const auto& room : rooms) {
    s.WriteBoolean(room != nullptr);
    if (room) WriteRoom(s, *room);
  }
  s.WriteInteger(LastInstanceId());
  s.WriteInteger(LastTileId());
}

LoadOutcome LoadSavedGame(CByteReader& r) {
  RStagedGame staged;
  try {
    if (r.Int() != kFileVersion) return LoadOutcome::OtherVersion;
    if (r.Int() != GameId()) return LoadOutcome::OtherGame;
    ReadBody(r, staged);
  } catch (const StreamError&) {
    return LoadOutcome::Damaged;
  } catch (const std::bad_alloc&) {
    return LoadOutcome::Damaged;
  }
  Commit(staged);
  return LoadOutcome::Loaded;
}

LoadOutcome LoadSavedGame(std::span<const uint8_t> data) {
  CByteReader r(data.data(), data.size());
  return LoadSavedGame(r);
}

bool SaveGame(const std::string& file) {
  if (SecureModeRefuses(file)) {
    Complain("In secure mode you cannot save game to file " + file);
    return false;
  }
  bool ok = false;
  try {
    CStream s;
    WriteSavedGame(s);
    // The file holds its old contents or all of the new ones, whatever fails.
    const std::string_view bytes(reinterpret_cast<const char*>(s.Data()), s.Size());
    ok = platform::WriteFileReplacing(platform::ResolveGameWritePath(file, false), bytes).empty();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) Complain("Failed to save game to file " + file);
  return ok;
}

bool LoadGame(const std::string& file) {
  LoadOutcome outcome = LoadOutcome::Damaged;
  try {
    const std::string path = platform::ResolveGamePath(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    SavedFile saved(path);
    if (saved.Opened()) {
      CByteReader r(saved, saved.Size());
      outcome = LoadSavedGame(r);
    }
  } catch (const std::bad_alloc&) {
    outcome = LoadOutcome::Damaged;
  }
  switch (outcome) {
    case LoadOutcome::Loaded: return true;
    case LoadOutcome::OtherVersion: Complain("Cannot load game saved with other version."); return false;
    case LoadOutcome::OtherGame: Complain("This is a save file for a different game!"); return false;
    case LoadOutcome::Damaged: break;
  }
  Complain("Failed to load game from file " + file);
  return false;
}

RSaveGameHooks& SaveGameHooks() { return g_hooks; }

std::vector<std::string> UnsetSaveGameHooks() {
  std::vector<std::string> unset;
  if (!g_hooks.fit_window) unset.emplace_back("save.fit_window");
  return unset;
}

void InstallSavedGames() {
  RStepHooks& step = StepHooks();
  step.save_game = [](const std::string& file) { SaveGame(file); };
  step.load_game = [](const std::string& file) { LoadGame(file); };
  LoopHooks().load_game = [] { return LoadGame(LoadRequestFile); };
}

// ---- Builtin functions --------------------------------------------------------------------------

namespace {

ZR_ROUTINE(FGameSave) { SaveGame(std::string(ArgText(a[0]))); }
// Carried out after the step (the main loop clears the request and the
// keyboard and mouse state first); no further event of this step runs.
ZR_ROUTINE(FGameLoad) {
  LoadRequestFile = std::string(ArgText(a[0]));
  RoomRequest = kRequestLoad;
}

const RoutineEntry kSaveGameRoutines[] = {
    {"game_save", FGameSave},
    {"game_load", FGameLoad},
    {"action_save_game", FGameSave},
    {"action_load_game", FGameLoad},
};

}  // namespace

void InstallSaveGameFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kSaveGameRoutines) install(e.name, e.routine);
}

}  // namespace zr
