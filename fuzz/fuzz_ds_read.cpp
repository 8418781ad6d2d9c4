// libFuzzer target for the text forms of the ds_ containers (what ds_*_read
// reads). The first byte picks the container (its value mod 6: stack, queue,
// list, map, priority queue, grid); with its high bit set the remaining bytes
// are the stream itself and are turned into its hexadecimal text first, so
// the fuzzer works on the layout, otherwise they are the text as a game would
// hand it over. A text that does not read must leave the container as it was;
// one that reads must write back a text that reads to the same container, and
// the container must then stand up to its own operations.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datastructs/Support_Data_Structures.h"

namespace {

using namespace zr;

std::string Hex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

void Exercise(CDS_Stack& c) {
  RValue v;
  while (c.Pop(v)) {
  }
}
void Exercise(CDS_Queue& c) {
  RValue v;
  c.Tail(v);
  while (c.Dequeue(v)) {
  }
  c.Enqueue(RValue::Real(1));
}
bool IsNan(const RValue& v) { return v.IsReal() && std::isnan(v.val); }

void Exercise(CDS_List& c) {
  c.Sort(true);
  // In order, NaNs (never equal, not even to themselves) after the other reals.
  for (int32_t i = 0; i + 1 < c.Size(); ++i) {
    const RValue &a = c.i_val[size_t(i)], &b = c.i_val[size_t(i + 1)];
    if (CompareValues(a, b) > 0 && !(IsNan(a) && IsNan(b))) std::abort();
  }
  if (c.Size() > 0 && !IsNan(c.i_val.back()) && c.FindIndex(c.i_val.back()) < 0) std::abort();
  c.Sort(false);
  c.Insert(c.Size() / 2, RValue::String("x"));
  c.Delete(0);
}
void Exercise(CDS_Map& c) {
  // Keys read from a text need not be in order; the searches must still stay
  // inside the map.
  for (int32_t i = 0; i < c.Size() && i < 64; ++i) {
    const RValue key = c.i_key[size_t(i)];
    const int32_t lo = c.FirstNotLess(key), hi = c.LastNotGreater(key), at = c.Find(key);
    if (lo < 0 || lo > c.Size() || hi < -1 || hi >= c.Size() || at < -1 || at >= c.Size()) std::abort();
  }
  c.Add(RValue::Real(0.5), RValue::String("half"));
  if (c.Size() > 0) c.Delete(c.i_key.front());
}
void Exercise(CDS_Priority& c) {
  for (int32_t p = c.FindMin(); p >= 0; p = c.FindMin()) c.RemoveAt(p);
  if (c.Size() != 0) std::abort();
}
void Exercise(CDS_Grid& c) {
  if (int64_t(c.i_w) * c.i_h != int64_t(c.i_val.size())) std::abort();
  const CDS_Grid::Area all = c.Region(0, 0, c.i_w - 1, c.i_h - 1);
  c.Statistic(all, CDS_Grid::Stat::Mean);
  int64_t fx = 0, fy = 0;
  if (c.FindValue(all, RValue::Real(0), fx, fy) && !c.Inside(fx, fy)) std::abort();
  c.ApplyDisk(c.i_w / 2.0, c.i_h / 2.0, 2, RValue::String("d"), CDS_Grid::Op::Add);
  c.Resize(c.i_w + 1, c.i_h);
}

// The text of `c`; texts this short always fit.
template <class T>
std::string Text(const T& c) {
  std::string out;
  if (!c.WriteToString(out)) std::abort();
  return out;
}

template <class T>
void Check(std::string_view text) {
  T c;
  if constexpr (requires { c.Push(RValue()); }) c.Push(RValue::Real(7));
  const std::string before = Text(c);
  if (c.ReadFromString(text) != DsReadResult::Ok) {
    if (Text(c) != before) std::abort();  // a refused text changes nothing
    return;
  }
  const std::string written = Text(c);
  T again;
  if (again.ReadFromString(written) != DsReadResult::Ok || Text(again) != written) std::abort();
  Exercise(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text = data[0] & 0x80 ? Hex(data + 1, size - 1)
                                           : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: Check<CDS_Stack>(text); break;
    case 1: Check<CDS_Queue>(text); break;
    case 2: Check<CDS_List>(text); break;
    case 3: Check<CDS_Map>(text); break;
    case 4: Check<CDS_Priority>(text); break;
    default: Check<CDS_Grid>(text); break;
  }
  return 0;
}
