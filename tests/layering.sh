#!/usr/bin/env bash
# Each folder is one layer and includes only go down:
#   base <- system <- platform <- brain <- tank <- app <- study <- tools <- tests, bench
# The simulation (brain/, tank/) sees only the values and the platform's
# interfaces: never system/, the programs' operating-system services, and
# the brains not even the platform (their printout goes to base's console).
# SDL is included only under platform/ (and by the window program), and
# the simulation's layers make no calls to the operating system.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

rank() {
  case "$1" in
    base) echo 0 ;; system) echo 1 ;; platform) echo 2 ;; brain) echo 3 ;; tank) echo 4 ;; app) echo 5 ;; study) echo 6 ;;
    tools) echo 7 ;;
    tests|bench|fuzz|e2e) echo 8 ;;  # (fuzz/ and e2e/ are folders of tests/)
    *) echo 9 ;;
  esac
}

bad=0
for dir in base system platform brain tank app study tools tests bench; do
  mine=$(rank "$dir")
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")
    [ "$target" = "$hit" ] && continue
    if [ "$(rank "$target")" -gt "$mine" ]; then
      echo "layering: $file includes $target/, a folder above its own"
      bad=1
    fi
  done < <(grep -rn '#include "[a-z]*/' "$dir" --include='*.h' --include='*.cpp' || true)
done

# The libraries link as the folders include: the simulation's (and the
# platform's interfaces) link no system/ library, not even through another.
for dir in base platform brain tank; do
  if grep -q 'target_link_libraries(neurotank_[a-z]* .*neurotank_\(system\|app\|sdl\)' "$dir/CMakeLists.txt"; then
    echo "layering: $dir/CMakeLists.txt links a library it may not see"
    bad=1
  fi
done

# What the simulation may not see, though it lies below.
while IFS= read -r hit; do
  echo "layering: the simulation includes the programs' services: $hit"
  bad=1
done < <(grep -rn '#include "system/' brain tank --include='*.h' --include='*.cpp' || true)
while IFS= read -r hit; do
  echo "layering: a brain includes the platform: $hit"
  bad=1
done < <(grep -rn '#include "platform/' brain --include='*.h' --include='*.cpp' || true)

# The operating system is system/ and the platform's (and the programs'): no system
# header in the values, the brains or the tank.
while IFS= read -r hit; do
  echo "layering: an operating system header outside the platform: $hit"
  bad=1
done < <(grep -rnE '#include <(unistd|fcntl|getopt|signal|dirent|poll|termios|dlfcn|pthread|emscripten)\.h>|#include <(sys|arpa|netinet)/' base brain tank --include='*.h' --include='*.cpp' || true)

while IFS= read -r hit; do
  case "$hit" in
    platform/*|app/main.cpp:*) ;;
    *) echo "layering: SDL outside the platform: $hit"; bad=1 ;;
  esac
done < <(grep -rnE '#include <SDL' base system platform brain tank app study tools --include='*.h' --include='*.cpp' || true)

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
