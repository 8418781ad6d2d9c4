#!/usr/bin/env bash
# Rewrites tools/zandrel.order: the functions a runner executes to start,
# load a game and run its first steps, as the linker is to put them side by
# side (see ZR_ORDERED_RUNNER in CMakeLists.txt). The runner's memory then
# holds those few pages of its code instead of most of it. A stale list
# costs only memory: names no longer there are skipped.
#
#   scripts/make-order-file.sh [BUILD_DIR]     (needs valgrind; default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
zandrel="$build/zandrel"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$zandrel" pack "$root/examples/hello" -o "$work/hello" >/dev/null
# Script work of the common kinds, as `zandrel eval` runs it.
cat >"$work/work.gml" <<'GML'
var i, s, a, t;
s = "";
for (i = 0; i < 200; i += 1) {
  a[i mod 10, i div 10] = i * 2;
  s += chr(65 + i mod 26);
  t = string_copy(s, 1, 5) + string(floor(sqrt(i)) + sin(i));
  switch (i mod 3) { case 0: t = string_upper(t); break; default: t = string_lower(t); }
}
with (all) x += 1;
show_debug_message(string_length(s) + a[3, 4] + instance_number(all));
GML
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/out.game" \
  "$work/hello" --headless --unthrottled --steps 120 >/dev/null 2>&1
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/out.eval" \
  "$zandrel" eval -f "$work/work.gml" >/dev/null 2>&1
# The names of the runner's own functions among those that ran.
nm --defined-only "$zandrel" | awk '$2 ~ /^[tTwW]$/ {print $3}' | LC_ALL=C sort -u >"$work/own"
cat "$work"/out.* | grep -oE "^c?fn=\([0-9]+\) .*" | sed -E "s/^c?fn=\([0-9]+\) //; s/'[0-9]+\$//" |
  LC_ALL=C sort -u | LC_ALL=C comm -12 - "$work/own" >"$root/tools/zandrel.order"
echo "tools/zandrel.order: $(wc -l <"$root/tools/zandrel.order") functions"
