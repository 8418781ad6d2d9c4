#include "Safe_Write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zr::platform {

namespace write_fault {
bool Fire() {
  if (--g_countdown != 0) return false;
  g_fired = true;
  errno = g_error;
  return true;
}
}  // namespace write_fault

void InjectWriteFault(uint32_t nth, int error) {
  write_fault::g_countdown = nth;
  write_fault::g_error = error;
  write_fault::g_fired = false;
}

bool WriteFaultFired() { return write_fault::g_fired; }

int OpenForWriting(const char* path, int flags, mode_t mode) {
  if (write_fault::Hit()) return -1;
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (write_fault::Hit()) return false;
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool SyncFile(int fd) {
  if (write_fault::Hit()) return false;
  return ::fsync(fd) == 0;
}

bool CloseFile(int fd) {
  if (write_fault::Hit()) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  return ::close(fd) == 0 || errno == EINTR;
}

bool RenameFile(const char* from, const char* to) {
  if (write_fault::Hit()) return false;
  return ::rename(from, to) == 0;
}

namespace {

std::string Reason(int e) { return e ? std::strerror(e) : "cannot be written"; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for: a symbolic link is followed to its end.
std::string Target(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

// Makes the rename itself last; a folder that cannot be synced loses nothing
// that was not already at risk.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies the whole of `from` into `fd`, the writes counted.
bool CopyInto(const std::string& from, int fd) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char buf[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(fd, buf, size_t(n))) {
      ok = false;
      break;
    }
  }
  const int e = errno;
  ::close(in);
  errno = e;
  return ok;
}

// The stream of a ReplacingFile: stdio's buffer in front of the counted
// calls. A failed write is remembered, so a later clearerr cannot hide it.
struct StreamState {
  int fd;
  int error = 0;
};

ssize_t StreamRead(void* c, char* buf, size_t n) {
  auto* s = static_cast<StreamState*>(c);
  for (;;) {
    const ssize_t got = ::read(s->fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}
ssize_t StreamWrite(void* c, const char* buf, size_t n) {
  auto* s = static_cast<StreamState*>(c);
  if (WriteAll(s->fd, buf, n)) return ssize_t(n);
  if (!s->error) s->error = errno ? errno : EIO;
  return 0;
}
int StreamSeek(void* c, off64_t* pos, int whence) {
  auto* s = static_cast<StreamState*>(c);
  const off_t at = ::lseek(s->fd, off_t(*pos), whence);
  if (at < 0) return -1;
  *pos = at;
  return 0;
}
int StreamClose(void* c) {
  delete static_cast<StreamState*>(c);
  return 0;  // the descriptor is the ReplacingFile's
}

}  // namespace

std::string WriteFileReplacing(const std::string& path, std::string_view bytes, mode_t mode) {
  ReplacingFile f;
  if (std::string why = f.Open(path, false, false, false, mode); !why.empty()) return why;
  if (!WriteAll(f.fd(), bytes.data(), bytes.size())) {
    const std::string why = Reason(errno);
    f.Abandon();
    return why;
  }
  return f.Commit();
}

std::string CopyFileReplacing(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return Reason(errno);
  ReplacingFile f;
  if (std::string why = f.Open(to, false, false, false, st.st_mode & 07777); !why.empty()) return why;
  if (!CopyInto(from, f.fd())) {
    const std::string why = Reason(errno);
    f.Abandon();
    return why;
  }
  return f.Commit();
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& o) noexcept {
  if (this != &o) {
    Abandon();
    fd_ = o.fd_;
    stream_ = o.stream_;
    state_ = o.state_;
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    o.fd_ = -1;
    o.stream_ = nullptr;
    o.state_ = nullptr;
    o.temp_.clear();
  }
  return *this;
}

std::string ReplacingFile::Open(const std::string& path, bool keep, bool append, bool rw, mode_t mode) {
  Abandon();
  if (path.empty()) return Reason(ENOENT);
  target_ = Target(path);
  const int in_place_flags = (rw ? O_RDWR : O_WRONLY) | O_CREAT | (append ? O_APPEND : 0) | (keep ? 0 : O_TRUNC);
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Reason(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = OpenForWriting(target_.c_str(), in_place_flags, mode);
    return fd_ < 0 ? Reason(errno) : std::string();
  }
  static uint32_t serial = 0;
  const std::string folder = FolderOf(target_);
  const size_t slash = target_.find_last_of('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const mode_t keep_mode = exists ? (st.st_mode & 07777) : mode;
  int e = 0;
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_ = (folder == "/" ? "/" : folder + "/") + "." + base + ".~" + std::to_string(::getpid()) + "-" +
            std::to_string(serial++);
    fd_ = OpenForWriting(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | (append ? O_APPEND : 0), keep_mode);
    e = errno;
    if (fd_ < 0 && e != EEXIST) break;
  }
  if (fd_ < 0) {
    temp_.clear();
    // A folder that takes no new files may still hold a file that can be
    // written: only then is it written in place.
    if (exists && (e == EACCES || e == EPERM) && ::access(folder.c_str(), W_OK) != 0 &&
        ::access(target_.c_str(), W_OK) == 0) {
      fd_ = OpenForWriting(target_.c_str(), in_place_flags, mode);
      return fd_ < 0 ? Reason(errno) : std::string();
    }
    return Reason(e);
  }
  // The new file keeps the old one's mode even where the umask would narrow it.
  if (exists) ::fchmod(fd_, keep_mode);
  if (keep && exists && !CopyInto(target_, fd_)) {
    const std::string why = Reason(errno);
    Abandon();
    return why;
  }
  // Writing starts at the beginning, over the old bytes, as in the file itself.
  if (!append) ::lseek(fd_, 0, SEEK_SET);
  return {};
}

std::FILE* ReplacingFile::Stream(const char* how) {
  if (fd_ < 0) return nullptr;
  if (!stream_) {
    auto* state = new StreamState{fd_};
    stream_ = ::fopencookie(state, how, cookie_io_functions_t{StreamRead, StreamWrite, StreamSeek, StreamClose});
    if (!stream_) delete state;
    else state_ = state;
  }
  return stream_;
}

std::string ReplacingFile::Commit() {
  if (fd_ < 0) return Reason(EBADF);
  int e = 0;
  if (stream_) {
    if (std::fflush(stream_) != 0) e = errno ? errno : EIO;
    // A write that failed earlier fails the whole file, even when the
    // stream's error flag was cleared since.
    if (!e) e = static_cast<StreamState*>(state_)->error;
    std::fclose(stream_);  // frees the state
    stream_ = nullptr;
    state_ = nullptr;
  }
  if (!e && !temp_.empty() && !SyncFile(fd_)) e = errno;
  if (!CloseFile(fd_) && !e) e = errno;
  fd_ = -1;
  if (!temp_.empty()) {
    if (!e && !RenameFile(temp_.c_str(), target_.c_str())) e = errno;
    if (e) ::unlink(temp_.c_str());
    else SyncFolder(FolderOf(target_));
    temp_.clear();
  }
  return e ? Reason(e) : std::string();
}

void ReplacingFile::Abandon() {
  if (stream_) {
    __fpurge(stream_);  // nothing more is written to a file being dropped
    std::fclose(stream_);
    stream_ = nullptr;
    state_ = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace zr::platform
