// Variables of the running instance, builtin and its own, read and written.
var i;
x = 0;
y = 0;
hits = 0;
for (i = 0; i < 3000000; i += 1) {
  x += 3;
  if (x > 640) x -= 640;
  y = x div 2;
  hits += y mod 5;
}
show_debug_message(string(hits));
