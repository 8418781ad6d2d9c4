/*
 * Maps the paths a game asks for onto this machine. MapGamePath turns backslashes into slashes and
 * puts drive, rooted and UNC names under folders in the user data folder, with JoinClamped keeping
 * ".." from leaving them. FindPath then matches missing parts ignoring case. When the current
 * folder is not writable, GameDataFolder names a per-game folder that ResolveGamePath reads first
 * and ResolveGameWritePath writes to; that decision is cached in file-level state and made anew
 * after each setter. Case folding and DOS-style wildcards share one UTF-8 decoder and fold table.
 */
#include "Paths.h"

#include "DataFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace zr::platform {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// mkdir -p with mode 0700 for the folders this file creates.
void MakeFolders(const std::string& path) {
  std::string cur;
  size_t i = 0;
  // Each prefix up to a slash is made in turn; for example, "/a/b" tries "/a" and then "/a/b".
  // Errors, including folders that already exist, are ignored.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty()) ::mkdir(cur.c_str(), 0700);
    i = j + 1;
  }
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Joins `parts` below `base`, dropping empty parts and ".", and letting ".."
// climb no higher than `base`.
std::string JoinClamped(const std::string& base, std::string_view rest) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view p = rest.substr(i, j - i);
    // A ".." at the base is dropped; for example, base B and "x/../../y" give "B/y".
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
    i = j + 1;
  }
  std::string out = base;
  for (std::string_view p : parts) {
    out.push_back('/');
    out.append(p);
  }
  return out;
}

// Decodes one UTF-8 code point at s[i]; -1 (and one byte) when malformed.
int32_t Decode(std::string_view s, size_t& i) {
  const uint8_t c = uint8_t(s[i]);
  // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four; any other lead byte is malformed.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A sequence cut short by the end of the text is malformed too.
  if (len == 0 || i + size_t(len) > s.size()) {
    ++i;
    return -1;
  }
  int32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    const uint8_t b = uint8_t(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    // Each continuation byte adds six payload bits; for example, C3 A9 gives (0x03 << 6) | 0x29 =
    // 0xE9.
    cp = cp << 6 | (b & 0x3F);
  }
  i += size_t(len);
  return cp;
}

// Inverse of Decode for a valid code point, choosing the length by the code point's size.
void Encode(int32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | cp >> 6));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | cp >> 12));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | cp >> 18));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Maps an uppercase code point to its lowercase partner by fixed offsets in a few blocks and
// leaves all others unchanged; for example, 0x41 gives 0x61, 0xC9 gives 0xE9, 0x100 gives 0x101,
// 0x139 gives 0x13A, 0x410 gives 0x430 and 0x400 gives 0x450.
int32_t FoldCodePoint(int32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    // In these two runs the odd code point is the upper one; elsewhere in the block it is the even
    // one.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Folded code points of `s`; malformed bytes become negative values
// (-1 - byte), so they only match themselves.
std::vector<int32_t> FoldedPoints(std::string_view s) {
  std::vector<int32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const size_t at = i;
    int32_t cp = Decode(s, i);
    // For example, a lone 0xFF byte becomes -256, which equals no code point and is neither '?'
    // nor '*'.
    out.push_back(cp < 0 ? -1 - int32_t(uint8_t(s[at])) : FoldCodePoint(cp));
  }
  return out;
}

// Backtracking match: '?' takes one point, and '*' records where it started; on a mismatch the
// last '*' takes one more point and matching resumes after it. For example, "a*c" against "abbc":
// '*' first takes nothing and fails at 'b', then takes "b", then "bb", and 'c' matches.
bool Glob(const std::vector<int32_t>& m, const std::vector<int32_t>& n) {
  size_t mi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
      ++mi;
      ++ni;
    } else if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      mark = ni;
    } else if (star != std::string::npos) {
      mi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  // Trailing stars match the empty rest.
  return mi == m.size();
}

// The entry of folder `dir` (empty: the current folder) whose name equals
// `part` ignoring case; empty when there is none.
std::string FindNoCase(const std::string& dir, const std::string& part) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  const std::string want = FoldCase(part);
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (FoldCase(name) != want) continue;
    // Of several names equal ignoring case, the bytewise smallest is kept, so the choice does not
    // depend on readdir's order.
    if (best.empty() || name < best) best.assign(name);
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; the same goes for HOME, with /tmp when HOME is missing
  // or relative.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/zandrel";
  const char* home = std::getenv("HOME");
  std::string h = home && home[0] == '/' ? home : "/tmp";
  return h + "/.local/share/zandrel";
}

std::string DriveFolder(char letter) {
  // A non-letter falls back to c; for example, 'D' gives ".../drives/d", which is made with mode
  // 0700 on first use.
  std::string path = UserDataFolder() + "/drives/" + Lower(IsLetter(letter) ? letter : 'c');
  if (!Exists(path)) MakeFolders(path);
  return path;
}

bool HasDriveLetter(std::string_view name) { return name.size() >= 2 && name[1] == ':' && IsLetter(name[0]); }

