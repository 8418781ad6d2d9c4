// One list of fields per record kind drives four directions: reading the
// stored record, writing it, and both directions of its project form (the
// entry in game.json). A record type lists its fields in record order:
//
//   template <class V> void Fields(V& v) {
//     v.Fixed(kVersion);              // a constant of the record, not in JSON
//     v.Text("name", i_name);
//     v.Code("condition", i_condition, [] { return std::string(".gml"); });
//     v.Int("moment", i_moment);
//   }
//
// and version-dependent parts as plain `if`s on the version read so far.
// The four visitors:
//
// - StreamReader reads from a CStream. A short record, a constant that does
//   not match, a failed Check or a count the remaining bytes cannot hold
//   fails the read; nothing is allocated beyond what the record can hold.
// - StreamWriter writes the record.
// - JsonWriter adds the fields to an entry, in list order; code goes to
//   files of its own ({"file": path}, "" for no code).
// - JsonReader reads an entry: missing (or null) fields keep the value the
//   record had (its defaults), a value of the wrong type gives
//   "\"key\" has the wrong type", a non-object "expected an object".
//
// Code passes through the line ends of the project read or written
// (forms::CodeOptions): the writer's files and the reader's code follow them.
//
// Parts that live in files of their own (images) stay with each form.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Resource_Forms.h"
#include "Support_Stream.h"

namespace zr::fields {

using Json = nlohmann::ordered_json;
using forms::FileSource;
using forms::Files;
using forms::FormError;

// An integer of a record that the runner keeps as a real (positions):
// written back as the nearest integer, clamped.
inline int32_t ToRecordInteger(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r <= -2147483648.0) return INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

// A colour and an alpha stored as one integer: the alpha in the top byte.
inline int32_t PackBlend(int32_t blend, double alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0);
  return int32_t(uint32_t(blend & 0xFFFFFF) | uint32_t(std::lround(a * 255.0)) << 24);
}
inline void UnpackBlend(int32_t v, int32_t& blend, double& alpha) {
  blend = v & 0xFFFFFF;
  alpha = double(uint32_t(v) >> 24) / 255.0;
}

// What the count of a stored list may be. Each item takes at least
// `min_bytes` bytes of the record, so a count the rest of the record cannot
// hold fails before anything is allocated; so does one above `max`. A
// negative count is a damaged record, or no items when `negative_is_none`.
struct Counts {
  size_t min_bytes = 0;
  size_t max = SIZE_MAX;
  bool negative_is_none = false;
};

// ---- Stored records -----------------------------------------------------------------

class StreamReader {
 public:
  static constexpr bool kStream = true, kReading = true;

  explicit StreamReader(CStream& s) : s_(s) {}

  // A constant of the record (its version); not in the project form.
  void Fixed(int32_t value) { Require(s_.ReadInteger() == value); }
  void Int(const char*, int32_t& v) { v = s_.ReadInteger(); }
  void Bool(const char*, bool& v) { v = s_.ReadBoolean(); }
  void Real(const char*, double& v) { v = s_.ReadReal(); }
  void Text(const char*, std::string& v) { v = s_.ReadString(); }
  // A whole number kept as a real (positions, speeds).
  void Whole(const char*, double& v) { v = s_.ReadInteger(); }
  // Code: a text, kept in the project as a file of its own (see JsonWriter).
  template <class Name, class... Other>
  void Code(const char*, std::string& v, Name&&, Other&&...) {
    v = s_.ReadString();
  }
  // A colour and alpha stored as one integer; two fields in the project form.
  void Blend(const char*, const char*, int32_t& blend, double& alpha) { UnpackBlend(s_.ReadInteger(), blend, alpha); }
  // Strict fields of the project form (see JsonReader); stored as plain ones.
  void Bool(const char*, bool& v, const char*) { v = s_.ReadBoolean(); }
  void Int(const char*, int32_t& v, int32_t, int32_t, const char*) { v = s_.ReadInteger(); }
  template <size_t N>
  void Choice(const char*, int32_t& v, const std::array<const char*, N>&, const char*) {
    v = s_.ReadInteger();
  }
  // A text or a nested record (with LoadFromStream/SaveToStream) that the
  // project keeps as a file of its own: only stored records see it.
  void FilePart(std::string& v) { v = s_.ReadString(); }
  template <class R>
  void FilePart(R& record) {
    Require(record.LoadFromStream(s_));
  }
  // The checks of a record: the read fails when `ok` is false.
  void Check(bool ok, const char*) { Require(ok); }
  // A field the project form must have (see JsonReader).
  void Needs(const char*, const char*) {}
  // Runs `part` with the record's code files under a further name (see
  // JsonWriter); elsewhere it just runs.
  template <class Suffix, class F>
  void Under(Suffix&&, F&& part) {
    part();
  }

