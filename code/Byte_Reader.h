// Reading saved values where their bytes lie: little-endian integers and
// reals, booleans as integers above 0 and texts with their length in front,
// the format the stream writes. One bounds check per value, so that data of
// millions of values reads at the speed of memory.
//
// The bytes are either all in memory, or they come from a source (a file)
// in pieces through a window of the reader's own: a value that needs bytes
// past the window's end moves the window on. Either way the reader knows how
// many bytes the whole data has left, so that a count can be checked against
// them before anything is made for it. Reading past the end of the data
// throws StreamError.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace zr {

// Where a reader's bytes come from when they are not all in memory.
class CByteSource {
 public:
  virtual ~CByteSource() = default;
  // Reads up to `n` (at least 1) bytes into `dst` and returns how many; 0
  // when the source has ended. Throws StreamError when it cannot be read.
  virtual size_t Read(uint8_t* dst, size_t n) = 0;
};

class CByteReader {
 public:
  static constexpr size_t kDefaultWindow = size_t(256) << 10;

  // The `n` bytes at `data`, which must outlive the reader.
  CByteReader(const uint8_t* data, size_t n) : p_(data), end_(data + n) {}
  // The first `size` bytes of `source` (which must outlive the reader),
  // through a window of `window` bytes (more when one text needs more).
  // Data that ends before `size` bytes is damaged.
  CByteReader(CByteSource& source, uint64_t size, size_t window = kDefaultWindow);
  CByteReader(const CByteReader&) = delete;
  CByteReader& operator=(const CByteReader&) = delete;

  // Bytes of the data not yet read.
  uint64_t Left() const { return uint64_t(end_ - p_) + unread_; }
  // Bytes read so far.
  uint64_t Used() const { return size_ - Left(); }

  int32_t Int() {
    Need(4);
    uint32_t u;
    std::memcpy(&u, p_, 4);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap32(u);
    p_ += 4;
    return int32_t(u);
  }
  double Real() {
    Need(8);
    uint64_t u;
    std::memcpy(&u, p_, 8);
    if constexpr (std::endian::native == std::endian::big) u = __builtin_bswap64(u);
    p_ += 8;
    return std::bit_cast<double>(u);
  }
  bool Boolean() { return Int() > 0; }
  // A text; a length of 0 or less is the empty text. `out` keeps its storage.
  void Text(std::string& out) {
    const int32_t n = Int();
    if (n <= 0) {
      out.clear();
      return;
    }
    Need(size_t(n));
    out.assign(reinterpret_cast<const char*>(p_), size_t(n));
    p_ += n;
  }
  std::string Text() {
    std::string s;
    Text(s);
    return s;
  }
  // A count of at most `max` records of at least `min_bytes` each that the
  // data left can hold; throws StreamError with `what` otherwise.
  size_t Count(int32_t max, uint64_t min_bytes, const char* what) {
    const int32_t n = Int();
    if (n < 0 || n > max || uint64_t(n) * min_bytes > Left()) Fail(what);
    return size_t(n);
  }

  [[noreturn]] static void Fail(const char* what);

 private:
  void Need(size_t n) {
    if (size_t(end_ - p_) < n) Fill(n);
  }
  // Moves the window on so that it holds at least `n` bytes.
  void Fill(size_t n);

  const uint8_t* p_;
  const uint8_t* end_;
  CByteSource* source_ = nullptr;
  uint64_t size_ = uint64_t(end_ - p_);
  uint64_t unread_ = 0;  // bytes of the source not yet in the window
  std::unique_ptr<uint8_t[]> window_;
  size_t capacity_ = 0;
};

}  // namespace zr
