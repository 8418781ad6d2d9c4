// Counts the allocations of a test program while g_count_allocations is on,
// so that a test can show that code reaches a steady state without
// allocating. Include it in exactly one file of a test program: it replaces
// the program's global operator new and delete.
#pragma once

#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free, which the compiler cannot see
// through its inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

inline bool g_count_allocations = false;
inline long g_allocations = 0;

void* operator new(std::size_t n) {
  if (g_count_allocations) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
