// Binary and text files, the current text file, file management, the file
// search, file names and the included files.
#include "Function_File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "File_Internal.h"
#include "code/Variable_Class.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"
#include "platform/Safe_Write.h"
#include "runner/DataFile_Class.h"
#include "runner/TempFolder.h"

namespace zr {

namespace files {

// Forwards to the platform resolver; the read, test, rename and delete paths in this file start
// here, and writers fall back to WritePath.
std::string HostPath(std::string_view name) { return platform::ResolveGamePath(name); }
// keep_content is true only where the old bytes must survive the open: binary mode 2 and text
// append.
std::string WritePath(std::string_view name, bool keep_content) {
  return platform::ResolveGameWritePath(name, keep_content);
}

namespace {

namespace fs = std::filesystem;

// An empty path is never a file, and anything stat can see that is not a folder counts as one;
// stat follows symbolic links, so a link to a file passes.
bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
// The folder test mirrors IsFile: an empty or unstattable path is not a folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- Binary files ----------------------------------------------------------------------------

constexpr int kMaxFiles = 32;

// A file opened to write (modes 1 and 2) is a copy beside the file that
// replaces it when the game closes it (see platform/Safe_Write.h): a write
// that fails on the way, a full disk say, leaves the file as it was and is
// reported at the close. Until then other handles read the file as it was.
struct BinFile {
  // A null stream marks the slot as free; OpenBin and the slot search in FFileBinOpen both test
  // only this field.
  std::FILE* f = nullptr;
  // Both flags false means the position was just set (open, seek, rewrite), so Switch needs no
  // extra seek before the next read or write.
  bool reading = false;  // the last operation read (stdio needs a seek between read and write)
  bool writing = false;
  // Only writing handles open this; a mode 0 handle leaves it closed, which is how Fd and Close
  // tell the two apart.
  platform::ReplacingFile out;  // open while the file may be written

  // For a writing handle the descriptor is the replacing file's, so ftruncate and fstat act on the
  // copy being written rather than on the file it will replace.
  int Fd() const { return out.IsOpen() ? out.fd() : ::fileno(f); }
  // Closes the file; false when its new contents could not be written.
  bool Close() {
    // Commit reports failure as a non-empty text; a read-only stream is closed with fclose and
    // always counts as a success.
    bool ok = true;
    if (out.IsOpen()) ok = out.Commit().empty();
    else std::fclose(f);
    // Nulling the stream frees the slot even when the commit failed, so a failed close cannot
    // leave the handle stuck open.
    f = nullptr;
    reading = writing = false;
    return ok;
  }
};
// Index 0 is never used, so the handle numbers the game gets back (1 to 32) are the array indices
// themselves.
std::array<BinFile, kMaxFiles + 1> g_bin;  // slots 1 .. 32

// Handles 0, 33 or a negative number, and a handle whose slot is closed, all give null; each
// caller then reports its own message.
BinFile* OpenBin(const RValue& h) {
  const int64_t i = ArgInt64(h);
  if (i < 1 || i > kMaxFiles || !g_bin[size_t(i)].f) return nullptr;
  return &g_bin[size_t(i)];
}

// Switches a read/write stream between reading and writing.
void Switch(BinFile& b, bool to_write) {
  // C stdio forbids switching an update stream between input and output without a positioning
  // call; a seek of 0 from the current position satisfies that without moving. Example: a read
  // byte followed by a write byte triggers the seek, two writes in a row do not.
  if ((to_write && b.reading) || (!to_write && b.writing)) std::fseek(b.f, 0, SEEK_CUR);
  b.reading = !to_write;
  b.writing = to_write;
}

// Returns the slot number 1 to 32, or -1 with a message.
ZR_ROUTINE(FFileBinOpen) {
  const std::string name(ArgText(a[0]));
  // Any mode other than 0 or 1 becomes 2, so 5 or -1 open the file like mode 2.
  int64_t mode = ArgInt64(a[1]);
  if (mode != 0 && mode != 1) mode = 2;
  // The -1 result is set first so that every early return below yields it.
  ReturnReal(r, -1.0);
  // Only writing modes are refused outright here; a secure-mode read is handled below by not
  // creating the file.
  if (mode != 0 && SecureModeRefuses(name)) {
    ReportFunctionError("In secure mode you cannot write file " + name);
    return;
  }
  // The loop stops at the first free index, so the lowest free handle is reused first.
  int slot = 0;
  for (int i = 1; i <= kMaxFiles && !slot; ++i)
    if (!g_bin[size_t(i)].f) slot = i;
  if (!slot) {
    ReportFunctionError("Cannot open another file (maximum exceeded).");
    return;
  }
  std::string path = HostPath(name);
  // A game folder that cannot be written: the data folder (mode 2 starts
  // from a copy of the game's own file).
  if (mode != 0 || !IsFile(path)) path = WritePath(name, mode == 2);
  // The file is opened into a local and moved into its slot only on success, so a failure leaves
  // the slot free.
  BinFile b;
  if (mode == 0) {
    // Every mode creates a missing file, reading included: games open a file
    // for reading and then ask its size, before they ever wrote it. In secure
    // mode a name outside the game's folder may be read but never created.
    const int create = SecureModeRefuses(name) ? 0 : O_CREAT;
    // A folder path is turned into a failed descriptor before open; O_CLOEXEC keeps the descriptor
    // from being inherited by programs the game starts, and the created file gets 0666 minus the
    // process umask.
    const int fd = IsFolder(path) ? -1 : ::open(path.c_str(), O_RDONLY | create | O_CLOEXEC, 0666);
    b.f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    // When fdopen fails the descriptor is closed here, as nothing else owns it.
    if (!b.f && fd >= 0) ::close(fd);
  } else if (!IsFolder(path) && b.out.Open(path, true, false, true).empty()) {
    // Writing keeps the bytes the game does not overwrite, as writing in
    // place would.
    b.f = b.out.Stream(mode == 1 ? "w" : "r+");
  }
  // A null stream covers every failure: a folder, a failed open or fdopen, a failed Open of the
  // replacing file or of its stream.
  if (!b.f) {
    ReportFunctionError("Error opening binary file.");
    return;
  }
  g_bin[size_t(slot)] = std::move(b);
  ReturnReal(r, slot);
}

// Rewrite empties the file and puts the position at its start.
ZR_ROUTINE(FFileBinRewrite) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("Trying to rewrite unopened file.");
    return;
  }
  // Flushing first makes sure buffered bytes are written before the truncation; flushed
  // afterwards, they would land at their old offset and leave a gap of zeros.
  std::fflush(b->f);
  // A mode 0 handle's descriptor is read-only, so ftruncate fails on it and the error is reported.
  if (::ftruncate(b->Fd(), 0) != 0 || std::fseek(b->f, 0, SEEK_SET) != 0)
    ReportFunctionError("Error rewriting file.");
  // The fseek just done counts as the positioning call, so neither direction needs another.
  b->reading = b->writing = false;
}

// The slot is freed even when Close reports a failed commit.
ZR_ROUTINE(FFileBinClose) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("Trying to close unopened file.");
    return;
  }
  if (!b->Close()) ReportFunctionError("Error closing file.");
}

