// A package's script function and constant, then a native library found
// beside the game ("zr_example.dll" is libzr_example.so there).
show_debug_message(greet_twice("world"));
show_debug_message("times " + string(GREET_TIMES));
var hyp, shout;
hyp = external_define("zr_example.dll", "zr_example_hypot", dll_cdecl, ty_real, 2, ty_real, ty_real);
shout = external_define("zr_example.dll", "zr_example_shout", dll_cdecl, ty_string, 1, ty_string);
if (hyp >= 0 && shout >= 0) {
  show_debug_message("hypot " + string(external_call(hyp, 3, 4)));
  show_debug_message(external_call(shout, "hello"));
}
game_end();