bool IsDriveRelative(std::string_view name) {
  // For example, "C:foo" and a bare "C:" are relative to drive C, while "C:\foo" and "C:/foo" are
  // not.
  return HasDriveLetter(name) && (name.size() == 2 || (name[2] != '\\' && name[2] != '/'));
}

std::string MapGamePath(std::string_view name) {
  if (name.empty()) return {};
  // Both flags are taken before backslashes become slashes.
  const bool unc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
  const bool drive_root = !unc && name[0] == '\\';
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  if (HasDriveLetter(s)) {
    const std::string base = UserDataFolder() + "/drives/" + Lower(s[0]);
    // For example, "C:\GAMES\SAVE.DAT" becomes "<data>/drives/c/GAMES/SAVE.DAT"; "C:foo" maps the
    // same as "C:\foo".
    return JoinClamped(base, std::string_view(s).substr(2));
  }
  // For example, "\\srv\share\f" becomes "<data>/unc/srv/share/f".
  if (unc) return JoinClamped(UserDataFolder() + "/unc", std::string_view(s).substr(2));
  if (drive_root) return JoinClamped(UserDataFolder() + "/drives/c", s);
  // Any other name keeps its place, relative or absolute, with slashes only.
  return s;
}

namespace {

std::string g_data_name;
bool g_data_enabled = true;
TFolderWritable g_writable_query = nullptr;
// True while g_data_folder is current; each setter clears it so the next GameDataFolder call
// decides again.
bool g_data_decided = false;
std::string g_data_folder;

bool FolderWritable(const std::string& folder) {
  // A query set by SetFolderWritableQuery replaces the access() check.
  if (g_writable_query) return g_writable_query(folder);
  return ::access(folder.c_str(), W_OK) == 0;
}

// A name the data folder takes: one MapGamePath keeps relative.
bool Movable(std::string_view name, const std::string& mapped) {
  // Only relative names move, since a drive, rooted or UNC name already maps into the user data
  // folder. name[0] is read only when mapped is non-empty, which requires a non-empty name.
  return !mapped.empty() && mapped[0] != '/' && !HasDriveLetter(name) && name[0] != '\\';
}

// The existing file or folder for `path`, parts differing only in case
// found (see ResolveGamePath).
std::string FindPath(std::string path) {
  if (Exists(path)) return path;

  // Split into parts; find the longest prefix that exists as written.
  const bool absolute = path[0] == '/';
  std::vector<std::string> parts;
  size_t i = absolute ? 1 : 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  auto prefix = [&](size_t n) {
    std::string p = absolute ? "/" : "";
    for (size_t k = 0; k < n; ++k) {
      if (k > 0) p.push_back('/');
      p += parts[k];
    }
    return p;
  };
  size_t known = parts.size();
  while (known > 0 && !Exists(prefix(known))) --known;

  for (size_t k = known; k < parts.size(); ++k) {
    const std::string& p = parts[k];
    // Empty, "." and ".." parts stop the search, and the rest is kept as written.
    if (p.empty() || p == "." || p == "..") break;
    std::string found = FindNoCase(prefix(k), p);
    // Once a part is not found, the later parts are kept as written, so the result may name a path
    // that does not exist yet. For example, "Save/GAME.DAT" with only "save/game.dat" on disk
    // gives "save/game.dat".
    if (found.empty()) break;
    parts[k] = std::move(found);
  }
  return prefix(parts.size());
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // Copies the whole stream into the target, which was truncated on opening.
  out << in.rdbuf();
  return bool(out);
}

}  // namespace

void SetGameDataName(std::string_view game_file) {
  g_data_decided = false;
  g_data_name.clear();
  if (game_file.empty()) return;  // no game
  // Only the last path part counts, and its last extension is cut unless the dot comes first; for
  // example, "/g/My Game.exe" gives "My Game", and ".hidden" stays as it is.
  const size_t slash = game_file.find_last_of('/');
  if (slash != std::string_view::npos) game_file.remove_prefix(slash + 1);
  const size_t dot = game_file.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) game_file = game_file.substr(0, dot);
  std::string clean;
  for (char c : game_file) {
    // Other bytes become '_', so "a:b" gives "a_b"; bytes from 0x80 up pass through so UTF-8 names
    // survive.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == ' ' || (static_cast<unsigned char>(c) >= 0x80);
    clean += plain ? c : '_';
  }
  // Names the data folder gives to its own entries are not taken.
  if (clean.empty()) clean = "game";
  if (clean == "." || clean == ".." || clean == "drives" || clean == "unc" || clean == "registry.sqlite3")
    clean = "_" + clean;
  g_data_name = clean;
}

void SetFolderWritableQuery(TFolderWritable q) {
  g_writable_query = q;
  g_data_decided = false;
}

void SetDataFolderEnabled(bool on) {
  g_data_enabled = on;
  g_data_decided = false;
}

void ForgetDataFolderDecision() { g_data_decided = false; }