  // A count, then the items: item(v, e, index) for each.
  template <class E, class F>
  void List(const char*, std::vector<E>& items, Counts c, F&& item) {
    const size_t n = Count(c);
    items.clear();
    // Room ahead only as far as the record's own bytes go.
    items.reserve(std::min(n, s_.Remaining() / sizeof(E) + 1));
    for (size_t i = 0; i < n; ++i) item(*this, items.emplace_back(), i);
  }
  // A count of at most N, then that many of the N slots (the rest keep
  // their values); written as all N.
  template <class E, size_t N, class F>
  void Slots(const char*, std::array<E, N>& items, F&& item) {
    const int32_t n = s_.ReadInteger();
    Require(n >= 0 && size_t(n) <= N);
    for (int32_t i = 0; i < n; ++i) item(*this, items[size_t(i)], size_t(i));
  }
  // A count of at most N, then that many integers or texts of `items`.
  template <size_t N>
  void IntList(const char*, int32_t& count, std::array<int32_t, N>& items, const char*) {
    count = ReadSmallCount(N);
    for (int32_t i = 0; i < count; ++i) items[size_t(i)] = s_.ReadInteger();
  }
  template <size_t N, class AsFile>
  void TextList(const char*, int32_t& count, std::array<std::string, N>& items, AsFile&&) {
    count = ReadSmallCount(N);
    for (int32_t i = 0; i < count; ++i) items[size_t(i)] = s_.ReadString();
  }

  CStream& Stream() { return s_; }

 private:
  void Require(bool ok) {
    if (!ok) throw StreamError("record does not match its fields");
  }
  size_t Count(const Counts& c) {
    const int32_t n = s_.ReadInteger();
    if (n < 0) {
      Require(c.negative_is_none);
      return 0;
    }
    Require(size_t(n) <= c.max && (c.min_bytes == 0 || size_t(n) <= s_.Remaining() / c.min_bytes));
    return size_t(n);
  }
  int32_t ReadSmallCount(size_t n) {
    const int32_t count = s_.ReadInteger();
    Require(count >= 0 && size_t(count) <= n);
    return count;
  }
  CStream& s_;
};

class StreamWriter {
 public:
  static constexpr bool kStream = true, kReading = false;

  explicit StreamWriter(CStream& s) : s_(s) {}

  void Fixed(int32_t value) { s_.WriteInteger(value); }
  void Int(const char*, const int32_t& v) { s_.WriteInteger(v); }
  void Bool(const char*, const bool& v) { s_.WriteBoolean(v); }
  void Real(const char*, const double& v) { s_.WriteReal(v); }
  void Text(const char*, const std::string& v) { s_.WriteString(v); }
  void Whole(const char*, const double& v) { s_.WriteInteger(ToRecordInteger(v)); }
  template <class Name, class... Other>
  void Code(const char*, const std::string& v, Name&&, Other&&...) {
    s_.WriteString(v);
  }
  void Blend(const char*, const char*, const int32_t& blend, const double& alpha) {
    s_.WriteInteger(PackBlend(blend, alpha));
  }
  void Bool(const char*, const bool& v, const char*) { s_.WriteBoolean(v); }
  void Int(const char*, const int32_t& v, int32_t, int32_t, const char*) { s_.WriteInteger(v); }
  template <size_t N>
  void Choice(const char*, const int32_t& v, const std::array<const char*, N>&, const char*) {
    s_.WriteInteger(v);
  }
  void FilePart(const std::string& v) { s_.WriteString(v); }
  template <class R>
  void FilePart(const R& record) {
    record.SaveToStream(s_);
  }
  void Check(bool, const char*) {}
  void Needs(const char*, const char*) {}
  template <class Suffix, class F>
  void Under(Suffix&&, F&& part) {
    part();
  }

