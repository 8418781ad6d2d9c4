global.lives = MAX_LIVES;
