// The game settings block: every field, in file order, with its reset value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Support_Stream.h"

namespace zr {

using Bytes = std::vector<uint8_t>;

struct GameSettings {
  bool opt_fullscreen = false;
  bool opt_interpolate = false;
  bool opt_noborder = false;
  bool opt_showcursor = true;
  int32_t opt_scale = 100;
  bool opt_sizeable = false;
  bool opt_stayontop = false;
  int32_t opt_windowcolor = 0xFFFFFF;
  bool opt_changeresolution = false;
  int32_t opt_colordepth = 0;
  int32_t opt_resolution = 0;
  int32_t opt_frequency = 0;
  bool opt_nobuttons = false;
  int32_t opt_displayflags = 0;
  bool opt_noscreensaver = true;
  bool opt_f4fullscreen = true;
  bool opt_f1help = true;
  bool opt_escend = true;
  bool opt_f5save = true;
  bool opt_f9screenshot = true;
  bool opt_closeasesc = true;
  int32_t opt_priority = 0;
  bool opt_freeze = false;
  bool opt_loadbar = true;
  std::optional<Bytes> opt_backimage;   // BMP file bytes; only with opt_loadbar
  std::optional<Bytes> opt_frontimage;  // BMP file bytes; only with opt_loadbar
  std::optional<Bytes> opt_loadimage;   // BMP file bytes
  bool opt_loadtransparent = false;
  int32_t opt_loadalpha = 255;
  bool opt_scaleprogress = true;
  bool opt_displayerrors = true;
  bool opt_writeerrors = false;
  bool opt_aborterrors = false;
  int32_t flags = 2;  // as stored; bit 0 and bit 1 below
  bool opt_uninitzero = false;
  bool opt_checkargs = true;
  int32_t opt_reserved820 = 0;
  bool opt_createfirst = false;

  // Reads the block content for the given settings version (resets first).
  void Read(CStream& s, int32_t version);
  void Write(CStream& s, int32_t version) const;
};

// The settings of the running game; read-only once the game is loaded.
// Inline: the interpreter asks on every call and every missing variable.
inline GameSettings& CurrentSettings() {
  static GameSettings settings;
  return settings;
}

// Whether the running game was made in debug mode (`debug_mode`).
inline bool& GameDebugMode() {
  static bool on = false;
  return on;
}

}  // namespace zr