  template <class E, class F>
  void List(const char*, const std::vector<E>& items, Counts, F&& item) {
    s_.WriteInteger(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) item(*this, const_cast<E&>(items[i]), i);
  }
  template <class E, size_t N, class F>
  void Slots(const char*, const std::array<E, N>& items, F&& item) {
    s_.WriteInteger(int32_t(N));
    for (size_t i = 0; i < N; ++i) item(*this, const_cast<E&>(items[i]), i);
  }
  template <size_t N>
  void IntList(const char*, const int32_t& count, const std::array<int32_t, N>& items, const char*) {
    s_.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) s_.WriteInteger(items[size_t(i)]);
  }
  template <size_t N, class AsFile>
  void TextList(const char*, const int32_t& count, const std::array<std::string, N>& items, AsFile&&) {
    s_.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) s_.WriteString(items[size_t(i)]);
  }

  CStream& Stream() { return s_; }

 private:
  CStream& s_;
};

// Reads a record through its field list; false when it does not match (the
// record is then left as the reading left it: callers clear it).
template <class T>
bool ReadFields(CStream& s, T& record) {
  try {
    StreamReader r(s);
    record.Fields(r);
    return true;
  } catch (const StreamError&) {
    return false;
  }
}

template <class T>
void WriteFields(CStream& s, const T& record) {
  StreamWriter w(s);
  // The writers only read the fields.
  const_cast<T&>(record).Fields(w);
}

// ---- Project forms ------------------------------------------------------------------

class JsonWriter {
 public:
  static constexpr bool kStream = false, kReading = false;

  // `base`: where the record's files go, relative to the project, without
  // extension (e.g. "objects/obj_ball").
  JsonWriter(Json& entry, std::string base, Files& files) : j_(&entry), base_(std::move(base)), files_(files) {}

  void Fixed(int32_t) {}
  void Int(const char* key, const int32_t& v) { (*j_)[key] = v; }
  void Bool(const char* key, const bool& v) { (*j_)[key] = v; }
  void Real(const char* key, const double& v) { (*j_)[key] = v; }
  void Text(const char* key, const std::string& v) { (*j_)[key] = v; }
  void Whole(const char* key, const double& v) {
    (*j_)[key] = v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : 0;
  }
  // Code is kept in a file of its own, base + name(), and given as
  // {"file": path}; no code is written as "".
  template <class Name>
  void Code(const char* key, const std::string& v, Name&& name) {
    (*j_)[key] = CodeRef(v, base_ + name());
  }
  // The same where several parts of a record may ask for one name: the
  // first to ask has it, the others take base + other().
  template <class Name, class Other>
  void Code(const char* key, const std::string& v, Name&& name, Other&& other) {
    std::string rel = base_ + name();
    if (!given_.insert(rel).second) rel = base_ + other();
    (*j_)[key] = CodeRef(v, rel);
  }
  void Blend(const char* color, const char* alpha, const int32_t& blend, const double& a) {
    (*j_)[color] = blend;
    (*j_)[alpha] = a;
  }
  void Bool(const char* key, const bool& v, const char*) { Bool(key, v); }
  void Int(const char* key, const int32_t& v, int32_t, int32_t, const char*) { Int(key, v); }
  // Written as the name of the value (values outside the names as the first).
  template <size_t N>
  void Choice(const char* key, const int32_t& v, const std::array<const char*, N>& names, const char*) {
    (*j_)[key] = names[v >= 0 && size_t(v) < N ? size_t(v) : 0];
  }
  template <class R>
  void FilePart(const R&) {}
  void Check(bool, const char*) {}
  void Needs(const char*, const char*) {}
  // Runs `part` with the code files under base + suffix().
  template <class Suffix, class F>
  void Under(Suffix&& suffix, F&& part) {
    const size_t n = base_.size();
    base_ += suffix();
    part();
    base_.resize(n);
  }

