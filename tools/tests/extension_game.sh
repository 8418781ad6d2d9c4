#!/usr/bin/env bash
# The example game with an extension package (examples/extension): packed,
# unpacked and packed again to the same bytes, then run headless beside its
# native library. The package's initialization and finalization functions,
# a script function, constants and calls into the library print their lines;
# then what a run prints when something it needs is missing.
# Arguments: the project folder, the example library (libzr_example.so).
project="${1:?project}"
library="${2:?library}"
source "$(dirname "${BASH_SOURCE[0]}")/cli_setup.sh" "$project"

export ZANDREL_OPTIONS="--headless --unthrottled --steps 20"
"$z" pack "$project" -o game1 >/dev/null || { echo "cannot pack $project"; exit 1; }
"$z" unpack game1 -o p1 && "$z" pack p1 -o game2 >/dev/null && cmp game1 game2 || { echo "round trip differs"; fail=1; }

mkdir beside alone
cp game1 beside/game && cp "$library" beside/ && cp game1 alone/game
expected=$'greetings ready\nhello, world! hello, world!\ntimes 2\nhypot 5\nHELLO!\ngreetings done after 1'
out="$(timeout 60 beside/game 2>err)"
[ "$out" = "$expected" ] || { echo "the game printed:"; echo "$out"; cat err; fail=1; }

# Without the library beside it, each define reports why; the package still runs.
timeout 60 alone/game >out 2>err
for words in "Error defining an external function." \
  "LoadLibrary on DLL zr_example.dll failed - error - no file named zr_example.dll, zr_example.so or libzr_example.so was found" \
  "greetings done after 1"; do
  grep -qF -- "$words" out err || { echo "without the library, missing: $words"; cat out err; fail=1; }
done

# In secure mode the package is not used: starting the game with its
# initialization function is a fatal error, and nothing of the package ran.
XDG_DATA_HOME="$work/secure_data" "$z" eval \
  'registry_write_string_ext("\Software\Zandrel\Version 8.1\Preferences", "Warning", "1")' >/dev/null
XDG_DATA_HOME="$work/secure_data" timeout 60 beside/game >out 2>err
status=$?
if [ "$status" = 0 ] || ! grep -qF "In secure mode you cannot use extension packages." out err || grep -q greetings out; then
  echo "secure mode: the package was used (status $status):"; cat out err; fail=1
fi

# Initialization and finalization functions the file does not have, and a
# script function that does not compile.
broken() {
  rm -rf "$2" && cp -r "$project" "$2" && sed -i "$1" "$2/game.json" "$2/extensions/0/greet.gml"
}
broken 's/"init": "greet_init"/"init": "greet_nowhere"/' no_init
broken 's/"final": "greet_final"/"final": "greet_gone"/' no_final
while IFS=$'\t' read -r status words folder; do
  "$z" pack "$folder" -o "$folder.game" >/dev/null || { echo "cannot pack $folder"; fail=1; continue; }
  timeout 60 "./$folder.game" >out 2>err
  got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$words" out err; then
    echo "$folder: expected status $status and '$words', got $got:"; cat out err; fail=1
  fi
done <<CASES
1	Could not locate initialization function greet_nowhere	no_init
1	Could not locate finalization function greet_gone	no_final
CASES

broken 's/^return GREET_WORD/return = GREET_WORD/' no_compile
"$z" pack no_compile -o no_compile.game >out 2>&1 && { echo "a package function that does not compile was packed"; fail=1; }
grep -qF "extension package Greetings, function greet_twice" out || { echo "pack did not name the function:"; cat out; fail=1; }
exit $fail
