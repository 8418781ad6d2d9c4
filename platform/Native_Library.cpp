/*
 * Opens shared libraries named like Windows files and looks up their exported functions. Each
 * candidate name from LibraryFileNames is tried in each folder, and files that begin with "MZ" are
 * passed over. For a name without a folder, the system loader comes last. When nothing opens, the
 * error reported prefers a loader failure, then a skipped Windows file, then "not found".
 * NativeCall turns an argument kind list into a libffi signature once, so later calls reuse it.
 */
#include "platform/Native_Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace zr::platform {

namespace {

bool EndsWithDll(std::string_view s) {
  if (s.size() < 4) return false;
  std::string_view ext = s.substr(s.size() - 4);
  // Or-ing 0x20 lowers an ASCII letter, so ".DLL" and ".Dll" also match; the dot is compared
  // exactly.
  return ext[0] == '.' && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'l' && (ext[3] | 0x20) == 'l';
}

// A regular file that begins with the two bytes of a Windows program file.
bool IsWindowsFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[2] = {};
  // A file shorter than two bytes counts as not a Windows file.
  const bool pe = ::read(fd, head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
  ::close(fd);
  return pe;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Example: {"a", "b", "c"} becomes "a, b or c"; a single name stands alone.
    if (i) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> LibraryFileNames(std::string_view leaf) {
  std::vector<std::string> names{std::string(leaf)};
  if (EndsWithDll(leaf)) {
    const std::string stem(leaf.substr(0, leaf.size() - 4));
    // A leaf that is just ".dll" has an empty stem, so only the leaf itself is tried.
    if (!stem.empty()) {
      names.push_back(stem + ".so");
      names.push_back("lib" + stem + ".so");
    }
  }
  return names;
}

void* OpenNativeLibrary(std::string_view name, std::span<const std::string> search, std::string& error) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t slash = path.rfind('/');
  // For "/x.dll" the folder part is empty; it becomes "/" below.
  const std::string own = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::vector<std::string> names = LibraryFileNames(leaf);
  if (leaf.empty()) {
    error = "the library has no name";
    return nullptr;
  }

  std::vector<std::string> folders;
  // The name's own folder comes first; empty or repeated search folders are dropped. Example:
  // "pkg\\tools.dll" with search {"game", "pkg"} gives folders {"pkg", "game"}.
  if (slash != std::string::npos) folders.push_back(own.empty() ? std::string("/") : own);
  for (const std::string& f : search)
    if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);

  std::string windows;  // the first Windows file passed over
  std::string broken;   // the first file that exists but does not load
  for (const std::string& folder : folders) {
    for (const std::string& n : names) {
      const std::string file = folder + "/" + n;
      if (!IsRegularFile(file)) continue;
      if (IsWindowsFile(file)) {
        if (windows.empty()) windows = file;
        continue;
      }
      // RTLD_NOW makes unresolved symbols fail here rather than at a later call. The first file
      // that loads wins, folder by folder and then name by name.
      if (void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
      if (broken.empty()) {
        const char* why = ::dlerror();
        // Only the first failure is kept, so the error names the earliest broken candidate.
        broken = why ? why : file + " does not load";
      }
    }
  }
  // The library path of the system (LD_LIBRARY_PATH, the loader's cache),
  // for a name given without a folder.
  if (slash == std::string::npos) {
    for (const std::string& n : names) {
      if (void* h = ::dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
      ::dlerror();
    }
  }
  if (!broken.empty()) {
    error = broken;
  } else if (!windows.empty()) {
    error = windows + " is a Windows library; a Linux build of it is needed (" + JoinNames(names) + ")";
  } else {
    error = "no file named " + JoinNames(names) + " was found";
  }
  return nullptr;
}

void CloseNativeLibrary(void* handle) {
  if (handle) ::dlclose(handle);
}

void* FindNativeFunction(void* handle, const std::string& name, std::string& error) {
  ::dlerror();
  // dlerror was cleared just before, so a message read below belongs to this lookup; a null handle
  // yields the fallback text.
  void* address = handle ? ::dlsym(handle, name.c_str()) : nullptr;
  if (!address) {
    const char* why = ::dlerror();
    error = why ? why : "the library does not export " + name;
  }
  return address;
}

bool NativeCall::Prepare(void* address, NativeKind result, std::span<const NativeKind> args) {
  // Too many arguments or a null address returns before any member changes.
  if (args.size() > size_t(kMaxNativeArguments) || !address) return false;
  count_ = int(args.size());
  for (size_t i = 0; i < args.size(); ++i)
    types_[i] = args[i] == NativeKind::String ? &ffi_type_pointer : &ffi_type_double;
  ffi_type* rtype = result == NativeKind::String ? &ffi_type_pointer : &ffi_type_double;
  address_ = address;
  return ffi_prep_cif(&cif_, FFI_DEFAULT_ABI, unsigned(count_), rtype, types_) == FFI_OK;
}

}  // namespace zr::platform
