alarm[0] = room_speed * 5;
repeat (12) instance_create(random(room_width), -random(200), obj_star);
