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

// Files of the project folder: "file name \"rel\" leaves the project folder",
// "cannot read rel".
FileSource DiskSource(const std::filesystem::path& project);
// Writes a file of the project (making its folder); false when it cannot.
bool WriteProjectFile(const std::filesystem::path& path, const std::string& data);
// Keeps a record as it is, in base + ".record"; the entry keeps only its
// name. Returns an error text or "".
std::string KeepRaw(const std::vector<uint8_t>& record, const std::string& base, const std::filesystem::path& project,
                    Json& entry);

}  // namespace zr::forms
