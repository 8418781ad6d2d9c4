t += 4;
if (keyboard_check(vk_anykey)) room_goto_next();
