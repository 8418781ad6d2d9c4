#!/usr/bin/env bash
# zandrel eval: a table of pieces of code and what they must print, then the
# exit statuses of its failures.
set -euo pipefail
z="${ZANDREL:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/data"
fail=0

# expected output <TAB> code
while IFS=$'\t' read -r expected code; do
  [ -z "$code" ] && continue
  got="$("$z" eval "$code" 2>&1)" || { echo "FAILED to run: $code"; echo "$got"; fail=1; continue; }
  if [ "$got" != "$(printf '%b' "$expected")" ]; then
    echo "code:     $code"; echo "expected: $expected"; echo "got:      $got"; fail=1
  fi
done <<'CASES'
3	return 1 + 2
abc	s = "ab"; return s + "c"
2	if (true) { a = 1; return a + 1 }
hi	show_debug_message("hi")
29	return date_days_in_month(date_create_datetime(2024, 2, 10, 0, 0, 0))
28	return date_days_in_month(date_create_datetime(2100, 2, 10, 0, 0, 0))
2	m = ds_map_create(); ds_map_add(m, "k", 2); t = ds_map_write(m); n = ds_map_create(); ds_map_read(n, t); return ds_map_find_value(n, "k")
3	l = ds_list_create(); ds_list_add(l, 5); ds_list_add(l, "x"); ds_list_add(l, 7); return ds_list_size(l)
2.50	ini_open("t.ini"); ini_write_real("s", "k", 2.5); ini_close(); ini_open("t.ini"); v = ini_read_real("s", "k", 0); ini_close(); return v
1.25x	f = file_text_open_write("a.txt"); file_text_write_real(f, 1.25); file_text_writeln(f); file_text_write_string(f, "x"); file_text_close(f); f = file_text_open_read("a.txt"); r = file_text_read_real(f); file_text_readln(f); t = file_text_read_string(f); file_text_close(f); return string(r) + t
0	return file_exists("never_there.txt")
0	return instance_number(all)
CASES

# Pieces share the instance's variables, in order.
got="$("$z" eval 'a = 4' 'return a * 2')"
[ "$got" = "8" ] || { echo "pieces do not share variables: $got"; fail=1; }
# A piece from standard input and from a file.
echo 'return "in"' | "$z" eval - >out; [ "$(cat out)" = "in" ] || { echo "stdin piece"; fail=1; }
echo 'return 6 * 7' >p.gml; [ "$("$z" eval -f p.gml)" = "42" ] || { echo "file piece"; fail=1; }

# Failures: a compile error and a run error stop with status 1 and say so.
if "$z" eval 'x = ' >out 2>err; then echo "compile error accepted"; fail=1; fi
grep -q "COMPILATION ERROR" err || { echo "no compile error text"; fail=1; }
if "$z" eval 'return 1 + "a"' 'show_debug_message("after")' >out 2>err; then echo "run error accepted"; fail=1; fi
grep -q "Wrong type of arguments to +." err || { echo "no run error text"; fail=1; }
[ ! -s out ] || { echo "pieces after an error ran"; fail=1; }
# A file with LF line ends reads as CR LF: the error names its line, the
# caret stands under the column.
printf 'x = 1;\ny = ;\n' >lf.gml
if "$z" eval -f lf.gml >out 2>err; then echo "compile error in a file accepted"; fail=1; fi
grep -q "Error in code at line 2:" err || { echo "LF file: wrong line"; cat err; fail=1; }
[ "$(grep -A2 'line 2' err | tail -2 | tr '\n' '|')" = "   y = ;|       ^|" ] || { echo "LF file: caret"; cat err; fail=1; }
# No piece at all is a usage error.
if "$z" eval >/dev/null 2>&1; then echo "empty eval accepted"; fail=1; fi

# A sprite made and drawn at run time is let go at the end without a crash
# (the renderer's driver is torn down at exit before the resource tables).
out="$("$z" eval 'sf = surface_create(8, 8); surface_set_target(sf); draw_clear(c_red); surface_reset_target(); s = sprite_create_from_surface(sf, 0, 0, 8, 8, false, false, 0, 0); draw_sprite(s, 0, 10, 10); return sprite_exists(s)' 2>&1)" ||
  { echo "drawing a sprite made at run time ended with status $?: $out"; fail=1; }

# A headless run that draws nothing, plays nothing and opens no connection
# loads none of the large libraries (they load at their first call).
loaded="$(LD_DEBUG=files "$z" eval 'x = ds_list_create(); return string(x) + "ok"' 2>&1 |
  grep -oE 'file=lib(SDL2[^ ]*|fluidsynth|openal|sndfile|sqlite3|enet|freetype|fontconfig)[^ ]*' | sort -u || true)"
[ -z "$loaded" ] || { echo "loaded at start: $loaded"; fail=1; }

exit $fail
