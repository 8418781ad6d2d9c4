// A small game used by several tests, and helpers to damage its plain data.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Format_Constants.h"
#include "GameFile.h"
#include "Support_Scramble.h"

namespace zr::testing {

inline GameData SampleGame() {
  GameData g;
  g.seed = 4242;
  g.debug_enabled = true;
  g.header_int1 = 7;
  g.header_int2 = -3;
  g.settings.opt_scale = -1;
  g.settings.opt_windowcolor = 0x123456;
  g.settings.opt_loadimage = std::vector<uint8_t>{'B', 'M', 1, 2, 3};
  g.settings.opt_backimage = std::vector<uint8_t>{'B', 'M', 9};
  g.settings.flags = 3;
  g.settings.opt_uninitzero = g.settings.opt_checkargs = true;
  g.settings.opt_createfirst = true;
  g.settings.opt_reserved820 = 99;
  g.library = {'l', 'i', 'b'};
  g.game_id = 555;
  for (int i = 0; i < 16; ++i) g.game_guid[i] = uint8_t(i * 3);
  g.constants = {{"MAX", "10"}, {"NAME", "\"x\""}};
  const uint8_t rec[] = {1, 2, 3, 4};
  g.resources[kSprites] = {RawResource::Empty(), RawResource::Empty(), RawResource::Empty(),
                           RawResource::Make(kSprites, "spr_player", rec)};
  g.resources[kTriggers] = {RawResource::Make(kTriggers, "", rec)};
  g.resources[kRooms] = {RawResource::Make(kRooms, "room0", rec)};
  g.last_instance_id = 100123;
  g.last_tile_id = 10000456;
  CDataFile f;
  f.s_filename = "data.txt";
  f.s_exists = f.s_store = true;
  f.s_data.WriteString("hello");
  f.s_exportaction = 1;
  g.included_files.push_back(f);
  CExtensionPackage p;
  p.s_name = "Pack";
  p.s_folder = "pack";
  p.s_key = 31337;
  CExtensionFile file;
  file.s_filename = "funcs.gml";
  file.s_kind = 2;
  CExtensionFunction fn;
  fn.s_name = "double_it";
  fn.s_extname = "double_it";
  fn.s_argcount = 1;
  file.s_functions.push_back(fn);
  file.s_constants.push_back({"PACK_C", "3"});
  const char script[] = "ignored\r\n#define double_it\r\nreturn argument0*2\r\n#define other\r\nx=1";
  file.s_data.assign(script, script + sizeof script - 1);
  p.s_includes.push_back(file);
  CExtensionFile lib;
  lib.s_filename = "native.dll";
  lib.s_kind = 1;
  lib.s_data = {0x4D, 0x5A};
  p.s_includes.push_back(lib);
  g.extensions.push_back(p);
  g.game_info.caption = "Info";
  g.game_info.text = "{\\rtf1 hi}";
  g.library_code = {"", "global.lib = 1"};
  g.room_order = {0};
  return g;
}

constexpr size_t kTestPrefix = 100;
constexpr size_t kTestSearchStart = 64;

// A game file: a prefix of non-signature bytes, then the data.
inline std::vector<uint8_t> BuildFile(const GameData& g, size_t prefix = kTestPrefix,
                                      size_t search_start = kTestSearchStart) {
  std::vector<uint8_t> out(prefix, 0x11);
  auto data = WriteGameData(g, prefix, search_start);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Unscrambles the file's data region, lets `edit` change it, and scrambles it
// again with a matching checksum: damage that gets past the checksum.
template <class Edit>
std::vector<uint8_t> EditPlain(std::vector<uint8_t> file, Edit edit) {
  const size_t p = size_t(FindSignature(file, kTestSearchStart));
  DecryptWad(file.data(), file.size(), p + 8);
  edit(file, p);
  EncryptWad(file.data(), file.size(), p + 8);
  return file;
}

// A program image of `size` bytes: an ELF header whose one section header
// of 64 bytes ends the image, the rest filler, and the masked signature
// written twice at `signature_at`, as debug information may hold it by chance.
inline std::vector<uint8_t> FakeProgramImage(size_t size, size_t signature_at) {
  std::vector<uint8_t> bytes(size, 0x90);
  std::fill(bytes.begin(), bytes.begin() + 64, 0);
  const uint8_t elf[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(elf), std::end(elf), bytes.begin());
  const uint64_t shoff = size - 64;
  for (int i = 0; i < 8; ++i) bytes[0x28 + size_t(i)] = uint8_t(shoff >> (8 * i));
  bytes[0x3A] = 64;
  bytes[0x3C] = 1;
  for (size_t i = 0; i < 4; ++i) {
    bytes[signature_at + i] = uint8_t(kSignature >> (8 * i));
    bytes[signature_at + 4 + i] = uint8_t(kSignature >> (8 * i));
  }
  return bytes;
}

}  // namespace zr::testing
