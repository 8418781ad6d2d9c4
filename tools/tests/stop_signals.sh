#!/usr/bin/env bash
# Ctrl-C (SIGINT) and SIGTERM end a game whatever it is doing: a script in an
# endless loop, a game waiting between steps, eval. The status says which.
source "$(dirname "${BASH_SOURCE[0]}")/cli_setup.sh"
"$z" pack "$fixtures/endless" -o endless.game >/dev/null || exit 1
"$z" pack "$fixtures/idle" -o idle.game >/dev/null || exit 1

# signal <TAB> status <TAB> line the run prints first <TAB> command
while IFS=$'\t' read -r sig status ready command; do
  [ -z "$command" ] && continue
  # A fresh output file: the ready line of the run before must not count
  # (the signal would then reach this run before it is under way).
  rm -f out err
  ZANDREL_OPTIONS="--headless" bash -c "exec $command" >out 2>err </dev/null &
  pid=$!
  # Signal once the run is under way (its first line is out), at most 20 s.
  for _ in $(seq 200); do grep -q "$ready" out 2>/dev/null && break; sleep 0.1; done
  kill "-$sig" "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "SIG$sig did not stop: $command"; kill -KILL "$pid"; fail=1; continue
  fi
  wait "$pid"
  got=$?
  [ "$got" = "$status" ] || { echo "SIG$sig: $command: status $got, expected $status"; cat err; fail=1; }
done <<CASES
INT	130	looping	"$z" endless.game
TERM	143	looping	"$z" endless.game
INT	130	idle	"$z" idle.game
TERM	143	idle	"$z" idle.game
INT	130	start	"$z" eval 'show_debug_message("start"); while (true) { x += 1; }'
TERM	143	start	"$z" eval 'show_debug_message("start"); i = 0; while (i >= 0) { i += 1; }'
INT	130	start	"$z" eval 'show_debug_message("start"); repeat (2000000000) { s = string(1); }'
CASES

exit $fail
