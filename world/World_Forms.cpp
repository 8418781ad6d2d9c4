#include "World_Forms.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Object_Class.h"
#include "TimeLine_Class.h"
#include "Trigger_Class.h"
#include "runner/GameFile.h"
#include "world/Room_Class.h"
#include "runner/TempFolder.h"
#include "runner/Record_Fields.h"

namespace fs = std::filesystem;

namespace zr {

namespace {

using forms::Json;

using forms::FileSource;
using forms::Files;
using forms::FormError;

// ---- JSON fields ----------------------------------------------------------------

template <class T>
T Opt(const Json& j, const char* key, T fallback) {
  if (!j.is_object()) throw FormError{"expected an object"};
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw FormError{std::string("\"") + key + "\" has the wrong type"};
  }
}

const Json& Array(const Json& j, const char* key) {
  static const Json empty = Json::array();
  if (!j.is_object()) throw FormError{"expected an object"};
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return empty;
  if (!it->is_array()) throw FormError{std::string("\"") + key + "\" must be a list"};
  return *it;
}

// Code is kept in a file of its own: {"file": path}. A plain string is the
// code itself (the writer uses that only for empty code).
Json CodeRef(const std::string& text, const std::string& rel, Files& files) {
  if (text.empty()) return "";
  files[rel] = text;
  return Json{{"file", rel}};
}

std::string CodeText(const Json& v, const FileSource& src) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.contains("file") && v.at("file").is_string()) return src(v.at("file").get<std::string>());
  throw FormError{"code must be a text or {\"file\": path}"};
}

std::string OptCode(const Json& j, const char* key, const FileSource& src) {
  if (!j.is_object()) throw FormError{"expected an object"};
  auto it = j.find(key);
  return it == j.end() ? std::string() : CodeText(*it, src);
}

// ---- Actions and events ------------------------------------------------------------

// Argument 0 of a code action holds its code.
bool ArgumentIsCode(const CAction& a, int i) { return i == 0 && a.act_kind == kActionCode; }

Json ActionToJson(const CAction& a, const std::string& stem, Files& files) {
  Json j;
  j["libid"] = a.act_libid;
  j["id"] = a.act_id;
  j["kind"] = a.act_kind;
  j["userelative"] = a.act_userelative;
  j["isquestion"] = a.act_isquestion;
  j["useapplyto"] = a.act_useapplyto;
  j["exetype"] = a.act_exetype;
  j["function"] = a.act_functionname;
  j["codestring"] = CodeRef(a.act_codestring, stem + "_exec.gml", files);
  j["argumentcount"] = a.act_argumentcount;
  Json kinds = Json::array();
  for (int32_t i = 0; i < a.act_argtypecount; ++i) kinds.push_back(a.act_argtype[size_t(i)]);
  j["argtypes"] = kinds;
  j["who"] = a.act_who;
  j["relative"] = a.act_relative;
  Json args = Json::array();
  for (int32_t i = 0; i < a.act_argstringcount; ++i) {
    const std::string& text = a.act_argstring[size_t(i)];
    if (ArgumentIsCode(a, i)) {
      // A code action's code goes to its file even when empty, so the file is
      // there to be filled in.
      files[stem + ".gml"] = text;
      args.push_back(Json{{"file", stem + ".gml"}});
    } else {
      args.push_back(text);
    }
  }
  j["arguments"] = args;
  j["isnot"] = a.act_isnot;
  return j;
}

CAction ActionFromJson(const Json& j, const FileSource& src) {
  CAction a;
  a.act_libid = Opt<int32_t>(j, "libid", 0);
  a.act_id = Opt<int32_t>(j, "id", 0);
  a.act_kind = Opt<int32_t>(j, "kind", kActionNormal);
  a.act_userelative = Opt<bool>(j, "userelative", false);
  a.act_isquestion = Opt<bool>(j, "isquestion", false);
  a.act_useapplyto = Opt<bool>(j, "useapplyto", false);
  a.act_exetype = Opt<int32_t>(j, "exetype", kExeNothing);
  a.act_functionname = Opt<std::string>(j, "function", "");
  a.act_codestring = OptCode(j, "codestring", src);
  a.act_argumentcount = Opt<int32_t>(j, "argumentcount", 0);
  if (a.act_argumentcount < 0 || a.act_argumentcount > kMaxActionArguments)
    throw FormError{"\"argumentcount\" must lie in 0..8"};
  if (j.contains("argtypes")) {
    const Json& kinds = Array(j, "argtypes");
    if (kinds.size() > kMaxActionArguments) throw FormError{"more than 8 \"argtypes\""};
    a.act_argtypecount = int32_t(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (!kinds[i].is_number_integer()) throw FormError{"\"argtypes\" must be integers"};
      a.act_argtype[i] = kinds[i].get<int32_t>();
    }
  }
  a.act_who = Opt<int32_t>(j, "who", -1);
  a.act_relative = Opt<bool>(j, "relative", false);
  if (j.contains("arguments")) {
    const Json& args = Array(j, "arguments");
    if (args.size() > kMaxActionArguments) throw FormError{"more than 8 \"arguments\""};
    a.act_argstringcount = int32_t(args.size());
    for (size_t i = 0; i < args.size(); ++i) a.act_argstring[i] = CodeText(args[i], src);
  }
  a.act_isnot = Opt<bool>(j, "isnot", false);
  return a;
}

