#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# The project's own code builds without a warning.
bash "$root/scripts/build.sh" -DZR_WERROR=ON
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