  // A list of objects, one per item.
  template <class E, class F>
  void List(const char* key, const std::vector<E>& items, Counts, F&& item) {
    Json list = Json::array();
    for (size_t i = 0; i < items.size(); ++i) list.push_back(Item(items[i], i, item));
    (*j_)[key] = std::move(list);
  }
  template <class E, size_t N, class F>
  void Slots(const char* key, const std::array<E, N>& items, F&& item) {
    Json list = Json::array();
    for (size_t i = 0; i < N; ++i) list.push_back(Item(items[i], i, item));
    (*j_)[key] = std::move(list);
  }
  template <size_t N>
  void IntList(const char* key, const int32_t& count, const std::array<int32_t, N>& items, const char*) {
    Json list = Json::array();
    for (int32_t i = 0; i < count; ++i) list.push_back(items[size_t(i)]);
    (*j_)[key] = std::move(list);
  }
  // Texts; those for which as_file(i) is true are always kept in the file
  // base + ".gml" (even when empty), the others given as they are.
  template <size_t N, class AsFile>
  void TextList(const char* key, const int32_t& count, const std::array<std::string, N>& items, AsFile&& as_file) {
    Json list = Json::array();
    for (int32_t i = 0; i < count; ++i) {
      const std::string& text = items[size_t(i)];
      if (as_file(i)) {
        CodeFile(base_ + ".gml", text);
        list.push_back(Json{{"file", base_ + ".gml"}});
      } else {
        list.push_back(text);
      }
    }
    (*j_)[key] = std::move(list);
  }

  // The code file reference of `text` at `rel` (records its file).
  Json CodeRef(const std::string& text, const std::string& rel) {
    if (text.empty()) return "";
    CodeFile(rel, text);
    return Json{{"file", rel}};
  }
  // Records the code file at `rel` for `code` as stored, in the project's
  // line ends (may throw forms::LineEndsLost).
  void CodeFile(const std::string& rel, const std::string& code) { files_[rel] = forms::CodeForProject(code); }
  Json& Entry() { return *j_; }
  const std::string& Base() const { return base_; }
  Files& CodeFiles() { return files_; }
  // One item as an object of its own.
  template <class E, class F>
  Json Item(const E& e, size_t index, F&& item) {
    Json o = Json::object();
    Json* outer = j_;
    j_ = &o;
    item(*this, const_cast<E&>(e), index);
    j_ = outer;
    return o;
  }

 private:
  Json* j_;
  std::string base_;
  Files& files_;
  std::set<std::string> given_;
};

class JsonReader {
 public:
  static constexpr bool kStream = false, kReading = true;

  // `path`: where the entry lies within the record's entry ("" for the
  // entry itself, else e.g. "instances[2]."), for what is told of code.
  JsonReader(const Json& entry, const FileSource& files, std::string path = {})
      : j_(&entry), files_(&files), path_(std::move(path)) {}

  void Fixed(int32_t) {}
  void Int(const char* key, int32_t& v) { Opt(key, v); }
  void Bool(const char* key, bool& v) { Opt(key, v); }
  void Real(const char* key, double& v) { Opt(key, v); }
  void Text(const char* key, std::string& v) { Opt(key, v); }
  void Whole(const char* key, double& v) {
    int32_t i = 0;
    if (Opt(key, i)) v = i;
  }
  // Code given as a text or as {"file": path}; missing: none.
  template <class Name, class... Other>
  void Code(const char* key, std::string& v, Name&&, Other&&...) {
    const Json& j = Object();
    auto it = j.find(key);
    v = it == j.end() ? std::string() : CodeOf(*it, key);
  }
  void Blend(const char* color, const char* alpha, int32_t& blend, double& a) {
    Opt(color, blend);
    Opt(alpha, a);
  }
  // Strict fields: when present (null included) a true or false, an integer
  // in min..max, or one of the names (or its number); otherwise `error`.
  void Bool(const char* key, bool& v, const char* error) {
    if (const Json* it = Present(key)) {
      if (!it->is_boolean()) throw FormError{error};
      v = it->get<bool>();
    }
  }
  void Int(const char* key, int32_t& v, int32_t min, int32_t max, const char* error) {
    if (const Json* it = Present(key)) {
      if (!it->is_number_integer() || it->get<int64_t>() < min || it->get<int64_t>() > max) throw FormError{error};
      v = it->get<int32_t>();
    }
  }
  template <size_t N>
  void Choice(const char* key, int32_t& v, const std::array<const char*, N>& names, const char* error) {
    if (const Json* it = Present(key)) {
      for (size_t i = 0; i < N; ++i)
        if (*it == names[i] || *it == i) {
          v = int32_t(i);
          return;
        }
      throw FormError{error};
    }
  }
  template <class R>
  void FilePart(R&) {}
  void Check(bool ok, const char* error) {
    if (!ok) throw FormError{error};
  }
  // The entry must be an object with `key`; otherwise `error`.
  void Needs(const char* key, const char* error) {
    if (!j_->is_object() || !j_->contains(key)) throw FormError{error};
  }
  template <class Suffix, class F>
  void Under(Suffix&&, F&& part) {
    part();
  }

