// The CD functions and actions, and MCI_command: commands to the media
// control interface (Sound_Media).
#include "Function_Sound.h"
#include "Sound_Media.h"

namespace zr {
namespace {

// Sends one command text to the media interface with the CD answer buffer and returns the answer
// text.
std::string Cd(const std::string& command) { return SendMedia(command, kCdBuffer); }
// In TMSF format, positions are read as two-digit fields separated by colons; the routines below
// take the track from the first two characters.
void Tmsf() { Cd("set cdaudio time format tmsf wait"); }
// Without a CD the count is 0, so FCdTrackLength rejects every track number.
int64_t TrackCount() { return CdPresent() ? AnswerNumber(Cd("status cdaudio number of tracks")) : 0; }
std::string Mode() { return Cd("status cdaudio mode"); }
// Plays from a position when the CD plays, else goes there.
void GoTo(const std::string& position) {
  // The mode is read first so that a CD that is playing keeps playing from the new place.
  Cd((Mode() == "playing" ? "play cdaudio from " : "seek cdaudio to ") + position);
}

// Closes before opening so that a device left open is opened afresh.
ZR_ROUTINE(FCdInit) {
  Cd("close cdaudio");
  Cd("open cdaudio");
}
ZR_ROUTINE(FCdPresent) { ReturnBool(r, CdPresent()); }
ZR_ROUTINE(FCdNumber) { ReturnReal(r, double(TrackCount())); }
ZR_ROUTINE(FCdPlaying) { ReturnBool(r, CdPresent() && Mode() == "playing"); }
// Stopped counts as paused; with no CD, no result is set.
ZR_ROUTINE(FCdPaused) {
  if (!CdPresent()) return;
  const std::string mode = Mode();
  ReturnBool(r, mode == "paused" || mode == "stopped");
}
ZR_ROUTINE(FCdTrack) {
  Tmsf();
  if (CdPresent()) ReturnReal(r, double(AnswerNumber(Cd("status cdaudio position").substr(0, 2))));
}
// Switches to milliseconds for the total length, then back to TMSF even when no CD is present.
ZR_ROUTINE(FCdLength) {
  Cd("set cdaudio time format ms wait");
  if (CdPresent()) ReturnReal(r, double(AnswerNumber(Cd("status cdaudio length wait"))));
  Tmsf();
}
ZR_ROUTINE(FCdTrackLength) {
  const int64_t n = ArgInt64(a[0]);
  // Tracks count from 1; a number out of range returns before the time format is changed.
  if (n < 1 || n > TrackCount()) return;
  Cd("set cdaudio time format milliseconds wait");
  ReturnReal(r, double(AnswerNumber(Cd("status cdaudio length track " + std::to_string(n)))));
  Tmsf();
}
ZR_ROUTINE(FCdPosition) {
  Cd("set cdaudio time format milliseconds wait");
  ReturnReal(r, double(AnswerNumber(Cd("status cdaudio position"))));
  Tmsf();
}
// Worked: "02:03:15:10" gives 3 * 60000 + 15 * 1000 = 195000 ms into the track. Frames are
// dropped, and a field the answer is too short for counts as 0.
ZR_ROUTINE(FCdTrackPosition) {
  Tmsf();
  const std::string p = Cd("status cdaudio position");
  auto part = [&](size_t at) { return p.size() > at ? AnswerNumber(p.substr(at, 2)) : 0; };
  ReturnReal(r, double(part(3) * 60000 + part(6) * 1000));
}
ZR_ROUTINE(FCdPlay) {
  int64_t first = ArgInt64(a[0]);
  const int64_t last = ArgInt64(a[1]);
  if (!CdPresent() || last < first) return;
  Tmsf();
  first = std::max<int64_t>(first, 1);
  // Playing up to the start of track last + 1 plays track last in full; for the final track or
  // beyond, play runs to the end of the disc. Worked: 2 to 3 on five tracks sends "play cdaudio
  // from 2 to 4", and a first of 0 becomes 1.
  if (last < TrackCount())
    Cd("play cdaudio from " + std::to_string(first) + " to " + std::to_string(last + 1));
  else
    Cd("play cdaudio from " + std::to_string(first));
}
ZR_ROUTINE(FCdStop) {
  if (CdPresent()) Cd("stop cdaudio");
}
ZR_ROUTINE(FCdPause) {
  if (CdPresent()) Cd("pause cdaudio");
}
ZR_ROUTINE(FCdResume) {
  if (CdPresent()) Cd("play cdaudio");
}
ZR_ROUTINE(FCdSetPosition) {
  if (!CdPresent()) return;
  Cd("set cdaudio time format milliseconds wait");
  GoTo(std::to_string(ArgInt64(a[0])));
  // TMSF is restored after the millisecond move so that later track reads get the format they
  // parse.
  Cd("set cdaudio time format tmsf");
}
ZR_ROUTINE(FCdSetTrackPosition) {
  if (!CdPresent()) return;
  Tmsf();
  const int64_t track = AnswerNumber(Cd("status cdaudio position").substr(0, 2));
  if (track <= 0) return;
  const int64_t ms = ArgInt64(a[0]);
  // Worked: ms = 125500 on track 3 gives "3:2:5"; the part under a second is dropped.
  const std::string position =
      std::to_string(track) + ":" + std::to_string(ms / 60000) + ":" + std::to_string((ms % 60000) / 1000);
  Tmsf();
  GoTo(position);
  Cd("set cdaudio time format tmsf");
}
ZR_ROUTINE(FCdOpenDoor) {
  // The device is opened before the door is set.
  Cd("open cdaudio");
  Cd("set cdaudio door open");
}
ZR_ROUTINE(FCdCloseDoor) {
  Cd("open cdaudio");
  Cd("set cdaudio door closed");
}
// Passes the script's text unchanged, using the general media buffer instead of the CD one.
ZR_ROUTINE(FMciCommand) { ReturnText(r, SendMedia(ArgText(a[0]), kMediaBuffer)); }

// Each action_ name maps to the same routine as its cd_ counterpart.
const RoutineEntry kCdRoutines[] = {
    {"cd_init", FCdInit},
    {"cd_present", FCdPresent},
    {"cd_number", FCdNumber},
    {"cd_playing", FCdPlaying},
    {"cd_paused", FCdPaused},
    {"cd_track", FCdTrack},
    {"cd_length", FCdLength},
    {"cd_track_length", FCdTrackLength},
    {"cd_position", FCdPosition},
    {"cd_track_position", FCdTrackPosition},
    {"cd_play", FCdPlay},
    {"cd_stop", FCdStop},
    {"cd_pause", FCdPause},
    {"cd_resume", FCdResume},
    {"cd_set_position", FCdSetPosition},
    {"cd_set_track_position", FCdSetTrackPosition},
    {"cd_open_door", FCdOpenDoor},
    {"cd_close_door", FCdCloseDoor},
    {"MCI_command", FMciCommand},
    {"action_cd_play", FCdPlay},
    {"action_cd_stop", FCdStop},
    {"action_cd_pause", FCdPause},
    {"action_cd_resume", FCdResume},
    {"action_cd_present", FCdPresent},
    {"action_cd_playing", FCdPlaying},
};

}  // namespace

void InstallCdFunctions(TInstallRoutine install) {
  // Hands each name and routine to the installer in table order.
  for (const RoutineEntry& e : kCdRoutines) install(e.name, e.routine);
}

}  // namespace zr
