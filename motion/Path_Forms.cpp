#include "Path_Forms.h"

#include <filesystem>
#include <fstream>

#include "Path_Class.h"
#include "runner/GameFile.h"
#include "runner/Support_Stream.h"
#include "runner/Resource_Forms.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

using forms::Json;

struct FormError {
  std::string text;
};

void ToJson(const CPath& p, Json& e) {
  e["kind"] = p.i_kind == 1 ? "smooth" : "straight";
  e["closed"] = p.i_closed;
  e["precision"] = p.i_precision;
  Json points = Json::array();
  for (const RWayPoint& w : p.i_points) points.push_back(Json::array({w.x, w.y, w.speed}));
  e["points"] = points;
}

// Missing fields take the values of a new path.
void FromJson(const Json& e, CPath& p) {
  if (!e.is_object()) throw FormError{"expected an object"};
  p = CPath();
  if (auto it = e.find("kind"); it != e.end()) {
    if (*it == "smooth" || *it == 1) p.SetKind(1);
    else if (*it != "straight" && *it != 0) throw FormError{"\"kind\" must be \"straight\" or \"smooth\""};
  }
  if (auto it = e.find("closed"); it != e.end()) {
    if (!it->is_boolean()) throw FormError{"\"closed\" must be true or false"};
    p.SetClosed(it->get<bool>());
  }
  if (auto it = e.find("precision"); it != e.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 8)
      throw FormError{"\"precision\" must be an integer in 0..8"};
    p.SetPrecision(it->get<int32_t>());
  }
  std::vector<RWayPoint> points;
  if (auto it = e.find("points"); it != e.end()) {
    if (!it->is_array()) throw FormError{"\"points\" must be a list"};
    for (const Json& q : *it) {
      if (!q.is_array() || q.size() < 2 || q.size() > 3) throw FormError{"a point is [x, y] or [x, y, speed]"};
      for (const Json& v : q)
        if (!v.is_number()) throw FormError{"a point holds numbers"};
      points.push_back({q[0].get<double>(), q[1].get<double>(), q.size() == 3 ? q[2].get<double>() : 100.0});
    }
  }
  p.SetPoints(std::move(points));
}

std::vector<uint8_t> Save(const CPath& p) {
  CStream s;
  p.SaveToStream(s);
  return s.Buffer();
}

}  // namespace

void RegisterPathForms() {
  forms::ResourceForm form;
  form.write = [](const std::vector<uint8_t>& record, const std::string& base, const fs::path& project,
                  Json& entry) -> std::string {
    // The readable form only when it gives the record back byte for byte
    // (values it cannot carry, such as NaN, or a damaged record stay raw).
    CPath p;
    CStream s = CStream::View(record.data(), record.size());
    if (p.LoadFromStream(s) && s.Remaining() == 0) {
      Json e = entry;
      ToJson(p, e);
      try {
        CPath back;
        FromJson(Json::parse(e.dump()), back);
        if (Save(back) == record) {
          entry = std::move(e);
          return {};
        }
      } catch (const FormError&) {
      } catch (const nlohmann::json::exception&) {
      }
    }
    const std::string rel = base + ".record";
    std::error_code ec;
    fs::create_directories((project / rel).parent_path(), ec);
    std::ofstream out(project / rel, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
    if (!out) return "cannot write " + rel;
    entry["record"] = rel;
    return {};
  };
  form.read = [](const Json& entry, const fs::path&, std::vector<uint8_t>& record) -> std::string {
    try {
      CPath p;
      FromJson(entry, p);
      record = Save(p);
      return {};
    } catch (const FormError& e) {
      return e.text;
    } catch (const nlohmann::json::exception& e) {
      return e.what();
    }
  };
  forms::RegisterResourceForm(kPaths, std::move(form));
}

}  // namespace zr