ZR_ROUTINE(FFileBinSeek) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  // A negative position is refused before fseek; a position past the end is accepted by fseek and
  // only shows up at the next read.
  const int64_t pos = ArgInt64(a[1]);
  if (pos < 0 || std::fseek(b->f, long(pos), SEEK_SET) != 0) ReportFunctionError("Error seeking.");
  // As in rewrite, the seek serves as the positioning call stdio needs.
  b->reading = b->writing = false;
}

ZR_ROUTINE(FFileBinSize) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  // Flushing makes st_size include bytes still in the stdio buffer; for a writing handle it is the
  // size of the copy being written.
  std::fflush(b->f);
  struct stat st;
  if (::fstat(b->Fd(), &st) != 0) {
    ReportFunctionError("Error retrieving file size.");
    return;
  }
  ReturnReal(r, double(st.st_size));
}

ZR_ROUTINE(FFileBinPosition) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  // ftell accounts for buffered bytes itself, so no flush is needed here.
  const long p = std::ftell(b->f);
  if (p < 0) {
    ReportFunctionError("Error retrieving file size.");
    return;
  }
  ReturnReal(r, double(p));
}

ZR_ROUTINE(FFileBinReadByte) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  // Switch runs before the read so that a preceding write is followed by the required seek.
  Switch(*b, false);
  // getc yields 0 to 255 for a byte, so the game gets the byte value as an unsigned number.
  const int c = std::getc(b->f);
  if (c == EOF) {
    // Clearing the end-of-file and error flags keeps them from sticking to the stream for later
    // calls.
    std::clearerr(b->f);
    ReportFunctionError("Error reading byte.");
    return;
  }
  ReturnReal(r, c);
}

ZR_ROUTINE(FFileBinWriteByte) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  Switch(*b, true);
  // The value is cut to its low byte: 256 writes 0, -1 writes 255.
  if (std::putc(int(uint8_t(ArgInt64(a[1]))), b->f) == EOF) {
    std::clearerr(b->f);
    ReportFunctionError("Error writing byte.");
  }
}

// ---- Text files ----------------------------------------------------------------------------------

enum TextMode { kClosed = 0, kReading = 1, kWriting = 2 };

// A file written is, as a binary one, a copy that replaces the file at the
// close; a failed write is reported there ("Error closing file.").
struct TextFile {
  // Null whenever mode is kClosed; Close resets both together.
  std::FILE* f = nullptr;
  // kClosed marks a free slot for OpenTextSlot, and TextSlot accepts a slot only when this equals
  // the mode asked for.
  int mode = kClosed;
  platform::ReplacingFile out;  // open while writing

