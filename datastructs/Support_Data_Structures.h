// The containers that game code keeps outside any instance: stacks, queues,
// lists, maps, priority queues and grids, with their value comparison, their
// text form and the handle tables through which games use them.
//
// The comparison is tolerant for reals, so it is not a strict weak ordering:
// no standard sorted container or sort algorithm is used with it. The map is
// kept in order by its own insertion rule and searched by its own search, and
// the list is sorted by insertion sort.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "code/RValue.h"

namespace zr {

// ---- Comparison -----------------------------------------------------------------

// The tolerance for reals; starts at 1e-8. 0 means a relative tolerance of
// 1e-12 times the smaller magnitude, but at least 1e-12.
double DsPrecision();
void SetDsPrecision(double precision);
// -1, 0 or 1. Two reals within the tolerance are equal; strings compare by
// their UTF-16 code units; every real sorts before every string.
int CompareValues(const RValue& a, const RValue& b);
inline bool ValuesEqual(const RValue& a, const RValue& b) { return CompareValues(a, b) == 0; }
// The copy of a value that a container keeps: a real without text, a string
// with the real 0.
RValue StoredValue(const RValue& v);

// What reading a text gave.
enum class DsReadResult {
  Ok,
  WrongKind,  // the leading number is not the container's own; nothing changed
  Malformed,  // not hexadecimal, shorter than it says, or impossible counts; nothing changed
};

// ---- Containers -------------------------------------------------------------------

class CDS_Stack {
 public:
  std::vector<RValue> i_val;  // bottom first; the size is the number of elements

  int32_t Size() const { return int32_t(i_val.size()); }
  void Clear() { i_val.clear(); }
  void Push(const RValue& v) { i_val.push_back(StoredValue(v)); }
  // The top value, removed; false when empty.
  bool Pop(RValue& out);
  bool Top(RValue& out) const;
  // The text form (hexadecimal digits of the record); false, with `out`
  // empty, when it would be longer than the longest string.
  bool WriteToString(std::string& out) const;
  DsReadResult ReadFromString(std::string_view text);
};

class CDS_Queue {
 public:
  // The whole array: i_val[i_last] is the head, i_val[i_first - 1] the tail.
  // Removed slots keep what they held; the array grows by 16 and shrinks never.
  std::vector<RValue> i_val;
  int32_t i_first = 0;
  int32_t i_last = 0;

  int32_t Size() const { return i_first - i_last; }
  // Empties the queue; the array keeps its length and contents.
  void Clear() { i_first = i_last = 0; }
  void Enqueue(const RValue& v);
  // The head, removed; false when empty. Compacts the array when more than
  // 16 removed slots lie before the head and they are more than half of i_first.
  bool Dequeue(RValue& out);
  bool Head(RValue& out) const;
  bool Tail(RValue& out) const;
  // The text form (hexadecimal digits of the record); false, with `out`
  // empty, when it would be longer than the longest string.
  bool WriteToString(std::string& out) const;
  DsReadResult ReadFromString(std::string_view text);
};

class CDS_List {
 public:
  std::vector<RValue> i_val;

  int32_t Size() const { return int32_t(i_val.size()); }
  void Clear() { i_val.clear(); }
  void Add(const RValue& v) { i_val.push_back(StoredValue(v)); }
  // Positions outside the range do nothing.
  void Insert(int64_t pos, const RValue& v);
  void Replace(int64_t pos, const RValue& v);
  void Delete(int64_t pos);
  // The first position holding an equal value, or -1.
  int32_t FindIndex(const RValue& v) const;
  // Insertion sort: ascending keeps equal elements in order, descending
  // reverses their order.
  void Sort(bool ascending);
  // 8 x size swaps of two positions drawn from the runner's generator.
  void Shuffle();
  // The text form (hexadecimal digits of the record); false, with `out`
  // empty, when it would be longer than the longest string.
  bool WriteToString(std::string& out) const;
  DsReadResult ReadFromString(std::string_view text);
};

class CDS_Map {
 public:
  std::vector<RValue> i_key;  // ascending by CompareValues; keys may repeat
  std::vector<RValue> i_val;  // the value of the key at the same position

  int32_t Size() const { return int32_t(i_key.size()); }
  void Clear() {
    i_key.clear();
    i_val.clear();
  }
  // Inserts after every key that compares less than or equal to `key`.
  void Add(const RValue& key, const RValue& v);
  // The position of the first key equal to `key`, or -1.
  int32_t Find(const RValue& key) const;
  void Delete(const RValue& key);
  // The first position whose key is not less than `key` (Size() when none),
  // and the last whose key is not greater (-1 when none): halving while more
  // than 8 keys remain, then a linear scan.
  int32_t FirstNotLess(const RValue& key) const;
  int32_t LastNotGreater(const RValue& key) const;
  // The text form (hexadecimal digits of the record); false, with `out`
  // empty, when it would be longer than the longest string.
  bool WriteToString(std::string& out) const;
  DsReadResult ReadFromString(std::string_view text);
};

class CDS_Priority {
 public:
  std::vector<RValue> i_val;       // unordered
  std::vector<RValue> i_priority;  // the priority of the value at the same position

