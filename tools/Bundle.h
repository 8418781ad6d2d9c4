// What `pack --bundle` writes beside a packed game OUT so that it installs
// like any program of the desktop: OUT.desktop (a desktop entry that starts
// OUT in its own folder) and OUT.png (its icon).
#pragma once

#include <string>
#include <string_view>

#include "graphics/BM32_Bitmap.h"
#include "runner/GameFile.h"

namespace zr::tools {

// The name the desktop shows: the caption of the game's first room, else
// the file name of `out_path` without its extension; valid UTF-8.
std::string BundleName(const GameData& game, const std::string& out_path);
// The icon: the first frame of the first sprite that has one, made square
// (a picture under 64 pixels a side enlarged by a whole factor to at least
// 64, one over 256 made 256); a plain generated picture for a game without
// sprites.
TBitmap32 BundleIcon(const GameData& game);
// A value of a desktop entry's string key: backslash, line breaks, tabs and
// carriage returns escaped.
std::string DesktopString(std::string_view text);
// The Exec value starting one program: the path in double quotes, with ", `,
// $ and \ escaped inside them and % doubled; then escaped as a string value.
std::string DesktopExec(std::string_view program);
// The text of the desktop entry.
std::string DesktopEntry(const std::string& name, const std::string& program, const std::string& icon,
                         const std::string& folder);

// Writes OUT.desktop and OUT.png for the game packed at `out_path`; "" on
// success, else what went wrong.
std::string WriteBundle(const GameData& game, const std::string& out_path);

}  // namespace zr::tools
