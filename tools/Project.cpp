/*
 * Converts a game between its in-memory GameData, a project folder of game.json plus side files,
 * and a packed game file made of a runner executable followed by the game data. WriteProject runs
 * WriteProjectIn under an LF forms::CodeScope; if a forms::LineEndsLost escapes, it writes
 * everything again under an as-stored scope. ReadProject parses game.json under a scope chosen by
 * its "line_ends" key and fills absent keys with defaults. Internal errors travel as ProjectError
 * and become a returned string. PackGame chains ReadProject and WriteGame, and UnpackGame chains
 * ReadGameData and WriteProject.
 */
#include "Project.h"
#include "runner/Resource_Forms.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/Safe_Write.h"
#include "runner/Support_Scramble.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace zr::tools {

using forms::FindResourceForm;
using forms::LineEnds;
using forms::ResourceForm;

namespace {

// The only "format" value ReadProject accepts; a game.json without the key is taken to have it.
constexpr int kFormat = 1;
// When the game's library bytes equal this text exactly, no engine file is written and "file" is
// null. Reading a null or absent "file" restores this text without its terminating NUL.
const char kDefaultLibrary[] = "Zandrel engine library placeholder: the runner uses its own matrix routines.\n";

// --- files ---------------------------------------------------------------

// Reads a whole regular file. Returns "" or why it cannot ("is a folder",
// "is not a regular file", "is larger than N bytes", the system's reason).
std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  // LoadFromFile fills `why` on failure, and that text is returned unchanged, so an empty result
  // always means success.
  CStream file;
  std::string why;
  if (!file.LoadFromFile(path, &why)) return why;
  out = std::move(file.Buffer());
  return {};
}

// A file that existed holds its old bytes or all of the new ones.
bool WriteFileBytes(const fs::path& p, const void* data, size_t n, mode_t mode = 0666) {
  std::error_code ec;
  // A failure here is not reported by itself; the write that follows then fails and the function
  // returns false.
  fs::create_directories(p.parent_path(), ec);
  return platform::WriteFileReplacing(p.string(), std::string_view(static_cast<const char*>(data), n), mode).empty();
}

// The files of a project being written: the first that cannot be written is
// remembered and named in the error.
class ProjectFiles {
 public:
  // Writes files relative to `dir_`. A failed write does not stop later writes, so one call of
  // Error() at the end covers them all.
  explicit ProjectFiles(fs::path dir) : dir_(std::move(dir)) {}
  void Bytes(const std::string& rel, const void* data, size_t n) {
    // Only the first failing path is kept. If "a" and then "b" both fail, Error() gives "cannot
    // write a".
    if (!WriteFileBytes(dir_ / rel, data, n) && failed_.empty()) failed_ = rel;
  }
  void Text(const std::string& rel, const std::string& s) { Bytes(rel, s.data(), s.size()); }
  // "" when every file was written.
  std::string Error() const { return failed_.empty() ? std::string() : "cannot write " + failed_; }

 private:
  fs::path dir_;
  std::string failed_;
};

// The name of library start-up code piece i: library_init/000.gml, ...
std::string LibraryCodeName(size_t i) {
  std::string n = std::to_string(i);
  if (n.size() < 3) n.insert(0, 3 - n.size(), '0');
  return "library_init/" + n + ".gml";
}

// Two lowercase digits per byte, high nibble first: bytes {0xAB, 0x01} give "ab01". This is the
// form game_guid takes in game.json.
std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

// Needs exactly 2n characters, and CStream::ConvertFromString must yield exactly n bytes. `out` is
// written only after both checks pass, so a false result leaves it untouched.
bool Unhex(const std::string& s, uint8_t* out, size_t n) {
  if (s.size() != n * 2) return false;
  CStream c;
  if (!c.ConvertFromString(s) || c.Size() != n) return false;
  std::copy(c.Data(), c.Data() + n, out);
  return true;
}

// A file name for a resource: its own name when that is a plain, unused file
// name, otherwise its index.
class NamePicker {
 public:
  // Compares names case-insensitively. With Pick("hero", 3, ".record") giving "hero.record", a
  // later Pick("Hero", 5, ".record") collides and gives "5_Hero.record". A name that is not Plain
  // becomes its index, such as "5", or "5_resource" if that is taken.
  std::string Pick(const std::string& wanted, size_t index, const std::string& ext) {
    std::string base = Plain(wanted) ? wanted : std::to_string(index);
    std::string lower = Lower(base);
    if (used_.count(lower)) {
      base = std::to_string(index) + "_" + (Plain(wanted) ? wanted : std::string("resource"));
      lower = Lower(base);
    }
    used_.insert(lower);
    return base + ext;
  }

