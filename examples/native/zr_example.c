/* A native library an example game calls through external_define: built
   as libzr_example.so, found by the game under the name "zr_example.dll". */
#include <ctype.h>
#include <math.h>
#include <stdio.h>

#define EXPORT __attribute__((visibility("default")))

static char shouted[256];

/* The length of the hypotenuse of a right triangle. */
EXPORT double zr_example_hypot(double a, double b) { return sqrt(a * a + b * b); }

/* The text in capitals, followed by an exclamation mark. */
EXPORT const char* zr_example_shout(const char* text) {
  size_t n = 0;
  for (; text[n] && n + 2 < sizeof shouted; ++n) shouted[n] = (char)toupper((unsigned char)text[n]);
  shouted[n++] = '!';
  shouted[n] = '\0';
  return shouted;
}
