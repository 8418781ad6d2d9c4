#!/usr/bin/env bash
# Runs the example game in a real window on a virtual X display (when Xvfb
# is installed): the windowed path must draw and end like the headless one.
set -euo pipefail
z="${ZANDREL:?}"
example="$1"
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed; nothing to check"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$z" pack "$example" -o "$work/game"
cd "$work"
# The game saves its screen after some steps and ends.
cat >input.txt <<'IN'
# step  event
40 key down F9
41 key up F9
IN
xvfb-run -a -s "-screen 0 1024x768x24" env ZANDREL_OPTIONS="--steps 60 --unthrottled --input input.txt" ./game \
  >out 2>&1 || { echo "the game failed in a window:"; cat out; exit 1; }
ls screenshot*.png >/dev/null 2>&1 || { echo "no screenshot written in a window"; cat out; exit 1; }
