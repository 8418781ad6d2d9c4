// CStream: the in-memory byte stream through which game data, saved games and
// data-structure texts are read and written. All values are little-endian.
// Reads past the end, bad counts and undecodable compressed data throw
// StreamError; callers at a load boundary turn that into their own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Inflates a zlib stream (header, deflate data, Adler-32). Output is capped at
// what deflate can possibly produce from `n` bytes (about 1032:1) so hostile
// data cannot ask for unbounded memory. Returns false when the data is bad.
bool InflateZlib(const uint8_t* src, size_t n, std::vector<uint8_t>& out);
// Deflates at zlib's default level, with header.
std::vector<uint8_t> DeflateZlib(const uint8_t* src, size_t n);

class CStream {
 public:
  CStream() = default;
  explicit CStream(std::vector<uint8_t> data) : buf_(std::move(data)) {}
  CStream(const uint8_t* data, size_t n) : buf_(data, data + n) {}
  CStream(const CStream& o) : buf_(o.view_ ? std::vector<uint8_t>(o.view_, o.view_ + o.view_size_) : o.buf_), pos_(o.pos_) {}
  CStream& operator=(const CStream& o) {
    if (this != &o) {
      buf_ = o.view_ ? std::vector<uint8_t>(o.view_, o.view_ + o.view_size_) : o.buf_;
      view_ = nullptr;
      view_size_ = 0;
      pos_ = o.pos_;
    }
    return *this;
  }
  CStream(CStream&&) = default;
  CStream& operator=(CStream&&) = default;
  // A read-only stream over memory owned elsewhere (no copy). Writing to it
  // first makes a private copy.
  static CStream View(const uint8_t* data, size_t n) {
    CStream s;
    s.view_ = data;
    s.view_size_ = n;
    return s;
  }

  size_t Size() const { return view_ ? view_size_ : buf_.size(); }
  size_t Position() const { return pos_; }
  void SetPosition(size_t p);
  size_t Remaining() const { return Size() - pos_; }
  uint8_t* Data() { Own(); return buf_.data(); }
  const uint8_t* Data() const { return view_ ? view_ : buf_.data(); }
  std::vector<uint8_t>& Buffer() { Own(); return buf_; }
  const std::vector<uint8_t>& Buffer() const { const_cast<CStream*>(this)->Own(); return buf_; }
  void Clear() { buf_.clear(); view_ = nullptr; view_size_ = 0; pos_ = 0; }

  // Reads the whole of a regular file of at most `max_size` bytes. On
  // failure the stream is unchanged and `error` (when given) says why:
  // "is a folder", "is not a regular file", "is larger than N bytes", or the
  // system's reason.
  static constexpr uint64_t kMaxFileSize = uint64_t(2) << 30;
  bool LoadFromFile(const std::string& path, std::string* error = nullptr, uint64_t max_size = kMaxFileSize);
  // The same for the file's bytes from an offset on: `skip` is shown the
  // first bytes of the file (at most 64) and its size, and says how many
  // bytes at its start are not wanted (the size or more: none is read).
  using SkipFunction = std::function<uint64_t(std::span<const uint8_t> head, uint64_t file_size)>;
  bool LoadFromFile(const std::string& path, std::string* error, uint64_t max_size, const SkipFunction& skip);
  bool SaveToFile(const std::string& path) const;

  // Raw bytes.
  void ReadBytes(void* dst, size_t n);
  void WriteBytes(const void* src, size_t n);
  void Skip(size_t n);
  // Appends n bytes of `other` from its position; n == 0 copies all of it from 0.
  void CopyFrom(CStream& other, size_t n);

  int32_t ReadInteger();
  uint32_t ReadWord() { return static_cast<uint32_t>(ReadInteger()); }
  double ReadReal();
  bool ReadBoolean();
  std::string ReadString();

  CStream ReadStream();
  CStream ReadStreamC();
  CStream ReadStreamE();
  // The N bytes of the next block without copying; valid while the stream lives.
  std::span<const uint8_t> ReadBlockView();
  // Reads a compressed block into `out` (reused, so no allocation once large enough)
  // and returns the compressed bytes it came from.
  std::span<const uint8_t> ReadStreamCInto(std::vector<uint8_t>& out);
  // Optional bitmap: the stored BMP file bytes when present.
  std::optional<std::vector<uint8_t>> ReadBitmap();

  void WriteInteger(int32_t v);
  void WriteWord(uint32_t v) { WriteInteger(static_cast<int32_t>(v)); }
  void WriteReal(double v);
  void WriteBoolean(bool v) { WriteInteger(v ? 1 : 0); }
  void WriteString(std::string_view s);
  void WriteStream(const CStream& m);
  void WriteStreamC(const CStream& m);
  // Writes already compressed bytes as a compressed block.
  void WriteCompressedBytes(std::span<const uint8_t> z);
  // Writes `m` as a scrambled block; `seed` drives the table and filler choice.
  void WriteStreamE(const CStream& m, uint32_t seed);
  void WriteBitmap(const std::optional<std::vector<uint8_t>>& bmp);

  std::string ConvertToString() const;
  // False (stream left empty) when a pair is not hexadecimal.
  bool ConvertFromString(std::string_view text);

  // Byte substitution used by extension packages: maps bytes [start, start+count)
  // through the inverse table of `key`; count <= 0 means to the end.
  void Decrypt(int32_t key, int64_t start, int64_t count);
  void Encrypt(int32_t key, int64_t start, int64_t count);

 private:
  void Need(size_t n) const;
  const uint8_t* Ptr() const { return view_ ? view_ : buf_.data(); }
  void Own() {
    if (view_) {
      buf_.assign(view_, view_ + view_size_);
      view_ = nullptr;
      view_size_ = 0;
    }
  }
  std::vector<uint8_t> buf_;
  const uint8_t* view_ = nullptr;
  size_t view_size_ = 0;
  size_t pos_ = 0;
};

}  // namespace zr
