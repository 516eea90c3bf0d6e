#!/usr/bin/env bash
# What a sweep costs beyond its runs: eight jobs of 60 generations (seeds
# 1 to 8) run one by one with the runner alone, then as a sweep on GNU
# parallel two at a time. On two cores the sweep should take no more than
# 1.1 times half the sum of the single runs.
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

sum=0
for seed in 1 2 3 4 5 6 7 8; do
  t0=$(now)
  "$build/neurotank-headless" --seed "$seed" --generations 60 --data "$work/$seed.csv" > "$work/$seed.txt"
  t1=$(now)
  sum=$(awk -v s="$sum" -v a="$t0" -v b="$t1" 'BEGIN { print s + b - a }')
done
printf 'seeds = 1-8\ngenerations = 60\n' > "$work/bench.experiment"
t0=$(now)
"$build/neurotank-sweep" run "$work/bench.experiment" --out "$work/sweep" --jobs 2 > /dev/null
t1=$(now)
awk -v sum="$sum" -v a="$t0" -v b="$t1" -v cores="$(nproc)" 'BEGIN {
  sweep = b - a; half = sum / 2
  printf "sweep bench: 8 jobs x 60 generations: single runs %.2f s in all, half %.2f s; the sweep two at a time %.2f s, %.3f of half (limit 1.1), on %d cores\n", sum, half, sweep, sweep / half, cores
  if (sweep > 1.1 * half) { print "sweep bench: over the limit" > "/dev/stderr"; exit 1 }
}'