  // Reads one byte and pushes it back, so the position does not move; EOF is returned at the end
  // or on a read error.
  int Peek() {
    const int c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
    return c;
  }
  bool Eof() { return Peek() == EOF; }
  // A lone CR counts as a line end as well as LF, matching ReadLn.
  bool Eoln() {
    const int c = Peek();
    return c == EOF || c == '\r' || c == '\n';
  }
  // The rest of the line; the line end stays. False for a line longer than
  // the longest string: the line is passed over up to its end, and `s` is
  // left empty.
  bool ReadString(std::string& s) {
    // Example: on "abc\r\n" s becomes "abc" and the next byte read is still '\r'.
    s.clear();
    while (true) {
      const int c = std::getc(f);
      if (c == EOF) break;
      if (c == '\r' || c == '\n') {
        std::ungetc(c, f);
        break;
      }
      // The check comes before push_back, so s never grows past kMaxStringBytes; the overflow is
      // detected only when one more non-line-end byte arrives.
      if (s.size() == kMaxStringBytes) {
        // Assigning a fresh string releases the buffer instead of only clearing its contents.
        s = std::string();
        // The scan starts with the byte already read, so it too is tested for a line end.
        for (int d = c; d != EOF; d = std::getc(f))
          if (d == '\r' || d == '\n') {
            std::ungetc(d, f);
            break;
          }
        return false;
      }
      s.push_back(char(c));
    }
    return true;
  }
  // Past the next line end (CR LF, LF or a lone CR).
  void ReadLn() {
    // Examples: "a\r\nb", "a\nb" and "a\rb" all leave the stream at 'b'; at the end of the file it
    // simply returns.
    while (true) {
      const int c = std::getc(f);
      if (c == EOF || c == '\n') return;
      if (c == '\r') {
        const int d = std::getc(f);
        // A byte after a lone CR is pushed back so it starts the next line; EOF is not pushed
        // back.
        if (d != '\n' && d != EOF) std::ungetc(d, f);
        return;
      }
    }
  }
  // The number readers: `anywhere` gives the rules of the current file
  // (blanks skipped and '-' taken wherever they appear).
  double ReadReal(bool anywhere) {
    // Returns 0 when no digit is found; the line end itself is never consumed.
    double value = 0.0, sign = 1.0, divisor = 1.0;
    bool digit = false;
    while (true) {
      const int c = Peek();
      if (c == EOF || c == '\r' || c == '\n') break;
      // The byte is consumed only after the line-end test on the peeked value, so a CR or LF stays
      // for ReadLn.
      std::getc(f);
      // Without `anywhere`, blanks are skipped only before a digit; after the decimal mark digit
      // is false again, so "1. 5" still reads 1.5.
      if ((c == ' ' || c == '\t') && (anywhere || !digit)) continue;
      // A later '-' overrides nothing further: the sign is just set to -1, so "--3" reads -3;
      // without `anywhere`, a '-' after digits ends the number.
      if (c == '-' && (anywhere || !digit)) {
        sign = -1.0;
        continue;
      }
      if (c >= '0' && c <= '9') {
        // Example: "12,25" gives 12, then after ',' the divisor is 10: 2/10 adds 0.2 and 5/100
        // adds 0.05, for 12.25.
        if (divisor == 1.0) {
          value = value * 10.0 + (c - '0');
        } else {
          value += (c - '0') / divisor;
          divisor *= 10.0;
        }
        digit = true;
        continue;
      }
      // Only the first '.' or ',' starts the fraction; a second one ends the number.
      if ((c == '.' || c == ',') && divisor == 1.0) {
        divisor = 10.0;
        digit = false;
        continue;
      }
      // Any other byte ends the number and is lost, e.g. the 'x' of "3x".
      break;  // consumed
    }
    return value * sign;
  }
  // An empty text counts as written without calling fwrite.
  bool Write(std::string_view s) { return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size(); }
  bool Close() {
    // A reading file reports fclose's result, a written one the commit's.
    const bool ok = out.IsOpen() ? out.Commit().empty() : std::fclose(f) == 0;
    f = nullptr;
    mode = kClosed;
    return ok;
  }
};
// Slots 1 to 32 are the handles returned to the game.
std::array<TextFile, kMaxFiles + 1> g_text;  // slot 0: the current file

// Accepts 0 to 32, and only a slot whose mode equals the one asked for, so a writing handle passed
// to a read routine gives null.
TextFile* TextSlot(const RValue& h, int mode) {
  const int64_t i = ArgInt64(h);
  if (i < 0 || i > kMaxFiles || g_text[size_t(i)].mode != mode) return nullptr;
  return &g_text[size_t(i)];
}

enum class How { kRead, kWrite, kAppend };

// Opens `name` as the text file `t`; false when it cannot be.
bool OpenText(const std::string& name, How how, TextFile& t) {
  // Reading resolves the name in place; writing and appending go through WritePath, with the old
  // content kept only for append.
  const std::string path = how == How::kRead ? HostPath(name) : WritePath(name, how == How::kAppend);
  if (IsFolder(path)) return false;
  if (how == How::kRead) {
    // "b" keeps CR bytes for the line-end rules above, and the glibc "e" flag opens the file
    // close-on-exec.
    t.f = std::fopen(path.c_str(), "rbe");
    t.mode = kReading;
  } else {
    const bool append = how == How::kAppend;
    if (t.out.Open(path, append, append, false).empty()) t.f = t.out.Stream("w");
    t.mode = kWriting;
  }
  // Resetting the mode keeps a failed open from occupying its slot.
  if (!t.f) {
    t.out.Abandon();
    t.mode = kClosed;
  }
  return t.f != nullptr;
}