const std::string& GameDataFolder() {
  if (!g_data_decided) {
    g_data_decided = true;
    g_data_folder.clear();
    // The data folder is used only when it is enabled, a game name is set and the current folder
    // is not writable; otherwise it stays empty, meaning the game's own folder.
    if (g_data_enabled && !g_data_name.empty() && !FolderWritable("."))
      g_data_folder = UserDataFolder() + "/" + g_data_name;
  }
  // The reference stays valid, but its contents change when the decision is made again.
  return g_data_folder;
}

int ParseDataFolderOption(int, const char* const* argv, int& i, std::string*) {
  // Takes only its own flag; any other argument gives 0 and leaves i where it was.
  if (std::string_view(argv[i]) != "--no-data-folder") return 0;
  SetDataFolderEnabled(false);
  ++i;
  return 1;
}

std::string ResolveGamePath(std::string_view name) {
  std::string path = MapGamePath(name);
  if (path.empty()) return path;
  if (HasDriveLetter(name) || (!name.empty() && name[0] == '\\')) {
    const bool unc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
    // The drive folder is created so the mapped path has an existing base; UNC names get no
    // folder.
    if (!unc) DriveFolder(HasDriveLetter(name) ? name[0] : 'c');
  }
  // A moved name is read from the data folder when it is there.
  if (const std::string& data = GameDataFolder(); !data.empty() && Movable(name, path)) {
    std::string there = FindPath(JoinClamped(data, path));
    if (Exists(there)) return there;
  }
  // For example, with no data-folder copy, "DATA\X.BIN" is found as "data/x.bin" when that exists.
  return FindPath(std::move(path));
}

std::string ResolveGameWritePath(std::string_view name, bool keep_content) {
  const std::string path = MapGamePath(name);
  const std::string& data = GameDataFolder();
  // Names that do not move are written where they are read.
  if (data.empty() || !Movable(name, path)) return ResolveGamePath(name);
  std::string there = FindPath(JoinClamped(data, path));
  // A copy already in the data folder is written in place.
  if (Exists(there)) return there;
  // The name's folder is made in the data folder when the game's folder has
  // it; a folder missing in both stays missing, and the write fails as it
  // would beside the game.
  const std::string folder = there.substr(0, there.find_last_of('/'));
  if (!Exists(folder)) {
    const size_t slash = path.find_last_of('/');
    // The name's folder beside the game, found ignoring case; "." when the name has no folder.
    const std::string own = slash == std::string::npos ? "." : FindPath(path.substr(0, slash));
    struct stat st;
    if (::stat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) MakeFolders(folder);
  }
  // For an update rather than a fresh write, the game's own file is copied first so that the write
  // starts from its contents.
  if (keep_content) {
    const std::string here = FindPath(path);
    struct stat st;
    if (::stat(here.c_str(), &st) == 0 && S_ISREG(st.st_mode)) CopyFile(here, there);
  }
  return there;
}

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    int32_t cp = Decode(text, i);
    // Malformed bytes are copied unchanged, so folding never drops bytes.
    if (cp < 0) {
      out.push_back(text[at]);
    } else if (cp < 0x80) {
      out.push_back(char(FoldCodePoint(cp)));
    } else {
      Encode(FoldCodePoint(cp), out);
    }
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

bool WildcardMatch(std::string_view mask, std::string_view name) {
  // "*" and "*.*" match every name, with or without a dot.
  if (mask == "*.*" || mask == "*") return true;
  // A mask ending in '.' matches only names without a dot; for example, "*." matches "README" but
  // not "a.txt". The masks "." and ".." are not treated this way.
  if (mask.size() > 1 && mask.back() == '.' && mask != "..") {
    if (name.find('.') != std::string_view::npos) return false;
    mask.remove_suffix(1);
  }
  return Glob(FoldedPoints(mask), FoldedPoints(name));
}

bool ReadNamedFile(const std::string& file, size_t limit, std::string_view what, std::string& text,
                   std::string& error) {
  const std::string named = "the " + std::string(what) + " file '" + file + "'";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + named;
    return false;
  }
  // The size is found by seeking to the end and is checked against limit before any memory is
  // given to the text.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size_t(size) > limit) {
    error = named + " is too large";
    return false;
  }
  in.seekg(0);
  text.resize(size_t(size));
  in.read(text.data(), size);
  // A short read counts as unreadable.
  if (in.gcount() != size) {
    error = "cannot read " + named;
    return false;
  }
  return true;
}

// Returns the next line with content, with its leading blanks removed. number counts every
// physical line passed, including blank and comment lines, so error numbers match the file.
// Returns false at the end of the text.
bool NextContentLine(std::string_view text, size_t& pos, int64_t& number, std::string_view& line) {
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    // Windows line ends lose their '\r'.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    // Blank lines, and lines whose first non-blank character is '#', are skipped.
    if (first == line.size() || line[first] == '#') continue;
    line.remove_prefix(first);
    return true;
  }
  return false;
}

}  // namespace zr::platform
