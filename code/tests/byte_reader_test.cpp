// The reader of saved values: the same values whether the bytes are in
// memory or come from a source in pieces of any size through any window,
// and every read or count past the end of the data refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Byte_Reader.h"
#include "runner/Support_Stream.h"

using namespace zr;

namespace {

// Hands out the bytes `piece` at a time (the last piece may be shorter),
// then ends; `fail_at` makes the read that reaches that offset throw.
class Pieces final : public CByteSource {
 public:
  Pieces(const std::vector<uint8_t>& bytes, size_t piece, size_t fail_at = SIZE_MAX)
      : bytes_(bytes), piece_(piece), fail_at_(fail_at) {}
  size_t Read(uint8_t* dst, size_t n) override {
    const size_t k = std::min({n, piece_, bytes_.size() - at_});
    if (at_ + k > fail_at_) throw StreamError("the disk went away");
    std::memcpy(dst, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t piece_, fail_at_, at_ = 0;
};

const std::string kLongText(1000, 'q');  // longer than the small windows below

std::vector<uint8_t> Written() {
  CStream s;
  s.WriteInteger(-7);
  s.WriteReal(0.1);
  s.WriteBoolean(true);
  s.WriteBoolean(false);
  s.WriteString("");
  s.WriteString("two words");
  s.WriteInteger(-3);  // a negative length is the empty text
  s.WriteString(kLongText);
  s.WriteReal(-1e300);
  s.WriteInteger(3);  // a count of three 4-byte records, which follow
  for (int32_t k : {10, 20, 30}) s.WriteInteger(k);
  return s.Buffer();
}

void ExpectWritten(CByteReader& r, uint64_t size) {
  EXPECT_EQ(r.Left(), size);
  EXPECT_EQ(r.Int(), -7);
  EXPECT_EQ(r.Real(), 0.1);
  EXPECT_TRUE(r.Boolean());
  EXPECT_FALSE(r.Boolean());
  std::string text = "kept";
  r.Text(text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(r.Text(), "two words");
  EXPECT_EQ(r.Text(), "");
  EXPECT_EQ(r.Text(), kLongText);
  EXPECT_EQ(r.Real(), -1e300);
  EXPECT_EQ(r.Left(), 16u);
  EXPECT_EQ(r.Used(), size - 16);
  EXPECT_EQ(r.Count(100, 4, "records"), 3u);
  for (int32_t k : {10, 20, 30}) EXPECT_EQ(r.Int(), k);
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_EQ(r.Used(), size);
  EXPECT_THROW(r.Int(), StreamError);
}

}  // namespace

TEST(ByteReader, ReadsTheSameValuesFromMemoryAndFromPiecesThroughAnyWindow) {
  const std::vector<uint8_t> bytes = Written();
  {
    CByteReader r(bytes.data(), bytes.size());
    ExpectWritten(r, bytes.size());
  }
  // Pieces of one byte make every value straddle a read; windows smaller
  // than a value, a text longer than the window, a window of the whole.
  for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(64), bytes.size()})
    for (size_t window : {size_t(1), size_t(16), size_t(17), size_t(100), size_t(1) << 20}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", window " + std::to_string(window));
      Pieces source(bytes, piece);
      CByteReader r(source, bytes.size(), window);
      ExpectWritten(r, bytes.size());
    }
}

TEST(ByteReader, RefusesToReadOrCountPastTheEndOfTheData) {
  const std::vector<uint8_t> bytes = Written();
  const size_t counted = bytes.size() - 16;  // where the count is
  auto read_all = [](CByteReader& r) {
    r.Int(), r.Real(), r.Boolean(), r.Boolean();
    for (int k = 0; k < 4; ++k) r.Text();
    r.Real();
    for (size_t k = r.Count(100, 4, "records"); k > 0; --k) r.Int();
  };
  struct Case {
    const char* what;
    size_t size;      // the data's size as the reader is told it
    size_t ends_at;   // where the source ends
    size_t fails_at;  // where the source fails
  };
  const Case cases[] = {
      {"the data ends inside a value", bytes.size() - 1, SIZE_MAX, SIZE_MAX},
      {"a count beyond the data", counted + 4 + 11, SIZE_MAX, SIZE_MAX},
      {"a source that ends early", bytes.size(), counted + 4, SIZE_MAX},
      {"a source that fails", bytes.size(), SIZE_MAX, counted + 2},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(c.ends_at, bytes.size())));
    for (size_t window : {size_t(16), size_t(1) << 20}) {
      SCOPED_TRACE(std::string(c.what) + ", window " + std::to_string(window));
      Pieces source(data, 5, c.fails_at);
      CByteReader r(source, c.size, window);
      EXPECT_THROW(read_all(r), StreamError);
    }
    if (c.ends_at == SIZE_MAX && c.fails_at == SIZE_MAX) {
      CByteReader r(bytes.data(), c.size);
      EXPECT_THROW(read_all(r), StreamError) << c.what << ", in memory";
    }
  }
  // A text longer than the data left; a count above its limit.
  CStream s;
  s.WriteString("short");
  s.WriteInteger(50);
  s.WriteInteger(1);
  CByteReader text(s.Data(), s.Size());
  EXPECT_EQ(text.Text(), "short");
  EXPECT_THROW(text.Text(), StreamError);
  CByteReader count(s.Data() + 9, 4);
  EXPECT_THROW(count.Count(49, 0, "records"), StreamError);
}