// Opens `name` in the lowest free slot of 1 .. 32; -1 with the messages.
int OpenTextSlot(const std::string& name, How how, const char* failure) {
  // The lowest closed slot is taken, so a closed handle number is reused first.
  int slot = 0;
  for (int i = 1; i <= kMaxFiles && !slot; ++i)
    if (g_text[size_t(i)].mode == kClosed) slot = i;
  if (!slot) {
    ReportFunctionError("Cannot open another file (maximum exceeded).");
    return -1;
  }
  // Opened into a local and moved in only on success, leaving the slot free on failure.
  TextFile t;
  if (!OpenText(name, how, t)) {
    ReportFunctionError(failure);
    return -1;
  }
  g_text[size_t(slot)] = std::move(t);
  return slot;
}

ZR_ROUTINE(FFileTextOpenRead) {
  const std::string name(ArgText(a[0]));
  ReturnReal(r, -1.0);
  // A missing file returns -1 with no message; a folder fails the IsFile test the same way.
  if (!IsFile(HostPath(name))) return;  // silently
  ReturnReal(r, OpenTextSlot(name, How::kRead, "Error opening file for reading."));
}

ZR_ROUTINE(FFileTextOpenWrite) {
  const std::string name(ArgText(a[0]));
  ReturnReal(r, -1.0);
  if (SecureModeRefuses(name)) {
    ReportFunctionError("In secure mode you cannot write file " + name);
    return;
  }
  ReturnReal(r, OpenTextSlot(name, How::kWrite, "Error opening file for writing."));
}

ZR_ROUTINE(FFileTextOpenAppend) {
  const std::string name(ArgText(a[0]));
  ReturnReal(r, -1.0);
  if (SecureModeRefuses(name)) {
    ReportFunctionError("In secure mode you cannot append to file " + name);
    return;
  }
  ReturnReal(r, OpenTextSlot(name, How::kAppend, "Error opening file for appending."));
}

// Slot 0, the current file, cannot be closed here; closing an already closed handle is silently
// accepted.
ZR_ROUTINE(FFileTextClose) {
  const int64_t i = ArgInt64(a[0]);
  if (i < 1 || i > kMaxFiles) {
    ReportFunctionError("Trying to close unexisting text file.");
    return;
  }
  TextFile& t = g_text[size_t(i)];
  if (t.mode != kClosed && !t.Close()) ReportFunctionError("Error closing file.");
}

// Slot < 0 takes the handle from argument 0; otherwise the current file is used only while it is
// open for reading.
template <int Slot>
TextFile* Reading(const RValue* a, const char* message) {
  TextFile* t = Slot < 0 ? TextSlot(a[0], kReading) : (g_text[0].mode == kReading ? &g_text[0] : nullptr);
  if (!t) ReportFunctionError(message);
  return t;
}
template <int Slot>
TextFile* Writing(const RValue* a) {
  TextFile* t = Slot < 0 ? TextSlot(a[0], kWriting) : (g_text[0].mode == kWriting ? &g_text[0] : nullptr);
  if (!t) ReportFunctionError("File not opened for writing.");
  return t;
}

// Slot -1: the handle is argument 0; slot 0: the current file. The writing
// functions take their value from the argument after the handle.
template <int Slot>
ZR_ROUTINE(FFileTextEof) {
  if (TextFile* t = Reading<Slot>(a, "File is not opened for reading.")) ReturnBool(r, t->Eof());
}
template <int Slot>
ZR_ROUTINE(FFileTextEoln) {
  if (TextFile* t = Reading<Slot>(a, "File is not opened for reading.")) ReturnBool(r, t->Eoln());
}
template <int Slot, bool Current>
ZR_ROUTINE(FFileTextReadString) {
  // Current only selects the wording of the message.
  if (TextFile* t = Reading<Slot>(a, Current ? "File not opened for reading." : "File is not opened for reading.")) {
    std::string s;
    const bool whole = t->ReadString(s);
    // ferror tells a read failure apart from a plain end of file, which ReadString treats as the
    // end of the line.
    if (std::ferror(t->f)) {
      std::clearerr(t->f);
      ReportFunctionError("Error reading string.");
      return;
    }
    if (!whole) {
      ReportFunctionError("Error reading string: the line is longer than " + std::to_string(kMaxStringBytes) +
                          " bytes.");
      return;
    }
    ReturnText(r, std::move(s));
  }
}
template <int Slot, bool Current>
ZR_ROUTINE(FFileTextReadReal) {
  if (TextFile* t = Reading<Slot>(a, Current ? "File not opened for reading." : "File is not opened for reading.")) {
    // The current-file routines read numbers with the `anywhere` rules, the handle routines with
    // the stricter ones.
    const double v = t->ReadReal(Current);
    if (std::ferror(t->f)) {
      std::clearerr(t->f);
      ReportFunctionError("Error reading real.");
      return;
    }
    ReturnReal(r, v);
  }
}
template <int Slot, bool Current>
ZR_ROUTINE(FFileTextReadln) {
  if (TextFile* t = Reading<Slot>(a, Current ? "File not opened for reading." : "File is not opened for reading.")) {
    t->ReadLn();
    if (std::ferror(t->f)) {
      std::clearerr(t->f);
      ReportFunctionError("Error reading line.");
    }
  }
}
template <int Slot>
ZR_ROUTINE(FFileTextWriteString) {
  // The text is argument 1 after a handle, argument 0 for the current file; Write's result is not
  // checked here.
  if (TextFile* t = Writing<Slot>(a)) t->Write(ArgText(a[Slot < 0 ? 1 : 0]));
}
template <int Slot>
ZR_ROUTINE(FFileTextWriteReal) {
  if (TextFile* t = Writing<Slot>(a)) t->Write(FormatFileReal(ArgReal(a[Slot < 0 ? 1 : 0])));
}
template <int Slot>
ZR_ROUTINE(FFileTextWriteln) {
  // Lines always end with CR LF, whatever the host system.
  if (TextFile* t = Writing<Slot>(a)) t->Write("\r\n");
}

