// The media control interface: text commands on media devices, as games
// send them for CD audio and for media files ("open music.wav alias m",
// "play m repeat", "status m position" ...). The cdaudio device drives the
// first CD drive there is (platform/CdDrive). Files are only read: no
// command writes or deletes a file or runs a program.
#pragma once

#include <string>
#include <string_view>

namespace zr {

// Carries out one command and returns its answer ("" for none and for a
// command that fails).
std::string MediaCommand(std::string_view command);
// Closes every device.
void MediaCloseAll();

// Where the CD functions and MCI_command send their commands: the
// interpreter above, unless a sender is set (tests: a drive of their own).
using MediaSender = std::string (*)(std::string_view command);
void SetMediaSender(MediaSender sender);
// Sends a command; the answer is cut to what a buffer of that many
// characters holds (one is the terminator).
inline constexpr size_t kCdBuffer = 20;
inline constexpr size_t kMediaBuffer = 256;
std::string SendMedia(std::string_view command, size_t buffer);

// Whether a CD is present ("open cdaudio", then its media asked), and the
// number in an answer (its digits; none read as 0).
bool CdPresent();
int64_t AnswerNumber(std::string_view answer);

}  // namespace zr
