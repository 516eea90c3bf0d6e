#!/usr/bin/env bash
# What a sweep costs beyond its runs: eight jobs of 60 generations (seeds
# 1 to 8) run one by one with the runner alone; the same eight runs two at
# a time with nothing but xargs -P 2; and the sweep on GNU parallel two at
# a time. The aim: the sweep within 1.1 times half the sum of the single
# runs. Two at a time cannot reach half the sum however they are started:
# two runs share the machine's caches, and eight runs of unequal length do
# not split evenly in two; the xargs line shows how near any launcher
# comes, and so what the sweep itself adds. This machine's speed wanders by
# a tenth from one second to the next, so each is measured in three rounds,
# taken in turns, and the fastest round counts.
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
printf 'seeds = 1-8\ngenerations = 60\n' > "$work/bench.experiment"
export runner=$build/neurotank-headless work

single="" pair="" sweep=""
for _ in $(seq "$rounds"); do
  t0=$(now)
  for seed in 1 2 3 4 5 6 7 8; do
    "$runner" --seed "$seed" --generations 60 --data "$work/$seed.csv" > "$work/$seed.txt"
  done
  t1=$(now)
  printf '%s\n' 1 2 3 4 5 6 7 8 |
    xargs -P 2 -I{} sh -c '"$runner" --seed {} --generations 60 --data "$work/x{}.csv" > "$work/x{}.txt"'
  t2=$(now)
  rm -rf "$work/sweep"
  "$build/neurotank-sweep" run "$work/bench.experiment" --out "$work/sweep" --jobs 2 > /dev/null
  t3=$(now)
  read -r single pair sweep < <(awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v s="$single" -v p="$pair" -v w="$sweep" '
    function least(old, new) { return (old == "" || new < old) ? new : old }
    BEGIN { print least(s, b - a), least(p, c - b), least(w, d - c) }')
done
awk -v sum="$single" -v pair="$pair" -v sweep="$sweep" -v cores="$(nproc)" -v rounds="$rounds" 'BEGIN {
  half = sum / 2
  printf "sweep bench: 8 jobs x 60 generations on %d cores, fastest of %d rounds:\n", cores, rounds
  printf "  one at a time             %6.2f s (half: %.2f s)\n", sum, half
  printf "  two at a time, xargs -P 2 %6.2f s  %.3f of half\n", pair, pair / half
  printf "  two at a time, the sweep  %6.2f s  %.3f of half (aim: 1.1 or less), %.3f of xargs'\''s\n", sweep, sweep / half, sweep / pair
}'
