if (score >= 100) room_goto_next();
