/*
 * Implements the script-visible containers: a stack, a queue, a list, a sorted map, a priority
 * queue and a column-major grid. Each keeps its elements in RValue vectors and is reached through
 * one process-wide handle table per kind. Ordering goes through CompareValues, whose tolerance for
 * reals is the shared precision that SetDsPrecision sets. Each container writes itself as a
 * CStream record that begins with its kind number and is turned into text by HexText. It reads
 * back through ReadText, which rejects another kind's record and replaces contents only when the
 * whole record decodes. ResetDataStructures empties every table and restores the default
 * precision.
 */
#include "Support_Data_Structures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "code/Function_Math.h"
#include "code/Variable_Class.h"
#include "runner/Game_Tables.h"
#include "runner/Support_Stream.h"

namespace zr {

namespace {
// The record as text: two digits a byte, within the longest string.
bool HexText(const CStream& s, std::string& out) {
  // out is cleared first, so a refused record leaves the caller an empty string.
  out.clear();
  // The text has two characters per byte, so a stream longer than half the longest string would
  // give text beyond it. The check runs before conversion, so no oversized text is ever built.
  if (s.Size() > kMaxStringBytes / 2) return false;
  out = s.ConvertToString();
  return true;
}
}  // namespace

// ---- Comparison -----------------------------------------------------------------

namespace {
constexpr double kDefaultPrecision = 1e-8;
// Shared by all containers and comparisons. It is set by ds_set_precision and restored by
// ResetDataStructures.
double g_precision = kDefaultPrecision;
}  // namespace

double DsPrecision() { return g_precision; }
// The sign is dropped, so -0.001 and 0.001 give the same tolerance.
void SetDsPrecision(double precision) { g_precision = std::fabs(precision); }

int CompareValues(const RValue& a, const RValue& b) {
  if (a.IsReal() && b.IsReal()) {
    // NaN after every other real and never equal, so sorting keeps one order.
    if (std::isnan(a.val) || std::isnan(b.val)) return std::isnan(a.val) ? 1 : -1;
    // A precision of 0 switches to a relative tolerance. For 1e6 and 1e6 + 0.0005 it is max(1e-12
    // * 1e6, 1e-12) = 1e-6. The difference of 5e-4 is larger, so the two differ. The 1e-12 floor
    // applies near zero.
    double tol = g_precision;
    if (tol == 0.0) tol = std::max(1e-12 * std::min(std::fabs(a.val), std::fabs(b.val)), 1e-12);
    // With the default 1e-8, 1.0 and 1.000000005 compare equal. The tolerance is not transitive: a
    // chain of values, each within it of the next, can span more than it.
    if (std::fabs(a.val - b.val) <= tol) return 0;
    return a.val < b.val ? -1 : 1;
  }
  if (a.IsString() && b.IsString()) {
    // Reduces whatever sign CompareTexts returns to -1, 0 or 1.
    const int c = CompareTexts(a.str, b.str);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Reached when the kinds differ or either value is neither real nor string. A real a sorts
  // first; otherwise a sorts after b.
  return a.IsReal() ? -1 : 1;
}

RValue StoredValue(const RValue& v) {
  // Containers hold only strings and reals. A string keeps its text, and any other kind becomes a
  // real carrying val.
  return v.IsString() ? RValue::String(v.str) : RValue::Real(v.val);
}

// ---- Text form ------------------------------------------------------------------------

namespace {

// The first integer of each record. ReadText compares it with the reading container's own number,
// so text written by another kind yields WrongKind.
enum : int32_t {
  kStackId = 101,
  kQueueId = 201,
  kListId = 301,
  kMapId = 401,
  kPriorityId = 501,
  kGridId = 601,
};

// Every value takes at least 16 bytes (kind, real, string length), so a count
// that the remaining bytes cannot hold is refused before anything is allocated.
constexpr size_t kMinValueBytes = 16;

// Every value needs at least 16 bytes, so 160 remaining bytes admit at most 10 values. A negative
// count fails before the unsigned cast.
bool CountFits(const CStream& s, int64_t n) { return n >= 0 && uint64_t(n) <= s.Remaining() / kMinValueBytes; }

void WriteValue(CStream& s, const RValue& v) {
  // Every kind writes the same three fields; a real writes an empty string as its third field.
  s.WriteInteger(int32_t(v.kind));
  s.WriteReal(v.val);
  s.WriteString(v.IsString() ? std::string_view(v.str) : std::string_view());
}

bool ReadValue(CStream& s, RValue& v) {
  // All three fields are read before the kind decides which are kept, so the stream position stays
  // aligned. A string's val becomes 0 whatever real was stored.
  const int32_t kind = s.ReadInteger();
  if (kind != 0 && kind != 1) return false;
  const double val = s.ReadReal();
  std::string str = s.ReadString();
  if (kind == 1) {
    v.kind = ValueKind::String;
    v.val = 0.0;
    v.str = std::move(str);
  } else {
    v = RValue::Real(val);
  }
  return true;
}

bool ReadValues(CStream& s, std::vector<RValue>& out, int32_t n) {
  // The count is checked against the remaining bytes before resize, so a huge count from damaged
  // text allocates nothing. After a failed value, out is only partly filled, and every caller
  // discards it.
  if (!CountFits(s, n)) return false;
  out.resize(size_t(n));
  for (RValue& v : out)
    if (!ReadValue(s, v)) return false;
  return true;
}

// Decodes `text`, checks the leading number and runs `body` on the rest;
// `body` fills a fresh container and returns false when the content is impossible.
template <typename Body>
DsReadResult ReadText(std::string_view text, int32_t id, Body body) {
  CStream s;
  // Text that does not decode at all is Malformed before any field is read.
  if (!s.ConvertFromString(text)) return DsReadResult::Malformed;
  // Reads that run out of data throw StreamError, which is reported here as Malformed, the same as
  // a body returning false.
  try {
    if (s.ReadInteger() != id) return DsReadResult::WrongKind;
    return body(s) ? DsReadResult::Ok : DsReadResult::Malformed;
  } catch (const StreamError&) {
    return DsReadResult::Malformed;
  }
}

}  // namespace

// ---- Stack ----------------------------------------------------------------------------------

bool CDS_Stack::Pop(RValue& out) {
  if (i_val.empty()) return false;
  // The element is moved out and then popped. Top below copies instead and leaves the stack
  // unchanged.
  out = std::move(i_val.back());
  i_val.pop_back();
  return true;
}

bool CDS_Stack::Top(RValue& out) const {
  if (i_val.empty()) return false;
  out = i_val.back();
  return true;
}

bool CDS_Stack::WriteToString(std::string& out) const {
  CStream s;
  // The record holds the kind number, the count, then the values from bottom to top.
  s.WriteInteger(kStackId);
  s.WriteInteger(Size());
  for (const RValue& v : i_val) WriteValue(s, v);
  return HexText(s, out);
}

DsReadResult CDS_Stack::ReadFromString(std::string_view text) {
  return ReadText(text, kStackId, [this](CStream& s) {
    std::vector<RValue> vals;
    // The count is read inside the call and checked by ReadValues; i_val is replaced only after
    // every value decoded.
    if (!ReadValues(s, vals, s.ReadInteger())) return false;
    i_val = std::move(vals);
    return true;
  });
}

// ---- Queue ----------------------------------------------------------------------------------

void CDS_Queue::Enqueue(const RValue& v) {
  // i_first is the next free slot and i_last the oldest element, so the live elements are [i_last,
  // i_first). When i_first reaches the end, the vector grows by 16 slots.
  if (i_first >= int32_t(i_val.size())) i_val.resize(i_val.size() + 16);
  i_val[size_t(i_first)] = StoredValue(v);
  ++i_first;
}

bool CDS_Queue::Dequeue(RValue& out) {
  if (i_first <= i_last) return false;
  // The value is copied, not moved, so the consumed slot keeps what it held.
  out = i_val[size_t(i_last)];
  ++i_last;
  // Compacts once more than 16 slots are consumed and they outnumber the live ones. For example,
  // i_last 17 and i_first 30 give 34 > 30, so 13 elements move to slots 0..12, i_first becomes 13
  // and i_last 0. This keeps a steady enqueue and dequeue from growing the vector without bound.
  if (i_last > 16 && int64_t(i_last) * 2 > int64_t(i_first)) {
    // The slots behind the moved elements keep what they held.
    const int32_t n = i_first - i_last;
    for (int32_t i = 0; i < n; ++i) i_val[size_t(i)] = i_val[size_t(i + i_last)];
    i_first = n;
    i_last = 0;
  }
  return true;
}

bool CDS_Queue::Head(RValue& out) const {
  if (i_first <= i_last) return false;
  out = i_val[size_t(i_last)];
  return true;
}

bool CDS_Queue::Tail(RValue& out) const {
  if (i_first <= i_last) return false;
  // i_first - 1 is the newest element.
  out = i_val[size_t(i_first - 1)];
  return true;
}

bool CDS_Queue::WriteToString(std::string& out) const {
  CStream s;
  s.WriteInteger(kQueueId);
  // Both indices and every slot are written, consumed ones included, so a read restores the same
  // layout.
  s.WriteInteger(i_first);
  s.WriteInteger(i_last);
  s.WriteInteger(int32_t(i_val.size()));
  for (const RValue& v : i_val) WriteValue(s, v);
  return HexText(s, out);
}

DsReadResult CDS_Queue::ReadFromString(std::string_view text) {
  return ReadText(text, kQueueId, [this](CStream& s) {
    const int32_t first = s.ReadInteger();
    const int32_t last = s.ReadInteger();
    const int32_t length = s.ReadInteger();
    // Requires 0 <= last <= first <= length; first 5, last 2, length 4 is refused. Any other
    // layout would make later indexing leave the vector.
    if (last < 0 || last > first || first > length) return false;
    std::vector<RValue> vals;
    if (!ReadValues(s, vals, length)) return false;
    i_val = std::move(vals);
    i_first = first;
    i_last = last;
    return true;
  });
}

// ---- List -----------------------------------------------------------------------------------

void CDS_List::Insert(int64_t pos, const RValue& v) {
  // pos equal to the size appends; any other out-of-range position is ignored.
  if (pos < 0 || pos > int64_t(i_val.size())) return;
  i_val.insert(i_val.begin() + pos, StoredValue(v));
}

void CDS_List::Replace(int64_t pos, const RValue& v) {
  if (pos < 0 || pos >= int64_t(i_val.size())) return;
  i_val[size_t(pos)] = StoredValue(v);
}

void CDS_List::Delete(int64_t pos) {
  if (pos < 0 || pos >= int64_t(i_val.size())) return;
  i_val.erase(i_val.begin() + pos);
}

int32_t CDS_List::FindIndex(const RValue& v) const {
  for (size_t i = 0; i < i_val.size(); ++i)
    if (ValuesEqual(i_val[i], v)) return int32_t(i);
  return -1;
}

void CDS_List::Sort(bool ascending) {
  // Insertion sort, quadratic in the number of elements. Ascending shifts only strictly greater
  // values, so equal values keep their order. Descending shifts while the earlier value is not
  // greater, so equal values reverse: 2a, 2b gives 2b, 2a.
  const size_t n = i_val.size();
  for (size_t i = 1; i < n; ++i) {
    RValue cur = std::move(i_val[i]);
    size_t j = i;
    if (ascending) {
      while (j > 0 && CompareValues(i_val[j - 1], cur) > 0) {
        i_val[j] = std::move(i_val[j - 1]);
        --j;
      }
    } else {
      while (j > 0 && CompareValues(i_val[j - 1], cur) <= 0) {
        i_val[j] = std::move(i_val[j - 1]);
        --j;
      }
    }
    i_val[j] = std::move(cur);
  }
}

void CDS_List::Shuffle() {
  const int64_t n = int64_t(i_val.size());
  // Makes 8n swaps of random pairs, and a pair may repeat an index. With n 0 the loop never runs,
  // so RandomBelow is never called with 0.
  for (int64_t k = 0; k < 8 * n; ++k) {
    const uint32_t a = RandomBelow(n);
    const uint32_t b = RandomBelow(n);
    std::swap(i_val[a], i_val[b]);
  }
}

bool CDS_List::WriteToString(std::string& out) const {
  CStream s;
  // Same record layout as the stack: kind number, count, then the values in index order.
  s.WriteInteger(kListId);
  s.WriteInteger(Size());
  for (const RValue& v : i_val) WriteValue(s, v);
  return HexText(s, out);
}

DsReadResult CDS_List::ReadFromString(std::string_view text) {
  return ReadText(text, kListId, [this](CStream& s) {
    std::vector<RValue> vals;
    if (!ReadValues(s, vals, s.ReadInteger())) return false;
    i_val = std::move(vals);
    return true;
  });
}

// ---- Map -------------------------------------------------------------------------------------

int32_t CDS_Map::FirstNotLess(const RValue& key) const {
  // A binary search narrows the range to at most 8 candidates, then a scan returns the first index
  // whose key is not less than key, or Size when all keys are less. This requires i_key to be
  // sorted by CompareValues, which Add keeps.
  int32_t lo = 0, hi = Size();
  while (hi - lo > 8) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (CompareValues(i_key[size_t(mid)], key) < 0) lo = mid + 1;
    else hi = mid;
  }
  for (int32_t i = lo; i < hi; ++i)
    if (CompareValues(i_key[size_t(i)], key) >= 0) return i;
  return hi;
}

int32_t CDS_Map::LastNotGreater(const RValue& key) const {
  int32_t lo = 0, hi = Size();  // the answer lies in [lo - 1, hi)
  // lo moves to mid itself rather than mid + 1 because key[mid] <= key may be the answer. Returns
  // -1 when every key is greater.
  while (hi - lo > 8) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (CompareValues(i_key[size_t(mid)], key) > 0) hi = mid;
    else lo = mid;
  }
  for (int32_t i = hi - 1; i >= lo; --i)
    if (CompareValues(i_key[size_t(i)], key) <= 0) return i;
  return lo - 1;
}

