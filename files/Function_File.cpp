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
#include "platform/Paths.h"
#include "runner/DataFile_Class.h"
#include "runner/TempFolder.h"

namespace zr {

namespace files {

bool SecureRefuses(std::string_view name) {
  return SecureMode && (name.find_first_of("\\/") != std::string_view::npos || platform::HasDriveLetter(name));
}

std::string HostPath(std::string_view name) { return platform::ResolveGamePath(name); }

namespace {

namespace fs = std::filesystem;

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- Binary files ----------------------------------------------------------------------------

constexpr int kMaxFiles = 32;

struct BinFile {
  std::FILE* f = nullptr;
  bool reading = false;  // the last operation read (stdio needs a seek between read and write)
  bool writing = false;
};
std::array<BinFile, kMaxFiles + 1> g_bin;  // slots 1 .. 32

BinFile* OpenBin(const RValue& h) {
  const int64_t i = IntArg(h);
  if (i < 1 || i > kMaxFiles || !g_bin[size_t(i)].f) return nullptr;
  return &g_bin[size_t(i)];
}

// Switches a read/write stream between reading and writing.
void Switch(BinFile& b, bool to_write) {
  if ((to_write && b.reading) || (!to_write && b.writing)) std::fseek(b.f, 0, SEEK_CUR);
  b.reading = !to_write;
  b.writing = to_write;
}

ZR_ROUTINE(BinOpen) {
  const std::string name = TextArg(a[0]);
  int64_t mode = IntArg(a[1]);
  if (mode != 0 && mode != 1) mode = 2;
  SetReal(r, -1.0);
  if (mode != 0 && SecureRefuses(name)) {
    ReportFunctionError("In secure mode you cannot write file " + name);
    return;
  }
  int slot = 0;
  for (int i = 1; i <= kMaxFiles && !slot; ++i)
    if (!g_bin[size_t(i)].f) slot = i;
  if (!slot) {
    ReportFunctionError("Cannot open another file (maximum exceeded).");
    return;
  }
  const std::string path = HostPath(name);
  // A file opened only for reading is never created.
  const int flags = (mode == 0 ? O_RDONLY : mode == 1 ? (O_WRONLY | O_CREAT) : (O_RDWR | O_CREAT)) | O_CLOEXEC;
  const int fd = IsFolder(path) ? -1 : ::open(path.c_str(), flags, 0666);
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, mode == 0 ? "rb" : mode == 1 ? "wb" : "r+b");
  if (!f) {
    if (fd >= 0) ::close(fd);
    ReportFunctionError("Error opening binary file.");
    return;
  }
  g_bin[size_t(slot)] = BinFile{f, false, false};
  SetReal(r, slot);
}

ZR_ROUTINE(BinRewrite) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("Trying to rewrite unopened file.");
    return;
  }
  std::fflush(b->f);
  if (::ftruncate(::fileno(b->f), 0) != 0 || std::fseek(b->f, 0, SEEK_SET) != 0) ReportFunctionError("Error rewriting file.");
  b->reading = b->writing = false;
}

ZR_ROUTINE(BinClose) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("Trying to close unopened file.");
    return;
  }
  std::fclose(b->f);
  *b = BinFile{};
}

ZR_ROUTINE(BinSeek) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  const int64_t pos = IntArg(a[1]);
  if (pos < 0 || std::fseek(b->f, long(pos), SEEK_SET) != 0) ReportFunctionError("Error seeking.");
  b->reading = b->writing = false;
}

ZR_ROUTINE(BinSize) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  std::fflush(b->f);
  struct stat st;
  if (::fstat(::fileno(b->f), &st) != 0) {
    ReportFunctionError("Error retrieving file size.");
    return;
  }
  SetReal(r, double(st.st_size));
}

ZR_ROUTINE(BinPosition) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  const long p = std::ftell(b->f);
  if (p < 0) {
    ReportFunctionError("Error retrieving file size.");
    return;
  }
  SetReal(r, double(p));
}

ZR_ROUTINE(BinReadByte) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  Switch(*b, false);
  const int c = std::getc(b->f);
  if (c == EOF) {
    std::clearerr(b->f);
    ReportFunctionError("Error reading byte.");
    return;
  }
  SetReal(r, c);
}

