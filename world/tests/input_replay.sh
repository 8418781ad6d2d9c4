#!/usr/bin/env bash
# Packs the input game, replays a script of keys, buttons, wheel and text
# into a headless run, and compares what the game printed, step by step,
# with the expected events. Then replays the recording of that run, and
# checks that a malformed script stops the run before the game starts.
set -euo pipefail
z="${ZANDREL:?}"
fixtures="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$z" pack "$fixtures/input_replay" -o "$work/game"
script="$fixtures/input_replay.txt"
# A packed game takes the runner's options from the environment only.
(cd "$work" && ZANDREL_OPTIONS="--headless --steps 7 --unthrottled --input $script --record rec.txt" \
  ./game >"$work/out" 2>"$work/err")
diff -u "$fixtures/input_replay.expected" "$work/out"
if [ -s "$work/err" ]; then echo "unexpected messages:"; cat "$work/err"; exit 1; fi

# The recording, replayed, gives the same run.
(cd "$work" && ZANDREL_OPTIONS="--headless --steps 7 --unthrottled --input rec.txt" ./game >"$work/out2" 2>&1)
diff -u "$fixtures/input_replay.expected" "$work/out2"

# The options on the runner's command line do the same.
cp "$work/game" "$work/game.copy"
(cd "$work" && "$z" --headless --steps 7 --unthrottled --input "$script" "$work/game.copy" >"$work/out3" 2>&1)
diff -u "$fixtures/input_replay.expected" "$work/out3"

# A malformed line: status 2, its line number, and the game never starts.
printf '# fine\n1 key down A\n2 key sideways A\n' >"$work/bad.txt"
status=0
(cd "$work" && ZANDREL_OPTIONS="--headless --steps 3 --input bad.txt" ./game >"$work/out4" 2>"$work/err4") || status=$?
[ "$status" -eq 2 ] || { echo "malformed script: status $status, not 2"; exit 1; }
grep -q "bad.txt:3: " "$work/err4" || { echo "no line number in:"; cat "$work/err4"; exit 1; }
[ ! -s "$work/out4" ] || { echo "the game ran:"; cat "$work/out4"; exit 1; }

status=0
"$z" --headless --input "$work/missing.txt" "$work/game.copy" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "missing script: status $status, not 2"; exit 1; }
