#!/usr/bin/env bash
# What a sweep costs beyond its runs: eight jobs of 60 generations (seeds
# 1 to 8) run one by one with the runner alone, then as a sweep on GNU
# parallel two at a time. On two cores the sweep should take no more than
# 1.1 times half the sum of the single runs. This machine's speed wanders
# by a tenth from one second to the next, so each is measured in five
# rounds, taken in turns, and the fastest round counts.
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
printf 'seeds = 1-8\ngenerations = 60\n' > "$work/bench.experiment"

best_single="" best_sweep=""
for round in $(seq "$rounds"); do
  t0=$(now)
  for seed in 1 2 3 4 5 6 7 8; do
    "$build/neurotank-headless" --seed "$seed" --generations 60 --data "$work/$seed.csv" > "$work/$seed.txt"
  done
  t1=$(now)
  rm -rf "$work/sweep"
  "$build/neurotank-sweep" run "$work/bench.experiment" --out "$work/sweep" --jobs 2 > /dev/null
  t2=$(now)
  read -r best_single best_sweep < <(awk -v a="$t0" -v b="$t1" -v c="$t2" -v s="$best_single" -v w="$best_sweep" \
    'BEGIN { one = b - a; two = c - b; if (s == "" || one < s) s = one; if (w == "" || two < w) w = two; print s, w }')
done
awk -v sum="$best_single" -v sweep="$best_sweep" -v cores="$(nproc)" -v rounds="$rounds" 'BEGIN {
  half = sum / 2
  printf "sweep bench: 8 jobs x 60 generations, fastest of %d rounds: single runs %.2f s in all, half %.2f s; the sweep two at a time %.2f s, %.3f of half (limit 1.1), on %d cores\n", rounds, sum, half, sweep, sweep / half, cores
  if (sweep > 1.1 * half) { print "sweep bench: over the limit" > "/dev/stderr"; exit 1 }
}'
