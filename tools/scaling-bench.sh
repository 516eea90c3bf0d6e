#!/usr/bin/env bash
# How the cost of a fish-step grows with the tank: four tanks at about the
# same density of pellets, from 21 fish to 10,000. The speeds come from the
# micro-benchmark BM_Scaling (the four taking turns, each the fastest of
# its rounds, in fish-steps a second, and each as a ratio of the 210-fish
# tank's); the peak memory of each from the headless runner over the same
# 900 frames.
set -euo pipefail
build=$(realpath "${1:-build}")
"$build/neurotank-bench" --benchmark_filter=BM_Scaling --benchmark_counters_tabular=true
printf '%-28s %s\n' "fish/pellets/width x height" "peak memory of the runner (900 frames)"
for size in "21 21 800 600" "210 210 2530 1900" "2100 2100 8000 6000" "10000 10000 10000 10000" \
  "10000 10000 10000 10000 5000"; do
  read -r fish pellets width height survivors <<< "$size"
  line=$("$build/neurotank-headless" --seed 1 --steps 900 --set "fish=$fish" --set "pellets=$pellets" \
    --set "width=$width" --set "height=$height" --set "survivors=${survivors:-1}" --bench 2>&1 > /dev/null)
  printf '%-28s %s MB\n' "$fish/$pellets/$width x $height" \
    "$(awk -v kb="${line##*rss_kb=}" 'BEGIN { printf "%.1f", kb / 1024 }')"
done
