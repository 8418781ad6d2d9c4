// The ini file and the registry functions, and the number texts they use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "File_Internal.h"
#include "Function_File.h"
#include "Ini_File.h"
#include "platform/DataFolder.h"
#include "platform/Registry.h"
#include "platform/Safe_Write.h"
#include "runner/TempFolder.h"

namespace zr {

// ---- Number texts ---------------------------------------------------------------------------------

std::string FormatIniReal(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  std::string s(buf, res.ptr);
  // "1.5e+20" becomes "1.5E20", "1e-05" becomes "1E-5".
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    const bool neg = s[e + 1] == '-';
    size_t d = e + 2;
    while (d + 1 < s.size() && s[d] == '0') ++d;
    s = mant + "E" + (neg ? "-" : "") + s.substr(d);
  }
  return s;
}

double ParseIniReal(std::string_view text) {
  std::string whole, fraction;
  int64_t exponent = 0;
  double sign = 1.0;
  int64_t exp_sign = 1;
  bool in_fraction = false, in_exponent = false;
  for (char c : text) {
    if (c == '.' || c == ',') {
      if (in_fraction || in_exponent) break;
      in_fraction = true;
    } else if (c == 'E' || c == 'e') {
      if (in_exponent) break;
      in_exponent = true;
    } else if (c == '-') {
      if (in_exponent) exp_sign = -exp_sign;
      else sign = -sign;
    } else if (c >= '0' && c <= '9') {
      if (in_exponent) {
        if (exponent < 100000) exponent = exponent * 10 + (c - '0');  // far beyond any double
      } else if (in_fraction) {
        fraction.push_back(c);
      } else {
        whole.push_back(c);
      }
    } else {
      break;
    }
  }
  // The digits are handed to the exact decimal conversion, so "0.1" is the
  // double nearest 0.1 and no rounding piles up digit by digit.
  std::string number = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction) + "e" +
                       std::to_string(exp_sign * exponent);
  double v = 0.0;
  auto res = std::from_chars(number.data(), number.data() + number.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    v = exp_sign > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return sign * v;
}

namespace files {
namespace {

// ---- The ini file ------------------------------------------------------------------------------------

constexpr size_t kMaxIniBytes = size_t(64) << 20;

struct OpenIni {
  std::string name;  // as the game gave it
  std::string path;  // the full host path
  CIniFile data;
  bool dirty = false;  // a change that could not be written yet
  // The name is something other than a plain file read whole (a link, a
  // folder, a device, a file that could not be read): only a change of the
  // game's may replace it.
  bool keep = false;
};
std::optional<OpenIni> g_ini;

std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string out;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    out = cwd;
    std::free(cwd);
  }
  return out + "/" + path;
}

// Writes the whole file through a temporary beside it: a failure leaves
// the old file as it was.
bool WriteIni(OpenIni& ini) {
  // A game folder that cannot be written: the file goes to the data folder.
  if (!platform::GameDataFolder().empty()) ini.path = FullPath(WritePath(ini.name, false));
  return platform::WriteFileReplacing(ini.path, ini.data.Serialize()).empty();
}

void Flush(OpenIni& ini) {
  ini.dirty = !WriteIni(ini);
  if (ini.dirty) ReportFunctionError("Error writing ini file - " + ini.path);
}

// Forgets the ini file. A change that could not be written yet is written
// (or reported) first; with `write` the whole file is written even when
// nothing changed, so opening and closing a missing file leaves an empty one.
// That write is silent: a file the game only read may lie where it cannot be
// written. In secure mode a file outside the game's folder is never written.
void CloseIni(bool write) {
  if (!g_ini) return;
  if (g_ini->dirty) Flush(*g_ini);
  else if (write && !g_ini->keep && !SecureModeRefuses(g_ini->name)) WriteIni(*g_ini);
  g_ini.reset();
}

ZR_ROUTINE(FIniOpen) {
  CloseIni(true);
  const std::string name(ArgText(a[0]));
  const std::string full = FullPath(HostPath(name));
  const size_t slash = full.find_last_of('/');
  const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ReportFunctionError("Error directory does not exist when opening ini file - " + full);
    return;
  }
  OpenIni ini{name, full, {}, false, false};
  struct stat own;
  ini.keep = ::lstat(full.c_str(), &own) == 0 && !S_ISREG(own.st_mode);
  if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (size_t(st.st_size) > kMaxIniBytes) {
      ReportFunctionError("Error ini file is too large - " + full);
      return;
    }
    std::string text;
    if (std::FILE* f = std::fopen(full.c_str(), "rbe")) {
      text.resize(size_t(st.st_size));
      text.resize(std::fread(text.data(), 1, text.size(), f));
      std::fclose(f);
    }
    if (text.size() != size_t(st.st_size)) ini.keep = true;
    ini.data.Parse(text);
  }
  g_ini = std::move(ini);
}

