#!/usr/bin/env bash
# One call that would make the runner take unbounded memory: each gives its
# error and the game goes on (the code after it runs). The runner runs under
# an address-space limit, so a call that escaped its limit fails at once
# instead of taking the machine's memory.
# Argument: the folder of test fixtures.
source "$(dirname "${BASH_SOURCE[0]}")/cli_setup.sh"

cp "$fixtures/limits/huge.png" "$fixtures/limits/small.png" .
# A text file whose first line is longer than the longest string, then a
# short line; and a sound file beyond the size one is read at. Both are
# sparse: they take no room on the disk.
truncate -s 140M long.txt && printf '\nnext\n' >>long.txt
truncate -s 300M huge.wav

# The expected error (a part of it; "none" for none) <TAB> what the code
# prints after the call ("-" when the error stops the code) <TAB> code.
while IFS=$'\t' read -r message after code; do
  [ -z "$code" ] && continue
  out="$( (ulimit -v 3000000; timeout 120 "$z" eval "$code") 2>err)"
  status=$?
  if [ "$message" = none ]; then
    [ "$status" = 0 ] || { echo "$code: failed ($status):"; cat err; fail=1; }
  elif [ "$status" = 0 ] || ! grep -qF -- "$message" err; then
    echo "$code: expected '$message', status $status:"; cat err; fail=1
  fi
  if [ "$after" != - ] && [ "$out" != "$after" ]; then
    echo "$code: the code after the call printed '$out', not '$after'"; cat err; fail=1
  fi
done <<'CASES'
Error in function string_repeat(): the result is too long.	0	s = string_repeat("x", 200000000); show_debug_message(string_length(s))
none	134217728	s = string_repeat("x", 134217728); show_debug_message(string_length(s))
Error in function string_insert(): the result is too long.	0	s = string_repeat("ab", 40000000); t = string_insert(s, s, 1); show_debug_message(string_length(t))
Error in function string_replace_all(): the result is too long.	1000000	s = string_repeat("x", 1000000); t = string_replace_all(s, "x", string_repeat("y", 200)); show_debug_message(string_length(t))
Error in function string_replace(): the result is too long.	100000000	s = string_repeat("x", 100000000); t = string_replace(s, "x", string_repeat("y", 40000000)); show_debug_message(string_length(t))
none	100000000	s = string_replace_all(string_repeat("x", 100000000), "x", "y"); show_debug_message(string_length(s))
Resulting string is too long.	-	s = string_repeat("x", 100000000); t = s + s
Array index >= 32000	-	a[1000000000] = 1
Array index >= 32000	-	a[0, 1000000000] = 1
none	1	a[31999, 31999] = 1; show_debug_message(a[31999, 31999])
Grid is too large.	-1	g = ds_grid_create(10000, 10000); show_debug_message(g)
Grid is too large.	2	g = ds_grid_create(2, 2); ds_grid_resize(g, 5000, 5000); show_debug_message(ds_grid_width(g))
none	2048	g = ds_grid_create(2048, 2048); show_debug_message(ds_grid_width(g))
Cannot create a grid that large.	after	g = mp_grid_create(0, 0, 3000, 3000, 1, 1); show_debug_message("after")
none	after	g = mp_grid_create(0, 0, 2048, 2048, 1, 1); mp_grid_path(g, path_add(), 0.5, 0.5, 2047.5, 2047.5, 1); show_debug_message("after")
Error reading data structure from text.	1	g = ds_grid_create(1, 1); ds_grid_read(g, "59020000FFFFFF7FFFFFFF7F"); show_debug_message(ds_grid_width(g))
Error writing data structure to text: the text would be too long.	0	l = ds_list_create(); ds_list_add(l, string_repeat("x", 70000000)); t = ds_list_write(l); show_debug_message(string_length(t))
Error writing data structure to text: the text would be too long.	0	g = ds_grid_create(2048, 2048); ds_grid_set(g, 0, 0, string_repeat("x", 70000000)); t = ds_grid_write(g); show_debug_message(string_length(t))
none	20000048	l = ds_list_create(); ds_list_add(l, string_repeat("x", 10000000)); t = ds_list_write(l); show_debug_message(string_length(t))
Error reading data structure from text.	0	l = ds_list_create(); ds_list_read(l, "2D010000FFFFFF7F"); show_debug_message(ds_list_size(l))
Error in function surface_create(): the surface is too large (20000 x 20000 pixels).	-1	s = surface_create(20000, 20000); show_debug_message(s)
Error in function surface_create(): the surface is too large (100000 x 100000 pixels).	-1	s = surface_create(100000, 100000); show_debug_message(s)
Error in function background_create_color(): the image is too large (20000 x 20000 pixels).	-1	b = background_create_color(20000, 20000, c_red); show_debug_message(b)
Error in function background_create_gradient(): the image is too large (20000 x 20000 pixels).	-1	b = background_create_gradient(20000, 20000, c_red, c_blue, 0); show_debug_message(b)
Error in function sprite_add(): the image is too large (60000 x 60000 pixels).	-1	s = sprite_add("huge.png", 1, 0, 0, 0, 0); show_debug_message(s)
Error in function sprite_replace(): the image is too large (60000 x 60000 pixels).	after	s = sprite_add("small.png", 1, 0, 0, 0, 0); sprite_replace(s, "huge.png", 1, 0, 0, 0, 0); show_debug_message("after")
Error in function background_add(): the image is too large (60000 x 60000 pixels).	-1	b = background_add("huge.png", 0, 0); show_debug_message(b)
Error in function background_replace(): the image is too large (60000 x 60000 pixels).	after	b = background_add("small.png", 0, 0); background_replace(b, "huge.png", 0, 0); show_debug_message("after")
Error in function font_add(): the font size 1000 is too large (at most 200).	-1	f = font_add("Sans", 1000, 0, 0, 32, 127); show_debug_message(f)
Error in function font_replace(): the font size -5000 is too large (at most 200).	0	f = font_add("Sans", 12, 0, 0, 32, 127); font_replace(f, "Sans", -5000, 0, 0, 32, 127); show_debug_message(f)
Error in function sound_add(): the sound file is too large (at most 268435456 bytes).	-1	s = sound_add("huge.wav", 0, 0); show_debug_message(s)
Error reading string: the line is longer than 134217728 bytes.	0 next	f = file_text_open_read("long.txt"); s = file_text_read_string(f); file_text_readln(f); t = file_text_read_string(f); file_text_close(f); show_debug_message(string(string_length(s)) + " " + t)
Too many particles in a particle system (1000000)	1000000	p = part_system_create(); t = part_type_create(); part_particles_create(p, 0, 0, t, 1000000000); show_debug_message(part_particles_count(p))
none	1	m = d3d_model_create(); d3d_model_cylinder(m, 0, 0, 0, 1, 1, 1, -1, 1, 1, 1000000000); d3d_model_ellipsoid(m, 0, 0, 0, 1, 1, 1, 1, 1, 1000000000); show_debug_message(1)
none	1	d3d_start(); draw_set_circle_precision(1000000000); draw_circle(10, 10, 5, 0); d3d_draw_cylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, 1, 1000000000); show_debug_message(1)
CASES
exit $fail
