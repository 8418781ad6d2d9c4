#!/usr/bin/env bash
# Runs the tests that need a display on a virtual X display (when Xvfb is
# installed): the windows of their own open, draw and take their events.
set -euo pipefail
tests="${1:?}"
filter="${2:?}"
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed; nothing to check"
  exit 0
fi
xvfb-run -a -s "-screen 0 1024x768x24" env ZR_ON_SCREEN=1 SDL_VIDEODRIVER=x11 "$tests" --gtest_filter="$filter"
