/*
 * Paths: a list of control points with a kind (1 smooth, anything else straight), a closed flag
 * and a precision. Every edit ends in Rebuild, which turns the points into a polyline of
 * interpolated points, each carrying its distance from the start. Position queries take a fraction
 * 0..1 of that length. Paths live in a resource table and are read and written as field records.
 * Following keeps its progress in an RPathState: StartPath fills it and gives the start place,
 * then AdvancePath is called once per step to move the position, apply the end action and give the
 * world place.
 */
#include "Path_Class.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "code/Code_Main.h"
#include "code/Variable_Class.h"
#include "runner/GameFile.h"
#include "runner/Record_Fields.h"
#include "runner/Resource_Table.h"
#include "runner/Support_Stream.h"

namespace zr {

namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;
}  // namespace

// ---- Record -----------------------------------------------------------------------

void CPath::Clear() {
  i_points.clear();
  Rebuild();
}

void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  i_kind = other.i_kind;
  i_closed = other.i_closed;
  i_precision = other.i_precision;
  i_points = other.i_points;
  Rebuild();
}

bool CPath::LoadFromStream(CStream& s) {
  // The settings are saved first so that a failed read leaves them as they were; the points of a
  // failed read are dropped.
  const int32_t kind = i_kind, precision = i_precision;
  const bool closed = i_closed;
  // The count must agree with the data that follows; a count the record
  // cannot hold is a damaged file, not a request for memory.
  const bool ok = fields::ReadFields(s, *this);
  if (ok) {
    // Read values are normalised as the setters do: a kind other than 1 becomes 0, and precision
    // is kept within 0..8.
    i_kind = i_kind == 1 ? 1 : 0;
    i_precision = std::clamp(i_precision, 0, 8);
  } else {
    i_points.clear();
    i_kind = kind;
    i_closed = closed;
    i_precision = precision;
  }
  Rebuild();
  return ok;
}

void CPath::SaveToStream(CStream& s) const { fields::WriteFields(s, *this); }

// ---- Settings and points ------------------------------------------------------------

void CPath::SetKind(int32_t kind) {
  i_kind = kind == 1 ? 1 : 0;
  Rebuild();
}

void CPath::SetClosed(bool closed) {
  i_closed = closed;
  Rebuild();
}

void CPath::SetPrecision(int32_t precision) {
  i_precision = std::clamp(precision, 0, 8);
  Rebuild();
}

int32_t CPath::AddPoint(double x, double y, double speed) {
  i_points.push_back({x, y, speed});
  Rebuild();
  return i_count - 1;
}

void CPath::InsertPoint(int32_t n, double x, double y, double speed) {
  if (n < 0 || n > i_count) return;
  i_points.insert(i_points.begin() + n, RWayPoint{x, y, speed});
  Rebuild();
}

void CPath::ChangePoint(int32_t n, double x, double y, double speed) {
  if (n < 0 || n >= i_count) return;
  i_points[size_t(n)] = {x, y, speed};
  Rebuild();
}

void CPath::DeletePoint(int32_t n) {
  if (n < 0 || n >= i_count) return;
  i_points.erase(i_points.begin() + n);
  Rebuild();
}

void CPath::SetPoints(std::vector<RWayPoint> points) {
  i_points = std::move(points);
  Rebuild();
}

// ---- The polyline ------------------------------------------------------------------------