ZR_ROUTINE(BinWriteByte) {
  BinFile* b = OpenBin(a[0]);
  if (!b) {
    ReportFunctionError("File is not opened.");
    return;
  }
  Switch(*b, true);
  if (std::putc(int(uint8_t(IntArg(a[1]))), b->f) == EOF) {
    std::clearerr(b->f);
    ReportFunctionError("Error writing byte.");
  }
}

// ---- Text files ----------------------------------------------------------------------------------

enum TextMode { kClosed = 0, kReading = 1, kWriting = 2 };

struct TextFile {
  std::FILE* f = nullptr;
  int mode = kClosed;

  int Peek() {
    const int c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
    return c;
  }
  bool Eof() { return Peek() == EOF; }
  bool Eoln() {
    const int c = Peek();
    return c == EOF || c == '\r' || c == '\n';
  }
  // The rest of the line; the line end stays.
  std::string ReadString() {
    std::string s;
    while (true) {
      const int c = std::getc(f);
      if (c == EOF) break;
      if (c == '\r' || c == '\n') {
        std::ungetc(c, f);
        break;
      }
      s.push_back(char(c));
    }
    return s;
  }
  // Past the next line end (CR LF, LF or a lone CR).
  void ReadLn() {
    while (true) {
      const int c = std::getc(f);
      if (c == EOF || c == '\n') return;
      if (c == '\r') {
        const int d = std::getc(f);
        if (d != '\n' && d != EOF) std::ungetc(d, f);
        return;
      }
    }
  }
  // The number readers: `anywhere` gives the rules of the current file
  // (blanks skipped and '-' taken wherever they appear).
  double ReadReal(bool anywhere) {
    double value = 0.0, sign = 1.0, divisor = 1.0;
    bool digit = false;
    while (true) {
      const int c = Peek();
      if (c == EOF || c == '\r' || c == '\n') break;
      std::getc(f);
      if ((c == ' ' || c == '\t') && (anywhere || !digit)) continue;
      if (c == '-' && (anywhere || !digit)) {
        sign = -1.0;
        continue;
      }
      if (c >= '0' && c <= '9') {
        if (divisor == 1.0) {
          value = value * 10.0 + (c - '0');
        } else {
          value += (c - '0') / divisor;
          divisor *= 10.0;
        }
        digit = true;
        continue;
      }
      if ((c == '.' || c == ',') && divisor == 1.0) {
        divisor = 10.0;
        digit = false;
        continue;
      }
      break;  // consumed
    }
    return value * sign;
  }
  bool Write(std::string_view s) { return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size(); }
  bool Close() {
    const bool ok = std::fclose(f) == 0;
    f = nullptr;
    mode = kClosed;
    return ok;
  }
};
std::array<TextFile, kMaxFiles + 1> g_text;  // slot 0: the current file

TextFile* TextSlot(const RValue& h, int mode) {
  const int64_t i = IntArg(h);
  if (i < 0 || i > kMaxFiles || g_text[size_t(i)].mode != mode) return nullptr;
  return &g_text[size_t(i)];
}

std::FILE* OpenText(const std::string& name, const char* how) {
  const std::string path = HostPath(name);
  if (IsFolder(path)) return nullptr;
  return std::fopen(path.c_str(), how);
}

// Opens `name` in the lowest free slot of 1 .. 32; -1 with the messages.
int OpenTextSlot(const std::string& name, int mode, const char* how, const char* failure) {
  int slot = 0;
  for (int i = 1; i <= kMaxFiles && !slot; ++i)
    if (g_text[size_t(i)].mode == kClosed) slot = i;
  if (!slot) {
    ReportFunctionError("Cannot open another file (maximum exceeded).");
    return -1;
  }
  std::FILE* f = OpenText(name, how);
  if (!f) {
    ReportFunctionError(failure);
    return -1;
  }
  g_text[size_t(slot)] = TextFile{f, mode};
  return slot;
}

ZR_ROUTINE(TextOpenRead) {
  const std::string name = TextArg(a[0]);
  SetReal(r, -1.0);
  if (!IsFile(HostPath(name))) return;  // silently
  SetReal(r, OpenTextSlot(name, kReading, "rbe", "Error opening file for reading."));
}

ZR_ROUTINE(TextOpenWrite) {
  const std::string name = TextArg(a[0]);
  SetReal(r, -1.0);
  if (SecureRefuses(name)) {
    ReportFunctionError("In secure mode you cannot write file " + name);
    return;
  }
  SetReal(r, OpenTextSlot(name, kWriting, "wbe", "Error opening file for writing."));
}

