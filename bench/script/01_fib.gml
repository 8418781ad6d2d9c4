// Recursive calls of a game script.
show_debug_message(string(scr_fib(32)));
