// The game file: header, settings, engine library, the scrambled resource
// section and its 16 chunks. ReadGameData parses appended game data; the
// packer's WriteGameData writes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DataFile_Class.h"
#include "Extension_Record.h"
#include "Format_Constants.h"
#include "GameSettings.h"
#include "Support_Stream.h"

namespace zr {

// The kinds of resource kept as "list of blocks" chunks.
enum ResourceListKind : int {
  kTriggers, kSounds, kSprites, kBackgrounds, kPaths, kScripts, kFonts, kTimeLines, kObjects, kRooms,
  kResourceKindCount
};
const char* ResourceKindName(int kind);  // "triggers", "sounds", ... (a ResourceListKind)

// One index of a resource list. `block` is the compressed block as stored:
// it inflates to the exists flag, the name (not for triggers) and the record.
// The record itself is read by the subsystem that owns the kind.
struct RawResource {
  bool exists = false;
  std::string name;
  std::shared_ptr<const std::vector<uint8_t>> owner;  // keeps `block` alive
  std::span<const uint8_t> block;

  // The inflated record that follows the exists flag and the name.
  bool ReadRecord(std::vector<uint8_t>& out, int kind) const;
  // Builds the stored block from a record (the packer's side).
  static RawResource Make(int kind, std::string name, std::span<const uint8_t> record);
  static RawResource Empty();
};

struct GameInfo {
  int32_t color = 0xFFFFE1;
  bool in_game_window = false;
  std::string caption = "Game Information";
  int32_t left = -1, top = -1, width = 600, height = 400;
  bool border = true;
  bool sizeable = true;
  bool stay_on_top = false;
  bool freeze = true;
  std::string text;  // rich text

  void Read(CStream& s);
  void Write(CStream& s) const;
};

struct GameData {
  // Header
  int32_t version = 810;
  uint32_t seed = 0;
  int32_t header_int1 = 0;
  bool debug_enabled = false;
  int32_t header_int2 = 0;
  int32_t settings_version = 820;
  GameSettings settings;
  std::string library_name = kEngineLibraryName;
  std::vector<uint8_t> library;
  // Resource section
  int32_t resource_flags = 0;
  int32_t game_id = 0;
  std::array<uint8_t, 16> game_guid{};
  // Chunks
  std::vector<CExtensionPackage> extensions;
  std::vector<std::pair<std::string, std::string>> constants;
  std::array<std::vector<RawResource>, kResourceKindCount> resources;
  int32_t last_instance_id = 100000;
  int32_t last_tile_id = 10000000;
  std::vector<CDataFile> included_files;
  GameInfo game_info;
  std::vector<std::string> library_code;
  std::vector<int32_t> room_order;

  std::shared_ptr<const std::vector<uint8_t>> file;  // the loaded file (raw blocks point into it)
  std::string folder;  // the folder of the game file read (empty: not read from a file)
};

enum class LoadStatus {
  Ok,
  CannotRead,        // "Error: Cannot read the game file."
  NotGameFile,       // "Error: Not a valid game file."
  ChecksumFailed,    // silent
  WrongVersion,      // "Error: Wrong version number."
  ResourceError,     // "Error: Error in resource data."
  ExtensionError,    // "Error in loading extension packages." then the resource error
  LibraryFailed,     // "Error: Failed to initialize D3DX."
  Corrupted,         // "Failed to load the game data. File seems corrupted."
};

struct LoadHooks {
  // Progress text and percent, set before each step.
  std::function<void(int percent, std::string_view text)> progress;
  // Shown right after the settings are read.
  std::function<void(const GameData&)> show_load_screen;
  // Write the engine library and extension files to the temporary folder.
  bool write_files = true;
  size_t search_start = kSignatureSearchStart;
};

// Finds the signature in `file` from the search start; the offset or -1.
int64_t FindSignature(const std::vector<uint8_t>& file, size_t search_start);
// Where the program image of a 64-bit ELF file ends (the end of its section
// header table, which the linker puts last); 0 for anything else. Game data
// appended to a runner lies behind it, so the search never needs to look
// inside the image, whose bytes may hold the signature by chance.
size_t ProgramImageEnd(std::span<const uint8_t> file);
// The same from the first bytes of a file (64 are enough) and its size.
size_t ProgramImageEnd(std::span<const uint8_t> head, uint64_t file_size);
// Parses the game data appended to `file` into `out`.
LoadStatus ReadGameData(std::vector<uint8_t> file, GameData& out, const LoadHooks& hooks);

// Writes the game data (signature onwards) for `game`, to be appended to a
// runner executable whose size is `prefix_size`; padding to the search start
// is included in the result.
std::vector<uint8_t> WriteGameData(const GameData& game, size_t prefix_size,
                                   size_t search_start = kSignatureSearchStart);

}  // namespace zr
