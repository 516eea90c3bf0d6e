#!/usr/bin/env bash
# The worked question of docs/experiments.md: do 60 pellets evolve better foragers than
# 21? Eight seeds for each (tools/pellets.experiment), run as a sweep, and
# its report's picture as docs/experiment.png. Run again, the sweep skips
# the jobs that finished.
set -euo pipefail
cd "$(dirname "$0")/.."
sweep=build/neurotank-sweep
out=${OUT:-build/pellets-sweep}
[ -x "$sweep" ] || { echo "pellets-example: build $sweep first (make headless)" >&2; exit 1; }
"$sweep" run tools/pellets.experiment --out "$out"
"$sweep" report "$out"
cp "$out/report.png" docs/experiment.png
echo "the jobs' files in $out; wrote docs/experiment.png"
