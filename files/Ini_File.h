// An ini file in memory: sections of "key=value" lines, with the comments and
// other lines of the file kept in their places. Section and key names are
// matched ignoring case; the first of repeated keys counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class CIniFile {
 public:
  // Replaces the contents by those of `text` (lines end in CR LF, LF or CR).
  void Parse(std::string_view text);
  // The text of the file, CR LF line ends, an empty line between sections.
  std::string Serialize() const;
  void Clear();

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool SectionExists(std::string_view section) const;
  bool KeyExists(std::string_view section, std::string_view key) const { return Get(section, key).has_value(); }
  // False when there was nothing to delete.
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

 private:
  struct Line {
    bool pair = false;
    std::string key;    // for a pair
    std::string value;  // for a pair; the whole line otherwise
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
};

}  // namespace zr