void CDS_Map::Add(const RValue& key, const RValue& v) {
  // Inserting after the last key not greater keeps i_key sorted and puts a duplicate after its
  // equals. Adding 3 to keys 1, 3, 5 gives pos 1 + 1 = 2 and keys 1, 3, 3, 5. Both vectors insert
  // at the same pos, so each key stays paired with its value.
  const int32_t pos = LastNotGreater(key) + 1;
  i_key.insert(i_key.begin() + pos, StoredValue(key));
  i_val.insert(i_val.begin() + pos, StoredValue(v));
}

int32_t CDS_Map::Find(const RValue& key) const {
  // Returns the first of several equal keys, or -1 when none compares equal.
  const int32_t p = FirstNotLess(key);
  return p < Size() && CompareValues(i_key[size_t(p)], key) == 0 ? p : -1;
}

void CDS_Map::Delete(const RValue& key) {
  // Removes only the first of several equal keys.
  const int32_t p = Find(key);
  if (p < 0) return;
  i_key.erase(i_key.begin() + p);
  i_val.erase(i_val.begin() + p);
}

bool CDS_Map::WriteToString(std::string& out) const {
  CStream s;
  s.WriteInteger(kMapId);
  s.WriteInteger(Size());
  // All keys in order, then all values in the same order.
  for (const RValue& k : i_key) WriteValue(s, k);
  for (const RValue& v : i_val) WriteValue(s, v);
  return HexText(s, out);
}

