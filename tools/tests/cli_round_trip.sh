#!/usr/bin/env bash
# Packs a project, unpacks it, packs again, and runs the result headless with tracing.
# Every project under */tests/fixtures makes the same round trip, and the minimal
# hand-written one runs.
set -Eeuo pipefail
project="$1"
z="${ZANDREL:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

# pack, unpack, pack, unpack: the two games and the two folders are the same.
round_trip() {
  local from="$1" to="$2"
  mkdir -p "$to"
  "$z" pack "$from" -o "$to/game1" >/dev/null
  "$z" unpack "$to/game1" -o "$to/p1"
  "$z" pack "$to/p1" -o "$to/game2" >/dev/null
  "$z" unpack "$to/game2" -o "$to/p2"
  diff -r "$to/p1" "$to/p2"
  cmp "$to/game1" "$to/game2"
  # Code comes out with LF line ends.
  if grep -rlq $'\r' --include='*.gml' "$to/p1"; then echo "$from: CR in unpacked code"; exit 1; fi
  grep -q '"line_ends": "lf"' "$to/p1/game.json"
}
trap 'echo "round trip of ${current:-$project} failed"' ERR
n=0
for fixture in "$source_dir"/*/tests/fixtures/*/; do
  [ -f "$fixture/game.json" ] || continue
  n=$((n + 1))
  current="$fixture"
  round_trip "$fixture" "$work/fixture$n"
done
[ "$n" -gt 0 ] || { echo "no fixtures under $source_dir"; exit 1; }

# A game.json of a few lines: a script without "code", a room, no room order.
current="the minimal project"
round_trip "$source_dir/tools/tests/fixtures/minimal" "$work/minimal"
current=""
out="$(ZANDREL_OPTIONS="--headless --steps 3 --unthrottled" "$work/minimal/game1")"
[ "$out" = $'hello, minimal project\nroom rm_only, 640 x 480' ] || { echo "minimal project printed: $out"; exit 1; }
# Steps of a headless game that draws nothing, plays nothing and opens no
# connection load none of the large libraries (they load at their first call).
loaded="$(ZANDREL_OPTIONS="--headless --steps 30 --unthrottled" LD_DEBUG=files "$work/minimal/game1" 2>&1 >/dev/null |
  grep -oE 'file=lib(SDL2[^ ]*|fluidsynth|openal|sndfile|sqlite3|enet|freetype|fontconfig)[^ ]*' | sort -u || true)"
[ -z "$loaded" ] || { echo "loaded by a headless game: $loaded"; exit 1; }

"$z" --version | grep -q '^zandrel 8\.1\.'
"$z" --help | grep -q 'Usage:'

"$z" pack "$project" -o "$work/game1"
"$z" unpack "$work/game1" -o "$work/p1"
"$z" pack "$work/p1" -o "$work/game2"
"$z" unpack "$work/game2" -o "$work/p2"
diff -r "$work/p1" "$work/p2"
cmp "$work/game1" "$work/game2"
# A packed game carries the runner without its debug information.
size=$(stat -c %s "$work/game1")
[ "$size" -lt 20000000 ] || { echo "a packed game holds $size bytes: the runner carries its debug information"; exit 1; }
# The project's code files have LF line ends; so have the unpacked ones.
if ! grep -rlq $'\r' --include='*.gml' "$project"; then
  if grep -rlq $'\r' --include='*.gml' "$work/p1"; then echo "CR in the unpacked code of an LF project"; exit 1; fi
fi
# Images of sprites, backgrounds and fonts come out as PNG files of the project.
for kind in sprites backgrounds fonts; do
  if grep -q "\"$kind\": *\[ *{" <(tr -d '\n' < "$project/game.json"); then
    ls "$work/p1/$kind"/*.png >/dev/null || { echo "no $kind images in the unpacked project"; exit 1; }
  fi
done

# The packed game runs by itself; its trace lands beside it.
cp "$work/game2" "$work/run/" 2>/dev/null || { mkdir "$work/run"; cp "$work/game2" "$work/run/"; }
# Arguments such as "pack" or a file name belong to the game, not to the runner.
# A step limit keeps a game that plays by itself short.
(cd "$work" && VKLOG_TRACE=1 ZANDREL_OPTIONS="--unthrottled --steps 200" "$work/run/game2" --headless pack somefile)
trace="$work/run/Trace.log"
for line in "Zandrel Runner v8.1.141.11549" "Reading data" "Loading" "Loading extension packages" \
            "Loading triggers" "Loading constants" "Loading sounds" "Loading sprites" "Loading backgrounds" \
            "Loading paths" "Loading scripts" "Loading fonts" "Loading time lines" "Loading objects" \
            "Loading rooms" "Loading included files" "Loading help" "Loading library init code" \
            "Loading room order" "Extracting included files" "Ready"; do
  grep -q -- "$line" "$trace" || { echo "trace lacks: $line"; cat "$trace"; exit 1; }
done
# Lines end with CR LF.
head -1 "$trace" | grep -q $'\r$'

# A bundle: the game with its desktop entry and icon beside it.
mkdir "$work/bundle dir"
"$z" pack "$project" -o "$work/bundle dir/game" --bundle >/dev/null
cmp "$work/game1" "$work/bundle dir/game"
grep -qx 'Name=Star Catcher' "$work/bundle dir/game.desktop" || { cat "$work/bundle dir/game.desktop"; exit 1; }
grep -qxF "Exec=\"$work/bundle dir/game\"" "$work/bundle dir/game.desktop"
grep -qxF "Icon=$work/bundle dir/game.png" "$work/bundle dir/game.desktop"
head -c 8 "$work/bundle dir/game.png" | cmp -s - <(printf '\x89PNG\r\n\x1a\n') || { echo "the icon is no PNG"; exit 1; }
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$work/bundle dir/game.desktop"; fi

# A damaged game fails with the specified message and a non-zero status.
cp "$work/game2" "$work/bad"
printf 'x' | dd of="$work/bad" bs=1 seek=$(( $(stat -c %s "$work/bad") - 20 )) conv=notrunc status=none
if "$z" --headless "$work/bad" 2>"$work/err"; then echo "damaged game reported success"; exit 1; fi
# A file with no game data at all.
printf 'not a game' > "$work/none"
if "$z" --headless "$work/none" 2>"$work/err"; then echo "non-game reported success"; exit 1; fi
grep -q "Error: Not a valid game file." "$work/err"
echo "round trip ok"
