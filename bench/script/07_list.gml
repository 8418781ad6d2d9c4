// List work by hand on a one-dimensional array: inserting in the middle,
// searching, sorting.
var a, n, v, p, k, i, found, t, s;
n = 0;
v = 1;
// Each new value goes to a pseudo-random place; the rest move up.
repeat (4000) {
  v = (v * 75 + 74) mod 65537;
  p = v mod (n + 1);
  for (k = n; k > p; k -= 1) a[k] = a[k - 1];
  a[p] = v;
  n += 1;
}
// Linear searches, half of them for values that are there.
found = 0;
for (i = 0; i < 600; i += 1) {
  if (i mod 2 == 0) t = a[(i * 13) mod n]; else t = 70000 + i;
  for (k = 0; k < n; k += 1) {
    if (a[k] == t) { found += 1; break; }
  }
}
// Insertion sort.
for (i = 1; i < n; i += 1) {
  t = a[i];
  k = i - 1;
  while (k >= 0) {
    if (a[k] <= t) break;
    a[k + 1] = a[k];
    k -= 1;
  }
  a[k + 1] = t;
}
s = 0;
for (i = 0; i < n; i += 1) s = (s + a[i] * (i + 1)) mod 1000003;
show_debug_message(string(found) + " " + string(s));