Json ActionsToJson(const CEvent& e, const std::string& stem, Files& files) {
  Json list = Json::array();
  for (int32_t i = 0; i < e.e_number; ++i)
    list.push_back(ActionToJson(*e.GetAction(i), stem + "_action" + std::to_string(i + 1), files));
  return list;
}

void ActionsFromJson(const Json& j, CEvent& e, const FileSource& src) {
  for (const Json& a : Array(j, "actions")) e.AddAction(ActionFromJson(a, src));
}

int32_t EventType(const Json& j) {
  auto it = j.is_object() ? j.find("type") : j.end();
  if (it == j.end()) throw FormError{"an event needs a \"type\""};
  if (it->is_number_integer()) return it->get<int32_t>();
  if (it->is_string())
    for (int32_t t = 0; t < kEventTypeCount; ++t)
      if (it->get<std::string>() == EventTypeWord(t)) return t;
  throw FormError{"unknown event type " + it->dump()};
}

// ---- Objects ------------------------------------------------------------------------

void ObjectToJson(const CObject& o, const std::string& base, Json& j, Files& files) {
  j["sprite"] = o.o_spriteindex;
  j["solid"] = o.o_solid;
  j["visible"] = o.o_visible;
  j["depth"] = o.o_depth;
  j["persistent"] = o.o_persistent;
  j["parent"] = o.o_parent;
  j["mask"] = o.o_mask;
  Json events = Json::array();
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (const auto& slot : o.o_events[size_t(type)]) {
      Json e;
      e["type"] = EventTypeWord(type);
      e["number"] = slot.number;
      e["actions"] = ActionsToJson(*slot.event, base + "/" + EventTypeWord(type) + std::to_string(slot.number), files);
      events.push_back(e);
    }
  }
  j["events"] = events;
}

void ObjectFromJson(const Json& j, const FileSource& src, CObject& o) {
  o.Clear();
  o.o_spriteindex = Opt<int32_t>(j, "sprite", -1);
  o.o_solid = Opt<bool>(j, "solid", false);
  o.o_visible = Opt<bool>(j, "visible", true);
  o.o_depth = Opt<int32_t>(j, "depth", 0);
  o.o_persistent = Opt<bool>(j, "persistent", false);
  o.o_parent = Opt<int32_t>(j, "parent", -1);
  o.o_mask = Opt<int32_t>(j, "mask", -1);
  for (const Json& e : Array(j, "events")) {
    const int32_t type = EventType(e);
    const int32_t number = Opt<int32_t>(e, "number", 0);
    CEvent* ev = o.CreateEvent(type, number);
    if (!ev) throw FormError{"event " + std::to_string(type) + ", " + std::to_string(number) + " cannot exist"};
    ActionsFromJson(e, *ev, src);
  }
}

// ---- Time lines ---------------------------------------------------------------------

void TimeLineToJson(const CTimeLine& t, const std::string& base, Json& j, Files& files) {
  Json moments = Json::array();
  for (int32_t i = 0; i < t.s_count; ++i) {
    Json m;
    m["step"] = t.s_step[size_t(i)];
    m["actions"] = ActionsToJson(*t.s_event[size_t(i)], base + "/step" + std::to_string(t.s_step[size_t(i)]), files);
    moments.push_back(m);
  }
  j["moments"] = moments;
}

void TimeLineFromJson(const Json& j, const FileSource& src, CTimeLine& t) {
  t.Clear();
  for (const Json& m : Array(j, "moments")) {
    if (!m.is_object() || !m.contains("step")) throw FormError{"a moment needs a \"step\""};
    ActionsFromJson(m, *t.AddMoment(Opt<int32_t>(m, "step", 0)), src);
  }
}

// ---- Rooms ------------------------------------------------------------------------------

// Positions and speeds that records keep as integers.
int32_t Whole(double v) { return v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : 0; }

