// A long string built by appending pieces to it.
var words, s, i;
words[0] = "alpha,";
words[1] = "beta,";
words[2] = "gamma,";
words[3] = "delta,";
s = "";
for (i = 0; i < 100000; i += 1) {
  s += words[i mod 4];
}
show_debug_message(string(string_length(s)) + " " + string_copy(s, 499990, 11));
