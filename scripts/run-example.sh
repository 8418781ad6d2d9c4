#!/usr/bin/env bash
# Sets everything up, builds, packs the example game and runs it: in a window
# when a display exists, headless otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
game="$root/build/hello"
"$root/build/zandrel" pack "$root/examples/${1:-hello}" -o "$game"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$game"
else
  exec "$game" --headless
fi
