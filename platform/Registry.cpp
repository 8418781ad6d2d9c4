/*
 * Keeps the registry in one SQLite file with two tables, keys and typed values, each row keyed by
 * root plus a FoldCase copy of the path and name, with the spelling as given stored beside it.
 * Open lazily makes one process-wide connection and reopens it in a forked child. After a failure
 * it returns null until CloseRegistry or SetRegistryPath clears the flag. Every write goes through
 * Transaction and every read is a single statement. The typed helpers turn reals and bools into
 * byte blobs before RegWrite and back after RegRead.
 */
#include "Registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Paths.h"

namespace zr::platform {

namespace {

// The primary keys use the folded columns, so names differing only in case share a row. No
// constraint ties a value to its key; RegWrite inserts the key rows itself.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " root INTEGER NOT NULL, fkey TEXT NOT NULL, key TEXT NOT NULL,"
    " PRIMARY KEY(root, fkey));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " root INTEGER NOT NULL, fkey TEXT NOT NULL, fname TEXT NOT NULL, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(root, fkey, fname));";

// The single connection's state, reached only through State().
struct Db {
  std::string path;       // empty: the default
  sqlite3* db = nullptr;
  pid_t owner = 0;        // the process that opened `db`
  bool failed = false;    // opening failed; not retried until the path changes
};

Db& State() {
  static Db d;
  return d;
}

// Creates each prefix that ends before a '/', then the whole path: "/a/b" makes "/a", then "/a/b".
// Results are not checked, so folders that already exist are simply passed over.
void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
  }
}

// The error text is not fetched; callers see only true or false.
bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

sqlite3* Open() {
  Db& d = State();
  // A connection must not cross a fork: the child opens its own and leaves
  // the parent's alone.
  if (d.db && d.owner != ::getpid()) {
    // The parent's handle is forgotten, not closed, so the child leaves the parent's connection
    // untouched.
    d.db = nullptr;
    d.failed = false;
  }
  // A remembered failure returns null at once, with no new attempt.
  if (d.db || d.failed) return d.db;
  const std::string path = RegistryPath();
  const size_t slash = path.rfind('/');
  // The check slash > 0 keeps a file in "/" from asking for an empty folder.
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  // SQLite may hand back a handle even when opening fails, so it is closed before returning.
  // NOMUTEX means the connection must not be used by two threads at once.
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    d.failed = true;
    return nullptr;
  }
  ::chmod(path.c_str(), 0600);
  // A writer in another process makes calls here wait up to 10 s before they fail as busy.
  sqlite3_busy_timeout(db, 10000);
  // WAL lets readers go on while another game writes; where the file system
  // cannot do it SQLite stays with its rollback journal, which is also safe.
  Exec(db, "PRAGMA journal_mode=WAL;");
  Exec(db, "PRAGMA synchronous=NORMAL;");
  // A schema that cannot be created counts as an open failure, with the same remembered flag.
  if (!Exec(db, kSchema)) {
    sqlite3_close(db);
    d.failed = true;
    return nullptr;
  }
  d.db = db;
  d.owner = ::getpid();
  return db;
}