  // Lists are missing, null or lists ("\"key\" must be a list"), of objects.
  template <class E, class F>
  void List(const char* key, std::vector<E>& items, Counts, F&& item) {
    items.clear();
    const Json& list = Array(key);
    for (size_t i = 0; i < list.size(); ++i) {
      JsonReader part(list[i], *files_, ItemPath(key, i));
      item(part, items.emplace_back(), i);
    }
  }
  template <class E, size_t N, class F>
  void Slots(const char* key, std::array<E, N>& items, F&& item) {
    const Json& list = Array(key);
    if (list.size() > N) throw FormError{"more than " + std::to_string(N) + " \"" + key + "\""};
    for (size_t i = 0; i < list.size(); ++i) {
      JsonReader part(list[i], *files_, ItemPath(key, i));
      item(part, items[i], i);
    }
  }
  // A missing list keeps the count; a null one is empty.
  template <size_t N>
  void IntList(const char* key, int32_t& count, std::array<int32_t, N>& items, const char* error) {
    if (!Object().contains(key)) return;
    const Json& list = SmallArray(key, N);
    count = int32_t(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_number_integer()) throw FormError{error};
      items[i] = list[i].get<int32_t>();
    }
  }
  // Items for which as_file(i) is true are code.
  template <size_t N, class AsFile>
  void TextList(const char* key, int32_t& count, std::array<std::string, N>& items, AsFile&& as_file) {
    if (!Object().contains(key)) return;
    const Json& list = SmallArray(key, N);
    count = int32_t(list.size());
    for (size_t i = 0; i < list.size(); ++i) items[i] = as_file(int32_t(i)) ? CodeOf(list[i], key) : CodeText(list[i]);
  }

  // The field when present (null included), else null.
  const Json* Present(const char* key) {
    const Json& j = Object();
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  }
  // The field when present and not null.
  template <class T>
  bool Opt(const char* key, T& v) {
    const Json& j = Object();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    try {
      v = it->get<T>();
    } catch (const nlohmann::json::exception&) {
      throw FormError{std::string("\"") + key + "\" has the wrong type"};
    }
    return true;
  }
  // The list under `key`; empty when missing or null.
  const Json& Array(const char* key) {
    static const Json empty = Json::array();
    const Json& j = Object();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return empty;
    if (!it->is_array()) throw FormError{std::string("\"") + key + "\" must be a list"};
    return *it;
  }
  // A text given as it is, or as {"file": path}.
  std::string CodeText(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object() && v.contains("file") && v.at("file").is_string()) return (*files_)(v.at("file").get<std::string>());
    throw FormError{"code must be a text or {\"file\": path}"};
  }
  // Code given so under `key`, as the game stores it: in the project's line
  // ends, and told of (forms::CodeOptions).
  std::string CodeOf(const Json& v, const std::string& key) {
    const bool in_file = v.is_object() && v.contains("file") && v.at("file").is_string();
    return Seen(forms::CodeFromProject(CodeText(v)), in_file ? v.at("file").get<std::string>() : std::string(), key);
  }
  // The code in the file at `rel`, as CodeOf.
  std::string CodeFile(const std::string& rel, const std::string& key) {
    return Seen(forms::CodeFromProject((*files_)(rel)), rel, key);
  }
  const Json& Object() {
    if (!j_->is_object()) throw FormError{"expected an object"};
    return *j_;
  }
  const Json& Entry() const { return *j_; }
  const FileSource& Source() const { return *files_; }
  // A reader of item `index` of the list under `key`, with the same files.
  JsonReader Part(const Json& part, const char* key, size_t index) const {
    return JsonReader(part, *files_, ItemPath(key, index));
  }

 private:
  std::string Seen(std::string code, const std::string& file, const std::string& key) const {
    if (const auto& seen = forms::CurrentCodeOptions().seen) seen(code, file, path_ + key);
    return code;
  }
  std::string ItemPath(const char* key, size_t index) const {
    return path_ + key + "[" + std::to_string(index) + "].";
  }
  const Json& SmallArray(const char* key, size_t n) {
    const Json& list = Array(key);
    if (list.size() > n) throw FormError{"more than " + std::to_string(n) + " \"" + key + "\""};
    return list;
  }
  const Json* j_;
  const FileSource* files_;
  std::string path_;
};

}  // namespace zr::fields

