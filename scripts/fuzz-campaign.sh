#!/usr/bin/env bash
# Runs fuzz targets one after another for a fixed time each and prints one
# summary line per target: executions, coverage, features and findings.
#
#   scripts/fuzz-campaign.sh SECONDS TARGET...
#
# Needs the clang build of the fuzz targets in build-fuzz (see the README).
# Each target works on its own copy of its seed folder under
# $FUZZ_WORK (default build-fuzz/campaign/TARGET); crashes, hangs and leaks
# land in TARGET/artifacts, the full log in TARGET.log.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 SECONDS TARGET..." >&2
  exit 2
fi
seconds=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
work=${FUZZ_WORK:-$build/campaign}
mkdir -p "$work"

status=0
for target in "$@"; do
  exe=$build/fuzz/$target
  if [ ! -x "$exe" ]; then
    echo "$target: not built ($exe)" >&2
    status=1
    continue
  fi
  seeds=$root/fuzz/corpus_${target#fuzz_}
  [ "$target" = fuzz_loader ] && seeds=$root/fuzz/corpus
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp -n "$seeds"/* "$dir/corpus/" 2>/dev/null
  log=$work/$target.log
  start=$(date +%s)
  LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS} \
    "$exe" "$dir/corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(ls "$dir/corpus" | wc -l)
  # Slow units are only noted (a target stopped for a while, by a debugger
  # or a paused job, leaves some); crashes, leaks, timeouts and running out
  # of memory are findings.
  found=$(ls "$dir/artifacts" | grep -vc '^slow-unit-')
  slow=$(ls "$dir/artifacts" | grep -c '^slow-unit-')
  echo "$target: ${took}s runs=${runs:-?} cov=${cov:-?} ft=${ft:-?} corpus=$corp findings=$found slow=$slow exit=$rc"
  [ "$rc" -ne 0 ] || [ "$found" -ne 0 ] && status=1
done
exit $status
