/*
 * Checks the project form of path records against their binary records. Records become readable
 * JSON entries and come back byte for byte; records that JSON cannot reproduce are kept as raw
 * files; malformed entries are refused with their message; and a whole game passes through a
 * project folder and back into the path table. Each test registers the form and works in its own
 * temporary folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Path_Class.h"
#include "Path_Forms.h"
#include "runner/Support_Stream.h"
#include "runner/tests/game_fixture.h"
#include "tools/Project.h"
#include "runner/Resource_Forms.h"
#include "runner/tests/record_round_trip.h"

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::testing;
using forms::Json;

namespace {

// The binary record that the form's write and read are compared against.
std::vector<uint8_t> Record(const CPath& p) {
  CStream s;
  p.SaveToStream(s);
  return s.Buffer();
}

// Every setting differs from a new path's, and the points mix fractions, a tiny and a huge value
// and speeds other than 100, so each field is exercised.
CPath SmoothOpen() {
  CPath p;
  p.SetKind(1);
  p.SetClosed(false);
  p.SetPrecision(7);
  p.SetPoints({{0.1, -3, 100}, {64.25, 32, 50}, {1e-7, 1e9, 250.5}});
  return p;
}

class PathForms : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPathForms();
    // The process id keeps concurrent runs apart, and removing first clears anything left by an
    // earlier run.
    root_ = fs::path(::testing::TempDir()) / ("zr_path_forms_" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  const forms::ResourceForm& Form() {
    const forms::ResourceForm* f = forms::FindResourceForm(kPaths);
    EXPECT_NE(f, nullptr);
    return *f;
  }

  fs::path root_;
};

}  // namespace

TEST_F(PathForms, RecordsBecomeReadableEntriesAndComeBackByteForByte) {
  CPath straight;
  straight.SetPoints({{10, 20, 100}, {30, 40, 100}});
  // A smooth open path, a straight one with two points and an empty new path.
  for (const CPath& p : {SmoothOpen(), straight, CPath()}) {
    const std::vector<uint8_t> rec = Record(p);
    Json entry = Json::object();
    ASSERT_EQ(Form().write(rec, "paths/p", root_, entry), "");
    // A readable entry holds the fields themselves, with no reference to a raw record file.
    EXPECT_FALSE(entry.contains("record"));
    // Reparsing the printed text means a value that survives only in memory would fail the byte
    // comparison.
    entry = Json::parse(entry.dump(2));  // the project keeps the text
    std::vector<uint8_t> back;
    ASSERT_EQ(Form().read(entry, root_, back), "");
    EXPECT_EQ(back, rec);
  }
  Json entry = Json::object();
  ASSERT_EQ(Form().write(Record(SmoothOpen()), "paths/p", root_, entry), "");
  EXPECT_EQ(entry["kind"], "smooth");
  EXPECT_EQ(entry["closed"], false);
  EXPECT_EQ(entry["precision"], 7);
  EXPECT_EQ(entry["points"][1], Json::array({64.25, 32, 50}));
}

TEST_F(PathForms, RecordsJsonCannotCarryStayRaw) {
  CPath nan;
  nan.SetPoints({{std::numeric_limits<double>::quiet_NaN(), 0, 100}});
  CStream odd_kind;  // kind 5 reads as straight, so the readable form would change it
  // Written by hand in record order: version, kind, closed, precision and a point count of zero.
  odd_kind.WriteInteger(CPath::kVersion);
  odd_kind.WriteInteger(5);
  odd_kind.WriteBoolean(true);
  odd_kind.WriteInteger(4);
  odd_kind.WriteInteger(0);
  std::vector<uint8_t> short_record = Record(SmoothOpen());
  // Cutting 8 bytes drops the last point's speed, so the record no longer holds the points it
  // declares.
  short_record.resize(short_record.size() - 8);
  for (const std::vector<uint8_t>& rec : {Record(nan), odd_kind.Buffer(), short_record}) {
    Json entry = Json::object();
    ASSERT_EQ(Form().write(rec, "paths/raw", root_, entry), "");
    // Such records are written to a separate file named by "record", read back here and compared
    // byte for byte.
    ASSERT_TRUE(entry.contains("record"));
    std::ifstream in(root_ / entry["record"].get<std::string>(), std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), rec);
  }
}

TEST_F(PathForms, BadEntriesAreRefusedWithAReason) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Precision 2.5 is refused like an out-of-range value because it is not an integer; a top-level
  // list is not an object.
  const Case cases[] = {
      {R"({"kind": "curly"})", "\"kind\" must be \"straight\" or \"smooth\""},
      {R"({"closed": 1})", "\"closed\" must be true or false"},
      {R"({"precision": 9})", "\"precision\" must be an integer in 0..8"},
      {R"({"precision": 2.5})", "\"precision\" must be an integer in 0..8"},
      {R"({"points": {}})", "\"points\" must be a list"},
      {R"({"points": [[1, 2, 3, 4]]})", "a point is [x, y] or [x, y, speed]"},
      {R"({"points": [[1, "2"]]})", "a point holds numbers"},
      {R"([])", "expected an object"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rec;
    EXPECT_EQ(Form().read(Json::parse(c.json), root_, rec), c.error) << c.json;
  }
  // Missing fields are those of a new path; a point's speed defaults to 100.
  std::vector<uint8_t> rec;
  ASSERT_EQ(Form().read(Json::parse(R"({"points": [[1, 2]]})"), root_, rec), "");
  CPath want;
  want.AddPoint(1, 2, 100);
  // Compared with a new path given the same point, so the read record must match it in every byte.
  EXPECT_EQ(rec, Record(want));
}

// The packer's path: game file -> project folder -> game file, and the
// runner reads the paths back as they were.
TEST_F(PathForms, WholeGameRoundTrip) {
  GameData g = SampleGame();
  // Slot 1 is left empty so that the table has to keep a gap in the middle.
  g.resources[kPaths] = {RawResource::Make(kPaths, "pth_loop", Record(SmoothOpen())), RawResource::Empty(),
                         MakePathResource("pth_line", CPath())};
  LoadHooks h;
  h.write_files = false;
  h.search_start = kTestSearchStart;
  GameData read;
  ASSERT_EQ(ReadGameData(BuildFile(g), read, h), LoadStatus::Ok);
  ASSERT_EQ(tools::WriteProject(read, root_.string()), "");
  GameData back;
  ASSERT_EQ(tools::ReadProject(root_.string(), back), "");
  // The project round trip is judged by the bytes of the rebuilt game file.
  EXPECT_EQ(BuildFile(back), BuildFile(read));

  ASSERT_TRUE(LoadPaths(back.resources[kPaths]));
  ASSERT_EQ(PathCount(), 3);
  // Indices are not compacted: slot 1 stays empty and pth_line stays at 2.
  EXPECT_FALSE(PathExists(1));
  EXPECT_EQ(PathName(0), "pth_loop");
  EXPECT_EQ(FindPath("pth_line"), 2);
  EXPECT_EQ(Record(*GetPath(0)), Record(SmoothOpen()));
  // Empties the table that LoadPaths filled, so later tests start without these paths.
  ClearPaths();
}

// Path records written by hand, each of its settings and a few points.
TEST_F(PathForms, PathRecordsComeBackByteForByte) {
  // Builds a record field by field in the order Fields uses: version 530, kind, closed, precision,
  // point count, then x, y and speed as reals for each point.
  auto path = [](int32_t kind, bool closed, int32_t precision, const std::vector<RWayPoint>& points) {
    CStream s;
    s.WriteInteger(530);
    s.WriteInteger(kind);
    s.WriteBoolean(closed);
    s.WriteInteger(precision);
    s.WriteInteger(int32_t(points.size()));
    for (const RWayPoint& p : points) {
      s.WriteReal(p.x);
      s.WriteReal(p.y);
      s.WriteReal(p.speed);
    }
    return s.Buffer();
  };
  const std::vector<RWayPoint> three = {{0.1, -3, 100}, {64.25, 32, 50}, {1e-7, 1e9, 250.5}};
  int n = 0;
  // Covers an empty default path, the highest precision, precision 0 and a closed smooth path with
  // one point of speed 0.
  for (const auto& record : {path(0, true, 4, {}), path(1, false, 8, three), path(0, false, 0, three),
                             path(1, true, 1, {{-5, 5, 0}})}) {
    SCOPED_TRACE(n);
    // Each record gets its own entry name.
    ExpectRecordRoundTrips<CPath>(kPaths, record, root_, "paths/p" + std::to_string(n++));
  }
}
