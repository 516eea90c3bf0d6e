#!/usr/bin/env bash
# The README's tour, run as written and in order (its `make` lines aside:
# the build is this one), in a folder of its own; each step's files are
# there at its end. Say how long each took, so the README's word can be
# checked.
#   tests/readme_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The indented lines of the tour's section, a command a line once the
# continued ones are joined.
awk '/^## A five-minute tour/ { on = 1; next } /^## / { on = 0 } on && /^    / { print substr($0, 5) }' \
  "$here/README.md" | sed -e ':a' -e '/\\$/N; s/\\\n *//; ta' > "$work/tour.sh"
[ "$(grep -c . "$work/tour.sh")" -ge 6 ] || { cat "$work/tour.sh"; fail "the tour has too few commands"; }
mkdir "$work/build"
ln -s "$build"/neurotank-headless "$build"/neurotank-sweep "$build"/neurotank-analyze "$work/build/"
cd "$work"
while IFS= read -r command; do
  case $command in make\ *) continue ;; esac
  start=$SECONDS
  bash -c "set -euo pipefail; $command" > /dev/null 2> "$work/step.err" || { cat "$work/step.err"; fail "'$command'"; }
  echo "$((SECONDS - start)) s: $command"
done < "$work/tour.sh"
for made in tour.log tour-more.log tour.csv tour-tree.csv tour.tank tour-sweep/summary.csv tour-sweep/report.png \
            tour-sweep/comparisons.csv tour.mp4 tour-assay/assay-comparison.csv tour-knockout/knockouts.svg; do
  [ -s "$made" ] || fail "the tour made no $made"
done
grep -q "^24  length: " tour-more.log || fail "the continued run did not reach generation 25"
echo "the README's tour ran"