DsReadResult CDS_Map::ReadFromString(std::string_view text) {
  return ReadText(text, kMapId, [this](CStream& s) {
    const int32_t n = s.ReadInteger();
    // Multiplies in 64 bits so a count near the int32 limit cannot overflow. Checking 2n first
    // refuses a record whose values could not fit before any key is read.
    if (!CountFits(s, int64_t(n) * 2)) return false;
    std::vector<RValue> keys, vals;
    if (!ReadValues(s, keys, n) || !ReadValues(s, vals, n)) return false;
    i_key = std::move(keys);
    i_val = std::move(vals);
    return true;
  });
}

// ---- Priority queue --------------------------------------------------------------------------

void CDS_Priority::Add(const RValue& v, const RValue& priority) {
  // Entries are kept unordered; FindMin and FindMax scan all of them on each call.
  i_val.push_back(StoredValue(v));
  i_priority.push_back(StoredValue(priority));
}

int32_t CDS_Priority::FindValue(const RValue& v) const {
  for (size_t i = 0; i < i_val.size(); ++i)
    if (ValuesEqual(i_val[i], v)) return int32_t(i);
  return -1;
}

int32_t CDS_Priority::FindMin() const {
  int32_t best = -1;
  for (int32_t i = 0; i < Size(); ++i)
    if (best < 0 || CompareValues(i_priority[size_t(i)], i_priority[size_t(best)]) < 0) best = i;
  return best;
}

