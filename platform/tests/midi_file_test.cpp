/*
 * Checks MidiFileIsWhole against Standard MIDI File byte streams built by hand. Header, Chunk and
 * Cat assemble files from big-endian fields and chunks, and one table pairs each file with the
 * verdict expected. Intact files, truncated files and malformed events all go through the same
 * single call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Midi_File.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the MThd chunk with length 6, then format, track count and division, each as a big-endian
// 16-bit value; Header(1, 2) ends with 0, 1, 0, 2, 0, 0x60.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division = 96) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
          uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// Writes the four-byte id, a big-endian 32-bit length, then the body. A non-negative `claimed`
// replaces only the written length, so Chunk("MTrk", kNotes, 1000) writes 00 00 03 E8 but carries
// just 14 body bytes.
Bytes Chunk(const char* id, const Bytes& body, int64_t claimed = -1) {
  const uint32_t n = claimed < 0 ? uint32_t(body.size()) : uint32_t(claimed);
  Bytes out(id, id + 4);
  for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(n >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Joins the parts in the order given.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A short track: note on, then a second note on reusing status 0x90 after a delta of 0x30, then a
// program change with one data byte, then the end-of-track meta event.
const Bytes kNotes = {0x00, 0x90, 60, 100,  // note on
                      0x30, 60, 0,          // running status: note on, velocity 0
                      0x00, 0xC0, 5,        // program change: one data byte
                      0x00, 0xFF, 0x2F, 0x00};

// The expected verdicts accept a last chunk whose length runs past the file if its events finish
// with end of track. They reject events cut short, a delta time longer than four bytes (four 0xFF
// continuation bytes before 0x7F), and track counts the file cannot satisfy.
TEST(MidiFile, WholeAndDamagedFiles) {
  struct Case {
    const char* what;
    Bytes file;
    bool whole;
  } cases[] = {
      {"one track", Cat({Header(0, 1), Chunk("MTrk", kNotes)}), true},
      {"two tracks and an unknown chunk between", Cat({Header(1, 2), Chunk("MTrk", kNotes), Chunk("XFIH", {1, 2}),
                                                       Chunk("MTrk", kNotes)}),
       true},
      {"a track ending at its chunk's end", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0x90, 60, 100})}), true},
      {"a longer header", Cat({Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0, 0}, Chunk("MTrk", kNotes)}),
       true},
      {"sysex and a meta text", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xFF, 0x01, 0x02,
                                                                    'h', 'i', 0x00, 0xFF, 0x2F, 0x00})}),
       true},
      {"empty", {}, false},
      {"header only", Header(0, 1), false},
      {"no tracks named", Cat({Header(0, 0), Chunk("MTrk", kNotes)}), false},
      {"more tracks named than there are", Cat({Header(1, 3), Chunk("MTrk", kNotes), Chunk("MTrk", kNotes)}), false},
      {"format 3", Cat({Header(3, 1), Chunk("MTrk", kNotes)}), false},
      {"division 0", Cat({Header(0, 1, 0), Chunk("MTrk", kNotes)}), false},
      {"a last chunk claiming more than the file holds", Cat({Header(0, 1), Chunk("MTrk", kNotes, 1000)}), true},
      {"events cut by the file's end", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0x90, 60}, 1000)}), false},
      {"a second track past the file's end", Cat({Header(1, 2), Chunk("MTrk", kNotes, 1000)}), false},
      {"a header longer than the file", Cat({Bytes{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96},
                                             Chunk("MTrk", kNotes)}),
       false},
      {"a delta time of five bytes", Cat({Header(0, 1), Chunk("MTrk", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100})}),
       false},
      {"data before any status", Cat({Header(0, 1), Chunk("MTrk", {0x00, 60, 100})}), false},
      {"a message cut by the chunk's end", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0x90, 60})}), false},
      {"a status byte where data belongs", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0x90, 60, 0x80})}), false},
      {"a meta event longer than its chunk", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0xFF, 0x01, 0x7F, 'x'})}), false},
      {"a real-time message in a track", Cat({Header(0, 1), Chunk("MTrk", {0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00})}),
       false},
      // Found by fuzzing: the header's fields taken from a track chunk's
      // name, naming thousands of tracks that are not there; the
      // synthesizer's reader spun on it without end.
      {"header fields from a chunk name", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0x90, 0xFC, 0xFF, 0xFF, 0xFF, 0x2F},
       false},
  };
  // Streaming `what` names the failing case, and a failure does not stop the loop, so every case
  // is still checked.
  for (const Case& c : cases) EXPECT_EQ(zr::platform::MidiFileIsWhole(c.file), c.whole) << c.what;
}

}  // namespace
