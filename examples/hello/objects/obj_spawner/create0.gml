alarm[0] = 10;
// The round ends after a minute whatever the score.
alarm[1] = room_speed * 60;
