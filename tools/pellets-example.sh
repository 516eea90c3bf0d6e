#!/usr/bin/env bash
# The README's worked question: do 60 pellets evolve better foragers than
# 21? Eight seeds for each, a data file per run, and a picture of the
# median generation length and the median pellets eaten per generation
# (docs/experiment.png). One run after another: a sweep of many belongs to
# neurotank-sweep.
set -euo pipefail
cd "$(dirname "$0")/.."
runner=build/neurotank-headless
generations=${GENERATIONS:-60}
work=${WORK:-$(mktemp -d)}
[ -x "$runner" ] || { echo "pellets-example: build $runner first (make headless)" >&2; exit 1; }
for pellets in 21 60; do
  for seed in 1 2 3 4 5 6 7 8; do
    "$runner" --seed "$seed" --generations "$generations" --set pellets=$pellets \
      --data "$work/pellets-$pellets-seed-$seed.csv" > /dev/null
  done
  # Per generation, the median over the seeds of the length and of the
  # pellets eaten (columns 2 and 6).
  for column in 2 6; do
    grep -hv '^#' "$work"/pellets-$pellets-seed-*.csv | grep -v '^generation' |
      awk -F, -v c=$column '{ v[$1] = v[$1] " " $c } END { for (g in v) { n = split(v[g], x, " "); print g, n, v[g] } }' |
      while read -r g n values; do
        echo "$g $(tr ' ' '\n' <<<"$values" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')"
      done | sort -n > "$work/median-$pellets-$column.dat"
  done
done
gnuplot <<GP
set terminal pngcairo size 900,420 font ',10' noenhanced
set output 'docs/experiment.png'
set multiplot layout 1,2 title '21 against 60 pellets, 8 seeds each: medians per generation'
set xlabel 'generation'
set ylabel 'generation length (steps, log scale)'
set logscale y
set grid ytics
set key top left
plot '$work/median-21-2.dat' using 1:2 with lines lw 2 title '21 pellets', \
     '$work/median-60-2.dat' using 1:2 with lines lw 2 title '60 pellets'
set ylabel 'pellets eaten per generation (log scale)'
plot '$work/median-21-6.dat' using 1:2 with lines lw 2 title '21 pellets', \
     '$work/median-60-6.dat' using 1:2 with lines lw 2 title '60 pellets'
unset multiplot
GP
for pellets in 21 60; do
  echo "pellets $pellets: median length over the last 10 generations: $(tail -10 "$work/median-$pellets-2.dat" | awk '{ s += $2 } END { printf "%.0f", s / NR }'), pellets eaten: $(tail -10 "$work/median-$pellets-6.dat" | awk '{ s += $2 } END { printf "%.0f", s / NR }')"
done
echo "data files in $work; wrote docs/experiment.png"
