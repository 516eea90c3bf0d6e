#!/usr/bin/env bash
# What an analysis costs against the runner: an assay of a 22-fish tank of
# generation 200 over 20 seeds and a knockout study of its longest-lived
# brain over 20 seeds, each in seconds per million fish-steps (the sum of
# the lifetimes it ran) against the runner's on the same tank (the sum of
# its log's lifetimes), and each on two threads against one. The analyses'
# files are compared too: the same bytes on both.
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/neurotank-headless" --seed 5 --generations 200 --save g200.tank > /dev/null
timed() {  # COMMAND...: the seconds it took
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
runner=$(timed "$build/neurotank-headless" --load g200.tank --generations 210 --log run.log)
runnersteps=$(awk '/^(good|bad) / { s += $2 } END { print s }' run.log)
printf '%-34s %8s s %12s fish-steps %6s s per million\n' "runner, generations 200 to 210" "$runner" "$runnersteps" \
  "$(awk -v t="$runner" -v n="$runnersteps" 'BEGIN { printf "%.3f", t / n * 1e6 }')"
for what in assay knockout; do
  one=$(timed "$build/neurotank-analyze" "$what" g200.tank --out "$what-1" --threads 1)
  two=$(timed "$build/neurotank-analyze" "$what" g200.tank --out "$what-2" --threads 2)
  if [ "$what" = assay ]; then
    steps=$(awk -F, 'NR > 1 { s += $5 } END { print s }' assay-1/assay.csv)
  else
    steps=$(awk -F, 'NR > 1 { s += $5 } END { print s }' knockout-1/knockout-lifetimes.csv)
  fi
  diff -r "$what-1" "$what-2" > /dev/null || { echo "$what: other files on two threads" >&2; exit 1; }
  printf '%-34s %8s s %12s fish-steps %6s s per million: %s times the runner'"'"'s; two threads %s times faster\n' \
    "$what, 20 seeds, one thread" "$one" "$steps" \
    "$(awk -v t="$one" -v n="$steps" 'BEGIN { printf "%.3f", t / n * 1e6 }')" \
    "$(awk -v t="$one" -v n="$steps" -v r="$runner" -v m="$runnersteps" 'BEGIN { printf "%.2f", (t / n) / (r / m) }')" \
    "$(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.2f", a / b }')"
done
