/*
 * Reads and writes an extension package as the executable stores it: a 700-marked header listing
 * its files, each with function and constant records, then one encrypted block of the files'
 * contents in order. LoadFromExeStream fills the records, tidies function names, decrypts the
 * block and hands out each file's bytes by kind: kinds 1 and 4 may be written under the temporary
 * folder, kind 2 is split into per-function scripts by SplitScriptFile, and kind 3 has no bytes in
 * the block. Load and save must skip kind 3 alike, or later files would take each other's bytes.
 */
#include "Extension_Record.h"

#include "TempFolder.h"

namespace zr {

namespace {

// Drops bytes with codes up to 32 (space and control codes) from both ends; an all-blank string
// becomes empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (unsigned char)s[a] <= ' ') ++a;
  while (b > a && (unsigned char)s[b - 1] <= ' ') --b;
  return s.substr(a, b - a);
}

void ReadFunction(CStream& s, CExtensionFunction& f) {
  if (s.ReadInteger() != 700) return;  // the record keeps its defaults
  f.s_name = s.ReadString();
  f.s_extname = s.ReadString();
  f.s_kind = s.ReadInteger();
  f.s_id = s.ReadInteger();
  f.s_argcount = s.ReadInteger();
  for (auto& t : f.s_argtype) t = s.ReadInteger();
  f.s_returntype = s.ReadInteger();
  // Any return type other than 1 or 2 is read as 2.
  if (f.s_returntype != 1 && f.s_returntype != 2) f.s_returntype = 2;
}

void ReadFile(CStream& s, CExtensionFile& f) {
  if (s.ReadInteger() != 700) return;  // the file stays empty
  f.s_filename = s.ReadString();
  f.s_kind = s.ReadInteger();
  f.s_init = s.ReadString();
  f.s_final = s.ReadString();
  const int32_t m = s.ReadInteger();
  for (int32_t i = 0; i < m; ++i) {
    // Every record begins with a 4-byte marker, so a count larger than the bytes left stops here
    // instead of adding many empty records.
    if (s.Remaining() < 4) throw StreamError("function records end early");
    ReadFunction(s, f.s_functions.emplace_back());
  }
  const int32_t k = s.ReadInteger();
  for (int32_t i = 0; i < k; ++i) {
    if (s.Remaining() < 4) throw StreamError("constant records end early");
    CExtensionConstant c;
    if (s.ReadInteger() == 700) {
      c.s_name = s.ReadString();
      c.s_value = s.ReadString();
    }
    f.s_constants.push_back(std::move(c));
  }
}

}  // namespace

std::string CExtensionPackage::FolderName() const { return SafeRelativeName(s_folder); }

bool CExtensionPackage::LoadFromExeStream(CStream& s, bool write_files) {
  *this = CExtensionPackage{};
  if (s.ReadInteger() != 700) return false;
  s_name = s.ReadString();
  s_folder = s.ReadString();
  const int32_t n = s.ReadInteger();
  for (int32_t i = 0; i < n; ++i) {
    if (s.Remaining() < 4) return false;
    ReadFile(s, s_includes.emplace_back());
  }
  for (auto& file : s_includes) {
    for (auto& f : file.s_functions) {
      f.s_name = Trim(f.s_name);
      f.s_extname = Trim(f.s_extname);
      if (f.s_extname.empty()) f.s_extname = f.s_name;
      // With more than four arguments every argument type becomes 2, whatever was read.
      if (f.s_argcount > 4) f.s_argtype.fill(2);
    }
  }
  CStream block = s.ReadStream();
  if (block.Size() < 4) return false;
  s_key = block.ReadInteger();
  // The key is read from the block's first 4 bytes; reading then resumes past them at the first
  // file's contents.
  block.Decrypt(s_key, 5, 0);
  block.SetPosition(4);

  const std::string folder = FolderName();
  // A folder that is absolute or climbs out of the temporary folder rejects the whole package.
  if (folder.empty()) return false;
  const std::string dir = TempFolder() + "/" + folder;
  if (write_files && !TempFolder().empty()) CreateFolders(dir);
  for (auto& file : s_includes) {
    // Kind 3 has no entry in the block; SaveToExeStream skips it the same way.
    if (file.s_kind == 3) continue;
    block.ReadStreamCInto(file.s_data);
    if (file.s_kind == 1 || file.s_kind == 4) {
      const std::string name = SafeRelativeName(file.s_filename);
      if (name.empty()) return false;
      if (write_files && !TempFolder().empty()) {
        const std::string path = dir + "/" + name;
        auto slash = path.rfind('/');
        CreateFolders(path.substr(0, slash));
        WriteWholeFile(path, file.s_data.data(), file.s_data.size());
      }
    } else if (file.s_kind == 2) {
      SplitScriptFile(file);
    }
  }
  return true;
}

