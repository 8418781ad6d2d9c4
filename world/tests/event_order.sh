#!/usr/bin/env bash
# Packs the event-order game, runs it headless for a fixed number of steps,
# and compares what it printed with the expected order of events.
set -euo pipefail
z="${ZANDREL:?}"
fixtures="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$z" pack "$fixtures/event_order" -o "$work/game"
# A packed game takes the runner's options from the environment only.
(cd "$work" && ZANDREL_OPTIONS="--headless --steps 11 --unthrottled --seed 7" ./game >"$work/out" 2>"$work/err")
diff -u "$fixtures/event_order.expected" "$work/out"
if [ -s "$work/err" ]; then echo "unexpected messages:"; cat "$work/err"; exit 1; fi

# The same game file given to the runner, with the options on its command line.
cp "$work/game" "$work/game.copy"
(cd "$work" && "$z" --headless --steps 11 --unthrottled "$work/game.copy" >"$work/out2" 2>&1)
diff -u "$fixtures/event_order.expected" "$work/out2"

# Fewer steps end the game earlier, with the room and game end events.
(cd "$work" && ZANDREL_OPTIONS="--headless --steps 1 --unthrottled" ./game >"$work/out3" 2>&1)
tail -2 "$work/out3" | diff -u <(printf 'ctrl room end rm_first\nctrl game end\n') -

# A bad option in the environment is refused.
if (cd "$work" && ZANDREL_OPTIONS="--steps x" ./game >/dev/null 2>&1); then echo "bad option accepted"; exit 1; fi

# A game file whose parent chain loops is refused when it loads, without a hang.
"$z" pack "$fixtures/looping_parents" -o "$work/loop"
if (cd "$work" && ZANDREL_OPTIONS="--headless --steps 3 --unthrottled" timeout 20 ./loop >"$work/lout" 2>&1); then
  echo "a looping parent chain was accepted"; exit 1
fi
grep -qxF "Error: Error in resource data." "$work/lout" || { echo "unexpected output:"; cat "$work/lout"; exit 1; }