void RoomToJson(const CRoom& r, const std::string& base, Json& j, Files& files) {
  j["version"] = r.r_version;
  j["caption"] = r.r_caption;
  j["width"] = r.r_width;
  j["height"] = r.r_height;
  j["speed"] = r.r_speed;
  j["persistent"] = r.r_persistent;
  j["color"] = r.r_color;
  j["showcolor"] = r.r_showcolor;
  j["clearviewbackground"] = r.r_clearViewBackground;
  j["code"] = CodeRef(r.r_code, base + "/creation.gml", files);
  Json layers = Json::array();
  for (const CBack& b : r.r_background) {
    Json l;
    l["visible"] = b.visible;
    l["foreground"] = b.foreground;
    l["index"] = b.index;
    l["x"] = Whole(b.x);
    l["y"] = Whole(b.y);
    l["htiled"] = b.htiled;
    l["vtiled"] = b.vtiled;
    l["hspeed"] = Whole(b.hspeed);
    l["vspeed"] = Whole(b.vspeed);
    l["stretch"] = b.stretch;
    layers.push_back(l);
  }
  j["backgrounds"] = layers;
  j["enableviews"] = r.r_enableviews;
  Json views = Json::array();
  for (const CView& v : r.r_view) {
    views.push_back(Json{{"visible", v.visible},
                         {"xview", v.xview},
                         {"yview", v.yview},
                         {"wview", v.wview},
                         {"hview", v.hview},
                         {"xport", v.xport},
                         {"yport", v.yport},
                         {"wport", v.wport},
                         {"hport", v.hport},
                         {"hborder", v.hborder},
                         {"vborder", v.vborder},
                         {"hspeed", v.hspeed},
                         {"vspeed", v.vspeed},
                         {"index", v.index}});
  }
  j["views"] = views;
  Json instances = Json::array();
  std::set<std::string> used;
  for (size_t i = 0; i < r.r_startinstance.size(); ++i) {
    const RRoomInstance& n = r.r_startinstance[i];
    Json o;
    o["x"] = Whole(n.x);
    o["y"] = Whole(n.y);
    o["object"] = n.object;
    o["id"] = n.id;
    std::string rel = base + "/instance_" + std::to_string(n.id) + ".gml";
    if (!used.insert(rel).second) rel = base + "/instance_" + std::to_string(n.id) + "_" + std::to_string(i) + ".gml";
    o["code"] = CodeRef(n.code, rel, files);
    if (r.r_version >= 810) {
      o["xscale"] = n.xscale;
      o["yscale"] = n.yscale;
      o["color"] = n.blend;
      o["alpha"] = n.alpha;
    }
    if (r.r_version >= 811) o["angle"] = n.angle;
    instances.push_back(o);
  }
  j["instances"] = instances;
  Json tiles = Json::array();
  for (const RTile& t : r.r_tile) {
    Json o{{"x", Whole(t.x)}, {"y", Whole(t.y)}, {"background", t.index},   {"xo", t.xo}, {"yo", t.yo},
           {"w", t.w},        {"h", t.h},        {"depth", Whole(t.depth)}, {"id", t.id}};
    if (r.r_version >= 810) {
      o["xscale"] = t.xscale;
      o["yscale"] = t.yscale;
      o["color"] = t.blend;
      o["alpha"] = t.alpha;
    }
    tiles.push_back(o);
  }
  j["tiles"] = tiles;
}