 private:
  // Rejects an empty name, more than 100 characters, a leading dot, and any character outside
  // letters, digits, '_', '-', '.' and space. A slash or backslash can therefore never reach a
  // path.
  static bool Plain(const std::string& s) {
    if (s.empty() || s.size() > 100 || s[0] == '.') return false;
    for (unsigned char c : s)
      if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ' ')) return false;
    return true;
  }
  static std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower((unsigned char)c));
    return s;
  }
  // Lowercased bases already handed out. Each picker is made fresh for one folder, so names are
  // unique only within that folder.
  std::set<std::string> used_;
};

// --- settings ------------------------------------------------------------

#define ZR_SETTING_FIELDS(X)                                                                                   \
  X(opt_fullscreen) X(opt_interpolate) X(opt_noborder) X(opt_showcursor) X(opt_scale) X(opt_sizeable)          \
  X(opt_stayontop) X(opt_windowcolor) X(opt_changeresolution) X(opt_colordepth) X(opt_resolution)              \
  X(opt_frequency) X(opt_nobuttons) X(opt_displayflags) X(opt_noscreensaver) X(opt_f4fullscreen) X(opt_f1help) \
  X(opt_escend) X(opt_f5save) X(opt_f9screenshot) X(opt_closeasesc) X(opt_priority) X(opt_freeze)              \
  X(opt_loadbar) X(opt_loadtransparent) X(opt_loadalpha) X(opt_scaleprogress) X(opt_displayerrors)           \
  X(opt_writeerrors) X(opt_aborterrors) X(flags) X(opt_reserved820) X(opt_createfirst)

// Pairs a game.json settings key with the GameSettings member holding an optional bitmap. Reading
// and writing walk the same kImages table.
struct ImageField {
  const char* key;
  std::optional<Bytes> GameSettings::*member;
};
// On writing, the file name drops the key's first four characters ("opt_"): "opt_backimage"
// becomes settings/backimage.bmp.
const ImageField kImages[] = {{"opt_backimage", &GameSettings::opt_backimage},
                              {"opt_frontimage", &GameSettings::opt_frontimage},
                              {"opt_loadimage", &GameSettings::opt_loadimage}};

// --- errors while reading --------------------------------------------------

struct ProjectError {
  // Message without the "game.json: " prefix; ReadProject's catch adds it.
  std::string text;
};

// Throws when `j` is not an object or lacks the key. Keys nested in sub-objects are therefore
// reported by their own name only.
const Json& Need(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) throw ProjectError{std::string("missing \"") + key + "\""};
  return j.at(key);
}

// A JSON type mismatch becomes a "wrong type" ProjectError. A missing key passes through as Need's
// ProjectError, because only json exceptions are caught here.
template <class T>
T Get(const Json& j, const char* key) {
  try {
    return Need(j, key).get<T>();
  } catch (const nlohmann::json::exception&) {
    throw ProjectError{std::string("\"") + key + "\" has the wrong type"};
  }
}

// An absent key or a null value gives `fallback`. A present value of the wrong type still throws
// instead of falling back.
template <class T>
T GetOr(const Json& j, const char* key, T fallback) {
  if (!j.is_object() || !j.contains(key) || j.at(key).is_null()) return fallback;
  return Get<T>(j, key);
}

// Reads a project-relative file through forms::ReadProjectFile and turns its error text into a
// ProjectError.
std::vector<uint8_t> LoadIn(const fs::path& dir, const std::string& rel) {
  std::string data;
  if (std::string err = forms::ReadProjectFile(dir, rel, data); !err.empty()) throw ProjectError{err};
  return std::vector<uint8_t>(data.begin(), data.end());
}

// A text of game.json that names a file.
std::string FileName(const Json& j) {
  // The offending JSON is dumped into the message, e.g. "expected a file name, not 5".
  if (!j.is_string()) throw ProjectError{"expected a file name, not " + j.dump()};
  return j.get<std::string>();
}