int32_t CDS_Priority::FindMax() const {
  int32_t best = -1;
  for (int32_t i = 0; i < Size(); ++i)
    if (best < 0 || CompareValues(i_priority[size_t(i)], i_priority[size_t(best)]) > 0) best = i;
  return best;
}

void CDS_Priority::RemoveAt(int32_t pos) {
  // Removal moves the last entry into pos, so it takes constant time but reorders entries. Which
  // equal value FindValue finds first, and which tie FindMin or FindMax picks, can change
  // afterwards.
  if (pos < 0 || pos >= Size()) return;
  const size_t last = i_val.size() - 1;
  if (size_t(pos) != last) {
    i_val[size_t(pos)] = std::move(i_val[last]);
    i_priority[size_t(pos)] = std::move(i_priority[last]);
  }
  i_val.pop_back();
  i_priority.pop_back();
}

bool CDS_Priority::WriteToString(std::string& out) const {
  CStream s;
  s.WriteInteger(kPriorityId);
  s.WriteInteger(Size());
  // All priorities first, then all values; ReadFromString reads them back in that order.
  for (const RValue& p : i_priority) WriteValue(s, p);
  for (const RValue& v : i_val) WriteValue(s, v);
  return HexText(s, out);
}

DsReadResult CDS_Priority::ReadFromString(std::string_view text) {
  return ReadText(text, kPriorityId, [this](CStream& s) {
    const int32_t n = s.ReadInteger();
    if (!CountFits(s, int64_t(n) * 2)) return false;
    std::vector<RValue> prios, vals;
    if (!ReadValues(s, prios, n) || !ReadValues(s, vals, n)) return false;
    i_priority = std::move(prios);
    i_val = std::move(vals);
    return true;
  });
}

