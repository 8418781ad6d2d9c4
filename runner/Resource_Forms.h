// Project forms of resource records. A subsystem that owns a record kind
// registers how its records look in a project folder (images as PNG, code as
// .gml, descriptions as JSON); kinds without a form are kept as raw .record files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zr::forms {

using Json = nlohmann::ordered_json;

struct ResourceForm {
  // Writes the record's files under `project` (names starting with `base`, a
  // path relative to the project without extension, e.g. "sprites/spr_ball")
  // and describes the record in `entry`. Returns an error text or "".
  std::function<std::string(const std::vector<uint8_t>& record, const std::string& base,
                            const std::filesystem::path& project, Json& entry)>
      write;
  // Builds the record from `entry` and the files it names. Returns an error text or "".
  std::function<std::string(const Json& entry, const std::filesystem::path& project, std::vector<uint8_t>& record)>
      read;
};

// `kind` is a ResourceListKind of runner/GameFile.h. A kind without a form
// is kept as raw .record files by the packer. Forms of record kinds are
// registered through RegisterRecordForm (Record_Fields.h).
void RegisterResourceForm(int kind, ResourceForm form);
const ResourceForm* FindResourceForm(int kind);

// An error of a project form; its text is reported as it is.
struct FormError {
  std::string text;
};

// Thrown by a form that finds it cannot describe a record: the record is
// kept as a .record file.
struct KeepRecord {};

// Code files of one record, by path relative to the project.
using Files = std::map<std::string, std::string>;
// Reads the file at a relative path; throws FormError when it cannot.
using FileSource = std::function<std::string(const std::string& rel)>;

// Reads the project file at a relative path into `data`: only a regular file
// of at most kMaxProjectFile bytes. Returns "" or what went wrong, naming
// `rel`: "file name \"rel\" leaves the project folder", "cannot read rel"
// (no such file), "cannot read rel: is a folder", "...: is not a regular
// file", "...: is larger than N bytes" or the system's reason.
inline constexpr uint64_t kMaxProjectFile = uint64_t(2) << 30;
std::string ReadProjectFile(const std::filesystem::path& project, const std::string& rel, std::string& data);
// Files of the project folder, read by ReadProjectFile; a failure is thrown
// as a FormError with its text.
FileSource DiskSource(const std::filesystem::path& project);
// Writes a file of the project (making its folder); false when it cannot.
bool WriteProjectFile(const std::filesystem::path& path, const std::string& data);
// Keeps a record as it is, in base + ".record"; the entry keeps only its
// name. Returns an error text or "".
std::string KeepRaw(const std::vector<uint8_t>& record, const std::string& base, const std::filesystem::path& project,
                    Json& entry);

// ---- Line ends of code ---------------------------------------------------------------
//
// Games store code with CR LF line ends (the runner's error excerpts count
// lines by CR). A project may keep its code files with LF line ends.

enum class LineEnds {
  kAsStored,  // code files hold the code exactly as the game stores it
  kLf,        // reading: each lone LF becomes CR LF; writing: each CR LF becomes LF
};

// Each LF that does not follow a CR becomes CR LF.
std::string WithCrLf(std::string_view text);
// Each CR LF becomes LF.
std::string WithLf(std::string_view text);

// What the forms do with code while a project is read or written; set for the
// time of one read or write by a CodeScope. Outside any scope code is taken
// as stored and nobody is told of it.
struct CodeOptions {
  LineEnds line_ends = LineEnds::kAsStored;
  // Reading: told of each piece of code read, as the game will store it,
  // with the file it came from relative to the project ("" for code given in
  // the entry itself) and the entry's key that holds it.
  std::function<void(const std::string& code, const std::string& file, const std::string& key)> seen;
};
const CodeOptions& CurrentCodeOptions();

class CodeScope {
 public:
  explicit CodeScope(CodeOptions options);
  ~CodeScope();
  CodeScope(const CodeScope&) = delete;
  CodeScope& operator=(const CodeScope&) = delete;

 private:
  CodeOptions saved_;
};

// Thrown by CodeForProject under LineEnds::kLf for code that an LF file would
// not give back (it holds an LF without a CR, or a CR right before a CR LF):
// the writer of the project then keeps all code as stored.
struct LineEndsLost {};

// Code as the game stores it, from its text in a project (a file or the
// entry), under the current line ends.
std::string CodeFromProject(std::string text);
// The text of a code file for code as stored, under the current line ends;
// throws LineEndsLost when the file would not give the code back.
std::string CodeForProject(const std::string& code);

}  // namespace zr::forms
