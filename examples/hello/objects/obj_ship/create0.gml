idle = room_speed * 2;