  int32_t Size() const { return int32_t(i_val.size()); }
  void Clear() {
    i_val.clear();
    i_priority.clear();
  }
  void Add(const RValue& v, const RValue& priority);
  // The first position holding an equal value, or -1.
  int32_t FindValue(const RValue& v) const;
  // The first position with the smallest (largest) priority, or -1.
  int32_t FindMin() const;
  int32_t FindMax() const;
  // Removes the entry; the last entry takes its place.
  void RemoveAt(int32_t pos);
  // The text form (hexadecimal digits of the record); false, with `out`
  // empty, when it would be longer than the longest string.
  bool WriteToString(std::string& out) const;
  DsReadResult ReadFromString(std::string_view text);
};

class CDS_Grid {
 public:
  enum class Op { Set, Add, Multiply };
  // Cells that a grid may hold at most (a cell is 48 bytes, so about 200 MB);
  // creating, resizing or reading beyond fails.
  static constexpr int64_t kMaxCells = int64_t(1) << 22;

  int32_t i_w = 0;
  int32_t i_h = 0;
  std::vector<RValue> i_val;  // cell (x, y) at x * i_h + y

  // New size, keeping the cells that remain inside; new cells are the real 0.
  // Negative sizes count as 0. False (nothing changed) beyond kMaxCells.
  bool Resize(int64_t w, int64_t h);
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < i_w && y < i_h; }
  RValue& Cell(int64_t x, int64_t y) { return i_val[size_t(x * i_h + y)]; }
  const RValue& Cell(int64_t x, int64_t y) const { return i_val[size_t(x * i_h + y)]; }
  void Fill(const RValue& v);

  static void Apply(RValue& cell, const RValue& v, Op op);
  void ApplyCell(int64_t x, int64_t y, const RValue& v, Op op);
  void ApplyRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const RValue& v, Op op);
  void ApplyDisk(double xm, double ym, double r, const RValue& v, Op op);
  // The cells of the region of `source` (normalised and clipped) act on the
  // cells of this grid from (xpos, ypos); overlapping copies within one grid
  // behave as if copied from a snapshot.
  void ApplyGridRegion(const CDS_Grid& source, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t xpos,
                       int64_t ypos, Op op);

  // A region clipped to the grid, or a disk's bounding box: empty when x0 > x1 or y0 > y1.
  struct Area {
    int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    bool disk = false;
    double xm = 0, ym = 0, r2 = 0;
    bool Contains(int64_t x, int64_t y) const {
      if (!disk) return true;
      const double dx = double(x) - xm, dy = double(y) - ym;
      return dx * dx + dy * dy <= r2;
    }
  };
  Area Region(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
  Area Disk(double xm, double ym, double r) const;

  enum class Stat { Sum, Max, Min, Mean };
  // Over the real cells of the area; string cells are skipped.
  double Statistic(const Area& a, Stat s) const;
  // The first cell of the area equal to `v`, x by x and by increasing y within x.
  bool FindValue(const Area& a, const RValue& v, int64_t& fx, int64_t& fy) const;
  // 8 x w x h swaps of two cells drawn as x1, x2, y1, y2.
  void Shuffle();
  // The text form (hexadecimal digits of the record); false, with `out`
  // empty, when it would be longer than the longest string.
  bool WriteToString(std::string& out) const;
  DsReadResult ReadFromString(std::string_view text);
};

// ---- Handle tables ------------------------------------------------------------------

// One table per class. Creating takes the lowest empty slot; destroying
// empties it, so handles are reused. The tables live as long as the program.
template <typename T>
class CDSTable {
 public:
  int32_t Create() {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i]) {
        slots_[i] = std::make_unique<T>();
        return int32_t(i);
      }
    }
    if (slots_.size() == slots_.capacity()) slots_.reserve(slots_.size() + 16);
    slots_.push_back(std::make_unique<T>());
    return int32_t(slots_.size() - 1);
  }
  void Destroy(int64_t id) {
    if (T* t = Get(id)) {
      (void)t;
      slots_[size_t(id)].reset();
    }
  }
  T* Get(int64_t id) const {
    return id >= 0 && id < int64_t(slots_.size()) ? slots_[size_t(id)].get() : nullptr;
  }
  void Reset() { slots_.clear(); }

 private:
  std::vector<std::unique_ptr<T>> slots_;
};

CDSTable<CDS_Stack>& DsStacks();
CDSTable<CDS_Queue>& DsQueues();
CDSTable<CDS_List>& DsLists();
CDSTable<CDS_Map>& DsMaps();
CDSTable<CDS_Priority>& DsPriorities();
CDSTable<CDS_Grid>& DsGrids();
// Destroys every container and restores the precision (tests only: the
// tables otherwise live for the whole program).
void ResetDataStructures();

}  // namespace zr
