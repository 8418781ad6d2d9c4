if (instance_exists(obj_ship)) {
  if (point_distance(x, y, obj_ship.x, obj_ship.y) < 16) {
    score += 10;
    instance_destroy();
    exit;
  }
}
if (y > room_height + 8) instance_destroy();
