// The system libraries called through first-call entry points: arguments of
// every kind reach the library on the first call (through the resolver) and
// on later ones (through the filled slot), and a library loads only when
// one of its functions is called.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/Lazy_Imports.h"

namespace zr::platform {
namespace {

std::string Format(int i, const char* s, double d) {
  char buf[64];
  SDL_snprintf(buf, sizeof buf, "%d %s %.3f %g", i, s, d, d * 2);
  return buf;
}

TEST(LazyImports, ArgumentsReachTheLibraryOnFirstAndLaterCalls) {
  // Variadic with integer, pointer and vector registers in use.
  EXPECT_EQ(Format(7, "seven", 1.25), "7 seven 1.250 2.5");
  EXPECT_EQ(Format(-3, "", 0.5), "-3  0.500 1");
  // Doubles in and out.
  EXPECT_DOUBLE_EQ(SDL_pow(2.0, 10.0), 1024.0);
  EXPECT_DOUBLE_EQ(SDL_pow(9.0, 0.5), 3.0);
}

TEST(LazyImports, LibraryLoadsAtItsFirstCall) {
#ifdef ZR_LAZY_LIBRARIES
  EXPECT_FALSE(LazyLibraryLoaded("libSDL2-2.0.so.0"));
  EXPECT_FALSE(LazyLibraryLoaded("libfluidsynth.so.3"));
  EXPECT_DOUBLE_EQ(SDL_pow(3.0, 2.0), 9.0);
  EXPECT_TRUE(LazyLibraryLoaded("libSDL2-2.0.so.0"));
  EXPECT_FALSE(LazyLibraryLoaded("libfluidsynth.so.3"));
#else
  GTEST_SKIP() << "the libraries are linked directly in this build";
#endif
  EXPECT_FALSE(LazyLibraryLoaded("libnot-a-library.so.1"));
}

}  // namespace
}  // namespace zr::platform
