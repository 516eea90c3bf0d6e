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

# The layers' ranks, read by awk; a folder not named here ranks above all.
ranks='base 0 system 1 platform 2 brain 3 tank 4 app 5 study 6 tools 7 tests 8 bench 8 fuzz 8 e2e 8'
# (fuzz/ and e2e/ are folders of tests/)

bad=0
for dir in base system platform brain tank app study tools tests bench; do
  # One awk for a folder's includes: a process per line took seconds.
  if ! { grep -rn '#include "[a-z]*/' "$dir" --include='*.h' --include='*.cpp' || true; } |
    awk -v ranks="$ranks" -v dir="$dir" '
      BEGIN { n = split(ranks, r, " "); for (i = 1; i < n; i += 2) rank[r[i]] = r[i + 1] }
      function rankof(f) { return f in rank ? rank[f] : 9 }
      match($0, /#include "[a-z]+\//) {
        target = substr($0, RSTART + 10, RLENGTH - 11)
        if (rankof(target) + 0 > rankof(dir) + 0) {
          file = $0; sub(/:.*/, "", file)
          print "layering: " file " includes " target "/, a folder above its own"; bad = 1
        }
      }
      END { exit bad }'; then
    bad=1
  fi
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
