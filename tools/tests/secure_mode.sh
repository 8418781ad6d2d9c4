#!/usr/bin/env bash
# Secure mode, call by call: every call that writes, deletes, starts a program
# or opens a page, run once by a game in normal mode and once in secure mode,
# each in a folder of its own with its own registry. In normal mode the call
# must have its effect; in secure mode it must report the refusal and leave
# no trace: the file not written (or not deleted), the program not started.
set -uo pipefail
z="${ZANDREL:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0

# Stand-ins that leave a marker in the folder they run in when started: a
# program found only on PATH, the desktop's opener, and programs in a folder
# of the game's folder.
mkdir -p "$work/bin"
printf '#!/bin/sh\ntouch ran_path\n' >"$work/bin/pathtool"
printf '#!/bin/sh\ntouch opened\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/pathtool" "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

for mode in plain secure; do
  mkdir -p "$work/$mode/out"
  printf '#!/bin/sh\ntouch ran_out\n' >"$work/$mode/out/tool.sh"
  printf '#!/bin/sh\ntouch ran_shell\n' >"$work/$mode/out/shell.sh"
  chmod +x "$work/$mode/out/tool.sh" "$work/$mode/out/shell.sh"
done
# Runs the code pieces in the folder of a mode; standard error to err.
run() {
  local mode="$1"
  shift
  (cd "$work/$mode" && XDG_DATA_HOME="$work/$mode/data" timeout 60 "$z" eval "$@" 2>err)
}
# Secure mode is the user's preference in the registry.
run secure 'registry_write_string_ext("\Software\Zandrel\Version 8.1\Preferences", "Warning", "1")' >/dev/null
[ "$(run secure 'return secure_mode')" = 1 ] || { echo "secure mode did not come on"; exit 1; }
[ "$(run plain 'return secure_mode')" = 0 ] || { echo "secure mode is on in the plain folder"; exit 1; }

# What a row's call leaves behind, in the folder of a mode: "+path" a file
# written or a marker of a program that ran, "-path" a file deleted,
# "reg:NAME" a value written under the key Software\Audit, "." nothing to
# look at (the refusal message is the whole effect).
effect() {
  local mode="$1" what="$2"
  case "$what" in
    +*)
      local f="$work/$mode/${what#+}"
      # Programs and openers run on their own: give them a moment.
      for _ in $(seq 1 40); do [ -e "$f" ] && break; [ "$mode" = secure ] && break; sleep 0.05; done
      [ "$mode" = secure ] && sleep 0.2
      [ -e "$f" ] && echo yes || echo no ;;
    -*) [ -e "$work/$mode/${what#-}" ] && echo no || echo yes ;;
    reg:*) [ "$(run "$mode" "return registry_exists_ext(\"Software\\Audit\", \"${what#reg:}\")")" = 1 ] && echo yes || echo no ;;
    *) echo "." ;;
  esac
}
prepare() {
  local mode="$1" what="$2"
  case "$what" in
    +*) rm -rf "${work:?}/$mode/${what#+}" ;;
    -*) echo x >"$work/$mode/${what#-}" ;;
  esac
  echo keep >"$work/$mode/keep.txt"
}

# effect <TAB> the refusal in secure mode ("none": refused silently) <TAB> code
while IFS=$'\t' read -r what message code; do
  [ -z "$code" ] && continue
  prepare plain "$what"
  prepare secure "$what"
  if ! run plain "$code" >/dev/null; then
    echo "normal mode: $code failed:"; cat "$work/plain/err"; fail=1
  fi
  want=yes
  [ "$what" = . ] && want=.
  [ "$(effect plain "$what")" = "$want" ] || { echo "normal mode: $code did not do its job ($what)"; fail=1; }

  run secure "$code" >/dev/null
  status=$?
  if [ "$message" = none ]; then
    [ "$status" = 0 ] || { echo "secure mode: $code reported:"; cat "$work/secure/err"; fail=1; }
  elif [ "$status" = 0 ] || ! grep -qF -- "$message" "$work/secure/err"; then
    echo "secure mode: $code should report '$message', status $status:"; cat "$work/secure/err"; fail=1
  fi
  got="$(effect secure "$what")"
  [ "$got" = no ] || [ "$what" = . ] || { echo "secure mode: $code left its effect ($what)"; fail=1; }