void CExtensionPackage::SaveToExeStream(CStream& s) const {
  s.WriteInteger(700);
  s.WriteString(s_name);
  s.WriteString(s_folder);
  s.WriteInteger(int32_t(s_includes.size()));
  for (const auto& file : s_includes) {
    s.WriteInteger(700);
    s.WriteString(file.s_filename);
    s.WriteInteger(file.s_kind);
    s.WriteString(file.s_init);
    s.WriteString(file.s_final);
    s.WriteInteger(int32_t(file.s_functions.size()));
    for (const auto& f : file.s_functions) {
      s.WriteInteger(700);
      s.WriteString(f.s_name);
      s.WriteString(f.s_extname);
      s.WriteInteger(f.s_kind);
      s.WriteInteger(f.s_id);
      s.WriteInteger(f.s_argcount);
      for (int32_t t : f.s_argtype) s.WriteInteger(t);
      s.WriteInteger(f.s_returntype);
    }
    s.WriteInteger(int32_t(file.s_constants.size()));
    for (const auto& c : file.s_constants) {
      s.WriteInteger(700);
      s.WriteString(c.s_name);
      s.WriteString(c.s_value);
    }
  }
  CStream block;
  block.WriteInteger(s_key);
  for (const auto& file : s_includes) {
    if (file.s_kind == 3) continue;
    CStream content(file.s_data);
    block.WriteStreamC(content);
  }
  block.Encrypt(s_key, 5, 0);
  s.WriteStream(block);
}

// For example "#define a\r\nx\ny\n#define b\rz" splits into the lines "#define a", "x", "y",
// "#define b", "z", giving functions named a the script "x\r\ny" and those named b "z".
void SplitScriptFile(CExtensionFile& file) {
  // Bytes are taken as characters of the same codes. CR, CR LF and LF each
  // end a line, so files written with either convention split alike.
  std::vector<std::string> lines;
  std::string line;
  uint8_t prev = 0;
  for (uint8_t b : file.s_data) {
    if (b == '\r' || (b == '\n' && prev != '\r')) {
      lines.push_back(std::move(line));
      line.clear();
    } else if (b != '\n') {
      line.push_back(char(b));
    }
    prev = b;
  }
  // An unterminated last line is kept, while a final newline adds no empty line; blank lines in
  // the middle stay part of a body.
  if (!line.empty()) lines.push_back(std::move(line));
  std::string name;
  std::vector<const std::string*> body;
  bool in_section = false;
  // Lines before the first #define are dropped; every function with that external name gets the
  // code, a section matching none is lost, and a later section with the same name replaces an
  // earlier one.
  auto finish = [&]() {
    if (!in_section) return;
    std::string code;
    for (size_t i = 0; i < body.size(); ++i) {
      if (i) code += "\r\n";
      code += *body[i];
    }
    for (auto& f : file.s_functions)
      if (f.s_extname == name) f.s_script = code;
  };
  for (const auto& l : lines) {
    if (l.rfind("#define", 0) == 0) {
      finish();
      in_section = true;
      name = Trim(l.substr(7));
      body.clear();
    } else if (in_section) {
      body.push_back(&l);
    }
  }
  finish();
}

}  // namespace zr
