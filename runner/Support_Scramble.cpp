#include "Support_Scramble.h"

#include <cstring>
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

// XORs the generator sequence into the words of the data region (same both ways).
void XorWad(uint8_t* data, size_t size, size_t base, uint32_t w) {
  const size_t q = base + 12;
  const int64_t len = int64_t(size) - int64_t(base) - 12;
  uint32_t z = Load32(data + base + 4);
  uint8_t* qp = data + q;
  for (int64_t i = int64_t(w & 0xFF) + 6; i < len - 5; i += 4)
    Store32(qp + i, Load32(qp + i) ^ LocalRandom(z, w));
}

}  // namespace

void InitFastCRC() { std::call_once(g_crc_once, BuildTables); }

uint32_t UpdateCRC(uint32_t crc, const uint8_t* p, size_t n) {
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
  XorWad(data, size, base, SeedChecksum(s));
  return CalcCRC(data + base + 12, int64_t(size) - int64_t(base) - 12) == c;
}

void EncryptWad(uint8_t* data, size_t size, size_t base) {
  const uint32_t s = Load32(data + base);
  Store32(data + base + 4, CalcCRC(data + base + 12, int64_t(size) - int64_t(base) - 12));
  XorWad(data, size, base, SeedChecksum(s));
}

void UnscrambleContent(uint8_t* m, size_t n, const std::array<uint8_t, 256>& t) {
  if (n == 0) return;
  uint8_t u[256];
  for (int i = 0; i < 256; ++i) u[t[i]] = uint8_t(i);
  for (size_t i = n - 1; i >= 1; --i) m[i] = uint8_t(u[m[i]] - m[i - 1] - uint8_t(i));
  for (size_t i = n; i-- > 0;) {
    size_t back = t[i & 0xFF];
    size_t j = i >= back ? i - back : 0;
    std::swap(m[i], m[j]);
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
