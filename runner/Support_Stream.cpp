/*
 * Reads and writes the little-endian binary layout of the game data: integers, doubles,
 * length-prefixed strings, raw, zlib-compressed and table-scrambled blocks, and optional bitmaps.
 * CStream keeps one read/write position over either a borrowed view or its own vector, and copies
 * a view into its own vector (Own) before any write or mutable access. Reads check the remaining
 * length first and throw StreamError. File loading, hex text conversion and the key-based byte
 * substitution also work through the same buffer.
 */
#include "Support_Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "Support_Scramble.h"
#include "platform/Safe_Write.h"

namespace zr {

// Output starts at 4096 bytes or twice the input, whichever is larger, and is not made smaller
// than the capacity `out` already has. It doubles until the cap is reached. For example, n = 100
// gives a cap of 168,265 bytes and starts at 4096. Success requires Z_STREAM_END: data that would
// need more than the cap returns false, with what was produced so far left in `out`.
bool InflateZlib(const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  if (n == 0) return false;
  // Deflate cannot expand more than about 1032 times; anything claiming more is hostile.
  const size_t limit = n * 1032 + 65536;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(src);
  size_t consumed = 0;
  // Start from the reused capacity or twice the input; grow by doubling.
  size_t cap = std::max<size_t>(out.capacity(), std::min(limit, std::max<size_t>(n * 2, 4096)));
  out.resize(cap);
  size_t produced = 0;
  int rc = Z_OK;
  while (true) {
    // zlib counts in uInt, so each call is given at most 1 GiB of input and 1 GiB of output space.
    const size_t in_chunk = std::min<size_t>(n - consumed, 1u << 30);
    zs.next_in = const_cast<Bytef*>(src + consumed);
    zs.avail_in = uInt(in_chunk);
    if (produced == out.size()) {
      if (out.size() >= limit) break;
      out.resize(std::min(limit, out.size() * 2));
    }
    const size_t out_chunk = std::min<size_t>(out.size() - produced, 1u << 30);
    zs.next_out = out.data() + produced;
    zs.avail_out = uInt(out_chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    // The consumed and produced totals come from how much of each chunk zlib left unused.
    consumed += in_chunk - zs.avail_in;
    produced += out_chunk - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // input ran out mid-stream
  }
  inflateEnd(&zs);
  out.resize(produced);
  return rc == Z_STREAM_END;
}

// compressBound is the worst-case output size. If compress2 fails, the result is an empty vector.
std::vector<uint8_t> DeflateZlib(const uint8_t* src, size_t n) {
  uLongf len = compressBound(uLong(n));
  std::vector<uint8_t> out(len);
  if (compress2(out.data(), &len, src, uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  out.resize(len);
  return out;
}

// Clamping keeps pos_ within Size(). Need and Remaining depend on that.
void CStream::SetPosition(size_t p) { pos_ = std::min(p, Size()); }

bool CStream::LoadFromFile(const std::string& path, std::string* error, uint64_t max_size) {
  return LoadFromFile(path, error, max_size, nullptr);
}

// The stream is only replaced after the whole read has succeeded, so any failure leaves it as it
// was. When `skip` is given, the first up to 64 bytes are read and the offset it returns is capped
// at the file size. The file is then read from that offset.
bool CStream::LoadFromFile(const std::string& path, std::string* error, uint64_t max_size, const SkipFunction& skip) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // Opened without waiting (a pipe without a writer would block the open),
  // then checked through the descriptor, so what is checked is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int e = errno;
    ::close(fd);
    return fail(std::strerror(e));
  }
  struct stat st{};
  if (::fstat(::fileno(f), &st) != 0) {
    const int e = errno;
    std::fclose(f);
    return fail(std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    std::fclose(f);
    return fail(S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file");
  }
  if (uint64_t(st.st_size) > max_size) {
    std::fclose(f);
    return fail("is larger than " + std::to_string(max_size) + " bytes");
  }
  const uint64_t size = uint64_t(st.st_size);
  uint64_t from = 0;
  bool ok = true;
  if (skip) {
    uint8_t head[64];
    const size_t n = size_t(std::min<uint64_t>(size, sizeof head));
    ok = n == 0 || std::fread(head, 1, n, f) == n;
    if (ok) from = std::min(skip(std::span<const uint8_t>(head, n), size), size);
    ok = ok && ::fseeko(f, off_t(from), SEEK_SET) == 0;
  }
  std::vector<uint8_t> data;
  if (ok) {
    data.resize(size_t(size - from));
    ok = data.empty() || std::fread(data.data(), 1, data.size(), f) == data.size();
  }
  // errno is saved before fclose can change it. A short read that sets no errno gets a fixed
  // reason instead.
  const int e = errno;
  std::fclose(f);
  if (!ok) return fail(e ? std::strerror(e) : "cannot be read to its end");
  Clear();
  buf_ = std::move(data);
  return true;
}

bool CStream::SaveToFile(const std::string& path) const {
  // An empty result from WriteFileReplacing counts as success.
  return platform::WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(Data()), Size())).empty();
}

void CStream::Need(size_t n) const {
  // Comparing against the remaining size, rather than computing pos_ + n, avoids overflow for huge
  // n.
  if (n > Size() - pos_) throw StreamError("read beyond the end of the stream");
}

void CStream::ReadBytes(void* dst, size_t n) {
  Need(n);
  // The copy is skipped for n == 0, so `dst` may then be null.
  if (n) std::memcpy(dst, Ptr() + pos_, n);
  pos_ += n;
}

// Writes overwrite from the position and grow the buffer when they run past the end. A view is
// copied first.
void CStream::WriteBytes(const void* src, size_t n) {
  if (n == 0) return;
  Own();
  if (pos_ + n > buf_.size()) buf_.resize(pos_ + n);
  std::memcpy(buf_.data() + pos_, src, n);
  pos_ += n;
}

void CStream::Skip(size_t n) {
  Need(n);
  pos_ += n;
}

// Moves the other stream's position past the copied bytes. Passing n == 0 also resets that
// position to 0 first.
void CStream::CopyFrom(CStream& other, size_t n) {
  if (n == 0) {
    other.pos_ = 0;
    n = other.Size();
  }
  other.Need(n);
  WriteBytes(other.Ptr() + other.pos_, n);
  other.pos_ += n;
}

int32_t CStream::ReadInteger() {
  Need(4);
  const uint8_t* p = Ptr() + pos_;
  pos_ += 4;
  // The first byte is the lowest. For example, bytes 01 00 00 80 give 0x80000001, which is
  // -2147483647.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

double CStream::ReadReal() {
  uint8_t b[8];
  ReadBytes(b, 8);
  uint64_t u = 0;
  // b[0] ends up as the lowest byte of u. The bit pattern is then reinterpreted as a double by
  // memcpy.
  for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// Only positive values are true, so 0 and negative values read as false.
bool CStream::ReadBoolean() { return ReadInteger() > 0; }

std::string CStream::ReadString() {
  int32_t n = ReadInteger();
  // A zero or negative length gives an empty string and consumes only the 4-byte length.
  if (n <= 0) return {};
  Need(size_t(n));
  std::string s(reinterpret_cast<const char*>(Ptr() + pos_), size_t(n));
  pos_ += size_t(n);
  return s;
}

std::span<const uint8_t> CStream::ReadBlockView() {
  int32_t n = ReadInteger();
  // A negative size throws here, unlike ReadString, which treats it as empty.
  if (n < 0) throw StreamError("negative block size");
  Need(size_t(n));
  // The span points into this stream's current storage, whether a view or the buffer; nothing is
  // copied.
  std::span<const uint8_t> v(Ptr() + pos_, size_t(n));
  pos_ += size_t(n);
  return v;
}

CStream CStream::ReadStream() {
  auto v = ReadBlockView();
  return CStream(v.data(), v.size());
}

std::span<const uint8_t> CStream::ReadStreamCInto(std::vector<uint8_t>& out) {
  auto v = ReadBlockView();
  if (!InflateZlib(v.data(), v.size(), out)) throw StreamError("compressed block does not inflate");
  return v;
}

CStream CStream::ReadStreamC() {
  std::vector<uint8_t> out;
  ReadStreamCInto(out);
  return CStream(std::move(out));
}

// The layout, mirroring WriteStreamE, is: two filler counts, f1 filler words, the 256-byte table,
// f2 filler words, then the content block. Non-positive counts skip nothing. The block is
// unscrambled in place in its own copy.
CStream CStream::ReadStreamE() {
  int32_t f1 = ReadInteger();
  int32_t f2 = ReadInteger();
  if (f1 > 0) Skip(size_t(f1) * 4);
  std::array<uint8_t, 256> t;
  ReadBytes(t.data(), 256);
  if (f2 > 0) Skip(size_t(f2) * 4);
  CStream m = ReadStream();
  UnscrambleContent(m.Data(), m.Size(), t);
  return m;
}

std::optional<std::vector<uint8_t>> CStream::ReadBitmap() {
  if (!ReadBoolean()) return std::nullopt;
  std::vector<uint8_t> bmp;
  ReadStreamCInto(bmp);
  return bmp;
}

void CStream::WriteInteger(int32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(uint32_t(v) >> 8), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 24)};
  WriteBytes(b, 4);
}

void CStream::WriteReal(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
  WriteBytes(b, 8);
}

void CStream::WriteString(std::string_view s) {
  WriteInteger(int32_t(s.size()));
  WriteBytes(s.data(), s.size());
}

void CStream::WriteStream(const CStream& m) {
  WriteInteger(int32_t(m.Size()));
  WriteBytes(m.Data(), m.Size());
}

void CStream::WriteCompressedBytes(std::span<const uint8_t> z) {
  WriteInteger(int32_t(z.size()));
  WriteBytes(z.data(), z.size());
}

void CStream::WriteStreamC(const CStream& m) {
  auto z = DeflateZlib(m.Data(), m.Size());
  WriteCompressedBytes(z);
}

void CStream::WriteStreamE(const CStream& m, uint32_t seed) {
  std::mt19937 rng(seed);
  std::array<uint8_t, 256> t;
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
  std::shuffle(t.begin(), t.end(), rng);
  // Each filler count is in 0..199, and each filler word is four bytes.
  const int32_t f1 = int32_t(rng() % 200), f2 = int32_t(rng() % 200);
  WriteInteger(f1);
  WriteInteger(f2);
  for (int32_t i = 0; i < f1; ++i) WriteWord(rng());
  WriteBytes(t.data(), 256);
  for (int32_t i = 0; i < f2; ++i) WriteWord(rng());
  // ScrambleContent works in place and `m` is const, so a copy is scrambled.
  std::vector<uint8_t> content(m.Data(), m.Data() + m.Size());
  ScrambleContent(content.data(), content.size(), t);
  WriteInteger(int32_t(content.size()));
  WriteBytes(content.data(), content.size());
}

void CStream::WriteBitmap(const std::optional<std::vector<uint8_t>>& bmp) {
  WriteBoolean(bmp.has_value());
  if (bmp) {
    auto z = DeflateZlib(bmp->data(), bmp->size());
    WriteCompressedBytes(z);
  }
}

std::string CStream::ConvertToString() const {
  // Uses uppercase digits, two per byte. For example, 0x3A becomes "3A".
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(Size() * 2);
  for (uint8_t b : std::span<const uint8_t>(Data(), Size())) {
    s.push_back(hex[b >> 4]);
    s.push_back(hex[b & 15]);
  }
  return s;
}

bool CStream::ConvertFromString(std::string_view text) {
  Clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  buf_.reserve(text.size() / 2);
  // Both letter cases are accepted. An odd final character is ignored, so "3a7" gives the single
  // byte 0x3A.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) {
      Clear();
      return false;
    }
    buf_.push_back(uint8_t(hi << 4 | lo));
  }
  pos_ = 0;
  return true;
}

namespace {
// A negative start is clamped to 0, and a start at or past the end does nothing. For example, with
// size 10, start 4 and count 100, bytes 4..9 are mapped.
void SubstRange(std::vector<uint8_t>& buf, const std::array<uint8_t, 256>& table, int64_t start, int64_t count) {
  const int64_t size = int64_t(buf.size());
  if (start < 0) start = 0;
  if (start >= size) return;
  int64_t end = count <= 0 ? size : std::min(size, start + count);
  for (int64_t i = start; i < end; ++i) buf[size_t(i)] = table[buf[size_t(i)]];
}
}  // namespace

// Decrypt maps through the inverse table and Encrypt through the forward one. The tables are
// rebuilt from the key on each call.
void CStream::Decrypt(int32_t key, int64_t start, int64_t count) {
  Own();
  SubstRange(buf_, MakeSubstTables(key).inverse, start, count);
}

void CStream::Encrypt(int32_t key, int64_t start, int64_t count) {
  Own();
  SubstRange(buf_, MakeSubstTables(key).forward, start, count);
}

}  // namespace zr
