// The builtin functions on rooms as records (size, caption, layers, views,
// start instances and tiles; rooms added, duplicated and assigned) and on
// the tiles of the room being played.
#pragma once

#include "Room_Class.h"
#include "code/Code_Function.h"

namespace zr {

// Both families check tile backgrounds with `background_exists`, which
// becomes the query of SetBackgroundExistsQuery.
void InstallRoomFunctions(void (*install)(std::string_view name, TRoutine routine),
                          TBackgroundExists background_exists);
void InstallTileFunctions(void (*install)(std::string_view name, TRoutine routine),
                          TBackgroundExists background_exists);

}  // namespace zr
