#!/usr/bin/env bash
# Draws docs/evolution.png: how long each generation lasted, over 200
# generations of eight seeds, as a sweep (tools/evolution.experiment) and
# its report: the median over the seeds inside the band of its quartiles.
# Longer generations mean fish that find food better. Run again, the sweep
# skips the jobs that finished.
set -euo pipefail
cd "$(dirname "$0")/.."

sweep=build/neurotank-sweep
out=build/evolution-sweep
[ -x "$sweep" ] || { echo "plot: build $sweep first (make headless)" >&2; exit 1; }
"$sweep" run tools/evolution.experiment --out "$out"
"$sweep" report "$out"
mkdir -p docs
cp "$out/report.png" docs/evolution.png
echo "wrote docs/evolution.png"
