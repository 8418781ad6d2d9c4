/* A small library the tests of external functions call: every argument kind
   and count, results of both kinds, a null string, a function that writes
   into its argument, and a count of the calls made. */
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int calls = 0;
static char text[256];

EXPORT double nat_calls(void) { return calls; }
EXPORT double nat_zero(void) { ++calls; return 42; }
EXPORT double nat_add(double a, double b) { ++calls; return a + b; }

/* Each argument weighted by its position, so an argument out of place shows. */
#define W(i) (a##i * (double)(1 << (i - 1)))
EXPORT double nat_r1(double a1) { ++calls; return W(1); }
EXPORT double nat_r3(double a1, double a2, double a3) { ++calls; return W(1) + W(2) + W(3); }
EXPORT double nat_r4(double a1, double a2, double a3, double a4) { ++calls; return W(1) + W(2) + W(3) + W(4); }
EXPORT double nat_r5(double a1, double a2, double a3, double a4, double a5) {
  ++calls;
  return W(1) + W(2) + W(3) + W(4) + W(5);
}
EXPORT double nat_r8(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) {
  ++calls;
  return W(1) + W(2) + W(3) + W(4) + W(5) + W(6) + W(7) + W(8);
}
EXPORT double nat_r15(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                      double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
  ++calls;
  return W(1) + W(2) + W(3) + W(4) + W(5) + W(6) + W(7) + W(8) + W(9) + W(10) + W(11) + W(12) + W(13) + W(14) +
         W(15);
}
EXPORT double nat_r16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                      double a9, double a10, double a11, double a12, double a13, double a14, double a15,
                      double a16) {
  ++calls;
  return W(1) + W(2) + W(3) + W(4) + W(5) + W(6) + W(7) + W(8) + W(9) + W(10) + W(11) + W(12) + W(13) + W(14) +
         W(15) + W(16);
}

EXPORT double nat_len(const char* s) { ++calls; return (double)strlen(s); }
EXPORT const char* nat_join(const char* a, const char* b) {
  ++calls;
  snprintf(text, sizeof text, "%s+%s", a, b);
  return text;
}
/* Strings and reals mixed: a + 10 len(b) + 100 c + 1000 len(d). */
EXPORT double nat_mix(double a, const char* b, double c, const char* d) {
  ++calls;
  return a + 10.0 * (double)strlen(b) + 100.0 * c + 1000.0 * (double)strlen(d);
}
EXPORT const char* nat_number(double x) {
  ++calls;
  snprintf(text, sizeof text, "<%g>", x);
  return text;
}
EXPORT const char* nat_null(void) { ++calls; return NULL; }
/* Writes over the bytes it is given. */
EXPORT const char* nat_upper(char* s) {
  ++calls;
  for (char* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  return s;
}
