// Strings of 260 characters built one character at a time with chr, then
// read back with string_char_at, many rounds.
var s, i, n, r;
n = 0;
for (r = 0; r < 6000; r += 1) {
  s = "";
  for (i = 0; i < 260; i += 1) s += chr(65 + (i * 7 + r) mod 26);
  for (i = 1; i <= 260; i += 1) {
    if (string_char_at(s, i) == "E") n += i;
  }
}
show_debug_message(string(n));
