/*
 * Turns ini text into a preamble of lines that come before any section header, then a list of
 * sections, each keeping its key=value pairs and other lines in file order. Serialize writes that
 * structure back with CR LF line ends. Parse clears first, so parsing twice does not merge the two
 * texts. Every lookup folds case and scans in order, so the first matching section or key wins. A
 * repeated section header reopens the earlier section rather than making a second one.
 */
#include "Ini_File.h"

#include <algorithm>

#include "platform/Paths.h"

namespace zr {

namespace {

// Only spaces and tabs are trimmed; other whitespace stays part of names and values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Names and values stay on their line: a line break in them would make the
// file read back differently.
void AppendOneLine(std::string& out, std::string_view s) {
  for (char c : s) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

void CIniFile::Clear() {
  preamble_.clear();
  sections_.clear();
}

void CIniFile::Parse(std::string_view text) {
  Clear();
  Section* current = nullptr;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = text.size();
    const std::string_view raw = text.substr(i, j - i);
    i = j;
    // CR LF is one line end, and a lone CR or LF is one too. For example, "a\r\r\nb" yields "a",
    // an empty line (skipped) and "b".
    if (i < text.size() && text[i] == '\r') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    } else if (i < text.size()) {
      ++i;  // LF
    }
    const std::string_view t = Trim(raw);
    // Blank lines are dropped; Serialize adds its own empty line between sections instead.
    if (t.empty()) continue;
    // A '[' line without ']' falls through and is stored like any other line.
    if (t.front() == '[') {
      const size_t close = t.find(']');
      if (close != std::string_view::npos) {
        const std::string_view name = Trim(t.substr(1, close - 1));
        current = FindSection(name);
        if (!current) {
          sections_.push_back(Section{std::string(name), {}});
          current = &sections_.back();
        }
        continue;
      }
    }
    if (!current) {
      // Preamble lines are kept raw, untrimmed and never split into pairs.
      preamble_.emplace_back(raw);
      continue;
    }
    const size_t eq = t.find('=');
    // A comment line stays whole even if it holds '='; for example, ";a=1" is not a key.
    if (t.front() == ';' || t.front() == '#' || eq == std::string_view::npos) {
      current->lines.push_back(Line{false, {}, std::string(raw)});
    } else {
      // The split is at the first '=': "  Scale = a=b " gives key "Scale" and value "a=b".
      current->lines.push_back(Line{true, std::string(Trim(t.substr(0, eq))), std::string(Trim(t.substr(eq + 1)))});
    }
  }
}

std::string CIniFile::Serialize() const {
  std::string out;
  for (const std::string& l : preamble_) {
    AppendOneLine(out, l);
    out += "\r\n";
  }
  for (size_t s = 0; s < sections_.size(); ++s) {
    if (s > 0 || !preamble_.empty()) out += "\r\n";
    out += '[';
    AppendOneLine(out, sections_[s].name);
    out += "]\r\n";
    for (const Line& l : sections_[s].lines) {
      // A non-pair line writes its raw text, which is held in value.
      if (l.pair) {
        AppendOneLine(out, l.key);
        out += '=';
      }
      AppendOneLine(out, l.value);
      out += "\r\n";
    }
  }
  return out;
}

CIniFile::Section* CIniFile::FindSection(std::string_view name) {
  const std::string f = platform::FoldCase(name);
  for (Section& s : sections_)
    if (platform::FoldCase(s.name) == f) return &s;
  return nullptr;
}

const CIniFile::Section* CIniFile::FindSection(std::string_view name) const {
  // The non-const search changes nothing, so the const overload can share it.
  return const_cast<CIniFile*>(this)->FindSection(name);
}

std::optional<std::string> CIniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const std::string f = platform::FoldCase(key);
  for (const Line& l : s->lines)
    if (l.pair && platform::FoldCase(l.key) == f) return l.value;
  return std::nullopt;
}

void CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  const std::string f = platform::FoldCase(key);
  for (Line& l : s->lines) {
    if (l.pair && platform::FoldCase(l.key) == f) {
      l.value.assign(value);
      return;
    }
  }
  // A new key goes after the section's last line, even after trailing comments.
  s->lines.push_back(Line{true, std::string(key), std::string(value)});
}

bool CIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool CIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return false;
  const std::string f = platform::FoldCase(key);
  auto it = std::find_if(s->lines.begin(), s->lines.end(),
                         [&](const Line& l) { return l.pair && platform::FoldCase(l.key) == f; });
  if (it == s->lines.end()) return false;
  // Only the first matching pair is erased; a later duplicate then becomes what Get returns.
  s->lines.erase(it);
  return true;
}

bool CIniFile::DeleteSection(std::string_view section) {
  Section* s = FindSection(section);
  if (!s) return false;
  sections_.erase(sections_.begin() + (s - sections_.data()));
  return true;
}

}  // namespace zr
