// Nothing but the start-up: load, prepare, first room, one step, end.
show_debug_message("ready");