ZR_ROUTINE(TextOpenAppend) {
  const std::string name = TextArg(a[0]);
  SetReal(r, -1.0);
  if (SecureRefuses(name)) {
    ReportFunctionError("In secure mode you cannot append to file " + name);
    return;
  }
  SetReal(r, OpenTextSlot(name, kWriting, "abe", "Error opening file for appending."));
}

ZR_ROUTINE(TextClose) {
  const int64_t i = IntArg(a[0]);
  if (i < 1 || i > kMaxFiles) {
    ReportFunctionError("Trying to close unexisting text file.");
    return;
  }
  TextFile& t = g_text[size_t(i)];
  if (t.mode != kClosed && !t.Close()) ReportFunctionError("Error closing file.");
}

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
ZR_ROUTINE(TextEof) {
  if (TextFile* t = Reading<Slot>(a, "File is not opened for reading.")) SetReal(r, t->Eof() ? 1.0 : 0.0);
}
template <int Slot>
ZR_ROUTINE(TextEoln) {
  if (TextFile* t = Reading<Slot>(a, "File is not opened for reading.")) SetReal(r, t->Eoln() ? 1.0 : 0.0);
}
template <int Slot, bool Current>
ZR_ROUTINE(TextReadString) {
  if (TextFile* t = Reading<Slot>(a, Current ? "File not opened for reading." : "File is not opened for reading.")) {
    std::string s = t->ReadString();
    if (std::ferror(t->f)) {
      std::clearerr(t->f);
      ReportFunctionError("Error reading string.");
      return;
    }
    SetString(r, s);
  }
}
template <int Slot, bool Current>
ZR_ROUTINE(TextReadReal) {
  if (TextFile* t = Reading<Slot>(a, Current ? "File not opened for reading." : "File is not opened for reading.")) {
    const double v = t->ReadReal(Current);
    if (std::ferror(t->f)) {
      std::clearerr(t->f);
      ReportFunctionError("Error reading real.");
      return;
    }
    SetReal(r, v);
  }
}
template <int Slot, bool Current>
ZR_ROUTINE(TextReadLn) {
  if (TextFile* t = Reading<Slot>(a, Current ? "File not opened for reading." : "File is not opened for reading.")) {
    t->ReadLn();
    if (std::ferror(t->f)) {
      std::clearerr(t->f);
      ReportFunctionError("Error reading line.");
    }
  }
}
template <int Slot>
ZR_ROUTINE(TextWriteString) {
  if (TextFile* t = Writing<Slot>(a)) t->Write(TextOf(a[Slot < 0 ? 1 : 0]));
}
template <int Slot>
ZR_ROUTINE(TextWriteReal) {
  if (TextFile* t = Writing<Slot>(a)) t->Write(FormatFileReal(RealOf(a[Slot < 0 ? 1 : 0])));
}
template <int Slot>
ZR_ROUTINE(TextWriteLn) {
  if (TextFile* t = Writing<Slot>(a)) t->Write("\r\n");
}

// ---- The current file --------------------------------------------------------------------------

bool CloseCurrent() {
  TextFile& t = g_text[0];
  return t.mode == kClosed || t.Close();
}

ZR_ROUTINE(CurrentOpenRead) {
  const std::string name = TextArg(a[0]);
  if (!CloseCurrent()) ReportFunctionError("Error closing file.");
  if (!IsFile(HostPath(name))) return;
  std::FILE* f = OpenText(name, "rbe");
  if (!f) {
    ReportFunctionError("Error opening file for reading.");
    return;
  }
  g_text[0] = TextFile{f, kReading};
}

template <bool Append>
ZR_ROUTINE(CurrentOpenWrite) {
  const std::string name = TextArg(a[0]);
  if (!CloseCurrent()) ReportFunctionError("Error closing file.");
  if (SecureRefuses(name)) {
    ReportFunctionError((Append ? "In secure mode you cannot append to file " : "In secure mode you cannot write file ") + name);
    return;
  }
  std::FILE* f = OpenText(name, Append ? "abe" : "wbe");
  if (!f) {
    ReportFunctionError(Append ? "Error opening file for appending." : "Error opening file for writing.");
    return;
  }
  g_text[0] = TextFile{f, kWriting};
}

