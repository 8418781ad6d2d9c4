// libFuzzer target for the readers of the resource records: sprites,
// backgrounds, fonts, paths, scripts, objects, time lines, triggers, rooms
// and the rest. The first byte picks the kind; the rest is one record of that
// kind, packed into an otherwise empty game and loaded with every reader the
// runner installs. A bad record must fail the load, never crash or allocate
// without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "runner/Runner_Load.h"
#include "runner/TempFolder.h"
#include "tools/Runner_Setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zr::platform::SetHeadless(true);
  zr::InstallRunner({"fuzz"});
  // The load writes the engine library into the temporary folder before it
  // reads any record; without the folder every input would stop there.
  if (!zr::CreateTempFolder()) return 1;
  std::atexit([] { zr::DeleteTempFolder(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % zr::kResourceKindCount;
  zr::GameData game;
  game.room_order = {0};  // a game names at least one room
  game.resources[size_t(kind)].push_back(
      zr::RawResource::Make(kind, "r", std::span<const uint8_t>(data + 1, size - 1)));
  zr::GameData loaded;
  zr::LoadGameBytes(zr::WriteGameData(game, 0, 0), loaded, 0);
  return 0;
}
