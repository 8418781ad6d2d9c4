/*
 * Loads the world's resources in a fixed order, stopping at the first failure, then copies the
 * room order and the last instance and tile ids. Triggers come first because object loading needs
 * TriggerCount.
 */
#include "World_Load.h"

#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "code/Code_Function.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "world/Room_Class.h"

namespace zr {

bool LoadWorld(const GameData& g, const RRoomLoad& rooms) {
  // Actions resolve function names through FindFunction and show their messages in a message box.
  RActionLoad actions{[](std::string_view name) { return FindFunction(name); },
                      [](const std::string& text) { platform::ShowMessage(text); }};
  if (!LoadTriggers(g.resources[kTriggers])) return false;
  if (!LoadTimeLines(g.resources[kTimeLines], actions)) return false;
  if (!LoadObjects(g.resources[kObjects], actions, TriggerCount())) return false;
  if (!LoadRooms(g.resources[kRooms], rooms)) return false;
  RoomOrder() = g.room_order;
  LastInstanceId() = g.last_instance_id;
  LastTileId() = g.last_tile_id;
  return true;
}

}  // namespace zr
