// A structural check of standard MIDI files before the synthesizer reads
// them: the synthesizer's own reader can spin without end on some damaged
// files, so only files whose every chunk and event reads cleanly go to it.
#pragma once

#include <cstdint>
#include <span>

namespace zr::platform {

// True when `d` is a standard MIDI file (format 0, 1 or 2) whose header
// names at least one track, with as many track chunks inside the data, each
// made of whole events: delta times of at most four bytes, channel
// messages with their data bytes (running status only after one), system
// exclusive and meta events whose lengths stay inside the chunk. A track
// may end at its end-of-track event or at the end of its chunk (or of the
// file, when its chunk claims more).
bool MidiFileIsWhole(std::span<const uint8_t> d);

}  // namespace zr::platform
