#include "Support_Scramble.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>
#include <mutex>

namespace zr {

namespace {

// Slicing-by-8 tables; row 0 is the plain byte table.
uint32_t g_crc[8][256];
std::once_flag g_crc_once;

void BuildTables() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    g_crc[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) g_crc[s][i] = (g_crc[s - 1][i] >> 8) ^ g_crc[0][g_crc[s - 1][i] & 0xFF];
}

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// XORs the generator sequence into the words of the data region (the same
// both ways). With `crc_after`, the CRC of the whole region is taken in the
// same sweep, piece by piece after each piece is XORed, so the data passes
// through the cache once.
uint32_t XorWad(uint8_t* data, size_t size, size_t base, uint32_t w, bool crc_after) {
  const int64_t len = int64_t(size) - int64_t(base) - 12;
  uint32_t z = Load32(data + base + 4);
  uint8_t* qp = data + base + 12;
  uint32_t crc = 0xFFFFFFFFu;
  int64_t done = 0;  // bytes of the region already in the CRC
  const int64_t first = int64_t(w & 0xFF) + 6;
  constexpr int64_t kPiece = 1 << 16;  // a multiple of 4: words never straddle pieces
  for (int64_t i = first; i < len - 5;) {
    const int64_t piece_end = std::min<int64_t>(i + kPiece, len - 5);
    for (; i < piece_end; i += 4) Store32(qp + i, Load32(qp + i) ^ LocalRandom(z, w));
    if (crc_after) {
      const int64_t upto = std::min(i, len);
      crc = UpdateCRC(crc, qp + done, size_t(upto - done));
      done = upto;
    }
  }
  if (crc_after && len > done) crc = UpdateCRC(crc, qp + done, size_t(len - done));
  return len > 0 ? crc : 0xFFFFFFFFu;
}

}  // namespace

void InitFastCRC() { std::call_once(g_crc_once, BuildTables); }

uint32_t UpdateCRC(uint32_t crc, const uint8_t* p, size_t n) {
  if (n >= 256) {
    // Our running value is the complement of the standard CRC-32 state, which
    // zlib computes with its fastest routine for the machine.
    while (n > 0) {
      const uInt chunk = uInt(std::min<size_t>(n, 1u << 30));
      crc = ~uint32_t(crc32(~crc & 0xFFFFFFFFu, p, chunk));
      p += chunk;
      n -= chunk;
    }
    return crc;
  }
  InitFastCRC();
  while (n >= 8) {
    uint32_t a = Load32(p) ^ crc;
    uint32_t b = Load32(p + 4);
    crc = g_crc[7][a & 0xFF] ^ g_crc[6][(a >> 8) & 0xFF] ^ g_crc[5][(a >> 16) & 0xFF] ^ g_crc[4][a >> 24] ^
          g_crc[3][b & 0xFF] ^ g_crc[2][(b >> 8) & 0xFF] ^ g_crc[1][(b >> 16) & 0xFF] ^ g_crc[0][b >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ g_crc[0][(crc ^ *p++) & 0xFF];
  return crc;
}

uint32_t CalcCRC(const uint8_t* buf, int64_t length) {
  if (length <= 0) return 0xFFFFFFFFu;
  return UpdateCRC(0xFFFFFFFFu, buf, size_t(length));
}

SubstTables MakeSubstTables(int32_t key) {
  SubstTables t;
  for (int i = 0; i < 256; ++i) t.forward[i] = t.inverse[i] = uint8_t(i);
  int32_t m = key % kSubstDivisor + kSubstOffset;
  int32_t d = key / kSubstDivisor;
  if (m < 0) m += 256;
  if (d < 0) d += 256;
  for (int64_t i = 1; i <= kSubstSwaps; ++i) {
    // A very negative key leaves d negative even after the +256; keep the
    // remainder in 0..P-1 so the swap stays inside the table.
    int64_t r = ((i * m) + d) % kSubstModulus;
    if (r < 0) r += kSubstModulus;
    int64_t j = r + 1;
    std::swap(t.forward[j], t.forward[j + 1]);
  }
  for (int i = 1; i < 256; ++i) t.inverse[t.forward[i]] = uint8_t(i);
  return t;
}

uint32_t SeedChecksum(uint32_t s) {
  std::string text = std::string(kSeedPrefix) + std::to_string(s) + kSeedSuffix;
  std::string utf16;
  for (char c : text) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  return CalcCRC(reinterpret_cast<const uint8_t*>(utf16.data()), int64_t(utf16.size()));
}

bool DecryptWad(uint8_t* data, size_t size, size_t base) {
  if (size < base + 12) return false;
  const uint32_t s = Load32(data + base);
  const uint32_t c = Load32(data + base + 4);
  return XorWad(data, size, base, SeedChecksum(s), true) == c;
}

void EncryptWad(uint8_t* data, size_t size, size_t base) {
  const uint32_t s = Load32(data + base);
  // The checksum word is the generator's start state, so it must be known
  // before scrambling: take the CRC first, then scramble.
  Store32(data + base + 4, CalcCRC(data + base + 12, int64_t(size) - int64_t(base) - 12));
  XorWad(data, size, base, SeedChecksum(s), false);
}

void UnscrambleContent(uint8_t* m, size_t n, const std::array<uint8_t, 256>& t) {
  if (n == 0) return;
  uint8_t u[256];
  for (int i = 0; i < 256; ++i) u[t[i]] = uint8_t(i);
  // Two steps, both from the top down: undo the chaining (each byte needs its
  // still-scrambled lower neighbour), then undo the swaps, which reach at most
  // 255 bytes down. They run together piece by piece so the data passes
  // through the cache once: before the swaps of a piece, the chaining is undone
  // for that piece and the 255 bytes below it, and nothing lower is touched.
  size_t unchained = n;  // m[unchained ..] has the chaining undone (m[0] never needs it)
  auto unchain_down_to = [&](size_t lo) {
    if (lo < 1) lo = 1;
    for (size_t i = unchained; i-- > lo;) m[i] = uint8_t(u[m[i]] - m[i - 1] - uint8_t(i));
    if (lo < unchained) unchained = lo;
  };
  constexpr size_t kPiece = 1 << 15;
  size_t hi = n;
  while (hi > 0) {
    const size_t lo = hi > kPiece ? hi - kPiece : 0;
    unchain_down_to(lo > 255 ? lo - 255 : 0);
    for (size_t i = hi; i-- > lo;) {
      const size_t back = t[i & 0xFF];
      std::swap(m[i], m[i >= back ? i - back : 0]);
    }
    hi = lo;
  }
}

void ScrambleContent(uint8_t* m, size_t n, const std::array<uint8_t, 256>& t) {
  for (size_t i = 0; i < n; ++i) {
    size_t back = t[i & 0xFF];
    size_t j = i >= back ? i - back : 0;
    std::swap(m[i], m[j]);
  }
  for (size_t i = 1; i < n; ++i) m[i] = t[uint8_t(m[i] + m[i - 1] + uint8_t(i))];
}

}  // namespace zr