namespace zr::forms {

// The project form of a record kind T (a class with LoadFromStream and
// SaveToStream). Every kind registers its form through RegisterRecordForm.
template <class T>
struct RecordForm {
  // Reads the stored record.
  std::function<bool(CStream&, T&)> load = [](CStream& s, T& t) { return t.LoadFromStream(s); };
  // Describes the record in the entry: fields (usually t.Fields(w)), code
  // through w's code files; other files (images) it writes under `project`
  // itself. A FormError is reported.
  std::function<void(const T&, fields::JsonWriter& w, const std::filesystem::path& project)> to_json;
  // Builds the record from the entry (usually t.Fields(r)) and its files.
  std::function<void(fields::JsonReader& r, const std::filesystem::path& project, T&)> from_json;
  // A record that cannot be read or whose entry would not give it back
  // byte for byte is kept as a .record file; without keep_raw one that
  // cannot be read is the error `unreadable`.
  bool keep_raw = true;
  std::string unreadable;
};

template <class T>
void RegisterRecordForm(int kind, RecordForm<T> f) {
  ResourceForm form;
  form.write = [f](const std::vector<uint8_t>& record, const std::string& base, const std::filesystem::path& project,
                   Json& entry) -> std::string {
    T value;
    CStream s = CStream::View(record.data(), record.size());
    if (!f.load(s, value) || s.Remaining() != 0)
      return f.keep_raw ? KeepRaw(record, base, project, entry) : f.unreadable;
    Json e = entry;
    Files files;
    try {
      fields::JsonWriter w(e, base, files);
      f.to_json(value, w, project);
    } catch (const FormError& err) {
      return err.text;
    } catch (const KeepRecord&) {
      return KeepRaw(record, base, project, entry);
    } catch (const nlohmann::json::exception&) {
      return KeepRaw(record, base, project, entry);
    }
    // The entry is used only when it gives the record back byte for byte,
    // read as the project reader will see it: the JSON as written (text that
    // is not UTF-8 is replaced there) and the files.
    bool same = false;
    try {
      const Json seen = Json::parse(e.dump(-1, ' ', false, Json::error_handler_t::replace));
      const FileSource written = [&files](const std::string& rel) {
        auto it = files.find(rel);
        if (it == files.end()) throw FormError{"missing " + rel};
        return it->second;
      };
      fields::JsonReader r(seen, written);
      T back;
      f.from_json(r, project, back);
      CStream out;
      back.SaveToStream(out);
      same = out.Buffer() == record;
    } catch (const FormError&) {
    } catch (const std::exception&) {
    }
    if (!same) return KeepRaw(record, base, project, entry);
    for (const auto& [rel, text] : files)
      if (!WriteProjectFile(project / rel, text)) return "cannot write " + rel;
    entry = std::move(e);
    return {};
  };
  form.read = [f](const Json& entry, const std::filesystem::path& project, std::vector<uint8_t>& record) -> std::string {
    try {
      const FileSource disk = DiskSource(project);
      fields::JsonReader r(entry, disk);
      T value;
      f.from_json(r, project, value);
      CStream out;
      value.SaveToStream(out);
      record = std::move(out.Buffer());
      return {};
    } catch (const FormError& e) {
      return e.text;
    } catch (const std::exception& e) {
      return e.what();
    }
  };
  RegisterResourceForm(kind, std::move(form));
}

// The form of a record whose entry is its field list and nothing more.
template <class T>
RecordForm<T> FieldsForm() {
  RecordForm<T> form;
  form.to_json = [](const T& value, fields::JsonWriter& w, const std::filesystem::path&) {
    const_cast<T&>(value).Fields(w);
  };
  form.from_json = [](fields::JsonReader& r, const std::filesystem::path&, T& value) { value.Fields(r); };
  return form;
}

}  // namespace zr::forms