// A prepared statement that finalizes itself.
class Stmt {
 public:
  // A failed prepare leaves s_ null, so ok() is false. sqlite3_finalize accepts null.
  Stmt(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return s_ != nullptr; }
  void Int(int i, int v) { sqlite3_bind_int(s_, i, v); }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as FoldCase(path) may die
  // right after binding.
  void Text(int i, std::string_view v) { sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
  void Blob(int i, std::string_view v) {
    // An empty value is bound as "" so that it stores a zero-length blob rather than NULL, which
    // the NOT NULL column would reject.
    sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), int(v.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(s_); }
  sqlite3_stmt* get() { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// "\Software//A\" gives {"Software", "A"}. The bound i <= size takes a last part with no separator
// after it, and j > i drops empty parts.
std::vector<std::string> KeyParts(std::string_view key) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= key.size()) {
    size_t j = key.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = key.size();
    if (j > i) parts.emplace_back(key.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Inserts the key and its parents (inside the caller's transaction).
bool InsertKeys(sqlite3* db, RegRoot root, std::string_view key) {
  std::vector<std::string> parts = KeyParts(key);
  std::string path;
  Stmt st(db, "INSERT OR IGNORE INTO reg_keys(root, fkey, key) VALUES(?1, ?2, ?3)");
  if (!st.ok()) return false;
  for (const std::string& p : parts) {
    if (!path.empty()) path.push_back('\\');
    path += p;
    sqlite3_reset(st.get());
    st.Int(1, int(root));
    st.Text(2, FoldCase(path));
    st.Text(3, path);
    if (st.Step() != SQLITE_DONE) return false;
  }
  return true;
}

// Runs `body` inside BEGIN IMMEDIATE ... COMMIT; rolls back when it fails.
template <typename F>
bool Transaction(F body) {
  sqlite3* db = Open();
  if (!db) return false;
  if (!Exec(db, "BEGIN IMMEDIATE;")) return false;
  if (!body(db)) {
    Exec(db, "ROLLBACK;");
    return false;
  }
  if (!Exec(db, "COMMIT;")) {
    Exec(db, "ROLLBACK;");
    return false;
  }
  return true;
}

}  // namespace

std::string RegistryPath() {
  const Db& d = State();
  return d.path.empty() ? UserDataFolder() + "/registry.sqlite3" : d.path;
}

void SetRegistryPath(std::string path) {
  // Closing first makes the next Open use the new path and clears any remembered failure.
  CloseRegistry();
  State().path = std::move(path);
}

void CloseRegistry() {
  Db& d = State();
  // Only the opening process closes the handle. A forked child just drops it.
  if (d.db && d.owner == ::getpid()) sqlite3_close(d.db);
  d.db = nullptr;
  d.failed = false;
}

bool SetRegistryLimits(bool full, bool read_only) {
  sqlite3* db = Open();
  if (!db) return false;
  // With full, the cap becomes the current page_count, so any write that needs a new page fails.
  // query_only makes every write fail.
  int64_t pages = 4294967294;  // SQLite's largest
  if (full) {
    Stmt count(db, "PRAGMA page_count;");
    if (!count.ok() || count.Step() != SQLITE_ROW) return false;
    pages = sqlite3_column_int64(count.get(), 0);
  }
  const std::string limit = "PRAGMA max_page_count = " + std::to_string(pages) + ";";
  return Exec(db, limit.c_str()) && Exec(db, read_only ? "PRAGMA query_only = 1;" : "PRAGMA query_only = 0;");
}

std::string NormalizeKey(std::string_view key) {
  std::string out;
  for (const std::string& p : KeyParts(key)) {
    if (!out.empty()) out.push_back('\\');
    out += p;
  }
  return out;
}

bool RegCreateKey(RegRoot root, std::string_view key) {
  const std::string k = NormalizeKey(key);
  // The empty key is the root, so success only needs the database to open.
  if (k.empty()) return Open() != nullptr;  // the root itself always exists
  return Transaction([&](sqlite3* db) { return InsertKeys(db, root, k); });
}

bool RegKeyExists(RegRoot root, std::string_view key) {
  const std::string k = NormalizeKey(key);
  sqlite3* db = Open();
  if (!db) return false;
  if (k.empty()) return true;
  Stmt st(db, "SELECT 1 FROM reg_keys WHERE root = ?1 AND fkey = ?2");
  if (!st.ok()) return false;
  st.Int(1, int(root));
  st.Text(2, FoldCase(k));
  return st.Step() == SQLITE_ROW;
}

bool RegWrite(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) {
  const std::string k = NormalizeKey(key);
  return Transaction([&](sqlite3* db) {
    // The key rows go in with the value, so both commit or neither does.
    if (!InsertKeys(db, root, k)) return false;
    // OR REPLACE overwrites an existing value along with its stored spelling and type.
    Stmt st(db,
            "INSERT OR REPLACE INTO reg_values(root, fkey, fname, name, type, data) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!st.ok()) return false;
    st.Int(1, int(root));
    st.Text(2, FoldCase(k));
    st.Text(3, FoldCase(name));
    st.Text(4, name);
    st.Int(5, int(value.type));
    st.Blob(6, value.data);
    return st.Step() == SQLITE_DONE;
  });
}

std::optional<RegValue> RegRead(RegRoot root, std::string_view key, std::string_view name) {
  sqlite3* db = Open();
  if (!db) return std::nullopt;
  Stmt st(db, "SELECT type, data FROM reg_values WHERE root = ?1 AND fkey = ?2 AND fname = ?3");
  if (!st.ok()) return std::nullopt;
  st.Int(1, int(root));
  st.Text(2, FoldCase(NormalizeKey(key)));
  st.Text(3, FoldCase(name));
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  const int type = sqlite3_column_int(st.get(), 0);
  // A type number outside the three known ones reads as nothing.
  if (type != int(RegType::String) && type != int(RegType::Binary) && type != int(RegType::Dword)) return std::nullopt;
  RegValue v;
  v.type = RegType(type);
  const void* p = sqlite3_column_blob(st.get(), 1);
  const int n = sqlite3_column_bytes(st.get(), 1);
  // A NULL or empty blob gives empty data.
  if (p && n > 0) v.data.assign(static_cast<const char*>(p), size_t(n));
  return v;
}

bool RegDeleteValue(RegRoot root, std::string_view key, std::string_view name) {
  return Transaction([&](sqlite3* db) {
    // Deleting a value that does not exist still finishes with SQLITE_DONE and returns true. The
    // key is kept.
    Stmt st(db, "DELETE FROM reg_values WHERE root = ?1 AND fkey = ?2 AND fname = ?3");
    if (!st.ok()) return false;
    st.Int(1, int(root));
    st.Text(2, FoldCase(NormalizeKey(key)));
    st.Text(3, FoldCase(name));
    return st.Step() == SQLITE_DONE;
  });
}

bool RegWriteString(RegRoot root, std::string_view key, std::string_view name, std::string_view s) {
  return RegWrite(root, key, name, RegValue{RegType::String, std::string(s)});
}

bool RegWriteReal(RegRoot root, std::string_view key, std::string_view name, double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  std::string bytes(8, '\0');
  // The bytes are written least significant first, whatever the host order. For 1.0 the bits are
  // 0x3FF0000000000000, giving 00 00 00 00 00 00 F0 3F.
  for (int i = 0; i < 8; ++i) bytes[size_t(i)] = char(uint8_t(u >> (8 * i)));
  return RegWrite(root, key, name, RegValue{RegType::Binary, std::move(bytes)});
}

bool RegWriteBool(RegRoot root, std::string_view key, std::string_view name, bool b) {
  std::string bytes(4, '\0');
  // Gives the DWORD 1 or 0 as 4 little-endian bytes.
  bytes[0] = b ? 1 : 0;
  return RegWrite(root, key, name, RegValue{RegType::Dword, std::move(bytes)});
}

std::optional<std::string> RegReadString(RegRoot root, std::string_view key, std::string_view name) {
  auto v = RegRead(root, key, name);
  if (!v || v->type != RegType::String) return std::nullopt;
  return std::move(v->data);
}

std::optional<double> RegReadReal(RegRoot root, std::string_view key, std::string_view name) {
  auto v = RegRead(root, key, name);
  if (!v || v->type != RegType::Binary || v->data.size() != 8) return std::nullopt;
  uint64_t u = 0;
  // Rebuilds the bits from the last byte down, undoing RegWriteReal's order.
  for (int i = 7; i >= 0; --i) u = u << 8 | uint8_t(v->data[size_t(i)]);
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}

std::optional<bool> RegReadBool(RegRoot root, std::string_view key, std::string_view name) {
  auto v = RegRead(root, key, name);
  if (!v) return std::nullopt;
  if (v->type == RegType::Dword && v->data.size() == 4) {
    // Any non-zero byte makes the value true.
    return v->data[0] != 0 || v->data[1] != 0 || v->data[2] != 0 || v->data[3] != 0;
  }
  if (v->type == RegType::String) {
    // Only "1", "0", "true" and "false" are taken; the words ignore case. Any other text gives
    // nothing.
    if (v->data == "1" || EqualsNoCase(v->data, "true")) return true;
    if (v->data == "0" || EqualsNoCase(v->data, "false")) return false;
  }
  return std::nullopt;
}

}  // namespace zr::platform