done <<'CASES'
+out/a.txt	In secure mode you cannot write file out\a.txt	f = file_text_open_write("out\a.txt"); if (f >= 0) file_text_close(f)
+out/b.txt	In secure mode you cannot append to file out\b.txt	f = file_text_open_append("out\b.txt"); if (f >= 0) file_text_close(f)
+out/c.txt	In secure mode you cannot write file out\c.txt	file_open_write("out\c.txt"); file_close()
+out/d.txt	In secure mode you cannot append to file out\d.txt	file_open_append("out\d.txt"); file_close()
+out/e.bin	In secure mode you cannot write file out\e.bin	f = file_bin_open("out\e.bin", 1); if (f >= 0) file_bin_close(f)
+out/f.bin	In secure mode you cannot write file out\f.bin	f = file_bin_open("out\f.bin", 2); if (f >= 0) file_bin_close(f)
+out/g.bin	Error opening binary file.	f = file_bin_open("out\g.bin", 0); if (f >= 0) file_bin_close(f)
+out/copy.txt	In Secure mode you cannot copy file keep.txt to out\copy.txt	file_copy("keep.txt", "out\copy.txt")
+out/moved.txt	In Secure mode you cannot rename file keep.txt into out\moved.txt	file_rename("keep.txt", "out\moved.txt")
-out/victim.txt	In Secure mode you cannot delete file out\victim.txt	file_delete("out\victim.txt")
+out/dir	In Secure mode you cannot create directory out\dir	directory_create("out\dir")
+out/i.ini	In Secure mode you cannot write ini file out\i.ini	ini_open("out\i.ini"); ini_write_string("s", "k", "v"); ini_close()
+out/j.ini	In Secure mode you cannot write ini file out\j.ini	ini_open("out\j.ini"); ini_write_real("s", "k", 2); ini_close()
+out/k.ini	none	ini_open("out\k.ini"); ini_close()
+out/save.sav	In secure mode you cannot save game to file out\save.sav	game_save("out\save.sav")
+out/action.sav	In secure mode you cannot save game to file out\action.sav	action_save_game("out\action.sav")
+out/screen.png	In secure mode you cannot save screen to file out\screen.png	screen_save("out\screen.png")
+out/part.bmp	In secure mode you cannot save screen to file out\part.bmp	screen_save_part("out\part.bmp", 0, 0, 4, 4)
+out/snap.png	In secure mode you cannot save screen to file out\snap.png	action_snapshot("out\snap.png")
+out/surface.png	In secure mode you cannot save surface to file out\surface.png	s = surface_create(8, 8); surface_save(s, "out\surface.png")
+out/surfpart.png	In secure mode you cannot save surface to file out\surfpart.png	s = surface_create(8, 8); surface_save_part(s, "out\surfpart.png", 0, 0, 4, 4)
+out/sprite.png	In secure mode you cannot save sprite to file out\sprite.png	s = surface_create(8, 8); p = sprite_create_from_surface(s, 0, 0, 8, 8, 0, 0, 0, 0); sprite_save(p, 0, "out\sprite.png")
+out/strip.png	In secure mode you cannot save sprite to file out\strip.png	s = surface_create(8, 8); p = sprite_create_from_surface(s, 0, 0, 8, 8, 0, 0, 0, 0); sprite_save_strip(p, "out\strip.png")
+out/back.bmp	In secure mode you cannot save background to file out\back.bmp	b = background_create_color(8, 8, c_red); background_save(b, "out\back.bmp")
+out/model.d3d	In secure mode you cannot save model to file out\model.d3d	m = d3d_model_create(); d3d_model_block(m, 0, 0, 0, 1, 1, 1, 1, 1); d3d_model_save(m, "out\model.d3d")
+ran_out	In Secure mode you cannot execute program out\tool.sh	execute_program("out\tool.sh", "", 1)
+ran_out	In Secure mode you cannot execute program "out/tool.sh"	execute_program('"out/tool.sh"', "", 1)
+ran_path	In Secure mode you cannot execute program pathtool	execute_program("pathtool", "", 1)
+ran_shell	In Secure mode you cannot execute program out\shell.sh	execute_shell("out\shell.sh", "")
+ran_path	In Secure mode you cannot execute program pathtool	execute_shell("pathtool", "")
+opened	In Secure mode you cannot execute program www.example.com	execute_shell("www.example.com", "")
+opened	In Secure mode you cannot execute program http://example.com	execute_shell("http://example.com", "")
+opened	In secure mode you cannot open webpages.	action_webpage("http://example.com")
.	In secure mode you cannot open webpages.	action_splash_web("http://example.com", 1)
.	In secure mode you cannot open webpages.	splash_show_web("http://example.com", 0)
reg:s	In Secure mode you cannot write registry entries in Software\Audit	registry_write_string_ext("Software\Audit", "s", "v")
reg:r	In Secure mode you cannot write registry entries in Software\Audit	registry_write_real_ext("Software\Audit", "r", 1)
.	In secure mode you cannot use DLLs	i = external_define("libc.so.6", "abs", dll_cdecl, ty_real, 1, ty_real)
.	In secure mode you cannot use DLLs	i = external_define0("libc.so.6", "rand", ty_real); external_call(i)
.	In secure mode you cannot use DLLs	i = external_define0("libc.so.6", "rand", ty_real); external_call0(i); external_free("libc.so.6")
CASES

# What stays allowed: the game's own folder, its own registry key, and its
# own programs.
allowed='f = file_text_open_write("own.txt"); file_text_write_string(f, "x"); file_text_close(f); '\
'registry_write_string("own", "v"); execute_program("own.sh", "", 1); game_save("own.sav"); return registry_read_string("own")'
printf '#!/bin/sh\ntouch own_ran\n' >"$work/secure/own.sh"
chmod +x "$work/secure/own.sh"
[ "$(run secure "$allowed")" = v ] || { echo "secure mode refused the game's own folder:"; cat "$work/secure/err"; fail=1; }
for f in own.txt own_ran own.sav; do
  [ -e "$work/secure/$f" ] || { echo "secure mode: $f was not written"; fail=1; }
done
exit $fail
