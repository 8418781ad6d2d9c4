// Shared libraries opened at run time and calls into their functions.
//
// Games name libraries as Windows files ("tools.dll", "pkg\\tools.dll"). A
// name is looked up as itself and, when it ends in ".dll", as STEM.so and
// libSTEM.so: first in its own folder (when it has one), then in each folder
// of the search list (the game's folder, the package folders), then, for a
// name without a folder, in the system's library path. A file that begins
// with "MZ" is a Windows program file and is passed over; when nothing else
// is found the error says a Linux build is needed.
//
// A function's signature is prepared once (NativeCall::Prepare); a call then
// only stores the argument pointers and jumps.
#pragma once

#include <ffi.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr::platform {

// The names tried for a library name without its folder: the name, then
// STEM.so and libSTEM.so when it ends in ".dll" (any case).
std::vector<std::string> LibraryFileNames(std::string_view leaf);

// Opens the library `name` (backslashes or slashes) as described above,
// trying the folders of `search` in order. Returns the handle, or nullptr with
// the reason in `error`.
void* OpenNativeLibrary(std::string_view name, std::span<const std::string> search, std::string& error);
void CloseNativeLibrary(void* handle);
// The address of the exported function `name`, or nullptr with the reason.
void* FindNativeFunction(void* handle, const std::string& name, std::string& error);

enum class NativeKind : uint8_t { Real, String };
inline constexpr int kMaxNativeArguments = 16;

// One function's prepared signature: reals are passed as doubles, strings as
// pointers to NUL-terminated bytes; the result is a double or such a pointer.
class NativeCall {
 public:
  NativeCall() = default;
  NativeCall(const NativeCall&) = delete;  // the prepared form points into itself
  NativeCall& operator=(const NativeCall&) = delete;

  // False when the count is above kMaxNativeArguments or the signature cannot
  // be prepared.
  bool Prepare(void* address, NativeKind result, std::span<const NativeKind> args);
  // `values[i]` points at a double or at a const char* as the argument's kind
  // says; `result` at a double or a const char*.
  void Call(void** values, void* result) const {
    ffi_call(const_cast<ffi_cif*>(&cif_), FFI_FN(address_), result, values);
  }
  int Count() const { return count_; }

 private:
  ffi_cif cif_{};
  ffi_type* types_[kMaxNativeArguments]{};
  void* address_ = nullptr;
  int count_ = 0;
};

}  // namespace zr::platform