ZR_ROUTINE(CurrentClose) {
  if (!CloseCurrent()) ReportFunctionError("Error closing file.");
}

// ---- Files and folders --------------------------------------------------------------------------

ZR_ROUTINE(FileExists) { SetReal(r, IsFile(HostPath(TextOf(a[0]))) ? 1.0 : 0.0); }
ZR_ROUTINE(DirectoryExists) { SetReal(r, IsFolder(HostPath(TextOf(a[0]))) ? 1.0 : 0.0); }

ZR_ROUTINE(FileDelete) {
  const std::string name = TextArg(a[0]);
  if (SecureRefuses(name)) {
    ReportFunctionError("In Secure mode you cannot delete file " + name);
    return;
  }
  const std::string path = HostPath(name);
  if (IsFile(path)) ::unlink(path.c_str());
}

ZR_ROUTINE(FileRename) {
  const std::string from = TextArg(a[0]), to = TextArg(a[1]);
  if (SecureRefuses(from) || SecureRefuses(to)) {
    ReportFunctionError("In Secure mode you cannot rename file " + from + " into " + to);
    return;
  }
  const std::string src = HostPath(from);
  std::string dst = HostPath(to);
  struct stat s1, s2;
  if (::lstat(src.c_str(), &s1) != 0) return;
  if (::lstat(dst.c_str(), &s2) == 0) {
    // An existing target is not replaced (as on the system games were made
    // for), unless it is the file itself under another case: then the name
    // takes the case the game gives.
    if (s1.st_dev != s2.st_dev || s1.st_ino != s2.st_ino) return;
    const std::string given = platform::MapGamePath(to);
    const size_t g = given.find_last_of('/'), d = dst.find_last_of('/');
    dst = (d == std::string::npos ? std::string() : dst.substr(0, d + 1)) +
          (g == std::string::npos ? given : given.substr(g + 1));
    if (dst == src) return;
  }
  std::rename(src.c_str(), dst.c_str());
}

ZR_ROUTINE(FileCopy) {
  const std::string from = TextArg(a[0]), to = TextArg(a[1]);
  if (SecureRefuses(from) || SecureRefuses(to)) {
    ReportFunctionError("In Secure mode you cannot copy file " + from + " to " + to);
    return;
  }
  const std::string src = HostPath(from), dst = HostPath(to);
  if (!IsFile(src) || IsFolder(dst)) return;
  std::error_code ec;
  fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
}

ZR_ROUTINE(DirectoryCreate) {
  const std::string name = TextArg(a[0]);
  if (SecureRefuses(name)) {
    ReportFunctionError("In Secure mode you cannot create directory " + name);
    return;
  }
  const std::string path = HostPath(name);
  if (!path.empty()) CreateFolders(path);
}

// ---- The file search --------------------------------------------------------------------------

enum : int { kReadOnly = 1, kHidden = 2, kSysFile = 4, kVolumeId = 8, kDirectory = 16, kArchive = 32 };

// The attributes a file has here: read-only without write permission,
// hidden for a name starting with '.', archive for every plain file.
int AttributesOf(const std::string& path, std::string_view name) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  int attr = S_ISDIR(st.st_mode) ? kDirectory : kArchive;
  if (::access(path.c_str(), W_OK) != 0) attr |= kReadOnly;
  if (!name.empty() && name[0] == '.') attr |= kHidden;
  return attr;
}

struct Search {
  std::vector<std::string> names;
  size_t next = 0;
};
std::optional<Search> g_search;

std::string NextFound() {
  if (!g_search || g_search->next >= g_search->names.size()) return {};
  return g_search->names[g_search->next++];
}

ZR_ROUTINE(FindFirst) {
  g_search.reset();
  const std::string mask = TextArg(a[0]);
  const int want = int(IntArg(a[1]));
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
  const std::string dir = folder.empty() ? "." : HostPath(folder);
  // Hidden files, system files and folders are found only when asked for.
  const int excluded = ~want & (kHidden | kSysFile | kVolumeId | kDirectory);
  Search s;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!platform::WildcardMatch(pattern, name)) continue;
    const int attr = AttributesOf(it->path().string(), name);
    if (attr < 0 || (attr & excluded)) continue;
    s.names.push_back(name);
  }
  std::sort(s.names.begin(), s.names.end(), [](const std::string& x, const std::string& y) {
    const std::string fx = platform::FoldCase(x), fy = platform::FoldCase(y);
    return fx != fy ? fx < fy : x < y;
  });
  g_search = std::move(s);
  SetString(r, NextFound());
}

