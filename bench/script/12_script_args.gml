// A game script of four arguments called from a loop.
var i, s;
s = 0;
for (i = 0; i < 5000000; i += 1) {
  s = scr_mix(i, s, 3, i mod 7);
}
show_debug_message(string(s));
