// Writing files so that a failure never leaves half a file behind.
//
// New contents go to a temporary file beside the target (".NAME.~PID-N"),
// are flushed to the disk and renamed over the target: whatever fails, the
// target holds either all of its old bytes or all of the new ones. The
// temporary keeps the old file's permissions. A name that is a symbolic
// link is followed, so the link stays and the file it points to is replaced.
// A target that is not a regular file (a device, a pipe) is written in
// place, and so is a file in a folder that refuses new files while the file
// itself may be written: there is no other way to write them.
//
// Every system call that writes (open, write, fsync, close, rename) goes
// through the functions below, so a test can make any one of them fail as a
// full or read-only disk would (`InjectWriteFault`).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zr::platform {

// ---- Fault injection -----------------------------------------------------------------------------

namespace write_fault {
// Calls left until the injected failure; 0 when none is armed.
inline uint32_t g_countdown = 0;
inline int g_error = 0;
inline bool g_fired = false;
// True when this call is the one that fails; errno is then set.
bool Fire();
inline bool Hit() { return g_countdown != 0 && Fire(); }
}  // namespace write_fault

// Makes the nth write call from now (1: the next) fail with `error`
// (ENOSPC, EACCES, EIO ...); 0 disarms. Calls are counted on this thread's
// writers only in the sense that the counter is global: tests run one writer
// at a time.
void InjectWriteFault(uint32_t nth, int error);
// True when the armed failure happened since the last InjectWriteFault.
bool WriteFaultFired();

// ---- The counted system calls --------------------------------------------------------------------

// ::open for writing; -1 with errno.
int OpenForWriting(const char* path, int flags, mode_t mode);
// Writes all `n` bytes (retrying short writes and EINTR); false with errno.
bool WriteAll(int fd, const void* data, size_t n);
bool SyncFile(int fd);
// Closes `fd` in any case; false when the close reported an error.
bool CloseFile(int fd);
bool RenameFile(const char* from, const char* to);

// ---- Whole files -----------------------------------------------------------------------------------

// Writes `bytes` as the whole new contents of `path`. Returns "" or why not
// (the system's text). `mode` is the permission of a file that did not exist.
std::string WriteFileReplacing(const std::string& path, std::string_view bytes, mode_t mode = 0666);
// Copies the file `from` as the whole new contents of `to`; a new file
// takes the mode of `from`. Returns "" or why not.
std::string CopyFileReplacing(const std::string& from, const std::string& to);

// ---- Files written piece by piece --------------------------------------------------------------

// A file open for writing whose target changes only at `Commit`. Until then
// other readers of the target see its old contents.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { Abandon(); }
  ReplacingFile(ReplacingFile&& o) noexcept { *this = static_cast<ReplacingFile&&>(o); }
  ReplacingFile& operator=(ReplacingFile&& o) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Opens the temporary for `path`. With `keep` the target's bytes are
  // copied into it first (a file opened to append or to change in place);
  // `append` puts every write at the end. `rw` opens it for reading too.
  // Returns "" or why not.
  std::string Open(const std::string& path, bool keep, bool append, bool rw, mode_t mode = 0666);
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // A stdio stream over the file whose reads and writes go through the
  // counted calls; owned by this object (closed by Commit or Abandon).
  std::FILE* Stream(const char* how);
  // Flushes the stream, syncs, closes and renames over the target. The file
  // is closed afterwards whatever happened. Returns "" or why not.
  std::string Commit();
  // Closes and removes the temporary; the target stays as it was.
  void Abandon();

 private:
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  void* state_ = nullptr;  // the stream's own state
  std::string target_;  // the file replaced at Commit
  std::string temp_;    // empty: written in place
};

}  // namespace zr::platform