// ---- Grid ---------------------------------------------------------------------------------------

bool CDS_Grid::Resize(int64_t w, int64_t h) {
  // Negative sizes become 0.
  w = std::max<int64_t>(w, 0);
  h = std::max<int64_t>(h, 0);
  // Each side is checked alone before the product is formed.
  if (w > kMaxCells || h > kMaxCells || w * h > kMaxCells) return false;
  // Resizing to the current size keeps all contents without copying.
  if (w == i_w && h == i_h) return true;
  std::vector<RValue> cells(size_t(w * h));
  // The overlapping cells keep their (x, y) and are moved into the new column-major layout at x *
  // h + y. In a 2 by 4 grid, cell (1, 1) lands at 1 * 4 + 1 = 5. i_w and i_h change only after the
  // loop, while Cell still addresses the old layout. New cells hold a default RValue.
  const int64_t cw = std::min<int64_t>(w, i_w), ch = std::min<int64_t>(h, i_h);
  for (int64_t x = 0; x < cw; ++x)
    for (int64_t y = 0; y < ch; ++y) cells[size_t(x * h + y)] = std::move(Cell(x, y));
  i_val = std::move(cells);
  i_w = int32_t(w);
  i_h = int32_t(h);
  return true;
}

void CDS_Grid::Fill(const RValue& v) {
  // The value is converted once, then copied into every cell.
  const RValue s = StoredValue(v);
  for (RValue& c : i_val) c = s;
}

