#!/usr/bin/env bash
# Sets everything up, builds, and runs every test; then builds the tests of the
# readers and the interpreter and every fuzz seed replay again with
# AddressSanitizer and UndefinedBehaviorSanitizer (Debug, build-asan/) and runs
# them. ZR_SKIP_SANITIZE=1 leaves the second part out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# Paths under the checkout are hashed relative to it, so any clone of the
# project shares the compiler cache.
export CCACHE_BASEDIR="$root"
# The project's own code builds without a warning.
bash "$root/scripts/build.sh" -DZR_WERROR=ON
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"

if [ "${ZR_SKIP_SANITIZE:-0}" = 1 ]; then exit 0; fi
# The test executables that run under the sanitizers (their tests carry the
# executable's name as a label), and the seed replays (label "seeds"). The
# others (drawing, windows, sound devices, dialogs on screen) need a GPU, a
# display or an audio device whose drivers the sanitizers cannot see into.
sanitized=(code_tests datastructs_tests files_tests runner_tests
           world_tests world_run_tests world_room_edit_tests world_input_tests savegame_tests collision_tests
           motion_tests multiplayer_tests tools_tests)
seeds=($(sed -n 's/^zr_fuzz_target(\([a-z_]*\) .*/\1_seeds/p' "$root/fuzz/CMakeLists.txt"))
BUILD_DIR="$root/build-asan" BUILD_TARGETS="${sanitized[*]} ${seeds[*]}" bash "$root/scripts/build.sh" \
  -DCMAKE_BUILD_TYPE=Debug -DZR_SANITIZE=ON -DZR_WERROR=ON -DZR_BUILD_TESTS=ON -DZR_BUILD_BENCH=OFF -DZR_BUILD_FUZZ=OFF
labels="^($(IFS='|'; echo "${sanitized[*]}")|seeds)\$"
# Tests that cannot run there: code nested 10,000 deep needs more stack than
# the unoptimised frames with sanitizer guards leave, so the compiler refuses
# it there with its nesting error (the test expects it to run).
skipped='^(Runs\.DeepNestingEndsInAnErrorNotACrash)$'
cd "$root/build-asan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$(nproc)" -L "$labels" -LE no_sanitizer -E "$skipped"