ZR_ROUTINE(FIniClose) { CloseIni(true); }

OpenIni* ForReading() {
  if (!g_ini) ReportFunctionError("Trying to read from undefined INI file");
  return g_ini ? &*g_ini : nullptr;
}

// The ini file for a change: none, or refused in secure mode when it lies
// outside the game's folder.
OpenIni* ForChange(const char* undefined) {
  if (!g_ini) {
    ReportFunctionError(undefined);
    return nullptr;
  }
  if (SecureModeRefuses(g_ini->name)) {
    ReportFunctionError("In Secure mode you cannot write ini file " + g_ini->name);
    return nullptr;
  }
  return &*g_ini;
}

ZR_ROUTINE(FIniReadString) {
  if (OpenIni* ini = ForReading()) {
    auto v = ini->data.Get(ArgText(a[0]), ArgText(a[1]));
    ReturnText(r, v ? std::string_view(*v) : ArgText(a[2]));
  }
}

ZR_ROUTINE(FIniReadReal) {
  if (OpenIni* ini = ForReading()) {
    auto v = ini->data.Get(ArgText(a[0]), ArgText(a[1]));
    ReturnReal(r, ParseIniReal(v ? *v : FormatIniReal(ArgReal(a[2]))));
  }
}

ZR_ROUTINE(FIniWriteString) {
  if (OpenIni* ini = ForChange("Trying to write to undefined INI file")) {
    ini->data.Set(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]));
    Flush(*ini);
  }
}

ZR_ROUTINE(FIniWriteReal) {
  if (OpenIni* ini = ForChange("Trying to write to undefined INI file")) {
    ini->data.Set(ArgText(a[0]), ArgText(a[1]), FormatIniReal(ArgReal(a[2])));
    Flush(*ini);
  }
}

ZR_ROUTINE(FIniKeyExists) {
  if (OpenIni* ini = ForReading()) ReturnBool(r, ini->data.KeyExists(ArgText(a[0]), ArgText(a[1])));
}

ZR_ROUTINE(FIniSectionExists) {
  if (OpenIni* ini = ForReading()) ReturnBool(r, ini->data.SectionExists(ArgText(a[0])));
}

ZR_ROUTINE(FIniKeyDelete) {
  if (OpenIni* ini = ForChange("Trying to change undefined INI file"))
    if (ini->data.DeleteKey(ArgText(a[0]), ArgText(a[1])) || ini->dirty) Flush(*ini);
}

ZR_ROUTINE(FIniSectionDelete) {
  if (OpenIni* ini = ForChange("Trying to change undefined INI file"))
    if (ini->data.DeleteSection(ArgText(a[0])) || ini->dirty) Flush(*ini);
}

// ---- The registry --------------------------------------------------------------------------------------

int32_t g_game_id = 0;
platform::RegRoot g_root = platform::RegRoot::CurrentUser;
using platform::RegRoot;

