draw_set_color(c_white);
draw_set_font(-1);
draw_text(8, 6, "Score: " + string(score));
draw_healthbar(200, 8, 312, 18, score, c_black, c_red, c_lime, 0, true, true);