void CDS_Grid::Apply(RValue& cell, const RValue& v, Op op) {
  switch (op) {
    case Op::Set:
      // Skips assigning a cell to itself.
      if (&cell != &v) cell = StoredValue(v);
      break;
    case Op::Add:
      if (cell.IsReal() && v.IsReal()) {
        cell.val += v.val;
      } else if (cell.IsString() && v.IsString()) {
        // A string that would pass the language's limit is left as it is.
        if (cell.str.size() + v.str.size() > kMaxStringBytes) break;
        // When cell and v are the same object, a separate copy of the text is appended.
        if (&cell == &v) cell.str.append(std::string(v.str));
        else cell.str.append(v.str);
      } else {
        // Mixed kinds are replaced, so adding a real to a string cell turns the cell into that
        // real.
        cell = StoredValue(v);
      }
      break;
    case Op::Multiply:
      // Only a real times a real changes the cell; any other pairing leaves it as it was.
      if (cell.IsReal() && v.IsReal()) cell.val *= v.val;
      break;
  }
}

void CDS_Grid::ApplyCell(int64_t x, int64_t y, const RValue& v, Op op) {
  if (Inside(x, y)) Apply(Cell(x, y), v, op);
}

CDS_Grid::Area CDS_Grid::Region(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
  Area a;
  // Corners may come in either order and are clipped to 0..w-1 and 0..h-1. In a 10-wide grid, x1 =
  // 8 and x2 = 15 give columns 8 to 9.
  a.x0 = std::max<int64_t>(std::min(x1, x2), 0);
  a.x1 = std::min<int64_t>(std::max(x1, x2), int64_t(i_w) - 1);
  a.y0 = std::max<int64_t>(std::min(y1, y2), 0);
  a.y1 = std::min<int64_t>(std::max(y1, y2), int64_t(i_h) - 1);
  if (a.x0 > a.x1 || a.y0 > a.y1) return Area{};  // no cell: no column to walk either
  return a;
}

CDS_Grid::Area CDS_Grid::Disk(double xm, double ym, double r) const {
  Area a;
  // NaN input or a grid with no cells gives the default Area.
  if (std::isnan(xm) || std::isnan(ym) || std::isnan(r) || i_w == 0 || i_h == 0) return a;
  // The circle's bounding box is widened to whole cells and clipped to the grid; Contains then
  // decides each cell. A centre of 2.5 and a radius of 1 give columns floor 1.5 = 1 to ceil 3.5 =
  // 4.
  const double x0 = std::max(std::floor(xm - r), 0.0), x1 = std::min(std::ceil(xm + r), double(i_w - 1));
  const double y0 = std::max(std::floor(ym - r), 0.0), y1 = std::min(std::ceil(ym + r), double(i_h - 1));
  // The negated tests catch a box lying wholly outside the grid.
  if (!(x0 <= x1) || !(y0 <= y1)) return a;
  a.x0 = int64_t(x0);
  a.x1 = int64_t(x1);
  a.y0 = int64_t(y0);
  a.y1 = int64_t(y1);
  a.disk = true;
  a.xm = xm;
  a.ym = ym;
  // The radius is stored squared for Contains.
  a.r2 = r * r;
  return a;
}

