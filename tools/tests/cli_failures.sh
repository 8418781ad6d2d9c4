#!/usr/bin/env bash
# What the zandrel command does when something is wrong, or asked too much:
# a table of commands with the exit status and the words each must print
# (on standard error, or standard output for a game's own messages); runs
# are limited to 50 steps, each command to 60 s.
source "$(dirname "${BASH_SOURCE[0]}")/cli_setup.sh"

mkdir folder
"$z" pack "$fixtures/fatal_error" -o fatal.game >/dev/null || { echo "cannot pack the fatal error game"; exit 1; }
"$z" pack "$fixtures/fatal_error" -o damaged.game >/dev/null
"$z" pack "$fixtures/huge_room" -o huge.game >/dev/null || { echo "cannot pack the huge room"; exit 1; }
# Projects pack cannot read or refuses to write a game of.
mkdir -p folder_json/game.json
mkdir -p broken/objects/obj_a
cat > broken/game.json <<'JSON'
{
  "resources": {
    "objects": [{"name": "obj_a", "sprite": 4, "events": [{"type": "step", "actions": [
      {"kind": 7, "exetype": 2, "argumentcount": 1, "argtypes": [1], "arguments": [{"file": "objects/obj_a/step0.gml"}]}]}]}],
    "rooms": [{"name": "rm_a", "instances": [{"object": 3, "id": 100001}]}]
  },
  "room_order": [0, 1]
}
JSON
printf 'x = 1;\nif (x > ) {\n  y = 2;\n}\nz = = 3;\n' > broken/objects/obj_a/step0.gml
# One byte of the scrambled game data changed: the checksum no longer matches.
size=$(stat -c %s damaged.game)
printf '\x55' | dd of=damaged.game bs=1 seek=$((size - 40)) conv=notrunc status=none

# A folder frames cannot be written into (a root user writes into any
# folder of its own, but not into /sys).
mkdir readonly && chmod 555 readonly
ro=readonly
if touch readonly/probe 2>/dev/null; then rm -f readonly/probe; ro=/sys; fi

# Pad maps: one with a mistake on its third line, one that is fine.
printf 'a space\n# a comment\nz q\n' > bad.map
printf 'a Z\nleftx- left\n' > good.map

# status <TAB> words printed <TAB> command (run by bash, in $work)
while IFS=$'\t' read -r status words command; do
  [ -z "$command" ] && continue
  ZANDREL_OPTIONS="--headless --unthrottled --steps 50" timeout 60 bash -c "$command" >out 2>err </dev/null
  got=$?
  if [ "$got" != "$status" ] || ! cat err out | grep -qF -- "$words"; then
    echo "command:  $command"; echo "expected: status $status, '$words'"; echo "got:      status $got"; cat err; fail=1
  fi
done <<CASES
2	no game file given	"$z"
2	unknown option '--nope'	"$z" --nope game
2	--capture: cannot write frames into 'missing': No such file or directory	"$z" --capture missing fatal.game
2	--capture: cannot write frames into 'fatal.game': is not a folder	"$z" --capture fatal.game fatal.game
2	--capture: cannot write frames into '$ro':	"$z" --capture $ro fatal.game
2	ZANDREL_OPTIONS: --capture: cannot write frames into 'nowhere': No such file or directory	ZANDREL_OPTIONS='--capture nowhere' "$z" fatal.game
2	--capture needs a folder	"$z" --capture
2	bad.map:3: unknown control 'z'	"$z" --pad-map bad.map huge.game
2	ZANDREL_OPTIONS: bad.map:3: unknown control 'z'	ZANDREL_OPTIONS='--pad-map bad.map' "$z" huge.game
2	cannot read the pad map file 'missing.map'	"$z" --pad-map missing.map huge.game
2	--pad-map needs a file name or 'none'	"$z" --pad-map
0	drawn	"$z" --pad-map good.map huge.game
0	drawn	"$z" --pad-map none --raw-joysticks --no-data-folder huge.game
1	cannot read the game file 'folder': is a folder	"$z" folder
1	cannot read the game file 'missing.game': No such file or directory	"$z" missing.game
1	cannot read the game file '/dev/zero': is not a regular file	"$z" /dev/zero
1	'damaged.game': the game data does not match its checksum	"$z" damaged.game
1	Moving to next room after the last room.	"$z" fatal.game
1	Cannot apply sqrt to negative number.	"$z" eval 'return sqrt(-1)'
2	cannot read 'folder': is a folder	"$z" eval -f folder
2	cannot read '/dev/zero': is not a regular file	"$z" eval -f /dev/zero
0	drawn	"$z" huge.game
1	cannot read the game file '/dev/zero': is not a regular file	"$z" unpack /dev/zero -o unpacked
1	cannot read the game file 'folder': is a folder	"$z" unpack folder -o unpacked
1	cannot read the game file 'missing.game': No such file or directory	"$z" unpack missing.game -o unpacked
1	cannot read game.json: is a folder	"$z" pack folder_json -o out.game
1	cannot read the project folder 'missing'	"$z" pack missing -o out.game
1	cannot write 'folder': is a folder	"$z" pack "$fixtures/idle" -o folder
1	objects/obj_a/step0.gml:2:9: Unexpected symbol in expression.	"$z" pack broken -o broken.game
1	game.json: objects "obj_a": "sprite" is 4, which names no sprite	"$z" pack broken -o broken.game
1	game.json: rooms "rm_a": instance 0 (id 100001) is of object 3, which does not exist	"$z" pack broken -o broken.game
1	game.json: "room_order" holds 1, which names no room	"$z" pack broken -o broken.game
1	zandrel: 4 problems in broken; no game written	"$z" pack broken -o broken.game; s=\$?; [ -e broken.game ] && exit 9; exit \$s
CASES

exit $fail
