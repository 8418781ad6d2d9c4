// Builtin math functions called in a loop.
var i, s;
s = 0;
for (i = 0; i < 1500000; i += 1) {
  s += floor(sqrt(i) + sin(i) * 10);
}
show_debug_message(string(s));
