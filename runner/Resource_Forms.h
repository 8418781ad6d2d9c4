// Project forms of resource records. A subsystem that owns a record kind
// registers how its records look in a project folder (images as PNG, code as
// .gml, descriptions as JSON); kinds without a form are kept as raw .record files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
// is kept as raw .record files by the packer.
void RegisterResourceForm(int kind, ResourceForm form);
const ResourceForm* FindResourceForm(int kind);

}  // namespace zr::forms
