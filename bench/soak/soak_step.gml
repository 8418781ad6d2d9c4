steps += 1;
if (steps mod 10000 == 0) {
  show_debug_message("soak " + string(steps) + " " + string(instance_count) + " " + room_get_name(room));
}