void CDS_Grid::ApplyRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const RValue& v, Op op) {
  const Area a = Region(x1, y1, x2, y2);
  for (int64_t x = a.x0; x <= a.x1; ++x)
    for (int64_t y = a.y0; y <= a.y1; ++y) Apply(Cell(x, y), v, op);
}

void CDS_Grid::ApplyDisk(double xm, double ym, double r, const RValue& v, Op op) {
  const Area a = Disk(xm, ym, r);
  for (int64_t x = a.x0; x <= a.x1; ++x)
    for (int64_t y = a.y0; y <= a.y1; ++y)
      if (a.Contains(x, y)) Apply(Cell(x, y), v, op);
}

void CDS_Grid::ApplyGridRegion(const CDS_Grid& src, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t xpos,
                               int64_t ypos, Op op) {
  // Far beyond any grid; keeps the arithmetic below from overflowing.
  constexpr int64_t kFar = int64_t(1) << 40;
  // Clamping keeps later subtractions such as a.x0 - xpos and xpos - a.x0 within int64.
  xpos = std::clamp(xpos, -kFar, kFar);
  ypos = std::clamp(ypos, -kFar, kFar);
  Area a = src.Region(x1, y1, x2, y2);
  // A negative position cuts off the source columns that would land left of the destination. A
  // region of columns 0..9 with xpos -3 starts at source column 3, which is placed in column 0.
  if (xpos < 0) {
    a.x0 -= xpos;
    xpos = 0;
  }
  if (ypos < 0) {
    a.y0 -= ypos;
    ypos = 0;
  }
  // Clips the region to the columns and rows that still fit in the destination from xpos and ypos
  // on.
  a.x1 = std::min(a.x1, a.x0 + (int64_t(i_w) - 1 - xpos));
  a.y1 = std::min(a.y1, a.y0 + (int64_t(i_h) - 1 - ypos));
  if (a.x0 > a.x1 || a.y0 > a.y1) return;
  const int64_t dx = xpos - a.x0, dy = ypos - a.y0;
  // Visiting away from the direction of the shift reads every source cell
  // before it is overwritten when both grids are the same.
  const bool right_to_left = a.x0 < xpos, bottom_to_top = a.y0 < ypos;
  const int64_t nx = a.x1 - a.x0 + 1, ny = a.y1 - a.y0 + 1;
  // For example, copying columns 0..4 of a grid onto itself at xpos 2 visits 4, 3, 2, 1, 0. Column
  // 4 lands in 6, and column 2 is read before column 0 overwrites it.
  for (int64_t i = 0; i < nx; ++i) {
    const int64_t x = right_to_left ? a.x1 - i : a.x0 + i;
    for (int64_t j = 0; j < ny; ++j) {
      const int64_t y = bottom_to_top ? a.y1 - j : a.y0 + j;
      Apply(Cell(x + dx, y + dy), src.Cell(x, y), op);
    }
  }
}

double CDS_Grid::Statistic(const Area& a, Stat s) const {
  // These starting bounds are what Max and Min return when the area holds no real cell.
  double sum = 0.0, lo = 100000000.0, hi = -100000000.0;
  int64_t count = 0;
  bool any = false;
  for (int64_t x = a.x0; x <= a.x1; ++x) {
    for (int64_t y = a.y0; y <= a.y1; ++y) {
      // Cells outside a disk and non-real cells are skipped and do not count toward the mean.
      if (!a.Contains(x, y)) continue;
      const RValue& c = Cell(x, y);
      if (!c.IsReal()) continue;
      sum += c.val;
      if (!any || c.val < lo) lo = c.val;
      if (!any || c.val > hi) hi = c.val;
      any = true;
      ++count;
    }
  }
  switch (s) {
    case Stat::Sum: return sum;
    case Stat::Max: return hi;
    case Stat::Min: return lo;
    // The mean is taken over real cells only, and is 0 when there are none.
    case Stat::Mean: return count ? sum / double(count) : 0.0;
  }
  return 0.0;
}

