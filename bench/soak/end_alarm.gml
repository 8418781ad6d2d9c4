// Another lap instead of the end of the game.
score = 0;
room_goto(rm_title);