ZR_ROUTINE(FindNext) { SetString(r, NextFound()); }
ZR_ROUTINE(FindClose) { g_search.reset(); }

ZR_ROUTINE(FileAttributes) {
  const std::string name = TextArg(a[0]);
  const std::string path = HostPath(name);
  const size_t cut = path.find_last_of('/');
  const int attr = AttributesOf(path, cut == std::string::npos ? path : path.substr(cut + 1));
  if (attr < 0) {
    SetReal(r, -1.0);
    return;
  }
  SetReal(r, (attr & int(IntArg(a[1]))) ? 1.0 : 0.0);
}

// ---- File names -----------------------------------------------------------------------------------

// The position of the last character of `name` that is one of `set`, or npos.
size_t LastDelimiter(std::string_view name, std::string_view set) { return name.find_last_of(set); }
constexpr std::string_view kPathDelims = "\\/:";

std::string FileNameName(std::string_view n) {
  const size_t i = LastDelimiter(n, kPathDelims);
  return std::string(i == std::string_view::npos ? n : n.substr(i + 1));
}
std::string FileNamePath(std::string_view n) {
  const size_t i = LastDelimiter(n, kPathDelims);
  return std::string(i == std::string_view::npos ? std::string_view() : n.substr(0, i + 1));
}
std::string FileNameDir(std::string_view n) {
  size_t i = LastDelimiter(n, kPathDelims);
  if (i == std::string_view::npos) return {};
  // The separator goes, unless it follows a drive or another separator ("C:\").
  if (i > 0 && (n[i] == '\\' || n[i] == '/') && kPathDelims.find(n[i - 1]) == std::string_view::npos) return std::string(n.substr(0, i));
  return std::string(n.substr(0, i + 1));
}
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
  const size_t i = LastDelimiter(n, ".\\/:");
  if (i == std::string_view::npos || n[i] != '.') return {};
  return std::string(n.substr(i));
}
std::string FileNameChangeExt(std::string_view n, std::string_view ext) {
  size_t i = LastDelimiter(n, ".\\/:");
  if (i == std::string_view::npos || n[i] != '.') i = n.size();
  return std::string(n.substr(0, i)) + std::string(ext);
}

ZR_ROUTINE(FilenameName) { SetString(r, FileNameName(TextOf(a[0]))); }
ZR_ROUTINE(FilenamePath) { SetString(r, FileNamePath(TextOf(a[0]))); }
ZR_ROUTINE(FilenameDir) { SetString(r, FileNameDir(TextOf(a[0]))); }
ZR_ROUTINE(FilenameDrive) { SetString(r, FileNameDrive(TextOf(a[0]))); }
ZR_ROUTINE(FilenameExt) { SetString(r, FileNameExt(TextOf(a[0]))); }
ZR_ROUTINE(FilenameChangeExt) { SetString(r, FileNameChangeExt(TextOf(a[0]), TextOf(a[1]))); }

// ---- Included files ----------------------------------------------------------------------------------

void ReportExport(const std::string& message) { ReportFunctionError(message); }

ZR_ROUTINE(ExportIncludeFile) {
  const int i = FindIncludedFile(TextArg(a[0]));
  if (i < 0) {
    ReportFunctionError("Trying to export non-existing file.");
    return;
  }
  IncludedFiles[size_t(i)].Prepare(&ReportExport);
}

ZR_ROUTINE(ExportIncludeFileLocation) {
  const int i = FindIncludedFile(TextArg(a[0]));
  if (i < 0) {
    ReportFunctionError("Trying to export non-existing file.");
    return;
  }
  if (SecureMode) {
    ReportFunctionError("In secure mode you cannot export a file to a location.");
    return;
  }
  IncludedFiles[size_t(i)].ExportIt(HostPath(TextOf(a[1])));
}

ZR_ROUTINE(DiscardIncludeFile) {
  const int i = FindIncludedFile(TextArg(a[0]));
  if (i < 0) {
    ReportFunctionError("Trying to discard non-existing file.");
    return;
  }
  IncludedFiles[size_t(i)].Discard();
}

}  // namespace