bool CDS_Grid::FindValue(const Area& a, const RValue& v, int64_t& fx, int64_t& fy) const {
  // Searches in column order and returns the first match, assigning fx and fy only when one is
  // found.
  for (int64_t x = a.x0; x <= a.x1; ++x) {
    for (int64_t y = a.y0; y <= a.y1; ++y) {
      if (a.Contains(x, y) && ValuesEqual(Cell(x, y), v)) {
        fx = x;
        fy = y;
        return true;
      }
    }
  }
  return false;
}

void CDS_Grid::Shuffle() {
  // Makes 8 swaps per cell. When either side is 0 the total is 0, so RandomBelow is never called
  // with 0.
  const int64_t total = 8 * int64_t(i_w) * int64_t(i_h);
  for (int64_t k = 0; k < total; ++k) {
    const uint32_t x1 = RandomBelow(i_w);
    const uint32_t x2 = RandomBelow(i_w);
    const uint32_t y1 = RandomBelow(i_h);
    const uint32_t y2 = RandomBelow(i_h);
    std::swap(Cell(x1, y1), Cell(x2, y2));
  }
}

bool CDS_Grid::WriteToString(std::string& out) const {
  CStream s;
  s.WriteInteger(kGridId);
  // The record holds the kind number, width, height, then all w * h cells.
  s.WriteInteger(i_w);
  s.WriteInteger(i_h);
  for (const RValue& v : i_val) WriteValue(s, v);  // column by column
  return HexText(s, out);
}

DsReadResult CDS_Grid::ReadFromString(std::string_view text) {
  return ReadText(text, kGridId, [this](CStream& s) {
    const int32_t w = s.ReadInteger();
    const int32_t h = s.ReadInteger();
    // The sizes a grid may be made with, even when one of them is 0.
    if (w < 0 || h < 0 || w > kMaxCells || h > kMaxCells) return false;
    // The product is taken in 64 bits so two large sides cannot overflow before the checks.
    const int64_t cells = int64_t(w) * int64_t(h);
    if (cells > kMaxCells || !CountFits(s, cells)) return false;
    std::vector<RValue> vals;
    if (!ReadValues(s, vals, int32_t(cells))) return false;
    i_val = std::move(vals);
    i_w = w;
    i_h = h;
    return true;
  });
}

// ---- Handle tables ---------------------------------------------------------------------------------

CDSTable<CDS_Stack>& DsStacks() {
  // A function-local static, built on first call; every routine for this kind shares it.
  static CDSTable<CDS_Stack> t;
  return t;
}
CDSTable<CDS_Queue>& DsQueues() {
  static CDSTable<CDS_Queue> t;
  return t;
}
CDSTable<CDS_List>& DsLists() {
  static CDSTable<CDS_List> t;
  return t;
}
CDSTable<CDS_Map>& DsMaps() {
  static CDSTable<CDS_Map> t;
  return t;
}
CDSTable<CDS_Priority>& DsPriorities() {
  static CDSTable<CDS_Priority> t;
  return t;
}
CDSTable<CDS_Grid>& DsGrids() {
  static CDSTable<CDS_Grid> t;
  return t;
}

void ResetDataStructures() {
  // Every table is reset and the precision returns to its default, so nothing carries over past
  // this reset.
  DsStacks().Reset();
  DsQueues().Reset();
  DsLists().Reset();
  DsMaps().Reset();
  DsPriorities().Reset();
  DsGrids().Reset();
  g_precision = kDefaultPrecision;
}
// Registers ResetDataStructures under the name "data structures" for the ResetStage::Values stage.
const GameTable kDataStructuresTable("data structures", ResetStage::Values, ResetDataStructures);

}  // namespace zr
