/*
 * Holds the runtime side of variables: integer conversions that saturate instead of overflowing,
 * and the user variable names that get indices from 100000 up. It also keeps a size-class pool
 * that backs every store's variable vector, the store reads and writes with their stream layout,
 * and the global store. The globalvar flags are republished to g_global_flags after each change of
 * size, because the inline IsGlobal reads that pointer directly.
 */
#include "Variable_Class.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "Builtin_Variables.h"
#include "Byte_Reader.h"
#include "runner/GameSettings.h"
#include "runner/Game_Tables.h"
#include "runner/Support_Stream.h"

namespace zr {

// --- Numbers ---------------------------------------------------------------

namespace {
constexpr double kTwo63 = 9223372036854775808.0;  // 2^63, exactly representable

// Takes an already integral value. 2^63 is out of range but -2^63 converts exactly, hence >= at
// the top and < at the bottom.
int64_t SaturateToInt64(double integral) {
  if (integral >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (integral < -kTwo63) return std::numeric_limits<int64_t>::min();
  return int64_t(integral);
}
}  // namespace

// NaN gives 0 and the infinities give the range ends. Finite values are rounded, then saturated,
// so 1e19 gives INT64_MAX.
int64_t RoundToInt64Slow(double v) {
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  // Halves go to the even neighbour: the default rounding mode, which the
  // runner never changes, does exactly that in one instruction.
  return SaturateToInt64(std::nearbyint(v));
}

// Same rules, but toward zero: -2.7 gives -2.
int64_t TruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return SaturateToInt64(std::trunc(v));
}

// Clamps after the 64-bit rounding, so 3e9 gives INT32_MAX instead of wrapping.
int32_t RoundToInt32(double v) {
  int64_t i = RoundToInt64(v);
  if (i > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (i < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(i);
}

// --- Variable names --------------------------------------------------------

namespace {
// names is indexed by user number (index - 100000); index maps each name back to that number.
// Names are never removed, so numbers stay stable.
struct UserNames {
  std::vector<std::string> names;
  std::unordered_map<std::string, int32_t> index;
};
UserNames& Names() {
  static UserNames n;
  return n;
}
}  // namespace

int32_t FindUserVariable(std::string_view name) {
  UserNames& n = Names();
  auto it = n.index.find(std::string(name));
  return it == n.index.end() ? -1 : kUserVariableBase + it->second;
}

// emplace proposes the next free number. A new name takes it (the third new name gets 100002), and
// a known name keeps its first number.
int32_t FindVariableIndex(std::string_view name) {
  int32_t b = FindBuiltinVariable(name);
  if (b >= 0) return b;
  UserNames& n = Names();
  auto [it, added] = n.index.emplace(std::string(name), int32_t(n.names.size()));
  if (added) n.names.emplace_back(name);
  return kUserVariableBase + it->second;
}

// The offset is computed in 64 bits so that negative indices cannot overflow. Negatives,
// 10000..99999 and numbers past the last name all give "<unknown variable>".
std::string_view VariableName(int32_t ind) {
  if (ind >= 0 && ind <= kMaxBuiltinIndex) return BuiltinVariableName(ind);
  const UserNames& n = Names();
  int64_t u = int64_t(ind) - kUserVariableBase;
  if (u >= 0 && u < int64_t(n.names.size())) return n.names[size_t(u)];
  return "<unknown variable>";
}

// --- The pool of store buffers ----------------------------------------------
//
// Size classes of 16 bytes. A block is taken with mmap and filled in by the
// kernel at once (MADV_POPULATE_WRITE; on kernels without it the pages come
// as they are first written, as any memory's do). Blocks start small, so
// that a game of few variables holds little, and grow to 1 MiB. The tail of
// a block too short for a request is kept as a free buffer of its size.

namespace {
// GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledStores = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooledStores = false;
#else
constexpr bool kPooledStores = true;
#endif
#else
constexpr bool kPooledStores = true;
#endif
constexpr size_t kGrain = 16;
constexpr size_t kMaxPooledBytes = kMaxPooledVariables * sizeof(RVariable);
constexpr size_t kFirstBlock = size_t(64) << 10;
constexpr size_t kLargestBlock = size_t(1) << 20;
// Offsets that are multiples of the grain keep each RVariable aligned, and the largest class has
// its own slot in the free table.
static_assert(alignof(RVariable) <= kGrain && kMaxPooledBytes % kGrain == 0);

// A freed buffer stores the link to the next free buffer of its class in its own first bytes;
// every buffer is at least one grain, so the pointer fits.
struct FreeBuffer {
  FreeBuffer* next;
};
struct StorePool {
  // Free lists indexed by grain count; next..end is the unused rest of the current block, and
  // block is the size of the next mmap.
  FreeBuffer* free[kMaxPooledBytes / kGrain + 1] = {};
  char* next = nullptr;
  char* end = nullptr;
  // Grows 64, 128, 256, 512 KiB, then stays at 1 MiB.
  size_t block = kFirstBlock;
};
StorePool g_store_pool;

// Rounds up: 100 bytes gives 7 grains (112 bytes).
size_t Grains(size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

void PushFree(StorePool& pool, void* p, size_t grains) {
  auto* f = static_cast<FreeBuffer*>(p);
  f->next = pool.free[grains];
  pool.free[grains] = f;
}

// On failure it throws before touching the pool. The old block's tail is always a multiple of 16,
// and it is pushed as a free buffer of its own grain count (48 bytes go to class 3) before next is
// overwritten. The first call finds next == end == null and pushes nothing.
void NewBlock(StorePool& pool) {
  void* m = ::mmap(nullptr, pool.block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  ::madvise(m, pool.block, MADV_POPULATE_WRITE);  // a failure leaves the pages to come one by one
  if (const size_t tail = size_t(pool.end - pool.next); tail >= kGrain) PushFree(pool, pool.next, tail / kGrain);
  pool.next = static_cast<char*>(m);
  pool.end = pool.next + pool.block;
  pool.block = std::min(pool.block * 2, kLargestBlock);
}
}  // namespace

// A request of 0 bytes still takes one grain. An exact-size freed buffer is reused first;
// otherwise the request is carved from the current block, and a new block is mapped when the rest
// is too short.
void* AllocateStoreBuffer(size_t bytes) {
  if (!kPooledStores || bytes > kMaxPooledBytes) return ::operator new(bytes);
  StorePool& pool = g_store_pool;
  const size_t grains = std::max<size_t>(Grains(bytes), 1);
  if (FreeBuffer* f = pool.free[grains]) {
    pool.free[grains] = f->next;
    return f;
  }
  if (size_t(pool.end - pool.next) < grains * kGrain) NewBlock(pool);
  void* p = pool.next;
  pool.next += grains * kGrain;
  return p;
}

// The byte count must match the allocation so that the same class is found. Pooled buffers go to
// the free lists and are never returned to the kernel.
void FreeStoreBuffer(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (!kPooledStores || bytes > kMaxPooledBytes) return ::operator delete(p);
  PushFree(g_store_pool, p, std::max<size_t>(Grains(bytes), 1));
}

// --- Stores ----------------------------------------------------------------

RVariable& CVariableList::Append(int32_t ind) {
  // Reuses slots left past v_numb by Clear and resets their value and rows. A new slot is made
  // only when every slot is in use.
  if (size_t(v_numb) == v_vars.size()) v_vars.emplace_back();
  RVariable& v = v_vars[size_t(v_numb++)];
  v.ind = ind;
  SetReal(v.simplevalue, 0.0);
  v.value.clear();
  return v;
}

// The self check matters: setting v_numb to 0 first would empty the source. Going through Append
// reuses the target's existing slots.
void CVariableList::Assign(const CVariableList& source) {
  if (this == &source) return;
  v_numb = 0;
  for (int32_t i = 0; i < source.v_numb; ++i) {
    const RVariable& s = source.v_vars[size_t(i)];
    RVariable& d = Append(s.ind);
    d.simplevalue = s.simplevalue;
    d.value = s.value;
  }
}

// Reads through the non-const Find without changing anything. A missing variable or element reads
// as the real 0 when opt_uninitzero is on.
bool CVariableList::GetVar(int32_t ind, int32_t element, RValue& out) const {
  if (RVariable* v = const_cast<CVariableList*>(this)->Find(ind)) {
    if (const RValue* e = FindElement(*v, element)) {
      CopyValue(out, *e);
      return true;
    }
  }
  if (CurrentSettings().opt_uninitzero) {
    SetReal(out, 0.0);
    return true;
  }
  return false;
}

// Element 64005 goes to row 2, column 5: rows 0..2 are made, and row 2 grows to 6 entries.
RValue& EnsureElement(RVariable& v, int32_t element) {
  if (element == 0) return v.simplevalue;
  size_t r = size_t(element / kArraySize), c = size_t(element % kArraySize);
  if (v.value.size() < r + 1) v.value.resize(r + 1);
  std::vector<RValue>& row = v.value[r];
  if (row.size() < c + 1) row.resize(c + 1);
  return row[c];
}

void CVariableList::SetVar(int32_t ind, int32_t element, const RValue& val) {
  CopyValue(EnsureElement(Ensure(ind), element), val);
}

// An existing variable keeps its value.
void CVariableList::Init(int32_t ind) {
  if (!Find(ind)) Append(ind);
}

namespace {
constexpr int32_t kStoreVersion = 440;
constexpr int32_t kGlobalsVersion = 700;

// The text is written for reals too, so every value takes the same fields.
void WriteValue(CStream& s, const RValue& v) {
  s.WriteInteger(int32_t(v.kind));
  s.WriteReal(v.val);
  s.WriteString(v.str);
}

// The fewest bytes a value and a variable take in the stream.
constexpr uint64_t kValueBytes = 16;                      // kind, real, text length
// 4 + 16 + 4 = 24 bytes, the smallest variable, used to bound counts before anything is allocated.
constexpr uint64_t kVariableBytes = 4 + kValueBytes + 4;  // index, plain value, row count

void ReadValue(CByteReader& r, RValue& v) {
  const int32_t kind = r.Int();
  v.val = r.Real();
  r.Text(v.str);
  // Any kind other than 1 reads as a real.
  v.kind = kind == 1 ? ValueKind::String : ValueKind::Real;  // only two kinds exist
}
}  // namespace

// Layout: version, count, then for each variable its index, its plain value, its row count and
// each row's length and elements.
void CVariableList::SaveToStream(CStream& s) const {
  s.WriteInteger(kStoreVersion);
  s.WriteInteger(v_numb);
  for (int32_t i = 0; i < v_numb; ++i) {
    const RVariable& v = v_vars[size_t(i)];
    s.WriteInteger(v.ind);
    WriteValue(s, v.simplevalue);
    s.WriteInteger(int32_t(v.value.size()));
    for (const auto& row : v.value) {
      s.WriteInteger(int32_t(row.size()));
      for (const RValue& e : row) WriteValue(s, e);
    }
  }
}

// The stream advances by exactly the bytes Read consumed. A throw from Read leaves the position
// where it was.
void CVariableList::LoadFromStream(CStream& s) {
  Clear();
  if (s.ReadInteger() != kStoreVersion) return;
  const CStream& in = s;
  CByteReader r(in.Data() + in.Position(), in.Size() - in.Position());
  Read(r);
  s.SetPosition(s.Position() + size_t(r.Used()));
}

// Variable counts are bounded at 24 bytes each, rows at 32000 and 4 bytes each, and elements at
// 32000 and 16 bytes each. reserve only ever grows.
void CVariableList::Read(CByteReader& r) {
  Clear();
  constexpr const char* kBadCount = "bad count in variable store";
  const size_t n = r.Count(std::numeric_limits<int32_t>::max(), kVariableBytes, kBadCount);
  if (v_vars.size() < n) v_vars.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    RVariable& v = Append(r.Int());
    ReadValue(r, v.simplevalue);
    v.value.resize(r.Count(kArraySize, 4, kBadCount));
    for (std::vector<RValue>& row : v.value) {
      row.resize(r.Count(kArraySize, kValueBytes, kBadCount));
      for (RValue& e : row) ReadValue(r, e);
    }
  }
}

// --- Globals ---------------------------------------------------------------

namespace {
// 10000 flags cover user indices 100000..109999.
constexpr size_t kInitialGlobalFlags = 10000;
struct Globals {
  CVariableList store;
  std::vector<uint8_t> flags = std::vector<uint8_t>(kInitialGlobalFlags, 0);  // by index - 100000
};
Globals g_globals;
Globals& G() { return g_globals; }
// Publishes the flags for the inline IsGlobal after any change of their size.
void PublishFlags() { g_global_flags = {g_globals.flags.data(), g_globals.flags.size()}; }
// Runs at static initialization, after g_globals in this file, so IsGlobal sees the initial flags
// from start-up.
struct PublishAtStart {
  PublishAtStart() { PublishFlags(); }
} g_publish_at_start;
}  // namespace

RGlobalFlags g_global_flags;

CVariableList& GlobalVariables() { return G().store; }

// Builtin indices get no flag but still get a global. Resizing to ind - 99000 leaves 1000 spare
// flags: 112345 gives f = 12345 and a size of 13345. The flags are republished because a resize
// can move their data.
void DeclareGlobal(int32_t ind) {
  Globals& g = G();
  if (ind >= kUserVariableBase) {
    size_t f = size_t(ind - kUserVariableBase);
    if (f >= g.flags.size()) g.flags.resize(size_t(ind) - 99000, 0);
    g.flags[f] = 1;
    PublishFlags();
  }
  g.store.Init(ind);
}

// Assigning a fresh store releases the slots, unlike Clear.
void ResetGlobals() {
  Globals& g = G();
  g.store = CVariableList();
  g.flags.assign(kInitialGlobalFlags, 0);
  PublishFlags();
}
const GameTable kGlobalVariablesTable("global variables", ResetStage::Values, ResetGlobals);

// Layout: 700, the store, the flag count, then one boolean per flag.
void SaveGlobalsToStream(CStream& s) {
  Globals& g = G();
  s.WriteInteger(kGlobalsVersion);
  g.store.SaveToStream(s);
  s.WriteInteger(int32_t(g.flags.size()));
  for (uint8_t f : g.flags) s.WriteBoolean(f != 0);
}

// The store is replaced before the flags are read. The new flags are built aside and installed
// only when all of them are read, so a throw leaves the old flags.
void LoadGlobalsFromStream(CStream& s) {
  if (s.ReadInteger() != kGlobalsVersion) return;
  Globals& g = G();
  g.store.LoadFromStream(s);
  const int32_t n = s.ReadInteger();
  // A negative count, or one needing more than 4 bytes per flag beyond what remains, throws before
  // anything is reserved.
  if (n < 0 || uint64_t(n) * 4 > s.Remaining()) throw StreamError("bad count in variable store");
  std::vector<uint8_t> flags;
  flags.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) flags.push_back(s.ReadBoolean() ? 1 : 0);
  g.flags = std::move(flags);
  PublishFlags();
}

}  // namespace zr
