#include "Byte_Reader.h"

#include <algorithm>

#include "runner/Support_Stream.h"

namespace zr {

CByteReader::CByteReader(CByteSource& source, uint64_t size, size_t window)
    : p_(nullptr), end_(nullptr), source_(&source), size_(size), unread_(size) {
  capacity_ = size_t(std::min<uint64_t>(std::max<size_t>(window, 16), size));
  // Not value-initialised: every byte is read into before it is looked at.
  if (capacity_ > 0) window_.reset(new uint8_t[capacity_]);
  p_ = end_ = window_.get();
}

void CByteReader::Fail(const char* what) { throw StreamError(what); }

void CByteReader::Fill(size_t n) {
  if (uint64_t(n) > Left()) Fail("read beyond the end of the data");
  // Only a reader with a source has bytes left outside its window.
  const size_t kept = size_t(end_ - p_);
  if (n > capacity_) {
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[n]);
    if (kept > 0) std::memcpy(bigger.get(), p_, kept);
    window_ = std::move(bigger);
    capacity_ = n;
  } else if (kept > 0) {
    std::memmove(window_.get(), p_, kept);
  }
  uint8_t* const base = window_.get();
  p_ = base;
  end_ = base + kept;
  const size_t want = kept + size_t(std::min<uint64_t>(capacity_ - kept, unread_));
  for (size_t have = kept; have < want;) {
    const size_t got = source_->Read(base + have, want - have);
    if (got == 0 || got > want - have) Fail("the data ends early");
    have += got;
    end_ = base + have;
    unread_ -= got;
  }
}

}  // namespace zr
