/*
 * Converts path records to and from their project JSON entries. PointsJson writes each way point
 * as [x, y, speed] and reads [x, y] or [x, y, speed], throwing FormError on any other shape.
 * RegisterPathForms binds CPath::Fields to both directions for the kPaths chunk.
 */
#include "Path_Forms.h"

#include <filesystem>

#include "Path_Class.h"
#include "runner/GameFile.h"
#include "runner/Support_Stream.h"
#include "runner/Record_Fields.h"

namespace fs = std::filesystem;

namespace zr {

using forms::Json;

void PointsJson(fields::JsonWriter& w, std::vector<RWayPoint>& points) {
  Json list = Json::array();
  for (const RWayPoint& p : points) list.push_back(Json::array({p.x, p.y, p.speed}));
  w.Entry()["points"] = list;
}

void PointsJson(fields::JsonReader& r, std::vector<RWayPoint>& points) {
  points.clear();
  const Json* it = r.Present("points");
  if (!it) return;
  if (!it->is_array()) throw forms::FormError{"\"points\" must be a list"};
  for (const Json& q : *it) {
    // Only two or three numbers per point are accepted; a two-number point gets speed 100.
    if (!q.is_array() || q.size() < 2 || q.size() > 3) throw forms::FormError{"a point is [x, y] or [x, y, speed]"};
    for (const Json& v : q)
      if (!v.is_number()) throw forms::FormError{"a point holds numbers"};
    points.push_back({q[0].get<double>(), q[1].get<double>(), q.size() == 3 ? q[2].get<double>() : 100.0});
  }
}

void RegisterPathForms() {
  forms::RecordForm<CPath> form;
  form.to_json = [](const CPath& p, fields::JsonWriter& w, const fs::path&) { const_cast<CPath&>(p).Fields(w); };
  // Missing fields take the values of a new path.
  form.from_json = [](fields::JsonReader& r, const fs::path&, CPath& p) {
    p.Fields(r);
    // Fields fills i_points directly, so passing them through SetPoints brings the settings into
    // range and rebuilds the polyline.
    std::vector<RWayPoint> points = std::move(p.i_points);
    p.SetPoints(std::move(points));
  };
  forms::RegisterRecordForm(kPaths, std::move(form));
}

}  // namespace zr