// ---- The current file --------------------------------------------------------------------------

bool CloseCurrent() {
  TextFile& t = g_text[0];
  return t.mode == kClosed || t.Close();
}

ZR_ROUTINE(FFileOpenRead) {
  const std::string name(ArgText(a[0]));
  // The current file is closed first, even when the new one turns out to be missing, so a failed
  // open leaves no current file.
  if (!CloseCurrent()) ReportFunctionError("Error closing file.");
  // A missing file is skipped without a message.
  if (!IsFile(HostPath(name))) return;
  TextFile t;
  if (!OpenText(name, How::kRead, t)) {
    ReportFunctionError("Error opening file for reading.");
    return;
  }
  g_text[0] = std::move(t);
}

template <bool Append>
ZR_ROUTINE(FFileOpenWrite) {
  const std::string name(ArgText(a[0]));
  // Closed before the secure-mode check, so a refused name still ends the current file.
  if (!CloseCurrent()) ReportFunctionError("Error closing file.");
  if (SecureModeRefuses(name)) {
    ReportFunctionError(
        (Append ? "In secure mode you cannot append to file " : "In secure mode you cannot write file ") + name);
    return;
  }
  TextFile t;
  if (!OpenText(name, Append ? How::kAppend : How::kWrite, t)) {
    ReportFunctionError(Append ? "Error opening file for appending." : "Error opening file for writing.");
    return;
  }
  g_text[0] = std::move(t);
}

ZR_ROUTINE(FFileClose) {
  if (!CloseCurrent()) ReportFunctionError("Error closing file.");
}

// ---- Files and folders --------------------------------------------------------------------------

ZR_ROUTINE(FFileExists) { ReturnBool(r, IsFile(HostPath(ArgText(a[0])))); }
ZR_ROUTINE(FDirectoryExists) { ReturnBool(r, IsFolder(HostPath(ArgText(a[0])))); }

// Only a plain file is removed; a missing name or a folder is skipped silently, and unlink's
// result is ignored.
ZR_ROUTINE(FFileDelete) {
  const std::string name(ArgText(a[0]));
  if (SecureModeRefuses(name)) {
    ReportFunctionError("In Secure mode you cannot delete file " + name);
    return;
  }
  const std::string path = HostPath(name);
  if (IsFile(path)) ::unlink(path.c_str());
}

ZR_ROUTINE(FFileRename) {
  const std::string from(ArgText(a[0])), to(ArgText(a[1]));
  if (SecureModeRefuses(from) || SecureModeRefuses(to)) {
    ReportFunctionError("In Secure mode you cannot rename file " + from + " into " + to);
    return;
  }
  const std::string src = HostPath(from);
  std::string dst = HostPath(to);
  struct stat s1, s2;
  // lstat looks at a link itself rather than its target; a missing source ends the call silently.
  if (::lstat(src.c_str(), &s1) != 0) return;
  if (::lstat(dst.c_str(), &s2) == 0) {
    // An existing target is not replaced (as on the system games were made
    // for), unless it is the file itself under another case: then the name
    // takes the case the game gives.
    if (s1.st_dev != s2.st_dev || s1.st_ino != s2.st_ino) return;
    // Example: dst "/g/save.txt" and a given name ending in "SAVE.TXT" give "/g/SAVE.TXT"; if that
    // equals src there is nothing to do.
    const std::string given = platform::MapGamePath(to);
    const size_t g = given.find_last_of('/'), d = dst.find_last_of('/');
    dst = (d == std::string::npos ? std::string() : dst.substr(0, d + 1)) +
          (g == std::string::npos ? given : given.substr(g + 1));
    if (dst == src) return;
  }
  // rename's result is ignored, so a failed rename is silent.
  std::rename(src.c_str(), dst.c_str());
}

ZR_ROUTINE(FFileCopy) {
  const std::string from(ArgText(a[0])), to(ArgText(a[1]));
  if (SecureModeRefuses(from) || SecureModeRefuses(to)) {
    ReportFunctionError("In Secure mode you cannot copy file " + from + " to " + to);
    return;
  }
  const std::string src = HostPath(from), dst = WritePath(to, false);
  // A missing source or a folder as target ends the call silently.
  if (!IsFile(src) || IsFolder(dst)) return;
  // The copy replaces the old file only once it is whole.
  platform::CopyFileReplacing(src, dst);
}

