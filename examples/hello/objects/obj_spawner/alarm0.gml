instance_create(16 + random(room_width - 32), -8, obj_star);
alarm[0] = 15 + irandom(20);
