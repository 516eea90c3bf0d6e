#!/usr/bin/env bash
# Draws docs/evolution.png: how long each generation lasted, over the
# generations, for several seeds (thin lines) and their median (bold).
# Longer generations mean fish that find food better.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=${SEEDS:-"1 2 3 4 5 6 7 8"}
generations=${GENERATIONS:-200}
runner=build/neurotank-headless
out=docs/evolution.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$runner" ] || { echo "plot: build $runner first (make headless)" >&2; exit 1; }
command -v gnuplot >/dev/null || { echo "plot: gnuplot is missing (make plot installs it)" >&2; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
for s in $seeds; do
  echo "$runner --seed $s --generations $generations"
  "$runner" --seed "$s" --generations "$generations" |
    awk '/  length: / { print $1, $3 }' > "$work/seed$s.dat" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait

# Median length of each generation across the seeds.
cat "$work"/seed*.dat | sort -k1,1n -k2,2n |
  awk '{ g[$1] = g[$1] " " $2 } END { for (k in g) { n = split(g[k], v, " "); m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2; print k, m } }' |
  sort -n > "$work/median.dat"

plots=""
for s in $seeds; do
  plots="$plots '$work/seed$s.dat' using 1:2 with lines lw 1 lc rgb '#9ab8d8' notitle,"
done
mkdir -p docs
gnuplot <<GP
set terminal pngcairo size 900,500 font ',10' noenhanced
set output '$out'
set title 'Generation length over $generations generations ($(echo $seeds | wc -w) seeds; median in bold)'
set xlabel 'generation'
set ylabel 'generation length (steps, log scale)'
set logscale y
set grid ytics
set key top left
plot $plots '$work/median.dat' using 1:2 with lines lw 3 lc rgb '#1f4e89' title 'median'
GP
echo "wrote $out"