ZR_ROUTINE(FDirectoryCreate) {
  const std::string name(ArgText(a[0]));
  if (SecureModeRefuses(name)) {
    ReportFunctionError("In Secure mode you cannot create directory " + name);
    return;
  }
  const std::string path = WritePath(name, false);
  if (!path.empty()) CreateFolders(path);
}

// ---- The file search --------------------------------------------------------------------------

enum : int { kReadOnly = 1, kHidden = 2, kSysFile = 4, kVolumeId = 8, kDirectory = 16, kArchive = 32 };

// The attributes a file has here: read-only without write permission,
// hidden for a name starting with '.', archive for every plain file.
int AttributesOf(const std::string& path, std::string_view name) {
  // Returns -1 when stat fails; kSysFile and kVolumeId are never set here.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  int attr = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
  // access checks write permission for the real user of the process.
  if (::access(path.c_str(), W_OK) != 0) attr |= kReadOnly;
  if (!name.empty() && name[0] == '.') attr |= kHidden;
  return attr;
}

struct Search {
  // The names are gathered and sorted at the first call; later calls only step through this list.
  std::vector<std::string> names;
  size_t next = 0;
};
// Empty while no search is running.
std::optional<Search> g_search;

std::string NextFound() {
  // An empty text marks both "no search" and "no more names".
  if (!g_search || g_search->next >= g_search->names.size()) return {};
  return g_search->names[g_search->next++];
}

ZR_ROUTINE(FFileFindFirst) {
  // Any earlier search is dropped before the new one starts.
  g_search.reset();
  const std::string mask(ArgText(a[0]));
  const int want = int(ArgInt64(a[1]));
  std::string folder, pattern;
  const size_t cut = mask.find_last_of("\\/");
  if (cut != std::string::npos) {
    folder = mask.substr(0, cut + 1);
    pattern = mask.substr(cut + 1);
  } else if (platform::HasDriveLetter(mask)) {
    folder = mask.substr(0, 2);
    pattern = mask.substr(2);
  } else {
    pattern = mask;
  }
  // With no folder part the process's current folder is searched.
  const std::string dir = folder.empty() ? "." : HostPath(folder);
  // Hidden files, system files and folders are found only when asked for.
  const int excluded = ~want & (kHidden | kSysFile | kVolumeId | kDirectory);
  Search s;
  std::error_code ec;
  // The error_code overload turns a missing or unreadable folder into an empty result instead of
  // an exception, and stops at the first error.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!platform::WildcardMatch(pattern, name)) continue;
    const int attr = AttributesOf(it->path().string(), name);
    // A name is dropped if it has any excluded bit, so a hidden folder stays out when only folders
    // are asked for.
    if (attr < 0 || (attr & excluded)) continue;
    s.names.push_back(name);
  }
  // directory_iterator order is unspecified; sorting by folded case, then by bytes, gives the game
  // the same order every time, with "A" before "a".
  std::sort(s.names.begin(), s.names.end(), [](const std::string& x, const std::string& y) {
    const std::string fx = platform::FoldCase(x), fy = platform::FoldCase(y);
    return fx != fy ? fx < fy : x < y;
  });
  g_search = std::move(s);
  ReturnText(r, NextFound());
}

ZR_ROUTINE(FFileFindNext) { ReturnText(r, NextFound()); }
ZR_ROUTINE(FFileFindClose) { g_search.reset(); }

// Returns -1 when the file cannot be stat'ed; otherwise true when it has any of the asked bits,
// e.g. 32 for a plain file.
ZR_ROUTINE(FFileAttributes) {
  const std::string name(ArgText(a[0]));
  const std::string path = HostPath(name);
  const size_t cut = path.find_last_of('/');
  const int attr = AttributesOf(path, cut == std::string::npos ? path : path.substr(cut + 1));
  if (attr < 0) {
    ReturnReal(r, -1.0);
    return;
  }
  ReturnBool(r, (attr & int(ArgInt64(a[1]))) != 0);
}

// ---- File names -----------------------------------------------------------------------------------

// The position of the last character of `name` that is one of `set`, or npos.
size_t LastDelimiter(std::string_view name, std::string_view set) { return name.find_last_of(set); }
// ':' is a delimiter too, so a drive prefix counts as a folder part.
constexpr std::string_view kPathDelims = "\\/:";

