// Paths: way points that an instance follows straight or along a smoothed
// curve, the dense polyline built from them, the path table, and the pure
// computations of path following that the world applies to its instances.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class CStream;
struct RawResource;
namespace fields {
class JsonWriter;
class JsonReader;
}  // namespace fields

struct RWayPoint {
  double x = 0;
  double y = 0;
  double speed = 100;  // percent of the path speed
};

// The way points in a project form: [x, y, speed] each (Path_Forms.cpp).
void PointsJson(fields::JsonWriter& w, std::vector<RWayPoint>& points);
void PointsJson(fields::JsonReader& r, std::vector<RWayPoint>& points);

struct RIntPoint {
  double x = 0;
  double y = 0;
  double speed = 100;
  double l = 0;  // polyline length from the first interpolated point
};

class CPath {
 public:
  static constexpr int32_t kVersion = 530;
  // The most way points a path holds, and the most points its polyline is
  // built from: a smooth path of many far-apart points is halved less deeply
  // so that it stays within the limit.
  static constexpr int32_t kMaxPoints = 1 << 22;
  static constexpr int64_t kMaxIntPoints = int64_t(1) << 22;

  // No points.
  void Clear();
  // Kind, closedness, precision and points of `other`.
  void Assign(const CPath& other);
  // Clears, then reads the record. False for another version, a negative
  // point count, one the record does not hold or one above kMaxPoints.
  bool LoadFromStream(CStream& s);
  void SaveToStream(CStream& s) const;
  // The fields of the record and of its project form (Record_Fields.h).
  // The settings are taken as they come: LoadFromStream and SetPoints bring
  // them into range and rebuild the polyline.
  template <class V>
  void Fields(V& v) {
    static constexpr std::array<const char*, 2> kKinds = {"straight", "smooth"};
    v.Fixed(kVersion);
    v.Choice("kind", i_kind, kKinds, "\"kind\" must be \"straight\" or \"smooth\"");
    v.Bool("closed", i_closed, "\"closed\" must be true or false");
    v.Int("precision", i_precision, 0, 8, "\"precision\" must be an integer in 0..8");
    if constexpr (V::kStream) {
      v.List("points", i_points, {.min_bytes = 3 * 8, .max = size_t(kMaxPoints)}, [](auto& p, RWayPoint& w, size_t) {
        p.Real("x", w.x);
        p.Real("y", w.y);
        p.Real("speed", w.speed);
      });
    } else {
      PointsJson(v, i_points);
    }
  }

  void SetKind(int32_t kind);            // other than 0 and 1 becomes 0
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);  // clamped to 0..8

  int32_t AddPoint(double x, double y, double speed);
  void InsertPoint(int32_t n, double x, double y, double speed);  // n in 0..count
  void ChangePoint(int32_t n, double x, double y, double speed);  // n in 0..count-1
  void DeletePoint(int32_t n);
  // Replaces all points at once (one rebuild).
  void SetPoints(std::vector<RWayPoint> points);

  // The place and speed at a fraction of the length (clamped to 0..1).
  void GetPosition(double position, double& x, double& y, double& speed) const;
  double XPosition(double position) const;
  double YPosition(double position) const;
  double Speed(double position) const;

  // The centre of the way points' bounding box.
  void Center(double& x, double& y) const;
  void Reverse();
  void Mirror();
  void Flip();
  void Rotate(double angle);  // degrees, about the centre
  void Scale(double xscale, double yscale);
  void Shift(double dx, double dy);
  void Append(const CPath& other);

  // The points the path is drawn through: 1 + round(length / 4) places at
  // equal fractions (at most `limit`), moved so that the start lies at (x, y)
  // unless absolute.
  void DrawPoints(bool absolute, double x, double y, const std::function<void(double, double)>& vertex,
                  int64_t limit = 1 << 22) const;

  std::vector<RWayPoint> i_points;
  int32_t i_count = 0;
  int32_t i_kind = 0;  // 0 straight, 1 smooth
  bool i_closed = true;
  int32_t i_precision = 4;
  std::vector<RIntPoint> i_intpoints;
  int32_t i_intcount = 0;
  double i_length = 0;

 private:
  void Rebuild();
  void Subdivide(const RWayPoint& a, const RWayPoint& c, const RWayPoint& b, int32_t depth);
};

// ---- The path table ----------------------------------------------------------------

int32_t PathCount();
bool PathExists(int32_t index);
CPath* GetPath(int32_t index);
int32_t FindPath(std::string_view name);
// The name, or "<undefined>" for an index that names no path.
std::string PathName(int32_t index);
void ClearPaths();
// Appends a slot (empty when `path` is null); returns its index.
int32_t AddPath(std::string name, std::unique_ptr<CPath> path);
// Fills an empty or existing slot inside the table.
void PutPath(int32_t index, std::string name, std::unique_ptr<CPath> path);
void DeletePath(int32_t index);

// Builds the table from the paths chunk, keeping every index; false when a
// record cannot be read. Also lets code refer to paths by name.
bool LoadPaths(const std::vector<RawResource>& chunk);
RawResource MakePathResource(std::string name, const CPath& path);

// ---- Following a path ------------------------------------------------------------------

// What an instance keeps about the path it follows.
struct RPathState {
  int32_t index = -1;
  double position = 0;
  double positionprevious = 0;
  double speed = 0;
  double scale = 1;
  double orientation = 0;  // degrees
  int32_t endaction = 0;   // 0 stop, 1 restart, 2 continue, 3 reverse
  double xstart = 0;
  double ystart = 0;
};

// Starts (or, with a negative index, stops) following. (x, y) is the
// instance's place; when the start is absolute it is changed to the path's
// starting point and the result is true: the instance must be placed there.
bool StartPath(RPathState& st, int32_t path, bool relative, int32_t endaction, double orientation, double scale,
               double speed, double& x, double& y);

struct RPathStep {
  bool moved = false;  // false: nothing to do this step
  bool ended = false;  // the end was reached: End Of Path follows the move
  double x = 0;        // the new place
  double y = 0;
};

// One step of following: advances the position, applies the end action and
// gives the new place. The world then sets hspeed := x - old x, vspeed :=
// y - old y (the direction follows), speed := 0, and moves the instance.
RPathStep AdvancePath(RPathState& st);
// The same over a given path (the table is not consulted).
RPathStep AdvancePath(RPathState& st, const CPath& path);

}  // namespace zr
