// The large system libraries the runner calls (SDL2 and SDL2_image,
// FreeType, Fontconfig, SQLite, OpenAL, libsndfile, FluidSynth, ENet) are
// loaded at the first call of one of their functions, not at start-up (see
// Lazy_Imports.S). A short headless run that draws nothing, plays nothing
// and opens no connection loads none of them.
#pragma once

#include <string>

namespace zr::platform {

// Whether the library with this file name (e.g. "libfluidsynth.so.3") has
// been loaded through a first call. False for a library that is not one of
// them, and in a build that links them directly.
bool LazyLibraryLoaded(const std::string& soname);
// Whether SDL may be running: loaded by a call, or linked directly. Until it
// is, nothing can have started a part of it, and asking would load it.
bool SdlLoaded();

}  // namespace zr::platform