// Example: "C:\a\b.txt" gives "b.txt"; "C:b.txt" gives "b.txt".
std::string FileNameName(std::string_view n) {
  const size_t i = LastDelimiter(n, kPathDelims);
  return std::string(i == std::string_view::npos ? n : n.substr(i + 1));
}
// The trailing delimiter is kept: "C:\a\b.txt" gives "C:\a\".
std::string FileNamePath(std::string_view n) {
  const size_t i = LastDelimiter(n, kPathDelims);
  return std::string(i == std::string_view::npos ? std::string_view() : n.substr(0, i + 1));
}
// Example: "C:\a\b.txt" gives "C:\a"; "C:\b.txt" gives "C:\" because the separator follows ':'.
std::string FileNameDir(std::string_view n) {
  size_t i = LastDelimiter(n, kPathDelims);
  if (i == std::string_view::npos) return {};
  // The separator goes, unless it follows a drive or another separator ("C:\").
  if (i > 0 && (n[i] == '\\' || n[i] == '/') && kPathDelims.find(n[i - 1]) == std::string_view::npos)
    return std::string(n.substr(0, i));
  return std::string(n.substr(0, i + 1));
}
// Example: "\\srv\share\x" gives "\\srv\share"; "\\srv" alone is returned whole.
std::string FileNameDrive(std::string_view n) {
  if (platform::HasDriveLetter(n)) return std::string(n.substr(0, 2));
  // "\\server\share"
  if (n.size() >= 2 && n[0] == '\\' && n[1] == '\\') {
    size_t i = n.find('\\', 2);
    if (i == std::string_view::npos) return std::string(n);
    i = n.find('\\', i + 1);
    return std::string(i == std::string_view::npos ? n : n.substr(0, i));
  }
  return {};
}
std::string FileNameExt(std::string_view n) {
  // Dots before the last separator do not count: "a.b\c" has no extension, "x.tar.gz" gives ".gz".
  const size_t i = LastDelimiter(n, ".\\/:");
  if (i == std::string_view::npos || n[i] != '.') return {};
  return std::string(n.substr(i));
}
std::string FileNameChangeExt(std::string_view n, std::string_view ext) {
  // Without an extension the new one is appended: "readme" with ".txt" gives "readme.txt".
  size_t i = LastDelimiter(n, ".\\/:");
  if (i == std::string_view::npos || n[i] != '.') i = n.size();
  return std::string(n.substr(0, i)) + std::string(ext);
}

ZR_ROUTINE(FFilenameName) { ReturnText(r, FileNameName(ArgText(a[0]))); }
ZR_ROUTINE(FFilenamePath) { ReturnText(r, FileNamePath(ArgText(a[0]))); }
ZR_ROUTINE(FFilenameDir) { ReturnText(r, FileNameDir(ArgText(a[0]))); }
ZR_ROUTINE(FFilenameDrive) { ReturnText(r, FileNameDrive(ArgText(a[0]))); }
ZR_ROUTINE(FFilenameExt) { ReturnText(r, FileNameExt(ArgText(a[0]))); }
ZR_ROUTINE(FFilenameChangeExt) { ReturnText(r, FileNameChangeExt(ArgText(a[0]), ArgText(a[1]))); }

// ---- Included files ----------------------------------------------------------------------------------

void ReportExport(const std::string& message) { ReportFunctionError(message); }

// FindIncludedFile yields a negative index for an unknown name.
ZR_ROUTINE(FExportIncludeFile) {
  const int i = FindIncludedFile(std::string(ArgText(a[0])));
  if (i < 0) {
    ReportFunctionError("Trying to export non-existing file.");
    return;
  }
  IncludedFiles[size_t(i)].Prepare(&ReportExport);
}

ZR_ROUTINE(FExportIncludeFileLocation) {
  const int i = FindIncludedFile(std::string(ArgText(a[0])));
  if (i < 0) {
    ReportFunctionError("Trying to export non-existing file.");
    return;
  }
  // The name is looked up first, so an unknown name is reported even in secure mode.
  if (SecureMode) {
    ReportFunctionError("In secure mode you cannot export a file to a location.");
    return;
  }
  IncludedFiles[size_t(i)].ExportIt(HostPath(ArgText(a[1])));
}

ZR_ROUTINE(FDiscardIncludeFile) {
  const int i = FindIncludedFile(std::string(ArgText(a[0])));
  if (i < 0) {
    ReportFunctionError("Trying to discard non-existing file.");
    return;
  }
  IncludedFiles[size_t(i)].Discard();
}

