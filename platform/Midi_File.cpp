#include "platform/Midi_File.h"

#include <algorithm>
#include <cstring>

namespace zr::platform {

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A variable-length number of at most four bytes at `at`, moved past it;
// false when it runs past `end` or is longer.
bool VarLen(const uint8_t* d, size_t& at, size_t end, uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const uint8_t b = d[at++];
    out = out << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// The data bytes of a channel message by its status.
int ChannelDataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool TrackIsWhole(const uint8_t* d, size_t at, size_t end) {
  uint8_t running = 0;
  while (at < end) {
    uint32_t delta;
    if (!VarLen(d, at, end, delta) || at >= end) return false;
    const uint8_t first = d[at];
    if (first == 0xFF) {  // meta event: type, length, data
      if (++at >= end) return false;
      const uint8_t type = d[at++];
      uint32_t length;
      if (!VarLen(d, at, end, length) || length > end - at) return false;
      at += length;
      if (type == 0x2F) return true;  // end of track
      continue;
    }
    if (first == 0xF0 || first == 0xF7) {  // system exclusive: length, data
      ++at;
      uint32_t length;
      if (!VarLen(d, at, end, length) || length > end - at) return false;
      at += length;
      running = 0;
      continue;
    }
    uint8_t status = running;
    if (first & 0x80) {
      if (first >= 0xF0) return false;  // real-time and common messages have no place in a file
      status = first;
      ++at;
    }
    if (!status) return false;  // data bytes before any status
    running = status;
    const int n = ChannelDataBytes(status);
    if (size_t(n) > end - at) return false;
    for (int i = 0; i < n; ++i)
      if (d[at + size_t(i)] & 0x80) return false;
    at += size_t(n);
  }
  return true;
}

}  // namespace

bool MidiFileIsWhole(std::span<const uint8_t> data) {
  const uint8_t* d = data.data();
  const size_t size = data.size();
  if (size < 14 || std::memcmp(d, "MThd", 4) != 0) return false;
  const uint32_t header = Big32(d + 4);
  if (header < 6 || header > size - 8) return false;
  const uint32_t format = uint32_t(d[8]) << 8 | d[9];
  const uint32_t tracks = uint32_t(d[10]) << 8 | d[11];
  const uint32_t division = uint32_t(d[12]) << 8 | d[13];
  if (format > 2 || tracks == 0 || division == 0) return false;
  size_t at = 8 + size_t(header);
  uint32_t found = 0;
  while (found < tracks) {
    if (size - at < 8) return false;
    // A chunk that claims more than the file holds ends with the file (a
    // common slip of writers); its events must still be whole.
    const size_t start = at + 8, end = start + std::min<size_t>(Big32(d + at + 4), size - start);
    if (std::memcmp(d + at, "MTrk", 4) == 0) {
      if (!TrackIsWhole(d, start, end)) return false;
      ++found;
    }
    at = end;
  }
  return true;
}

}  // namespace zr::platform
