// A 40 MB text built from 10,000-character pieces, half of it with += and
// half with s = s + piece.
var piece, s, t, i;
piece = string_repeat("0123456789", 1000);
s = "";
t = "";
for (i = 0; i < 2000; i += 1) {
  s += piece;
  t = t + piece;
}
show_debug_message(string(string_length(s) + string_length(t)) + " " + string_copy(t, 12345678, 5));
