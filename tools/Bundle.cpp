/*
 * Builds the two files that let a packed game show up as a desktop program: a PNG icon and a
 * desktop entry, both placed beside the output path. WriteBundle resolves that path to an absolute
 * one and saves the icon from BundleIcon, which uses the first usable sprite frame or else a
 * generated picture. It then writes the entry text, whose name comes from BundleName and whose
 * values are escaped by DesktopExec and DesktopString. The icon is written first, so if it fails
 * no entry is left behind.
 */
#include "Bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "graphics/Sprite_Class.h"
#include "runner/Support_Stream.h"
#include "world/Room_Class.h"

namespace zr::tools {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxIconSide = 256;
constexpr int kMinIconSide = 64;  // smaller pictures are enlarged by a whole factor
constexpr int kPlainIconSide = 64;

// Valid UTF-8 as it is; each byte that does not begin or continue a
// character properly becomes '?'. Control characters become spaces.
std::string CleanUtf8(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Lead bytes 0xC0 and 0xC1 are refused because they only begin overlong forms, and 0xF5 and up
    // because they go past U+10FFFF. A stray continuation byte gets n = 0. For example, "\xC3\xA9"
    // passes as two bytes, while a lone "\xC3" at the end fails the length check.
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 && b >= 0xC2 ? 2 : (b & 0xF0) == 0xE0 ? 3
                                 : (b & 0xF8) == 0xF0 && b <= 0xF4 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(b == 0xE0 && c1 < 0xA0) && !(b == 0xED && c1 >= 0xA0);  // overlong, surrogates
    }
    if (ok && n == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // F0 followed by a byte under 0x90 would be overlong, and F4 followed by 0x90 or more would
      // exceed U+10FFFF.
      ok = !(b == 0xF0 && c1 < 0x90) && !(b == 0xF4 && c1 >= 0x90);
    }
    if (!ok) {
      out += '?';
      // Advancing by one byte rather than n means a valid character that starts right after a bad
      // lead byte is still kept.
      ++i;
      continue;
    }
    if (n == 1 && (b < 0x20 || b == 0x7F)) out += ' ';
    else out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string Trimmed(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  // A string that is empty or all spaces gives "", so BundleName moves on to its next candidate.
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The caption of the first room of the room order (or of the first room).
std::string FirstRoomCaption(const GameData& game) {
  const auto& rooms = game.resources[kRooms];
  std::vector<int32_t> order = game.room_order;
  // Every room index is appended after the room order, so a caption is still found when the order
  // names no existing room. Duplicates do no harm, because the loop stops at the first existing
  // room.
  for (size_t i = 0; i < rooms.size(); ++i) order.push_back(int32_t(i));
  for (int32_t index : order) {
    if (index < 0 || size_t(index) >= rooms.size() || !rooms[size_t(index)].exists) continue;
    std::vector<uint8_t> bytes;
    // If that first existing room cannot be read or loaded, the search ends with "" instead of
    // trying later rooms.
    if (!rooms[size_t(index)].ReadRecord(bytes, kRooms)) return {};
    CStream s = CStream::View(bytes.data(), bytes.size());
    CRoom room;
    try {
      if (!room.LoadFromStream(s)) return {};
    } catch (...) {
      return {};
    }
    return room.r_caption;
  }
  return {};
}

TBitmap32 Squared(const TBitmap32& frame) {
  TBitmap32 bm = frame;
  const int side = std::max(bm.s_w, bm.s_h);
  if (side > kMaxIconSide) {
    // Shrinks while keeping the aspect ratio: 512x128 has side 512 and becomes 256x64. max(1, ...)
    // keeps a very thin side from reaching zero.
    bm.Stretch(std::max(1, bm.s_w * kMaxIconSide / side), std::max(1, bm.s_h * kMaxIconSide / side), 2);
  } else if (side < kMinIconSide) {
    // Pixel by pixel, so small pixel art stays sharp.
    const int f = (kMinIconSide + side - 1) / side;
    // The factor rounds up, so a 20x10 frame gets f = 4, becomes 80x40, and is then padded to
    // 80x80.
    bm.Stretch(bm.s_w * f, bm.s_h * f, 1);
  }
  const int sq = std::max(bm.s_w, bm.s_h);
  TBitmap32 out(sq, sq);  // transparent around the picture
  // When the difference is odd, the extra pixel of padding falls on the right or bottom.
  out.Draw((sq - bm.s_w) / 2, (sq - bm.s_h) / 2, bm);
  return out;
}

// A plain picture: a dark blue square with a lighter frame and a light
// square in the middle.
TBitmap32 PlainIcon() {
  TBitmap32 bm(kPlainIconSide, kPlainIconSide, 0xFF2B4C7Eu);
  for (int y = 0; y < kPlainIconSide; ++y)
    for (int x = 0; x < kPlainIconSide; ++x) {
      // edge is the distance to the nearest border. Values 0 to 3 form the frame, and edge >= 22
      // covers x and y from 22 to 41, a 20-pixel square.
      const int edge = std::min(std::min(x, y), std::min(kPlainIconSide - 1 - x, kPlainIconSide - 1 - y));
      if (edge < 4) bm.SetPixel(x, y, 0xFF6F93C8u);
      else if (edge >= 22) bm.SetPixel(x, y, 0xFFE8EEF6u);
    }
  return bm;
}

}  // namespace

std::string BundleName(const GameData& game, const std::string& out_path) {
  std::string name = Trimmed(CleanUtf8(FirstRoomCaption(game)));
  if (name.empty()) name = Trimmed(CleanUtf8(fs::path(out_path).stem().string()));
  if (name.empty()) name = Trimmed(CleanUtf8(fs::path(out_path).filename().string()));
  return name.empty() ? "Game" : name;
}

TBitmap32 BundleIcon(const GameData& game) {
  for (const RawResource& raw : game.resources[kSprites]) {
    if (!raw.exists) continue;
    std::vector<uint8_t> bytes;
    if (!raw.ReadRecord(bytes, kSprites)) continue;
    CStream s = CStream::View(bytes.data(), bytes.size());
    CSprite sprite;
    try {
      if (!sprite.LoadFromStream(s)) continue;
    } catch (...) {
      continue;
    }
    // Sprites that fail to read or load are skipped here, whereas FirstRoomCaption gives up at the
    // first failure.
    if (sprite.i_numb > 0 && !sprite.i_bitmap.empty() && !sprite.i_bitmap[0].Empty()) return Squared(sprite.i_bitmap[0]);
  }
  return PlainIcon();
}

std::string DesktopString(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DesktopExec(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    // The path a"b becomes "a\"b" here, and DesktopString then doubles the backslash, so the file
    // holds "a\\"b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return DesktopString(quoted);
}

std::string DesktopEntry(const std::string& name, const std::string& program, const std::string& icon,
                         const std::string& folder) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + DesktopString(name) + "\n"
         "Exec=" + DesktopExec(program) + "\n"
         "Path=" + DesktopString(folder) + "\n"
         "Icon=" + DesktopString(icon) + "\n"
         "Terminal=false\n"
         "Categories=Game;\n";
}

std::string WriteBundle(const GameData& game, const std::string& out_path) {
  std::error_code ec;
  // lexically_normal drops . and .. segments, so Exec and Path hold a plain absolute path.
  const fs::path program = fs::absolute(out_path, ec).lexically_normal();
  if (ec) return "cannot find the absolute path of '" + out_path + "'";
  // The suffix is appended rather than replacing the extension, so game.bin yields game.bin.png.
  const std::string icon = program.string() + ".png";
  const std::string desktop = program.string() + ".desktop";
  if (!SavePngFile(BundleIcon(game), icon)) return "cannot write '" + icon + "'";
  const std::string text =
      DesktopEntry(BundleName(game, out_path), program.string(), icon, program.parent_path().string());
  {
    std::ofstream f(desktop, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    // Checking after close also catches failures that only show up when the buffer is flushed.
    if (!f) return "cannot write '" + desktop + "'";
  }
  ::chmod(desktop.c_str(), 0755);  // desktops start only entries marked as programs
  return {};
}

}  // namespace zr::tools
