/*
 * Parses the game data appended to a runner executable and writes it back in the same layout.
 * ReadGameData finds the signature and derives a key from the bytes the signature leaves free. It
 * uses the key to unmask the version word, runs DecryptWad, then reads the header, the settings,
 * the engine library and the resource section, which it unscrambles in place. It walks that
 * section's sixteen chunks in kChunkSteps order and maps any thrown failure to a LoadStatus
 * according to the chunk reached. WriteGameData emits the same order and draws the free bytes from
 * a generator seeded by the game seed. RawResource entries share ownership of their buffer, so
 * their blocks point into it without copies.
 */
#include "GameFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>

#include "Support_Scramble.h"
#include "TempFolder.h"

namespace zr {

namespace {

const char* const kKindNames[kResourceKindCount] = {"triggers", "sounds",  "sprites",   "backgrounds", "paths",
                                                    "scripts",  "fonts",   "timelines", "objects",     "rooms"};

// Little-endian read of four bytes; `p` must have four readable bytes behind it.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// Compares byte by byte after tolower, so only ASCII letters fold; texts of different lengths
// never match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// Thrown by chunk readers for a failed record or version (not for short data).
struct ChunkFailure {};

// Consumes one integer whether or not it matches, and throws ChunkFailure when it is not `v`.
void ExpectVersion(CStream& s, int32_t v) {
  if (s.ReadInteger() != v) throw ChunkFailure{};
}

// Chunk order, with the progress shown before each.
struct ChunkStep {
  int percent;
  const char* text;
};
// The index is the chunk number that ReadGameData's switch uses; the percent and text go to the
// progress hook just before that chunk is read.
constexpr ChunkStep kChunkSteps[16] = {
    {0, "Loading extension packages"}, {5, "Loading triggers"},   {6, "Loading constants"},
    {7, "Loading sounds"},             {10, "Loading sprites"},   {23, "Loading backgrounds"},
    {30, "Loading paths"},             {32, "Loading scripts"},   {34, "Loading fonts"},
    {36, "Loading time lines"},        {38, "Loading objects"},   {40, "Loading rooms"},
    {43, "Loading included files"},    {45, "Loading help"},      {47, "Loading library init code"},
    {49, "Loading room order"}};

// Per entry, `block` keeps the stored compressed bytes for ReadRecord to inflate later, while
// `scratch` receives the inflated content. Only the exists flag and the name are parsed now.
// `scratch` is reused across entries so each entry does not allocate anew.
void ReadResourceList(CStream& s, int kind, const std::shared_ptr<const std::vector<uint8_t>>& owner,
                      std::vector<RawResource>& list, std::vector<uint8_t>& scratch) {
  list.clear();
  ExpectVersion(s, 800);
  const int32_t count = s.ReadInteger();
  for (int32_t i = 0; i < count; ++i) {
    RawResource r;
    r.block = s.ReadStreamCInto(scratch);
    r.owner = owner;
    CStream b = CStream::View(scratch.data(), scratch.size());
    r.exists = b.ReadBoolean();
    // Triggers carry no name, matching Make and ReadRecord.
    if (r.exists && kind != kTriggers) r.name = b.ReadString();
    list.push_back(std::move(r));
  }
}

// An entry with an empty block is rebuilt on the way out: an existing one as its name with an
// empty record, a missing one as an empty slot.
void WriteResourceList(CStream& s, int kind, const std::vector<RawResource>& list) {
  s.WriteInteger(800);
  s.WriteInteger(int32_t(list.size()));
  for (const auto& r : list) {
    if (!r.block.empty()) {
      s.WriteCompressedBytes(r.block);
    } else {
      RawResource e = r.exists ? RawResource::Make(kind, r.name, {}) : RawResource::Empty();
      s.WriteCompressedBytes(e.block);
    }
  }
}

}  // namespace

// Kinds outside 0..kResourceKindCount-1 give "?" instead of indexing past the table.
const char* ResourceKindName(int kind) { return kind >= 0 && kind < kResourceKindCount ? kKindNames[kind] : "?"; }

// Inflates the whole block and skips the flag and name, leaving only the record in `out`. A
// missing entry, a failed inflation or a block too short for its header gives false with `out`
// empty.
bool RawResource::ReadRecord(std::vector<uint8_t>& out, int kind) const {
  out.clear();
  if (!exists) return false;
  std::vector<uint8_t> all;
  if (!InflateZlib(block.data(), block.size(), all)) return false;
  try {
    CStream b = CStream::View(all.data(), all.size());
    b.ReadBoolean();
    if (kind != kTriggers) b.ReadString();
    out.assign(all.begin() + ptrdiff_t(b.Position()), all.end());
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

// Builds the inflated layout (flag true, name unless triggers, record) and deflates it into a heap
// vector. `owner` keeps that vector alive, so `block` stays valid when the RawResource is copied
// or moved.
RawResource RawResource::Make(int kind, std::string name, std::span<const uint8_t> record) {
  CStream b;
  b.WriteBoolean(true);
  if (kind != kTriggers) b.WriteString(name);
  b.WriteBytes(record.data(), record.size());
  auto z = std::make_shared<std::vector<uint8_t>>(DeflateZlib(b.Data(), b.Size()));
  RawResource r;
  r.exists = true;
  // Triggers keep an empty name, as ReadResourceList would leave them.
  r.name = kind != kTriggers ? std::move(name) : std::string();
  r.block = std::span<const uint8_t>(z->data(), z->size());
  r.owner = std::move(z);
  return r;
}

// A slot that holds nothing: only a false flag, and `exists` stays false.
RawResource RawResource::Empty() {
  CStream b;
  b.WriteBoolean(false);
  auto z = std::make_shared<std::vector<uint8_t>>(DeflateZlib(b.Data(), b.Size()));
  RawResource r;
  r.block = std::span<const uint8_t>(z->data(), z->size());
  r.owner = std::move(z);
  return r;
}

// Fields in stored order. The rich text is a length-prefixed block, as Write lays it out, copied
// into `text`.
void GameInfo::Read(CStream& s) {
  color = s.ReadInteger();
  in_game_window = s.ReadBoolean();
  caption = s.ReadString();
  left = s.ReadInteger();
  top = s.ReadInteger();
  width = s.ReadInteger();
  height = s.ReadInteger();
  border = s.ReadBoolean();
  sizeable = s.ReadBoolean();
  stay_on_top = s.ReadBoolean();
  freeze = s.ReadBoolean();
  auto v = s.ReadBlockView();
  text.assign(reinterpret_cast<const char*>(v.data()), v.size());
}

void GameInfo::Write(CStream& s) const {
  s.WriteInteger(color);
  s.WriteBoolean(in_game_window);
  s.WriteString(caption);
  s.WriteInteger(left);
  s.WriteInteger(top);
  s.WriteInteger(width);
  s.WriteInteger(height);
  s.WriteBoolean(border);
  s.WriteBoolean(sizeable);
  s.WriteBoolean(stay_on_top);
  s.WriteBoolean(freeze);
  s.WriteInteger(int32_t(text.size()));
  s.WriteBytes(text.data(), text.size());
}

// The signature is spread over eight bytes: FindSignature checks bytes 1 and 3 of the first word
// and bytes 0 and 2 of the second. The other four bytes are free. Returns -1 when no eight-byte
// window from `search_start` matches, including when the start lies past the end.
int64_t FindSignature(const std::vector<uint8_t>& file, size_t search_start) {
  const size_t size = file.size();
  for (size_t p = search_start; p + 8 <= size; ++p) {
    const uint32_t a = Load32(&file[p]), b = Load32(&file[p + 4]);
    if (((a & 0xFF00FF00u) | (b & 0x00FF00FFu)) == kSignature) return int64_t(p);
  }
  return -1;
}

LoadStatus ReadGameData(std::vector<uint8_t> filebuf, GameData& g, const LoadHooks& h) {
  // The buffer moves into shared ownership so raw resource blocks and `g.file` can keep pointing
  // into it after return.
  auto file = std::make_shared<std::vector<uint8_t>>(std::move(filebuf));
  std::vector<uint8_t>& data = *file;
  const int64_t found = FindSignature(data, h.search_start);
  if (found < 0) return LoadStatus::NotGameFile;
  const size_t p = size_t(found);
  // Twenty bytes cover the two signature words, the seed, the checksum word and the masked
  // version.
  if (data.size() < p + 20) return LoadStatus::Corrupted;
  const uint32_t a = Load32(&data[p]), b = Load32(&data[p + 4]);
  // The key is the four free bytes of the two words. For example, a = 0xAABBCCDD and b =
  // 0x11223344 give k = 0x00BB00DD | 0x11003300 = 0x11BB33DD.
  const uint32_t k = (a & 0x00FF00FFu) | (b & 0xFF00FF00u);
  // WriteGameData stores version XOR k here, so this unmasks the version word before decryption.
  Store32(&data[p + 16], Load32(&data[p + 16]) ^ k);
  InitFastCRC();
  // Decryption starts at the seed word, the same offset EncryptWad uses; a false result is
  // reported as ChecksumFailed.
  if (!DecryptWad(data.data(), data.size(), p + 8)) return LoadStatus::ChecksumFailed;
  g.seed = Load32(&data[p + 8]);
  g.file = file;

  CStream s = CStream::View(data.data(), data.size());
  s.SetPosition(p + 16);
  // `chunk` stays -1 through the header, settings and library, so a stream error there is
  // Corrupted; in chunk 0 it is ExtensionError, and later it is ResourceError.
  int chunk = -1;
  std::vector<uint8_t> scratch;
  try {
    g.version = s.ReadInteger();
    if (g.version != 810) return LoadStatus::WrongVersion;
    g.header_int1 = s.ReadInteger();
    g.debug_enabled = s.ReadBoolean();
    g.header_int2 = s.ReadInteger();
    g.settings_version = s.ReadInteger();
    // The settings are a block of their own, parsed in a separate view, so a damaged settings
    // block gives ResourceError rather than Corrupted.
    s.ReadStreamCInto(scratch);
    if (g.settings_version < 800) return LoadStatus::ResourceError;
    try {
      CStream block = CStream::View(scratch.data(), scratch.size());
      g.settings.Read(block, g.settings_version);
    } catch (const StreamError&) {
      return LoadStatus::ResourceError;
    }
    // The load screen is shown only after the settings are read, and it receives the partly filled
    // GameData.
    if (h.progress) h.progress(1, "Reading data");
    if (h.show_load_screen) h.show_load_screen(g);

    g.library_name = s.ReadString();
    s.ReadStreamCInto(g.library);
    {
      // The runner brings its own matrix routines: the carried library only has to
      // be the engine library and be in place in the temporary folder.
      const std::string rel = SafeRelativeName(g.library_name);
      // An empty result from SafeRelativeName is refused, as is any name other than the engine
      // library, compared case-insensitively.
      if (rel.empty() || !EqualsIgnoreCase(rel, kEngineLibraryName)) return LoadStatus::LibraryFailed;
      if (h.write_files) {
        if (TempFolder().empty()) return LoadStatus::LibraryFailed;
        if (!WriteWholeFile(TempFolder() + "/" + rel, g.library.data(), g.library.size()))
          return LoadStatus::LibraryFailed;
      }
    }

    // The scrambled resource section is unscrambled in place, without a copy.
    const int32_t f1 = s.ReadInteger(), f2 = s.ReadInteger();
    // Filler words surround the 256-byte table; a count of zero or less skips nothing.
    if (f1 > 0) s.Skip(size_t(f1) * 4);
    std::array<uint8_t, 256> t;
    s.ReadBytes(t.data(), 256);
    if (f2 > 0) s.Skip(size_t(f2) * 4);
    const int32_t n = s.ReadInteger();
    // The length is checked against the bytes left, so `content` stays inside the file buffer.
    if (n < 0 || size_t(n) > s.Remaining()) return LoadStatus::Corrupted;
    // `content` points into the shared buffer, so unscrambling changes the file bytes themselves.
    // Raw resource blocks read later point into these unscrambled bytes.
    uint8_t* content = data.data() + s.Position();
    UnscrambleContent(content, size_t(n), t);
    CStream r = CStream::View(content, size_t(n));

    // A run of filler words opens the section; the writer puts 0 to 15 random words here.
    const int32_t filler = r.ReadInteger();
    if (filler > 0) r.Skip(size_t(filler) * 4);
    g.resource_flags = r.ReadInteger();
    g.game_id = r.ReadInteger();
    r.ReadBytes(g.game_guid.data(), 16);

    for (chunk = 0; chunk < 16; ++chunk) {
      if (h.progress) h.progress(kChunkSteps[chunk].percent, kChunkSteps[chunk].text);
      switch (chunk) {
        case 0: {
          g.extensions.clear();
          ExpectVersion(r, 700);
          const int32_t count = r.ReadInteger();
          for (int32_t i = 0; i < count; ++i)
            if (!g.extensions.emplace_back().LoadFromExeStream(r, h.write_files)) throw ChunkFailure{};
          break;
        }
        case 1:
          ReadResourceList(r, kTriggers, file, g.resources[kTriggers], scratch);
          break;
        case 2: {
          g.constants.clear();
          ExpectVersion(r, 800);
          const int32_t count = r.ReadInteger();
          for (int32_t i = 0; i < count; ++i) {
            std::string name = r.ReadString();
            std::string value = r.ReadString();
            g.constants.emplace_back(std::move(name), std::move(value));
          }
          break;
        }
        // Chunks 3 to 11 map onto kSounds..kRooms in enum order; for example, chunk 7 gives
        // kSounds + 4 = kScripts, matching "Loading scripts".
        case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: {
          const int kind = kSounds + (chunk - 3);
          ReadResourceList(r, kind, file, g.resources[kind], scratch);
          // The rooms list is followed by the last instance id and the last tile id.
          if (kind == kRooms) {
            g.last_instance_id = r.ReadInteger();
            g.last_tile_id = r.ReadInteger();
          }
          break;
        }
        case 12: {
          g.included_files.clear();
          ExpectVersion(r, 800);
          const int32_t count = r.ReadInteger();
          for (int32_t i = 0; i < count; ++i) {
            r.ReadStreamCInto(scratch);
            CStream b = CStream::View(scratch.data(), scratch.size());
            // Each included file is a compressed block of its own, read through its own view.
            if (!g.included_files.emplace_back().LoadFromStream(b)) throw ChunkFailure{};
          }
          break;
        }
        case 13: {
          ExpectVersion(r, 800);
          r.ReadStreamCInto(scratch);
          CStream b = CStream::View(scratch.data(), scratch.size());
          // Resetting to the defaults first leaves no field from an earlier load.
          g.game_info = GameInfo{};
          g.game_info.Read(b);
          break;
        }
        case 14: {
          g.library_code.clear();
          ExpectVersion(r, 500);
          const int32_t count = r.ReadInteger();
          for (int32_t i = 0; i < count; ++i) g.library_code.push_back(r.ReadString());
          break;
        }
        case 15: {
          g.room_order.clear();
          ExpectVersion(r, 700);
          const int32_t count = r.ReadInteger();
          // The room order must name at least one room; a count of zero or less fails the chunk.
          if (count < 1) throw ChunkFailure{};
          for (int32_t i = 0; i < count; ++i) g.room_order.push_back(r.ReadInteger());
          break;
        }
      }
    }
  } catch (const ChunkFailure&) {
    // ChunkFailure is thrown only inside the chunk loop, so `chunk` is 0..15 here.
    return chunk == 0 ? LoadStatus::ExtensionError : LoadStatus::ResourceError;
  } catch (const StreamError&) {
    if (chunk == 0) return LoadStatus::ExtensionError;
    return chunk > 0 ? LoadStatus::ResourceError : LoadStatus::Corrupted;
  } catch (const std::bad_alloc&) {
    // Counts large enough to fail allocation are reported as Corrupted, whatever chunk was being
    // read.
    return LoadStatus::Corrupted;
  } catch (const std::length_error&) {
    return LoadStatus::Corrupted;
  }
  return LoadStatus::Ok;
}

std::vector<uint8_t> WriteGameData(const GameData& g, size_t prefix_size, size_t search_start) {
  // Seeding from the game seed makes the output the same for the same GameData.
  std::mt19937 rng(g.seed ^ 0x5A17u);
  CStream d;
  // The padding puts the signature at `search_start` in the combined file. When the prefix already
  // reaches that far there is no padding, and the signature follows the prefix directly.
  const size_t pad = prefix_size < search_start ? search_start - prefix_size : 0;
  std::vector<uint8_t> padding(pad, 0);
  d.WriteBytes(padding.data(), padding.size());
  const size_t p = pad;

  // The signature bytes go in the lanes FindSignature checks and random bytes fill the rest; those
  // random bytes become `k`.
  const uint32_t a = (kSignature & 0xFF00FF00u) | (rng() & 0x00FF00FFu);
  const uint32_t b = (kSignature & 0x00FF00FFu) | (rng() & 0xFF00FF00u);
  const uint32_t k = (a & 0x00FF00FFu) | (b & 0xFF00FF00u);
  d.WriteWord(a);
  d.WriteWord(b);
  d.WriteWord(g.seed);
  // This word sits at p + 12, between the seed and the masked version that the reader expects.
  d.WriteWord(0);  // checksum, filled in below
  // Masked with `k`, which ReadGameData rebuilds from the two words to unmask it.
  d.WriteWord(uint32_t(g.version) ^ k);
  d.WriteInteger(g.header_int1);
  d.WriteBoolean(g.debug_enabled);
  d.WriteInteger(g.header_int2);
  d.WriteInteger(g.settings_version);
  {
    CStream block;
    g.settings.Write(block, g.settings_version);
    d.WriteStreamC(block);
  }
  d.WriteString(g.library_name);
  d.WriteStreamC(CStream(g.library));

  CStream r;
  // Gives 0 to 15 filler words, which the reader skips using the count written first.
  const int32_t filler = int32_t(rng() % 16);
  r.WriteInteger(filler);
  for (int32_t i = 0; i < filler; ++i) r.WriteWord(rng());
  r.WriteInteger(g.resource_flags);
  r.WriteInteger(g.game_id);
  r.WriteBytes(g.game_guid.data(), 16);

  r.WriteInteger(700);
  r.WriteInteger(int32_t(g.extensions.size()));
  for (const auto& e : g.extensions) e.SaveToExeStream(r);
  WriteResourceList(r, kTriggers, g.resources[kTriggers]);
  r.WriteInteger(800);
  r.WriteInteger(int32_t(g.constants.size()));
  for (const auto& [name, value] : g.constants) {
    r.WriteString(name);
    r.WriteString(value);
  }
  for (int kind = kSounds; kind <= kRooms; ++kind) {
    WriteResourceList(r, kind, g.resources[kind]);
    if (kind == kRooms) {
      r.WriteInteger(g.last_instance_id);
      r.WriteInteger(g.last_tile_id);
    }
  }
  r.WriteInteger(800);
  r.WriteInteger(int32_t(g.included_files.size()));
  for (const auto& f : g.included_files) {
    CStream b;
    f.SaveToStream(b);
    r.WriteStreamC(b);
  }
  r.WriteInteger(800);
  {
    CStream b;
    g.game_info.Write(b);
    r.WriteStreamC(b);
  }
  r.WriteInteger(500);
  r.WriteInteger(int32_t(g.library_code.size()));
  for (const auto& c : g.library_code) r.WriteString(c);
  r.WriteInteger(700);
  r.WriteInteger(int32_t(g.room_order.size()));
  for (int32_t room : g.room_order) r.WriteInteger(room);

  // The resource section is written last, after the library, in the position where ReadGameData
  // reads its filler counts, table and length.
  d.WriteStreamE(r, rng());
  std::vector<uint8_t> out = std::move(d.Buffer());
  // Encryption starts at the seed word, the offset DecryptWad is given when reading.
  EncryptWad(out.data(), out.size(), p + 8);
  return out;
}

size_t ProgramImageEnd(std::span<const uint8_t> file) { return ProgramImageEnd(file, file.size()); }

// Accepts only a 64-bit little-endian ELF header (magic, class 2, data 1). It takes the section
// table offset from 0x28, the entry size from 0x3A and the count from 0x3C. For example, offset
// 12288 with 30 entries of 64 bytes ends at 14208. A table reaching past `file_size` gives 0, and
// the subtraction form keeps the check from overflowing.
size_t ProgramImageEnd(std::span<const uint8_t> head, uint64_t file_size) {
  if (head.size() < 64 || file_size < 64 || head[0] != 0x7F || head[1] != 'E' || head[2] != 'L' || head[3] != 'F' ||
      head[4] != 2 || head[5] != 1)
    return 0;
  uint64_t shoff = 0;
  for (int i = 7; i >= 0; --i) shoff = shoff << 8 | head[0x28 + size_t(i)];
  const uint64_t shentsize = uint64_t(head[0x3A]) | uint64_t(head[0x3B]) << 8;
  const uint64_t shnum = uint64_t(head[0x3C]) | uint64_t(head[0x3D]) << 8;
  if (shoff > file_size || shentsize * shnum > file_size - shoff) return 0;
  return size_t(shoff + shentsize * shnum);
}

}  // namespace zr
