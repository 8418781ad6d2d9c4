/*
 * Implements Drive over open, ioctl and close calls reached through a System table, so a test can
 * swap them with SetSystemForTesting while each open drive keeps the table it was opened with
 * until Close. On Linux each operation is one CD request on the open descriptor, retried while a
 * signal interrupts it. ReadToc keeps the last table it read and reuses it while the drive reports
 * the disc unchanged; Eject and CloseTray drop it. On other systems every operation returns false,
 * and ReadToc and Status leave their output empty.
 */
#include "CdDrive.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#ifdef __linux__
#include <linux/cdrom.h>
#endif

namespace zr::platform::cd {

namespace {

// Retries open while a signal interrupts it; O_CLOEXEC keeps the descriptor out of child
// processes.
int SysOpen(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}
int SysIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int SysClose(int fd) { return ::close(fd); }

// The real calls; g_system points at them unless a test installs its own.
const System kSystem = {&SysOpen, &SysIoctl, &SysClose};
const System* g_system = &kSystem;

// The highest address a disc can hold (99:59:74).
constexpr int32_t kMaxFrame = (99 * 60 + 59) * kFramesPerSecond + 74;

}  // namespace

// Null puts the real calls back.
void SetSystemForTesting(const System* system) { g_system = system ? system : &kSystem; }

#ifdef __linux__

namespace {

int32_t FrameOf(const cdrom_msf0& a) { return cd::FrameOf(a.minute, a.second, a.frame); }

// Splits a disc frame into minutes, seconds and frames: frame 150 gives 0, 2, 0, and kMaxFrame
// gives 99, 59, 74, all within uint8_t.
void ToMsf(int32_t frame, uint8_t& m, uint8_t& s, uint8_t& f) {
  m = uint8_t(frame / (60 * kFramesPerSecond));
  s = uint8_t(frame / kFramesPerSecond % 60);
  f = uint8_t(frame % kFramesPerSecond);
}

}  // namespace

bool Drive::Open() {
  if (IsOpen()) return true;
  static const char* const kPaths[] = {"/dev/cdrom", "/dev/sr0", "/dev/sr1", "/dev/sr2", "/dev/sr3"};
  const System* system = g_system;
  for (const char* path : kPaths) {
    const int fd = system->open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) continue;
    // Only a drive answers a CD request: a path that is something else is
    // passed over.
    errno = 0;
    // Only ENOTTY, a file that does not know the request, rejects the path. Any other failure,
    // such as a drive with no disc, still keeps it.
    if (system->ioctl(fd, CDROM_GET_CAPABILITY, nullptr) < 0 && errno == ENOTTY) {
      system->close(fd);
      continue;
    }
    fd_ = fd;
    system_ = system;
    return true;
  }
  return false;
}

void Drive::Close() {
  if (fd_ >= 0) system_->close(fd_);
  fd_ = -1;
  system_ = nullptr;
  have_toc_ = false;
}

// False when no drive is open or the request fails.
bool Drive::Request(unsigned long request, void* arg) {
  if (fd_ < 0) return false;
  int r;
  do r = system_->ioctl(fd_, request, arg);
  while (r < 0 && errno == EINTR);
  return r >= 0;
}

