// The title stays a few seconds, or until a key is pressed.
alarm[0] = room_speed * 4;
t = 0;
