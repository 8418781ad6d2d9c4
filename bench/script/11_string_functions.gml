// The string functions of everyday code, in a loop.
var i, s, t, n;
n = 0;
for (i = 0; i < 200000; i += 1) {
  s = "The Quick Brown Fox Number " + string(i);
  t = string_lower(string_replace_all(s, "o", "0"));
  n += string_pos("quick", t) + string_pos("n0", t) + string_length(string_copy(t, 5, 5 + i mod 3));
}
show_debug_message(string(n));