void RoomFromJson(const Json& j, const FileSource& src, CRoom& r) {
  r.Clear();
  r.r_version = Opt<int32_t>(j, "version", CRoom::kVersion);
  if (r.r_version != 541 && r.r_version != 810 && r.r_version != 811)
    throw FormError{"\"version\" must be 541, 810 or 811"};
  r.r_caption = Opt<std::string>(j, "caption", "");
  r.r_width = Opt<int32_t>(j, "width", 640);
  r.r_height = Opt<int32_t>(j, "height", 480);
  r.r_speed = Opt<int32_t>(j, "speed", 30);
  r.r_persistent = Opt<bool>(j, "persistent", false);
  r.r_color = Opt<int32_t>(j, "color", 0xC0C0C0);
  r.r_showcolor = Opt<bool>(j, "showcolor", true);
  r.r_clearViewBackground = Opt<bool>(j, "clearviewbackground", true);
  r.r_code = OptCode(j, "code", src);
  const Json& layers = Array(j, "backgrounds");
  if (layers.size() > kRoomLayers) throw FormError{"more than 8 \"backgrounds\""};
  for (size_t i = 0; i < layers.size(); ++i) {
    const Json& l = layers[i];
    CBack& b = r.r_background[i];
    b.visible = Opt<bool>(l, "visible", false);
    b.foreground = Opt<bool>(l, "foreground", false);
    b.index = Opt<int32_t>(l, "index", -1);
    b.x = Opt<int32_t>(l, "x", 0);
    b.y = Opt<int32_t>(l, "y", 0);
    b.htiled = Opt<bool>(l, "htiled", true);
    b.vtiled = Opt<bool>(l, "vtiled", true);
    b.hspeed = Opt<int32_t>(l, "hspeed", 0);
    b.vspeed = Opt<int32_t>(l, "vspeed", 0);
    b.stretch = Opt<bool>(l, "stretch", false);
  }
  r.r_enableviews = Opt<bool>(j, "enableviews", false);
  const Json& views = Array(j, "views");
  if (views.size() > kRoomViews) throw FormError{"more than 8 \"views\""};
  for (size_t i = 0; i < views.size(); ++i) {
    const Json& o = views[i];
    CView& v = r.r_view[i];
    const CView d;
    v.visible = Opt<bool>(o, "visible", false);
    v.xview = Opt<int32_t>(o, "xview", d.xview);
    v.yview = Opt<int32_t>(o, "yview", d.yview);
    v.wview = Opt<int32_t>(o, "wview", d.wview);
    v.hview = Opt<int32_t>(o, "hview", d.hview);
    v.xport = Opt<int32_t>(o, "xport", d.xport);
    v.yport = Opt<int32_t>(o, "yport", d.yport);
    v.wport = Opt<int32_t>(o, "wport", d.wport);
    v.hport = Opt<int32_t>(o, "hport", d.hport);
    v.hborder = Opt<int32_t>(o, "hborder", d.hborder);
    v.vborder = Opt<int32_t>(o, "vborder", d.vborder);
    v.hspeed = Opt<int32_t>(o, "hspeed", d.hspeed);
    v.vspeed = Opt<int32_t>(o, "vspeed", d.vspeed);
    v.index = Opt<int32_t>(o, "index", d.index);
  }
  for (const Json& o : Array(j, "instances")) {
    RRoomInstance& n = r.r_startinstance.emplace_back();
    n.x = Opt<int32_t>(o, "x", 0);
    n.y = Opt<int32_t>(o, "y", 0);
    n.object = Opt<int32_t>(o, "object", 0);
    n.id = Opt<int32_t>(o, "id", 0);
    n.code = OptCode(o, "code", src);
    n.xscale = Opt<double>(o, "xscale", 1);
    n.yscale = Opt<double>(o, "yscale", 1);
    n.blend = Opt<int32_t>(o, "color", 0xFFFFFF);
    n.alpha = Opt<double>(o, "alpha", 1);
    n.angle = Opt<double>(o, "angle", 0);
  }
  for (const Json& o : Array(j, "tiles")) {
    RTile& t = r.r_tile.emplace_back();
    t.x = Opt<int32_t>(o, "x", 0);
    t.y = Opt<int32_t>(o, "y", 0);
    t.index = Opt<int32_t>(o, "background", -1);
    t.xo = Opt<int32_t>(o, "xo", 0);
    t.yo = Opt<int32_t>(o, "yo", 0);
    t.w = Opt<int32_t>(o, "w", 0);
    t.h = Opt<int32_t>(o, "h", 0);
    t.depth = Opt<int32_t>(o, "depth", 0);
    t.id = Opt<int32_t>(o, "id", 0);
    t.xscale = Opt<double>(o, "xscale", 1);
    t.yscale = Opt<double>(o, "yscale", 1);
    t.blend = Opt<int32_t>(o, "color", 0xFFFFFF);
    t.alpha = Opt<double>(o, "alpha", 1);
  }
}

// ---- The forms ------------------------------------------------------------------------------

// A form over a record class T whose entry is written and read by the given
// functions (code files through the record's file list).
template <class T>
forms::RecordForm<T> Form(void (*to_json)(const T&, const std::string&, Json&, Files&),
                          void (*from_json)(const Json&, const FileSource&, T&)) {
  forms::RecordForm<T> form;
  form.to_json = [to_json](const T& value, fields::JsonWriter& w, const fs::path&) {
    to_json(value, w.Base(), w.Entry(), w.CodeFiles());
  };
  form.from_json = [from_json](fields::JsonReader& r, const fs::path&, T& value) {
    from_json(r.Entry(), r.Source(), value);
  };
  return form;
}

// A form whose entry is the record's field list.
template <class T>
forms::RecordForm<T> FieldForm() {
  forms::RecordForm<T> form;
  form.to_json = [](const T& value, fields::JsonWriter& w, const fs::path&) { const_cast<T&>(value).Fields(w); };
  form.from_json = [](fields::JsonReader& r, const fs::path&, T& value) { value.Fields(r); };
  return form;
}

}  // namespace

void RegisterWorldForms() {
  forms::RegisterRecordForm(kObjects, Form(&ObjectToJson, &ObjectFromJson));
  forms::RegisterRecordForm(kTimeLines, Form(&TimeLineToJson, &TimeLineFromJson));
  forms::RegisterRecordForm(kTriggers, FieldForm<CTrigger>());
  forms::RegisterRecordForm(kRooms, Form(&RoomToJson, &RoomFromJson));
}

}  // namespace zr
