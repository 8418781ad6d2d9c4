#!/usr/bin/env bash
# Checks that no folder includes a folder above it (docs/architecture.md,
# "Layers"): each folder's sources (tests excluded) may include only the
# folders listed for it. Prints every include that breaks the rule.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
declare -A allowed=(
  [platform]="platform"
  [runner]="runner platform"
  [code]="code runner platform"
  [datastructs]="datastructs code runner platform"
  [files]="files code runner platform"
  [world]="world code runner platform"
  [graphics]="graphics world code runner platform"
  [motion]="motion world code runner platform"
  [particles]="particles graphics world code runner platform"
  [sound]="sound world code runner platform"
  [dialogs]="dialogs graphics sound files datastructs world code runner platform"
  [tools]="tools dialogs particles sound graphics motion world datastructs files code runner platform"
)
folders="${!allowed[*]}"
fail=0
for dir in "${!allowed[@]}"; do
  while IFS= read -r line; do
    file="${line%%:*}"
    used="$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")"
    case " $folders " in *" $used "*) ;; *) continue ;; esac
    case " ${allowed[$dir]} " in
      *" $used "*) ;;
      *) echo "$file: $dir/ includes $used/, a folder above it"; fail=1 ;;
    esac
  done < <(grep -rnE '#include "[a-z]+/' "$root/$dir" --include='*.cpp' --include='*.h' --exclude-dir=tests || true)
done
exit $fail
