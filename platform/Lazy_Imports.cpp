// The resolver behind the entry points of Lazy_Imports.S.
#include "platform/Lazy_Imports.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef ZR_LAZY_LIBRARIES

extern "C" {
// Tables the assembly builds, one entry per imported function.
extern void* zr_lazy_slots[];
extern const char* const zr_lazy_names[];
extern const uint8_t zr_lazy_libs[];
extern const uint32_t zr_lazy_count_value;
void* zr_lazy_resolve(uint64_t index);
}

namespace {

// The library numbers of the IMPORT lines.
constexpr const char* kLibraries[] = {
    "libSDL2-2.0.so.0", "libSDL2_image-2.0.so.0", "libfreetype.so.6",
    "libfontconfig.so.1", "libsqlite3.so.0", "libopenal.so.1",
    "libsndfile.so.1", "libfluidsynth.so.3", "libenet.so.7",
};
constexpr int kLibraryCount = sizeof kLibraries / sizeof kLibraries[0];

std::mutex g_lock;
std::atomic<void*> g_handles[kLibraryCount];

[[noreturn]] void Fail(const char* what, const char* name) {
  const char* why = dlerror();
  std::fprintf(stderr, "zandrel: cannot %s %s: %s\n", what, name, why ? why : "unknown reason");
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

// Called by the thunk of function `index` until its slot holds the
// function. Two threads may race here; both find the same address.
void* zr_lazy_resolve(uint64_t index) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (index >= zr_lazy_count_value) Fail("resolve", "an unknown function");
  const int lib = zr_lazy_libs[index];
  if (lib >= kLibraryCount) Fail("resolve", zr_lazy_names[index]);
  void* handle = g_handles[lib].load(std::memory_order_relaxed);
  if (!handle) {
    handle = dlopen(kLibraries[lib], RTLD_NOW | RTLD_LOCAL);
    if (!handle) Fail("load", kLibraries[lib]);
    g_handles[lib].store(handle, std::memory_order_release);
  }
  void* fn = dlsym(handle, zr_lazy_names[index]);
  if (!fn) Fail("find", zr_lazy_names[index]);
  __atomic_store_n(&zr_lazy_slots[index], fn, __ATOMIC_RELEASE);
  return fn;
}

namespace zr::platform {

bool LazyLibraryLoaded(const std::string& soname) {
  for (int i = 0; i < kLibraryCount; ++i)
    if (soname == kLibraries[i]) return g_handles[i].load(std::memory_order_acquire) != nullptr;
  return false;
}

bool SdlLoaded() { return g_handles[0].load(std::memory_order_acquire) != nullptr; }

}  // namespace zr::platform

#else

namespace zr::platform {

bool LazyLibraryLoaded(const std::string&) { return false; }

bool SdlLoaded() { return true; }

}  // namespace zr::platform

#endif