// Each game-visible name maps to its routine wrapped by Guarded under the family name; the text
// routines appear twice, once per handle and once for the current file.
const RoutineEntry kFileRoutines[] = {
    {"file_bin_open", Guarded<FFileBinOpen, kFileFamily>},
    {"file_bin_rewrite", Guarded<FFileBinRewrite, kFileFamily>},
    {"file_bin_close", Guarded<FFileBinClose, kFileFamily>},
    {"file_bin_position", Guarded<FFileBinPosition, kFileFamily>},
    {"file_bin_size", Guarded<FFileBinSize, kFileFamily>},
    {"file_bin_seek", Guarded<FFileBinSeek, kFileFamily>},
    {"file_bin_read_byte", Guarded<FFileBinReadByte, kFileFamily>},
    {"file_bin_write_byte", Guarded<FFileBinWriteByte, kFileFamily>},
    {"file_text_open_read", Guarded<FFileTextOpenRead, kFileFamily>},
    {"file_text_open_write", Guarded<FFileTextOpenWrite, kFileFamily>},
    {"file_text_open_append", Guarded<FFileTextOpenAppend, kFileFamily>},
    {"file_text_close", Guarded<FFileTextClose, kFileFamily>},
    {"file_text_read_string", Guarded<FFileTextReadString<-1, false>, kFileFamily>},
    {"file_text_read_real", Guarded<FFileTextReadReal<-1, false>, kFileFamily>},
    {"file_text_readln", Guarded<FFileTextReadln<-1, false>, kFileFamily>},
    {"file_text_eof", Guarded<FFileTextEof<-1>, kFileFamily>},
    {"file_text_eoln", Guarded<FFileTextEoln<-1>, kFileFamily>},
    {"file_text_write_string", Guarded<FFileTextWriteString<-1>, kFileFamily>},
    {"file_text_write_real", Guarded<FFileTextWriteReal<-1>, kFileFamily>},
    {"file_text_writeln", Guarded<FFileTextWriteln<-1>, kFileFamily>},
    {"file_open_read", Guarded<FFileOpenRead, kFileFamily>},
    {"file_open_write", Guarded<FFileOpenWrite<false>, kFileFamily>},
    {"file_open_append", Guarded<FFileOpenWrite<true>, kFileFamily>},
    {"file_close", Guarded<FFileClose, kFileFamily>},
    {"file_read_string", Guarded<FFileTextReadString<0, true>, kFileFamily>},
    {"file_read_real", Guarded<FFileTextReadReal<0, true>, kFileFamily>},
    {"file_readln", Guarded<FFileTextReadln<0, true>, kFileFamily>},
    {"file_eof", Guarded<FFileTextEof<0>, kFileFamily>},
    {"file_eoln", Guarded<FFileTextEoln<0>, kFileFamily>},
    {"file_write_string", Guarded<FFileTextWriteString<0>, kFileFamily>},
    {"file_write_real", Guarded<FFileTextWriteReal<0>, kFileFamily>},
    {"file_writeln", Guarded<FFileTextWriteln<0>, kFileFamily>},
    {"file_exists", Guarded<FFileExists, kFileFamily>},
    {"file_delete", Guarded<FFileDelete, kFileFamily>},
    {"file_rename", Guarded<FFileRename, kFileFamily>},
    {"file_copy", Guarded<FFileCopy, kFileFamily>},
    {"directory_exists", Guarded<FDirectoryExists, kFileFamily>},
    {"directory_create", Guarded<FDirectoryCreate, kFileFamily>},
    {"file_find_first", Guarded<FFileFindFirst, kFileFamily>},
    {"file_find_next", Guarded<FFileFindNext, kFileFamily>},
    {"file_find_close", Guarded<FFileFindClose, kFileFamily>},
    {"file_attributes", Guarded<FFileAttributes, kFileFamily>},
    {"filename_name", Guarded<FFilenameName, kFileFamily>},
    {"filename_path", Guarded<FFilenamePath, kFileFamily>},
    {"filename_dir", Guarded<FFilenameDir, kFileFamily>},
    {"filename_drive", Guarded<FFilenameDrive, kFileFamily>},
    {"filename_ext", Guarded<FFilenameExt, kFileFamily>},
    {"filename_change_ext", Guarded<FFilenameChangeExt, kFileFamily>},
    {"export_include_file", Guarded<FExportIncludeFile, kFileFamily>},
    {"export_include_file_location", Guarded<FExportIncludeFileLocation, kFileFamily>},
    {"discard_include_file", Guarded<FDiscardIncludeFile, kFileFamily>},
};

}  // namespace

std::span<const RoutineEntry> FileRoutines() { return kFileRoutines; }

// Every open binary and text file, the current one included, is closed; failed commits are not
// reported here.
void CloseOpenFiles() {
  for (BinFile& b : g_bin)
    if (b.f) b.Close();
  for (TextFile& t : g_text)
    if (t.mode != kClosed) t.Close();
  g_search.reset();
}

}  // namespace files

// ---- Number texts ---------------------------------------------------------------------------------

std::string FormatFileReal(double x) {
  // Every result starts with a space; a NaN or infinity becomes " 0".
  std::string s = " ";
  if (!std::isfinite(x)) return s + "0";
  // -0.0 fails this test, so it prints as " 0".
  if (x < 0) {
    s += '-';
    x = -x;
  }
  const double whole = std::floor(x);
  char buf[400];
  // Whole values up to the largest double need about 309 digits, which fits the 400-byte buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
  s.append(buf, res.ptr);
  // The fraction is truncated to six digits, not rounded: 2.5 gives " 2.500000", 1.9999999 gives "
  // 1.999999", and 3 or 0.0000004 give no fraction at all.
  const double d = std::floor((x - whole) * 1000000.0);
  if (d > 0) {
    char six[8];
    std::snprintf(six, sizeof six, "%06d", int(d));
    s += '.';
    s += six;
  }
  return s;
}

// The parts are installed in this order: files, programs, registry, ini.
void InstallFileFunctions(TInstallRoutine install) {
  for (const auto part :
       {files::FileRoutines(), files::ProgramRoutines(), files::RegistryRoutines(), files::IniRoutines()})
    for (const RoutineEntry& e : part) install(e.name, e.routine);
}

}  // namespace zr
