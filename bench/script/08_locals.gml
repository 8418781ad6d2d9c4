// A loop over var locals only.
var i, a, b, c, t;
a = 0;
b = 1;
c = 0;
for (i = 0; i < 12000000; i += 1) {
  t = a + b;
  a = b;
  b = t mod 1000;
  c += a;
}
show_debug_message(string(c));