bool Drive::ReadToc(Toc& toc) {
  toc = {};
  if (fd_ < 0) return false;
  // 0: the disc is the one the table was read from.
  errno = 0;
  // CDSL_CURRENT asks about the current slot. Any answer other than 0, an error included, makes
  // the table be read again.
  const int changed = system_->ioctl(fd_, CDROM_MEDIA_CHANGED, reinterpret_cast<void*>(uintptr_t(CDSL_CURRENT)));
  if (have_toc_ && changed == 0) {
    toc = toc_;
    return true;
  }
  have_toc_ = false;
  cdrom_tochdr hdr{};
  if (!Request(CDROMREADTOCHDR, &hdr)) return false;
  // Track numbers must run from at least 1 up to at most 99.
  if (hdr.cdth_trk0 < 1 || hdr.cdth_trk1 < hdr.cdth_trk0 || hdr.cdth_trk1 > 99) return false;
  Toc t;
  // One step past the last track reads the lead-out, whose address ends the last track.
  for (int n = hdr.cdth_trk0; n <= hdr.cdth_trk1 + 1; ++n) {
    cdrom_tocentry e{};
    e.cdte_track = uint8_t(n > hdr.cdth_trk1 ? CDROM_LEADOUT : n);
    e.cdte_format = CDROM_MSF;
    if (!Request(CDROMREADTOCENTRY, &e)) return false;
    const int32_t frame = FrameOf(e.cdte_addr.msf);
    // Addresses only grow; a table that goes back is not one to play from.
    const int32_t before = t.tracks.empty() ? -1 : t.tracks.back().start;
    // Each address must be beyond the previous track's start and within 99:59:74. On failure the
    // cache stays dropped and toc stays empty.
    if (frame <= before || frame > kMaxFrame) return false;
    if (n > hdr.cdth_trk1)
      t.lead_out = frame;
    else
      t.tracks.push_back({n, frame, (e.cdte_ctrl & CDROM_DATA_TRACK) == 0});
  }
  toc_ = t;
  have_toc_ = true;
  toc = std::move(t);
  return true;
}

bool Drive::Play(int32_t from, int32_t to) {
  // The range is half-open, so to may be one frame past the last address a disc can hold.
  if (from < 0 || to <= from || to > kMaxFrame + 1) return false;
  cdrom_msf msf{};
  ToMsf(from, msf.cdmsf_min0, msf.cdmsf_sec0, msf.cdmsf_frame0);
  ToMsf(to, msf.cdmsf_min1, msf.cdmsf_sec1, msf.cdmsf_frame1);
  return Request(CDROMPLAYMSF, &msf);
}

bool Drive::Stop() { return Request(CDROMSTOP, nullptr); }
bool Drive::Pause() { return Request(CDROMPAUSE, nullptr); }
bool Drive::Resume() { return Request(CDROMRESUME, nullptr); }
bool Drive::Eject() {
  // Moving the tray may change the disc, so the kept table is dropped even when the request fails.
  have_toc_ = false;
  return Request(CDROMEJECT, nullptr);
}
bool Drive::CloseTray() {
  have_toc_ = false;
  return Request(CDROMCLOSETRAY, nullptr);
}

bool Drive::Status(PlayStatus& status) {
  status = {};
  cdrom_subchnl sc{};
  sc.cdsc_format = CDROM_MSF;
  if (!Request(CDROMSUBCHNL, &sc)) return false;
  switch (sc.cdsc_audiostatus) {
    case CDROM_AUDIO_PLAY: status.state = PlayState::kPlaying; break;
    case CDROM_AUDIO_PAUSED: status.state = PlayState::kPaused; break;
    case CDROM_AUDIO_COMPLETED: status.state = PlayState::kCompleted; break;
    case CDROM_AUDIO_ERROR: status.state = PlayState::kError; break;
    default: status.state = PlayState::kNone; break;
  }
  status.track = sc.cdsc_trk;
  // The absolute address, counted in the same frames as the table.
  status.frame = FrameOf(sc.cdsc_absaddr.msf);
  return true;
}

#else  // no CD requests on this system: there is never a drive

bool Drive::Open() { return false; }
void Drive::Close() {}
bool Drive::Request(unsigned long, void*) { return false; }
bool Drive::ReadToc(Toc& toc) { return (toc = {}, false); }
bool Drive::Play(int32_t, int32_t) { return false; }
bool Drive::Stop() { return false; }
bool Drive::Pause() { return false; }
bool Drive::Resume() { return false; }
bool Drive::Eject() { return false; }
bool Drive::CloseTray() { return false; }
bool Drive::Status(PlayStatus& status) { return (status = {}, false); }

#endif

}  // namespace zr::platform::cd
