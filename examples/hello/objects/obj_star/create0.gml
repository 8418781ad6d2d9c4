vspeed = 1.5 + random(2);
image_speed = 0.15;
