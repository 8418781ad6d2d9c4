// A numeric loop of remainders.
var i, s;
s = 0;
for (i = 1; i <= 12000000; i += 1) {
  if (i mod 3 == 0 || i mod 5 == 0) s += i mod 1000;
}
show_debug_message(string(s));