const std::vector<Entry>& FileEntries() {
  static const std::vector<Entry> entries = {
      {"file_bin_open", Guarded<BinOpen>},
      {"file_bin_rewrite", Guarded<BinRewrite>},
      {"file_bin_close", Guarded<BinClose>},
      {"file_bin_position", Guarded<BinPosition>},
      {"file_bin_size", Guarded<BinSize>},
      {"file_bin_seek", Guarded<BinSeek>},
      {"file_bin_read_byte", Guarded<BinReadByte>},
      {"file_bin_write_byte", Guarded<BinWriteByte>},
      {"file_text_open_read", Guarded<TextOpenRead>},
      {"file_text_open_write", Guarded<TextOpenWrite>},
      {"file_text_open_append", Guarded<TextOpenAppend>},
      {"file_text_close", Guarded<TextClose>},
      {"file_text_read_string", Guarded<TextReadString<-1, false>>},
      {"file_text_read_real", Guarded<TextReadReal<-1, false>>},
      {"file_text_readln", Guarded<TextReadLn<-1, false>>},
      {"file_text_eof", Guarded<TextEof<-1>>},
      {"file_text_eoln", Guarded<TextEoln<-1>>},
      {"file_text_write_string", Guarded<TextWriteString<-1>>},
      {"file_text_write_real", Guarded<TextWriteReal<-1>>},
      {"file_text_writeln", Guarded<TextWriteLn<-1>>},
      {"file_open_read", Guarded<CurrentOpenRead>},
      {"file_open_write", Guarded<CurrentOpenWrite<false>>},
      {"file_open_append", Guarded<CurrentOpenWrite<true>>},
      {"file_close", Guarded<CurrentClose>},
      {"file_read_string", Guarded<TextReadString<0, true>>},
      {"file_read_real", Guarded<TextReadReal<0, true>>},
      {"file_readln", Guarded<TextReadLn<0, true>>},
      {"file_eof", Guarded<TextEof<0>>},
      {"file_eoln", Guarded<TextEoln<0>>},
      {"file_write_string", Guarded<TextWriteString<0>>},
      {"file_write_real", Guarded<TextWriteReal<0>>},
      {"file_writeln", Guarded<TextWriteLn<0>>},
      {"file_exists", Guarded<FileExists>},
      {"file_delete", Guarded<FileDelete>},
      {"file_rename", Guarded<FileRename>},
      {"file_copy", Guarded<FileCopy>},
      {"directory_exists", Guarded<DirectoryExists>},
      {"directory_create", Guarded<DirectoryCreate>},
      {"file_find_first", Guarded<FindFirst>},
      {"file_find_next", Guarded<FindNext>},
      {"file_find_close", Guarded<FindClose>},
      {"file_attributes", Guarded<FileAttributes>},
      {"filename_name", Guarded<FilenameName>},
      {"filename_path", Guarded<FilenamePath>},
      {"filename_dir", Guarded<FilenameDir>},
      {"filename_drive", Guarded<FilenameDrive>},
      {"filename_ext", Guarded<FilenameExt>},
      {"filename_change_ext", Guarded<FilenameChangeExt>},
      {"export_include_file", Guarded<ExportIncludeFile>},
      {"export_include_file_location", Guarded<ExportIncludeFileLocation>},
      {"discard_include_file", Guarded<DiscardIncludeFile>},
  };
  return entries;
}

void CloseOpenFiles() {
  for (BinFile& b : g_bin) {
    if (b.f) std::fclose(b.f);
    b = BinFile{};
  }
  for (TextFile& t : g_text)
    if (t.mode != kClosed) t.Close();
  g_search.reset();
}

}  // namespace files

// ---- Number texts ---------------------------------------------------------------------------------

std::string FormatFileReal(double x) {
  std::string s = " ";
  if (!std::isfinite(x)) return s + "0";
  if (x < 0) {
    s += '-';
    x = -x;
  }
  const double whole = std::floor(x);
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
  s.append(buf, res.ptr);
  const double d = std::floor((x - whole) * 1000000.0);
  if (d > 0) {
    char six[8];
    std::snprintf(six, sizeof six, "%06d", int(d));
    s += '.';
    s += six;
  }
  return s;
}

void InstallFileFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  for (const auto* part : {&files::FileEntries(), &files::ProgramEntries(), &files::RegistryEntries(), &files::IniEntries()})
    for (const files::Entry& e : *part) install(e.name, e.routine);
}

}  // namespace zr
