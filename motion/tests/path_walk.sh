#!/usr/bin/env bash
# Packs a game whose instances follow paths, checks that its paths survive
# unpacking and packing again, and runs it headless for a fixed number of
# steps, comparing what it printed with the expected walk.
set -euo pipefail
z="${ZANDREL:?}"
fixtures="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$z" pack "$fixtures/path_walk" -o "$work/game"
"$z" unpack "$work/game" -o "$work/p1"
"$z" pack "$work/p1" -o "$work/game2"
cmp "$work/game" "$work/game2"
# The paths are kept readable in the project, not as raw records.
grep -q '"points"' "$work/p1/game.json"
if ls "$work/p1/paths" 2>/dev/null | grep -q '\.record$'; then echo "a path was kept raw"; exit 1; fi

(cd "$work" && ZANDREL_OPTIONS="--headless --steps 10 --unthrottled" ./game2 >"$work/out" 2>"$work/err")
diff -u "$fixtures/path_walk.expected" "$work/out"
if [ -s "$work/err" ]; then echo "unexpected messages:"; cat "$work/err"; exit 1; fi