namespace {
RWayPoint Mid(const RWayPoint& a, const RWayPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}
double Dist2(const RWayPoint& a, const RWayPoint& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
}  // namespace

// One quadratic piece from a to b with control point c, halved until the
// control point lies within 4 pixels of the ends or the depth runs out.
void CPath::Subdivide(const RWayPoint& a, const RWayPoint& c, const RWayPoint& b, int32_t depth) {
  if (depth <= 0) return;
  // m is the quadratic curve's midpoint, (a + 2c + b) / 4. For a (0,0), c (8,0) and b (8,8) it is
  // (6,2), and since c lies 8 px from a, the left half is split again with control (4,0).
  const RWayPoint m{(a.x + 2 * c.x + b.x) / 4, (a.y + 2 * c.y + b.y) / 4, (a.speed + 2 * c.speed + b.speed) / 4};
  if (Dist2(c, a) > 16) Subdivide(a, Mid(a, c), m, depth - 1);
  i_intpoints.push_back({m.x, m.y, m.speed, 0});
  if (Dist2(c, b) > 16) Subdivide(m, Mid(c, b), b, depth - 1);
}

void CPath::Rebuild() {
  i_count = int32_t(i_points.size());
  i_intpoints.clear();
  auto add = [this](const RWayPoint& p) { i_intpoints.push_back({p.x, p.y, p.speed, 0}); };
  // Straight paths use the points as they are; closed ones repeat the first point at the end.
  if (i_kind != 1) {
    for (const RWayPoint& p : i_points) add(p);
    if (i_closed && i_count > 0) add(i_points.front());
  } else if (i_count > 0) {
    if (!i_closed) add(i_points.front());
    // An open smooth path rounds only its inner corners 1..count-2 and keeps its first and last
    // points, while a closed one rounds every corner with wrapping indices. Each corner's piece
    // runs from the middle of the edge before it to the middle of the edge after it, with the
    // corner as control.
    const int32_t last = i_closed ? i_count - 1 : i_count - 3;
    // Each corner gives at most 2^depth - 1 points.
    int32_t depth = i_precision;
    while (depth > 0 && int64_t(last + 1) * ((int64_t(1) << depth) - 1) > kMaxIntPoints) --depth;
    for (int32_t i = 0; i <= last; ++i) {
      const RWayPoint& p0 = i_points[size_t(i % i_count)];
      const RWayPoint& p1 = i_points[size_t((i + 1) % i_count)];
      const RWayPoint& p2 = i_points[size_t((i + 2) % i_count)];
      Subdivide(Mid(p0, p1), p1, Mid(p1, p2), depth);
    }
    if (i_closed) {
      if (!i_intpoints.empty()) i_intpoints.push_back(i_intpoints.front());
    } else {
      add(i_points.back());
    }
  }
  i_intcount = int32_t(i_intpoints.size());
  double l = 0;
  // Each interpolated point gets its distance along the polyline from the first point, so the last
  // one's value is the whole length.
  for (size_t i = 0; i < i_intpoints.size(); ++i) {
    if (i > 0) l += std::hypot(i_intpoints[i].x - i_intpoints[i - 1].x, i_intpoints[i].y - i_intpoints[i - 1].y);
    i_intpoints[i].l = l;
  }
  i_length = l;
}

void CPath::GetPosition(double position, double& x, double& y, double& speed) const {
  // An empty path answers (0, 0) at speed 100; a single point or a zero length answers the first
  // point.
  if (i_intcount == 0) {
    x = 0;
    y = 0;
    speed = 100;
    return;
  }
  const RIntPoint* p = &i_intpoints.front();
  if (i_intcount > 1 && i_length != 0) {
    if (!(position > 0)) position = 0;  // NaN too
    if (position >= 1) {
      p = &i_intpoints.back();
    } else if (position > 0) {
      const double target = i_length * position;
      // The first point after the first whose l exceeds the target.
      auto it = std::upper_bound(i_intpoints.begin() + 1, i_intpoints.end() - 1, target,
                                 [](double t, const RIntPoint& q) { return t < q.l; });
      // The search runs over points 1..n-2 and falls back to n-1, so i stays between 0 and n-2 and
      // i+1 is valid. With lengths 0, 10 and 30 and position 0.5, the target 15 picks i = 1 and f
      // = 0.25.
      const size_t i = size_t(it - i_intpoints.begin()) - 1;
      const RIntPoint& a = i_intpoints[i];
      const RIntPoint& b = i_intpoints[i + 1];
      // Repeated points make zero-length segments, so the earlier point is taken rather than
      // dividing by zero.
      if (b.l == a.l) {
        p = &a;
      } else {
        const double f = (target - a.l) / (b.l - a.l);
        x = a.x + (b.x - a.x) * f;
        y = a.y + (b.y - a.y) * f;
        speed = a.speed + (b.speed - a.speed) * f;
        return;
      }
    }
  }
  x = p->x;
  y = p->y;
  speed = p->speed;
}

double CPath::XPosition(double position) const {
  double x, y, s;
  GetPosition(position, x, y, s);
  return x;
}

double CPath::YPosition(double position) const {
  double x, y, s;
  GetPosition(position, x, y, s);
  return y;
}

double CPath::Speed(double position) const {
  double x, y, s;
  GetPosition(position, x, y, s);
  return s;
}

// ---- Geometric edits ----------------------------------------------------------------------

void CPath::Center(double& x, double& y) const {
  // The centre of the points' bounding box; with no points, the starting bounds give (0, 0).
  double xmin = 1e8, xmax = -1e8, ymin = 1e8, ymax = -1e8;
  for (const RWayPoint& p : i_points) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  x = (xmin + xmax) / 2;
  y = (ymin + ymax) / 2;
}

void CPath::Reverse() {
  std::reverse(i_points.begin(), i_points.end());
  Rebuild();
}

void CPath::Mirror() {
  double cx, cy;
  Center(cx, cy);
  for (RWayPoint& p : i_points) p.x = cx - (p.x - cx);
  Rebuild();
}

void CPath::Flip() {
  double cx, cy;
  Center(cx, cy);
  for (RWayPoint& p : i_points) p.y = cy - (p.y - cy);
  Rebuild();
}

void CPath::Rotate(double angle) {
  double cx, cy;
  Center(cx, cy);
  const double c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
  for (RWayPoint& p : i_points) {
    const double dx = p.x - cx, dy = p.y - cy;
    // With y pointing down, angle 90 takes a point 1 right of the centre to 1 above it, so
    // positive angles turn counterclockwise on screen.
    p.x = cx + c * dx + s * dy;
    p.y = cy + c * dy - s * dx;
  }
  Rebuild();
}

void CPath::Scale(double xscale, double yscale) {
  double cx, cy;
  Center(cx, cy);
  for (RWayPoint& p : i_points) {
    p.x = cx + (p.x - cx) * xscale;
    p.y = cy + (p.y - cy) * yscale;
  }
  Rebuild();
}

void CPath::Shift(double dx, double dy) {
  for (RWayPoint& p : i_points) {
    p.x += dx;
    p.y += dy;
  }
  Rebuild();
}

void CPath::Append(const CPath& other) {
  const std::vector<RWayPoint> add = other.i_points;  // the path may be appended to itself
  i_points.insert(i_points.end(), add.begin(), add.end());
  Rebuild();
}

void CPath::DrawPoints(bool absolute, double x, double y, const std::function<void(double, double)>& vertex,
                       int64_t limit) const {
  // There is one vertex per about 4 pixels of length, with steps capped at limit - 1 so that at
  // most limit vertices come out: a length of 100 gives 25 steps and 26 vertices. A relative draw
  // shifts the path so that its start lands on (x, y).
  const int64_t steps = std::clamp<int64_t>(RoundToInt64(i_length / 4), 0, std::max<int64_t>(limit - 1, 0));
  double dx = 0, dy = 0;
  if (!absolute) {
    dx = x - XPosition(0);
    dy = y - YPosition(0);
  }
  for (int64_t i = 0; i <= steps; ++i) {
    double px, py, ps;
    GetPosition(steps == 0 ? 0.0 : double(i) / double(steps), px, py, ps);
    vertex(px + dx, py + dy);
  }
}

// ---- The table -------------------------------------------------------------------------------

namespace {
ResourceTable<CPath>& Paths() {
  static ResourceTable<CPath> t("paths", ResetStage::Resources);
  return t;
}
const ResourceTable<CPath>& kPathsTable = Paths();  // made, and so registered, at start-up
}  // namespace

int32_t PathCount() { return Paths().Count(); }
bool PathExists(int32_t index) { return Paths().Exists(index); }
CPath* GetPath(int32_t index) { return Paths().Get(index); }
int32_t FindPath(std::string_view name) { return Paths().Find(name); }
std::string PathName(int32_t index) { return Paths().Name(index); }
void ClearPaths() { Paths().Clear(); }
int32_t AddPath(std::string name, std::unique_ptr<CPath> path) { return Paths().Add(std::move(name), std::move(path)); }
void PutPath(int32_t index, std::string name, std::unique_ptr<CPath> path) {
  Paths().Put(index, std::move(name), std::move(path));
}
void DeletePath(int32_t index) { Paths().Delete(index); }

bool LoadPaths(const std::vector<RawResource>& chunk) {
  SetResourceLookup(ResourceKind::Path, &FindPath);
  return Paths().Load(chunk, kPaths, [](CStream& s, CPath& p) {
    // Bytes left over mean the sizes in the record do not describe its data.
    return p.LoadFromStream(s) && s.Remaining() == 0;
  });
}

RawResource MakePathResource(std::string name, const CPath& path) {
  CStream s;
  path.SaveToStream(s);
  return RawResource::Make(kPaths, std::move(name), s.Buffer());
}

// ---- Following ----------------------------------------------------------------------------------

bool StartPath(RPathState& st, int32_t path, bool relative, int32_t endaction, double orientation, double scale,
               double speed, double& x, double& y) {
  // The index is stored first, so a negative path stops following and leaves the other fields as
  // they were. A negative speed starts at position 1 and runs backward.
  st.index = path;
  if (path < 0) return false;
  const CPath* p = GetPath(path);
  if (!p || !(p->i_length > 0)) {
    st.index = -1;
    return false;
  }
  st.speed = speed;
  st.position = st.positionprevious = speed < 0 ? 1 : 0;
  st.scale = scale;
  if (scale < 0) {
    st.index = -1;
    return false;
  }
  st.orientation = orientation;
  st.endaction = endaction;
  bool place = false;
  if (!relative) {
    double s;
    p->GetPosition(st.position, x, y, s);
    place = true;
  }
  // The anchor is the placed start when absolute and the caller's x, y when relative; true tells
  // the caller to move the instance there.
  st.xstart = x;
  st.ystart = y;
  return place;
}

RPathStep AdvancePath(RPathState& st) {
  const CPath* p = st.index >= 0 ? GetPath(st.index) : nullptr;
  if (!p) return {};
  return AdvancePath(st, *p);
}

RPathStep AdvancePath(RPathState& st, const CPath& path) {
  RPathStep out;
  // There is no step when not following, when the path has no length, or at speed 0; moved stays
  // false.
  if (st.index < 0 || !(path.i_length > 0) || st.speed == 0) return out;
  const double o = st.orientation * kDegToRad;
  const double co = std::cos(o), so = std::sin(o);
  // A path of scale 0 lies wholly at its start; its position runs at the
  // pace of scale 1 so the end actions still come in their time.
  const double scale = st.scale == 0 ? 1.0 : st.scale;
  // Position moves by speed times point speed over 100, divided by scale and length. Speed 4 on a
  // 200-pixel path with point speed 100 and scale 1 moves it 0.02 per step, and larger scales
  // still cover the same pixels per step.
  const double s = path.Speed(st.position) / (scale * 100);
  st.position += st.speed * s / path.i_length;

  if (st.position >= 1 || st.position <= 0) {
    out.ended = true;
    switch (st.endaction) {
      case 1:
        // Restart keeps the overshoot: 1.02 becomes 0.02, and -0.03 becomes 0.97.
        st.position += st.position >= 0 ? -1 : 1;
        break;
      // Continue moves the anchor by the start-to-end offset, rotated and scaled like the output,
      // so the next lap begins where this one ended.
      case 2: {
        double x0, y0, x1, y1, sp;
        path.GetPosition(0, x0, y0, sp);
        path.GetPosition(1, x1, y1, sp);
        const double dx = x1 - x0, dy = y1 - y0;
        const double ex = (co * dx + so * dy) * st.scale;
        const double ey = (co * dy - so * dx) * st.scale;
        if (st.position >= 0) {
          st.xstart += ex;
          st.ystart += ey;
          st.position -= 1;
        } else {
          st.xstart -= ex;
          st.ystart -= ey;
          st.position += 1;
        }
        break;
      }
      // Reverse mirrors the overshoot and turns the speed around: 1.02 becomes 0.98 moving back,
      // and -0.03 becomes 0.03 moving forward.
      case 3:
        if (st.position >= 0) {
          st.position = 2 - st.position;
          st.speed = -std::fabs(st.speed);
        } else {
          st.position = -st.position;
          st.speed = std::fabs(st.speed);
        }
        break;
      // Any other end action stops at position 1. The place there is still given below, and the
      // cleared index ends following.
      default:
        st.position = 1;
        st.index = -1;
        break;
    }
  }

  // The world place is the offset from the path's start, rotated by the orientation, scaled and
  // added to the anchor.
  double x0, y0, px, py, sp;
  path.GetPosition(0, x0, y0, sp);
  path.GetPosition(st.position, px, py, sp);
  px -= x0;
  py -= y0;
  out.moved = true;
  out.x = (co * px + so * py) * st.scale + st.xstart;
  out.y = (co * py - so * px) * st.scale + st.ystart;
  return out;
}

}  // namespace zr
