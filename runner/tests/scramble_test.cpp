/*
 * Tests the checksum, the two-state random generator, the key-built substitution tables, and the
 * stream and WAD scrambling built on them. Each is checked by known values or by undoing one step
 * with the other.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Support_Scramble.h"
#include "Support_Stream.h"

using namespace zr;

TEST(Crc, KnownValues) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  // The reference loop below starts at 0xFFFFFFFF and applies no final XOR, so results are the
  // complement of the usual CRC-32. A length of zero or below reads nothing and returns the start
  // value.
  EXPECT_EQ(CalcCRC(abc, 3), 0xCADBBE3Du);
  EXPECT_EQ(CalcCRC(abc, 0), 0xFFFFFFFFu);
  EXPECT_EQ(CalcCRC(abc, -4), 0xFFFFFFFFu);
  // The sliced routine agrees with the byte-at-a-time definition at every length.
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  for (size_t len = 0; len <= data.size(); ++len) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i) {
      uint32_t c = (crc ^ data[i]) & 0xFF;
      // Each byte takes eight shift-and-XOR rounds with the reflected polynomial 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      crc = (crc >> 8) ^ c;
    }
    ASSERT_EQ(CalcCRC(data.data(), int64_t(len)), len ? crc : 0xFFFFFFFFu) << len;
  }
}

TEST(LocalRandomTest, UpdatesBothStates) {
  uint32_t z = 0x00010001u, w = 0x00010002u;
  // Worked: z becomes 36969 * (z & 0xFFFF) + (z >> 16) = 36969 * 1 + 1 = 36970, and w becomes
  // 18000 * 2 + 1 = 36001. The result puts z's low half above w's low half.
  EXPECT_EQ(LocalRandom(z, w), (36970u << 16) + 36001u);
  EXPECT_EQ(z, 36970u);
  EXPECT_EQ(w, 36001u);
  // With all bits set, both states reach their largest products, and the result is still built
  // from the updated states.
  z = 0xFFFFFFFFu;
  w = 0xFFFFFFFFu;
  uint32_t r = LocalRandom(z, w);
  EXPECT_EQ(z, 36969u * 0xFFFFu + 0xFFFFu);
  EXPECT_EQ(w, 18000u * 0xFFFFu + 0xFFFFu);
  EXPECT_EQ(r, (z << 16) + (w & 0xFFFFu));
}

TEST(Substitution, TablesAreInversePermutations) {
  // Keys include negatives and INT32_MIN. Each key must give the same tables twice, keep 0 mapped
  // to 0, and have inverse undo forward at every byte.
  for (int32_t key : {0, 1, 240, 241, 12345, 0x7FFFFFFF, -1, -241, -100000, INT32_MIN}) {
    SubstTables a = MakeSubstTables(key), b = MakeSubstTables(key);
    EXPECT_EQ(a.forward, b.forward);
    EXPECT_EQ(a.forward[0], 0);
    EXPECT_EQ(a.inverse[0], 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(a.inverse[a.forward[i]], i) << key;
  }
  EXPECT_NE(MakeSubstTables(1).forward, MakeSubstTables(2).forward);
}

TEST(Substitution, DecryptUndoesEncryptOverRanges) {
  CStream s;
  for (int i = 0; i < 40; ++i) {
    uint8_t b = uint8_t(i * 11);
    s.WriteBytes(&b, 1);
  }
  const auto original = s.Buffer();
  // The scramble starts at byte 5 and leaves bytes 0 to 4 as they were. A decrypt from the same
  // start with -1 restores everything, so 0 and -1 both reach the end here.
  s.Encrypt(777, 5, 0);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 5, s.Buffer().begin()));
  EXPECT_NE(s.Buffer(), original);
  s.Decrypt(777, 5, -1);
  EXPECT_EQ(s.Buffer(), original);
  // From byte 3 for 10 bytes: every byte from 13 on stays unchanged.
  s.Encrypt(9, 10, 3);
  EXPECT_TRUE(std::equal(original.begin() + 13, original.end(), s.Buffer().begin() + 13));
  s.Decrypt(9, 10, 3);
  EXPECT_EQ(s.Buffer(), original);
}

TEST(Wad, EncryptThenDecryptRestoresAndChecks) {
  for (size_t len : {size_t(12), size_t(20), size_t(300), size_t(4099)}) {
    std::vector<uint8_t> data(8 + len);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 1);
    std::memcpy(&data[8], "\x39\x30\x00\x00", 4);  // seed 12345
    auto plain = data;
    // The bytes before the offset stay, the next four hold the seed, and the four after those are
    // overwritten with a checksum. The decrypt leaves that checksum in place and restores
    // everything else.
    EncryptWad(data.data(), data.size(), 8);
    auto expected = plain;
    std::memcpy(&expected[12], &data[12], 4);  // the stored checksum
    ASSERT_TRUE(DecryptWad(data.data(), data.size(), 8)) << len;
    EXPECT_EQ(data, expected);
    // One flipped bit in the checked data fails the check.
    if (len == 12) continue;  // nothing is checked
    EncryptWad(data.data(), data.size(), 8);
    data.back() ^= 1;
    EXPECT_FALSE(DecryptWad(data.data(), data.size(), 8));
  }
}

TEST(Wad, ShortDataStillChecksTheCrc) {
  // L is 0: no word is unscrambled and the checksum of nothing is 0xFFFFFFFF.
  std::vector<uint8_t> data = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // With offset 0 the stored checksum is bytes 4 to 7, all 0xFF, which matches. Zeroing one of
  // them fails, and a buffer of only eight bytes is refused.
  EXPECT_TRUE(DecryptWad(data.data(), data.size(), 0));
  data[4] = 0;
  EXPECT_FALSE(DecryptWad(data.data(), data.size(), 0));
  EXPECT_FALSE(DecryptWad(data.data(), 8, 0));
}