// The game's project in `dir`, with code files in the line ends of the
// current forms::CodeScope, named by `line_ends`.
std::string WriteProjectIn(const GameData& g, const fs::path& dir, const char* line_ends) {
  ProjectFiles out(dir);
  Json j;
  j["format"] = kFormat;
  j["line_ends"] = line_ends;
  j["version"] = g.version;
  j["seed"] = g.seed;
  j["debug"] = g.debug_enabled;
  j["header_int1"] = g.header_int1;
  j["header_int2"] = g.header_int2;
  j["settings_version"] = g.settings_version;
  j["game_id"] = g.game_id;
  // game_guid is 16 bytes, so it appears as 32 hex digits; Unhex in ReadProject expects the same
  // count.
  j["game_guid"] = Hex(g.game_guid.data(), 16);
  j["resource_flags"] = g.resource_flags;

  Json s;
#define ZR_PUT(name) s[#name] = g.settings.name;
  ZR_SETTING_FIELDS(ZR_PUT)
#undef ZR_PUT
  for (const auto& img : kImages) {
    const auto& v = g.settings.*img.member;
    if (v) {
      const std::string rel = std::string("settings/") + (img.key + 4) + ".bmp";
      out.Bytes(rel, v->data(), v->size());
      s[img.key] = rel;
    } else {
      s[img.key] = nullptr;
    }
  }
  j["settings"] = s;

  Json lib;
  lib["name"] = g.library_name;
  // Only a library that differs from the default text gets a file. Its name comes from a fresh
  // picker, so a name that is not plain gives "engine/0".
  if (std::string(g.library.begin(), g.library.end()) != kDefaultLibrary) {
    NamePicker np;
    const std::string rel = "engine/" + np.Pick(g.library_name, 0, "");
    out.Bytes(rel, g.library.data(), g.library.size());
    lib["file"] = rel;
  } else {
    lib["file"] = nullptr;
  }
  j["engine_library"] = lib;

  Json exts = Json::array();
  // Each package gets its own numbered folder and picker, so files with the same name in different
  // packages never clash.
  for (size_t pi = 0; pi < g.extensions.size(); ++pi) {
    const auto& p = g.extensions[pi];
    Json pj;
    pj["name"] = p.s_name;
    pj["folder"] = p.s_folder;
    pj["key"] = p.s_key;
    Json files = Json::array();
    NamePicker np;
    const std::string base = "extensions/" + std::to_string(pi) + "/";
    for (size_t fi = 0; fi < p.s_includes.size(); ++fi) {
      const auto& f = p.s_includes[fi];
      Json fj;
      fj["filename"] = f.s_filename;
      fj["kind"] = f.s_kind;
      fj["init"] = f.s_init;
      fj["final"] = f.s_final;
      // Files of kind 3 carry no data file, and ReadProject likewise loads "file" only for kinds
      // other than 3.
      if (f.s_kind != 3) {
        // When there is no separator, find_last_of gives npos and npos + 1 wraps to 0, so the
        // whole name is the leaf: "a\\b.dll" gives "b.dll" and "c.dll" stays "c.dll".
        const std::string leaf = f.s_filename.substr(f.s_filename.find_last_of("/\\") + 1);
        const std::string rel = base + np.Pick(leaf, fi, "");
        out.Bytes(rel, f.s_data.data(), f.s_data.size());
        fj["file"] = rel;
      }
      Json fns = Json::array();
      for (const auto& fn : f.s_functions) {
        Json x;
        x["name"] = fn.s_name;
        x["extname"] = fn.s_extname;
        x["kind"] = fn.s_kind;
        x["id"] = fn.s_id;
        x["argcount"] = fn.s_argcount;
        x["argtypes"] = fn.s_argtype;
        x["returntype"] = fn.s_returntype;
        fns.push_back(x);
      }
      fj["functions"] = fns;
      Json cs = Json::array();
      for (const auto& c : f.s_constants) cs.push_back(Json::array({c.s_name, c.s_value}));
      fj["constants"] = cs;
      files.push_back(fj);
    }
    pj["files"] = files;
    exts.push_back(pj);
  }
  j["extensions"] = exts;

  Json consts = Json::array();
  for (const auto& [name, value] : g.constants) consts.push_back(Json::array({name, value}));
  j["constants"] = consts;

  Json res;
  // An entry is written for every slot of every kind. Deleted slots become null so ReadProject
  // rebuilds the same indices, and each kind has its own picker and folder.
  for (int kind = 0; kind < kResourceKindCount; ++kind) {
    Json list = Json::array();
    NamePicker np;
    std::vector<uint8_t> record;
    for (size_t i = 0; i < g.resources[kind].size(); ++i) {
      const auto& r = g.resources[kind][i];
      if (!r.exists) {
        list.push_back(nullptr);
        continue;
      }
      // An unreadable record ends the whole write at once with this message, leaving the files
      // written so far.
      if (!r.ReadRecord(record, kind)) return std::string("cannot read ") + ResourceKindName(kind) + " record " + std::to_string(i);
      Json e;
      // Triggers are stored and named by index only, so they have no "name" key; ReadProject
      // mirrors this.
      if (kind != kTriggers) e["name"] = r.name;
      // A kind with a ResourceForm writes its own files from `base` (no extension) and fills `e`.
      // Any other kind is dumped as a raw .record file, and ReadProject reads such an entry back
      // by its "record" key.
      if (const ResourceForm* form = FindResourceForm(kind)) {
        const std::string base = std::string(ResourceKindName(kind)) + "/" + np.Pick(r.name, i, "");
        // Triggers are identified by index, other kinds by quoted name, e.g. objects "obj_ship":
        // followed by the form's error.
        if (auto err = form->write(record, base, dir, e); !err.empty())
          return std::string(ResourceKindName(kind)) + " " +
                 (kind == kTriggers ? std::to_string(i) : "\"" + r.name + "\"") + ": " + err;
      } else {
        const std::string rel = std::string(ResourceKindName(kind)) + "/" + np.Pick(r.name, i, ".record");
        out.Bytes(rel, record.data(), record.size());
        e["record"] = rel;
      }
      list.push_back(e);
    }
    res[ResourceKindName(kind)] = list;
  }
  j["resources"] = res;
  j["last_instance_id"] = g.last_instance_id;
  j["last_tile_id"] = g.last_tile_id;

  Json incl = Json::array();
  {
    NamePicker np;
    for (size_t i = 0; i < g.included_files.size(); ++i) {
      const auto& f = g.included_files[i];
      Json fj;
      fj["filename"] = f.s_filename;
      fj["origname"] = f.s_origname;
      fj["exists"] = f.s_exists;
      fj["size"] = f.s_size;
      fj["store"] = f.s_store;
      // Only an included file that both exists and is stored gets a data file; the others keep
      // just their attributes.
      if (f.s_exists && f.s_store) {
        const std::string leaf = f.s_filename.substr(f.s_filename.find_last_of("/\\") + 1);
        const std::string rel = "included/" + np.Pick(leaf, i, "");
        out.Bytes(rel, f.s_data.Data(), f.s_data.Size());
        fj["file"] = rel;
      }
      fj["exportaction"] = f.s_exportaction;
      fj["exportdir"] = f.s_exportdir;
      fj["overwrite"] = f.s_overwrite;
      fj["freedata"] = f.s_freedata;
      fj["removeend"] = f.s_removeend;
      incl.push_back(fj);
    }
  }
  j["included_files"] = incl;

  Json info;
  const auto& gi = g.game_info;
  info["color"] = gi.color;
  info["in_game_window"] = gi.in_game_window;
  info["caption"] = gi.caption;
  info["left"] = gi.left;
  info["top"] = gi.top;
  info["width"] = gi.width;
  info["height"] = gi.height;
  info["border"] = gi.border;
  info["sizeable"] = gi.sizeable;
  info["stay_on_top"] = gi.stay_on_top;
  info["freeze"] = gi.freeze;
  // game_info.rtf is always named and written, even when the text is empty.
  info["file"] = "game_info.rtf";
  out.Text("game_info.rtf", gi.text);
  j["game_info"] = info;

  Json code = Json::array();
  for (size_t i = 0; i < g.library_code.size(); ++i) {
    const std::string name = LibraryCodeName(i);
    // Each piece is converted under the current CodeScope. A LineEndsLost thrown while writing
    // ends this call and is handled by WriteProject.
    out.Text(name, forms::CodeForProject(g.library_code[i]));
    code.push_back(name);
  }
  j["library_code"] = code;
  j["room_order"] = g.room_order;

  // Indented by two spaces. With error_handler_t::replace, invalid UTF-8 in names becomes the
  // replacement character instead of throwing from dump.
  out.Text("game.json", j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  // Reports the first file that failed; resource errors have already returned above.
  return out.Error();
}

}  // namespace

