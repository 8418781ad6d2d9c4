#!/usr/bin/env bash
# Sets everything up, builds the runner, packs the example game and runs it:
# in a window when a display exists, headless otherwise. An argument names
# another folder of examples/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
example="${1:-hello}"
bash "$root/scripts/install-deps.sh"
# Only the runner, optimised as the tested build is but without debug
# information (quicker to build), in a folder of its own: the tests and
# benchmarks are built by scripts/test.sh in build/.
build="$root/build-example"
BUILD_DIR="$build" BUILD_TARGETS=zandrel bash "$root/scripts/build.sh" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF
game="$build/$example"
"$build/zandrel" pack "$root/examples/$example" -o "$game"
echo "The example game is packed into $game (a program of its own: run it again with $game)."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "It runs in a window: close the window or press Escape to quit (Ctrl-C here works too)."
  exec "$game"
else
  echo "No display: it runs headless, its messages below; it ends by itself, or press Ctrl-C."
  exec "$game" --headless
fi
