# Sourced by the command-line tests: $z is the zandrel executable, $fixtures
# the folder of test projects (the first argument), and the test runs in a
# fresh folder of its own with its own data folder, removed at the end.
set -uo pipefail
z="${ZANDREL:?}"
fixtures="${1:?fixtures folder}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_DATA_HOME="$work/data"
fail=0