std::string WriteProject(const GameData& g, const std::string& dir_text) {
  const fs::path dir(dir_text);
  std::error_code ec;
  // Errors here are ignored; the is_directory check that follows decides, and it also tells apart
  // a plain file standing at the path.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec))
    return "cannot create the project folder '" + dir_text + "'" +
           (fs::exists(dir, ec) ? ": a file is in its place" : "");
  try {
    // The first attempt writes LF code files. A LineEndsLost throw from any point of that attempt
    // falls to the catch below.
    forms::CodeScope lf({LineEnds::kLf, {}});
    return WriteProjectIn(g, dir, "lf");
  } catch (const forms::LineEndsLost&) {
    // Some code would not come back from an LF file: every code file keeps
    // the code as stored (the files written so far are written again).
  }
  // The second pass writes every file again under the as-stored scope. Picker choices depend only
  // on the game, so it writes the same names.
  forms::CodeScope as_stored({LineEnds::kAsStored, {}});
  return WriteProjectIn(g, dir, "as_stored");
}

// On failure `g` keeps whatever was filled in before the error, because it is reset at the start
// of the try block.
std::string ReadProject(const std::string& dir_text, GameData& g, std::vector<CodePiece>* code) {
  const fs::path dir(dir_text);
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return "cannot read the project folder '" + dir_text + "': " +
           (fs::exists(dir, ec) ? "is not a folder" : "No such file or directory");
  std::string text;
  if (std::string err = forms::ReadProjectFile(dir, "game.json", text); !err.empty()) return err;
  Json j;
  try {
    // Syntax errors come back as the library's message prefixed by "game.json: ".
    j = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::string("game.json: ") + e.what();
  }
  try {
    g = GameData{};
    if (GetOr<int>(j, "format", kFormat) != kFormat) throw ProjectError{"unknown project format"};
    // Code files end their lines with LF or CR LF, which the game stores as
    // CR LF; "as_stored" keeps them exactly.
    const std::string line_ends = GetOr<std::string>(j, "line_ends", "lf");
    if (line_ends != "lf" && line_ends != "as_stored")
      throw ProjectError{"\"line_ends\" must be \"lf\" or \"as_stored\", not \"" + line_ends + "\""};
    // Declared before `scope` so it outlives the callback that captures it by reference. Each
    // resource entry overwrites it before reading, so code found inside that entry is labelled
    // with it.
    std::string reading;  // the resource being read, for code given in game.json
    forms::CodeOptions options;
    options.line_ends = line_ends == "lf" ? LineEnds::kLf : LineEnds::kAsStored;
    // Code read from a separate file keeps its file and an empty `where`. Code held in game.json
    // gets an empty file and a `where` such as objects "obj_ship", followed by the key.
    if (code)
      options.seen = [code, &reading](const std::string& text, const std::string& file, const std::string& key) {
        code->push_back({text, file, file.empty() ? reading + ", " + key : std::string()});
      };
    forms::CodeScope scope(std::move(options));
    g.version = GetOr<int32_t>(j, "version", 810);
    g.seed = GetOr<uint32_t>(j, "seed", 0);
    g.debug_enabled = GetOr<bool>(j, "debug", false);
    g.header_int1 = GetOr<int32_t>(j, "header_int1", 0);
    g.header_int2 = GetOr<int32_t>(j, "header_int2", 0);
    g.settings_version = GetOr<int32_t>(j, "settings_version", 820);
    g.game_id = GetOr<int32_t>(j, "game_id", 0);
    // The value must decode to exactly 16 bytes; a string of any other length is rejected with
    // this message.
    if (!Unhex(GetOr<std::string>(j, "game_guid", std::string(32, '0')), g.game_guid.data(), 16))
      throw ProjectError{"\"game_guid\" must be 32 hexadecimal digits"};
    g.resource_flags = GetOr<int32_t>(j, "resource_flags", 0);

    // An absent settings object reads as empty, so every setting keeps its GameSettings default.
    const Json& s = j.contains("settings") ? j.at("settings") : Json::object();
// Each setting's fallback is its current value, so only the keys present change anything.
#define ZR_GET(name) g.settings.name = GetOr<decltype(g.settings.name)>(s, #name, g.settings.name);
    ZR_SETTING_FIELDS(ZR_GET)
#undef ZR_GET
    g.settings.opt_uninitzero = (g.settings.flags & 1) != 0;
    g.settings.opt_checkargs = (g.settings.flags & 2) != 0;
    for (const auto& img : kImages) {
      const std::string rel = GetOr<std::string>(s, img.key, "");
      // A null or absent image path reads as "", and the image then stays unset.
      if (!rel.empty()) g.settings.*img.member = LoadIn(dir, rel);
    }

    const Json& lib = j.contains("engine_library") ? j.at("engine_library") : Json::object();
    g.library_name = GetOr<std::string>(lib, "name", kEngineLibraryName);
    const std::string librel = GetOr<std::string>(lib, "file", "");
    // sizeof counts the terminating NUL, so it is dropped to give exactly the text that
    // WriteProjectIn compares against.
    if (librel.empty())
      g.library.assign(kDefaultLibrary, kDefaultLibrary + sizeof kDefaultLibrary - 1);
    else
      g.library = LoadIn(dir, librel);

    for (const auto& pj : GetOr<Json>(j, "extensions", Json::array())) {
      CExtensionPackage p;
      p.s_name = Get<std::string>(pj, "name");
      p.s_folder = Get<std::string>(pj, "folder");
      p.s_key = GetOr<int32_t>(pj, "key", 0);
      for (const auto& fj : GetOr<Json>(pj, "files", Json::array())) {
        CExtensionFile f;
        f.s_filename = Get<std::string>(fj, "filename");
        f.s_kind = Get<int32_t>(fj, "kind");
        f.s_init = GetOr<std::string>(fj, "init", "");
        f.s_final = GetOr<std::string>(fj, "final", "");
        // Every file except kind 3 must name its data "file"; a missing key is an error, not an
        // empty file.
        if (f.s_kind != 3) f.s_data = LoadIn(dir, Get<std::string>(fj, "file"));
        for (const auto& x : GetOr<Json>(fj, "functions", Json::array())) {
          CExtensionFunction fn;
          fn.s_name = Get<std::string>(x, "name");
          fn.s_extname = GetOr<std::string>(x, "extname", fn.s_name);
          fn.s_kind = GetOr<int32_t>(x, "kind", 12);
          fn.s_id = Get<int32_t>(x, "id");
          fn.s_argcount = GetOr<int32_t>(x, "argcount", 0);
          // An absent argtypes gives 17 zeros.
          fn.s_argtype = GetOr<std::array<int32_t, 17>>(x, "argtypes", {});
          fn.s_returntype = GetOr<int32_t>(x, "returntype", 2);
          f.s_functions.push_back(fn);
        }
        for (const auto& c : GetOr<Json>(fj, "constants", Json::array()))
          f.s_constants.push_back({c.at(0).get<std::string>(), c.at(1).get<std::string>()});
        if (f.s_kind == 2) SplitScriptFile(f);
        p.s_includes.push_back(std::move(f));
      }
      g.extensions.push_back(std::move(p));
    }

    // Each constant is [name, value], the value a text of code or a number.
    for (const auto& c : GetOr<Json>(j, "constants", Json::array())) {
      // Besides the shape, only string and number values are accepted; a bool, null or object is
      // rejected.
      if (!c.is_array() || c.size() != 2 || !c[0].is_string() || !(c[1].is_string() || c[1].is_number()))
        throw ProjectError{"a constant is [\"NAME\", \"value\"], not " + c.dump()};
      // A numeric value is kept as its JSON text: 10 becomes "10" and 3.5 becomes "3.5".
      g.constants.emplace_back(c[0].get<std::string>(), c[1].is_string() ? c[1].get<std::string>() : c[1].dump());
    }

    const Json& res = j.contains("resources") ? j.at("resources") : Json::object();
    for (int kind = 0; kind < kResourceKindCount; ++kind) {
      for (const auto& e : GetOr<Json>(res, ResourceKindName(kind), Json::array())) {
        // A null entry keeps its slot as an empty resource, so later indices match those written.
        if (e.is_null()) {
          g.resources[kind].push_back(RawResource::Empty());
          continue;
        }
        std::string name = kind == kTriggers ? "" : Get<std::string>(e, "name");
        // A trigger's label uses the current count, which is the index it is about to take:
        // "triggers 4".
        reading = std::string(ResourceKindName(kind)) + " " +
                  (kind == kTriggers ? std::to_string(g.resources[kind].size()) : "\"" + name + "\"");
        std::vector<uint8_t> record;
        // An entry with a "record" key is loaded raw even for a kind that has a form, matching
        // what WriteProjectIn writes for kinds without one.
        if (const ResourceForm* form = FindResourceForm(kind); form && !e.contains("record")) {
          if (auto err = form->read(e, dir, record); !err.empty()) throw ProjectError{reading + ": " + err};
        } else {
          record = LoadIn(dir, Get<std::string>(e, "record"));
        }
        g.resources[kind].push_back(RawResource::Make(kind, std::move(name), record));
      }
    }
    g.last_instance_id = GetOr<int32_t>(j, "last_instance_id", 100000);
    g.last_tile_id = GetOr<int32_t>(j, "last_tile_id", 10000000);

    for (const auto& fj : GetOr<Json>(j, "included_files", Json::array())) {
      CDataFile f;
      f.s_filename = Get<std::string>(fj, "filename");
      f.s_origname = GetOr<std::string>(fj, "origname", "");
      // "exists" and "store" default to true, so such a file's data must be present.
      f.s_exists = GetOr<bool>(fj, "exists", true);
      f.s_store = GetOr<bool>(fj, "store", true);
      if (f.s_exists && f.s_store) {
        // By default the file of that name in included/.
        const std::string leaf = f.s_filename.substr(f.s_filename.find_last_of("/\\") + 1);
        // Without "file", the path is included/ plus the leaf. That is where WriteProjectIn puts
        // data when the picker keeps the name unchanged.
        auto data = LoadIn(dir, GetOr<std::string>(fj, "file", "included/" + leaf));
        f.s_data = CStream(std::move(data));
      }
      // Without "size", the stored size is the loaded data's size, which is 0 when no data was
      // loaded.
      f.s_size = GetOr<int32_t>(fj, "size", int32_t(f.s_data.Size()));
      f.s_exportaction = GetOr<int32_t>(fj, "exportaction", 2);
      f.s_exportdir = GetOr<std::string>(fj, "exportdir", "");
      f.s_overwrite = GetOr<bool>(fj, "overwrite", false);
      f.s_freedata = GetOr<bool>(fj, "freedata", true);
      f.s_removeend = GetOr<bool>(fj, "removeend", true);
      g.included_files.push_back(std::move(f));
    }

    const Json& info = j.contains("game_info") ? j.at("game_info") : Json::object();
    GameInfo& gi = g.game_info;
    // Each field falls back to its GameInfo default, so a partial game_info object changes only
    // its own keys.
    gi.color = GetOr<int32_t>(info, "color", gi.color);
    gi.in_game_window = GetOr<bool>(info, "in_game_window", gi.in_game_window);
    gi.caption = GetOr<std::string>(info, "caption", gi.caption);
    gi.left = GetOr<int32_t>(info, "left", gi.left);
    gi.top = GetOr<int32_t>(info, "top", gi.top);
    gi.width = GetOr<int32_t>(info, "width", gi.width);
    gi.height = GetOr<int32_t>(info, "height", gi.height);
    gi.border = GetOr<bool>(info, "border", gi.border);
    gi.sizeable = GetOr<bool>(info, "sizeable", gi.sizeable);
    gi.stay_on_top = GetOr<bool>(info, "stay_on_top", gi.stay_on_top);
    gi.freeze = GetOr<bool>(info, "freeze", gi.freeze);
    const std::string rtf = GetOr<std::string>(info, "file", "");
    // A null or absent file leaves the information text at its default.
    if (!rtf.empty()) {
      auto t = LoadIn(dir, rtf);
      gi.text.assign(t.begin(), t.end());
    }

    // Each entry must be a string path. The text goes through CodeFromProject under this call's
    // scope before being stored and, with `code`, recorded.
    for (const auto& c : GetOr<Json>(j, "library_code", Json::array())) {
      const std::string rel = FileName(c);
      const auto t = LoadIn(dir, rel);
      std::string piece = forms::CodeFromProject(std::string(t.begin(), t.end()));
      if (code) code->push_back({piece, rel, ""});
      g.library_code.push_back(std::move(piece));
    }
    // Without a room order the rooms run in index order.
    if (j.contains("room_order") && !j.at("room_order").is_null()) {
      g.room_order = Get<std::vector<int32_t>>(j, "room_order");
      if (g.room_order.empty()) throw ProjectError{"\"room_order\" needs at least one room"};
    } else {
      // The fallback takes existing rooms by index: slots [room, null, room] give the order [0,
      // 2].
      for (size_t i = 0; i < g.resources[kRooms].size(); ++i)
        if (g.resources[kRooms][i].exists) g.room_order.push_back(int32_t(i));
      if (g.room_order.empty()) throw ProjectError{"the project has no rooms, so \"room_order\" has none to take"};
    }
  } catch (const ProjectError& e) {
    return "game.json: " + e.text;
  } catch (const nlohmann::json::exception& e) {
    return std::string("game.json: ") + e.what();
  }
  return {};
}

