// Script functions of the Greetings package, one section each.
#define greet_init
global.greetings = 0;
show_debug_message("greetings ready");
#define greet_final
show_debug_message("greetings done after " + string(global.greetings));
#define greet_twice
global.greetings += 1;
return GREET_WORD + ", " + argument0 + "! " + GREET_WORD + ", " + argument0 + "!";
