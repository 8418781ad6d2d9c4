// A 300 x 300 two-dimensional array written, then read, several rounds.
var a, i, j, r, s;
s = 0;
for (r = 0; r < 60; r += 1) {
  for (i = 0; i < 300; i += 1) {
    for (j = 0; j < 300; j += 1) {
      a[i, j] = i * j + r;
    }
  }
  for (i = 0; i < 300; i += 1) {
    for (j = 0; j < 300; j += 1) {
      s += a[i, j] mod 7;
    }
  }
}
show_debug_message(string(s));