// Starts from the runner's bytes with any earlier packed game cut off, appends the new data, and
// checks that the signature is found where the data begins.
std::string WriteGame(const GameData& g, const std::string& runner_path, const std::string& out_path) {
  std::vector<uint8_t> runner;
  if (std::string why = ReadWholeFile(runner_path, runner); !why.empty())
    return "cannot read the runner '" + runner_path + "': " + why;
  // A game already packed into this runner: use only the runner's own image.
  // The image's end comes from its header; the image itself may hold the
  // signature's bytes by chance (debug information), so it is not searched.
  const size_t image = ProgramImageEnd(runner);
  // A header end inside the file means bytes after it belong to an earlier game, so they are cut.
  if (image > 0 && image < runner.size()) runner.resize(image);
  // With no end from the header, a signature found at or after kSignatureSearchStart marks where
  // an earlier game starts, and the file is cut there.
  if (image == 0)
    if (int64_t sig = FindSignature(runner, kSignatureSearchStart); sig >= 0) runner.resize(size_t(sig));
  auto data = WriteGameData(g, runner.size(), kSignatureSearchStart);
  // The data's expected start is the larger of the runner's size and kSignatureSearchStart: a
  // 1000-byte runner with a 4096 start expects 4096, while a 9000-byte runner expects 9000.
  const size_t first = runner.size() + (runner.size() < kSignatureSearchStart ? kSignatureSearchStart - runner.size() : 0);
  runner.insert(runner.end(), data.begin(), data.end());
  // Searching from the later of the search start and the image end, the first hit must be the new
  // data. An earlier hit means the runner's own bytes hold the signature.
  if (FindSignature(runner, std::max(kSignatureSearchStart, image)) != int64_t(first))
    return "the runner executable itself holds the game signature; it cannot carry a game";
  std::error_code ec;
  // Checked first, so a folder at the output path gives a clear message instead of a failed
  // replace.
  if (fs::is_directory(out_path, ec)) return "cannot write '" + out_path + "': is a folder";
  if (!WriteFileBytes(out_path, runner.data(), runner.size(), 0755)) return "cannot write '" + out_path + "'";
  ::chmod(out_path.c_str(), 0755);
  return {};
}

