var dx, s;
dx = 0;
if (keyboard_check(vk_left)) dx -= 1;
if (keyboard_check(vk_right)) dx += 1;
if (dx != 0) idle = 0; else idle += 1;
// Nobody at the keys: the ship flies to the nearest star by itself.
if (idle > room_speed * 2) {
  s = instance_nearest(x, y, obj_star);
  if (s != noone) {
    if (s.x < x - 3) dx = -1;
    if (s.x > x + 3) dx = 1;
  }
}
x = max(12, min(room_width - 12, x + dx * 5));
image_angle = -dx * 12;
