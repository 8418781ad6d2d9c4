/*
 * Checks how a sound resource record is read into CSound, how damaged records are refused, and how
 * the sounds resource form turns records into project entries with a sound file and back.
 * SoundRecord builds a record field by field, and Load reads it back through a stream over its
 * bytes. Before each test the fixture registers the sound forms and makes a fresh folder per
 * process, which the form writes sound files into and reads them from. The last test loads a chunk
 * of raw resources through Sound_Load and checks that an empty slot still keeps its index.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "runner/GameFile.h"
#include "runner/Resource_Forms.h"
#include "runner/tests/record_round_trip.h"
#include "sound/Sound_Class.h"
#include "sound/Sound_Forms.h"

namespace fs = std::filesystem;
using namespace zr;
using forms::Json;

namespace {

// A sound record as stored; `data` absent: no sound file.
std::vector<uint8_t> SoundRecord(int32_t kind, const std::string& ext, const std::optional<std::string>& data,
                                 int32_t version = 800, int32_t has_data = 1) {
  CStream s;
  s.WriteInteger(version);
  s.WriteInteger(kind);
  s.WriteString(ext);
  s.WriteString("orig" + ext);
  if (data) {
    // The flag is written as a 4-byte integer here but as a boolean when there is no data; a
    // has_data other than 1 builds a record the form keeps raw, as RoundTripsThroughTheProjectForm
    // checks.
    s.WriteInteger(has_data);
    s.WriteInteger(int32_t(data->size()));
    s.WriteBytes(data->data(), data->size());
  } else {
    s.WriteBoolean(false);
  }
  // Effects 17, volume 0.25, pan -0.5 and preload off are the values ReadsEveryField expects back.
  s.WriteInteger(17);
  s.WriteReal(0.25);
  s.WriteReal(-0.5);
  s.WriteBoolean(false);
  return s.Buffer();
}

// Reads one record into s through a stream over rec's bytes and returns whether the load
// succeeded.
bool Load(CSound& s, const std::vector<uint8_t>& rec) {
  CStream in = CStream::View(rec.data(), rec.size());
  return s.LoadFromStream(in);
}

class SoundRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSoundForms();
    dir_ = fs::path(::testing::TempDir()) / ("zr_sound_forms_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

TEST_F(SoundRecordTest, ReadsEveryField) {
  CSound s;
  ASSERT_TRUE(Load(s, SoundRecord(1, ".mid", std::string("MThd\0\0\0\6", 8))));
  EXPECT_EQ(s.s_kind, 1);
  EXPECT_EQ(s.s_extension, ".mid");
  EXPECT_EQ(s.s_origname, "orig.mid");
  ASSERT_TRUE(s.s_sound.bytes.has_value());
  EXPECT_EQ(s.s_sound.bytes->size(), 8u);
  EXPECT_EQ(s.s_effects, 17);
  EXPECT_EQ(s.s_volume, 0.25);
  EXPECT_EQ(s.s_pan, -0.5);
  EXPECT_FALSE(s.s_preload);
  EXPECT_EQ(s.s_soundid, -1);
  // Loading a second record into the same CSound drops the bytes the first one left.
  ASSERT_TRUE(Load(s, SoundRecord(0, ".wav", std::nullopt)));
  EXPECT_FALSE(s.s_sound.bytes.has_value());
}

TEST_F(SoundRecordTest, DamagedRecordsFail) {
  const auto good = SoundRecord(0, ".wav", std::string("RIFF....WAVE"));
  // Every proper prefix, the empty one included, must be refused and must leave no sound bytes
  // behind.
  for (size_t n = 0; n < good.size(); ++n) {
    CSound s;
    ASSERT_FALSE(Load(s, std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)))) << n;
    EXPECT_FALSE(s.s_sound.bytes.has_value()) << n;
  }
  CSound s;
  // A version of 810 instead of 800 is refused.
  EXPECT_FALSE(Load(s, SoundRecord(0, ".wav", std::nullopt, 810)));
  // A data block that claims more than the record holds, or a negative size.
  for (int32_t size : {0x7FFFFFFF, -5}) {
    auto rec = SoundRecord(0, ".wav", std::string("abcd"));
    // The offset adds up to 32: 4 and 4, then ".wav" as a 4-byte length and 4 chars, "orig.wav" as
    // a length and 8 chars, then the 4-byte flag.
    const size_t at = 4 + 4 + (4 + 4) + (4 + 8) + 4;  // version, kind, two strings, has data
    std::memcpy(rec.data() + at, &size, 4);
    EXPECT_FALSE(Load(s, rec)) << size;
  }
}

TEST_F(SoundRecordTest, RoundTripsThroughTheProjectForm) {
  // Each round trip writes the record as an entry with its sound file under dir_ and reads it
  // back; the file takes the record's extension, so "sounds/boom" becomes sounds/boom.wav.
  zr::testing::ExpectRecordRoundTrips<CSound>(kSounds, SoundRecord(0, ".wav", std::string("RIFF\0data", 9)), dir_,
                                              "sounds/boom");
  EXPECT_TRUE(fs::exists(dir_ / "sounds/boom.wav"));
  // Data that is present but empty still gets a zero-length file, which is not the same as having
  // no data.
  zr::testing::ExpectRecordRoundTrips<CSound>(kSounds, SoundRecord(3, ".mp3", std::string()), dir_, "sounds/empty");
  EXPECT_EQ(fs::file_size(dir_ / "sounds/empty.mp3"), 0u);
  zr::testing::ExpectRecordRoundTrips<CSound>(kSounds, SoundRecord(2, "", std::nullopt), dir_, "sounds/none");
  // A hostile extension never names the file.
  zr::testing::ExpectRecordRoundTrips<CSound>(kSounds, SoundRecord(1, "/../../x", std::string("z")), dir_,
                                              "sounds/odd");
  // An extension with path separators is replaced by .bin.
  EXPECT_TRUE(fs::exists(dir_ / "sounds/odd.bin"));

  // What the form cannot give back byte for byte stays a raw record.
  const forms::ResourceForm* form = forms::FindResourceForm(kSounds);
  // Kind -1 and a has-data flag of 2 cannot be written as a plain entry; write still returns no
  // error and points the entry's "record" at a raw record file.
  for (const auto& raw :
       {SoundRecord(-1, ".wav", std::string("a")), SoundRecord(0, ".wav", std::string("a"), 800, 2)}) {
    Json e = Json::object();
    e["name"] = "raw";
    ASSERT_EQ(form->write(raw, "sounds/raw", dir_, e), "");
    EXPECT_EQ(e["record"], "sounds/raw.record");
  }
}

TEST_F(SoundRecordTest, HandWrittenEntryTakesItsFile) {
  fs::create_directories(dir_ / "sounds");
  std::ofstream(dir_ / "sounds/jump.ogg", std::ios::binary) << "OggS";
  std::vector<uint8_t> record;
  const forms::ResourceForm* form = forms::FindResourceForm(kSounds);
  // An entry with only a name and a file takes defaults: the normal kind, the extension and
  // original name from the file name, volume 1 and preload on.
  ASSERT_EQ(form->read(Json::parse(R"({"name": "jump", "file": "sounds/jump.ogg"})"), dir_, record), "");
  CSound s;
  ASSERT_TRUE(Load(s, record));
  EXPECT_EQ(s.s_kind, kSoundNormal);
  EXPECT_EQ(s.s_extension, ".ogg");
  EXPECT_EQ(s.s_origname, "jump.ogg");
  EXPECT_EQ(s.s_volume, 1.0);
  EXPECT_TRUE(s.s_preload);
  EXPECT_EQ(std::string(s.s_sound.bytes->begin(), s.s_sound.bytes->end()), "OggS");

  // read returns an error text; an empty text means the record was built.
  EXPECT_EQ(form->read(Json::parse(R"({"name": "x", "file": "sounds/missing.wav"})"), dir_, record),
            "cannot read sounds/missing.wav");
  EXPECT_NE(form->read(Json::parse(R"({"name": "x", "file": "../outside.wav"})"), dir_, record), "");
  EXPECT_EQ(form->read(Json::parse(R"({"name": "x", "kind": "loud"})"), dir_, record),
            "\"kind\" is not a kind of sound");
  EXPECT_EQ(form->read(Json::parse(R"({"name": "x", "file": 5})"), dir_, record), "\"file\" has the wrong type");
}

TEST_F(SoundRecordTest, TheChunkKeepsEveryIndex) {
  const auto rec = SoundRecord(0, ".wav", std::string("abc"));
  // Index 0 is an empty slot: it counts in Sound_Count but does not exist and is named
  // "<undefined>", so snd_a keeps index 1.
  std::vector<RawResource> chunk = {RawResource::Empty(), RawResource::Make(kSounds, "snd_a", rec)};
  ASSERT_TRUE(Sound_Load(chunk));
  EXPECT_EQ(Sound_Count(), 2);
  EXPECT_FALSE(Sound_Exists(0));
  EXPECT_EQ(Sound_Name(0), "<undefined>");
  EXPECT_EQ(Sound_Find("snd_a"), 1);
  // One record one byte short makes the whole chunk fail.
  chunk.push_back(RawResource::Make(kSounds, "bad", std::vector<uint8_t>(rec.begin(), rec.end() - 1)));
  EXPECT_FALSE(Sound_Load(chunk));
}
