/*
 * Tests the byte stream: integers, reals, booleans and counted strings written and read back;
 * counted blocks, plain, zlib-compressed and scrambled; hex text; read-only views that copy when
 * written; and file loading with a caller-chosen skip. Reads past the end or with bad counts throw
 * StreamError. Text conversion and file loading report failure by their return value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Support_Stream.h"

using zr::CStream;
using zr::StreamError;

namespace {
// Writes each value as a 4-byte integer and rewinds, so the test reads from the start.
CStream FromInts(std::initializer_list<int32_t> v) {
  CStream s;
  for (int32_t i : v) s.WriteInteger(i);
  s.SetPosition(0);
  return s;
}
}  // namespace

TEST(Stream, PrimitivesRoundTrip) {
  CStream s;
  s.WriteInteger(-123456);
  s.WriteReal(3.25);
  s.WriteBoolean(true);
  s.WriteString("h\xC3\xA9llo");
  s.WriteString("");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInteger(), -123456);
  EXPECT_EQ(s.ReadReal(), 3.25);
  EXPECT_TRUE(s.ReadBoolean());
  EXPECT_EQ(s.ReadString(), "h\xC3\xA9llo");
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(s.Remaining(), 0u);
  // Reading past the end throws rather than returning a default.
  EXPECT_THROW(s.ReadInteger(), StreamError);
}

TEST(Stream, BooleanAndStringCounts) {
  // 2 is true, -1 is false; a string count of 0 or below is empty and uses only the count.
  CStream s = FromInts({2, -1, 0, 0, -7, 99});
  EXPECT_TRUE(s.ReadBoolean());
  EXPECT_FALSE(s.ReadBoolean());
  EXPECT_FALSE(s.ReadBoolean());
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(s.Position(), 20u);
}

TEST(Stream, Blocks) {
  CStream s = FromInts({0, 5});
  // A count of 0 gives an empty block and moves past only the 4-byte count.
  CStream empty = s.ReadStream();
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_EQ(s.Position(), 4u);
  // A count larger than what remains, and a negative count, are errors.
  EXPECT_THROW(s.ReadStream(), StreamError);
  CStream neg = FromInts({-1, 0});
  EXPECT_THROW(neg.ReadStream(), StreamError);
}

TEST(Stream, CompressedBlocks) {
  CStream inner;
  for (int i = 0; i < 1000; ++i) inner.WriteInteger(i);
  CStream s;
  s.WriteStreamC(inner);
  s.WriteInteger(77);
  s.SetPosition(0);
  // The block comes back rewound to 0, and the outer stream sits just past it, at the 77.
  CStream back = s.ReadStreamC();
  EXPECT_EQ(back.Buffer(), inner.Buffer());
  EXPECT_EQ(back.Position(), 0u);
  EXPECT_EQ(s.ReadInteger(), 77);

  // Data that does not inflate, and a truncated stream, are errors.
  CStream bad = FromInts({4, 0x12345678});
  // A count of 4 followed by four bytes that are not zlib data.
  EXPECT_THROW(bad.ReadStreamC(), StreamError);
  CStream cut;
  auto z = zr::DeflateZlib(inner.Data(), inner.Size());
  // Half the compressed bytes, so inflating runs out of input.
  z.resize(z.size() / 2);
  cut.WriteCompressedBytes(z);
  cut.SetPosition(0);
  EXPECT_THROW(cut.ReadStreamC(), StreamError);
}

TEST(Stream, InflateRefusesImplausibleExpansion) {
  // A block claiming far more output than deflate can produce stops at the cap.
  std::vector<uint8_t> zeros(50 << 20, 0);
  auto z = zr::DeflateZlib(zeros.data(), zeros.size());
  std::vector<uint8_t> out;
  // 50 MiB of zeros compress small, and the whole of it inflates back.
  EXPECT_TRUE(zr::InflateZlib(z.data(), z.size(), out));
  EXPECT_EQ(out.size(), zeros.size());
  auto head = std::vector<uint8_t>(z.begin(), z.begin() + 16);
  // Worked: the cap is 1032 output bytes per input byte plus 64 KiB, so 16 bytes may give at most
  // 16 * 1032 + 65536 = 82048. out, which held 50 MiB, must shrink to that.
  EXPECT_FALSE(zr::InflateZlib(head.data(), head.size(), out));
  EXPECT_LE(out.size(), 16u * 1032 + 65536);
}

TEST(Stream, ScrambledBlockRoundTrip) {
  // The sizes include 255, 256 and lengths above 65536, each scrambled with its own key. The 42
  // written after the block checks that reading takes exactly the block's bytes.
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(255), size_t(256), size_t(5000), size_t(70000), size_t(100003)}) {
    CStream m;
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = uint8_t(i * 37 + (i >> 3));
      m.WriteBytes(&b, 1);
    }
    CStream s;
    s.WriteStreamE(m, 1234 + uint32_t(n));
    s.WriteInteger(42);
    s.SetPosition(0);
    CStream back = s.ReadStreamE();
    EXPECT_EQ(back.Buffer(), m.Buffer()) << n;
    EXPECT_EQ(s.ReadInteger(), 42);
  }
}

TEST(Stream, HexText) {
  CStream s;
  // An odd last digit is dropped: "0A1" gives one byte, 10, with the position left at 0.
  ASSERT_TRUE(s.ConvertFromString("0A1"));
  ASSERT_EQ(s.Size(), 1u);
  EXPECT_EQ(s.Data()[0], 10);
  EXPECT_EQ(s.Position(), 0u);
  CStream t;
  uint8_t b[2] = {10, 255};
  t.WriteBytes(b, 2);
  // Output uses capital letters, and input also accepts lower case.
  EXPECT_EQ(t.ConvertToString(), "0AFF");
  EXPECT_TRUE(s.ConvertFromString("0aff"));
  EXPECT_EQ(s.Size(), 2u);
  // A bad digit fails and leaves the stream empty.
  EXPECT_FALSE(s.ConvertFromString("0G"));
  EXPECT_EQ(s.Size(), 0u);
}

TEST(Stream, ViewCopiesOnWrite) {
  std::vector<uint8_t> mem = {1, 0, 0, 0};
  CStream v = CStream::View(mem.data(), mem.size());
  EXPECT_EQ(v.ReadInteger(), 1);
  // The write lands past the 4 bytes already read, so the stream's own copy grows to 8 bytes.
  v.WriteInteger(2);
  EXPECT_EQ(mem[0], 1);  // the viewed memory is untouched
  EXPECT_EQ(v.Size(), 8u);
}

// Reading a file from an offset: the offset is chosen from the file's first
// bytes and size; the checks and their reasons are those of the whole read.
TEST(Stream, LoadFromFileSkipsTheBytesItIsTold) {
  const std::string dir = ::testing::TempDir() + "zr_stream_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/file";
  std::ofstream(path, std::ios::binary) << "0123456789";
  struct Case {
    uint64_t skip;
    const char* read;
  };
  for (const Case& c : {Case{0, "0123456789"}, Case{4, "456789"}, Case{10, ""}, Case{99, ""}}) {
    std::string head;
    uint64_t size = 0;
    CStream s;
    // The callback gets the file's first bytes and its size, and returns how many bytes to skip; a
    // skip at or past the size reads nothing.
    ASSERT_TRUE(s.LoadFromFile(path, nullptr, CStream::kMaxFileSize, [&](std::span<const uint8_t> h, uint64_t n) {
      head.assign(h.begin(), h.end());
      size = n;
      return c.skip;
    }));
    EXPECT_EQ(head, "0123456789");
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(s.Buffer().begin(), s.Buffer().end()), c.read) << c.skip;
  }
  auto never = [](std::span<const uint8_t>, uint64_t) -> uint64_t {
    ADD_FAILURE() << "asked about a file that is not read";
    return 0;
  };
  CStream s;
  std::string why;
  // Folders, files over the size limit and missing paths are refused with a reason before the
  // callback is ever called.
  EXPECT_FALSE(s.LoadFromFile(dir, &why, CStream::kMaxFileSize, never));
  EXPECT_EQ(why, "is a folder");
  EXPECT_FALSE(s.LoadFromFile(path, &why, 9, never));
  EXPECT_EQ(why, "is larger than 9 bytes");
  EXPECT_FALSE(s.LoadFromFile(dir + "/missing", &why, CStream::kMaxFileSize, never));
  // A failure from the system gives strerror's text for its error number.
  EXPECT_EQ(why, std::strerror(ENOENT));
  // A pipe nobody writes to is refused at once, not waited for.
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  EXPECT_FALSE(s.LoadFromFile(dir + "/pipe", &why, CStream::kMaxFileSize, never));
  EXPECT_EQ(why, "is not a regular file");
  std::filesystem::remove_all(dir);
}
