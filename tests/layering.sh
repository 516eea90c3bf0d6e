#!/usr/bin/env bash
# Each folder is one layer and includes only go down:
#   platform <- brain <- tank <- app, tools
# and SDL is included only under platform/ (and by the window program).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

rank() {
  case "$1" in
    platform) echo 0 ;; brain) echo 1 ;; tank) echo 2 ;; app|tools) echo 3 ;; *) echo 9 ;;
  esac
}

bad=0
for dir in platform brain tank app tools; do
  mine=$(rank "$dir")
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$hit" ] && continue
    if [ "$(rank "$target")" -gt "$mine" ] || { [ "$mine" -eq 3 ] && [ "$target" != "$dir" ] && [ "$(rank "$target")" -eq 3 ]; }; then
      echo "layering: $file includes $target/, a folder above its own or beside it"
      bad=1
    fi
  done < <(grep -rn '#include "[a-z]*/' "$dir" --include='*.h' --include='*.cpp' || true)
done

while IFS= read -r hit; do
  case "$hit" in
    platform/*|app/main.cpp:*) ;;
    *) echo "layering: SDL outside the platform: $hit"; bad=1 ;;
  esac
done < <(grep -rnE '#include <SDL' platform brain tank app tools --include='*.h' --include='*.cpp' || true)

# The plain rendering of the rules stands apart from the simulation it is
# held against: standard headers and its own header only.
while IFS= read -r hit; do
  case "$hit" in
    *'#include <'[a-z_]*'>'|*'#include "plain_reference.h"') ;;
    *) echo "layering: the plain rendering includes more than the standard library: $hit"; bad=1 ;;
  esac
done < <(grep -nH '#include' tests/plain_reference.h tests/plain_reference.cpp)

[ $bad -eq 0 ] && echo "layering: every include goes down"
exit $bad
