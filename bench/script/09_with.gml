// with over the 1,000 instances of a room: each round every instance
// changes a variable of its own and adds to one of the caller.
var i, r;
for (i = 0; i < 1000; i += 1) {
  with (instance_create(i mod 40 * 16, i div 40 * 16, obj_item)) v = i;
}
total = 0;
for (r = 0; r < 3000; r += 1) {
  with (obj_item) {
    v += 1;
    other.total += v mod 7;
  }
}
show_debug_message(string(instance_number(obj_item)) + " " + string(total));