ZR_ROUTINE(FRegistryWriteString) {
  platform::RegWriteString(RegRoot::CurrentUser, GameRegistryKey(), ArgText(a[0]), ArgText(a[1]));
}
ZR_ROUTINE(FRegistryWriteReal) {
  platform::RegWriteReal(RegRoot::CurrentUser, GameRegistryKey(), ArgText(a[0]), ArgReal(a[1]));
}
ZR_ROUTINE(FRegistryReadString) {
  ReturnText(r, platform::RegReadString(RegRoot::CurrentUser, GameRegistryKey(), ArgText(a[0])).value_or(""));
}
ZR_ROUTINE(FRegistryReadReal) {
  ReturnReal(r, platform::RegReadReal(RegRoot::CurrentUser, GameRegistryKey(), ArgText(a[0])).value_or(0.0));
}
ZR_ROUTINE(FRegistryExists) {
  platform::RegCreateKey(RegRoot::CurrentUser, GameRegistryKey());
  ReturnBool(r, platform::RegRead(RegRoot::CurrentUser, GameRegistryKey(), ArgText(a[0])).has_value());
}
ZR_ROUTINE(FRegistrySetRoot) {
  switch (ArgInt64(a[0])) {
    case 1: g_root = RegRoot::LocalMachine; break;
    case 2: g_root = RegRoot::ClassesRoot; break;
    case 3: g_root = RegRoot::Users; break;
    default: g_root = RegRoot::CurrentUser; break;
  }
}
bool ExtWriteRefused(const RValue& key) {
  if (!SecureMode) return false;
  ReportFunctionError("In Secure mode you cannot write registry entries in " + std::string(ArgText(key)));
  return true;
}
ZR_ROUTINE(FRegistryWriteStringExt) {
  if (!ExtWriteRefused(a[0])) platform::RegWriteString(g_root, ArgText(a[0]), ArgText(a[1]), ArgText(a[2]));
}
ZR_ROUTINE(FRegistryWriteRealExt) {
  if (!ExtWriteRefused(a[0])) platform::RegWriteReal(g_root, ArgText(a[0]), ArgText(a[1]), ArgReal(a[2]));
}
ZR_ROUTINE(FRegistryReadStringExt) {
  ReturnText(r, platform::RegReadString(g_root, ArgText(a[0]), ArgText(a[1])).value_or(""));
}
ZR_ROUTINE(FRegistryReadRealExt) {
  ReturnReal(r, platform::RegReadReal(g_root, ArgText(a[0]), ArgText(a[1])).value_or(0.0));
}
ZR_ROUTINE(FRegistryExistsExt) {
  // The question creates the key it asks about, but never in secure mode:
  // there a game changes nothing outside its own key.
  if (!SecureMode) platform::RegCreateKey(g_root, ArgText(a[0]));
  ReturnBool(r, platform::RegRead(g_root, ArgText(a[0]), ArgText(a[1])).has_value());
}

const RoutineEntry kIniRoutines[] = {
    {"ini_open", Guarded<FIniOpen, kFileFamily>},
    {"ini_close", Guarded<FIniClose, kFileFamily>},
    {"ini_read_string", Guarded<FIniReadString, kFileFamily>},
    {"ini_read_real", Guarded<FIniReadReal, kFileFamily>},
    {"ini_write_string", Guarded<FIniWriteString, kFileFamily>},
    {"ini_write_real", Guarded<FIniWriteReal, kFileFamily>},
    {"ini_key_exists", Guarded<FIniKeyExists, kFileFamily>},
    {"ini_section_exists", Guarded<FIniSectionExists, kFileFamily>},
    {"ini_key_delete", Guarded<FIniKeyDelete, kFileFamily>},
    {"ini_section_delete", Guarded<FIniSectionDelete, kFileFamily>},
};

const RoutineEntry kRegistryRoutines[] = {
    {"registry_write_string", Guarded<FRegistryWriteString, kFileFamily>},
    {"registry_write_real", Guarded<FRegistryWriteReal, kFileFamily>},
    {"registry_read_string", Guarded<FRegistryReadString, kFileFamily>},
    {"registry_read_real", Guarded<FRegistryReadReal, kFileFamily>},
    {"registry_exists", Guarded<FRegistryExists, kFileFamily>},
    {"registry_write_string_ext", Guarded<FRegistryWriteStringExt, kFileFamily>},
    {"registry_write_real_ext", Guarded<FRegistryWriteRealExt, kFileFamily>},
    {"registry_read_string_ext", Guarded<FRegistryReadStringExt, kFileFamily>},
    {"registry_read_real_ext", Guarded<FRegistryReadRealExt, kFileFamily>},
    {"registry_exists_ext", Guarded<FRegistryExistsExt, kFileFamily>},
    {"registry_set_root", Guarded<FRegistrySetRoot, kFileFamily>},
};

}  // namespace

std::span<const RoutineEntry> IniRoutines() { return kIniRoutines; }
std::span<const RoutineEntry> RegistryRoutines() { return kRegistryRoutines; }

}  // namespace files

void SetRegistryGameId(int32_t game_id) { files::g_game_id = game_id; }
std::string GameRegistryKey() { return "Software\\Zandrel\\" + std::to_string(files::g_game_id); }

void CloseAllFiles() {
  files::CloseOpenFiles();
  files::CloseIni(false);  // the game's end writes only what is still unwritten
  files::g_root = platform::RegRoot::CurrentUser;
}

}  // namespace zr
