// Checksums, the small generator and the scrambling routines of the game data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Format_Constants.h"

namespace zr {

// CRC-32 with the reflected polynomial, start 0xFFFFFFFF and no final inversion.
void InitFastCRC();
uint32_t CalcCRC(const uint8_t* buf, int64_t length);
// Continues a CRC over more bytes (crc as returned by CalcCRC).
uint32_t UpdateCRC(uint32_t crc, const uint8_t* buf, size_t length);

// Multiply-with-carry pair; updates both states.
inline uint32_t LocalRandom(uint32_t& z, uint32_t& w) {
  z = 36969u * (z & 0xFFFFu) + (z >> 16);
  w = 18000u * (w & 0xFFFFu) + (w >> 16);
  return (z << 16) + (w & 0xFFFFu);
}

struct SubstTables {
  std::array<uint8_t, 256> forward;  // writer
  std::array<uint8_t, 256> inverse;  // reader
};
SubstTables MakeSubstTables(int32_t key);

// The seed text's checksum for seed number s.
uint32_t SeedChecksum(uint32_t s);

// Unscrambles the game data whose seed word lies at `base` in place and checks it.
// Returns false when the checksum does not match. Sizes below base + 12 fail.
bool DecryptWad(uint8_t* data, size_t size, size_t base);
// Writer's side: given data with S at base, computes the checksum C of the plain
// data, stores it at base + 4, then scrambles. (XOR with the same sequence.)
void EncryptWad(uint8_t* data, size_t size, size_t base);

// The scrambled-block content transforms (tables T as stored).
void UnscrambleContent(uint8_t* m, size_t n, const std::array<uint8_t, 256>& t);
void ScrambleContent(uint8_t* m, size_t n, const std::array<uint8_t, 256>& t);

}  // namespace zr