// Nothing is written when the project fails to read, so a bad project never leaves a partial game
// file.
std::string PackGame(const std::string& project_dir, const std::string& runner_path, const std::string& out_path) {
  GameData g;
  if (auto err = ReadProject(project_dir, g); !err.empty()) return err;
  return WriteGame(g, runner_path, out_path);
}

std::string UnpackGame(const std::string& game_path, const std::string& project_dir) {
  std::vector<uint8_t> file;
  if (std::string why = ReadWholeFile(game_path, file); !why.empty())
    return "cannot read the game file '" + game_path + "': " + why;
  GameData g;
  LoadHooks hooks;
  // Unpacking only reads the data; with write_files false, included files are not exported to
  // disk.
  hooks.write_files = false;
  // The search starts after the runner image, so signature bytes inside the image are not taken
  // for the game.
  hooks.search_start = std::max(kSignatureSearchStart, ProgramImageEnd(file));
  // Each load failure maps to its own message, and any other status gets a generic one.
  switch (ReadGameData(std::move(file), g, hooks)) {
    case LoadStatus::Ok:
      break;
    case LoadStatus::NotGameFile:
      return "Error: Not a valid game file.";
    case LoadStatus::ChecksumFailed:
      return "the game data does not match its checksum";
    case LoadStatus::WrongVersion:
      return "Error: Wrong version number.";
    case LoadStatus::LibraryFailed:
      return "the engine library is not stored as " + std::string(kEngineLibraryName);
    case LoadStatus::ExtensionError:
      return "Error in loading extension packages.";
    case LoadStatus::ResourceError:
      return "Error: Error in resource data.";
    default:
      return "Failed to load the game data. File seems corrupted.";
  }
  return WriteProject(g, project_dir);
}

}  // namespace zr::tools
