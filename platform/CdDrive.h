// The CD drive: the first drive found (/dev/cdrom, then /dev/sr0 to
// /dev/sr3), opened read-only and without waiting for a disc, and driven
// through the kernel's CD audio requests: the table of contents, playing a
// range of the disc through the drive's own audio output, stop, pause,
// resume, the position and state of the play, and the tray.
//
// Addresses are frames of the disc, as the drive gives them (75 to the
// second, the first track usually at 00:02:00, that is frame 150).
// Every operation answers false when there is no drive, no disc or the
// drive refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr::platform::cd {

inline constexpr int32_t kFramesPerSecond = 75;

// How the drive is reached: open, ioctl and close of the system, or a fake
// drive of a test's own.
struct System {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*close)(int fd);
};
// Replaces the system calls (nullptr: the real ones). Drives opened before
// keep what they were opened with.
void SetSystemForTesting(const System* system);

struct Track {
  int32_t number = 0;
  int32_t start = 0;  // frame
  bool audio = true;
};

struct Toc {
  std::vector<Track> tracks;  // in order of their numbers
  int32_t lead_out = 0;       // the frame after the last track
  // The frames of track i (an index into tracks).
  int32_t Length(std::size_t i) const {
    return (i + 1 < tracks.size() ? tracks[i + 1].start : lead_out) - tracks[i].start;
  }
};

enum class PlayState { kNone, kPlaying, kPaused, kCompleted, kError };

struct PlayStatus {
  PlayState state = PlayState::kNone;
  int32_t track = 0;
  int32_t frame = 0;  // where the play is on the disc
};

class Drive {
 public:
  Drive() = default;
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;
  ~Drive() { Close(); }

  // Opens the first drive there is; true when one is open.
  bool Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The table of contents of the disc in the drive; false without a disc or
  // when the drive gives no sensible table. It is read from the disc again
  // only when the drive says the disc changed (or cannot say), or after the
  // tray moved.
  bool ReadToc(Toc& toc);
  // Plays the frames [from, to) through the drive's audio output.
  bool Play(int32_t from, int32_t to);
  bool Stop();
  bool Pause();
  bool Resume();
  bool Status(PlayStatus& status);
  bool Eject();
  bool CloseTray();

 private:
  bool Request(unsigned long request, void* arg);

  int fd_ = -1;
  const System* system_ = nullptr;
  Toc toc_;
  bool have_toc_ = false;
};

// Frames from minutes, seconds and frames, and back.
inline int32_t FrameOf(int32_t m, int32_t s, int32_t f) { return (m * 60 + s) * kFramesPerSecond + f; }

}  // namespace zr::platform::cd
