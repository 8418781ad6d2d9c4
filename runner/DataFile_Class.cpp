/*
 * Keeps the game's included files and moves each between its saved record and the disk.
 * LoadFromStream and SaveToStream use one field order behind an 800 marker, with the bytes present
 * only for a file that both exists and is stored. Prepare, run at game start or on request, picks
 * a target from the export action and writes through ExportIt, which records each written path in
 * exported_ so that Remove deletes exactly those at the end. IncludedFiles is the shared list
 * FindIncludedFile searches.
 */
#include "DataFile_Class.h"

#include <unistd.h>

#include <algorithm>

#include "TempFolder.h"
#include "Trace.h"

namespace zr {

std::vector<CDataFile> IncludedFiles;

// Exact, case-sensitive match; with duplicate names the first wins, and -1 means none.
int FindIncludedFile(const std::string& name) {
  for (size_t i = 0; i < IncludedFiles.size(); ++i)
    if (IncludedFiles[i].s_filename == name) return int(i);
  return -1;
}

void CDataFile::Clear() { *this = CDataFile{}; }

// exported_ is not copied, and the bytes come across only for a held file, as SaveToStream would
// write them.
void CDataFile::Assign(const CDataFile& o) {
  s_filename = o.s_filename;
  s_origname = o.s_origname;
  s_exists = o.s_exists;
  s_size = o.s_size;
  s_store = o.s_store;
  s_data.Clear();
  if (o.s_exists && o.s_store) s_data = o.s_data;
  s_exportaction = o.s_exportaction;
  s_exportdir = o.s_exportdir;
  s_overwrite = o.s_overwrite;
  s_freedata = o.s_freedata;
  s_removeend = o.s_removeend;
}

bool CDataFile::LoadFromStream(CStream& s) {
  Clear();
  if (s.ReadInteger() != 800) return false;
  s_filename = s.ReadString();
  s_origname = s.ReadString();
  s_exists = s.ReadBoolean();
  s_size = s.ReadInteger();
  s_store = s.ReadBoolean();
  // This condition must match SaveToStream's, or every later field would be read from the wrong
  // place.
  if (s_exists && s_store) s_data = s.ReadStream();
  s_exportaction = s.ReadInteger();
  s_exportdir = s.ReadString();
  s_overwrite = s.ReadBoolean();
  s_freedata = s.ReadBoolean();
  s_removeend = s.ReadBoolean();
  // A name that would leave the target folder is an error of the file.
  return !SafeRelativeName(s_filename).empty();
}

void CDataFile::SaveToStream(CStream& s) const {
  s.WriteInteger(800);
  s.WriteString(s_filename);
  s.WriteString(s_origname);
  s.WriteBoolean(s_exists);
  s.WriteInteger(s_size);
  s.WriteBoolean(s_store);
  if (s_exists && s_store) s.WriteStream(s_data);
  s.WriteInteger(s_exportaction);
  s.WriteString(s_exportdir);
  s.WriteBoolean(s_overwrite);
  s.WriteBoolean(s_freedata);
  s.WriteBoolean(s_removeend);
}

bool CDataFile::ExportIt(const std::string& name) {
  if (!Held()) return false;
  if (FileExists(name) && !s_overwrite) return false;
  auto slash = name.rfind('/');
  if (slash != std::string::npos && slash > 0) CreateFolders(name.substr(0, slash));
  if (!WriteWholeFile(name, s_data.Data(), s_data.Size())) return false;
  // A path exported twice is recorded once, so Remove unlinks it once.
  if (std::find(exported_.begin(), exported_.end(), name) == exported_.end()) exported_.push_back(name);
  return true;
}

std::string CDataFile::ExportFolder() const {
  // Folders written by the game's maker are taken relative to the game's folder;
  // one that is absolute or climbs out of it is not used.
  return SafeRelativeName(s_exportdir);
}

static bool HasSeparator(const std::string& s) { return s.find_first_of("/\\") != std::string::npos; }

// Action 0 exports nothing and succeeds; 1 writes under the temporary folder, 2 relative to the
// current folder, 3 under ExportFolder; any other action gives false. The bytes are dropped
// afterwards when s_freedata is set, even after a failed export, but not after the early returns.
bool CDataFile::Prepare(void (*report)(const std::string&)) {
  if (!Held()) return false;
  if (s_exportaction == 0) return true;
  if (SecureMode && HasSeparator(s_filename)) {
    if (report) report("In secure mode you cannot export a data file to " + s_filename);
    return false;
  }
  const std::string rel = SafeRelativeName(s_filename);
  bool result = false;
  if (rel.empty()) {
    result = false;
  } else if (s_exportaction == 1) {
    if (!TempFolder().empty()) result = ExportIt(TempFolder() + "/" + rel);
  } else if (s_exportaction == 2) {
    result = ExportIt(rel);
  } else if (s_exportaction == 3) {
    if (SecureMode) {
      if (report) report("In secure mode you cannot export a data file to an indicated directory.");
      return false;
    }
    const std::string dir = ExportFolder();
    if (dir.empty()) {
      WriteTrace("Included file " + s_filename + " not exported: unusable folder " + s_exportdir);
    } else {
      CreateFolders(dir);
      result = ExportIt(dir + "/" + rel);
    }
  }
  if (s_freedata) Discard();
  return result;
}

void CDataFile::Remove() {
  if (!s_removeend) return;
  if (SecureMode && HasSeparator(s_filename)) return;
  if (s_exportaction == 3 && SecureMode) return;
  for (const auto& f : exported_) ::unlink(f.c_str());
  exported_.clear();
}

// s_store stays, so Held stays false because s_exists is cleared; s_size is kept.
void CDataFile::Discard() {
  if (Held()) {
    s_exists = false;
    s_data.Clear();
  }
}

}  // namespace zr
